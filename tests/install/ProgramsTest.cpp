// Every program answers --version with the one project version, and --help
// without a display; the window's own options are checked before it opens.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"

namespace {

using zentrel::test::ProgramRun;
using zentrel::test::RunOptions;

// Runs program with no display, as from a terminal without one: standard output
// and standard error together in out.
ProgramRun RunWithoutDisplay(const std::string& program, const std::vector<std::string>& args,
                             const std::vector<std::string>& environment = {}) {
  RunOptions options;
  options.removedEnvironment = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  options.environment = environment;
  options.errorIntoOutput = true;
  // A window that waits for a click would hang the test instead of failing it.
  options.limitSeconds = 60;
  return zentrel::test::RunProgram(program, args, ".", options);
}

struct Program {
  const char* name;
  const char* path;
};

const Program kPrograms[] = {
    {"kdr-align", KDR_ALIGN_PATH},
    {"kdr-gen", KDR_GEN_PATH},
#ifdef ZENTREL_PATH
    {"zentrel", ZENTREL_PATH},
#endif
};

TEST(Programs, EachShowsTheProjectVersion) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    const ProgramRun output = RunWithoutDisplay(program.path, {"--version"});
    EXPECT_EQ(output.exitCode, 0);
    EXPECT_EQ(output.out, std::string(program.name) + " " + ZENTREL_TEST_VERSION + "\n");
  }
}

TEST(Programs, EachPrintsItsHelpWithoutADisplay) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    const ProgramRun output = RunWithoutDisplay(program.path, {"--help"});
    const std::string& text = output.out;
    EXPECT_EQ(output.exitCode, 0);
    EXPECT_NE(text.find("Usage:"), std::string::npos) << text;
    EXPECT_NE(text.find("--version"), std::string::npos) << text;
    // In plain words, with the sections the manual page is made from.
    EXPECT_NE(text.find("\nExit status:\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nExamples:\n"), std::string::npos) << text;
    for (const char* notation : {" INT", ":INT", " FLOAT", " TEXT", "Excludes:", "Needs:", " in ["}) {
      EXPECT_EQ(text.find(notation), std::string::npos) << notation << " in\n" << text;
    }
  }
}

// kdr-align's completion in a bash without the bash-completion package (whose
// helpers it uses when they are loaded): Tab completes without an error.
TEST(Programs, TheCompletionWorksWithoutTheBashCompletionPackage) {
  char folder[] = "/tmp/zentrel-completion-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  for (const char* name : {"/rec.kdr", "/notes.txt"}) std::ofstream(std::string(folder) + name).flush();
  struct Case {
    const char* words;  // the words typed, the last one being completed
    const char* expected;
  };
  const Case cases[] = {
      {"--heads", "--headstage\n"},
      {"--headstage v", "vlsi\n"},
      {"--preset 1", "1\n10\n11\n"},
      {"r", "rec.kdr\n"},
      {"--settings n", "notes.txt\n"},
  };
  const std::string script = std::string(folder) + "/complete.sh";
  {
    std::ofstream out(script);
    out << "cd \"$(dirname \"$0\")\"\n"
        << "source " << COMPLETION_PATH << "\n"
        << "COMP_WORDS=(kdr-align $1)\n"
        << "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
        << "_kdr_align " << KDR_ALIGN_PATH << " \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD - 1]}\"\n"
        << "printf '%s\\n' \"${COMPREPLY[@]}\" | sort\n";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    const ProgramRun output = RunWithoutDisplay("bash", {"--norc", "--noprofile", script, c.words});
    EXPECT_EQ(output.exitCode, 0) << output.out;
    EXPECT_EQ(output.out, c.expected);
  }
  std::filesystem::remove_all(folder);
}

#ifdef ZENTREL_PATH
TEST(Programs, TheWindowRefusesAnUnknownOption) {
  const ProgramRun output = RunWithoutDisplay(ZENTREL_PATH, {"--bogus"}, {"QT_QPA_PLATFORM=offscreen"});
  EXPECT_EQ(output.exitCode, 2);
  EXPECT_NE(output.out.find("zentrel: unknown option --bogus"), std::string::npos) << output.out;
}

TEST(Programs, TheWindowLoadsAFileNamedOnItsCommandLineAndClosesWhenAsked) {
  char folder[] = "/tmp/zentrel-programs-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string recording = std::string(folder) + "/rec.kdr";
  ASSERT_EQ(RunWithoutDisplay(KDR_GEN_PATH, {"--preset", "small", "--seconds", "1", "-o", recording}).exitCode, 0);
  // Qt's own options pass through; the exit status says the file loaded.
  const ProgramRun loaded = RunWithoutDisplay(ZENTREL_PATH, {"-platform", "offscreen", "--exit-after-load", recording});
  EXPECT_EQ(loaded.exitCode, 0) << loaded.out;
  // Loading converts nothing.
  EXPECT_FALSE(std::filesystem::exists(std::string(folder) + "/rec-aligned.kdr"));
  // A file that cannot be loaded: the message on standard error, status 1, and no
  // box waiting for a click.
  const ProgramRun missing = RunWithoutDisplay(
      ZENTREL_PATH, {"-platform", "offscreen", "--exit-after-load", std::string(folder) + "/missing.kdr"});
  EXPECT_EQ(missing.exitCode, 1) << missing.out;
  EXPECT_NE(missing.out.find("zentrel: Can't open KDR file!"), std::string::npos) << missing.out;
  const ProgramRun noFile = RunWithoutDisplay(ZENTREL_PATH, {"-platform", "offscreen", "--exit-after-load"});
  EXPECT_EQ(noFile.exitCode, 2);
  EXPECT_NE(noFile.out.find("--exit-after-load needs a FILE"), std::string::npos) << noFile.out;
  std::filesystem::remove_all(folder);
}
#endif

}  // namespace
