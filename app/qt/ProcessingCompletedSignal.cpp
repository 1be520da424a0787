// SIGUSR1 through a self-pipe into the event loop.
#include "app/qt/ProcessingCompletedSignal.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace zentrel::app {

namespace {

int signalPipe[2] = {-1, -1};

extern "C" void OnSigUsr1(int) {
  const int savedErrno = errno;
  const char byte = 1;
  // Nothing else is safe here; a full pipe already holds a pending notice.
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
  errno = savedErrno;
}

}  // namespace

ProcessingCompletedSignal::ProcessingCompletedSignal(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
  if (signalPipe[0] >= 0) {
    return;  // one receiver per process
  }
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    signalPipe[0] = signalPipe[1] = -1;
    return;
  }
  struct sigaction action {};
  action.sa_handler = OnSigUsr1;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (::sigaction(SIGUSR1, &action, nullptr) != 0) {
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
    return;
  }
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this] { ReadPending(); });
  receiver_ = notifier;
}

ProcessingCompletedSignal::~ProcessingCompletedSignal() {
  if (receiver_ == nullptr) {
    return;
  }
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGUSR1, &action, nullptr);
  ::close(signalPipe[0]);
  ::close(signalPipe[1]);
  signalPipe[0] = signalPipe[1] = -1;
}

void ProcessingCompletedSignal::ReadPending() {
  char bytes[64];
  while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
  }
  // Signals that arrived together give one notice: the first closes the window anyway.
  onSignal_();
}

}  // namespace zentrel::app
