#pragma once
// Huffman code tables of the LHA methods: code lengths limited to 16 bits and
// canonical codes (shorter codes first, equal lengths in symbol order), the
// form in which the decoders rebuild the codes from the lengths.

#include <cstdint>

namespace lzh {

constexpr int kMaxCodeLen = 16;

// Fills len[0..n) with code lengths for the frequencies, none above 16, the
// code complete. When fewer than two symbols occur all lengths are 0 and the
// result is the symbol that occurs (0 when none does); otherwise -1.
int MakeCodeLengths(int n, const std::uint32_t* freq, std::uint8_t* len);

// The canonical codes of the lengths; symbols of length 0 get code 0.
void MakeCanonicalCodes(int n, const std::uint8_t* len, std::uint16_t* code);

}  // namespace lzh
