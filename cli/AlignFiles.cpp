// The per-file loop of kdr-align: load, select channels, convert.
#include "cli/AlignFiles.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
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

void Note(Converter& converter, TerminalFeedback& feedback, const std::string& text) {
  feedback.ShowMessage(text);
  converter.AddFileWarning(text);
}

}  // namespace

void SelectChannels(Converter& converter, const std::vector<std::int32_t>& channels, TerminalFeedback& feedback) {
  std::array<const SlowChannelHeader*, ConversionState::kChannels> headers{};
  for (const SlowChannelHeader& header : converter.Headers().slowHeaders) {
    if (ConversionState::IsChannelNumber(header.channel()) && !headers[static_cast<std::size_t>(header.channel())]) {
      headers[static_cast<std::size_t>(header.channel())] = &header;
    }
  }
  ConversionState& state = converter.State();
  state.selected.fill(false);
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
}

namespace {

// One file of the run: where its output goes, and the refusal when that output
// collides with another file of the run.
struct FilePlan {
  std::string input;
  std::string output;
  std::string refusal;
};

std::vector<FilePlan> PlanFiles(const AlignRequest& request) {
  BatchCollisions collisions(request.files);
  std::vector<FilePlan> plans;
  plans.reserve(request.files.size());
  for (const std::string& file : request.files) {
    FilePlan plan{file, request.output ? *request.output : OutputPathFor(file, request.outputDir), {}};
    collisions.Claim(plan.input, plan.output, plan.refusal);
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
  if (request.profile.records) {
    converter.SetRecord(RecordRequest{"kdr-align", request.profile});
  }
}

// Converts (or skips) one file with its messages on feedback; true when it is done.
bool AlignOne(Converter& converter, const AlignRequest& request, const FilePlan& plan, TerminalFeedback& feedback,
              const StopRequest& stop) {
  const auto stopped = [&] { return stop.raised != nullptr && stop.raised->load(); };
  feedback.SetFile(plan.input);
  converter.ResetFileState();
  bool done = false;
  if (!plan.refusal.empty()) {
    feedback.ShowMessage(plan.refusal);
  } else {
    SkipDecision skip;
    if (request.skipExisting) {
      skip = DecideSkip(plan.input, plan.output, request.profile);
      if (!skip.message.empty()) feedback.ShowMessage(skip.message);
    }
    if (skip.skip) {
      done = true;
    } else if (!stopped() && converter.LoadFile(plan.input) == 0) {
      converter.SetOutputPath(plan.output);
      if (request.profile.channels) {
        SelectChannels(converter, *request.profile.channels, feedback);
      }
      if (converter.ConvertFile(false) == 0) {
        done = true;
      } else if (stopped()) {
        feedback.ShowMessage(text::FormatMessage(kInterrupted, SignalName(stop.signal ? stop.signal() : 0).c_str()));
      }
    }
  }
  feedback.EndFile();
  return done;
}

// Threads per file: as asked, or the cores shared among the files converted at once.
int JobsPerFile(const AlignRequest& request, int parallelFiles) {
  if (request.jobs > 0 || parallelFiles <= 1) return request.jobs;
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return std::max(1, cores / parallelFiles);
}

}  // namespace

int AlignFiles(const AlignRequest& request, TerminalFeedback& feedback, const StopRequest& stop) {
  const auto stopped = [&] { return stop.raised != nullptr && stop.raised->load(); };
  const std::vector<FilePlan> plans = PlanFiles(request);
  const int parallelFiles =
      static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(1, request.parallelFiles)), plans.size()));
  const int jobs = JobsPerFile(request, parallelFiles);
  int successes = 0;
  if (parallelFiles <= 1) {
    Converter converter(feedback);
    Prepare(converter, request, jobs, stop);
    for (const FilePlan& plan : plans) {
      if (stopped()) break;
      if (AlignOne(converter, request, plan, feedback, stop)) ++successes;
    }
  } else {
    // Each file's messages are gathered in memory and shown whole, in list order.
    struct Outcome {
      std::string messages;
      bool done = false;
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
          platform::TextCapture capture;
          std::FILE* stream = capture.Stream();
          if (stream == nullptr) {
            outcomes[i].messages = plans[i].input + ": Error: no memory for its messages - not converted!\n";
            return;
          }
          TerminalFeedback& own = *gathered[static_cast<std::size_t>(worker)];
          own.SetStream(stream);
          outcomes[i].done = AlignOne(*converters[static_cast<std::size_t>(worker)], request, plans[i], own, stop);
          own.SetStream(nullptr);
          outcomes[i].messages = capture.Finish();
        },
        [&](std::size_t i) {
          if (outcomes[i].done) ++successes;
          feedback.ShowLines(outcomes[i].messages);
        },
        stopped);
  }
  if (stopped()) {
    return kExitSignalBase + (stop.signal ? stop.signal() : 0);
  }
  const int count = static_cast<int>(request.files.size());
  if (count > 1) {
    feedback.ShowLine(text::FormatMessage(text::kBatchSummary, successes, count));
  }
  return successes == count ? kExitSuccess : kExitFileFailed;
}

}  // namespace zentrel::cli
