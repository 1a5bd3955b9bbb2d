#include "platform/file_calls.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <cstring>
#include <string>

#include "platform/program_state.h"
#include "support/temp_dir.h"

namespace {

struct Disarm {
  ~Disarm() { DisarmWriteFault(); }
};

long long SizeOf(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? -1 : (long long)size;
}

}  // namespace

TEST(FileCalls, AFullDiskStoresWhatFitsThenRefusesEveryWrite) {
  TempDir t;
  Disarm disarm;
  const std::string path = t.File("a.dat");
  const int fd = FileOpen(path, O_RDWR | O_CREAT | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ArmWriteFault({ENOSPC, fcEveryCall, "", 1, 10});
  const char text[] = "0123456789abcdef";
  EXPECT_EQ(FileWrite(fd, text, 6), 6);
  EXPECT_EQ(FileWriteAt(fd, text, 8, 6), 4) << "a short write, as the system makes at the end of the space";
  errno = 0;
  EXPECT_EQ(FileWriteAt(fd, text, 1, 10), -1);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(FileWriteAt(fd, text, 5, 0), 5) << "a write inside the file needs no space";
  EXPECT_EQ(FileResize(fd, 4096), -1) << "growing a file needs space";
  EXPECT_EQ(FileResize(fd, 2), 0) << "cutting it does not";
  // Opening, flushing and renaming take no space.
  EXPECT_EQ(FileSync(fd), 0);
  const int other = FileOpen(t.File("b.dat"), O_WRONLY | O_CREAT | O_CLOEXEC);
  EXPECT_GE(other, 0);
  EXPECT_EQ(FileRename(t.File("b.dat"), t.File("c.dat")), 0);
  ::close(other);
  ::close(fd);
  EXPECT_EQ(SizeOf(path), 2);
}

TEST(FileCalls, ChosenCallsFailFromTheChosenOneOnOnlyOnMatchingFiles) {
  struct TCase {
    const char* name;
    TWriteFault fault;
    const char* file;        // the file the calls go to
    long firstFailure;       // the call (1-based, of open, write, flush, rename, resize) that fails first; 0 none
  };
  const TCase cases[] = {
      {"every call from the first", {EIO, fcEveryCall, "", 1, -1}, "x.dat", 1},
      {"from the third call", {EIO, fcEveryCall, "", 3, -1}, "x.dat", 3},
      {"only writes", {ENOSPC, fcWrite, "", 1, -1}, "x.dat", 2},
      {"only flushes", {EIO, fcFlush, "", 1, -1}, "x.dat", 3},
      {"only renames", {EACCES, fcRename, "", 1, -1}, "x.dat", 4},
      {"only resizes", {EIO, fcResize, "", 1, -1}, "x.dat", 5},
      {"another file's calls", {EIO, fcEveryCall, "other", 1, -1}, "x.dat", 0},
      {"this file's calls", {EIO, fcEveryCall, "x.d", 2, -1}, "x.dat", 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    Disarm disarm;
    ArmWriteFault(c.fault);
    const std::string path = t.File(c.file);
    long call = 0;
    long failed = 0;
    auto note = [&](bool ok) {
      ++call;
      if (!ok && failed == 0) {
        failed = call;
        EXPECT_EQ(errno, c.fault.error);
      }
    };
    int fd = FileOpen(path, O_RDWR | O_CREAT | O_CLOEXEC);
    note(fd >= 0);
    if (fd < 0) fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    note(FileWrite(fd, "abc", 3) == 3);
    note(FileSync(fd) == 0);
    note(FileRename(path, path) == 0);
    note(FileResize(fd, 1) == 0);
    ::close(fd);
    EXPECT_EQ(failed, c.firstFailure);
  }
}

TEST(FileCalls, AFolderThatRefusesWritesIsNotWritable) {
  TempDir t;
  Disarm disarm;
  EXPECT_TRUE(FileWritable(t.str()));
  ArmWriteFault({EACCES, fcOpenForWrite, t.str(), 1, -1});
  EXPECT_FALSE(FileWritable(t.str()));
  EXPECT_TRUE(FileWritable("/tmp") || ::access("/tmp", W_OK) != 0) << "other paths are asked of the system";
  DisarmWriteFault();
  EXPECT_TRUE(FileWritable(t.str()));
}

// A fault a test leaves armed is disarmed by the reset the test main runs after every test: the next
// test's files are written.
TEST(FileCalls, AFaultLeftArmedIsDisarmedBetweenTests) {
  TempDir t;
  ArmWriteFault({ENOSPC, fcEveryCall, "", 1, -1});
  ResetPlatformState();
  const int fd = FileOpen(t.File("b.dat"), O_RDWR | O_CREAT | O_CLOEXEC);
  ASSERT_GE(fd, 0) << errno;
  EXPECT_EQ(FileWrite(fd, "abc", 3), 3);
  close(fd);
}

// The first refusal in a guarded place closes the gate: every later change there fails untouched, even when
// space has come back, while places outside pass; the bypass lets the refusal's own mending through, and
// guarding again opens it.
TEST(FileCalls, TheFirstRefusalInAGuardedPlaceStopsEveryChangeThereUntilGuardedAgain) {
  TempDir t;
  Disarm disarm;
  struct Unguard {
    ~Unguard() { UnguardWrites(); }
  } unguard;
  std::filesystem::create_directories(t.File("coll"));
  const std::string inside = t.File("coll/a.dat"), other = t.File("coll/b.dat"), outside = t.File("c.dat");
  GuardWrites({t.File("coll") + "/", t.File("coll.Kno")});
  const int fd = FileOpen(inside, O_RDWR | O_CREAT | O_CLOEXEC);
  const int out = FileOpen(outside, O_RDWR | O_CREAT | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_GE(out, 0);
  EXPECT_EQ(FileWrite(fd, "1234", 4), 4);
  EXPECT_FALSE(WriteGateClosed());
  ArmWriteFault({ENOSPC, fcWrite, inside, 1, -1});
  EXPECT_EQ(FileWriteAt(fd, "x", 1, 4), -1);
  DisarmWriteFault();  // space comes back
  EXPECT_TRUE(WriteGateClosed(inside));
  EXPECT_TRUE(WriteGateClosed(t.File("coll.Kno")));
  EXPECT_FALSE(WriteGateClosed(outside));
  EXPECT_NE(WriteGateReason().find("No space left on device"), std::string::npos) << WriteGateReason();
  const long refusals = WriteGateRefusals();
  errno = 0;
  EXPECT_EQ(FileWriteAt(fd, "5678", 4, 0), -1);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(FileResize(fd, 0), -1);
  EXPECT_EQ(FileOpen(other, O_RDWR | O_CREAT | O_CLOEXEC), -1) << "a new file is a change";
  EXPECT_EQ(FileOpen(inside, O_RDWR | O_TRUNC | O_CLOEXEC), -1) << "emptying is a change";
  EXPECT_EQ(FileRename(inside, t.File("coll/moved.dat")), -1);
  EXPECT_TRUE(WriteGateRefuses(inside));
  EXPECT_EQ(WriteGateRefusals(), refusals + 6);
  const int reader = FileOpen(inside, O_RDONLY | O_CLOEXEC);
  EXPECT_GE(reader, 0) << "reading goes on";
  ::close(reader);
  EXPECT_EQ(SizeOf(inside), 4);
  EXPECT_FALSE(std::filesystem::exists(other));
  EXPECT_EQ(FileWrite(out, "abcd", 4), 4) << "a file outside the collection";
  {
    const TWriteGateBypass mending;
    EXPECT_EQ(FileResize(fd, 2), 0);
  }
  EXPECT_EQ(SizeOf(inside), 2);
  GuardWrites({t.File("coll") + "/"});
  EXPECT_FALSE(WriteGateClosed());
  EXPECT_EQ(FileWriteAt(fd, "34", 2, 2), 2);
  ::close(fd);
  ::close(out);
}

#include <sys/socket.h>
#include <sys/un.h>

#include "platform/file_streams.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "support/fifo_watch.h"

#include <functional>

#include <sys/inotify.h>

#include <atomic>
#include <thread>

// What is no regular file is refused by its type before anything waits on it: every opening of the file
// layer (descriptors, streams, whole reads, settings) fails at once with one reason, and the file stays.
TEST(FileCalls, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
  TempDir t;
  const std::string fifo = t.File("pipe"), folder = t.File("folder"), socketPath = t.File("socket");
  ASSERT_TRUE(MakeFifo(fifo));
  std::filesystem::create_directory(folder);
  const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  TFifoWatch watch({fifo});
  const std::string deviceLink = t.File("zero-link"), fifoLink = t.File("pipe-link");
  std::filesystem::create_symlink("/dev/zero", deviceLink);
  std::filesystem::create_symlink(fifo, fifoLink);
  struct Case {
    std::string path;
    int error;
  };
  const Case cases[] = {{fifo, kNotRegularFile},       {"/dev/zero", kNotRegularFile}, {"/dev/null", kNotRegularFile},
                        {deviceLink, kNotRegularFile}, {fifoLink, kNotRegularFile},    {socketPath, kNotRegularFile},
                        {folder, EISDIR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    for (const int flags : {O_RDONLY, O_WRONLY, O_RDWR, O_WRONLY | O_CREAT | O_TRUNC, O_RDWR | O_CREAT}) {
      errno = 0;
      const int fd = FileOpen(c.path, flags | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
      EXPECT_EQ(fd, -1) << flags;
      // A socket cannot be opened at all; the others are refused by type.
      if (c.path != socketPath) {
        EXPECT_EQ(errno, c.error) << flags;
      }
    }
    bool link = false;
    EXPECT_EQ(FileOpenOwnName(c.path, O_RDONLY | O_CLOEXEC, link), -1);
    EXPECT_EQ(FileOpenForReading(c.path), nullptr);
    TInputFile in(c.path);
    EXPECT_FALSE(in.is_open());
    EXPECT_FALSE(in);
    TOutputFile out(c.path);
    EXPECT_FALSE(out.is_open());
    try {
      ReadWholeFile(c.path);
      ADD_FAILURE() << "read";
    } catch (const std::runtime_error& e) {
      if (c.error == kNotRegularFile && c.path != socketPath) {
        EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos) << e.what();
      }
    }
    EXPECT_EQ(ReadSmallFile(c.path, 1 << 20), std::nullopt);
    TIniFile ini(c.path);
    EXPECT_EQ(ini.ReadString("Section", "Key", "none"), "none");
    EXPECT_THROW(ini.WriteString("Section", "Key", "value"), std::runtime_error);
  }
  EXPECT_FALSE(watch.Released()) << "a FIFO was opened and waited on";
  EXPECT_TRUE(IsFifo(fifo));
  ::close(listening);
  EXPECT_EQ(FileErrorText(kNotRegularFile), "not a regular file");
  EXPECT_EQ(std::system_error(kNotRegularFile, FileErrorCategory(), "Cannot open x").what(),
            std::string("Cannot open x: not a regular file"));
}

// A FIFO is never opened, not even for the look at its type: an open would release a writer waiting on
// it. The kernel reports every open of the FIFO to a watch at once; the look that opens nothing is not one.
TEST(FileCalls, AFifoWithAWaitingWriterIsNeverOpened) {
  TempDir t;
  const std::string fifo = t.File("pipe"), fifoLink = t.File("pipe-link");
  ASSERT_TRUE(MakeFifo(fifo));
  std::filesystem::create_symlink(fifo, fifoLink);
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, fifo.c_str(), IN_OPEN), 0);
  std::atomic<bool> writerOpened{false};
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);  // waits for a reader
    writerOpened = true;
    if (fd >= 0) ::close(fd);
  });
  for (const std::string& name : {fifo, fifoLink}) {
    for (const int flags : {O_RDONLY, O_RDWR, O_WRONLY | O_CREAT, O_RDWR | O_CREAT | O_TRUNC}) {
      errno = 0;
      const int fd = FileOpen(name, flags | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
      EXPECT_EQ(fd, -1) << name << " " << flags;
      EXPECT_EQ(errno, kNotRegularFile) << name << " " << flags;
    }
  }
  bool link = false;
  EXPECT_EQ(FileOpenOwnName(fifoLink, O_RDONLY | O_CLOEXEC, link), -1);
  char events[4096];
  EXPECT_LT(::read(watch, events, sizeof events), 0) << "the FIFO was opened";
  EXPECT_FALSE(writerOpened.load());
  // The test's own reader lets the writer go.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
  writer.join();
  if (reader >= 0) ::close(reader);
  ::close(watch);
}

// A regular file opens as before, also under a link, and its descriptor blocks as usual.
TEST(FileCalls, RegularFilesOpenAsBefore) {
  TempDir t;
  const std::string path = t.File("plain.txt");
  {
    TOutputFile out(path);
    ASSERT_TRUE(out.is_open());
    out << "line one\nline two\n";
    out.close();
    EXPECT_TRUE(out);
  }
  {
    TOutputFile more(path, std::ios::binary | std::ios::app);
    more << "three\n";
  }
  EXPECT_EQ(ReadWholeFile(path), "line one\nline two\nthree\n");
  std::filesystem::create_symlink(path, t.File("link.txt"));
  TInputFile in(t.File("link.txt"));
  ASSERT_TRUE(in.is_open());
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "line one");
  in.seekg(0);
  std::getline(in, first);
  EXPECT_EQ(first, "line one");
  const int fd = FileOpen(path, O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  ::close(fd);
}

// A write in a guarded place that finds no file where it goes (a folder or a FIFO under the file's name, a
// file where its folder should be) is refused as a full disk is: counted, and the gate closes on it. The
// same write outside the guarded places fails as before, uncounted, and leaves the gate open.
TEST(FileCalls, AWriteThatFindsNoFileInAGuardedPlaceClosesTheGate) {
  struct TMisplaced {
    const char* name;
    int error;
    std::function<void(const std::string&)> write;
  };
  const auto replaceWhole = [](const std::string& file) { WriteFileAtomically(file, "new"); };
  const auto append = [](const std::string& file) { WriteFileData(file, "more", true); };
  const auto empty = [](const std::string& file) { WriteFileData(file, "all"); };
  const TMisplaced cases[] = {
      {"folder/a.dat", EISDIR, replaceWhole}, {"folder/a.dat.~log", EISDIR, append},
      {"folder/a.dat", EISDIR, empty},        {"file/a.dat", ENOTDIR, replaceWhole},
      {"file/a.dat.~log", ENOTDIR, append},   {"fifo/a.dat", kNotRegularFile, empty},
  };
  struct Unguard {
    ~Unguard() { UnguardWrites(); }
  } unguard;
  for (const TMisplaced& c : cases) {
    for (const bool guarded : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (guarded ? " guarded" : " outside"));
      TempDir t;
      const std::string place = t.File("coll"), target = place + "/" + c.name;
      const std::string top = target.substr(0, target.find('/', place.size() + 1));
      std::filesystem::create_directories(top);
      const std::string kind = top.substr(top.rfind('/') + 1);
      if (kind == "folder") std::filesystem::create_directory(target);
      if (kind == "file") {
        std::filesystem::remove(top);
        WriteFileData(top, "a file");
      }
      if (kind == "fifo") ASSERT_TRUE(MakeFifo(target));
      GuardWrites(guarded ? std::vector<std::string>{place + "/"} : std::vector<std::string>{t.File("other") + "/"});
      const long refused = RefusedWriteCount();
      int error = 0;
      try {
        c.write(target);
      } catch (const std::system_error& e) {
        error = e.code().value();
      }
      EXPECT_EQ(error, c.error);
      EXPECT_EQ(RefusedWriteCount() - refused, guarded ? 1 : 0);
      EXPECT_EQ(WriteGateClosed(), guarded);
      if (guarded) {
        EXPECT_NE(WriteGateReason().find(FileErrorText(c.error)), std::string::npos) << WriteGateReason();
        // Nothing more is written there, not even a file that has its place.
        EXPECT_THROW(WriteFileData(place + "/b.dat", "x"), std::system_error);
        EXPECT_FALSE(std::filesystem::exists(place + "/b.dat"));
      }
      UnguardWrites();
    }
  }
}
