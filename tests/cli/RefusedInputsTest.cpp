// kdr-align refusing what it cannot use, with a message and an exit status instead
// of a crash or a conversion that fails for a reason it does not name: JSON nested
// far too deep, keys given twice, corners no chain can run, records whose hashes
// are malformed, and channel lists that name no channel of the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KdrAlignRun.h"
#include "KdrTestSupport.h"
#include "tools/kdrgen/Recording.h"

namespace zentrel::test {
namespace {

// 100,000 levels: far beyond the stack of any recursive reader.
constexpr std::size_t kLevels = 100000;

std::string DeepArrays() { return std::string(kLevels, '[') + std::string(kLevels, ']'); }

std::string DeepObjects() {
  std::string text;
  for (std::size_t i = 0; i < kLevels; ++i) text += "{\"a\":";
  return text + "0" + std::string(kLevels, '}');
}

class RefusedInputs : public ::testing::Test {
 protected:
  void SetUp() override {
    gen::RecordingPlan plan = gen::SmallRecording();
    std::string error;
    ASSERT_TRUE(gen::WriteRecording(plan, folder.Path("day.kdr"), error)) << error;
  }

  ProgramRun KdrAlign(const std::vector<std::string>& args) { return RunKdrAlign(folder, args); }

  ScratchFolder folder;
};

struct DeepCase {
  const char* name;
  std::string (*text)();
};

void PrintTo(const DeepCase& c, std::ostream* os) { *os << c.name; }

class DeepJson : public RefusedInputs, public ::testing::WithParamInterface<DeepCase> {};

// Each place that reads JSON refuses the file, names it, and goes on as it does for
// any file it cannot use.
TEST_P(DeepJson, IsRefusedWhereverJsonIsRead) {
  const std::string deep = GetParam().text();
  WriteText(folder.Path("deep.json"), deep);
  const std::string nested = "it is nested more than 16 levels deep, deeper than any file of this program";

  ProgramRun run = KdrAlign({"--settings", "deep.json", "day.kdr"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "kdr-align: --settings deep.json: not a usable settings profile: " + nested +
                         "\nRun with --help for more information.\n");
  EXPECT_FALSE(FileExists(folder.Path("day-aligned.kdr")));

  run = KdrAlign({"--check", "deep.json"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "kdr-align: --check deep.json: not a usable record: " + nested + "\n");

  // An output whose record is such a file is converted again.
  ASSERT_EQ(KdrAlign({"-q", "day.kdr"}).exitCode, 0);
  WriteText(folder.Path("day-aligned.json"), deep);
  run = KdrAlign({"-q", "--skip-existing", "day.kdr"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "day.kdr: the record day-aligned.json can't be used (not a usable record: " + nested +
                         "); converting it again.\n"
                         "day.kdr: Output file written as day-aligned.kdr.\n");
}

INSTANTIATE_TEST_SUITE_P(Shapes, DeepJson,
                         ::testing::Values(DeepCase{"Arrays", DeepArrays}, DeepCase{"Objects", DeepObjects}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// What a profile may hold is what a chain can run: --settings refuses the rest with
// the key and the range, and --save-settings never writes it.
TEST_F(RefusedInputs, CornersNoChainCanRunAreRefusedNamingKeyAndRange) {
  const std::string head = R"({"format": "zentrel-settings", "version": 1, "headstage": "dc", "breakout": false, )";
  const std::string arbitrary = R"("preamp": {"highpass": {"type": "butterworth", "poles": 2, "cornerHz": 0.77},
      "lowpass": {"type": "butterworth", "poles": 4, "cornerHz": LOWPASS}}, )";
  const std::string separator = R"("separator": {"enabled": true, "type": "bessel", "poles": 4, "cornerHz": SEP}})";
  const auto profile = [&](const std::string& lowpass, const std::string& sep) {
    std::string text = head + arbitrary + separator;
    text.replace(text.find("LOWPASS"), 7, lowpass);
    text.replace(text.find("SEP"), 3, sep);
    return text;
  };
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {profile("170", "1e308"), "'separator.cornerHz' must be above 0 Hz and below 2000 Hz, not 1e+308"},
      {profile("170", "1e6"), "'separator.cornerHz' must be above 0 Hz and below 2000 Hz, not 1e+06"},
      {profile("5e-324", "200"),
       "'preamp.lowpass.cornerHz' must be above 0 Hz and below 2000 Hz, not 5e-324 (too small a number to be used)"},
      {profile("170", "200").replace(profile("170", "200").find("\"poles\": 4, \"cornerHz\": 200"), 0,
                                     "\"poles\": 6, "),
       "not a usable settings profile: 'separator.poles' appears twice"},
  };
  for (const auto& c : cases) {
    WriteText(folder.Path("rig.json"), c.text);
    const ProgramRun run = KdrAlign({"--settings", "rig.json", "day.kdr"});
    EXPECT_EQ(run.exitCode, 2) << c.text;
    EXPECT_EQ(run.err, "kdr-align: --settings rig.json: " + c.message + "\nRun with --help for more information.\n");
  }
  // The profile with sane corners converts.
  WriteText(folder.Path("rig.json"), profile("170", "200"));
  EXPECT_EQ(KdrAlign({"-q", "--settings", "rig.json", "day.kdr"}).exitCode, 0);

  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--separator", "bessel:4:1e6", "--save-settings", "new.json"},
           {"--lowpass", "butterworth:4:1e308", "--save-settings", "new.json"},
           {"--highpass", "bessel:1:5000", "--save-settings", "new.json"}}) {
    const ProgramRun run = KdrAlign(args);
    EXPECT_EQ(run.exitCode, 2) << args[1];
    EXPECT_NE(run.err.find("below 2000 Hz, not "), std::string::npos) << run.err;
    EXPECT_FALSE(FileExists(folder.Path("new.json"))) << args[1];
  }
}

// A hash that is not 32 hexadecimal digits makes the record unusable: --check
// exits 2 as for any record it cannot read, and names the key.
TEST_F(RefusedInputs, CheckOfARecordWithAMalformedHashExits2) {
  ASSERT_EQ(KdrAlign({"-q", "day.kdr"}).exitCode, 0);
  const std::string record = ReadText(folder.Path("day-aligned.json"));
  const std::string key = "\"hash\": \"";
  const std::size_t input = record.find(key);
  const std::size_t output = record.find(key, input + 1);
  ASSERT_NE(output, std::string::npos);
  const struct {
    std::size_t at;
    const char* hash;
    const char* message;
  } cases[] = {
      {input, "abcde", "'input.hash' must be 32 hexadecimal digits (XXH3-128), not \"abcde\""},
      {output, "", "'output.hash' must be 32 hexadecimal digits (XXH3-128), not \"\""},
      {output, "0123456789ABCDEF0123456789ABCDEF",
       "'output.hash' must be 32 hexadecimal digits (XXH3-128), not \"0123456789ABCDEF0123456789ABCDEF\""},
      {input, "0123456789abcdef0123456789abcdeg",
       "'input.hash' must be 32 hexadecimal digits (XXH3-128), not \"0123456789abcdef0123456789abcdeg\""},
  };
  for (const auto& c : cases) {
    std::string damaged = record;
    damaged.replace(c.at + key.size(), 32, c.hash);
    WriteText(folder.Path("damaged.json"), damaged);
    const ProgramRun run = KdrAlign({"--check", "damaged.json"});
    EXPECT_EQ(run.exitCode, 2) << c.hash;
    EXPECT_EQ(run.err, std::string("kdr-align: --check damaged.json: ") + c.message + "\n");
  }
  EXPECT_EQ(KdrAlign({"--check", "day-aligned.json"}).exitCode, 0);
}

// A channel list that names no slow channel of the file says so, with the
// channels the file has, instead of failing later for want of samples.
TEST_F(RefusedInputs, ChannelsNoneOfWhichTheFileHasAreNamedWithTheFilesChannels) {
  const struct {
    const char* list;
    const char* asked;
  } cases[] = {{"99", "99"}, {"5-8,1000", "5-8,1000"}};
  for (const auto& c : cases) {
    const ProgramRun run = KdrAlign({"-q", "--channels", c.list, "day.kdr"});
    EXPECT_EQ(run.exitCode, 1) << c.list;
    EXPECT_EQ(run.err, std::string("day.kdr: Error: none of the channels asked for (") + c.asked +
                           ") is a slow channel of this file; its slow channels are 1-4 - not converted!\n");
    EXPECT_FALSE(FileExists(folder.Path("day-aligned.kdr")));
  }
}

}  // namespace
}  // namespace zentrel::test
