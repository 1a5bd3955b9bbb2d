#pragma once
// One program per user, and waking the instance hidden in the tray, in place of named mutexes and a
// wake-up window message. Per user: lock files (QLockFile) in the user's runtime folder and a local socket
// that only the user may connect to.
//
// What this offers start-up and hidden mode:
// - CheckSingleInstance(args): at start, before any window exists. When an instance of this user is
//   hidden (holds the hidden lock), it is sent the wake-up with this start's arguments and true is
//   returned: this start then ends at once. Otherwise the instance lock ("Korvantis") is taken and held
//   until destruction, and false is returned. A visible instance does not refuse a second start.
// - EnterHidden(): hidden mode holds the hidden lock ("Hidden Korvantis") and listens for wake-ups;
//   LeaveHidden() releases both. The wake handler runs on the GUI thread from the event loop.
// - Locks left by a process that died are recovered (the holder's process id is checked).
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TSingleInstance {
public:
  // name: the program's name ("Korvantis"); tests pass a unique one. folder: where the lock files go
  // (empty: $XDG_RUNTIME_DIR, else the temp folder). The local server's name is derived from both and the
  // user id.
  explicit TSingleInstance(std::string name = "Korvantis", std::string folder = {});
  ~TSingleInstance();
  TSingleInstance(const TSingleInstance&) = delete;
  TSingleInstance& operator=(const TSingleInstance&) = delete;

  // See above. timeoutMs bounds the connection to the hidden instance; when it cannot be reached
  // (it is starting or leaving hidden mode), this start goes on normally.
  bool CheckSingleInstance(const std::vector<std::string>& args, int timeoutMs = 2000);
  bool HoldsInstanceLock() const;

  // Hidden mode. False when the hidden lock or the server could not be taken (another process of this
  // user is hidden already); the program then hides all the same, without the wake-up.
  bool EnterHidden();
  void LeaveHidden();
  bool Hidden() const;

  // Called with the arguments a new start sent to the hidden instance.
  void SetWakeHandler(std::function<void(const std::vector<std::string>& args)> handler);

  std::string InstanceLockPath() const;
  std::string HiddenLockPath() const;
  std::string ServerName() const;

private:
  struct Impl;
  std::unique_ptr<Impl> d;
};
