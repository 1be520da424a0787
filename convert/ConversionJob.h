// One run of the conversion of a loaded file: names and creates the output, copies
// the headers, checks the slow rate, scans the blocks for each channel's length,
// configures the chain, then copies or gathers every block and aligns the gathered
// channels. The streaming engine's scan also indexes the blocks and its second pass
// runs backwards in windows (StreamingPass); the reference engine gathers every
// channel in memory and hands them to the alignment writer. Both files are closed
// and every channel buffer released when the job ends, whatever the result.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/Converter.h"
#include "convert/WindowIndex.h"
#include "datafile/BinaryFile.h"
#include "datafile/ContentHash.h"
#include "datafile/KdrRecords.h"

namespace zentrel {

// Passes everything on to the front end's feedback and keeps the messages shown,
// for the record's warnings.
class WarningLog : public ConversionFeedback {
 public:
  explicit WarningLog(ConversionFeedback& feedback) : feedback_(feedback) {}
  void ShowMessage(const std::string& text) override {
    messages.push_back(text);
    feedback_.ShowMessage(text);
  }
  void SetStatus(const std::string& text) override { feedback_.SetStatus(text); }
  void SetProgress(int position) override { feedback_.SetProgress(position); }
  void PumpMessages() override { feedback_.PumpMessages(); }
  void BeginBusy() override { feedback_.BeginBusy(); }
  void EndBusy() override { feedback_.EndBusy(); }
  void ReadFrequencies(FilterSettings& settings) override { feedback_.ReadFrequencies(settings); }

  std::vector<std::string> messages;

 private:
  ConversionFeedback& feedback_;
};

class ConversionJob {
 public:
  // Where the progress bar stands once the headers are written and the blocks scanned.
  static constexpr int kStartPercentage = 2;

  explicit ConversionJob(Converter& converter);
  ~ConversionJob();
  ConversionJob(const ConversionJob&) = delete;
  ConversionJob& operator=(const ConversionJob&) = delete;

  // 0, or -1 after a message (no message for an empty input path).
  int Run(bool batch);

 private:
  enum class BlockRead { Block, End, Failed };

  bool Fail(const std::string& message);
  // The front end asked the run to stop; it then ends without a message.
  bool Stopped() const { return converter_.StopRequested(); }
  bool OpenFiles();
  bool CopyHeaders();
  bool ValidateRates();
  bool ScanBlocks();
  void BeginScan();
  // Checks a block header as both scans and the gather pass read it; samples gets
  // its payload's sample count. False after the message for a block it refuses.
  bool ExamineBlock(const DataBlockHeader& header, std::int32_t& samples);
  // The scan pass's bookkeeping for one block.
  void ScanBlock(const DataBlockHeader& header, std::int32_t samples);
  void ComputeExpectedLengths();
  bool ReportBlockOrderProblem();
  bool ConfigureChain();
  bool AllocateBuffers();
  // Bytes of the channel buffers and the two work arrays this file will take.
  std::uint64_t MemoryNeeded() const;
  bool GatherBlocks();
  bool GatherContinuousBlock(const DataBlockHeader& header, std::int32_t samples);
  bool FinishOutput();
  // After a successful conversion, when records are asked for: the record beside
  // the output. False after its message when it cannot be written.
  bool WriteRecord();
  // Feeds the input's first bytes (before the blocks) to the input hash.
  bool StartInputHash();

  // The streaming engine (StreamingJob.cpp): the scan with the window index, then
  // the backward pass.
  bool IndexBlocks();
  int RunStreaming(bool batch);
  // The first block, in file order, at which a channel gathers more samples than
  // its span: 1 when there is one, 0 when not, -1 after a read failure's message.
  int FindSpanProblem(std::int32_t& channel, std::uint64_t& blockStart);

  // Reads the next block header and its payload into payload_, refusing blocks
  // the tables cannot hold. A payload cut short by the end of the file ends the
  // block sequence like a short header.
  BlockRead ReadBlock(DataBlockHeader& header, std::int32_t& samples);
  bool Write(const void* data, std::size_t n);
  void ReleaseBuffers();

  Converter& converter_;
  ConversionState& state_;
  WarningLog log_;
  ConversionFeedback& feedback_;
  InputFile input_;
  OutputFile output_;
  std::vector<std::uint8_t> payload_;
  std::uint64_t firstBlockPosition_ = 0;
  bool cutShort_ = false;
  // Channel numbers carried by a slow channel header of this file.
  std::array<bool, ConversionState::kChannels> carried_{};
  // A selected channel's first block with samples has been read in the gather pass.
  std::array<bool, ConversionState::kChannels> started_{};
  // The first continuous block of a selected channel that the scan pass found out
  // of order (overlapping, running backwards) or with several waveforms.
  struct OrderProblem {
    std::int32_t channel = -1;
    const char* message = nullptr;
  };
  std::vector<OrderProblem> orderProblems_;
  // The scan pass's per-channel marks.
  std::array<bool, ConversionState::kChannels> scanSeen_{};
  // A block with samples was seen, and the first such block of each channel.
  std::array<bool, ConversionState::kChannels> scanStarted_{};
  std::array<DataBlockHeader, ConversionState::kChannels> firstWithSamples_{};
  std::array<bool, ConversionState::kChannels> scanFaulty_{};
  std::array<std::uint32_t, ConversionState::kChannels> scanNext_{};
  // The streaming engine's index, and the largest gathered block of each slot.
  WindowIndex index_;
  std::vector<std::int32_t> largestOfSlot_;
  // For the record: the selection the run was asked for, whether the output is a
  // file that can have one, and the input's hash as the scan reads it.
  std::array<bool, ConversionState::kChannels> requested_{};
  bool recording_ = false;
  ContentHash inputHash_;
  // The record's hash of the output, read back while the output goes to the disk.
  struct OutputHash {
    bool done = false;
    std::string hex;
    std::uint64_t bytes = 0;
  };
  OutputHash outputHash_;
};

}  // namespace zentrel
