// kdr-align: converts KDR recordings from the command line.
#include <cstdio>
#include <iostream>

#include "cli/AlignFiles.h"
#include "cli/AverageFiles.h"
#include "cli/CommandLine.h"
#include "cli/RecordCheck.h"
#include "cli/StopSignals.h"
#include "platform/Platform.h"

int main(int argc, char** argv) {
  using namespace zentrel::cli;
  zentrel::platform::PrepareConsole();
  // An output or message pipe closed early is a failed write with a message, not
  // a silent end.
  zentrel::platform::IgnoreBrokenPipes();
  const std::vector<std::string> args = zentrel::platform::Arguments(argc, argv);
  const ParseOutcome outcome = ParseCommandLine(args, std::cout, std::cerr);
  if (!outcome.request) {
    return outcome.exitCode;
  }
  const bool showProgress = !outcome.request->quiet && zentrel::platform::IsProgressTerminal(stderr);
  TerminalFeedback feedback(stderr, showProgress);
  const StopRequest stop{&CatchStopSignals(), StopSignal};
  if (outcome.request->average) {
    return AverageFiles(*outcome.request, std::cout, std::cerr, stop);
  }
  if (outcome.request->check) {
    return CheckRecord(*outcome.request->check, outcome.request->jobs, feedback, std::cout, std::cerr, stop);
  }
  return AlignFiles(*outcome.request, feedback, stop);
}
