// One run of the conversion of a loaded file, handed its request by the converter:
// creates the output, copies the headers, checks the slow rate, has its engine
// (ConversionEngine) scan the blocks for each channel's length, checks what the
// scan found, configures the chain, has the engine gather and align, and finishes
// the output and its record. An engine works on the job's files (walking the
// input with ConversionWalk) and its scan bookkeeping. An output that cannot be filled in place
// (a pipe, a device) is written into a temporary file in the temporary folder,
// which is then copied to it in order. Both files are closed, the temporary is
// gone and every channel buffer is released when the job ends, whatever the
// result.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "convert/ConversionRequest.h"
#include "convert/RunRecord.h"
#include "datafile/BinaryFile.h"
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
  void ShowOpenFailure(const std::string& text, const std::string& reason) override {
    messages.push_back(text);
    feedback_.ShowOpenFailure(text, reason);
  }
  void SetStatus(const std::string& text) override { feedback_.SetStatus(text); }
  void SetProgress(int position) override { feedback_.SetProgress(position); }
  void PumpMessages() override { feedback_.PumpMessages(); }
  void BeginBusy() override { feedback_.BeginBusy(); }
  void EndBusy() override { feedback_.EndBusy(); }
  bool ReadFrequencies(FilterSettings& settings) override { return feedback_.ReadFrequencies(settings); }
  // Not a warning of the record.
  void ReportSweep(const SweepCounts& counts) override { feedback_.ReportSweep(counts); }

  std::vector<std::string> messages;

 private:
  ConversionFeedback& feedback_;
};

class ConversionJob {
 public:
  // Where the progress bar stands once the headers are written and the blocks scanned.
  static constexpr int kStartPercentage = 2;

  explicit ConversionJob(ConversionRequest& request);
  ConversionJob(const ConversionJob&) = delete;
  ConversionJob& operator=(const ConversionJob&) = delete;

  // 0, or -1 after a message (no message for an empty input path).
  int Run(bool batch);

  // What an engine works with.
  ConversionRequest& Request() { return request_; }
  ConversionState& State() { return state_; }
  ConversionFeedback& Feedback() { return feedback_; }
  InputFile& Input() { return input_; }
  // What the engine writes: the output, or the temporary file that stands in for
  // a pipe or a device until DeliverOutput.
  OutputFile& Output() { return spooled_ ? spool_ : output_; }
  // Where the first data block starts, after the headers.
  std::uint64_t FirstBlockPosition() const { return firstBlockPosition_; }
  // Shows message; false, for returning at once.
  bool Fail(const std::string& message);
  // The front end asked the run to stop; it then ends without a message.
  bool Stopped() const { return request_.StopRequested(); }
  // The message for an Output() that cannot be written or has no room, just after
  // the failed write (a pipe whose reader has gone is said to be one).
  std::string CantWriteOutput() const;
  // Appends to Output(); false after the message when it cannot.
  bool Write(const void* data, std::size_t n);
  // Whether Output() is a temporary file that stands in for a pipe or a device.
  bool Spooled() const { return spooled_; }
  // Copies the temporary file of a pipe or a device to it in order, a megabyte at
  // a time, calling progress(done, total) in bytes after each; nothing for other
  // outputs, or once it is done. False after the message (none when the run was
  // asked to stop).
  bool DeliverOutput(const std::function<void(std::uint64_t done, std::uint64_t total)>& progress);
  // The scan pass's bookkeeping: BeginScan, then ScanBlock for every block, then
  // EndScan (which says when the file was cut short inside its last block).
  void BeginScan();
  void ScanBlock(const DataBlockHeader& header, std::int32_t samples);
  void MarkCutShort() { cutShort_ = true; }
  void EndScan();
  // A channel's first block with samples, as the scan found it.
  const DataBlockHeader& FirstWithSamples(std::size_t channel) const { return firstWithSamples_[channel]; }
  // Records are written for this run; the input hash is fed as the scan reads.
  bool Recording() const { return recording_; }
  // Feeds the input's first bytes (before the blocks) to the input hash.
  bool StartInputHash() { return record_.StartInputHash(input_, firstBlockPosition_); }
  ContentHash& InputHash() { return record_.InputHash(); }

 private:
  bool OpenFiles();
  // For an output that is not a regular file: the temporary file the engine
  // writes instead. False after the message.
  bool StartSpool();
  // The message for the output itself that cannot be written.
  std::string CantWriteDestination() const;
  bool CopyHeaders();
  bool ValidateRates();
  void ComputeExpectedLengths();
  bool ReportBlockOrderProblem();
  bool ConfigureChain();
  // After a successful conversion: the output (and, when records are asked for,
  // its record) forced to the disk and put in place together. False after the
  // message when they cannot be.
  bool FinishOutput();

  ConversionRequest& request_;
  ConversionState& state_;
  WarningLog log_;
  ConversionFeedback& feedback_;
  InputFile input_;
  OutputFile output_;
  OutputFile spool_;
  bool spooled_ = false;  // the engine writes into spool_
  std::string spoolFolder_;
  std::uint64_t firstBlockPosition_ = 0;
  bool cutShort_ = false;
  // Channel numbers carried by a slow channel header of this file.
  std::array<bool, ConversionState::kChannels> carried_{};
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
  // For the record: the selection the run was asked for, whether the output is a
  // file that can have one, and the record's hashes.
  ChannelFlags requested_{};
  bool recording_ = false;
  RunRecord record_;
};

}  // namespace zentrel
