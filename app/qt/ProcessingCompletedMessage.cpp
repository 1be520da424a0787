// WM_USER+1 through a native event filter into the event loop (the Windows form
// of the notice that SIGUSR1 gives elsewhere).
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QMetaObject>
#include <utility>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "app/qt/ProcessingCompletedSignal.h"

namespace zentrel::app {

namespace {

// Sees every message of the program's windows; takes WM_USER+1 and hands it to
// the event loop, so that no window code runs inside the window procedure.
class CompletedMessageFilter : public QObject, public QAbstractNativeEventFilter {
 public:
  CompletedMessageFilter(std::function<void()> onMessage, QObject* parent)
      : QObject(parent), onMessage_(std::move(onMessage)) {
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~CompletedMessageFilter() override {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeNativeEventFilter(this);
  }
  CompletedMessageFilter(const CompletedMessageFilter&) = delete;
  CompletedMessageFilter& operator=(const CompletedMessageFilter&) = delete;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override {
    if (eventType != "windows_generic_MSG" && eventType != "windows_dispatcher_MSG") return false;
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg == nullptr || msg->message != WM_USER + 1) return false;
    if (result != nullptr) *result = 0;
    QMetaObject::invokeMethod(this, [this] { onMessage_(); }, Qt::QueuedConnection);
    return true;
  }

 private:
  std::function<void()> onMessage_;
};

CompletedMessageFilter* installedFilter = nullptr;  // one receiver per process

}  // namespace

ProcessingCompletedSignal::ProcessingCompletedSignal(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
  if (installedFilter != nullptr || QCoreApplication::instance() == nullptr) {
    return;
  }
  installedFilter = new CompletedMessageFilter([this] { ReadPending(); }, this);
  receiver_ = installedFilter;
}

ProcessingCompletedSignal::~ProcessingCompletedSignal() {
  if (receiver_ == nullptr) {
    return;
  }
  delete installedFilter;
  installedFilter = nullptr;
  receiver_ = nullptr;
}

void ProcessingCompletedSignal::ReadPending() { onSignal_(); }

}  // namespace zentrel::app
