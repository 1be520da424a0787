// Gaps between a channel's continuous blocks are filled with zero samples: whole
// samples only, blocks without samples mark time once the channel has samples,
// empty blocks change nothing; both engines.
#include <gtest/gtest.h>

#include "KdrTestSupport.h"
#include "RecordingFeedback.h"
#include "convert/Converter.h"
#include "tests/support/ReferenceEngine.h"

namespace zentrel::test {
namespace {

using gen::KdrBuilder;
using gen::MakeBlockHeader;

struct Piece {
  enum Kind { Data, Marker, Empty } kind;  // samples; waveforms 1 words 0; waveforms 0
  std::uint32_t timestamp;
  std::int16_t words;
  std::uint32_t zerosBefore;  // zero samples the conversion puts in front of it
};

struct GapCase {
  const char* name;
  std::vector<Piece> pieces;
  std::uint32_t sampleCount;
  std::uint32_t gapCount;
  std::uint32_t firstTimestamp;  // of the first aligned block
  std::size_t passedThrough;
};

void PrintTo(const GapCase& c, std::ostream* os) { *os << c.name; }

class GapFill : public ::testing::TestWithParam<GapCase> {};

// 40000 Hz clock, 1000 Hz channel: 40 ticks per sample.
TEST_P(GapFill, GatheredSamplesAndCounts) {
  const GapCase& c = GetParam();
  ScratchFolder folder;
  KdrBuilder builder;
  builder.AddSlowHeader(0, "FP01", 1000);
  std::vector<std::int16_t> gathered;
  int seed = 0;
  for (const Piece& piece : c.pieces) {
    gathered.insert(gathered.end(), piece.zerosBefore, 0);
    switch (piece.kind) {
      case Piece::Data: {
        // Samples well away from zero, so a misplaced zero always shows.
        auto samples = TestSignal(static_cast<std::size_t>(piece.words), ++seed);
        for (auto& s : samples) s = static_cast<std::int16_t>(s / 2 + 9000);
        builder.AddContinuousBlock(0, piece.timestamp, samples);
        gathered.insert(gathered.end(), samples.begin(), samples.end());
        break;
      }
      case Piece::Marker:
        builder.AddBlock(MakeBlockHeader(5, piece.timestamp, 0, 1, 0), {});
        break;
      case Piece::Empty:
        builder.AddBlock(MakeBlockHeader(5, piece.timestamp, 0, 0, piece.words), {});
        break;
    }
  }
  const std::string input = folder.Path("gaps.kdr");
  WriteFixture(builder, input);

  for (const TestedEngine engine : {TestedEngine::Streaming, TestedEngine::Reference}) {
    SCOPED_TRACE(engine == TestedEngine::Streaming ? "streaming" : "reference");
    RecordingFeedback feedback;
    Converter converter(feedback);
    converter.SetEngine(MakerFor(engine));
    ASSERT_EQ(LoadAndConvert(converter, input), 0) << ::testing::PrintToString(feedback.messages);
    const ConversionState& state = converter.State();
    EXPECT_EQ(state.sampleCount[0], c.sampleCount);
    EXPECT_EQ(state.gapCount[0], c.gapCount);
    EXPECT_EQ(state.maxSpan, c.sampleCount + c.gapCount);
    if (engine == TestedEngine::Reference) {
      EXPECT_EQ(state.gatheredCount[0], gathered.size());
    }

    const ParsedFile out = ParseFile(converter.OutputPath());
    const std::vector<Block> aligned = BlocksOf(out.blocks, 0);
    ASSERT_FALSE(aligned.empty());
    EXPECT_EQ(SamplesOf(aligned).size(), gathered.size());
    EXPECT_EQ(aligned.front().timestamp(), c.firstTimestamp);
    EXPECT_EQ(out.blocks.size() - aligned.size(), c.passedThrough);
    EXPECT_EQ(SamplesOf(aligned), ModelAligned(FilterSettings{}, 1000, gathered));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GapFill,
    ::testing::Values(
        GapCase{"Contiguous", {{Piece::Data, 1000, 100, 0}, {Piece::Data, 5000, 50, 0}}, 150, 0, 1000, 0},
        GapCase{"WholeGap", {{Piece::Data, 1000, 100, 0}, {Piece::Data, 5400, 50, 10}}, 150, 10, 1000, 0},
        GapCase{"FirstAtThousandLastAtNineThousand",
                {{Piece::Data, 1000, 100, 0}, {Piece::Data, 5000, 50, 0}, {Piece::Data, 9000, 100, 50}},
                250, 50, 1000, 0},
        GapCase{"GapShorterThanASampleIsDropped",
                {{Piece::Data, 1000, 100, 0}, {Piece::Data, 5030, 50, 0}, {Piece::Data, 7030, 20, 0}},
                170, 0, 1000, 0},
        GapCase{"GapNotWholeSamples",
                {{Piece::Data, 1000, 100, 0}, {Piece::Data, 5090, 50, 2}, {Piece::Data, 7100, 20, 0}},
                170, 2, 1000, 0},
        GapCase{"BlockWithoutSamplesMarksTime",
                {{Piece::Data, 1000, 100, 0}, {Piece::Marker, 9000, 0, 100}, {Piece::Data, 9000, 50, 0}},
                150, 100, 1000, 0},
        // A channel's first block announcing a waveform of no samples neither heads
        // the aligned blocks nor puts zeros in front of the first sample; the span
        // still counts from it.
        GapCase{"LeadingBlockWithoutSamples", {{Piece::Marker, 200, 0, 0}, {Piece::Data, 1000, 100, 0}}, 100, 20,
                1000, 0},
        GapCase{"TwoLeadingBlocksWithoutSamplesThenAGap",
                {{Piece::Marker, 200, 0, 0},
                 {Piece::Marker, 600, 0, 0},
                 {Piece::Data, 1000, 100, 0},
                 {Piece::Data, 5400, 50, 10}},
                150, 30, 1000, 0},
        GapCase{"TrailingBlockWithoutSamples", {{Piece::Data, 1000, 100, 0}, {Piece::Marker, 9000, 0, 100}}, 100,
                100, 1000, 0},
        GapCase{"EmptyBlockPassedThroughAndIgnored",
                {{Piece::Data, 1000, 100, 0}, {Piece::Empty, 3000, 50, 0}, {Piece::Data, 5000, 50, 0}}, 150, 0,
                1000, 1}),
    [](const ::testing::TestParamInfo<GapCase>& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace zentrel::test
