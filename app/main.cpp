// Starts the desktop window: the command line, the application, its icon, the
// notice other programs send when they finished a batch, and the main window
// until it closes.
#include <QApplication>
#include <QFile>
#include <QStringList>
#include <iostream>
#include <string>
#include <vector>

#include "app/StartArguments.h"
#include "app/ZentrelDlg.h"
#include "app/qt/AppIcon.h"
#include "app/qt/EnginePath.h"
#include "app/qt/ProcessingCompletedSignal.h"
#include "app/qt/QtWindowSystem.h"

int main(int argc, char* argv[]) {
  using zentrel::app::StartRequest;
  // --help and --version need no display, so they are answered before Qt starts.
  const StartRequest early = zentrel::app::ParseStartArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (early.action == StartRequest::Action::Help) {
    std::cout << zentrel::app::StartHelpText();
    return 0;
  }
  if (early.action == StartRequest::Action::Version) {
    std::cout << zentrel::app::StartVersionText();
    return 0;
  }

  QApplication application(argc, argv);
  // Qt has taken its own options (such as -platform) out of the arguments.
  std::vector<std::string> args;
  const QStringList arguments = QCoreApplication::arguments();
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    args.push_back(zentrel::app::EnginePath(arguments[i]));
  }
  StartRequest start = zentrel::app::ParseStartArguments(args);
  if (start.action == StartRequest::Action::UsageError) {
    std::cerr << "zentrel: " << start.error << "\nRun with --help for more information.\n";
    return 2;
  }

  QApplication::setApplicationName(QStringLiteral("Zentrel"));
  // The settings key the program is known by; the window remembers its last
  // settings in the configuration folder named after it.
  QApplication::setOrganizationName(QStringLiteral("Local AppWizard-Generated Applications"));
  QApplication::setDesktopFileName(QStringLiteral("org.example.Zentrel"));
  QApplication::setWindowIcon(zentrel::app::AppIcon());

  zentrel::app::QtWindowSystem windowSystem;
  zentrel::app::ProcessingCompletedSignal processingCompleted(
      [&windowSystem] { windowSystem.DeliverProcessingCompleted(); });
  zentrel::app::ZentrelApp zentrelApp(windowSystem, std::move(start));
  return zentrelApp.InitInstance();
}
