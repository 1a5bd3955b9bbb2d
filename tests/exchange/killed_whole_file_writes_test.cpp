// Whole-file writes (a picture saved, an export, a copy) killed at any write: the folder holds the old
// file or the finished one and nothing else, even where no later write comes to sweep (a folder the user
// chose).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "foundation/block_output.h"
#include "foundation/file_copy.h"
#include "platform/images.h"
#include "platform/paths.h"
#include "support/interrupted_runs.h"
#include "support/temp_dir.h"
#include "support/write_trap.h"

namespace fs = std::filesystem;

namespace {

// Runs save in a child killed before its write number kill (0: never); -1 when the kill came, else the
// writes it made.
long RunKilledWrite(const std::string& folder, long kill, const std::function<bool()>& save) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return -2;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    WriteTrap().Arm(kill, 0, folder);
    const bool ok = save();
    const long count = WriteTrap().count;
    WriteTrap().Disarm();
    if (::write(pipeFds[1], &count, sizeof count) != sizeof count) ::_exit(3);
    ::_exit(ok ? 0 : 4);
  }
  ::close(pipeFds[1]);
  long count = 0;
  const bool got = ::read(pipeFds[0], &count, sizeof count) == sizeof count;
  ::close(pipeFds[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -2;
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return -1;
  return got && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? count : -2;
}

struct TKilledWriteCase {
  const char* name;
  const char* file;
  std::function<bool(const std::string&)> save;
};

}  // namespace

TEST(KilledWholeFileWrites, AWriteKilledAtAnyWriteLeavesTheOldFileOrTheNewOneAndNoTemporary) {
  TempDir t;
  const std::string source = t.File("source.bin");
  {
    std::string bytes;
    for (int i = 0; bytes.size() < 3 * TBlockBuffer::kBlock; ++i) bytes += "block " + std::to_string(i) + "\n";
    std::ofstream(source, std::ios::binary) << bytes;
  }
  const TPicture picture = TPicture::Pattern(240, 160);
  const std::vector<TKilledWriteCase> cases = {
      {"PNG picture", "picture.png", [&](const std::string& f) { return picture.SaveAs(f, "PNG"); }},
      {"JPEG picture", "picture.jpg", [&](const std::string& f) { return picture.SaveAsJPEG(f, 90); }},
      {"GIF picture", "picture.gif", [&](const std::string& f) { return picture.SaveAsGIF(f); }},
      {"whole file", "notes.txt",
       [](const std::string& f) {
         WriteFileAtomically(f, std::string(100000, 'n'));
         return true;
       }},
      {"copy", "copy.bin", [&](const std::string& f) { return CopyFileTo(source, f); }},
      {"block output", "export.txt",
       [](const std::string& f) {
         TBlockOutputFile out(f);
         for (int i = 0; i < 300000; ++i) out << "exported line " << i << "\n";
         out.close();
         return bool(out);
       }},
  };
  int k = 0;
  for (const TKilledWriteCase& c : cases) {
    for (const bool replaces : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (replaces ? ", replacing a file" : ", a new file"));
      const std::string folder = fs::weakly_canonical(t.File("case" + std::to_string(++k))).string();
      fs::create_directories(folder);
      const std::string target = folder + "/" + c.file;
      const auto reset = [&] {
        for (const auto& e : fs::directory_iterator(folder)) fs::remove(e.path());
        if (replaces) std::ofstream(target, std::ios::binary) << "the old contents";
      };
      reset();
      const auto before = FolderEntries(folder);
      const long total = RunKilledWrite(folder, 0, [&] { return c.save(target); });
      ASSERT_GT(total, 0);
      const std::string finished = FileAsString(target);
      ASSERT_EQ(FolderEntries(folder).size(), 1u);
      for (long kill = 1; kill <= total; ++kill) {
        SCOPED_TRACE("killed before write " + std::to_string(kill) + " of " + std::to_string(total));
        reset();
        ASSERT_EQ(RunKilledWrite(folder, kill, [&] { return c.save(target); }), -1);
        const auto after = FolderEntries(folder);
        // The last call of a replacement is its rename: the whole new file then has a name of its own
        // beside the old one for that one call (a name is never given over another).
        if (replaces && kill == total) {
          ASSERT_EQ(after.size(), 2u);
          EXPECT_EQ(after.at(c.file), before.at(c.file));
          continue;
        }
        EXPECT_TRUE(after == before) << after.size() << " entries";
        if (HasFailure()) return;
      }
    }
  }
}
