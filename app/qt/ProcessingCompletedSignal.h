// Other programs tell a running window that they finished a batch of files by
// sending it SIGUSR1. The signal handler only writes a byte into a pipe; the
// event loop reads it and calls the window, so no window code runs inside the
// signal handler.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace zentrel::app {

class ProcessingCompletedSignal : public QObject {
 public:
  // Installs the SIGUSR1 handler; onSignal runs in the event loop once per signal.
  explicit ProcessingCompletedSignal(std::function<void()> onSignal, QObject* parent = nullptr);
  ~ProcessingCompletedSignal() override;
  ProcessingCompletedSignal(const ProcessingCompletedSignal&) = delete;
  ProcessingCompletedSignal& operator=(const ProcessingCompletedSignal&) = delete;

  bool Installed() const { return notifier_ != nullptr; }

 private:
  void ReadPending();

  std::function<void()> onSignal_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace zentrel::app
