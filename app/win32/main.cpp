// Starts the desktop window on Windows: the command line (in UTF-16), the
// association of .kdr files for this user when asked, and the main window until
// it closes.
#include <iostream>
#include <string>
#include <vector>

#include "app/StartArguments.h"
#include "app/ZentrelDlg.h"
#include "app/win32/ConsoleStreams.h"
#include "app/win32/FileAssociation.h"
#include "app/win32/Win32WindowSystem.h"
#include "platform/Platform.h"

// Picks an ending from the arguments and gives it an exit status: 0 for a printed text or a
// completed registration change, 1 when that change fails, 2 for a usage error, and otherwise
// whatever InitInstance returns. The console is connected before anything is printed, and the
// window system is created only when the parsed action is Run.
int main(int argc, char* argv[]) {
  using zentrel::app::StartRequest;
  zentrel::app::win32::ConnectToParentConsole();
  const std::vector<std::string> args = zentrel::platform::Arguments(argc, argv);
  // Either switch counts only as the sole argument; beside others it goes to ParseStartArguments
  // like the rest.
  if (args.size() == 1 && (args.front() == "--register" || args.front() == "--unregister")) {
    std::string problem;
    const bool done = args.front() == "--register" ? zentrel::app::win32::RegisterKdrFiles(problem)
                                                   : zentrel::app::win32::UnregisterKdrFiles(problem);
    if (!done) {
      std::cerr << "zentrel: " << problem << "\n";
      return 1;
    }
    return 0;
  }
  StartRequest start = zentrel::app::ParseStartArguments(args);
  switch (start.action) {
    case StartRequest::Action::Help:
      std::cout << zentrel::app::StartHelpText(zentrel::app::HelpVariant::Win32) << std::flush;
      return 0;
    case StartRequest::Action::Version:
      std::cout << zentrel::app::StartVersionText() << std::flush;
      return 0;
    case StartRequest::Action::UsageError:
      std::cerr << "zentrel: " << start.error << "\nRun with --help for more information.\n" << std::flush;
      return 2;
    case StartRequest::Action::Run:
      break;
  }
  zentrel::app::win32::Win32WindowSystem windowSystem;
  // windowSystem is declared first so that it outlives zentrelApp; start is moved from here and
  // must not be read afterwards.
  zentrel::app::ZentrelApp zentrelApp(windowSystem, std::move(start));
  return zentrelApp.InitInstance();
}
