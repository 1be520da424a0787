// Builds a KDR file byte by byte for exact test fixtures: the headers and blocks
// come out exactly as added, including deliberately faulty ones.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "datafile/KdrRecords.h"

namespace zentrel::gen {

class KdrBuilder {
 public:
  KdrBuilder();

  // fastRate defaults to 40000. The three counts are filled from the headers
  // added when the file is composed, unless OverrideCounts sets them.
  FileHeader& fileHeader() { return fileHeader_; }
  // Writes the given counts instead of the number of headers added (for files
  // whose counts disagree with their headers); nullopt keeps the real count.
  void OverrideCounts(std::optional<std::int32_t> spike, std::optional<std::int32_t> event,
                      std::optional<std::int32_t> slow);

  SpikeChannelHeader& AddSpikeHeader();
  EventChannelHeader& AddEventHeader();
  // Also sets slowChannelDataCounts[channel] to 1 when channel is 0..211.
  SlowChannelHeader& AddSlowHeader(std::int32_t channel, const std::string& name, std::int32_t freq);

  // Appends exactly the header and the given payload, whether or not they agree.
  void AddBlock(const DataBlockHeader& header, std::span<const std::int16_t> payload);
  // Appends a continuous block: type 5, waveforms 1, words = samples.size().
  void AddContinuousBlock(std::int16_t channel, std::uint32_t timestamp,
                          std::span<const std::int16_t> samples);
  // Appends bytes after the blocks added so far (stray bytes, a cut-short payload).
  void AddRawBytes(std::span<const std::uint8_t> bytes);

  // The whole file: file header, the three header arrays, then the blocks.
  std::vector<std::uint8_t> Bytes() const;
  bool WriteTo(const std::string& path, std::string& error) const;

 private:
  FileHeader fileHeader_;
  std::optional<std::int32_t> spikeCount_, eventCount_, slowCount_;
  // Deques keep the references handed out by the Add functions valid.
  std::deque<SpikeChannelHeader> spikeHeaders_;
  std::deque<EventChannelHeader> eventHeaders_;
  std::deque<SlowChannelHeader> slowHeaders_;
  std::vector<std::uint8_t> body_;
};

// Builds a block header with the given fields and zero in the uninterpreted bytes.
DataBlockHeader MakeBlockHeader(std::int16_t type, std::uint32_t timestamp, std::int16_t channel,
                                std::int16_t waveforms, std::int16_t words);

}  // namespace zentrel::gen
