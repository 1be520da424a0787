// kdr-align: converts KDR recordings from the command line.
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "cli/AlignFiles.h"
#include "cli/CommandLine.h"
#include "cli/StopSignals.h"

int main(int argc, char** argv) {
  using namespace zentrel::cli;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const ParseOutcome outcome = ParseCommandLine(args, std::cout, std::cerr);
  if (!outcome.request) {
    return outcome.exitCode;
  }
  const bool showProgress = !outcome.request->quiet && isatty(fileno(stderr)) != 0;
  TerminalFeedback feedback(stderr, showProgress);
  const StopRequest stop{&CatchStopSignals(), StopSignal};
  return AlignFiles(*outcome.request, feedback, stop);
}
