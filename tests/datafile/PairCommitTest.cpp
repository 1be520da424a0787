// An output and its record put in place together: afterwards the two names hold
// the earlier pair or the new one, never one of each; a link at either name is
// replaced and what it led to is left alone; and temporaries that ended runs of
// this host left behind are swept away, those of others never.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <functional>
#include <vector>

#include "datafile/BinaryFile.h"
#include "datafile/PairCommit.h"
#include "tests/support/ScratchFiles.h"

namespace zentrel {
namespace {

namespace fs = std::filesystem;
using testing::ReadAll;
using testing::ScratchFolder;
using testing::WriteAll;

const std::vector<std::uint8_t> kEarlierOutput(4000, 0x11);
const std::vector<std::uint8_t> kEarlierRecord(300, 0x22);
const std::vector<std::uint8_t> kNewOutput(5000, 0x33);
const std::vector<std::uint8_t> kNewRecord(200, 0x44);
const std::vector<std::uint8_t> kElsewhere(100, 0x55);

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void Seal(const std::string& target, const std::vector<std::uint8_t>& bytes, SealedFile& sealed) {
  ASSERT_TRUE(platform::CreateTemporaryBeside(target, sealed.file, sealed.temporaryPath));
  sealed.target = target;
  ASSERT_TRUE(sealed.file.WriteAt(0, bytes.data(), bytes.size()));
  ASSERT_TRUE(sealed.file.SyncToDisk());
}

// What a name holds afterwards.
enum class Holds { kEarlier, kNew, kNothing, kFolder };

struct PairCase {
  const char* name;
  // Changes the earlier pair before the commit; false when the system cannot.
  std::function<bool(const ScratchFolder&)> prepare;
  bool withRecord;
  bool succeeds;
  Holds output;
  Holds record;
};

void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

void ExpectHolds(const std::string& path, Holds holds, const std::vector<std::uint8_t>& earlier,
                 const std::vector<std::uint8_t>& fresh) {
  SCOPED_TRACE(path);
  switch (holds) {
    case Holds::kEarlier:
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
      EXPECT_EQ(ReadAll(path), earlier);
      break;
    case Holds::kNew:
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << "a link was kept or followed";
      EXPECT_EQ(ReadAll(path), fresh);
      break;
    case Holds::kNothing:
      EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
      break;
    case Holds::kFolder:
      EXPECT_TRUE(fs::is_directory(fs::symlink_status(path)));
      break;
  }
}

class CommittedPair : public ::testing::TestWithParam<PairCase> {};

TEST_P(CommittedPair, HoldsTheEarlierPairOrTheNewOne) {
  const PairCase& c = GetParam();
  ScratchFolder scratch;
  const std::string output = scratch.Path("out.kdr");
  const std::string record = scratch.Path("out.json");
  WriteAll(output, kEarlierOutput);
  WriteAll(record, kEarlierRecord);
  fs::create_directory(scratch.Path("store"));
  WriteAll(scratch.Path("store/kept"), kElsewhere);
  if (c.prepare && !c.prepare(scratch)) GTEST_SKIP() << "no symbolic links here";
  const std::vector<std::string> before = Names(scratch.Folder());

  SealedFile newOutput;
  SealedFile newRecord;
  Seal(output, kNewOutput, newOutput);
  if (c.withRecord) Seal(record, kNewRecord, newRecord);
  std::string why;
  EXPECT_EQ(CommitPair(newOutput, c.withRecord ? &newRecord : nullptr, record, why), c.succeeds) << why;
  EXPECT_EQ(why.empty(), c.succeeds) << why;

  ExpectHolds(output, c.output, kEarlierOutput, kNewOutput);
  ExpectHolds(record, c.record, kEarlierRecord, kNewRecord);
  // What links led to is never written, and no temporary or lock stays.
  EXPECT_EQ(ReadAll(scratch.Path("store/kept")), kElsewhere);
  EXPECT_EQ(Names(scratch.Path("store")), std::vector<std::string>{"kept"});
  std::vector<std::string> expected = before;
  if (c.record == Holds::kNothing) expected.erase(std::find(expected.begin(), expected.end(), "out.json"));
  EXPECT_EQ(Names(scratch.Folder()), expected);
}

bool Replace(const std::string& path, const std::function<bool()>& make) {
  fs::remove(path);
  return make();
}

bool MakeFolder(const std::string& path) {
  fs::create_directory(path);
  WriteAll(path + "/inside", kElsewhere);
  return true;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommittedPair,
    ::testing::Values(
        PairCase{"BothReplaced", nullptr, true, true, Holds::kNew, Holds::kNew},
        PairCase{"WithoutARecordTheEarlierOneGoes", nullptr, false, true, Holds::kNew, Holds::kNothing},
        PairCase{"RecordNameIsAFolder",
                 [](const ScratchFolder& f) { return Replace(f.Path("out.json"), [&] { return MakeFolder(f.Path("out.json")); }); },
                 true, false, Holds::kEarlier, Holds::kFolder},
        PairCase{"OutputNameIsAFolder",
                 [](const ScratchFolder& f) { return Replace(f.Path("out.kdr"), [&] { return MakeFolder(f.Path("out.kdr")); }); },
                 true, false, Holds::kFolder, Holds::kEarlier},
        PairCase{"LinksAtBothNamesAreReplaced",
                 [](const ScratchFolder& f) {
                   return Replace(f.Path("out.kdr"),
                                  [&] { return testing::MakeSymlink(f.Path("store/kept"), f.Path("out.kdr")); }) &&
                          Replace(f.Path("out.json"),
                                  [&] { return testing::MakeSymlink(f.Path("store/gone"), f.Path("out.json")); });
                 },
                 true, true, Holds::kNew, Holds::kNew},
        PairCase{"ADanglingLinkIsReplacedToo",
                 [](const ScratchFolder& f) {
                   return Replace(f.Path("out.kdr"),
                                  [&] { return testing::MakeSymlink(f.Path("store/gone"), f.Path("out.kdr")); });
                 },
                 false, true, Holds::kNew, Holds::kNothing}),
    [](const ::testing::TestParamInfo<PairCase>& tested) { return std::string(tested.param.name); });

// A whole output whose name is a link, written through the file layer: the link
// is replaced as a name, as a rename replaces it; a dangling one is never written
// through.
TEST(WholeOutputName, ALinkIsReplacedNotFollowed) {
  for (const bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "dangling" : "to a file");
    ScratchFolder scratch;
    fs::create_directory(scratch.Path("store"));
    WriteAll(scratch.Path("store/kept"), kElsewhere);
    if (!testing::MakeSymlink(scratch.Path(dangling ? "store/gone" : "store/kept"), scratch.Path("out.kdr"))) {
      GTEST_SKIP() << "no symbolic links here";
    }
    OutputFile file;
    ASSERT_TRUE(file.CreateWhole(scratch.Path("out.kdr")));
    ASSERT_TRUE(file.Write(kNewOutput.data(), kNewOutput.size()));
    // Nothing reaches the name before the commit, not even through the link.
    EXPECT_FALSE(fs::exists(scratch.Path("store/gone")));
    ASSERT_TRUE(file.Commit());
    EXPECT_FALSE(fs::is_symlink(scratch.Path("out.kdr")));
    EXPECT_EQ(ReadAll(scratch.Path("out.kdr")), kNewOutput);
    EXPECT_EQ(ReadAll(scratch.Path("store/kept")), kElsewhere);
    EXPECT_EQ(Names(scratch.Path("store")), std::vector<std::string>{"kept"});
  }
}

#ifndef _WIN32
// This host's name as temporaries carry it.
std::string HostTag() {
  char name[256] = {};
  std::string host = ::gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string();
  for (char& c : host) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.') c = '_';
  }
  return host.empty() ? "host" : host;
}

// A process number that no process has now.
long EndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return static_cast<long>(child);
}

// A later run in the folder removes the temporaries of ended runs of this host,
// and nothing else: not those of another host (a node of the cluster may still
// be writing them), of a running process, or names that only look alike.
TEST(StaleTemporaries, OnlyThoseOfEndedRunsOfThisHostGo) {
  ScratchFolder scratch;
  const std::string host = HostTag();
  const std::string ended = std::to_string(EndedProcess());
  const std::string running = std::to_string(static_cast<long>(::getppid()));
  const std::vector<std::string> stale{"out.kdr.part-" + host + "-" + ended + "-17",
                                       "other.json.part-" + host + "-" + ended + "-5"};
  const std::vector<std::string> kept{"out.kdr.part-othernode-" + ended + "-17",
                                      "out.kdr.part-" + host + "-" + running + "-3",
                                      "out.kdr.part-" + ended + "-4",
                                      "out.kdr.part-" + host + "-" + ended + "-x",
                                      "notes.part-" + host + "-" + ended};
  for (const std::string& name : stale) WriteAll(scratch.Path(name), kElsewhere);
  for (const std::string& name : kept) WriteAll(scratch.Path(name), kElsewhere);

  OutputFile file;
  ASSERT_TRUE(file.CreateWhole(scratch.Path("out.kdr")));
  ASSERT_TRUE(file.Write(kNewOutput.data(), kNewOutput.size()));
  ASSERT_TRUE(file.Commit());

  std::vector<std::string> expected = kept;
  expected.push_back("out.kdr");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(scratch.Folder()), expected);
}
#endif

}  // namespace
}  // namespace zentrel
