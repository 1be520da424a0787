// The command line of the desktop window: `zentrel [OPTIONS] [FILE...]`. The files
// are loaded as if chosen in the open dialog once the window shows.
#pragma once

#include <string>
#include <vector>

namespace zentrel::app {

struct StartRequest {
  enum class Action { Run, Help, Version, UsageError };
  Action action = Action::Run;
  std::vector<std::string> files;
  // Close the window once the files are loaded, with an exit status that says
  // whether they loaded (for scripted checks of an installation).
  bool exitAfterLoad = false;
  std::string error;  // for UsageError
};

// args without the program name. --help and --version win over everything else
// before "--", so that they work whatever else is on the line; "--" ends the
// options.
StartRequest ParseStartArguments(const std::vector<std::string>& args);

// What --help prints: for the Qt window, or for the window on the Win32 API
// (which has --register and --unregister and keeps its settings under %APPDATA%).
enum class HelpVariant { Qt, Win32 };
std::string StartHelpText(HelpVariant variant = HelpVariant::Qt);
// What --version prints.
std::string StartVersionText();

}  // namespace zentrel::app
