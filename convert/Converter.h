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

#include "convert/ConversionFeedback.h"
#include "convert/ConversionState.h"
#include "datafile/BinaryFile.h"
#include "datafile/HeaderSet.h"
#include "filters/FilterIPP.h"
#include "filters/FilterSettings.h"

namespace zentrel {

// How ConvertFile does its work. Streaming: one scan pass that indexes the blocks,
// then a backward pass over the file in large windows that copies the passed-through
// blocks and aligns every channel in parallel, several per core, in bounded memory.
// Reference: the step-by-step passes (all channels gathered in memory, then aligned
// one by one through two work arrays); the streaming engine must give the same
// bytes and the same feedback, and uses it itself for outputs it cannot fill in
// place (devices and pipes).
enum class ConversionEngine { Streaming, Reference };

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

  // The default output name: the input path without its last four characters,
  // followed by "-aligned.kdr".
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

  void SetEngine(ConversionEngine engine) { engine_ = engine; }
  ConversionEngine Engine() const { return engine_; }
  // Threads that align channels side by side; 0 (the default) means one per core.
  void SetJobs(int jobs) { jobs_ = jobs < 0 ? 0 : jobs; }
  int Jobs() const { return jobs_; }
  // Bytes of blocks the streaming engine reads back at a time (at least one block).
  void SetWindowBytes(std::uint64_t bytes) { windowBytes_ = std::clamp<std::uint64_t>(bytes, 1, std::uint64_t{1} << 30); }
  std::uint64_t WindowBytes() const { return windowBytes_; }

  // The most bytes one conversion may take for its channel buffers and work arrays;
  // a file that needs more is refused with "Error: out of memory (3)" before any
  // is allocated. Starts as the machine's memory (RAM and swap).
  void SetMemoryLimit(std::uint64_t bytes) { memoryLimit_ = bytes; }
  std::uint64_t MemoryLimit() const { return memoryLimit_; }
  // The largest output file the streaming engine may write; a file whose output
  // would be larger, or not fit the space left on its disk, is refused with the
  // disk-full message before its blocks are written. Starts unlimited.
  void SetOutputLimit(std::uint64_t bytes) { outputLimit_ = bytes; }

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
  friend class ConversionJob;

  // Aligns every channel with gathered samples and appends it to output, in the
  // order of the slow channel headers. 0, or -1 after a message.
  int AlignAndWrite(OutputFile& output);

  ConversionFeedback& feedback_;
  HeaderSet headers_;
  ConversionState state_;
  FilterSettings settings_;
  FilterIPP chain_;
  bool filterChainConfigured_ = false;
  ConversionEngine engine_ = ConversionEngine::Streaming;
  int jobs_ = 0;
  std::uint64_t windowBytes_ = std::uint64_t{8} << 20;
  std::string inputPath_;
  std::string outputPath_;
  std::optional<std::string> outputOverride_;
  std::uint64_t memoryLimit_;
  std::uint64_t outputLimit_ = UINT64_MAX;
  const std::atomic<bool>* stop_ = nullptr;
};

}  // namespace zentrel
