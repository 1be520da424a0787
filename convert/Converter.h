// Turns a loaded KDR recording into its aligned copy. Holds everything one file's
// conversion needs (headers, per-channel tables, the filter settings and the one
// filter chain) and lives as long as its front end, so that a configured chain is
// reused by the next file while the settings and the slow rate stay the same.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/ConversionFeedback.h"
#include "convert/ConversionRequest.h"
#include "convert/ConversionState.h"
#include "convert/SettingsProfile.h"
#include "datafile/BinaryFile.h"
#include "datafile/HeaderSet.h"
#include "filters/FilterIPP.h"
#include "filters/FilterSettings.h"

namespace zentrel {

class Converter {
 public:
  explicit Converter(ConversionFeedback& feedback);

  // Forgets the loaded file: per-file tables reset, input path empty.
  void ResetFileState();

  // Opens path, reads its headers and selects every slow channel of at most
  // 2000 Hz. Returns 0, or -1 after a message ("Can't open KDR file!" or what is
  // wrong with the headers); nothing stays loaded then.
  int LoadFile(const std::string& path);

  // Converts the loaded file. batch only decides whether the closing
  // "Output file written as %s." message is shown. Returns 0 or -1 (after a
  // message, except for an empty input path). An output path that names the
  // input file is refused before anything is opened.
  int ConvertFile(bool batch);

  // The default output name: an input name ending in ".kdr" (any case) has those
  // four characters replaced by "-aligned.kdr"; any other name gets "-aligned.kdr"
  // appended.
  static std::string AlignedPathFor(const std::string& inputPath);

  // Used instead of the default output name while set (the command line's -o).
  void SetOutputPath(std::optional<std::string> path) { outputOverride_ = std::move(path); }
  const std::string& OutputPath() const { return outputPath_; }

  const std::string& InputPath() const { return inputPath_; }
  void SetInputPath(std::string path) { inputPath_ = std::move(path); }

  HeaderSet& Headers() { return headers_; }
  const HeaderSet& Headers() const { return headers_; }
  ConversionState& State() { return state_; }
  const ConversionState& State() const { return state_; }

  // The user's filter settings. Whoever changes them calls SettingsChanged().
  FilterSettings& Settings() { return settings_; }
  const FilterSettings& Settings() const { return settings_; }
  void SettingsChanged() { filterChainConfigured_ = false; }
  bool FilterChainConfigured() const { return filterChainConfigured_; }
  const FilterIPP& Chain() const { return chain_; }

  // Records on (with the profile the settings come from) or off. The profile's
  // filters must be the settings' first twelve fields.
  void SetRecord(std::optional<RecordRequest> request) { record_ = std::move(request); }
  const std::optional<RecordRequest>& Record() const { return record_; }
  // A message the front end showed about the loaded file before converting it (a
  // channel it cannot align); the record lists it with the run's own warnings.
  // ResetFileState forgets them.
  void AddFileWarning(std::string text) { fileWarnings_.push_back(std::move(text)); }

  // Channels (from 0) that LoadFile selects in place of every slow channel of at
  // most 2000 Hz; none for that default.
  void SetChannelChoice(std::optional<std::vector<std::int32_t>> channels) { channelChoice_ = std::move(channels); }
  const std::optional<std::vector<std::int32_t>>& ChannelChoice() const { return channelChoice_; }

  // The engine the conversions use instead of the streaming engine (a test's
  // reference); empty for the streaming engine.
  void SetEngine(EngineMaker engine) { engine_ = std::move(engine); }
  // Threads that align channels side by side; 0 (the default) means one per core.
  void SetJobs(int jobs) { jobs_ = jobs < 0 ? 0 : jobs; }
  int Jobs() const { return jobs_; }
  // Bytes of blocks the streaming engine reads back at a time (at least one block).
  void SetWindowBytes(std::uint64_t bytes) { windowBytes_ = std::clamp<std::uint64_t>(bytes, 1, std::uint64_t{1} << 30); }
  std::uint64_t WindowBytes() const { return windowBytes_; }

  // The most bytes that a whole channel held in memory may take with its work
  // arrays (the window's preview of a channel); one that needs more is refused
  // with "Error: out of memory (3)" before any is allocated. Starts as the
  // machine's memory (RAM and swap).
  void SetMemoryLimit(std::uint64_t bytes) { memoryLimit_ = bytes; }
  std::uint64_t MemoryLimit() const { return memoryLimit_; }
  // The largest output file the streaming engine may write; a file whose output
  // would be larger, or not fit the space left on its disk, is refused with the
  // disk-full message before its blocks are written. Starts unlimited.
  void SetOutputLimit(std::uint64_t bytes) { outputLimit_ = bytes; }
  // How the sweep takes zero gaps (the same bits every way); the defaults measure
  // the processor.
  void SetSweepOptions(const SweepOptions& options) { sweepOptions_ = options; }

  // A flag a front end raises to stop a running conversion (the command line on
  // SIGINT, SIGTERM or SIGHUP); null for none. The conversion looks at it at its
  // safe points (every block read, every channel, every window and chunk of the
  // streaming pass) and then ends with -1, no message and no output.
  void SetStopRequest(const std::atomic<bool>* stop) { stop_ = stop; }
  bool StopRequested() const { return stop_ != nullptr && stop_->load(std::memory_order_relaxed); }

  static constexpr std::int32_t kOversampling = 2;

  // Bytes of a channel buffer of span samples, and of the two work arrays that align
  // a channel of span samples: what the memory limit is weighed against.
  static std::uint64_t ChannelBufferBytes(std::uint64_t span) { return sizeof(std::int16_t) * (span + 16); }
  static std::uint64_t WorkArrayBytes(std::uint64_t span) { return 2 * sizeof(double) * kOversampling * span; }

 private:
  ConversionFeedback& feedback_;
  HeaderSet headers_;
  ConversionState state_;
  FilterSettings settings_;
  FilterIPP chain_;
  bool filterChainConfigured_ = false;
  EngineMaker engine_;
  int jobs_ = 0;
  std::uint64_t windowBytes_ = std::uint64_t{8} << 20;
  std::string inputPath_;
  std::string outputPath_;
  std::optional<std::string> outputOverride_;
  std::optional<RecordRequest> record_;
  std::vector<std::string> fileWarnings_;
  std::optional<std::vector<std::int32_t>> channelChoice_;
  SweepOptions sweepOptions_;
  std::uint64_t memoryLimit_;
  std::uint64_t outputLimit_ = UINT64_MAX;
  const std::atomic<bool>* stop_ = nullptr;
};

}  // namespace zentrel
