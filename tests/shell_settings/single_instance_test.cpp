/*
 * Checks how several instances of the program, played here by objects in one process, share a name
 * and a folder of lock files. A visible instance lets a second start go ahead without the lock,
 * while a hidden one takes over the start's arguments through a local socket and the start is told
 * to end. Wake-ups reach the handler through the Qt event loop, so the tests have to run that loop
 * before they count them. Leftovers of a dead process, foreign bytes on the socket and a folder
 * open to other users are covered too.
 */
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QSysInfo>
#include <atomic>
#include <fstream>
#include <memory>

#include "platform/single_instance.h"
#include "shell_settings_support.h"

namespace {

// The process id keeps parallel test runs apart and the counter keeps the tests of one run apart,
// so no test meets another's socket.
std::string UniqueName() {
  static std::atomic<int> counter{0};
  return "KvSingle" + std::to_string(::getpid()) + "x" + std::to_string(counter++);
}

// Lets the event loop run until done() or the time is up.
template <class F>
bool ProcessUntil(F done, int ms = 60000) {
  // The condition is asked once more after the loop, so a result that arrives in the last pass
  // still counts when the time is up.
  QDeadlineTimer deadline(ms);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// The id of a process that has ended.
qint64 DeadPid() {
  pid_t pid = 0;
  char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
  if (posix_spawn(&pid, "/bin/true", nullptr, nullptr, argv, environ) != 0) return 999999;
  // Until it is waited for, an ended child remains as a zombie and its id still counts as
  // existing.
  waitpid(pid, nullptr, 0);
  return pid;
}

}  // namespace

TEST(SingleInstance, VisibleInstanceDoesNotRefuseASecondStart) {
  TempDir dir;
  const std::string name = UniqueName();
  TSingleInstance first(name, dir.str());
  TSingleInstance second(name, dir.str());
  EXPECT_FALSE(first.CheckSingleInstance({}));
  EXPECT_TRUE(first.HoldsInstanceLock());
  // False means that the start may go on; it does not mean that it got the lock, which stays with
  // the first instance.
  EXPECT_FALSE(second.CheckSingleInstance({}));
  EXPECT_FALSE(second.HoldsInstanceLock());
}

TEST(SingleInstance, NewStartWakesTheHiddenInstanceWithItsArguments) {
  TempDir dir;
  const std::string name = UniqueName();
  TSingleInstance hidden(name, dir.str());
  ASSERT_FALSE(hidden.CheckSingleInstance({}));
  std::vector<std::vector<std::string>> wakes;
  hidden.SetWakeHandler([&](const std::vector<std::string>& args) { wakes.push_back(args); });
  ASSERT_TRUE(hidden.EnterHidden());
  EXPECT_TRUE(hidden.Hidden());

  TSingleInstance start(name, dir.str());
  EXPECT_TRUE(start.CheckSingleInstance({"/home/User/My Coll.kno"}));
  EXPECT_FALSE(start.HoldsInstanceLock());
  ASSERT_TRUE(ProcessUntil([&] { return !wakes.empty(); }));
  EXPECT_EQ(wakes[0], std::vector<std::string>{"/home/User/My Coll.kno"});

  // Back from hidden mode: the next start runs normally.
  hidden.LeaveHidden();
  TSingleInstance later(name, dir.str());
  EXPECT_FALSE(later.CheckSingleInstance({}));
  // Gives a stray wake-up the chance to arrive; without this pass the count below could not show
  // one.
  QCoreApplication::processEvents();
  EXPECT_EQ(wakes.size(), 1u);
}

TEST(SingleInstance, GarbageOnTheSocketWakesNobody) {
  TempDir dir;
  const std::string name = UniqueName();
  TSingleInstance hidden(name, dir.str());
  int wakes = 0;
  hidden.SetWakeHandler([&](const std::vector<std::string>&) { ++wakes; });
  ASSERT_TRUE(hidden.EnterHidden());
  {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(hidden.ServerName()));
    ASSERT_TRUE(socket.waitForConnected(2000));
    // The length is given because the text starts with zero bytes, which would otherwise end it at
    // once: 4 bytes and 8 letters make 12.
    socket.write(QByteArray("\x00\x00\x00\x08GARBAGE!", 12));
    socket.waitForBytesWritten(2000);
    socket.disconnectFromServer();
  }
  // The condition is never true, so the loop runs for the full 300 ms and a wrong wake-up has time
  // to show.
  ProcessUntil([] { return false; }, 300);
  EXPECT_EQ(wakes, 0);
  // A proper wake-up still comes through afterwards.
  TSingleInstance start(name, dir.str());
  EXPECT_TRUE(start.CheckSingleInstance({}));
  EXPECT_TRUE(ProcessUntil([&] { return wakes == 1; }));
}

TEST(SingleInstance, LocksOfADeadProcessAreRecovered) {
  TempDir dir;
  const std::string name = UniqueName();
  TSingleInstance probe(name, dir.str());
  // Lock files and a socket left behind by a process that ended without cleaning up.
  const std::string lockBody = std::to_string(DeadPid()) + "\n" +
                               QCoreApplication::applicationName().toStdString() + "\n" +
                               QSysInfo::machineHostName().toStdString() + "\n";
  // Each temporary stream is closed at the end of its statement, so the contents are on disk
  // before the next instance looks at them.
  std::ofstream(probe.HiddenLockPath()) << lockBody;
  std::ofstream(probe.InstanceLockPath()) << lockBody;
  // A plain file now occupies the socket's path: nobody answers there, and EnterHidden below must
  // still succeed.
  std::ofstream(probe.ServerName()) << "";

  TSingleInstance start(name, dir.str());
  EXPECT_FALSE(start.CheckSingleInstance({}));  // nobody to wake: it starts
  EXPECT_TRUE(start.HoldsInstanceLock());
  int wakes = 0;
  start.SetWakeHandler([&](const std::vector<std::string>&) { ++wakes; });
  ASSERT_TRUE(start.EnterHidden());
  TSingleInstance next(name, dir.str());
  EXPECT_TRUE(next.CheckSingleInstance({}));
  EXPECT_TRUE(ProcessUntil([&] { return wakes == 1; }));
}

TEST(SingleInstance, OnlyOneInstanceIsHidden) {
  TempDir dir;
  const std::string name = UniqueName();
  TSingleInstance a(name, dir.str()), b(name, dir.str());
  EXPECT_TRUE(a.EnterHidden());
  EXPECT_FALSE(b.EnterHidden());
  a.LeaveHidden();
  EXPECT_TRUE(b.EnterHidden());
}

TEST(SingleInstance, LockFilesStayInAFolderOnlyTheUserCanEnter) {
  TempDir dir;
  chmod(dir.str().c_str(), 0777);
  // Set before the instance is built, which gets no folder of its own here and has to find one.
  TEnvVar runtime("XDG_RUNTIME_DIR", dir.str());
  TSingleInstance instance(UniqueName());
  // A folder others may write to is not used; the private one in the temp folder is.
  EXPECT_EQ(instance.InstanceLockPath().rfind(dir.str(), 0), std::string::npos);
  EXPECT_NE(instance.InstanceLockPath().find("/korvantis-" + std::to_string(::getuid()) + "/"), std::string::npos);
  EXPECT_FALSE(instance.CheckSingleInstance({}));
  EXPECT_TRUE(instance.HoldsInstanceLock());
}
