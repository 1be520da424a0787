// Starts the desktop window: the application, its icon, the notice other
// programs send when they finished a batch, and the main window until it closes.
#include <QApplication>

#include "app/ZentrelDlg.h"
#include "app/qt/AppIcon.h"
#include "app/qt/ProcessingCompletedSignal.h"
#include "app/qt/QtWindowSystem.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Zentrel"));
  // The settings key the program is known by; the window remembers its last
  // settings in the configuration folder named after it.
  QApplication::setOrganizationName(QStringLiteral("Local AppWizard-Generated Applications"));
  QApplication::setDesktopFileName(QStringLiteral("zentrel"));
  QApplication::setWindowIcon(zentrel::app::AppIcon());

  zentrel::app::QtWindowSystem windowSystem;
  zentrel::app::ProcessingCompletedSignal processingCompleted(
      [&windowSystem] { windowSystem.DeliverProcessingCompleted(); });
  zentrel::app::ZentrelApp zentrelApp(windowSystem);
  return zentrelApp.InitInstance();
}
