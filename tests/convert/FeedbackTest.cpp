// What a conversion reports while it runs: status texts, progress positions and the
// message-pumping points, the busy cursor, the frequency read, the chain's reuse,
// and the closing message.
#include <gtest/gtest.h>

#include <filesystem>

#include "KdrTestSupport.h"
#include "RecordingFeedback.h"
#include "convert/Converter.h"
#include "tests/support/AlignedWriter.h"
#include "tests/support/ReferenceEngine.h"

namespace zentrel::test {
namespace {

using Kind = RecordingFeedback::Kind;
using gen::KdrBuilder;
using gen::MakeBlockHeader;

// Channels 0 (3 x 400 samples) and 9 (250 samples), a spike block in between.
std::string TwoChannelFile(const ScratchFolder& folder, std::int32_t rate = 1000, const std::string& name = "two.kdr") {
  KdrBuilder builder;
  builder.AddSpikeHeader();
  builder.AddSlowHeader(0, "A", rate);
  builder.AddSlowHeader(9, "J", rate);
  // Ticks per sample on the 40000 Hz clock: 40 at a rate of 1000, 80 at 500. The division is whole
  // for both rates the tests pass.
  const std::uint32_t ticks = static_cast<std::uint32_t>(40000 / rate);
  for (std::uint32_t b = 0; b < 3; ++b) {
    // Each block starts where the one before it ends: at rate 1000 the starts are 0, 16000 and
    // 32000. The channel therefore has no gaps, and no zero samples get mixed into the expected
    // data.
    builder.AddContinuousBlock(0, b * 400 * ticks, TestSignal(400, static_cast<int>(b)));
    builder.AddBlock(MakeBlockHeader(1, b * 7, 0, 1, 32), TestSignal(32, 5));
  }
  builder.AddContinuousBlock(9, 0, TestSignal(250, 9));
  const std::string path = folder.Path(name);
  WriteFixture(builder, path);
  return path;
}

// Finds the first event of the kind. An empty text matches whatever text the event carries. When
// nothing matches, the test is marked failed but keeps running, and the result is the number of
// events.
std::size_t IndexOf(const RecordingFeedback& feedback, Kind kind, const std::string& text = {}) {
  for (std::size_t i = 0; i < feedback.events.size(); ++i) {
    if (feedback.events[i].kind == kind && (text.empty() || feedback.events[i].text == text)) return i;
  }
  ADD_FAILURE() << "event not found: " << text;
  return feedback.events.size();
}

TEST(Feedback, StatusTextsAndClosingMessage) {
  ScratchFolder folder;
  const std::string input = TwoChannelFile(folder);
  for (const bool batch : {false, true}) {
    RecordingFeedback feedback;
    Converter converter(feedback);
    ASSERT_EQ(LoadAndConvert(converter, input, batch), 0);
    // Channels are shown one higher than they are stored, so 0 and 9 appear as 1 and 10. Batch and
    // interactive runs must give this same list; only the closing message differs between them.
    const std::vector<std::string> statuses{
        "Writing headers...",    "Initializing filters...", "Allocating buffers...",  "Reading data...",
        "Done reading data",     "Aligning channel 1...",   "Writing channel 1...",   "Aligning channel 10...",
        "Writing channel 10...", "Ready"};
    EXPECT_EQ(feedback.statuses, statuses);
    const std::vector<std::string> messages =
        batch ? std::vector<std::string>{}
              : std::vector<std::string>{"Output file written as " + folder.Path("two-aligned.kdr") + "."};
    EXPECT_EQ(feedback.messages, messages);
  }
}

TEST(Feedback, FrequenciesAreReadBeforeTheChainIsConfiguredUnderTheBusyCursor) {
  ScratchFolder folder;
  const std::string input = TwoChannelFile(folder);
  RecordingFeedback feedback;
  Converter converter(feedback);
  ASSERT_EQ(LoadAndConvert(converter, input), 0);
  // Called without a text, so this is the first progress report of the whole run.
  const std::size_t scanned = IndexOf(feedback, Kind::Progress);
  EXPECT_EQ(feedback.events[scanned].position, 2);
  const std::size_t read = IndexOf(feedback, Kind::ReadFrequencies);
  const std::size_t busy = IndexOf(feedback, Kind::BeginBusy);
  const std::size_t initializing = IndexOf(feedback, Kind::Status, "Initializing filters...");
  const std::size_t idle = IndexOf(feedback, Kind::EndBusy);
  const std::size_t allocating = IndexOf(feedback, Kind::Status, "Allocating buffers...");
  // Taken together the checks fix one order: first progress, frequency read, busy cursor on, chain
  // set up, busy cursor off, buffers allocated. Reading before the cursor changes also means the
  // read itself is not covered by it.
  EXPECT_LT(scanned, read);
  EXPECT_LT(read, busy);
  EXPECT_LT(busy, initializing);
  EXPECT_LT(initializing, idle);
  EXPECT_LT(idle, allocating);
  // A depth of zero at the end shows that each start of the busy cursor was matched by an end.
  EXPECT_EQ(feedback.busyDepth, 0);
}

// The chain is configured again only when a setting or the slow rate changed.
TEST(Feedback, ChainIsReusedWhileSettingsAndRateStay) {
  ScratchFolder folder;
  const std::string at1000 = TwoChannelFile(folder, 1000, "a.kdr");
  const std::string alsoAt1000 = TwoChannelFile(folder, 1000, "b.kdr");
  const std::string at500 = TwoChannelFile(folder, 500, "c.kdr");
  RecordingFeedback feedback;
  Converter converter(feedback);
  // Tells whether the run just made set up the chain, judged by its status text. It also checks
  // that the frequencies were read exactly once, which must hold even for a run that reuses the
  // chain.
  const auto configures = [&] {
    int reads = 0;
    for (const auto& e : feedback.events) reads += e.kind == Kind::ReadFrequencies ? 1 : 0;
    EXPECT_EQ(reads, 1);
    for (const std::string& s : feedback.statuses) {
      if (s == "Initializing filters...") return true;
    }
    return false;
  };
  // The order of the rows matters, since each run starts from the chain the previous one left. The
  // last row returns to 1000 after 500 and must configure again: only the latest configuration is
  // kept, not one per rate.
  const struct {
    const std::string& file;
    bool changeSettings;
    bool configured;
  } runs[] = {{at1000, false, true}, {at1000, false, false}, {alsoAt1000, false, false},
              {alsoAt1000, true, true}, {at500, false, true}, {at1000, false, true}};
  for (const auto& run : runs) {
    // The events are dropped before each run so that the counts cover that run alone, while the
    // converter and its chain carry over.
    feedback.Clear();
    // No setting gets a new value here; the notification alone has to make the next run configure
    // again.
    if (run.changeSettings) converter.SettingsChanged();
    ASSERT_EQ(LoadAndConvert(converter, run.file, true), 0);
    EXPECT_EQ(configures(), run.configured) << run.file;
    EXPECT_TRUE(converter.FilterChainConfigured());
  }
}

// The window substitutes a frequency when its box holds a bad text; the conversion
// runs with what it stored.
TEST(Feedback, FrequenciesReadByTheWindowAreUsed) {
  ScratchFolder folder;
  const std::string input = TwoChannelFile(folder);
  // Must stay the same signal, length and seed as TwoChannelFile gives channel 9. That channel is
  // a single block, so its gathered samples are exactly these.
  const std::vector<std::int16_t> channel9 = TestSignal(250, 9);
  RecordingFeedback feedback;
  // Plays the part of the window by storing 0.5 in the settings at the moment the converter asks
  // for the frequencies.
  feedback.onReadFrequencies = [](FilterSettings& settings) { settings.highpassFreq = 0.5; };
  Converter converter(feedback);
  ASSERT_EQ(LoadAndConvert(converter, input, true), 0);
  FilterSettings used;
  used.highpassFreq = 0.5;
  const std::vector<std::int16_t> aligned = SamplesOf(BlocksOf(ParseFile(converter.OutputPath()).blocks, 9));
  EXPECT_EQ(aligned, ModelAligned(used, 1000, channel9));
  // Guards the check above: if the default settings gave the same samples, a converter that
  // ignored the stored frequency would pass too.
  EXPECT_NE(aligned, ModelAligned(FilterSettings{}, 1000, channel9));
}

// A bad frequency text, reported by the window, stops the conversion: no output
// takes the output's name and nothing more is said.
TEST(Feedback, UnusableFrequenciesStopTheConversionWithoutAnOutput) {
  ScratchFolder folder;
  const std::string input = TwoChannelFile(folder);
  RecordingFeedback feedback;
  feedback.frequenciesUsable = false;
  Converter converter(feedback);
  EXPECT_EQ(LoadAndConvert(converter, input), -1);
  EXPECT_TRUE(feedback.messages.empty());
  EXPECT_FALSE(std::filesystem::exists(converter.OutputPath()));
}

// Positions during the gather pass: the read percentage each time it grows, each
// followed by a message-pumping point; then 1, and per channel 1, 95 and the
// writer's count.
// The step-by-step passes' positions: read percentages, then per channel 1 and 95
// around the alignment and the writer's count.
TEST(Feedback, ProgressPositionsAndPumpingPoints) {
  ScratchFolder folder;
  const std::string input = TwoChannelFile(folder);
  RecordingFeedback feedback;
  Converter converter(feedback);
  converter.SetEngine(MakerFor(TestedEngine::Reference));
  ASSERT_EQ(LoadAndConvert(converter, input, true), 0);

  const std::vector<std::uint8_t> bytes = ReadBytes(input);
  const ParsedFile in = Parse(bytes);
  // The run opens with position 2, ahead of the percentages worked out below.
  std::vector<int> expected{2};
  std::uint64_t read = 0;
  int last = -1;
  for (const Block& block : in.blocks) {
    // A block takes 16 header bytes plus its samples. The file's leading headers count in the
    // divisor but not in this sum, so the percentage stays below 100.
    read += 16 + block.payload.size();
    // The cast to int drops the fraction, so 57.9 is reported as 57.
    const int p = static_cast<int>(static_cast<double>(static_cast<float>(read)) * 100 /
                                   static_cast<double>(static_cast<float>(bytes.size())));
    // Starting from -1 lets the first block report even a percentage of 0. After that a block that
    // leaves the whole number unchanged adds no position.
    if (p > last) {
      expected.push_back(p);
      last = p;
    }
  }
  // Leaves out the opening 2, which belongs to the stage before the gathering and has no pumping
  // point in the total checked at the end.
  const int gatherUpdates = static_cast<int>(expected.size()) - 1;
  // Done reading; channel 1: 1, 95, three blocks of 400 written (counts 0, 1, 2);
  // channel 10: 1, 95, shorter than a block, so no count; the end.
  for (int p : {1, 1, 95, 0, 1, 2, 1, 95, 1}) expected.push_back(p);
  EXPECT_EQ(feedback.positions, expected);

  for (std::size_t i = 0; i < feedback.events.size(); ++i) {
    // Picks the reports made while blocks are read and while channel 1 is written. The plain 1 and
    // 95 around an alignment fall outside both ranges, so no pumping point is asked of them.
    const bool gatherOrWrite = feedback.events[i].kind == Kind::Progress && i > IndexOf(feedback, Kind::Status, "Reading data...") &&
                               (i < IndexOf(feedback, Kind::Status, "Done reading data") ||
                                (i > IndexOf(feedback, Kind::Status, "Writing channel 1...") &&
                                 i < IndexOf(feedback, Kind::Status, "Aligning channel 10...")));
    if (gatherOrWrite) {
      ASSERT_LT(i + 1, feedback.events.size());
      EXPECT_EQ(feedback.events[i + 1].kind, Kind::Pump) << "position " << feedback.events[i].position;
    }
  }
  // The three extra points belong to the writer's counts 0, 1 and 2 for channel 1.
  EXPECT_EQ(feedback.pumps, gatherUpdates + 3);
}

// The streaming engine shows the same status texts in the same order, spread over
// its own work, with a percentage that only grows from where the bar stood to 100,
// and a pumping point at every report of its work.
TEST(Feedback, StreamingShowsTheSameStatusesWithAGrowingPercentage) {
  ScratchFolder folder;
  const std::string input = TwoChannelFile(folder);
  const auto statuses = [](const RecordingFeedback& feedback) {
    std::vector<std::string> texts;
    for (const auto& e : feedback.events) {
      if (e.kind == Kind::Status) texts.push_back(e.text);
    }
    return texts;
  };
  // The expected statuses come from a real run of the reference engine, so the two engines are
  // compared directly and not against a written list.
  RecordingFeedback reference;
  Converter stepByStep(reference);
  stepByStep.SetEngine(MakerFor(TestedEngine::Reference));
  ASSERT_EQ(LoadAndConvert(stepByStep, input, true), 0);

  // One byte is smaller than any block, while 8 MiB holds this whole small input at once. Neither
  // extreme may change the statuses or the rules for the positions.
  for (const std::uint64_t windowBytes : {std::uint64_t{1}, std::uint64_t{8} << 20}) {
    SCOPED_TRACE(windowBytes);
    RecordingFeedback feedback;
    Converter converter(feedback);
    converter.SetWindowBytes(windowBytes);
    ASSERT_EQ(LoadAndConvert(converter, input, true), 0);
    EXPECT_EQ(statuses(feedback), statuses(reference));
    ASSERT_GE(feedback.positions.size(), 2u);
    EXPECT_EQ(feedback.positions.front(), 2);
    EXPECT_EQ(feedback.positions.back(), 100);
    // The comparison is strict, so a repeated position fails as well as a falling one.
    for (std::size_t i = 1; i < feedback.positions.size(); ++i) {
      EXPECT_GT(feedback.positions[i], feedback.positions[i - 1]) << ::testing::PrintToString(feedback.positions);
    }
    for (std::size_t i = 0; i < feedback.events.size(); ++i) {
      // Position 2 comes before the engine's own work and is exempt from the pumping rule.
      if (feedback.events[i].kind != Kind::Progress || feedback.events[i].position == 2) continue;
      ASSERT_LT(i + 1, feedback.events.size());
      EXPECT_EQ(feedback.events[i + 1].kind, Kind::Pump) << "position " << feedback.events[i].position;
    }
    // Ready has to be the very last event of any kind, so no progress, pumping point or cursor
    // change may follow it.
    EXPECT_EQ(feedback.events.back().kind, Kind::Status);
    EXPECT_EQ(feedback.events.back().text, "Ready");
  }
}

TEST(Feedback, WriterCountsProgressAcrossChannels) {
  ScratchFolder folder;
  OutputFile output;
  ASSERT_TRUE(output.Create(folder.Path("blocks.kdr")));
  RecordingFeedback feedback;
  // Set up for one sample per block and 40 ticks per sample, so each sample becomes its own block
  // and timestamps rise by 40.
  AlignedWriter writer(output, feedback, 1, 40);
  const std::vector<std::int16_t> first = TestSignal(1000, 1), second = TestSignal(250, 2);
  DataBlockHeader templateA = MakeBlockHeader(5, 100, 0, 1, 1000);
  // Starts 16 ticks below the 32-bit limit, so the second block's time wraps: 0xFFFFFFF0 + 40
  // gives 24.
  DataBlockHeader templateB = MakeBlockHeader(5, 0xFFFFFFF0u, 3, 1, 250);
  ASSERT_TRUE(writer.WriteChannel(templateA, first.data(), 1000));
  std::vector<int> expected;
  // 1000 blocks in steps of 1000 / 100 = 10 make 100 reports, each with a pumping point.
  for (int p = 0; p < 100; ++p) expected.push_back(p);  // after blocks 0, 10, ..., 990
  EXPECT_EQ(feedback.positions, expected);
  EXPECT_EQ(feedback.pumps, 100);
  ASSERT_TRUE(writer.WriteChannel(templateB, second.data(), 250));
  // The step is now 250 / 100 = 2 blocks, giving 125 reports. The count goes on from the first
  // channel and is shown modulo 100, so it runs 0 to 99 and then 0 to 24.
  for (int p = 100; p < 225; ++p) expected.push_back(p % 100);  // after blocks 0, 2, ..., 248
  EXPECT_EQ(feedback.positions, expected);
  ASSERT_TRUE(output.Close());

  std::vector<std::uint8_t> bytes = ReadBytes(folder.Path("blocks.kdr"));
  // Each block is 16 header bytes and one 2-byte sample. Only the writer has written to this file,
  // so block b starts at byte 18 * b.
  ASSERT_EQ(bytes.size(), 1250u * 18u);
  for (std::size_t b = 0; b < 1250; ++b) {
    Block block;
    block.header.assign(bytes.begin() + static_cast<std::ptrdiff_t>(18 * b),
                        bytes.begin() + static_cast<std::ptrdiff_t>(18 * b + 16));
    const bool inFirst = b < 1000;
    // Block 1 expects 140 and block 999 expects 40060. Unsigned arithmetic wraps here just as the
    // stored times must.
    const std::uint32_t expectedTime = inFirst ? 100 + 40 * static_cast<std::uint32_t>(b)
                                               : 0xFFFFFFF0u + 40 * static_cast<std::uint32_t>(b - 1000);
    ASSERT_EQ(block.timestamp(), expectedTime) << b;
    ASSERT_EQ(block.words(), 1) << b;
    ASSERT_EQ(block.channel(), inFirst ? 0 : 3) << b;
  }
}

// After a failure the status line keeps the stage at which the run stopped.
TEST(Feedback, StatusAfterAFailureNamesTheStage) {
  const struct {
    const char* name;
    std::function<void(KdrBuilder&)> build;
    const char* status;
  } cases[] = {
      {"second rate",
       [](KdrBuilder& b) {
         // Two slow channels with different rates stop the run before the chain is touched.
         b.AddSlowHeader(0, "A", 1000);
         b.AddSlowHeader(1, "B", 500);
       },
       "Writing headers..."},
      {"chain",
       [](KdrBuilder& b) {
         // 34000 / 170 is a whole 200 ticks per sample, and the run gets past the headers before
         // it stops at the chain.
         b.fileHeader().setFastRate(34000);
         b.AddSlowHeader(0, "A", 170);
         b.AddContinuousBlock(0, 0, TestSignal(10, 1));
       },
       "Initializing filters..."},
      {"gather",
       [](KdrBuilder& b) {
         b.AddSlowHeader(0, "A", 1000);
         b.AddContinuousBlock(0, 0, TestSignal(10, 1));
         // The first block ends at tick 400, so the gap before this one would take 107374172 zero
         // samples, and its own 4000 ticks run past the 32-bit limit.
         b.AddContinuousBlock(0, 0xFFFFFFF0u, TestSignal(100, 1));
       },
       "Reading data..."},
  };
  // Each case gets a new converter, so no chain from an earlier case can be reused and hide the
  // stage.
  for (const auto& c : cases) {
    ScratchFolder folder;
    KdrBuilder builder;
    c.build(builder);
    WriteFixture(builder, folder.Path("f.kdr"));
    RecordingFeedback feedback;
    Converter converter(feedback);
    EXPECT_EQ(LoadAndConvert(converter, folder.Path("f.kdr")), -1) << c.name;
    ASSERT_FALSE(feedback.statuses.empty()) << c.name;
    EXPECT_EQ(feedback.statuses.back(), c.status) << c.name;
  }
}

}  // namespace
}  // namespace zentrel::test
