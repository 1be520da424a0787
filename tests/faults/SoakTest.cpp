// A batch of a few hundred small generated recordings, one in five damaged, in one
// kdr-align run: every good file is converted to the model's output, every damaged
// file is refused with its message (or converted, for the harmless faults), the
// summary counts them, and the program's peak memory does not grow with the
// number of files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "FaultOutcomes.h"
#include "KdrAlignRun.h"

namespace zentrel::test {
namespace {

constexpr int kFiles = 300;
constexpr int kStartFiles = 20;
constexpr int kHalfFiles = 150;
// A file's buffers come and go; what one file left behind would show 150 times
// over between the run of the first half and the run of the whole batch. (The
// sanitizers' own tables fill during the first hundred files or so, which is why
// the first half, not the start, is the reference.)
constexpr long kAllowedGrowthKib = 2 * 1024;

struct SoakFile {
  std::string name;
  gen::Fault fault = gen::Fault::None;
};

// Every fifth file carries the next fault in turn; the good ones vary the layout.
std::vector<SoakFile> WriteSoakFiles(const ScratchFolder& folder) {
  std::vector<SoakFile> files;
  const auto faults = gen::AllFaults();
  for (int i = 0; i < kFiles; ++i) {
    SoakFile file;
    char name[32];
    std::snprintf(name, sizeof name, "rec%03d.kdr", i);
    file.name = name;
    if (i % 5 == 4) file.fault = faults[static_cast<std::size_t>(i / 5) % faults.size()];
    gen::RecordingPlan plan = SmallFaultRecording(static_cast<std::uint64_t>(1000 + i), file.fault);
    plan.varyBlockSizes = i % 3 == 0;
    plan.gapProbability = i % 4 == 1 ? 0.3 : 0;
    plan.fractionalGaps = i % 8 == 1;
    plan.zeroWaveformBlocks = i % 7 == 2;
    plan.trailingStrayBytes = i % 16;
    plan.scrambleUninterpretedBytes = i % 2 == 1;
    std::string error;
    EXPECT_TRUE(gen::WriteRecording(plan, folder.Path(file.name), error)) << file.name << ": " << error;
    files.push_back(file);
  }
  return files;
}

// The lines of standard error, grouped by the file they name.
std::map<std::string, std::string> MessagesByFile(const std::string& err, std::string& unnamed) {
  std::map<std::string, std::string> byFile;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t colon = line.find(": ");
    if (line.rfind("rec", 0) == 0 && colon != std::string::npos) {
      byFile[line.substr(0, colon)] += line + "\n";
    } else {
      unnamed += line + "\n";
    }
  }
  return byFile;
}

std::vector<std::string> Names(const std::vector<SoakFile>& files, std::size_t count) {
  std::vector<std::string> names{"-q"};
  for (std::size_t i = 0; i < count; ++i) names.push_back(files[i].name);
  return names;
}

// Under AddressSanitizer freed memory waits in a quarantine of up to 256 MB before
// it is reused, which would show as growth; these two runs do without it.
RunOptions WithoutQuarantine() {
  const char* inherited = std::getenv("ASAN_OPTIONS");
  RunOptions options;
  options.environment.push_back(std::string("ASAN_OPTIONS=") + (inherited ? inherited : "") +
                                ":quarantine_size_mb=0");
  return options;
}

TEST(Soak, HundredsOfFilesInOneRun) {
  ScratchFolder folder;
  const std::vector<SoakFile> files = WriteSoakFiles(folder);
  ASSERT_EQ(files.size(), static_cast<std::size_t>(kFiles));

  const ProgramRun start = RunKdrAlign(folder, Names(files, kStartFiles), WithoutQuarantine());
  ASSERT_EQ(start.signal, 0) << start.err;
  const ProgramRun half = RunKdrAlign(folder, Names(files, kHalfFiles), WithoutQuarantine());
  ASSERT_EQ(half.signal, 0) << half.err;
  const ProgramRun run = RunKdrAlign(folder, Names(files, files.size()), WithoutQuarantine());
  ASSERT_EQ(run.signal, 0) << run.err;

  std::string unnamed;
  const std::map<std::string, std::string> messages = MessagesByFile(run.err, unnamed);
  int converted = 0;
  int refused = 0;
  int damagedConverted = 0;
  for (const SoakFile& file : files) {
    const FaultOutcome* outcome = file.fault == gen::Fault::None ? nullptr : &OutcomeOf(file.fault);
    const bool converts = outcome == nullptr || outcome->converts;
    std::vector<std::string> expected = outcome ? outcome->messages : std::vector<std::string>{};
    const std::string stem = file.name.substr(0, file.name.size() - 4);
    if (converts) {
      expected.push_back("Output file written as " + stem + "-aligned.kdr.");
      ++converted;
      damagedConverted += outcome ? 1 : 0;
    } else {
      ++refused;
    }
    const auto found = messages.find(file.name);
    EXPECT_EQ(found == messages.end() ? std::string() : found->second, MessagesFor(file.name, expected));
    if (converts) {
      const std::vector<std::uint8_t> input = ReadBytes(folder.Path(file.name));
      EXPECT_TRUE(ReadBytes(folder.Path(stem + "-aligned.kdr")) ==
                  ExpectedOutput(input, FilterSettings{}, 1000, ChannelsUpTo2000Hz(input)))
          << file.name << ": the output is not the model's";
    }
  }
  EXPECT_EQ(run.exitCode, refused > 0 ? 1 : 0);
  EXPECT_EQ(unnamed, std::to_string(converted) + " of " + std::to_string(kFiles) +
                         " files were processed successfully.\n");
  EXPECT_GT(refused, 0);

  ASSERT_GT(half.peakKib, 0) << "the run ended before its memory could be seen";
  const long growth = run.peakKib - half.peakKib;
  std::printf("soak: %d files, %d converted (%d of them damaged but usable), %d refused with a message\n", kFiles,
              converted, damagedConverted, refused);
  std::printf("soak: peak memory %ld KiB after %d files, %ld KiB after %d, %ld KiB after %d (growth over the second "
              "half %ld KiB)\n",
              start.peakKib, kStartFiles, half.peakKib, kHalfFiles, run.peakKib, kFiles, growth);
  RecordProperty("files", kFiles);
  RecordProperty("converted", converted);
  RecordProperty("refused", refused);
  RecordProperty("peak_kib_start", static_cast<int>(start.peakKib));
  RecordProperty("peak_kib_half", static_cast<int>(half.peakKib));
  RecordProperty("peak_kib_end", static_cast<int>(run.peakKib));
  EXPECT_LT(growth, kAllowedGrowthKib) << "peak memory grows from file to file";
}

}  // namespace
}  // namespace zentrel::test
