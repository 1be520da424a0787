// One run of the conversion of a loaded file: names and creates the output, copies
// the headers, checks the slow rate, scans the blocks for each channel's length,
// configures the chain, then copies or gathers every block and hands the gathered
// channels to the alignment writer. Both files are closed and every channel
// buffer released when the job ends, whatever the result.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/Converter.h"
#include "datafile/BinaryFile.h"
#include "datafile/KdrRecords.h"

namespace zentrel {

class ConversionJob {
 public:
  explicit ConversionJob(Converter& converter);
  ~ConversionJob();
  ConversionJob(const ConversionJob&) = delete;
  ConversionJob& operator=(const ConversionJob&) = delete;

  // 0, or -1 after a message (no message for an empty input path).
  int Run(bool batch);

 private:
  enum class BlockRead { Block, End, Failed };

  bool Fail(const std::string& message);
  bool OpenFiles();
  bool CopyHeaders();
  bool ValidateRates();
  bool ScanBlocks();
  void ComputeExpectedLengths();
  bool ReportBlockOrderProblem();
  bool ConfigureChain();
  bool AllocateBuffers();
  // Bytes of the channel buffers and the two work arrays this file will take.
  std::uint64_t MemoryNeeded() const;
  bool GatherBlocks();
  bool GatherContinuousBlock(const DataBlockHeader& header, std::int32_t samples);
  bool FinishOutput();

  // Reads the next block header and its payload into payload_, refusing blocks
  // the tables cannot hold. A payload cut short by the end of the file ends the
  // block sequence like a short header.
  BlockRead ReadBlock(DataBlockHeader& header, std::int32_t& samples);
  bool Write(const void* data, std::size_t n);
  void ReleaseBuffers();

  Converter& converter_;
  ConversionState& state_;
  ConversionFeedback& feedback_;
  InputFile input_;
  OutputFile output_;
  std::vector<std::uint8_t> payload_;
  std::uint64_t firstBlockPosition_ = 0;
  bool cutShort_ = false;
  // Channel numbers carried by a slow channel header of this file.
  std::array<bool, ConversionState::kChannels> carried_{};
  // A selected channel's first block has been read in the gather pass.
  std::array<bool, ConversionState::kChannels> started_{};
  // The first continuous block of a selected channel that the scan pass found out
  // of order (overlapping, running backwards) or with several waveforms.
  struct OrderProblem {
    std::int32_t channel = -1;
    const char* message = nullptr;
  };
  std::vector<OrderProblem> orderProblems_;
};

}  // namespace zentrel
