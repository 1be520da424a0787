// The record beside each output: valid JSON whose hashes are those of the files,
// whose coefficients are the chain's to the bit and rebuild its response, and which
// appears only after a successful conversion that asked for it.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "KdrTestSupport.h"
#include "RecordingFeedback.h"
#include "convert/ConversionRecord.h"
#include "datafile/ContentHash.h"
#include "filters/ChainResponse.h"
#include "filters/phase/PhaseCorrection.h"
#include "tests/support/ReferenceEngine.h"
#include "tools/kdrgen/Recording.h"

namespace zentrel::test {
namespace {

using Json = nlohmann::json;

// Every kind of stage: a two-section preamp lowpass, a six-pole separator, both
// one-pole highpass couplings and a one-pole preamp highpass.
SettingsProfile EveryStage() {
  // The preset is cleared because the stages are spelled out one by one. The lowpass and separator
  // corners stay below 1000 Hz, half the 2000 Hz model rate these tests see, or the chain could
  // not be built.
  SettingsProfile profile;
  profile.preset.reset();
  profile.highpass = {FilterType::Bessel, 1, 0.5};
  profile.lowpass = {FilterType::Butterworth, 4, 300.0};
  profile.separator = {true, FilterType::Elliptic, 6, 250.0};
  profile.headstage = HeadstageCoupling::StandardAC;
  profile.breakout = true;
  return profile;
}

// An ASSERT that fails here only leaves this function. Since it is the last call of SetUp,
// GoogleTest then skips the test's body.
void WriteSample(const std::string& path) {
  gen::RecordingPlan plan = gen::SampleRecording();
  plan.seconds = 4;
  std::string error;
  ASSERT_TRUE(gen::WriteRecording(plan, path, error)) << error;
}

// Parsing throws on anything that is not valid JSON, an empty text included, so a broken record
// fails the running test without a check of its own.
Json ReadJson(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  return Json::parse(bytes.begin(), bytes.end());
}

// Hashes the finished file from disk, so the record's value is compared with what was really
// written. The byte count is dropped here; sizes are compared through ReadBytes.
std::string Hash(const std::string& path) {
  std::string hex, error;
  std::uint64_t bytes = 0;
  EXPECT_TRUE(HashFile(path, hex, bytes, error)) << error;
  return hex;
}

struct Converted {
  Json record;
  std::string input;
  std::string output;
};

// GoogleTest builds a new fixture for each test, so each starts with its own folder and a freshly
// written sample. Several conversions within one test share the same paths.
class RecordTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteSample(input); }

  // Converts the sample with profile and records asked for; the record's JSON.
  Json Convert(const SettingsProfile& profile, TestedEngine engine = TestedEngine::Streaming) {
    RecordingFeedback feedback;
    Converter converter(feedback);
    // The filters that drive the conversion and the profile that goes into the record are handed
    // over separately. Both must come from the same profile, or the record would describe another
    // chain than the one used.
    converter.Settings() = profile.Filters();
    converter.SetRecord(RecordRequest{"tests", profile});
    converter.SetEngine(MakerFor(engine));
    EXPECT_EQ(LoadAndConvert(converter, input, true), 0);
    // Kept in the fixture because the converter ends with this call, while tests compare the chain
    // with the record afterwards.
    chain = converter.Chain();
    return ReadJson(folder.Path("sample-aligned.json"));
  }

  // Must stay ahead of the two paths: members are initialised in the order they are declared, and
  // both paths are made from the folder.
  ScratchFolder folder;
  std::string input = folder.Path("sample.kdr");
  std::string output = folder.Path("sample-aligned.kdr");
  FilterIPP chain;
};

TEST(ContentHash, IsXxh3With128BitsFedInAnyPieces) {
  ContentHash empty;
  EXPECT_EQ(empty.Hex(), "99aa06d3014798d86001c324468d497f");  // XXH3-128 of no bytes
  std::vector<std::uint8_t> bytes(100000);
  // The term i * 7 alone would repeat every 256 bytes; i / 251 shifts the pattern, so blocks of
  // data differ from one another.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  ContentHash whole, pieces;
  whole.Update(bytes.data(), bytes.size());
  for (std::size_t at = 0; at < bytes.size(); at += 333) {
    // 300 pieces of 333 bytes make 99900, so the last piece holds only 100 bytes and min keeps it
    // inside the buffer.
    pieces.Update(bytes.data() + at, std::min<std::size_t>(333, bytes.size() - at));
  }
  EXPECT_EQ(whole.Hex(), pieces.Hex());
  EXPECT_EQ(whole.Bytes(), bytes.size());
  // One flipped bit in the middle of the data must be enough to change the hash.
  bytes[5000] ^= 1;
  ContentHash changed;
  changed.Update(bytes.data(), bytes.size());
  EXPECT_NE(changed.Hex(), whole.Hex());
}

TEST_F(RecordTest, NamesTheFilesWithTheirSizesAndHashes) {
  const Json record = Convert(EveryStage());
  EXPECT_EQ(record["format"], "zentrel-record");
  EXPECT_EQ(record["program"]["name"], "tests");
  EXPECT_EQ(record["hashAlgorithm"], "XXH3-128");
  EXPECT_EQ(record["input"]["name"], "sample.kdr");
  EXPECT_EQ(record["input"]["bytes"], ReadBytes(input).size());
  EXPECT_EQ(record["input"]["hash"], Hash(input));
  EXPECT_EQ(record["output"]["name"], "sample-aligned.kdr");
  EXPECT_EQ(record["output"]["bytes"], ReadBytes(output).size());
  EXPECT_EQ(record["output"]["hash"], Hash(output));
  EXPECT_EQ(record["slowRateHz"], 1000);
  // Only the length is checked, since the time itself changes from run to run.
  EXPECT_EQ(record["time"].get<std::string>().size(), 20u);

  std::vector<int> aligned;
  for (const Json& c : record["channelsAligned"]) aligned.push_back(c["number"].get<int>());
  // The record numbers channels from 1, while the profile further down counts them from 0: channel
  // 9 here is 8 there.
  EXPECT_EQ(aligned, (std::vector<int>{1, 2, 3, 4, 9, 10, 11, 12}));
  EXPECT_EQ(record["channelsAligned"][0]["name"], "FP01");
  ASSERT_EQ(record["channelsPassedThrough"].size(), 2u);
  EXPECT_EQ(record["channelsPassedThrough"][0]["number"], 17);
  EXPECT_EQ(record["channelsPassedThrough"][0]["reason"], "its rate of 5000 Hz lies outside 1 to 2000 Hz");

  // The profile used, with the channels asked for; it reads back as a profile.
  std::string error;
  // The record was parsed into the plain JSON type, which sorts its keys, and is converted to the
  // ordered type for reading. The profile therefore has to read back whatever the order of its
  // keys.
  const std::optional<SettingsProfile> profile = ProfileFromJson(nlohmann::ordered_json(record["profile"]), error);
  ASSERT_TRUE(profile.has_value()) << error;
  EXPECT_EQ(profile->Filters(), EveryStage().Filters());
  EXPECT_EQ(profile->channels, (std::vector<std::int32_t>{0, 1, 2, 3, 8, 9, 10, 11}));
  EXPECT_EQ(record["warnings"], Json::array());
}

TEST_F(RecordTest, HoldsTheChainsCoefficientsToTheBitAndTheyRebuildItsResponse) {
  const Json record = Convert(EveryStage());
  const Json& stages = record["chain"]["stages"];
  ASSERT_EQ(stages.size(), 5u);
  const char* names[] = {"Preamp lowpass", "Separator lowpass", "Headstage highpass", "Breakout board highpass",
                         "Preamp highpass"};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(stages[i]["stage"], names[i]);

  // As the chain holds them: cascades' sections and one-pole coefficients.
  const auto expectSections = [](const Json& stage, const BiquadCascade& cascade) {
    ASSERT_EQ(stage["sos"].size(), cascade.SectionCount());
    for (std::size_t s = 0; s < cascade.SectionCount(); ++s) {
      const BiquadCascade::Section& section = cascade.Sections()[s];
      // One row is b0, b1, b2, a0, a1, a2, the layout SciPy uses for second-order sections. The
      // section holds no a0, so the row must show it as 1.
      const double want[] = {section.b0, section.b1, section.b2, 1.0, section.a1, section.a2};
      for (std::size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(stage["sos"][s][k].get<double>(), want[k]);
        // strtod also reads hexadecimal floating-point text, which gives a double without decimal
        // rounding; hence the exact comparison.
        EXPECT_EQ(std::strtod(stage["sosHex"][s][k].get<std::string>().c_str(), nullptr), want[k]);
      }
    }
  };
  // Both cascades are dereferenced next, so the test has to stop here if either is absent.
  ASSERT_TRUE(chain.lowpassCascade && chain.separatorCascade);
  expectSections(stages[0], *chain.lowpassCascade);
  expectSections(stages[1], *chain.separatorCascade);
  EXPECT_EQ(stages[2]["coefficient"].get<double>(), chain.headstageCoef);
  EXPECT_EQ(stages[3]["coefficient"].get<double>(), chain.boardCoef);
  EXPECT_EQ(stages[4]["coefficient"].get<double>(), chain.highpassCoef);
  EXPECT_EQ(std::strtod(stages[4]["coefficientHex"].get<std::string>().c_str(), nullptr), chain.highpassCoef);
  EXPECT_EQ(stages[1]["poles"], 6);
  EXPECT_EQ(stages[1]["cornerHz"], 250.0);
  EXPECT_EQ(stages[2]["cornerHz"], 0.33);

  // Rebuilt from the record alone, as a user would in another program.
  ChainResponse response;
  std::string error;
  ASSERT_TRUE(response.Build(EveryStage().Filters(), 1000, error)) << error;
  const double rate = record["chain"]["modelRateHz"].get<double>();
  // Twice the sample's slow rate of 1000 Hz.
  EXPECT_EQ(rate, 2000.0);
  for (double f : {0.2, 1.0, 7.5, 30.0, 150.0, 240.0, 499.0}) {
    std::complex<double> h = 1.0;
    // The delay of one sample at the model rate, z^-1 on the unit circle. At 150 Hz the angle is
    // -2 pi * 150 / 2000, or -27 degrees.
    const std::complex<double> z1 = std::polar(1.0, -kTwoPi * f / rate);
    for (const Json& stage : stages) {
      // The one-pole highpasses enter the product only through their own rows, so a record that
      // gave them just a coefficient would not rebuild the response.
      for (const Json& row : stage["sos"]) {
        // Horner's form of b0 + b1 z^-1 + b2 z^-2; the denominator follows with the a values.
        const std::complex<double> num = row[0].get<double>() + z1 * (row[1].get<double>() + z1 * row[2].get<double>());
        const std::complex<double> den = row[3].get<double>() + z1 * (row[4].get<double>() + z1 * row[5].get<double>());
        h *= num / den;
      }
    }
    const std::complex<double> want = response.At(f).chain;
    // The tolerance is relative to the expected value, so frequencies that the chain strongly
    // weakens are judged as strictly as those it passes.
    EXPECT_LT(std::abs(h - want), 1e-12 * std::abs(want)) << f << " Hz";
  }

  // The gain and delay table: the numbers --response prints.
  const std::vector<ChainPoint> table = DelayTable(response);
  // The sizes must agree before the loop, which indexes the record's table by the computed one.
  ASSERT_EQ(record["responseTable"].size(), table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(record["responseTable"][i]["frequencyHz"].get<double>(), table[i].frequencyHz);
    EXPECT_EQ(record["responseTable"][i]["gainDb"].get<double>(), table[i].gainDb);
    EXPECT_EQ(record["responseTable"][i]["delayMs"].get<double>(), table[i].groupDelayMs);
  }

  // BIDS sidecar objects: the analog stages as hardware, the separator and the
  // alignment as software.
  EXPECT_EQ(record["HardwareFilters"].size(), 4u);
  EXPECT_EQ(record["HardwareFilters"]["Preamp lowpass"]["CutoffHz"], 300.0);
  // Four poles at 6 dB per octave each.
  EXPECT_EQ(record["HardwareFilters"]["Preamp lowpass"]["RollOff"], "24dB/Octave");
  EXPECT_EQ(record["HardwareFilters"]["Headstage highpass"]["CutoffHz"], 0.33);
  EXPECT_EQ(record["SoftwareFilters"]["Separator lowpass"]["Type"], "Elliptic");
  EXPECT_TRUE(record["SoftwareFilters"].contains("Zentrel alignment"));
}

TEST_F(RecordTest, BothEnginesRecordTheSameFiles) {
  const Json streaming = Convert(EveryStage(), TestedEngine::Streaming);
  // This run writes over the files of the first, but the first record has already been read into
  // memory. The two records are compared part by part because their times may differ.
  const Json reference = Convert(EveryStage(), TestedEngine::Reference);
  EXPECT_EQ(streaming["input"], reference["input"]);
  EXPECT_EQ(streaming["output"], reference["output"]);
  EXPECT_EQ(streaming["chain"], reference["chain"]);
}

TEST_F(RecordTest, OnlyASuccessfulConversionThatAsksForItWritesOne) {
  RecordingFeedback feedback;
  Converter converter(feedback);
  converter.Settings() = EveryStage().Filters();
  ASSERT_EQ(LoadAndConvert(converter, input, true), 0);
  EXPECT_FALSE(FileExists(folder.Path("sample-aligned.json")));

  // A lowpass above half the model rate cannot be built: no record.
  SettingsProfile unbuildable = EveryStage();
  // The model rate is 2000 Hz here, so 5000 Hz lies far above the limit of 1000 Hz.
  unbuildable.lowpass.cornerHz = 5000.0;
  converter.Settings() = unbuildable.Filters();
  converter.SettingsChanged();
  converter.SetRecord(RecordRequest{"tests", unbuildable});
  EXPECT_EQ(LoadAndConvert(converter, input, true), -1);
  // The first run left no record either, so a file found here could only come from the failed one.
  EXPECT_FALSE(FileExists(folder.Path("sample-aligned.json")));

  // Nothing but the input, the output and the record: no temporary is left.
  converter.Settings() = EveryStage().Filters();
  converter.SettingsChanged();
  converter.SetRecord(RecordRequest{"tests", EveryStage()});
  ASSERT_EQ(LoadAndConvert(converter, input, true), 0);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Folder())) {
    names.push_back(entry.path().filename().string());
  }
  // A directory iterator promises no order, so the names are sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"sample-aligned.json", "sample-aligned.kdr", "sample.kdr"}));
}

// The record names the method its chain was used with and says what it did: the
// default's description as it always was, the phase method's with its FIR.
TEST_F(RecordTest, NamesTheMethodAndDescribesIt) {
  const Json reverse = Convert(EveryStage());
  EXPECT_EQ(reverse["chain"]["method"], "reverse");
  EXPECT_EQ(reverse["chain"]["direction"],
            "each aligned channel is oversampled, run through the stages in the order listed in reverse time, and "
            "decimated back to the slow rate");
  EXPECT_FALSE(reverse["chain"].contains("correctionTaps"));
  // The model rate of 2000 Hz over the slow rate of 1000 Hz.
  EXPECT_EQ(reverse["SoftwareFilters"]["Zentrel alignment"]["Oversampling"], 2);
  // The default method is left out of the profile; only the phase method is written there, as
  // checked below.
  EXPECT_FALSE(reverse["profile"].contains("method"));

  SettingsProfile phase = EveryStage();
  phase.method = AlignmentMethod::Phase;
  const Json record = Convert(phase);
  EXPECT_EQ(record["chain"]["method"], "phase");
  EXPECT_EQ(record["profile"]["method"], "phase");
  EXPECT_NE(record["chain"]["direction"].get<std::string>().find("zero-phase FIR"), std::string::npos);
  PhaseCorrection correction;
  std::string error;
  // Designed here a second time from the same filters and slow rate, so the recorded number of
  // taps is checked against a separate result.
  ASSERT_TRUE(correction.Design(phase.Filters(), 1000, error)) << error;
  EXPECT_EQ(record["chain"]["correctionTaps"], correction.Taps().size());
  const std::string description = record["SoftwareFilters"]["Zentrel alignment"]["Description"];
  EXPECT_NE(description.find("phase-only"), std::string::npos);
  EXPECT_FALSE(record["SoftwareFilters"]["Zentrel alignment"].contains("Oversampling"));
}

TEST(RecordPath, ReplacesTheKdrEndingOrAppends) {
  EXPECT_EQ(RecordPathFor("/a/day1-aligned.kdr"), "/a/day1-aligned.json");
  EXPECT_EQ(RecordPathFor("out.dat"), "out.dat.json");
  // A name that is nothing but the ending keeps it and gets .json appended, unlike the default
  // output name, where ".kdr" is cut to give "-aligned.kdr".
  EXPECT_EQ(RecordPathFor(".kdr"), ".kdr.json");
}

}  // namespace
}  // namespace zentrel::test
