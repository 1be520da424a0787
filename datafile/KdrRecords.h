// The packed little-endian records of a KDR file. Each record is kept as its raw
// bytes, so every byte the program does not interpret is written back unchanged;
// the accessors read and write the few fields that it does interpret.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zentrel {

namespace le {
std::int16_t ReadI16(const std::uint8_t* p);
std::int32_t ReadI32(const std::uint8_t* p);
std::uint32_t ReadU32(const std::uint8_t* p);
void WriteI16(std::uint8_t* p, std::int16_t v);
void WriteI32(std::uint8_t* p, std::int32_t v);
void WriteU32(std::uint8_t* p, std::uint32_t v);
}  // namespace le

// Limits of the per-file tables: counts and channel numbers beyond them are refused.
inline constexpr int kMaxSpikeChannels = 512;
inline constexpr int kMaxEventChannels = 64;
inline constexpr int kMaxSlowChannels = 1024;
inline constexpr int kSlowChannelNumbers = 1024;     // channel numbers 0..1023
inline constexpr int kMaxBlockSamples = 32768;       // the block buffer's size
inline constexpr int kDataCountEntries = 212;        // slowChannelDataCounts
inline constexpr std::int16_t kContinuousBlockType = 5;

struct FileHeader {
  static constexpr std::size_t kSize = 7504;
  std::array<std::uint8_t, kSize> bytes{};

  std::int32_t fastRate() const { return le::ReadI32(&bytes[136]); }
  std::int32_t spikeChannelCount() const { return le::ReadI32(&bytes[140]); }
  std::int32_t eventChannelCount() const { return le::ReadI32(&bytes[144]); }
  std::int32_t slowChannelCount() const { return le::ReadI32(&bytes[148]); }
  // Entry for slow channel number 0..211; 0 for any other number.
  std::int32_t slowChannelDataCount(int channel) const;

  void setFastRate(std::int32_t v) { le::WriteI32(&bytes[136], v); }
  void setSpikeChannelCount(std::int32_t v) { le::WriteI32(&bytes[140], v); }
  void setEventChannelCount(std::int32_t v) { le::WriteI32(&bytes[144], v); }
  void setSlowChannelCount(std::int32_t v) { le::WriteI32(&bytes[148], v); }
  void setSlowChannelDataCount(int channel, std::int32_t v);
};

struct SpikeChannelHeader {
  static constexpr std::size_t kSize = 1020;
  std::array<std::uint8_t, kSize> bytes{};
};

struct EventChannelHeader {
  static constexpr std::size_t kSize = 296;
  std::array<std::uint8_t, kSize> bytes{};
};

struct SlowChannelHeader {
  static constexpr std::size_t kSize = 296;
  std::array<std::uint8_t, kSize> bytes{};

  // The name up to its first NUL, at most 32 bytes.
  std::string name() const;
  std::int32_t channel() const { return le::ReadI32(&bytes[32]); }
  std::int32_t freq() const { return le::ReadI32(&bytes[36]); }

  void setName(const std::string& name);  // truncated to 31 bytes, NUL-padded
  void setChannel(std::int32_t v) { le::WriteI32(&bytes[32], v); }
  void setFreq(std::int32_t v) { le::WriteI32(&bytes[36], v); }
};

struct DataBlockHeader {
  static constexpr std::size_t kSize = 16;
  std::array<std::uint8_t, kSize> bytes{};

  std::int16_t type() const { return le::ReadI16(&bytes[0]); }
  std::uint32_t timestamp() const { return le::ReadU32(&bytes[4]); }
  std::int16_t channel() const { return le::ReadI16(&bytes[8]); }
  std::int16_t waveforms() const { return le::ReadI16(&bytes[12]); }
  std::int16_t words() const { return le::ReadI16(&bytes[14]); }
  // Samples in the payload: waveforms x words when waveforms > 0, else 0.
  std::int32_t payloadSamples() const;

  void setType(std::int16_t v) { le::WriteI16(&bytes[0], v); }
  void setTimestamp(std::uint32_t v) { le::WriteU32(&bytes[4], v); }
  void setChannel(std::int16_t v) { le::WriteI16(&bytes[8], v); }
  void setWaveforms(std::int16_t v) { le::WriteI16(&bytes[12], v); }
  void setWords(std::int16_t v) { le::WriteI16(&bytes[14], v); }
  // Bytes 2..3 are written as zero in every block the program composes.
  void clearReservedBytes() { bytes[2] = 0; bytes[3] = 0; }
};

}  // namespace zentrel
