/*
 * Computes the CRC-16 of the LHA format one byte at a time through a 256-entry table built at
 * compile time.
 */
#include "platform/lzh/crc16.h"

#include <array>

namespace lzh {
namespace {

// Entry i is byte i run through eight right shifts, xoring 0xA001 (0x8005 reflected) whenever a 1
// bit drops out.
constexpr std::array<std::uint16_t, 256> MakeTable() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned r = i;
    for (int k = 0; k < 8; ++k) r = (r & 1) ? (r >> 1) ^ 0xA001u : r >> 1;
    table[i] = static_cast<std::uint16_t>(r);
  }
  return table;
}

constexpr std::array<std::uint16_t, 256> kTable = MakeTable();

}  // namespace

std::uint16_t Crc16(std::uint16_t crc, const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i)
    crc = static_cast<std::uint16_t>(kTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8));
  return crc;
}

}  // namespace lzh
