// Composes exact KDR fixtures in memory.
#include "tools/kdrgen/KdrBuilder.h"

#include <algorithm>

#include "datafile/BinaryFile.h"

namespace zentrel::gen {

namespace {

// Builds a recording in memory from separately kept parts: a file header, three lists of channel
// headers and one growing byte body for the blocks. Blocks are serialized into the body as they
// are added, in call order, while channel headers stay editable until Bytes() lays everything out.
// Nothing checks that the parts agree, so a caller can compose contradictory files on purpose.
void AppendSamples(std::vector<std::uint8_t>& out, std::span<const std::int16_t> samples) {
  const std::size_t start = out.size();
  out.resize(start + 2 * samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) le::WriteI16(&out[start + 2 * i], samples[i]);
}

}  // namespace

DataBlockHeader MakeBlockHeader(std::int16_t type, std::uint32_t timestamp, std::int16_t channel,
                                std::int16_t waveforms, std::int16_t words) {
  DataBlockHeader header;
  header.setType(type);
  header.setTimestamp(timestamp);
  header.setChannel(channel);
  header.setWaveforms(waveforms);
  header.setWords(words);
  return header;
}

KdrBuilder::KdrBuilder() { fileHeader_.setFastRate(40000); }

// Each call replaces all three overrides; an empty optional goes back to the real number of
// headers.
void KdrBuilder::OverrideCounts(std::optional<std::int32_t> spike, std::optional<std::int32_t> event,
                                std::optional<std::int32_t> slow) {
  spikeCount_ = spike;
  eventCount_ = event;
  slowCount_ = slow;
}

SpikeChannelHeader& KdrBuilder::AddSpikeHeader() { return spikeHeaders_.emplace_back(); }

EventChannelHeader& KdrBuilder::AddEventHeader() { return eventHeaders_.emplace_back(); }

SlowChannelHeader& KdrBuilder::AddSlowHeader(std::int32_t channel, const std::string& name,
                                             std::int32_t freq) {
  SlowChannelHeader& header = slowHeaders_.emplace_back();
  header.setName(name);
  header.setChannel(channel);
  header.setFreq(freq);
  fileHeader_.setSlowChannelDataCount(channel, 1);  // ignored outside 0..211
  return header;
}

// The header goes out as given, even if its word count disagrees with the payload length.
void KdrBuilder::AddBlock(const DataBlockHeader& header, std::span<const std::int16_t> payload) {
  body_.insert(body_.end(), header.bytes.begin(), header.bytes.end());
  AppendSamples(body_, payload);
}

// The sample count becomes the 16-bit word count, so one block can describe at most 32767 samples.
void KdrBuilder::AddContinuousBlock(std::int16_t channel, std::uint32_t timestamp,
                                    std::span<const std::int16_t> samples) {
  AddBlock(MakeBlockHeader(kContinuousBlockType, timestamp, channel, 1,
                           static_cast<std::int16_t>(samples.size())),
           samples);
}

void KdrBuilder::AddRawBytes(std::span<const std::uint8_t> bytes) {
  body_.insert(body_.end(), bytes.begin(), bytes.end());
}

// Counts are set on a copy, so the builder is unchanged and can be extended and serialized again.
// With two spike headers and an override of -1, the count field says -1 but both headers are still
// written.
std::vector<std::uint8_t> KdrBuilder::Bytes() const {
  FileHeader header = fileHeader_;
  header.setSpikeChannelCount(spikeCount_.value_or(static_cast<std::int32_t>(spikeHeaders_.size())));
  header.setEventChannelCount(eventCount_.value_or(static_cast<std::int32_t>(eventHeaders_.size())));
  header.setSlowChannelCount(slowCount_.value_or(static_cast<std::int32_t>(slowHeaders_.size())));

  // Sized from the real lists, not the overridden counts, so the unchecked copies below fit
  // exactly.
  const std::size_t size = FileHeader::kSize + spikeHeaders_.size() * SpikeChannelHeader::kSize +
                           eventHeaders_.size() * EventChannelHeader::kSize +
                           slowHeaders_.size() * SlowChannelHeader::kSize + body_.size();
  std::vector<std::uint8_t> out(size);
  auto at = std::copy(header.bytes.begin(), header.bytes.end(), out.begin());
  for (const auto& h : spikeHeaders_) at = std::copy(h.bytes.begin(), h.bytes.end(), at);
  for (const auto& h : eventHeaders_) at = std::copy(h.bytes.begin(), h.bytes.end(), at);
  for (const auto& h : slowHeaders_) at = std::copy(h.bytes.begin(), h.bytes.end(), at);
  std::copy(body_.begin(), body_.end(), at);
  return out;
}

bool KdrBuilder::WriteTo(const std::string& path, std::string& error) const {
  OutputFile file;
  if (!file.Create(path)) {
    error = "Cannot create " + path + ".";
    return false;
  }
  const std::vector<std::uint8_t> bytes = Bytes();
  const bool written = file.Write(bytes.data(), bytes.size());
  // Close comes first in the condition so that it runs even after a failed write; a failure of
  // either one is reported.
  if (!file.Close() || !written) {
    error = "Cannot write " + path + ".";
    return false;
  }
  return true;
}

}  // namespace zentrel::gen
