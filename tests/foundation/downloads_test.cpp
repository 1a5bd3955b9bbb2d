// Downloads from a small HTTP server on 127.0.0.1, and files named after what their bytes show.
#include "foundation/downloads.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/file_copy.h"
#include "foundation/messages.h"
#include "foundation/shell_services.h"
#include "platform/file_calls.h"
#include "support/local_http_server.h"
#include "support/scripted_sink.h"
#include "support/temp_dir.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// /page a small page, /large a 64 KB body, /claims a header that promises 1 GB, /stall headers and part
// of a body then silence, anything else 404.
class LocalServer : public TLocalHttpServer {
 public:
  LocalServer() {
    answers["/page"] = {"hello world"};
    answers["/large"] = {QByteArray(65536, 'x')};
    answers["/claims"] = {"xxxx", 1073741824, true};
    answers["/stall"] = {"part", 100, true};
  }
};

class HintRecorder : public IShellServices {
 public:
  void SetHintLine(const std::string& text) override { hints.push_back(text); }
  std::vector<std::string> hints;
};

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = DownloadLimits;
    SetShellServices(&shell);
    target = dir.File("page.htm");
    std::ofstream(target) << "old";
  }
  void TearDown() override {
    // A failed check must not leave the gate or a fault to the next test.
    DisarmWriteFault();
    UnguardWrites();
    DownloadLimits = saved;
    SetShellServices(nullptr);
  }
  bool NoTemporaryLeft() const {
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
    return files == 1;
  }

  TempDir dir;
  ScriptedSink sink;
  HintRecorder shell;
  LocalServer server;
  TDownloadLimits saved;
  std::string target;
};

TEST_F(DownloadTest, AWholeDownloadReplacesTheFile) {
  ASSERT_TRUE(server.server.isListening());
  EXPECT_TRUE(DownloadToFile(server.Url("/page"), target));
  EXPECT_EQ(ReadFile(target), "hello world");
  EXPECT_TRUE(sink.shown.empty());
  EXPECT_TRUE(NoTemporaryLeft());
  ASSERT_FALSE(shell.hints.empty());
  EXPECT_EQ(shell.hints.front().rfind("Downloading", 0), 0u);
  EXPECT_EQ(shell.hints.back(), "");
}

// After a refused write has closed the collection's gate, a download writes nothing into it.
TEST_F(DownloadTest, ADownloadIntoAFolderWhoseWritesStoppedWritesNothing) {
  ASSERT_TRUE(server.server.isListening());
  std::ofstream(dir.File("source")) << "data";
  GuardWrites({dir.str() + "/"});
  ArmWriteFault({ENOSPC, fcEveryCall, dir.str(), 1});
  std::error_code ec;
  EXPECT_FALSE(CopyFileOver(dir.File("source"), dir.File("copy"), ec));
  DisarmWriteFault();
  ASSERT_TRUE(WriteGateClosed(target));
  const std::string fresh = dir.File("fresh.htm");
  EXPECT_FALSE(DownloadToFile(server.Url("/page"), fresh));
  // Nor is the file the download would replace deleted first.
  EXPECT_FALSE(DownloadToFile(server.Url("/page"), target));
  UnguardWrites();
  EXPECT_FALSE(std::filesystem::exists(fresh));
  EXPECT_EQ(ReadFile(target), "old");
  ASSERT_EQ(sink.shown.size(), 1u) << "one message for the stopped writes";
  EXPECT_EQ(sink.Last().rfind("Download error\r\n" + server.Url("/page") + "\r\n", 0), 0u) << sink.Last();
  EXPECT_NE(sink.Last().find("No space left on device"), std::string::npos) << sink.Last();
}

// A disk that fills during a download: the file layer refuses the bytes, which closes the collection's
// gate; the user hears the reason once, and nothing more is written when space comes back.
TEST_F(DownloadTest, ADiskThatFillsDuringADownloadStopsTheWrites) {
  ASSERT_TRUE(server.server.isListening());
  GuardWrites({dir.str() + "/"});
  const long refusedBefore = RefusedWriteCount();
  TWriteFault full;
  full.pathPart = dir.str();
  full.spaceLeft = 1000;
  ArmWriteFault(full);
  EXPECT_FALSE(DownloadToFile(server.Url("/large"), target));
  DisarmWriteFault();
  EXPECT_TRUE(WriteGateClosed(target));
  EXPECT_GT(RefusedWriteCount(), refusedBefore);
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "no part of the download is left";
  ASSERT_EQ(sink.shown.size(), 1u);
  const std::string shown = sink.Last();
  EXPECT_EQ(shown.rfind("Download error\r\n" + server.Url("/large") + "\r\n", 0), 0u) << shown;
  const std::string reason = "No space left on device";
  ASSERT_NE(shown.find(reason), std::string::npos) << shown;
  EXPECT_EQ(shown.find(reason, shown.find(reason) + 1), std::string::npos) << "the reason once: " << shown;
  EXPECT_NE(shown.find(kWritesStoppedLine), std::string::npos) << shown;
  // Space is back, yet the next download into the folder writes nothing until the gate is set again.
  EXPECT_FALSE(DownloadToFile(server.Url("/page"), target));
  UnguardWrites();
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  EXPECT_EQ(sink.shown.size(), 1u);
}

// The old file is deleted before the download starts: a failed download leaves no file at all.
TEST_F(DownloadTest, AFailedDownloadLeavesNoFile) {
  DownloadLimits.timeoutMs = 400;
  DownloadLimits.maxBytes = 32 * 1024;
  struct Case {
    std::string address;
    const char* reason;
  } cases[] = {
      {server.Url("/missing"), "Not Found"},
      {server.Url("/large"), "larger than 32768 bytes"},
      {server.Url("/claims"), "larger than 32768 bytes"},
      {server.Url("/stall"), ""},  // the time limit
      {"file:///etc/passwd", "Only web addresses"},
      {"ftp://127.0.0.1/x", "Only web addresses"},
  };
  for (const Case& c : cases) {
    sink.Clear();
    std::ofstream(target) << "old";
    EXPECT_FALSE(DownloadToFile(c.address, target)) << c.address;
    EXPECT_FALSE(std::filesystem::exists(target)) << c.address;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << c.address << ": no temporary file is left";
    ASSERT_EQ(sink.shown.size(), 1u) << c.address;
    EXPECT_EQ(sink.Last().rfind("Download error\r\n" + c.address + "\r\n", 0), 0u) << sink.Last();
    EXPECT_NE(sink.Last().find(c.reason), std::string::npos) << sink.Last();
  }
  std::string local;
  EXPECT_FALSE(IECacheFileName(server.Url("/page"), local));
}

TEST(FileKindTest, FirstBytesNameTheKind) {
  struct Case {
    std::string head, kind;
  } cases[] = {
      {"<!DOCTYPE html>", "htm"},          {"<HTML><body>", "htm"},
      {"<p> html </p>", "htm"},            {"<p>               html  x", ""},  // " HTML " too far in
      {"GIF89a....", "gif"},               {"GIF8", "gif"},
      {std::string("RIFF\0\0\0\0WAVEfmt ", 16), "wav"},
      {std::string("RIFF\0\0\0\0AVI LIST", 16), "avi"},
      {std::string("RIFF\0\0\0\0CDXAfmt ", 16), "mpg"},
      {std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10), "jpg"},
      {"plain text", ""},                  {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SniffFileKind(c.head), c.kind) << c.head;
}

TEST(FileKindTest, FilesGetTheExtensionOfTheirKind) {
  TempDir dir;
  ScriptedSink sink;
  std::string gif = dir.File("picture.jpg");
  std::ofstream(gif) << "GIF89a";
  EXPECT_TRUE(CorrectFileExtension(gif));
  EXPECT_EQ(gif, dir.File("picture.gif"));
  EXPECT_EQ(ReadFile(gif), "GIF89a");
  EXPECT_FALSE(std::filesystem::exists(dir.File("picture.jpg")));
  EXPECT_FALSE(CorrectFileExtension(gif)) << "already right";
  std::string text = dir.File("notes.txt");
  std::ofstream(text) << "plain";
  EXPECT_FALSE(CorrectFileExtension(text));
  EXPECT_EQ(text, dir.File("notes.txt"));
  std::string missing = dir.File("none.jpg");
  EXPECT_FALSE(CorrectFileExtension(missing));
  EXPECT_TRUE(sink.shown.empty());
}

}  // namespace
