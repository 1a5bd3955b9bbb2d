// Picture saves replace their file whole, through the file layer: a save killed or refused part-way
// leaves the old picture, and a collection whose writes stopped gets none.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "platform/file_calls.h"
#include "platform/images.h"
#include "support/interrupted_runs.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct TPictureSaveCase {
  const char* ext;
  std::function<bool(const TPicture&, const std::string&)> save;
};

const TPictureSaveCase kPictureSaves[] = {
    {"png", [](const TPicture& p, const std::string& f) { return p.SaveAs(f, "PNG"); }},
    {"bmp", [](const TPicture& p, const std::string& f) { return p.SaveAs(f, "BMP"); }},
    {"jpg", [](const TPicture& p, const std::string& f) { return p.SaveAsJPEG(f, 90); }},
    {"gif", [](const TPicture& p, const std::string& f) { return p.SaveAsGIF(f); }},
};

struct TDisarmPictureFaults {
  ~TDisarmPictureFaults() {
    DisarmWriteFault();
    UnguardWrites();
  }
};

}  // namespace

// A save killed part-way (the process stopped by the file size limit in the middle of its write) or
// refused part-way (a full disk) leaves the old picture byte for byte; a kill's temporary goes at the
// next save into that folder.
TEST(PictureSaves, ASaveKilledOrRefusedPartWayLeavesTheOldPicture) {
  TempDir t;
  TDisarmPictureFaults disarm;
  const TPicture old = TPicture::Pattern(60, 40), replacement = TPicture::Pattern(240, 160);
  int k = 0;
  for (const TPictureSaveCase& c : kPictureSaves) {
    for (const bool kill : {true, false}) {
      SCOPED_TRACE(std::string(c.ext) + (kill ? " killed" : " refused"));
      // The old picture made elsewhere and put in place by hand: the case's folder has seen no save yet.
      const std::string made = t.File("made." + std::string(c.ext));
      ASSERT_TRUE(c.save(old, made));
      const std::string folder = t.File("case" + std::to_string(++k));
      fs::create_directories(folder);
      const std::string target = folder + "/picture." + c.ext;
      std::ofstream(target, std::ios::binary) << FileAsString(made);
      const auto before = FolderEntries(folder);
      if (kill) {
        const pid_t child = ::fork();
        if (child == 0) {
          const rlimit limit{2000, 2000};
          ::setrlimit(RLIMIT_FSIZE, &limit);
          c.save(replacement, target);
          ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
        auto after = FolderEntries(folder);
        EXPECT_TRUE(after["picture." + std::string(c.ext)] == before.at("picture." + std::string(c.ext)))
            << "the old picture stays";
        ASSERT_TRUE(c.save(old, folder + "/later." + c.ext));
        after = FolderEntries(folder);
        after.erase("later." + std::string(c.ext));
        EXPECT_TRUE(after == before) << "the killed save's temporary is gone";
      } else {
        TWriteFault full;
        full.pathPart = folder;
        full.spaceLeft = 1500;
        ArmWriteFault(full);
        EXPECT_FALSE(c.save(replacement, target));
        DisarmWriteFault();
        EXPECT_TRUE(FolderEntries(folder) == before) << "the old picture stays";
      }
    }
  }
}

// A picture write the system refuses closes the collection's write gate and counts as refused; once
// the gate is closed, a picture save there writes nothing, even with space back.
TEST(PictureSaves, APictureSaveClosesTheWriteGateAndHonoursIt) {
  TempDir t;
  TDisarmPictureFaults disarm;
  const TPicture picture = TPicture::Pattern(80, 60);
  for (const TPictureSaveCase& c : kPictureSaves) {
    SCOPED_TRACE(c.ext);
    const std::string folder = t.File(std::string("coll-") + c.ext);
    fs::create_directories(folder);
    ASSERT_TRUE(c.save(picture, folder + "/old." + c.ext));
    const auto before = FolderEntries(folder);
    GuardWrites({folder + "/"});
    const long refused = RefusedWriteCount();
    ArmWriteFault({ENOSPC, fcWrite, folder, 1, -1});
    EXPECT_FALSE(c.save(picture, folder + "/new." + c.ext));
    DisarmWriteFault();
    EXPECT_TRUE(WriteGateClosed(folder + "/new." + c.ext));
    EXPECT_GT(RefusedWriteCount(), refused);
    EXPECT_FALSE(c.save(picture, folder + "/old." + c.ext));
    EXPECT_FALSE(c.save(picture, folder + "/other." + c.ext));
    EXPECT_TRUE(FolderEntries(folder) == before) << "nothing written";
    UnguardWrites();
  }
}
