// Modal windows, message boxes, the open dialog, busy cursor and event pumping on Qt.
#include "app/qt/QtWindowSystem.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QFileDialog>
#include <QStandardPaths>
#include <QFileInfo>
#include <QMetaObject>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

#include "app/FileLoader.h"
#include "app/qt/EnginePath.h"
#include "app/qt/QtDialog.h"
#include "app/qt/QtResponseWindow.h"

namespace zentrel::app {

namespace {

// The busy cursor stays off while the user answers a modal dialog or message
// box, and comes back when it closes, as the platform's dialogs set their own cursor.
class BusyCursorPause {
 public:
  explicit BusyCursorPause(int busyCount) : count_(busyCount) {
    for (int i = 0; i < count_; ++i) {
      QApplication::restoreOverrideCursor();
    }
  }
  ~BusyCursorPause() {
    for (int i = 0; i < count_; ++i) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
    }
  }
  BusyCursorPause(const BusyCursorPause&) = delete;
  BusyCursorPause& operator=(const BusyCursorPause&) = delete;

 private:
  int count_;
};

}  // namespace

std::vector<std::string> NameFiltersFrom(const std::string& filter) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : filter) {
    if (c == '|') {
      parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  std::vector<std::string> filters;
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty()) {
      break;  // the "||" that closes the list
    }
    std::string patterns = parts[i + 1];
    for (char& c : patterns) {
      if (c == ';') {
        c = ' ';
      }
    }
    // "*.*" means every file, with or without an extension.
    if (patterns == "*.*") {
      patterns = "*";
    }
    // Qt reads the patterns from the description's last parentheses, so the
    // description's own pattern list is replaced by the real one.
    std::string description = parts[i];
    const std::size_t open = description.rfind(" (");
    if (open != std::string::npos && description.back() == ')') {
      description.resize(open);
    }
    filters.push_back(description + " (" + patterns + ")");
  }
  return filters;
}

int QtWindowSystem::RunModal(const DialogTemplate& dialog, DialogHandler& handler, DialogWindow* owner) {
  BusyCursorPause pause(busyCount_);
  auto* ownerWindow = dynamic_cast<QtDialog*>(owner);
  QtDialog window(dialog, handler, ownerWindow);
  if (ownerWindow == nullptr) {
    mainWindow_ = &window;
  }
  openWindows_.push_back(&window);
  // Once the window's event loop runs: its own logic first, then the test's.
  QTimer::singleShot(0, &window, [this, &window, &handler] {
    if (!window.isVisible()) {
      return;
    }
    handler.OnShown();
    if (dialogShownHook && window.isVisible()) {
      dialogShownHook(window);
    }
  });
  const int result = window.Run();
  openWindows_.pop_back();
  if (mainWindow_ == &window) {
    mainWindow_ = nullptr;
  }
  return result;
}

MessageAnswer QtWindowSystem::MessageBox(const std::string& text, MessageButtons buttons) {
  if (messageBoxHook) {
    return messageBoxHook(text, buttons);
  }
  BusyCursorPause pause(busyCount_);
  const QString message = QString::fromUtf8(text.c_str());
  const QString title = QStringLiteral("Zentrel");
  if (buttons == MessageButtons::YesNo) {
    const auto answer = QMessageBox::question(ActiveWindow(), title, message, QMessageBox::Yes | QMessageBox::No,
                                              QMessageBox::Yes);
    return answer == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
  }
  QMessageBox box(QMessageBox::NoIcon, title, message, QMessageBox::Ok, ActiveWindow());
  box.exec();
  return MessageAnswer::OK;
}

FileOpenResult QtWindowSystem::OpenFiles(const FileOpenRequest& request) {
  if (fileDialogHook) {
    return fileDialogHook(request);
  }
  BusyCursorPause pause(busyCount_);
  QStringList filters;
  for (const std::string& filter : NameFiltersFrom(request.filter)) {
    filters << QString::fromUtf8(filter.c_str());
  }
  QFileDialog dialog(ActiveWindow(), QStringLiteral("Open"));
  dialog.setNameFilters(filters);
  dialog.setDefaultSuffix(QString::fromUtf8(request.defaultExtension.c_str()));
  dialog.setFileMode(request.multipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  FileOpenResult result;
  if (dialog.exec() != QDialog::Accepted) {
    return result;
  }
  for (const QString& path : dialog.selectedFiles()) {
    result.paths.push_back(EnginePath(path));
  }
  if (!SelectionFitsNameBuffer(result.paths, request.nameBufferSize)) {
    return FileOpenResult{};
  }
  result.confirmed = !result.paths.empty();
  if (result.paths.size() == 1) {
    result.fileName = QFileInfo(dialog.selectedFiles().front()).fileName().toStdString();
  }
  return result;
}

FileOpenResult QtWindowSystem::SaveFile(const FileSaveRequest& request) {
  if (saveDialogHook) {
    return saveDialogHook(request);
  }
  BusyCursorPause pause(busyCount_);
  QStringList filters;
  for (const std::string& filter : NameFiltersFrom(request.filter)) {
    filters << QString::fromUtf8(filter.c_str());
  }
  QFileDialog dialog(ActiveWindow(), QStringLiteral("Save"));
  dialog.setNameFilters(filters);
  dialog.setDefaultSuffix(QString::fromUtf8(request.defaultExtension.c_str()));
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.selectFile(QString::fromUtf8(request.suggestedName.c_str()));
  FileOpenResult result;
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return result;
  }
  result.paths.push_back(EnginePath(dialog.selectedFiles().front()));
  result.fileName = QFileInfo(dialog.selectedFiles().front()).fileName().toStdString();
  result.confirmed = true;
  return result;
}

// The platform's convention: $XDG_CONFIG_HOME/zentrel (~/.config/zentrel), or
// %APPDATA%\Zentrel on Windows.
std::string QtWindowSystem::ConfigFolder() {
#ifdef Q_OS_WIN
  const QString base = qEnvironmentVariable("APPDATA");
  return base.isEmpty() ? std::string() : EnginePath(base + QStringLiteral("/Zentrel"));
#else
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return base.isEmpty() ? std::string() : EnginePath(base + QStringLiteral("/zentrel"));
#endif
}

// Earlier versions used the folder Qt derives from the organisation and
// application names (the settings key the program is known by).
std::string QtWindowSystem::FormerConfigFolder() {
  return EnginePath(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}

void QtWindowSystem::RaiseBusyCursor() {
  ++busyCount_;
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

void QtWindowSystem::LowerBusyCursor() {
  if (busyCount_ == 0) {
    return;
  }
  --busyCount_;
  QApplication::restoreOverrideCursor();
}

void QtWindowSystem::PumpEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void QtWindowSystem::PostToWindowThread(std::function<void()> task) {
  // A queued call on the application object runs in the thread that owns it: the
  // window's.
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
}

ResponseView* QtWindowSystem::CreateResponseWindow(ResponseViewEvents& events, DialogWindow* owner) {
  auto* ownerWindow = dynamic_cast<QtDialog*>(owner);
  if (ownerWindow == nullptr) {
    return nullptr;
  }
  return new QtResponseWindow(events, ownerWindow);
}

void QtWindowSystem::DeliverProcessingCompleted() {
  if (mainWindow_ != nullptr) {
    mainWindow_->Handler().OnProcessingCompleted();
  }
}

}  // namespace zentrel::app
