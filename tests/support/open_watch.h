#pragma once
// Whether this process (or another) opened a file since the watch began: the kernel notes each open of
// the watched file at once, so the answer after an action is exact, without waiting.
#include <sys/inotify.h>
#include <unistd.h>

#include <string>

class TOpenWatch {
 public:
  explicit TOpenWatch(const std::string& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    watch_ = fd_ >= 0 ? ::inotify_add_watch(fd_, path.c_str(), IN_OPEN) : -1;
  }
  ~TOpenWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  TOpenWatch(const TOpenWatch&) = delete;
  TOpenWatch& operator=(const TOpenWatch&) = delete;
  bool Watching() const { return watch_ >= 0; }
  bool Opened() {
    alignas(inotify_event) char events[4096];
    while (true) {
      const ssize_t n = ::read(fd_, events, sizeof events);
      if (n <= 0) return opened_;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(events + at);
        if (e->mask & IN_OPEN) opened_ = true;
        at += ssize_t(sizeof(inotify_event) + e->len);
      }
    }
  }

 private:
  int fd_ = -1;
  int watch_ = -1;
  bool opened_ = false;
};
