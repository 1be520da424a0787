// Little-endian field access for the KDR records.
#include "datafile/KdrRecords.h"

#include <algorithm>
#include <cstring>

namespace zentrel {

namespace le {

// Converts between numbers and the low-byte-first bytes of the records, one byte at a time, so
// neither the machine's byte order nor the pointer's alignment matters. The record accessors hand
// in pointers into their byte arrays, and no bounds are checked here. The record methods further
// down add the range and length rules that plain field access lacks.
std::int16_t ReadI16(const std::uint8_t* p) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

std::uint32_t ReadU32(const std::uint8_t* p) {
  // Each byte is widened before its shift; as a plain int, a top byte of 128 or more would be
  // shifted into the sign bit.
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::int32_t ReadI32(const std::uint8_t* p) { return static_cast<std::int32_t>(ReadU32(p)); }

void WriteI16(std::uint8_t* p, std::int16_t v) {
  const auto u = static_cast<std::uint16_t>(v);
  p[0] = static_cast<std::uint8_t>(u & 0xFF);
  p[1] = static_cast<std::uint8_t>(u >> 8);
}

void WriteU32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v & 0xFF);
  p[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
  p[2] = static_cast<std::uint8_t>((v >> 16) & 0xFF);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

void WriteI32(std::uint8_t* p, std::int32_t v) { WriteU32(p, static_cast<std::uint32_t>(v)); }

}  // namespace le

namespace {
constexpr std::size_t kDataCountsOffset = 6656;
constexpr std::size_t kNameSize = 32;
}  // namespace

std::int32_t FileHeader::slowChannelDataCount(int channel) const {
  if (channel < 0 || channel >= kDataCountEntries) return 0;
  // Entries are 4 bytes each: channel 211 starts at 6656 + 844 = 7500 and ends exactly at the
  // record's 7504 bytes.
  return le::ReadI32(&bytes[kDataCountsOffset + 4 * static_cast<std::size_t>(channel)]);
}

void FileHeader::setSlowChannelDataCount(int channel, std::int32_t v) {
  // Slow channels 212 to 1023 are valid but have no entry, so their counts are dropped silently.
  if (channel < 0 || channel >= kDataCountEntries) return;
  le::WriteI32(&bytes[kDataCountsOffset + 4 * static_cast<std::size_t>(channel)], v);
}

std::string SlowChannelHeader::name() const {
  const auto* begin = bytes.data();
  // Without a NUL the search stops at byte 32, so a full-width name is returned whole.
  const auto* end = std::find(begin, begin + kNameSize, std::uint8_t{0});
  return std::string(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin));
}

void SlowChannelHeader::setName(const std::string& name) {
  const std::size_t n = std::min(name.size(), kNameSize - 1);
  // Clearing the whole field first removes the tail of a longer old name and supplies the closing
  // NUL.
  std::memset(bytes.data(), 0, kNameSize);
  std::memcpy(bytes.data(), name.data(), n);
}

std::int32_t DataBlockHeader::payloadSamples() const {
  const std::int32_t w = waveforms();
  if (w <= 0) return 0;
  // Two 16-bit factors cannot overflow 32 bits. Only waveforms is checked, so a negative words
  // gives a negative result.
  return w * static_cast<std::int32_t>(words());
}

}  // namespace zentrel
