/*
 * Checks lzh::MakeCodeLengths and lzh::MakeCanonicalCodes: lengths are built from symbol
 * frequencies and checked with a Kraft sum, then turned into canonical codes that are checked pair
 * by pair for prefixes.
 */
#include "platform/lzh/huffman.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Kraft sum in units of 2^-16: exactly 65536 for a complete code.
std::uint64_t Kraft(const std::vector<std::uint8_t>& len) {
  std::uint64_t sum = 0;
  // Each used length l adds 2^(kMaxCodeLen - l), and unused symbols (length 0) add nothing, so a
  // table with one symbol or none sums to 0.
  for (auto l : len)
    if (l) sum += std::uint64_t(1) << (lzh::kMaxCodeLen - l);
  return sum;
}

TEST(HuffmanTest, DeepTreesAreCutTo16BitsAndStayCompleteAndPrefixFree) {
  // Fibonacci frequencies give a tree as deep as there are symbols.
  std::vector<std::uint32_t> freq(510, 0);
  // The 26 values run 1, 1, 2, 3, 5, and so on, so an unlimited Huffman tree would be 25 levels
  // deep, past the 16-bit limit.
  std::uint32_t a = 1, b = 1;
  for (int s = 0; s < 26; ++s) {
    freq[s * 19] = a;  // spread over the alphabet
    std::uint32_t n = a + b;
    a = b;
    b = n;
  }
  std::vector<std::uint8_t> len(freq.size());
  // -1 is the result when two or more symbols are used; the second test shows what comes back for
  // a single symbol and for none.
  ASSERT_EQ(lzh::MakeCodeLengths(int(freq.size()), freq.data(), len.data()), -1);
  EXPECT_EQ(*std::max_element(len.begin(), len.end()), lzh::kMaxCodeLen);
  EXPECT_EQ(Kraft(len), 65536u);
  for (std::size_t s = 0; s < freq.size(); ++s) EXPECT_EQ(len[s] != 0, freq[s] != 0) << s;
  // More frequent symbols never get longer codes.
  for (std::size_t x = 0; x < freq.size(); ++x) {
    for (std::size_t y = 0; y < freq.size(); ++y) {
      if (freq[x] && freq[y] && freq[x] > freq[y]) {
        EXPECT_LE(len[x], len[y]);
      }
    }
  }

  std::vector<std::uint16_t> code(freq.size());
  lzh::MakeCanonicalCodes(int(freq.size()), len.data(), code.data());
  for (std::size_t x = 0; x < freq.size(); ++x)
    for (std::size_t y = 0; y < freq.size(); ++y) {
      if (x == y || !len[x] || !len[y] || len[x] > len[y]) continue;
      // Shifting the longer code right by the length difference leaves its first len[x] bits; for
      // equal lengths this simply compares the two codes.
      EXPECT_NE(code[y] >> (len[y] - len[x]), code[x]) << x << " is a prefix of " << y;
    }
}

TEST(HuffmanTest, OneOrNoSymbolGivesTheSymbolAndNoLengths) {
  std::vector<std::uint32_t> freq(19, 0);
  std::vector<std::uint8_t> len(19, 9);
  EXPECT_EQ(lzh::MakeCodeLengths(19, freq.data(), len.data()), 0);
  freq[7] = 40;
  EXPECT_EQ(lzh::MakeCodeLengths(19, freq.data(), len.data()), 7);
  EXPECT_EQ(Kraft(len), 0u);
  freq[3] = 1;
  EXPECT_EQ(lzh::MakeCodeLengths(19, freq.data(), len.data()), -1);
  EXPECT_EQ(len[3], 1);
  EXPECT_EQ(len[7], 1);
}

}  // namespace
