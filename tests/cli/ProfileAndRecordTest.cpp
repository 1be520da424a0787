// kdr-align with settings profiles and records: --settings and the options that
// change it, --save-settings, --no-record, and --check on fresh, changed and
// unreadable records.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "KdrAlignRun.h"
#include "KdrTestSupport.h"
#include "tools/kdrgen/Recording.h"

namespace zentrel::test {
namespace {

// Gives each test a scratch folder of its own with a freshly written recording, day.kdr, in it.
// KdrAlign runs the program on that folder, so the tests name files relative to it and look at the
// results through folder.Path.
class ProfileAndRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    gen::RecordingPlan plan = gen::SampleRecording();
    plan.seconds = 4;
    std::string error;
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without its
    // input.
    ASSERT_TRUE(gen::WriteRecording(plan, folder.Path("day.kdr"), error)) << error;
  }

  ProgramRun KdrAlign(const std::vector<std::string>& args) { return RunKdrAlign(folder, args); }

  ScratchFolder folder;
};

TEST_F(ProfileAndRecord, OptionsGivenChangeTheProfileAndTheSameSettingsGiveTheSameBytes) {
  // --breakout is switched on here so that --no-breakout below has something to undo.
  ASSERT_EQ(KdrAlign({"--preset", "2", "--separator", "bessel:8:180", "--breakout", "--save-settings", "lab.json"})
                .exitCode,
            0);
  EXPECT_FALSE(FileExists(folder.Path("day-aligned.kdr")));
  // The profile changed by options is the profile of all the options together.
  ASSERT_EQ(KdrAlign({"--settings", "lab.json", "--headstage", "ac", "--no-breakout", "--save-settings", "b.json"})
                .exitCode,
            0);
  // No profile and no breakout option here, so the match with b.json also shows that --no-breakout
  // returns to the default.
  ASSERT_EQ(KdrAlign({"--preset", "2", "--separator", "bessel:8:180", "--headstage", "ac", "--save-settings",
                      "c.json"})
                .exitCode,
            0);
  // Compared as text, so key order and number formatting must agree as well as the values.
  EXPECT_EQ(ReadText(folder.Path("b.json")), ReadText(folder.Path("c.json")));

  ASSERT_EQ(KdrAlign({"-q", "--settings", "b.json", "-o", "one.kdr", "day.kdr"}).exitCode, 0);
  ASSERT_EQ(KdrAlign({"-q", "--preset", "2", "--separator", "bessel:8:180", "--headstage", "ac", "-o", "two.kdr",
                      "day.kdr"})
                .exitCode,
            0);
  // The two runs differ in output name and in how the settings were given; equal bytes mean that
  // neither finds its way into the output.
  EXPECT_EQ(ReadBytes(folder.Path("one.kdr")), ReadBytes(folder.Path("two.kdr")));
  EXPECT_TRUE(FileExists(folder.Path("one.json")));
  ASSERT_EQ(KdrAlign({"-q", "--no-record", "-o", "three.kdr", "day.kdr"}).exitCode, 0);
  EXPECT_FALSE(FileExists(folder.Path("three.json")));
}

TEST_F(ProfileAndRecord, UsageErrorsAndDamagedProfilesEndWithStatus2) {
  // The last key, colour, is the foreign one: the first case expects it to be named, so an unknown
  // key is refused and not ignored.
  WriteText(folder.Path("bad.json"), R"({"format": "zentrel-settings", "version": 1, "headstage": "dc",
    "preamp": {"preset": 0}, "breakout": false,
    "separator": {"enabled": false, "type": "bessel", "poles": 4, "cornerHz": 200}, "colour": "red"})");
  // Each message is only the beginning of what is expected; the one for missing.json stops before
  // the reason for the failed open.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--settings", "bad.json", "day.kdr"},
       "kdr-align: --settings bad.json: 'colour' is not a key of a settings profile\n"},
      {{"--settings", "missing.json", "day.kdr"}, "kdr-align: --settings missing.json: can't open missing.json: "},
      {{"--save-settings", "x.json", "day.kdr"}, "kdr-align: --save-settings converts nothing; give no FILE\n"},
      {{"--check", "day-aligned.json", "day.kdr"}, "kdr-align: --check takes the record alone; give no FILE\n"},
      {{"--separator", "bessel:4:100", "--no-separator", "day.kdr"},
       "kdr-align: --separator and --no-separator contradict each other\n"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = KdrAlign(c.args);
    EXPECT_EQ(run.exitCode, 2) << c.args.front();
    // rfind with position 0 can match only at the very start, so this is a prefix test; what
    // follows the message is left open.
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
  }
  // Looked at once after all the cases: none of the refused commands may have converted day.kdr or
  // saved x.json.
  EXPECT_FALSE(FileExists(folder.Path("day-aligned.kdr")));
  EXPECT_FALSE(FileExists(folder.Path("x.json")));
}

TEST_F(ProfileAndRecord, CheckPassesOnAFreshOutputAndNamesWhatChanged) {
  // Settings and channels are chosen here but not repeated with --check, which therefore has to
  // take them from the record.
  ASSERT_EQ(KdrAlign({"-q", "--preset", "1", "--headstage", "vlsi", "--channels", "1-3,9", "day.kdr"}).exitCode, 0);
  const std::string record = folder.Path("day-aligned.json");
  ASSERT_TRUE(FileExists(record));

  ProgramRun run = KdrAlign({"--check", "day-aligned.json"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("the input converts again to the recorded output"), std::string::npos) << run.out;
  // The check converted into a folder of its own: nothing new beside the files.
  for (const auto& entry : std::filesystem::directory_iterator(folder.Folder())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "day.kdr" || name == "day-aligned.kdr" || name == "day-aligned.json") << name;
  }

  // A changed output.
  const std::vector<std::uint8_t> output = ReadBytes(folder.Path("day-aligned.kdr"));
  std::vector<std::uint8_t> changed = output;
  // Flips one bit and keeps the file's size, so only a look at the contents can tell.
  changed[changed.size() - 3] ^= 0x10;
  ::zentrel::testing::WriteAll(folder.Path("day-aligned.kdr"), changed);
  run = KdrAlign({"--check", "day-aligned.json"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("the output " + folder.Path("day-aligned.kdr") + " has changed since the record was written"),
            std::string::npos)
      << run.err;
  ::zentrel::testing::WriteAll(folder.Path("day-aligned.kdr"), output);
  // The restored file has the old bytes but a newer write time, so the check must go by content.
  EXPECT_EQ(KdrAlign({"--check", "day-aligned.json"}).exitCode, 0);

  // A changed input.
  const std::vector<std::uint8_t> input = ReadBytes(folder.Path("day.kdr"));
  changed = input;
  changed[changed.size() / 2] ^= 0x01;
  ::zentrel::testing::WriteAll(folder.Path("day.kdr"), changed);
  run = KdrAlign({"--check", "day-aligned.json"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("the input " + folder.Path("day.kdr") + " has changed since the record was written"),
            std::string::npos)
      << run.err;
  ::zentrel::testing::WriteAll(folder.Path("day.kdr"), input);

  // A record whose profile was edited no longer reproduces the output.
  std::string text = ReadText(record);
  // The search text is 19 characters long, the count replaced below. Without the assertion, a
  // missing key would make replace throw on npos.
  const std::size_t vlsi = text.find("\"headstage\": \"vlsi\"");
  ASSERT_NE(vlsi, std::string::npos);
  text.replace(vlsi, 19, "\"headstage\": \"ac\"");
  // Input and output are intact again and still match their hashes, so only the repeated
  // conversion can show the difference. The new file name also means that both files are found
  // from what the record says, not from its name.
  WriteText(folder.Path("edited.json"), text);
  run = KdrAlign({"--check", "edited.json"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("converting the input again gives other bytes than the recorded output"), std::string::npos)
      << run.err;

  // Records it cannot read.
  WriteText(folder.Path("cut.json"), text.substr(0, text.size() / 2));
  // Status 2 is for a record that can't be used, 1 for one that was read but no longer holds.
  // cut.json is the first half of the edited record, and day.kdr is a recording, not JSON.
  for (const char* unreadable : {"cut.json", "missing.json", "day.kdr"}) {
    run = KdrAlign({"--check", unreadable});
    EXPECT_EQ(run.exitCode, 2) << unreadable << ": " << run.err;
  }
}

}  // namespace
}  // namespace zentrel::test
