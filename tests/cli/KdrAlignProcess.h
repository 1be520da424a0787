// The built kdr-align as the command-line tests run it: in a scratch folder, with
// standard output and error kept in files (so standard error is not a terminal).
#pragma once

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "KdrTestSupport.h"

namespace zentrel::test {

struct AlignRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// text in single quotes for the shell.
inline std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

inline std::string ReadText(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  return {bytes.begin(), bytes.end()};
}

inline void WriteText(const std::string& path, const std::string& text) {
  ::zentrel::testing::WriteAll(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Runs kdr-align in folder with args; standard input comes from the file input
// (in folder) when given, else from /dev/null.
inline AlignRun KdrAlign(const ScratchFolder& folder, const std::vector<std::string>& args,
                         const std::string& input = "") {
  std::string command = "cd " + Quoted(folder.Folder()) + " && " + Quoted(KDR_ALIGN_PATH);
  for (const std::string& arg : args) command += " " + Quoted(arg);
  command += " < " + (input.empty() ? std::string("/dev/null") : Quoted(folder.Path(input)));
  command += " > " + Quoted(folder.Path("stdout.txt")) + " 2> " + Quoted(folder.Path("stderr.txt"));
  const int status = std::system(command.c_str());
  AlignRun run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadText(folder.Path("stdout.txt"));
  run.err = ReadText(folder.Path("stderr.txt"));
  return run;
}

}  // namespace zentrel::test
