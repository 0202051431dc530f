#pragma once
// The -lh5- method of the LHA format: LZSS over an 8 KiB window (matches of
// 3 to 256 bytes found through hash chains, with one step of lazy matching),
// coded in blocks, each block with its own Huffman tables. The last block
// takes 64 bits or more, as libarchive (bsdtar) needs to see the data's end.

#include <cstdint>
#include <functional>

namespace lzh {

// Fills the buffer with up to `size` bytes; returns the count, 0 at the end
// of the input, -1 on a read error.
using ReadFn = std::function<std::int64_t(char* buffer, std::int64_t size)>;
// Takes `size` bytes of output; false on a write error.
using WriteFn = std::function<bool(const char* data, std::int64_t size)>;

struct Lh5Result {
  enum Status { Done, ReadError, WriteError, NoGain };
  Status status = Done;
  std::uint64_t originalSize = 0;    // bytes read
  std::uint64_t compressedSize = 0;  // bytes written
  std::uint16_t crc = 0;             // CRC-16 of the bytes read
};

// Compresses the whole input. Gives up with NoGain, having written at most
// `limit` bytes plus one output chunk, as soon as the output grows beyond
// `limit` (pass the input's size: stored data is then the better choice).
Lh5Result EncodeLh5(const ReadFn& read, const WriteFn& write, std::uint64_t limit);

}  // namespace lzh
