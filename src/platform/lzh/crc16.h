#pragma once
// CRC-16 of the LHA format (the "ARC" CRC: polynomial 0x8005 reflected,
// initial value 0), used for file data and for level-2 headers.

#include <cstddef>
#include <cstdint>

namespace lzh {

std::uint16_t Crc16(std::uint16_t crc, const void* data, std::size_t size);

}  // namespace lzh
