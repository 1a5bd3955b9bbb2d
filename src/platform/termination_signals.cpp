/*
 * Carries a signal out of its handler into the Qt event loop. OnSignal writes a byte to one end of
 * a socket pair, and the notifier on the other end drains it, restores the default actions and
 * runs the callback. The handler is installed last, when the sockets and notifier exist.
 */
#include "platform/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <memory>

namespace {

int signalPipe[2] = {-1, -1};
std::function<void()> callback;
std::unique_ptr<QSocketNotifier> notifier;

// Only async-signal-safe work here: one byte into the pipe.
void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
}

void SetHandler(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int s : {SIGTERM, SIGHUP, SIGINT}) sigaction(s, &action, nullptr);
}

}  // namespace

bool InstallTerminationHandler(std::function<void()> onSignal) {
  callback = std::move(onSignal);
  if (notifier) return true;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return false;
  ::fcntl(signalPipe[0], F_SETFL, ::fcntl(signalPipe[0], F_GETFL) | O_NONBLOCK);
  notifier = std::make_unique<QSocketNotifier>(signalPipe[1], QSocketNotifier::Read);
  QObject::connect(notifier.get(), &QSocketNotifier::activated, [] {
    char buffer[16];
    // Reads until nothing is left; this ends only because the socket is made non-blocking below,
    // before the event loop can run this.
    while (::read(signalPipe[1], buffer, sizeof buffer) > 0) {
    }
    // A second signal while the orderly end runs ends the process at once.
    SetHandler(SIG_DFL);
    if (callback) callback();
  });
  ::fcntl(signalPipe[1], F_SETFL, ::fcntl(signalPipe[1], F_GETFL) | O_NONBLOCK);
  SetHandler(OnSignal);
  return true;
}

void RemoveTerminationHandler() {
  // Default actions come back first, so that no later signal writes to a closed descriptor.
  SetHandler(SIG_DFL);
  notifier.reset();
  for (int& fd : signalPipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  callback = nullptr;
}
