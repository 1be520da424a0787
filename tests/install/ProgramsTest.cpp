// Every program answers --version with the one project version, and --help
// without a display; the window's own options are checked before it opens.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <fstream>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Output {
  int status = -1;
  std::string text;  // standard output and standard error together
};

// Runs command in a shell with no display, as from a terminal without one.
Output RunShell(const std::string& command) {
  const std::string line = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + command + " 2>&1";
  Output output;
  FILE* pipe = popen(line.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "can't run " << command;
    return output;
  }
  std::array<char, 4096> buffer{};
  std::size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
    output.text.append(buffer.data(), got);
  }
  const int status = pclose(pipe);
  output.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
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
    const Output output = RunShell(std::string(program.path) + " --version");
    EXPECT_EQ(output.status, 0);
    EXPECT_EQ(output.text, std::string(program.name) + " " + ZENTREL_TEST_VERSION + "\n");
  }
}

TEST(Programs, EachPrintsItsHelpWithoutADisplay) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    const Output output = RunShell(std::string(program.path) + " --help");
    EXPECT_EQ(output.status, 0);
    EXPECT_NE(output.text.find("Usage:"), std::string::npos) << output.text;
    EXPECT_NE(output.text.find("--version"), std::string::npos) << output.text;
    // In plain words, with the sections the manual page is made from.
    EXPECT_NE(output.text.find("\nExit status:\n"), std::string::npos) << output.text;
    EXPECT_NE(output.text.find("\nExamples:\n"), std::string::npos) << output.text;
    for (const char* notation : {" INT", ":INT", " FLOAT", " TEXT", "Excludes:", "Needs:", " in ["}) {
      EXPECT_EQ(output.text.find(notation), std::string::npos) << notation << " in\n" << output.text;
    }
  }
}

// kdr-align's completion in a bash without the bash-completion package (whose
// helpers it uses when they are loaded): Tab completes without an error.
TEST(Programs, TheCompletionWorksWithoutTheBashCompletionPackage) {
  char folder[] = "/tmp/zentrel-completion-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  RunShell(std::string("touch ") + folder + "/rec.kdr " + folder + "/notes.txt");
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
    const Output output = RunShell("bash --norc --noprofile " + script + " '" + c.words + "'");
    EXPECT_EQ(output.status, 0) << output.text;
    EXPECT_EQ(output.text, c.expected);
  }
  RunShell(std::string("rm -rf ") + folder);
}

#ifdef ZENTREL_PATH
TEST(Programs, TheWindowRefusesAnUnknownOption) {
  const Output output = RunShell("QT_QPA_PLATFORM=offscreen " + std::string(ZENTREL_PATH) + " --bogus");
  EXPECT_EQ(output.status, 2);
  EXPECT_NE(output.text.find("zentrel: unknown option --bogus"), std::string::npos) << output.text;
}

TEST(Programs, TheWindowLoadsAFileNamedOnItsCommandLineAndClosesWhenAsked) {
  char folder[] = "/tmp/zentrel-programs-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string recording = std::string(folder) + "/rec.kdr";
  ASSERT_EQ(RunShell(std::string(KDR_GEN_PATH) + " --preset small --seconds 1 -o " + recording).status, 0);
  // Qt's own options pass through; the exit status says the file loaded.
  const Output loaded =
      RunShell("timeout 60 " + std::string(ZENTREL_PATH) + " -platform offscreen --exit-after-load " + recording);
  EXPECT_EQ(loaded.status, 0) << loaded.text;
  // Loading converts nothing.
  EXPECT_EQ(RunShell("test -e " + std::string(folder) + "/rec-aligned.kdr").status, 1);
  // A file that cannot be loaded: the message on standard error, status 1, and no
  // box waiting for a click.
  const Output missing = RunShell("timeout 60 " + std::string(ZENTREL_PATH) + " -platform offscreen --exit-after-load " +
                                  std::string(folder) + "/missing.kdr");
  EXPECT_EQ(missing.status, 1) << missing.text;
  EXPECT_NE(missing.text.find("zentrel: Can't open KDR file!"), std::string::npos) << missing.text;
  const Output noFile = RunShell(std::string(ZENTREL_PATH) + " -platform offscreen --exit-after-load");
  EXPECT_EQ(noFile.status, 2);
  EXPECT_NE(noFile.text.find("--exit-after-load needs a FILE"), std::string::npos) << noFile.text;
  RunShell("rm -rf " + std::string(folder));
}
#endif

}  // namespace
