// The manual's command-line reference names every option that kdr-align --help
// lists, so that the two cannot drift apart unnoticed.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "cli/CommandLine.h"

namespace zentrel::cli {
namespace {

// The option names of the help's "Options:" section: "  -o,--output PATH  text".
std::set<std::string> HelpOptionNames() {
  std::ostringstream out, err;
  ParseCommandLine({"--help"}, out, err);
  std::istringstream help(out.str());
  const std::regex optionLine(R"(^  ((-[A-Za-z]|--[a-z][a-z-]*)(,(-[A-Za-z]|--[a-z][a-z-]*))*)(\s|$))");
  const std::regex name(R"(--?[A-Za-z][a-z-]*)");
  std::set<std::string> names;
  bool inOptions = false;
  for (std::string line; std::getline(help, line);) {
    if (line == "Options:") inOptions = true;
    if (!inOptions) continue;
    if (!line.empty() && line[0] != ' ' && line != "Options:") break;
    std::smatch m;
    if (!std::regex_search(line, m, optionLine)) continue;
    const std::string names_text = m[1];
    for (std::sregex_iterator it(names_text.begin(), names_text.end(), name), end; it != end; ++it) {
      names.insert(it->str());
    }
  }
  return names;
}

std::string ReadReference() {
  std::ifstream in(ZENTREL_COMMAND_LINE_REFERENCE);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Manual, NamesEveryOptionOfTheHelp) {
  const std::set<std::string> options = HelpOptionNames();
  // The parse found the help's options at all: a few that every version has.
  for (const char* known : {"-h", "--help", "--preset", "-o", "--output", "--check", "--response"}) {
    EXPECT_TRUE(options.count(known)) << known << " not found in --help";
  }
  const std::string reference = ReadReference();
  ASSERT_FALSE(reference.empty()) << "cannot read " << ZENTREL_COMMAND_LINE_REFERENCE;
  for (const std::string& option : options) {
    // Named as code: "`--jobs N`" or "`-j`", not as part of a longer option.
    const std::regex named("`" + option + "([^A-Za-z0-9-]|$)");
    EXPECT_TRUE(std::regex_search(reference, named))
        << option << " is in kdr-align --help but not in " << ZENTREL_COMMAND_LINE_REFERENCE;
  }
}

}  // namespace
}  // namespace zentrel::cli
