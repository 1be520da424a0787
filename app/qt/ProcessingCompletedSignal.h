// Other programs tell a running window that they finished a batch of files: on
// POSIX systems by sending it SIGUSR1, whose handler only writes a byte into a
// pipe that the event loop reads; on Windows by sending or posting the message
// WM_USER+1 to its window, which a native event filter takes. Either way the
// window is called from the event loop, once per notice.
#pragma once

#include <QObject>
#include <functional>


namespace zentrel::app {

class ProcessingCompletedSignal : public QObject {
 public:
  // Installs the SIGUSR1 handler (Windows: the message filter); onSignal runs in
  // the event loop once per notice.
  explicit ProcessingCompletedSignal(std::function<void()> onSignal, QObject* parent = nullptr);
  ~ProcessingCompletedSignal() override;
  ProcessingCompletedSignal(const ProcessingCompletedSignal&) = delete;
  ProcessingCompletedSignal& operator=(const ProcessingCompletedSignal&) = delete;

  bool Installed() const { return receiver_ != nullptr; }

 private:
  void ReadPending();

  std::function<void()> onSignal_;
  QObject* receiver_ = nullptr;  // the pipe's notifier (Windows: the message filter)
};

}  // namespace zentrel::app
