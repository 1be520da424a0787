// The built kdr-align on many recordings: lists of files (--files-from, --null,
// standard input), outputs in another folder (--output-dir), files done before
// (--skip-existing) and several files at once (--parallel-files).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "KdrAlignRun.h"
#include "KdrTestSupport.h"
#include "tools/kdrgen/Recording.h"

namespace zentrel::test {
namespace {

namespace fs = std::filesystem;

// Runs the built program on batches of short generated recordings and pins its messages, exit
// statuses and output bytes. A test lays out recordings and list files in a ScratchFolder, starts
// the program there and compares standard error with text put together largely by Written and
// Skipped, so the order of lines counts as well as their wording. Later runs in a test build on
// what earlier ones left: the outputs and their JSON records decide what --skip-existing does.
// Moving a run or a file change within a test therefore changes what it checks. This helper also
// makes the parent folders, for names such as raw/day1/a.kdr.
void WriteSample(const ScratchFolder& folder, const std::string& name, std::uint64_t seed) {
  gen::RecordingPlan plan = gen::SampleRecording();
  plan.seconds = 2;
  plan.seed = seed;
  std::string error;
  fs::create_directories(fs::path(folder.Path(name)).parent_path());
  ASSERT_TRUE(gen::WriteRecording(plan, folder.Path(name), error)) << error;
}

// Both paths appear as the program was given or derived them, relative to the scratch folder, not
// as full paths.
std::string Written(const std::string& input, const std::string& output) {
  return input + ": Output file written as " + output + ".\n";
}

// stem is the output's path without its extension, because the message names two files by it:
// "a-aligned" gives a-aligned.kdr and its record a-aligned.json.
std::string Skipped(const std::string& input, const std::string& stem) {
  return input + ": already converted into " + stem + ".kdr with these settings (its record " + stem +
         ".json matches); skipped.\n";
}

TEST(FilesFrom, ListsAddToTheFileArgumentsInTheirOrder) {
  ScratchFolder folder;
  // Four recordings, of which the first run names three; r2.kdr is there to show that a file left
  // out of the list is left alone.
  for (int i = 1; i <= 4; ++i) WriteSample(folder, "r" + std::to_string(i) + ".kdr", static_cast<std::uint64_t>(i));
  WriteText(folder.Path("list.txt"), "r3.kdr\n\nr1.kdr\n");
  // The file argument comes first, then the list in its own order, not sorted: r4, r3, r1. The
  // blank line in the list counts as no file, so the total is 3.
  ProgramRun run = RunKdrAlign(folder, {"r4.kdr", "--files-from", "list.txt"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, Written("r4.kdr", "r4-aligned.kdr") + Written("r3.kdr", "r3-aligned.kdr") +
                         Written("r1.kdr", "r1-aligned.kdr") + "3 of 3 files were processed successfully.\n");
  EXPECT_FALSE(FileExists(folder.Path("r2-aligned.kdr")));

  // From standard input, NUL-separated.
  WriteText(folder.Path("list0"), std::string("r2.kdr\0r1.kdr\0", 14));
  // "-" reads the list from standard input, which ReadingFrom supplies from list0. That file holds
  // two names of 6 bytes with a NUL after each, 14 bytes in all; the length is given because a
  // plain C string would end at the first NUL.
  run = RunKdrAlign(folder, {"--files-from", "-", "--null", "-q"}, ReadingFrom("list0"));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, Written("r2.kdr", "r2-aligned.kdr") + Written("r1.kdr", "r1-aligned.kdr") +
                         "2 of 2 files were processed successfully.\n");
  // The same recording gives the same bytes however it was named.
  fs::create_directory(folder.Path("again"));
  run = RunKdrAlign(folder, {"-o", "again/r1.kdr", "r1.kdr"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(ReadBytes(folder.Path("again/r1.kdr")) == ReadBytes(folder.Path("r1-aligned.kdr")));
}

TEST(FilesFrom, UsageErrorsNameTheListOrTheFolder) {
  ScratchFolder folder;
  WriteSample(folder, "r.kdr", 1);
  // Blank lines alone make a list that names no file, which is an error and not an empty batch
  // that succeeds.
  WriteText(folder.Path("empty.txt"), "\n\n");
  // Five characters and a NUL, 6 bytes. Read without --null, such a list must draw the hint to add
  // that option.
  WriteText(folder.Path("nul.txt"), std::string("r.kdr\0", 6));
  WriteText(folder.Path("file"), "x");
  // Each row pairs the arguments with a part of the message they must cause. Short parts such as
  // "excludes" leave the rest of the wording free.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"--files-from", "missing.txt"}, "--files-from missing.txt: can't be opened (No such file or directory)"},
      {{"--files-from", "."}, "--files-from .: is a folder, not a list of files"},
      {{"--files-from", "empty.txt"}, "--files-from empty.txt: the list names no file"},
      {{"--files-from", "nul.txt"}, "add --null"},
      {{"--null", "r.kdr"}, "--null requires --files-from"},
      {{"--output-dir", "none", "r.kdr"}, "--output-dir none: does not exist; create it first"},
      {{"--output-dir", "file", "r.kdr"}, "--output-dir file: is not a folder"},
      {{"--output-dir", ".", "-o", "x.kdr", "r.kdr"}, "excludes"},
      {{"--skip-existing", "--no-record", "r.kdr"}, "--skip-existing needs the records"},
      {{"--parallel-files", "0", "r.kdr"}, "--parallel-files"},
  };
  for (const auto& [args, message] : cases) {
    const ProgramRun run = RunKdrAlign(folder, args);
    EXPECT_EQ(run.exitCode, 2) << ::testing::PrintToString(args);
    // The program's name must open the message, while the row's text may stand anywhere in it.
    EXPECT_EQ(run.err.rfind("kdr-align: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    // The folder is shared by all rows, so an output written by one would fail the rows after it
    // too.
    EXPECT_FALSE(FileExists(folder.Path("r-aligned.kdr")));
    EXPECT_FALSE(FileExists(folder.Path("x.kdr")));
  }
}

TEST(OutputDir, OutputsAndRecordsGoThereAndInputFoldersStayUntouched) {
  ScratchFolder folder;
  WriteSample(folder, "raw/day1/a.kdr", 1);
  WriteSample(folder, "raw/day2/b.kdr", 2);
  WriteSample(folder, "raw/day2/a.kdr", 3);
  fs::create_directory(folder.Path("out"));
  // Without write permission no file can be created in raw/day1, so a record or temporary file put
  // beside the input would make that conversion fail. A run as root is not held back by this; the
  // listing of the folders below still applies.
  fs::permissions(folder.Path("raw/day1"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // Output names come from the file name without its folder, so raw/day1/a.kdr and raw/day2/a.kdr
  // both lead to out/a-aligned.kdr. The first in the batch keeps the name and the later one fails,
  // which makes the exit status 1.
  const ProgramRun run = RunKdrAlign(folder, {"--output-dir", "out", "raw/day1/a.kdr", "raw/day2/b.kdr", "raw/day2/a.kdr"});
  // Given back right after the run, before the checks, because deleting the folder's files needs
  // write permission as well.
  fs::permissions(folder.Path("raw/day1"), fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(run.exitCode, 1);
  // The second a.kdr would meet the first under the same name: refused.
  EXPECT_EQ(run.err, Written("raw/day1/a.kdr", "out/a-aligned.kdr") + Written("raw/day2/b.kdr", "out/b-aligned.kdr") +
                         "raw/day2/a.kdr: Error: the output file out/a-aligned.kdr is also the output of "
                         "raw/day1/a.kdr, earlier in this batch - not converted!\n"
                         "2 of 3 files were processed successfully.\n");
  // This must come before the run beside the input further down, which writes into raw/day2. The
  // search for "aligned" covers the whole path, so the scratch folder's own name must not contain
  // that word.
  for (const char* day : {"raw/day1", "raw/day2"}) {
    for (const auto& entry : fs::directory_iterator(folder.Path(day))) {
      EXPECT_EQ(entry.path().extension(), ".kdr") << entry.path();
      EXPECT_EQ(entry.path().string().find("aligned"), std::string::npos) << entry.path();
    }
  }
  EXPECT_TRUE(FileExists(folder.Path("out/a-aligned.json")));
  EXPECT_TRUE(FileExists(folder.Path("out/b-aligned.json")));
  // The bytes are those of a conversion beside the input.
  const ProgramRun beside = RunKdrAlign(folder, {"-q", "raw/day2/b.kdr"});
  EXPECT_EQ(beside.exitCode, 0) << beside.err;
  EXPECT_TRUE(ReadBytes(folder.Path("out/b-aligned.kdr")) == ReadBytes(folder.Path("raw/day2/b-aligned.kdr")));
  const std::string record = ReadText(folder.Path("out/b-aligned.json"));
  // The record holds the output's path as folder.Path gives it, not the relative "out/..." from
  // the command line.
  EXPECT_NE(record.find("\"path\": \"" + folder.Path("out/b-aligned.kdr") + "\""), std::string::npos);
}

// A file named more than once (by the same path or another) is converted once;
// each repeat gets a note and is not counted, so reruns of such a batch succeed.
TEST(RepeatedFiles, AreConvertedOnceWithANoteAndRerunsSucceed) {
  ScratchFolder folder;
  WriteSample(folder, "a.kdr", 1);
  WriteSample(folder, "b.kdr", 2);
  // sub has to exist, since the system resolves "sub/../a.kdr" one step at a time.
  fs::create_directory(folder.Path("sub"));
  WriteText(folder.Path("list.txt"), "b.kdr\nsub/../a.kdr\n");
  // Six names for two recordings: four arguments and two lines of the list. The four repeats each
  // give a note, worded "named again" for the same spelling and "the same file as" for another.
  const std::vector<std::string> batch{"-q", "a.kdr", "b.kdr", "a.kdr", "./a.kdr", "--files-from", "list.txt"};
  // In batch order, and expected together after the lines of the conversions and before the
  // summary.
  const std::string notes = "a.kdr: named again in this batch; converted once.\n"
                            "./a.kdr: the same file as a.kdr, earlier in this batch; converted once.\n"
                            "b.kdr: named again in this batch; converted once.\n"
                            "sub/../a.kdr: the same file as a.kdr, earlier in this batch; converted once.\n";
  ProgramRun run = RunKdrAlign(folder, batch);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, Written("a.kdr", "a-aligned.kdr") + Written("b.kdr", "b-aligned.kdr") + notes +
                         "2 of 2 files were processed successfully.\n");
  const std::vector<std::uint8_t> first = ReadBytes(folder.Path("a-aligned.kdr"));

  // Converts both again over the existing outputs: a repeat must not be taken for a second input
  // that wants the same output, which would fail the batch.
  run = RunKdrAlign(folder, batch);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> args = batch;
  // The same batch, now skipping. The notes stay the same, and the summary counts 2 files, not 6.
  args.insert(args.begin(), "--skip-existing");
  run = RunKdrAlign(folder, args);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, Skipped("a.kdr", "a-aligned") + Skipped("b.kdr", "b-aligned") + notes +
                         "2 of 2 files were skipped (already converted).\n");
  // Covers the second conversion as well as the skipping run: neither may have changed the bytes.
  EXPECT_TRUE(ReadBytes(folder.Path("a-aligned.kdr")) == first);

  // Parallel files give the same messages.
  args.insert(args.begin(), {"--parallel-files", "3"});
  const ProgramRun parallel = RunKdrAlign(folder, args);
  EXPECT_EQ(parallel.exitCode, 0);
  // run holds the skipping run by now, so this compares like with like.
  EXPECT_EQ(parallel.err, run.err);
}

// The summary of a batch says how many files were skipped, only when some were.
TEST(SkipExistingSummary, CountsTheSkippedFiles) {
  ScratchFolder folder;
  // All three come from the same plan and seed, yet none may be reported as a repeat: repeats are
  // told by the file, not by what it contains.
  for (const char* name : {"a", "b", "c"}) WriteSample(folder, std::string(name) + ".kdr", 3);
  // Leaves an output and a record for a.kdr alone, so the batch below finds one file to skip and
  // two to convert.
  ASSERT_EQ(RunKdrAlign(folder, {"-q", "a.kdr"}).exitCode, 0);
  const std::vector<std::string> batch{"-q", "--skip-existing", "a.kdr", "b.kdr", "c.kdr"};
  ProgramRun run = RunKdrAlign(folder, batch);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // A skipped file counts as processed: 1 skipped and 2 converted make "3 of 3".
  EXPECT_EQ(run.err, Skipped("a.kdr", "a-aligned") + Written("b.kdr", "b-aligned.kdr") +
                         Written("c.kdr", "c-aligned.kdr") +
                         "3 of 3 files were processed successfully; 1 of them was skipped (already converted).\n");
  // The run before gave b.kdr and c.kdr their records, so nothing is left to convert and the
  // summary takes its shorter form.
  run = RunKdrAlign(folder, batch);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, Skipped("a.kdr", "a-aligned") + Skipped("b.kdr", "b-aligned") + Skipped("c.kdr", "c-aligned") +
                         "3 of 3 files were skipped (already converted).\n");
  // A failed file beside skipped ones.
  run = RunKdrAlign(folder, {"-q", "--skip-existing", "a.kdr", "missing.kdr", "c.kdr"});
  EXPECT_EQ(run.exitCode, 1);
  // Both successes are skips here, so the count of processed files and the count of skipped ones
  // are both 2, and the failure shows in "of 3" and the exit status.
  EXPECT_EQ(run.err, Skipped("a.kdr", "a-aligned") + "missing.kdr: Can't open KDR file! (No such file or directory)\n" +
                         Skipped("c.kdr", "c-aligned") +
                         "2 of 3 files were processed successfully; 2 of them were skipped (already converted).\n");
}

// What is changed after a first conversion, and what a run with --skip-existing
// then says about the file ("" when it converts without comment).
struct SkipCase {
  const char* name;
  // Runs between the first conversion and the second, on the folder that holds rec.kdr and the
  // outputs in out.
  std::function<void(const ScratchFolder&)> change;
  // Options added to the runs after the change; the first conversion always uses the defaults.
  std::vector<std::string> args;
  std::string reason;  // empty: the file is skipped
};

// Lets GoogleTest show the row by name; the struct holds a std::function, which has no readable
// form.
void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.name; }

class SkipExisting : public ::testing::TestWithParam<SkipCase> {};

// Three runs: one makes the output and its record, the second must skip or convert again as the
// row says, and the third must skip after a new conversion. The exit status stays 0 throughout,
// since a stale or damaged record is a reason to convert, not a failure.
TEST_P(SkipExisting, SkipsOnlyWhatIsDoneWithTheseSettings) {
  const SkipCase& c = GetParam();
  ScratchFolder folder;
  WriteSample(folder, "rec.kdr", 7);
  fs::create_directory(folder.Path("out"));
  const ProgramRun first = RunKdrAlign(folder, {"-q", "--output-dir", "out", "rec.kdr"});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  c.change(folder);
  // Taken after the change, so that a row which alters the output itself does not have its own
  // edit mistaken for the program's.
  struct stat before {};
  // False for the row that removes the output; before then holds nothing to compare with.
  const bool outputThere = ::stat(folder.Path("out/rec-aligned.kdr").c_str(), &before) == 0;

  std::vector<std::string> args{"-q", "--skip-existing", "--output-dir", "out"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  args.push_back("rec.kdr");
  const ProgramRun again = RunKdrAlign(folder, args);
  EXPECT_EQ(again.exitCode, 0) << again.err;
  struct stat after {};
  ASSERT_EQ(::stat(folder.Path("out/rec-aligned.kdr").c_str(), &after), 0);
  if (c.reason.empty()) {
    EXPECT_EQ(again.err, Skipped("rec.kdr", "out/rec-aligned"));
    ASSERT_TRUE(outputThere);
    // The inode number shows a file put in the output's place, and the modification time one
    // written in place.
    EXPECT_EQ(after.st_ino, before.st_ino) << "a skipped output is left alone";
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    return;
  }
  EXPECT_NE(again.err.find(c.reason), std::string::npos) << again.err;
  EXPECT_NE(again.err.find(Written("rec.kdr", "out/rec-aligned.kdr")), std::string::npos) << again.err;
  if (outputThere) {
    // A new inode means that the output was replaced by a new file; writing over the old one in
    // place would keep the number and fail here.
    EXPECT_NE(after.st_ino, before.st_ino) << "the output was written again";
  }
  // Once converted again, a further run skips it.
  const ProgramRun third = RunKdrAlign(folder, args);
  EXPECT_EQ(third.exitCode, 0);
  EXPECT_EQ(third.err, Skipped("rec.kdr", "out/rec-aligned"));
}

const auto kNothing = [](const ScratchFolder&) {};

INSTANTIATE_TEST_SUITE_P(
    Cases, SkipExisting,
    ::testing::Values(
        SkipCase{"Unchanged", kNothing, {}, ""},
        // The listed channels are exactly those the default selection aligns.
        SkipCase{"SameChannelsListed", kNothing, {"--channels", "1-4,9-12"}, ""},
        SkipCase{"OtherPreset", kNothing, {"--preset", "3"}, "was made with other settings or channels"},
        SkipCase{"OtherChannels", kNothing, {"--channels", "1,2"}, "was made with other settings or channels"},
        SkipCase{"InputReplaced", [](const ScratchFolder& f) { WriteSample(f, "rec.kdr", 8); }, {},
                 "was made from another input"},
        SkipCase{"InputGrew",
                 [](const ScratchFolder& f) {
                   // One byte more at the end and the rest untouched: even so the input must no
                   // longer match the record.
                   std::vector<std::uint8_t> bytes = ReadBytes(f.Path("rec.kdr"));
                   bytes.push_back(0);
                   ::zentrel::testing::WriteAll(f.Path("rec.kdr"), bytes);
                 },
                 {}, "was made from another input"},
        SkipCase{"RecordDamaged", [](const ScratchFolder& f) { WriteText(f.Path("out/rec-aligned.json"), "{\"for"); },
                 {}, "the record out/rec-aligned.json can't be used (not a JSON record"},
        SkipCase{"RecordMissing", [](const ScratchFolder& f) { fs::remove(f.Path("out/rec-aligned.json")); }, {},
                 "the output out/rec-aligned.kdr is there without its record out/rec-aligned.json; converting it "
                 "again."},
        SkipCase{"OutputMissing", [](const ScratchFolder& f) { fs::remove(f.Path("out/rec-aligned.kdr")); }, {},
                 "the record out/rec-aligned.json is there but not its output out/rec-aligned.kdr"},
        SkipCase{"OutputTruncated", [](const ScratchFolder& f) { fs::resize_file(f.Path("out/rec-aligned.kdr"), 100); },
                 {}, "the output out/rec-aligned.kdr is not the one its record out/rec-aligned.json describes"},
        // The same size, other bytes: only the output's hash tells.
        SkipCase{"OutputChangedInPlace",
                 [](const ScratchFolder& f) {
                   std::vector<std::uint8_t> bytes = ReadBytes(f.Path("out/rec-aligned.kdr"));
                   // Flips a single bit in the middle of the file, so the size stays as recorded.
                   bytes[bytes.size() / 2] ^= 1;
                   ::zentrel::testing::WriteAll(f.Path("out/rec-aligned.kdr"), bytes);
                 },
                 {}, "the output out/rec-aligned.kdr is not the one its record out/rec-aligned.json describes (XXH3-128 "},
        // Another preset gives an output of the same size; written without a
        // record, it takes the earlier record with it.
        SkipCase{"OutputOfOtherSettingsWrittenWithoutARecord",
                 [](const ScratchFolder& f) {
                   ASSERT_EQ(RunKdrAlign(f, {"-q", "--preset", "3", "--no-record", "--output-dir", "out", "rec.kdr"}).exitCode,
                             0);
                 },
                 {}, "the output out/rec-aligned.kdr is there without its record out/rec-aligned.json"}),
    [](const ::testing::TestParamInfo<SkipCase>& tested) { return std::string(tested.param.name); });

// Several files at once give the bytes and the messages of one file at a time.
TEST(ParallelFiles, SameOutputsAndMessagesInListOrder) {
  // The list has 11 names: nine recordings, missing.kdr after the fifth and bad.kdr at the end.
  // The failures lie among and after good files, so a message out of turn would show.
  ScratchFolder folder;
  std::string list;
  for (int i = 0; i < 9; ++i) {
    const std::string name = "r" + std::to_string(i) + ".kdr";
    WriteSample(folder, name, static_cast<std::uint64_t>(100 + i));
    list += name + "\n";
    if (i == 4) list += "missing.kdr\n";
  }
  WriteText(folder.Path("bad.kdr"), "not a recording at all");
  list += "bad.kdr\n";
  WriteText(folder.Path("list.txt"), list);
  fs::create_directory(folder.Path("one"));
  fs::create_directory(folder.Path("many"));
  // The run one file at a time sets the standard for the parallel one. With channels 1,5,17 a
  // recording gives several lines, two notes and the line on its output, so lines of different
  // files mixed together would be noticed.
  const ProgramRun one = RunKdrAlign(folder, {"--channels", "1,5,17", "--files-from", "list.txt", "--output-dir", "one"});
  EXPECT_EQ(one.exitCode, 1);
  const ProgramRun many = RunKdrAlign(
      folder, {"--channels", "1,5,17", "--files-from", "list.txt", "--output-dir", "many", "--parallel-files", "4"});
  EXPECT_EQ(many.exitCode, 1);
  // The two runs differ in the folder's name alone, so each "one/" becomes "many/" before
  // comparing. The search goes on from the replaced spot and still moves forward, because "many/"
  // does not contain "one/".
  auto expected = one.err;
  for (std::size_t at = expected.find("one/"); at != std::string::npos; at = expected.find("one/", at)) {
    expected.replace(at, 4, "many/");
  }
  EXPECT_EQ(many.err, expected);
  EXPECT_NE(many.err.find("missing.kdr: Can't open KDR file! (No such file or directory)\n"), std::string::npos) << many.err;
  EXPECT_NE(many.err.find("9 of 11 files were processed successfully.\n"), std::string::npos) << many.err;
  // Equal messages do not prove equal files, so each pair of outputs is compared as well.
  for (int i = 0; i < 9; ++i) {
    const std::string name = "r" + std::to_string(i) + "-aligned.kdr";
    EXPECT_TRUE(ReadBytes(folder.Path("many/" + name)) == ReadBytes(folder.Path("one/" + name))) << name;
  }
  // Skipping works the same way across threads.
  const ProgramRun rerun = RunKdrAlign(folder, {"-q", "--channels", "1,5,17", "--files-from", "list.txt", "--output-dir", "many",
                                      "--parallel-files", "3", "--skip-existing"});
  // The nine good files are skipped, but missing.kdr and bad.kdr fail again.
  EXPECT_EQ(rerun.exitCode, 1);
  std::string skipped;
  for (int i = 0; i < 9; ++i) {
    // A skipped file gives just this one line: the notes on channels 5 and 17 are not repeated.
    skipped += Skipped("r" + std::to_string(i) + ".kdr", "many/r" + std::to_string(i) + "-aligned");
    if (i == 4) skipped += "missing.kdr: Can't open KDR file! (No such file or directory)\n";
  }
  // Compares the beginning only, through r8.kdr; the message for bad.kdr and the summary come
  // after it and are left open.
  EXPECT_EQ(rerun.err.substr(0, skipped.size()), skipped);
}

}  // namespace
}  // namespace zentrel::test
