#include "platform/lzh/lh5_encoder.h"

#include "platform/lzh/crc16.h"
#include "platform/lzh/huffman.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

namespace lzh {
namespace {

static_assert(std::endian::native == std::endian::little,
              "the match comparison reads words in little-endian order");

// Format constants of -lh5-.
constexpr int kDicBit = 13;
constexpr int kMaxMatch = 256;
constexpr int kThreshold = 3;                              // shortest match
constexpr int kNC = 256 + kMaxMatch - kThreshold + 1;      // 510 letter/length codes
constexpr int kNP = kDicBit + 1;                           // 14 position codes
constexpr int kNT = 16 + 3;                                // 19 codes of the length table
constexpr int kCBit = 9;
constexpr int kPBit = 4;
constexpr int kTBit = 5;

// A distance of 8192 would address the byte that the decoder's ring buffer
// is about to overwrite; stay one short of it, as every decoder copes with.
constexpr std::int64_t kMaxDist = (1 << kDicBit) - 1;
constexpr int kPrevSize = 1 << kDicBit;
constexpr int kPrevMask = kPrevSize - 1;

// Match search effort (about that of gzip -6).
constexpr int kMaxChain = 128;
constexpr int kGoodLen = 8;     // a previous match this long quarters the search
constexpr int kNiceLen = 128;   // a match this long ends the search
constexpr int kMaxLazy = 16;    // no lazy search after a match this long
constexpr int kTooFar = 4096;   // a 3-byte match farther away is not worth it

constexpr int kHashBits = 15;
constexpr std::int64_t kNone = -1;

constexpr int kBlockCodes = 16384;               // codes per block
// The shortest last block (from its first bit to the end of the data).
// libarchive takes the end of the data for the end of the stream when, at
// the start of a block, fewer than 64 bits are left to fill its bit cache,
// and then refuses the data ("Bad lzh data") if 8 bits or more remain. A
// block of one symbol repeated, with its three tables in their one-symbol
// form, takes only 52 bits plus its codes, which may take none.
constexpr int kMinLastBlockBits = 64;
constexpr int kLookahead = kMaxMatch + kThreshold + 1;
constexpr std::int64_t kBufferSize = 1 << 18;    // input buffer
constexpr std::size_t kOutChunk = 1 << 16;

// Codes of the two tables with at most 19 entries.
struct SmallTable {
  std::array<std::uint8_t, kNT> len{};
  std::array<std::uint16_t, kNT> code{};
  int single = -1;  // the only symbol, when there is just one
};

SmallTable MakeSmall(int n, const std::uint32_t* freq) {
  SmallTable t;
  t.single = MakeCodeLengths(n, freq, t.len.data());
  if (t.single < 0) MakeCanonicalCodes(n, t.len.data(), t.code.data());
  return t;
}

int BitLength(unsigned v) { return std::bit_width(v); }

// --- The encoder -----------------------------------------------------------

class Encoder {
 public:
  Encoder(const ReadFn& read, const WriteFn& write, std::uint64_t limit)
      : read_(read), write_(write), limit_(limit), buf_(kBufferSize),
        head_(std::size_t(1) << kHashBits, kNone), prev_(kPrevSize, kNone) {
    out_.reserve(kOutChunk + 64);
    syms_.reserve(kBlockCodes);
    dists_.reserve(kBlockCodes);
  }

  Lh5Result Run();

 private:
  // input window
  const std::uint8_t* At(std::int64_t pos) const { return buf_.data() + (pos - base_); }
  bool Fill();  // false on a read error
  std::uint32_t Hash(std::int64_t pos) const {
    const std::uint8_t* p = At(pos);
    std::uint32_t v = (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
    return (v * 2654435761u) >> (32 - kHashBits);
  }
  std::int64_t Insert(std::int64_t pos) {
    std::uint32_t h = Hash(pos);
    std::int64_t old = head_[h];
    prev_[pos & kPrevMask] = old;
    head_[h] = pos;
    return old;
  }
  int LongestMatch(std::int64_t cur, std::int64_t candidate, int prevLen, std::int64_t& matchPos) const;

  // codes and blocks
  void Literal(std::uint8_t c);
  void Match(int length, std::int64_t distance);
  // Sends the codes gathered so far as a block; `last` when no code follows.
  void SendBlock(bool last);
  struct BlockTables;
  template <typename Put>
  void WriteBlock(const BlockTables& b, Put put) const;

  // bits
  void PutBits(int n, std::uint32_t x) {
    acc_ = (acc_ << n) | (x & ((std::uint64_t(1) << n) - 1));
    bits_ += n;
    while (bits_ >= 8) {
      bits_ -= 8;
      out_.push_back(static_cast<std::uint8_t>(acc_ >> bits_));
    }
    if (out_.size() >= kOutChunk) FlushOut();
  }
  void FlushOut();

  const ReadFn& read_;
  const WriteFn& write_;
  std::uint64_t limit_;

  std::vector<std::uint8_t> buf_;
  std::int64_t base_ = 0;  // position of buf_[0] in the input
  std::int64_t end_ = 0;   // end of the data read so far
  bool eof_ = false;
  std::vector<std::int64_t> head_;
  std::vector<std::int64_t> prev_;

  std::vector<std::uint16_t> syms_;
  std::vector<std::uint16_t> dists_;  // distance - 1 for matches
  std::array<std::uint32_t, kNC> cFreq_{};
  std::array<std::uint32_t, kNP> pFreq_{};

  std::vector<std::uint8_t> out_;
  std::uint64_t acc_ = 0;
  int bits_ = 0;

  Lh5Result result_;
  bool failed_ = false;
};

bool Encoder::Fill() {
  if (eof_) return true;
  // Keep the window behind the current position, drop what lies before it.
  std::int64_t keepFrom = std::max(base_, end_ - kLookahead - kMaxDist - 1);
  if (end_ - base_ >= kBufferSize - kLookahead) {
    std::int64_t shift = keepFrom - base_;
    std::memmove(buf_.data(), buf_.data() + shift, static_cast<std::size_t>(end_ - keepFrom));
    base_ = keepFrom;
  }
  while (!eof_ && end_ - base_ < kBufferSize) {
    auto* dst = reinterpret_cast<char*>(buf_.data() + (end_ - base_));
    std::int64_t n = read_(dst, kBufferSize - (end_ - base_));
    if (n < 0) return false;
    if (n == 0) {
      eof_ = true;
      break;
    }
    result_.crc = Crc16(result_.crc, dst, static_cast<std::size_t>(n));
    end_ += n;
  }
  return true;
}

int Encoder::LongestMatch(std::int64_t cur, std::int64_t candidate, int prevLen,
                          std::int64_t& matchPos) const {
  int chain = prevLen >= kGoodLen ? kMaxChain >> 2 : kMaxChain;
  const int maxLen = static_cast<int>(std::min<std::int64_t>(kMaxMatch, end_ - cur));
  const int nice = std::min(kNiceLen, maxLen);
  const std::int64_t limit = cur - kMaxDist;
  const std::uint8_t* scan = At(cur);
  int best = prevLen;
  if (best >= maxLen) return best;
  do {
    const std::uint8_t* m = At(candidate);
    if (m[best] != scan[best] || m[0] != scan[0] || m[1] != scan[1]) continue;
    int len = 0;
    while (len + 8 <= maxLen) {
      std::uint64_t a, b;
      std::memcpy(&a, scan + len, 8);
      std::memcpy(&b, m + len, 8);
      if (a != b) {
        len += __builtin_ctzll(a ^ b) >> 3;  // little-endian: first differing byte
        goto compared;
      }
      len += 8;
    }
    while (len < maxLen && scan[len] == m[len]) ++len;
  compared:
    if (len > maxLen) len = maxLen;
    if (len > best) {
      best = len;
      matchPos = candidate;
      if (len >= nice) break;
    }
  } while ((candidate = prev_[candidate & kPrevMask]) >= limit && candidate != kNone &&
           --chain > 0);
  return best;
}

// A full block is sent only when the next code comes, so that the last block
// is always sent as the last one.
void Encoder::Literal(std::uint8_t c) {
  if (static_cast<int>(syms_.size()) >= kBlockCodes) SendBlock(false);
  syms_.push_back(c);
  dists_.push_back(0);
  ++cFreq_[c];
}

void Encoder::Match(int length, std::int64_t distance) {
  if (static_cast<int>(syms_.size()) >= kBlockCodes) SendBlock(false);
  auto sym = static_cast<std::uint16_t>(256 + length - kThreshold);
  auto p = static_cast<std::uint16_t>(distance - 1);
  syms_.push_back(sym);
  dists_.push_back(p);
  ++cFreq_[sym];
  ++pFreq_[BitLength(p)];
}

// A table of up to 19 code lengths; n lengths, the trailing zero lengths
// left out unless `all`.
template <typename Put>
void WritePtLen(Put put, const SmallTable& t, int n, int nbit, int special, bool all = false) {
  if (!all)
    while (n > 0 && t.len[n - 1] == 0) --n;
  put(nbit, n);
  int i = 0;
  while (i < n) {
    int k = t.len[i++];
    if (k <= 6)
      put(3, k);
    else
      put(k - 3, (1u << (k - 3)) - 2);
    if (i == special) {
      while (i < 6 && t.len[i] == 0) ++i;
      put(2, (i - 3) & 3);
    }
  }
}

// Runs of zero lengths: 1-2 as single zeros (code 0), 3-18 with code 1,
// 19 as code 0 + code 1, 20 or more with code 2.
template <typename Emit>
void ForEachCLen(const std::uint8_t* cLen, Emit emit) {
  int n = kNC;
  while (n > 0 && cLen[n - 1] == 0) --n;
  int i = 0;
  while (i < n) {
    int k = cLen[i++];
    if (k == 0) {
      int count = 1;
      while (i < n && cLen[i] == 0) {
        ++i;
        ++count;
      }
      if (count <= 2) {
        for (int j = 0; j < count; ++j) emit(0, 0, 0);
      } else if (count <= 18) {
        emit(1, 4, count - 3);
      } else if (count == 19) {
        emit(0, 0, 0);
        emit(1, 4, 15);
      } else {
        emit(2, kCBit, count - 20);
      }
    } else {
      emit(k + 2, 0, 0);
    }
  }
}

struct Encoder::BlockTables {
  std::array<std::uint8_t, kNC> cLen{};
  std::array<std::uint16_t, kNC> cCode{};
  int cSingle = -1;
  SmallTable t;  // codes the lengths of cLen, when cSingle < 0
  SmallTable p;
  bool longP = false;  // all 14 position lengths written, no one-symbol form
};

// The position table written at its longest: every one of its 14 lengths,
// none left out, and a code of two symbols in place of the one-symbol form
// (the second symbol is not used). 46 bits.
SmallTable LongPositionTable(const std::uint32_t* pFreq) {
  SmallTable p = MakeSmall(kNP, pFreq);
  if (p.single >= 0) {
    p.len.fill(0);
    p.len[p.single] = 1;
    p.len[p.single == 0 ? 1 : 0] = 1;
    MakeCanonicalCodes(kNP, p.len.data(), p.code.data());
    p.single = -1;
  }
  return p;
}

template <typename Put>
void Encoder::WriteBlock(const BlockTables& b, Put put) const {
  put(16, static_cast<std::uint32_t>(syms_.size()));
  if (b.cSingle < 0) {
    if (b.t.single < 0) {
      WritePtLen(put, b.t, kNT, kTBit, 3);
    } else {
      put(kTBit, 0);
      put(kTBit, b.t.single);
    }
    int n = kNC;
    while (n > 0 && b.cLen[n - 1] == 0) --n;
    put(kCBit, n);
    ForEachCLen(b.cLen.data(), [&](int sym, int extraBits, int extra) {
      put(b.t.len[sym], b.t.code[sym]);
      if (extraBits) put(extraBits, extra);
    });
  } else {
    put(kTBit, 0);
    put(kTBit, 0);
    put(kCBit, 0);
    put(kCBit, b.cSingle);
  }
  if (b.p.single < 0) {
    WritePtLen(put, b.p, kNP, kPBit, -1, b.longP);
  } else {
    put(kPBit, 0);
    put(kPBit, b.p.single);
  }

  for (std::size_t i = 0; i < syms_.size(); ++i) {
    std::uint16_t s = syms_[i];
    put(b.cLen[s], b.cCode[s]);
    if (s >= 256) {
      unsigned d = dists_[i];
      int c = BitLength(d);
      put(b.p.len[c], b.p.code[c]);
      if (c > 1) put(c - 1, d & ((1u << (c - 1)) - 1));
    }
  }
}

void Encoder::SendBlock(bool last) {
  if (syms_.empty() || failed_) {
    syms_.clear();
    dists_.clear();
    return;
  }
  BlockTables b;
  b.cSingle = MakeCodeLengths(kNC, cFreq_.data(), b.cLen.data());
  if (b.cSingle < 0) {
    MakeCanonicalCodes(kNC, b.cLen.data(), b.cCode.data());
    std::array<std::uint32_t, kNT> tFreq{};
    ForEachCLen(b.cLen.data(), [&](int sym, int, int) { ++tFreq[sym]; });
    b.t = MakeSmall(kNT, tFreq.data());
  }
  b.p = MakeSmall(kNP, pFreq_.data());
  if (last) {
    // A last block too short for libarchive (see kMinLastBlockBits) gets
    // the long form of its position table, which makes it 81 bits or more:
    // 16 (code count) + 10 (smallest length table) + 9 (smallest letter
    // table) + 46.
    std::int64_t bits = 0;
    WriteBlock(b, [&](int n, std::uint32_t) { bits += n; });
    if (bits < kMinLastBlockBits) {
      b.p = LongPositionTable(pFreq_.data());
      b.longP = true;
    }
  }
  WriteBlock(b, [this](int n, std::uint32_t x) { PutBits(n, x); });
  syms_.clear();
  dists_.clear();
  cFreq_.fill(0);
  pFreq_.fill(0);
}

void Encoder::FlushOut() {
  if (out_.empty() || failed_) {
    out_.clear();
    return;
  }
  if (result_.compressedSize + out_.size() > limit_) {
    result_.status = Lh5Result::NoGain;
    failed_ = true;
  } else if (!write_(reinterpret_cast<const char*>(out_.data()),
                     static_cast<std::int64_t>(out_.size()))) {
    result_.status = Lh5Result::WriteError;
    failed_ = true;
  } else {
    result_.compressedSize += out_.size();
  }
  out_.clear();
}

Lh5Result Encoder::Run() {
  std::int64_t cur = 0;
  int matchLen = kThreshold - 1;
  std::int64_t matchPos = 0;
  bool matchAvailable = false;

  for (;;) {
    if (failed_) return result_;
    if (end_ - cur < kLookahead && !eof_) {
      if (!Fill()) {
        result_.status = Lh5Result::ReadError;
        return result_;
      }
    }
    const std::int64_t avail = end_ - cur;
    if (avail == 0) break;

    std::int64_t candidate = kNone;
    if (avail >= kThreshold) candidate = Insert(cur);
    int prevLen = matchLen;
    std::int64_t prevPos = matchPos;
    matchLen = kThreshold - 1;
    if (candidate != kNone && prevLen < kMaxLazy && cur - candidate <= kMaxDist) {
      matchLen = LongestMatch(cur, candidate, prevLen, matchPos);
      if (matchLen == kThreshold && cur - matchPos > kTooFar) matchLen = kThreshold - 1;
    }
    if (prevLen >= kThreshold && matchLen <= prevLen) {
      // The match found at the previous position is the better one.
      Match(prevLen, cur - 1 - prevPos);
      const std::int64_t lastInsert = end_ - kThreshold;
      for (int k = 0; k < prevLen - 2; ++k) {
        ++cur;
        if (cur <= lastInsert) Insert(cur);
      }
      ++cur;
      matchAvailable = false;
      matchLen = kThreshold - 1;
    } else if (matchAvailable) {
      Literal(*At(cur - 1));
      ++cur;
    } else {
      matchAvailable = true;
      ++cur;
    }
  }
  if (matchAvailable) Literal(*At(cur - 1));
  SendBlock(true);
  if (bits_ > 0) PutBits(8 - bits_, 0);
  FlushOut();
  result_.originalSize = static_cast<std::uint64_t>(end_);
  return result_;
}

}  // namespace

Lh5Result EncodeLh5(const ReadFn& read, const WriteFn& write, std::uint64_t limit) {
  auto encoder = std::make_unique<Encoder>(read, write, limit);
  return encoder->Run();
}

}  // namespace lzh
