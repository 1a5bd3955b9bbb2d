#pragma once
// FIFOs put where the program expects files. A program that opens one and waits on it would hang the test
// for ever: after a generous bound the watch opens the other end of each (again and again until it
// goes), so that the waiting open returns, the test goes on and fails on Released().
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TFifoWatch {
 public:
  explicit TFifoWatch(std::vector<std::string> fifos, std::chrono::milliseconds bound = std::chrono::seconds(60))
      : fifos_(std::move(fifos)) {
    thread_ = std::thread([this, bound] {
      std::unique_lock<std::mutex> lock(mutex_);
      if (changed_.wait_for(lock, bound, [this] { return stop_; })) return;
      released_ = true;
      // A writer that got its reader this way and writes after the watch closed its end gets EPIPE.
      std::signal(SIGPIPE, SIG_IGN);
      while (!stop_) {
        for (const std::string& fifo : fifos_) {
          const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
          if (fd >= 0) ::close(fd);
        }
        changed_.wait_for(lock, std::chrono::milliseconds(20), [this] { return stop_; });
      }
    });
  }
  ~TFifoWatch() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  TFifoWatch(const TFifoWatch&) = delete;
  TFifoWatch& operator=(const TFifoWatch&) = delete;
  // Whether the program waited on a FIFO until the bound.
  bool Released() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return released_;
  }

 private:
  std::vector<std::string> fifos_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  bool released_ = false;
  std::thread thread_;
};

// Makes a FIFO at path in place of whatever is there; false when it cannot.
inline bool MakeFifo(const std::string& path) {
  ::unlink(path.c_str());
  return ::mkfifo(path.c_str(), 0644) == 0;
}

inline bool IsFifo(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}
