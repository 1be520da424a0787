// Channels in memory: rows aligned through the sweep equal the step-by-step model,
// whatever the number of rows and threads; values give the same means unrounded;
// and a recording's slow channels read as the conversion gathers them.
#include <gtest/gtest.h>

#include <cmath>

#include "KdrTestSupport.h"
#include "convert/ArrayAlignment.h"
#include "convert/ConversionMessages.h"
#include "convert/SlowChannelReader.h"
#include "filters/SampleRounding.h"

namespace zentrel::test {
namespace {

// Checks the in-memory side of the alignment: rows of samples or of doubles go through
// AlignSampleRows and AlignValueRows and must agree with ModelAligned, row by row. Rows lie one
// after another in a single array, and each case sets their number, their length and the jobs
// argument. Smaller tests work out the resampling steps by hand and check that a chain that can't
// be built yields an error text. ReadSlowChannels is tested on built files, for the samples it
// gathers and for the errors it shares with a conversion.
struct RowsCase {
  const char* name;
  FilterSettings settings;
  std::int32_t rate;
  std::size_t rows;
  std::size_t length;
  int jobs;
};

void PrintTo(const RowsCase& c, std::ostream* os) { *os << c.name; }

// Adds a separator, an AC headstage and the breakout board to the default filters.
FilterSettings Busy() {
  FilterSettings s;
  s.separatorEnabled = true;
  s.separatorType = FilterType::Elliptic;
  s.separatorPoles = 6;
  s.separatorFreq = 120.0;
  s.headstageCoupling = HeadstageCoupling::StandardAC;
  s.breakoutBoard = true;
  return s;
}

// Gives both preamp filters a single pole, so that the first-order form of each is exercised.
FilterSettings OnePoles() {
  FilterSettings s;
  s.highpassPoles = 1;
  s.highpassFreq = 0.4;
  s.lowpassPoles = 1;
  s.lowpassFreq = 240.0;
  return s;
}

class AlignRows : public ::testing::TestWithParam<RowsCase> {};

TEST_P(AlignRows, EachRowIsTheModelsAlignment) {
  const RowsCase& c = GetParam();
  std::vector<std::int16_t> rows;
  std::vector<std::vector<std::int16_t>> expected;
  for (std::size_t r = 0; r < c.rows; ++r) {
    // The second argument changes with the row, so that rows written to each other's places can be
    // noticed.
    const std::vector<std::int16_t> row = TestSignal(c.length, static_cast<int>(r) + 1);
    rows.insert(rows.end(), row.begin(), row.end());
    expected.push_back(ModelAligned(c.settings, c.rate, row));
  }
  // Taken before the in-place call below overwrites the rows; later the doubles would start from
  // samples already aligned.
  std::vector<double> values(rows.begin(), rows.end());
  std::string error;
  // Into another array, and in place.
  std::vector<std::int16_t> copy(rows.size());
  ASSERT_TRUE(AlignSampleRows(c.settings, c.rate, rows.data(), copy.data(), c.rows, c.length, c.jobs, error)) << error;
  // Source and destination are the same array here. This call must come second, because the one
  // before it needs the original samples.
  ASSERT_TRUE(AlignSampleRows(c.settings, c.rate, rows.data(), rows.data(), c.rows, c.length, c.jobs, error)) << error;
  EXPECT_EQ(copy, rows);
  std::vector<double> means(values.size());
  ASSERT_TRUE(AlignValueRows(c.settings, c.rate, values.data(), means.data(), c.rows, c.length, c.jobs, error));
  for (std::size_t r = 0; r < c.rows; ++r) {
    // Row r occupies the elements from r * length up to, but not including, (r + 1) * length.
    const std::vector<std::int16_t> got(rows.begin() + static_cast<std::ptrdiff_t>(r * c.length),
                                        rows.begin() + static_cast<std::ptrdiff_t>((r + 1) * c.length));
    EXPECT_EQ(got, expected[r]) << "row " << r;
    for (std::size_t i = 0; i < c.length; ++i) {
      // Rounding an unrounded mean must give the very sample that the integer route gives. ASSERT
      // stops at the first difference, which spares up to 300000 failure messages for a row.
      ASSERT_EQ(ToSample(means[r * c.length + i]), expected[r][i]) << "row " << r << ", sample " << i;
    }
  }
}

// The cases range from a single sample to 300000, and from one row to 70, with different job
// counts, because the way the work is divided must not change a result.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlignRows,
    ::testing::Values(RowsCase{"OneShortRow", FilterSettings{}, 1000, 1, 7, 1},
                      RowsCase{"OneSample", Busy(), 1000, 3, 1, 2},
                      RowsCase{"LongerThanAChunk", FilterSettings{}, 1000, 2, 300000, 2},
                      RowsCase{"MoreRowsThanLanes", Busy(), 500, 70, 1500, 3},
                      RowsCase{"OnePoleStages", OnePoles(), 2000, 9, 4000, 0}),
    [](const ::testing::TestParamInfo<RowsCase>& c) { return std::string(c.param.name); });

TEST(AlignRowsRefusal, ChainThatCannotBeBuiltLeavesTheRowsAndGivesItsMessage) {
  std::vector<std::int16_t> rows = TestSignal(100, 3);
  const std::vector<std::int16_t> before = rows;
  std::string error;
  // A 170 Hz lowpass cannot be modelled at 100 Hz (200 Hz model rate).
  EXPECT_FALSE(AlignSampleRows(FilterSettings{}, 100, rows.data(), rows.data(), 1, rows.size(), 1, error));
  EXPECT_NE(error.find("preamp lowpass"), std::string::npos) << error;
  EXPECT_EQ(rows, before);
  std::vector<double> values(rows.begin(), rows.end()), out(rows.size(), 7.0);
  // Cleared so that the next check can't pass on the text left by the first refusal.
  error.clear();
  EXPECT_FALSE(AlignValueRows(FilterSettings{}, 100, values.data(), out.data(), 1, rows.size(), 1, error));
  EXPECT_NE(error.find("preamp lowpass"), std::string::npos) << error;
}

TEST(ValueResampling, FractionalValuesAreInterpolatedAndAveragedUnrounded) {
  // These values and the results below are exact binary fractions, so plain equality can be used
  // without a tolerance.
  const double x[] = {0.25, 1.75, -3.5};
  double u[6] = {};
  FilterIPP::OversampleValues(x, u, 2, 3);
  EXPECT_EQ(u[0], 0.25);
  EXPECT_EQ(u[1], 1.0);
  EXPECT_EQ(u[2], 1.75);
  // The midpoint of 1.75 and -3.5 is -1.75 / 2 = -0.875.
  EXPECT_EQ(u[3], -0.875);
  EXPECT_EQ(u[4], -3.5);
  double y[3] = {};
  FilterIPP::DecimateMeans(u, y, 2, 3);
  // Each mean joins a value with the midpoint after it: (0.25 + 1.0) / 2 = 0.625 and (1.75 -
  // 0.875) / 2 = 0.4375.
  EXPECT_EQ(y[0], 0.625);
  EXPECT_EQ(y[1], 0.4375);
  EXPECT_EQ(y[2], -3.5);  // the last value alone, as Decimate takes it
}

// 40000 Hz clock: 40 ticks a sample at 1000 Hz, 80 at 500 Hz.
TEST(ReadSlowChannels, EveryChannelGatheredWithItsGapsAsZeros) {
  ScratchFolder folder;
  gen::KdrBuilder builder;
  builder.AddSlowHeader(3, "LFP", 1000);
  builder.AddSlowHeader(1, "slow", 500);
  builder.AddSlowHeader(2, "odd", 3000);  // 40000 / 3000 is no whole number: left out
  builder.AddSlowHeader(4, "quiet", 1000);  // no samples: left out
  const std::vector<std::int16_t> a = TestSignal(50, 1), b = TestSignal(30, 2), c = TestSignal(20, 3);
  builder.AddContinuousBlock(3, 4000, a);
  builder.AddContinuousBlock(1, 800, c);
  builder.AddContinuousBlock(2, 0, c);
  // The first block ends at 4000 + 50 * 40 = 6000 and this one starts at 6439. The 439 ticks
  // between them hold 10 whole samples of 40 ticks; the remaining 39 ticks, though nearly a
  // sample, add no eleventh zero.
  builder.AddContinuousBlock(3, 4000 + 50 * 40 + 10 * 40 + 39, b);  // a gap of 10 samples and 39 ticks
  const std::string path = folder.Path("r.kdr");
  WriteFixture(builder, path);

  std::vector<SlowChannelSamples> channels;
  std::string error;
  ASSERT_TRUE(ReadSlowChannels(path, channels, error)) << error;
  // Channel 3 comes before channel 1, so the result is not sorted by channel number.
  ASSERT_EQ(channels.size(), 2u);
  EXPECT_EQ(channels[0].channel, 3);
  EXPECT_EQ(channels[0].name, "LFP");
  EXPECT_EQ(channels[0].rate, 1000);
  EXPECT_EQ(channels[0].firstTimestamp, 4000u);
  EXPECT_EQ(channels[0].clockRate, 40000);
  // 50 samples, 10 zeros and 30 samples: 90 in total.
  std::vector<std::int16_t> gathered = a;
  gathered.insert(gathered.end(), 10, 0);
  gathered.insert(gathered.end(), b.begin(), b.end());
  EXPECT_EQ(channels[0].samples, gathered);
  EXPECT_EQ(channels[1].channel, 1);
  EXPECT_EQ(channels[1].firstTimestamp, 800u);
  EXPECT_EQ(channels[1].samples, c);
}

TEST(ReadSlowChannels, RefusesWhatAConversionRefuses) {
  ScratchFolder folder;
  gen::KdrBuilder builder;
  builder.AddSlowHeader(0, "FP01", 1000);
  builder.AddContinuousBlock(0, 4000, TestSignal(50, 1));
  // The first block covers 4000 to 6000, and this one starts at 4400.
  builder.AddContinuousBlock(0, 4000 + 40 * 10, TestSignal(50, 2));  // starts inside the first
  const std::string path = folder.Path("overlap.kdr");
  WriteFixture(builder, path);
  std::vector<SlowChannelSamples> channels;
  std::string error;
  EXPECT_FALSE(ReadSlowChannels(path, channels, error));
  EXPECT_EQ(error, text::FormatMessage(text::kBlocksOverlap, 1));
  EXPECT_FALSE(ReadSlowChannels(folder.Path("missing.kdr"), channels, error));
  EXPECT_EQ(error, text::kCantOpenInput);
  // After both refusals the list holds nothing, so no partly gathered channel reaches the caller.
  EXPECT_TRUE(channels.empty());
}

}  // namespace
}  // namespace zentrel::test
