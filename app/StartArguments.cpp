// Parsing the desktop window's command line and its help text.
#include "app/StartArguments.h"

#include <algorithm>

#ifndef ZENTREL_VERSION
// Turns the window's arguments into a StartRequest and builds the texts for --help and --version.
// Parsing looks for help first, then version, and only then reads options and files in order, so
// the first two work even on a line that is otherwise wrong. Nothing is printed or opened here:
// the caller acts on the request's action. The value below stands in when the build defines no
// ZENTREL_VERSION.
#define ZENTREL_VERSION "unknown"
#endif

namespace zentrel::app {

namespace {

constexpr const char* kExitAfterLoad = "--exit-after-load";

}  // namespace

// Options such as -platform or --register are unknown here and give a usage error, so a caller
// that accepts them must take them out first.
StartRequest ParseStartArguments(const std::vector<std::string>& args) {
  // Equals args.end() when there is no "--", so the searches below then cover the whole line.
  const auto optionsEnd = std::find(args.begin(), args.end(), std::string("--"));
  StartRequest request;
  // A separate pass, so "--bogus --help" gives Help rather than an error. After "--" the same word
  // is a file name.
  for (auto arg = args.begin(); arg != optionsEnd; ++arg) {
    if (*arg == "-h" || *arg == "--help") {
      request.action = StartRequest::Action::Help;
      return request;
    }
  }
  // Reached only without a help option, so help wins when both are given.
  if (std::find(args.begin(), optionsEnd, std::string("--version")) != optionsEnd) {
    request.action = StartRequest::Action::Version;
    return request;
  }
  for (auto arg = args.begin(); arg != args.end(); ++arg) {
    if (arg == optionsEnd) {
      // Everything after the first "--" is a file, even "-x" or another "--". When "--" comes
      // last, the range is empty and adds nothing.
      request.files.insert(request.files.end(), optionsEnd + 1, args.end());
      break;
    }
    if (*arg == kExitAfterLoad) {
      request.exitAfterLoad = true;
    } else if (arg->size() > 1 && arg->front() == '-') {
      // Only texts longer than one character count as options, so a lone "-" is taken as a file.
      // Files collected before the error stay in the request, so action must be checked first.
      request.action = StartRequest::Action::UsageError;
      request.error = "unknown option " + *arg;
      return request;
    } else {
      request.files.push_back(*arg);
    }
  }
  // Checked after the loop because the option may stand before or after its files.
  if (request.exitAfterLoad && request.files.empty()) {
    request.action = StartRequest::Action::UsageError;
    request.error = std::string(kExitAfterLoad) + " needs a FILE";
  }
  return request;
}

// The text is assembled in printing order, with the parts that differ between the two windows
// chosen by win32.
std::string StartHelpText(HelpVariant variant) {
  const bool win32 = variant == HelpVariant::Win32;
  std::string text =
      "Usage: zentrel [OPTIONS] [FILE...]\n"
      "\n"
      "Opens the Zentrel window, which removes the phase shift of the recording chain's\n"
      "analog filters from the slow (field potential) channels of KDR recordings.\n"
      "One FILE is loaded as if chosen with \"Load File...\"; several FILEs (at most 256)\n"
      "are offered as a batch converted with the window's settings.\n"
      "\n"
      "Options:\n"
      "  -h, --help           print this help and exit\n"
      "      --version        print the version and exit\n"
      "      --exit-after-load\n"
      "                       load the FILEs, then close the window; the exit status\n"
      "                       is 0 when they loaded and 1 when they did not\n";
  // Placed before the "--" entry so that the extra options stay within the Options list.
  if (win32) {
    text +=
        "      --register       (alone) open .kdr files with this program, for the\n"
        "                       current user only (HKEY_CURRENT_USER)\n"
        "      --unregister     (alone) undo --register\n";
  }
  text += "  --                   every argument after it is a FILE\n\n";
  if (!win32) text += "Qt's own options, such as -platform offscreen, are accepted as well.\n\n";
  text +=
      "Exit status:\n"
      "  0    the window was closed; with --exit-after-load, the FILEs loaded\n"
      "  1    with --exit-after-load, the FILEs did not load (the reason is written\n"
      "       to standard error instead of a message box)";
  // The status 1 entry above ends without punctuation or a line break, so that it can either
  // continue with the registration case or simply end.
  text += win32 ? ";\n       --register or --unregister failed\n" : "\n";
  text += "  2    the command line was wrong\n\nFiles:\n";
  if (win32) {
    text +=
        "  %APPDATA%\\Zentrel\\settings.json\n"
        "       the settings the window had when it was last closed, restored at the\n"
        "       next start; \"Reset Settings\" in the window's menu returns to the\n"
        "       defaults\n";
  } else {
    text +=
        "  $XDG_CONFIG_HOME/zentrel/settings.json (~/.config/zentrel/settings.json)\n"
        "       the settings the window had when it was last closed, restored at the\n"
        "       next start; \"Reset Settings\" in the window's menu returns to the\n"
        "       defaults (on Windows: %APPDATA%\\Zentrel\\settings.json)\n";
  }
  text +=
      "  NAME-aligned.kdr, NAME-aligned.json\n"
      "       the aligned recording and its record, beside the recording NAME.kdr\n"
      "\n"
      "Examples:\n";
  // The examples differ in path style, and only the Qt text shows a run with no display.
  if (win32) {
    text +=
        "  zentrel D:\\day1\\rec.kdr\n"
        "       opens the window with rec.kdr loaded\n"
        "  zentrel --exit-after-load rec.kdr\n"
        "       checks that an installation loads rec.kdr\n";
  } else {
    text +=
        "  zentrel day1/rec.kdr\n"
        "       opens the window with rec.kdr loaded\n"
        "  zentrel -platform offscreen --exit-after-load rec.kdr\n"
        "       checks that an installation loads rec.kdr, with no display\n";
  }
  return text;
}

// ZENTREL_VERSION must expand to something that can be appended to a string, such as a quoted
// literal; a bare number like 1.2 would not compile.
std::string StartVersionText() { return std::string("zentrel ") + ZENTREL_VERSION + "\n"; }

}  // namespace zentrel::app
