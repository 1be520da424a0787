// The per-file loop of kdr-align: load, select channels, convert.
#include "cli/AlignFiles.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "cli/FilesInOrder.h"
#include "cli/OutputPlacement.h"
#include "cli/SkipExisting.h"
#include "cli/StopSignals.h"
#include "convert/BatchCollisions.h"
#include "convert/ConversionMessages.h"
#include "convert/Converter.h"
#include "convert/SlowRateRules.h"
#include "platform/Platform.h"

namespace zentrel::cli {

namespace {

constexpr const char* kInterrupted = "interrupted by %s; its output was not written.";
constexpr const char* kNameTheOutput =
    "Error: %s is a pipe or a device, which gives no output name - name the output with -o!";

void Note(Converter& converter, TerminalFeedback& feedback, const std::string& text) {
  feedback.ShowMessage(text);
  converter.AddFileWarning(text);
}

}  // namespace

bool SelectChannels(Converter& converter, const std::vector<std::int32_t>& channels, TerminalFeedback& feedback) {
  std::array<const SlowChannelHeader*, ConversionState::kChannels> headers{};
  for (const SlowChannelHeader& header : converter.Headers().slowHeaders) {
    if (ConversionState::IsChannelNumber(header.channel()) && !headers[static_cast<std::size_t>(header.channel())]) {
      headers[static_cast<std::size_t>(header.channel())] = &header;
    }
  }
  ConversionState& state = converter.State();
  state.selected.fill(false);
  std::vector<std::int32_t> present;
  for (std::size_t channel = 0; channel < headers.size(); ++channel) {
    if (headers[channel] != nullptr) present.push_back(static_cast<std::int32_t>(channel));
  }
  if (std::none_of(channels.begin(), channels.end(),
                   [&](std::int32_t channel) { return headers[static_cast<std::size_t>(channel)] != nullptr; })) {
    // Nothing would be aligned: say so instead of the conversion's "no nonzero
    // sample count", which would not tell why.
    feedback.ShowMessage("Error: none of the channels asked for (" + ChannelListText(channels) +
                         ") is a slow channel of this file" +
                         (present.empty() ? std::string(", which has none")
                                          : "; its slow channels are " + ChannelListText(present)) +
                         " - not converted!");
    return false;
  }
  for (const std::int32_t channel : channels) {
    const SlowChannelHeader* header = headers[static_cast<std::size_t>(channel)];
    if (header == nullptr) {
      Note(converter, feedback,
           text::FormatMessage("channel %d is not a slow channel of this file; ignored.", channel + 1));
      continue;
    }
    if (!IsAlignedRate(header->freq())) {
      Note(converter, feedback,
           text::FormatMessage("channel %d runs at %d Hz, outside %d to %d Hz; it is copied unchanged.", channel + 1,
                               header->freq(), kLowestAlignedRate, kHighestAlignedRate));
    }
    state.selected[static_cast<std::size_t>(channel)] = true;
  }
  return true;
}

std::string ChannelListText(const std::vector<std::int32_t>& channels) {
  std::string text;
  for (std::size_t i = 0; i < channels.size();) {
    std::size_t last = i;
    while (last + 1 < channels.size() && channels[last + 1] == channels[last] + 1) ++last;
    if (!text.empty()) text += ",";
    text += std::to_string(channels[i] + 1);
    if (last > i) text += "-" + std::to_string(channels[last] + 1);
    i = last + 1;
  }
  return text;
}

namespace {

// One file of the run: where its output goes, the refusal when that output
// collides with another file of the run, and the earlier file when it is that
// file named again.
struct FilePlan {
  std::string input;
  std::string output;
  std::string refusal;
  std::string repeatOf;
};

// What became of one file.
enum class FileOutcome { Converted, Skipped, Failed, Repeat };

// The plans of every file, or nothing when a stop request came first. Each path is
// looked at once (a list of 100,000 files is planned in seconds) and the stop flag
// between any two of them.
std::optional<std::vector<FilePlan>> PlanFiles(const AlignRequest& request, const std::function<bool()>& stopped) {
  BatchCollisions collisions;
  for (const std::string& file : request.files) {
    if (stopped()) return std::nullopt;
    collisions.AddInput(file);
  }
  std::vector<FilePlan> plans;
  plans.reserve(request.files.size());
  for (std::size_t i = 0; i < request.files.size(); ++i) {
    if (stopped()) return std::nullopt;
    const std::string& file = request.files[i];
    FilePlan plan{file, request.output ? *request.output : OutputPathFor(file, request.outputDir), {}, {}};
    const BatchClaim claim = collisions.Claim(i, plan.output);
    if (claim.kind == BatchClaim::Kind::Collision) plan.refusal = claim.message;
    if (claim.kind == BatchClaim::Kind::Repeat) plan.repeatOf = claim.earlierInput;
    if (!request.output && InputNeedsOutputName(file)) {
      plan.refusal = text::FormatMessage(kNameTheOutput, file.c_str());
      plan.repeatOf.clear();
    }
    plans.push_back(std::move(plan));
  }
  return plans;
}

// The run's settings, threads, stop flag and records on a converter.
void Prepare(Converter& converter, const AlignRequest& request, int jobs, const StopRequest& stop) {
  converter.Settings() = request.profile.Filters();
  converter.SettingsChanged();
  converter.SetJobs(jobs);
  converter.SetStopRequest(stop.raised);
  converter.SetSweepOptions(request.sweep);
  if (request.profile.records) {
    converter.SetRecord(RecordRequest{"kdr-align", request.profile});
  }
}

// Converts (or skips) one file with its messages on feedback.
FileOutcome AlignOne(Converter& converter, const AlignRequest& request, const FilePlan& plan,
                     TerminalFeedback& feedback, const StopRequest& stop) {
  const auto stopped = [&] { return stop.raised != nullptr && stop.raised->load(); };
  feedback.SetFile(plan.input);
  feedback.SetVerbose(request.verbose);
  converter.ResetFileState();
  FileOutcome outcome = FileOutcome::Failed;
  if (!plan.repeatOf.empty()) {
    // Converting it again would only write the same output twice.
    feedback.ShowMessage(plan.repeatOf == plan.input
                             ? std::string("named again in this batch; converted once.")
                             : "the same file as " + plan.repeatOf + ", earlier in this batch; converted once.");
    outcome = FileOutcome::Repeat;
  } else if (!plan.refusal.empty()) {
    feedback.ShowMessage(plan.refusal);
  } else {
    SkipDecision skip;
    if (request.skipExisting) {
      skip = DecideSkip(plan.input, plan.output, request.profile);
      if (!skip.message.empty()) feedback.ShowMessage(skip.message);
    }
    if (skip.skip) {
      outcome = FileOutcome::Skipped;
    } else if (!stopped() && converter.LoadFile(plan.input) == 0) {
      converter.SetOutputPath(plan.output);
      const bool selected =
          !request.profile.channels || SelectChannels(converter, *request.profile.channels, feedback);
      if (selected && converter.ConvertFile(false) == 0) {
        outcome = FileOutcome::Converted;
      } else if (stopped()) {
        feedback.ShowMessage(text::FormatMessage(kInterrupted, SignalName(stop.signal ? stop.signal() : 0).c_str()));
      }
    }
  }
  feedback.EndFile();
  return outcome;
}

// Threads per file: as asked, or the cores shared among the files converted at once.
int JobsPerFile(const AlignRequest& request, int parallelFiles) {
  if (request.jobs > 0 || parallelFiles <= 1) return request.jobs;
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return std::max(1, cores / parallelFiles);
}

// How many files of the batch came to which end; a repeat counts as no file.
struct BatchCount {
  int files = 0;
  int converted = 0;
  int skipped = 0;

  void Add(FileOutcome outcome) {
    if (outcome == FileOutcome::Repeat) return;
    ++files;
    if (outcome == FileOutcome::Converted) ++converted;
    if (outcome == FileOutcome::Skipped) ++skipped;
  }
  int Successes() const { return converted + skipped; }
};

}  // namespace

std::string BatchSummary(int successes, int files, int skipped) {
  if (skipped == 0) return text::FormatMessage(text::kBatchSummary, successes, files);
  const char* why = " (already converted).";
  if (skipped == files) return text::FormatMessage("%d of %d files were skipped", skipped, files) + why;
  return text::FormatMessage("%d of %d files were processed successfully; %d of them %s skipped", successes, files,
                             skipped, skipped == 1 ? "was" : "were") +
         why;
}

int AlignFiles(const AlignRequest& request, TerminalFeedback& feedback, const StopRequest& stop) {
  const std::function<bool()> stopped = [&] { return stop.raised != nullptr && stop.raised->load(); };
  const auto stopStatus = [&] { return kExitSignalBase + (stop.signal ? stop.signal() : 0); };
  const std::optional<std::vector<FilePlan>> planned = PlanFiles(request, stopped);
  if (!planned) {
    feedback.ShowLine(text::FormatMessage("kdr-align: interrupted by %s while planning the batch; nothing was converted.",
                                          SignalName(stop.signal ? stop.signal() : 0).c_str()));
    return stopStatus();
  }
  const std::vector<FilePlan>& plans = *planned;
  const int parallelFiles =
      static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(1, request.parallelFiles)), plans.size()));
  const int jobs = JobsPerFile(request, parallelFiles);
  BatchCount count;
  // A stop request kept a file from being converted (a file whose output was in
  // place before it came counts as converted).
  bool cutShort = false;
  if (parallelFiles <= 1) {
    Converter converter(feedback);
    Prepare(converter, request, jobs, stop);
    for (const FilePlan& plan : plans) {
      if (stopped()) {
        cutShort = true;
        break;
      }
      const FileOutcome outcome = AlignOne(converter, request, plan, feedback, stop);
      if (outcome == FileOutcome::Failed && stopped()) cutShort = true;
      count.Add(outcome);
    }
  } else {
    // Each file's messages are gathered in memory and shown whole, in list order.
    struct Outcome {
      std::string messages;
      FileOutcome outcome = FileOutcome::Failed;
      bool ran = false;
      bool interrupted = false;
    };
    std::vector<Outcome> outcomes(plans.size());
    // Each thread keeps its converter (and so its configured chain) from file to file.
    std::vector<std::unique_ptr<TerminalFeedback>> gathered;
    std::vector<std::unique_ptr<Converter>> converters;
    for (int w = 0; w < parallelFiles; ++w) {
      gathered.push_back(std::make_unique<TerminalFeedback>(nullptr, false));
      converters.push_back(std::make_unique<Converter>(*gathered.back()));
      Prepare(*converters.back(), request, jobs, stop);
    }
    RunInOrder(
        plans.size(), parallelFiles,
        [&](int worker, std::size_t i) {
          outcomes[i].ran = true;
          platform::TextCapture capture;
          std::FILE* stream = capture.Stream();
          if (stream == nullptr) {
            outcomes[i].messages = plans[i].input + ": Error: no memory for its messages - not converted!\n";
            return;
          }
          TerminalFeedback& own = *gathered[static_cast<std::size_t>(worker)];
          own.SetStream(stream);
          outcomes[i].outcome = AlignOne(*converters[static_cast<std::size_t>(worker)], request, plans[i], own, stop);
          outcomes[i].interrupted = outcomes[i].outcome == FileOutcome::Failed && stopped();
          own.SetStream(nullptr);
          outcomes[i].messages = capture.Finish();
        },
        [&](std::size_t i) {
          count.Add(outcomes[i].outcome);
          feedback.ShowLines(outcomes[i].messages);
        },
        stopped);
    for (const Outcome& outcome : outcomes) {
      if (!outcome.ran || outcome.interrupted) cutShort = true;
    }
  }
  if (cutShort) return stopStatus();
  // Repeats are not counted: the batch's files are its distinct files.
  int files = 0;
  for (const FilePlan& plan : plans) files += plan.repeatOf.empty() ? 1 : 0;
  if (files > 1) feedback.ShowLine(BatchSummary(count.Successes(), files, count.skipped));
  return count.Successes() == files ? kExitSuccess : kExitFileFailed;
}

}  // namespace zentrel::cli
