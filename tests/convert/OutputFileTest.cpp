// The output file: its default name, the refusal to write over the input in any
// disguise, files that cannot be opened, and a disk that fills up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "KdrTestSupport.h"
#include "RecordingFeedback.h"
#include "convert/Converter.h"

namespace zentrel::test {
namespace {

// A name ending in ".kdr" (any case) loses those four characters; any other name
// keeps all of its own, and a folder's name is never cut.
TEST(OutputName, KdrEndingReplacedOtherNamesKeptWhole) {
  const struct {
    const char* input;
    const char* output;
  } cases[] = {
      {"/data/rat12/session.kdr", "/data/rat12/session-aligned.kdr"},
      {"SESSION.KDR", "SESSION-aligned.kdr"},
      {"day1.Kdr", "day1-aligned.kdr"},
      {"a.kdr", "a-aligned.kdr"},
      {".kdr", "-aligned.kdr"},
      {"recording.da", "recording.da-aligned.kdr"},
      {"recording", "recording-aligned.kdr"},
      {"sub/rec", "sub/rec-aligned.kdr"},
      {"/dev/stdin", "/dev/stdin-aligned.kdr"},
      {"rec.kdr.bak", "rec.kdr.bak-aligned.kdr"},
      {"rec_kdr", "rec_kdr-aligned.kdr"},
      {"abc", "abc-aligned.kdr"},
      {"", "-aligned.kdr"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Converter::AlignedPathFor(c.input), c.output) << c.input;
  }
}

std::string SmallFixture(const ScratchFolder& folder, const std::string& name) {
  gen::KdrBuilder builder;
  builder.AddSlowHeader(0, "A", 1000);
  builder.AddContinuousBlock(0, 0, TestSignal(100, 1));
  const std::string path = folder.Path(name);
  WriteFixture(builder, path);
  return path;
}

std::string RefusalOf(const std::string& input) {
  return "Error: the output file is the input file " + input + " - choose another output name!";
}

// Each way of naming the input as the output: the run fails before any file is
// opened for writing, and the input keeps every byte.
TEST(OutputName, InputIsNeverTheOutput) {
  ScratchFolder folder;
  const std::string input = SmallFixture(folder, "in.kdr");
  if (!zentrel::testing::MakeSymlink(input, folder.Path("link.kdr"))) GTEST_SKIP() << "no symbolic links here";
  std::filesystem::create_hard_link(input, folder.Path("hard.kdr"));
  const std::vector<std::uint8_t> before = ReadBytes(input);
  const std::string names[] = {input, folder.Path("link.kdr"), folder.Path("hard.kdr"),
                               folder.Path("./sub/../in.kdr")};
  std::filesystem::create_directory(folder.Path("sub"));
  for (const std::string& output : names) {
    RecordingFeedback feedback;
    Converter converter(feedback);
    ASSERT_EQ(converter.LoadFile(input), 0);
    converter.SetOutputPath(output);
    EXPECT_EQ(converter.ConvertFile(false), -1) << output;
    EXPECT_EQ(feedback.messages, std::vector<std::string>{RefusalOf(input)}) << output;
    EXPECT_TRUE(ReadBytes(input) == before) << output;
  }
}

// The default name can be the input too, through a symbolic link.
TEST(OutputName, DefaultNameLinkedToTheInput) {
  ScratchFolder folder;
  const std::string input = SmallFixture(folder, "in.kdr");
  if (!zentrel::testing::MakeSymlink(input, folder.Path("in-aligned.kdr"))) GTEST_SKIP() << "no symbolic links here";
  const std::vector<std::uint8_t> before = ReadBytes(input);
  RecordingFeedback feedback;
  Converter converter(feedback);
  ASSERT_EQ(converter.LoadFile(input), 0);
  EXPECT_EQ(converter.ConvertFile(false), -1);
  EXPECT_EQ(feedback.messages, std::vector<std::string>{RefusalOf(input)});
  EXPECT_TRUE(ReadBytes(input) == before);
}

// A missing input named as its own output: nothing is created.
TEST(OutputName, MissingInputAsItsOwnOutputCreatesNothing) {
  ScratchFolder folder;
  const std::string input = folder.Path("missing.kdr");
  RecordingFeedback feedback;
  Converter converter(feedback);
  converter.SetInputPath(input);
  converter.SetOutputPath(folder.Path("./missing.kdr"));
  EXPECT_EQ(converter.ConvertFile(false), -1);
  EXPECT_EQ(feedback.messages, std::vector<std::string>{RefusalOf(input)});
  EXPECT_FALSE(FileExists(input));
}

TEST(OutputFile, OutputThatCannotBeCreated) {
  ScratchFolder folder;
  const std::string input = SmallFixture(folder, "in.kdr");
  RecordingFeedback feedback;
  Converter converter(feedback);
  ASSERT_EQ(converter.LoadFile(input), 0);
  converter.SetOutputPath(folder.Path("no/such/folder/out.kdr"));
  EXPECT_EQ(converter.ConvertFile(false), -1);
  EXPECT_EQ(feedback.messages, std::vector<std::string>{"Can't open output file!"});
}

// The output is only named once the run succeeded: an input that cannot be opened
// leaves no output, and an earlier output as it was.
TEST(OutputFile, InputThatCannotBeOpenedLeavesNoOutput) {
  ScratchFolder folder;
  RecordingFeedback feedback;
  Converter converter(feedback);
  converter.SetInputPath(folder.Path("gone.kdr"));
  EXPECT_EQ(converter.ConvertFile(false), -1);
  EXPECT_EQ(feedback.messages, std::vector<std::string>{"Can't open KDR file!"});
  EXPECT_EQ(converter.OutputPath(), folder.Path("gone-aligned.kdr"));
  EXPECT_FALSE(FileExists(converter.OutputPath()));
  EXPECT_TRUE(std::filesystem::is_empty(folder.Folder()));
}

TEST(OutputFile, ExistingOutputIsOverwritten) {
  ScratchFolder folder;
  const std::string input = SmallFixture(folder, "in.kdr");
  const std::string output = folder.Path("in-aligned.kdr");
  {
    std::vector<std::uint8_t> junk(100000, 0xee);
    std::FILE* file = std::fopen(output.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(junk.data(), 1, junk.size(), file);
    std::fclose(file);
  }
  RecordingFeedback feedback;
  Converter converter(feedback);
  ASSERT_EQ(LoadAndConvert(converter, input, true), 0);
  EXPECT_EQ(ReadBytes(output).size(), 7504u + 296u + 16u + 200u);
}

TEST(OutputFile, EmptyInputPathDoesNothing) {
  RecordingFeedback feedback;
  Converter converter(feedback);
  converter.ResetFileState();
  EXPECT_EQ(converter.ConvertFile(false), -1);
  EXPECT_TRUE(feedback.events.empty());
  EXPECT_FALSE(FileExists("-aligned.kdr"));
}

// /dev/full accepts the file but fails every write that reaches it.
TEST(OutputFile, FullDiskFailsTheRunNamingTheOutput) {
  if (access("/dev/full", W_OK) != 0) {
    GTEST_SKIP() << "no /dev/full here";
  }
  ScratchFolder folder;
  gen::KdrBuilder builder;
  builder.AddSlowHeader(0, "A", 1000);
  for (std::uint32_t b = 0; b < 40; ++b) {
    builder.AddContinuousBlock(0, b * 80000, TestSignal(2000, static_cast<int>(b)));
  }
  const std::string input = folder.Path("in.kdr");
  WriteFixture(builder, input);
  RecordingFeedback feedback;
  Converter converter(feedback);
  ASSERT_EQ(converter.LoadFile(input), 0);
  converter.SetOutputPath("/dev/full");
  EXPECT_EQ(converter.ConvertFile(false), -1);
  ASSERT_EQ(feedback.messages.size(), 1u);
  EXPECT_EQ(feedback.messages[0],
            "Error: can't write the output file /dev/full (is the disk full?) - can't continue!");
  for (const auto& samples : converter.State().channelSamples) {
    EXPECT_TRUE(samples.empty());
  }
}

}  // namespace
}  // namespace zentrel::test
