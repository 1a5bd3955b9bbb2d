/*
 * Builds a text and colour summary of one collection from its .kno header, its folders and its
 * access rights. BuildCollectionPreview settles the path, tests the file and its folder, takes the
 * header from memory or from disk, and then writes the totals. The findings are kept as flags in
 * the result: Stop skips the steps that need a usable header, and the flags together choose the
 * colours at the end. A header on disk is read under a shared lock that is not waited for, which
 * is also how a collection in use is recognised. Exceptions end in a message and the Failed flag.
 */
#include "components/collection_preview.h"
#include "platform/file_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "collection/database.h"
#include "collection/records.h"
#include "foundation/dates.h"
#include "foundation/file_utils.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/text_helpers.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace {

// Whether the registry folder could be written, asked of the file system without writing anything: the
// folder's own right, or, when it is missing, the right of the folder it would be made in.
bool RegistryFolderWritable(const std::string& knoPath) {
  // For /a/b.kno the search starts at /a/b/registry and climbs to /a/b and then /a until a folder
  // exists. At the root the parent equals the folder itself, which ends the loop.
  std::string folder = ResolveCaseInsensitive(JoinPath(ChangeFileExt(knoPath, ""), "registry"));
  std::error_code ec;
  while (!folder.empty() && !fs::is_directory(folder, ec)) {
    const std::string parent = ExtractFileDir(folder);
    if (parent == folder) break;
    folder = parent;
  }
  return !folder.empty() && ::access(folder.c_str(), W_OK) == 0;
}

// The check of the collection's files asks nothing of the collection object but its routine.
bool VerifyFiles(const std::string& path, TDatabase* open) {
  if (open) return open->VerifyCollectionFiles(path);
  TDatabase probe;
  return probe.VerifyCollectionFiles(path);
}

// Locked is kept apart from Failed because the caller shows the one as a collection in use and
// throws for the other.
enum class THeaderRead { Read, Locked, Failed };

// Reads up to the header's size without waiting: a header that another program holds locked is in use.
THeaderRead ReadHeaderBytes(const std::string& path, std::vector<std::uint8_t>& bytes, bool read) {
  // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor, and with it the
  // lock.
  const int fd = FileOpen(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return THeaderRead::Failed;
  // Closes the descriptor on every way out, the early returns for a refused lock included.
  struct TClose {
    int fd;
    ~TClose() { ::close(fd); }
  } close{fd};
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) return errno == EWOULDBLOCK ? THeaderRead::Locked : THeaderRead::Failed;
  // For a file shorter than a full header the lock is still tried, but bytes stays empty and the
  // caller keeps its default header.
  if (read) {
    bytes.assign(kDataRecordSize, 0);
    std::size_t got = 0;
    // read may deliver less than was asked for, so it is repeated until the header is full. An
    // interrupted call is tried again, and if the data ends early the rest stays zero.
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += std::size_t(n);
    }
  }
  ::flock(fd, LOCK_UN);
  return THeaderRead::Read;
}

}  // namespace

TCollectionPreview BuildCollectionPreview(const std::string& requested, TDatabase* open) {
  TCollectionPreview p;
  std::string path = ChangeFileExt(MapUNCPathToDrive(requested), ".kno");
  path = ResolveCaseInsensitive(path);
  try {
    // The path is compared without regard to ASCII case, so another spelling of the open
    // collection's name still finds it.
    p.Opened = open && open->IsOpen && UpperCaseAscii(path) == UpperCaseAscii(open->BasePath + ".kno");
    std::string& t = p.Text;
    std::error_code ec;
    if (!p.Opened && !fs::is_regular_file(path, ec)) {
      t = "FILE NOT FOUND!\r\n\r\n" + CapitalizeText(path);
      p.Stop = p.NotFound = true;
    } else if (!RegistryFolderWritable(path)) {
      t += "\r\nNO WRITE PERMISSIONS!!!\r\n";
      p.Stop = p.NoWritePermission = true;
    }
    DataRecord h;
    // The open collection's header comes from memory, so no lock is asked on a file this program
    // may be holding itself.
    if (!p.Stop && p.Opened) {
      h = open->Header;
    } else if (!p.Stop) {
      const std::uintmax_t size = fs::file_size(path, ec);
      // The error code is turned into an exception, so that an unreadable size ends as Failed and
      // is not compared as a number.
      if (ec) throw fs::filesystem_error("Cannot read the size", path, ec);
      std::vector<std::uint8_t> bytes;
      const THeaderRead r = ReadHeaderBytes(path, bytes, size >= kDataRecordSize);
      // Below the oldest readable size the preview stops. Between that and the current size it
      // goes on, with the totals of a default header, because no bytes were read.
      if (size < kOldestReadableHeaderSize) {
        t += "CANNOT READ from this old file format\r\n" + path + "\r\n";
        p.Stop = p.OldFormat = true;
      } else if (size < kDataRecordSize) {
        t += "OLD DATA FORMAT!\r\n" + path + "\r\n";
        p.OldFormat = true;
      }
      if (r == THeaderRead::Locked) {
        p.InUse = true;
        p.Stop = true;
      } else if (r == THeaderRead::Failed) {
        throw std::runtime_error("Cannot open the collection file");
      } else if (!bytes.empty()) {
        h = DecodeDataRecord(bytes);
      }
    }
    if (p.InUse) t += "Collection IN USE: \r\n" + path + "\r\n";
    if (!p.Stop) {
      std::vector<std::string> lines;
      std::string name = "Name=" + ChangeFileExt(ExtractFileName(path), "");
      if (!VerifyFiles(path, open)) {
        name += "\r\nMISSING FOLDERS!!!\r\nThis collection is incomplete!\r\n\r\n";
        p.MissingFolders = true;
      }
      lines.push_back(name);
      lines.push_back("Total=" + std::to_string(h.Total));
      lines.push_back("Items=" + std::to_string(h.Items));
      lines.push_back("Topics/Tasks=" + std::to_string(std::int64_t(h.Total) - h.Items));
      lines.push_back("Memorized=" + std::to_string(h.Memorized));
      lines.push_back("Memorized items=" + std::to_string(h.MemorizedItems));
      lines.push_back("Item burden=" + FormatFloat("0.####", h.ItemBurden));
      lines.push_back("Topic burden=" + FormatFloat("0.####", h.TopicBurden));
      lines.push_back("Total time=" + RepetitionTimeText(h.TotalTime));
      lines.push_back("Repetitions=" + FormatFloat("###,###,###,##0", h.TotalRepetitions));
      lines.push_back("Measured FI=" + FormatFloat("0.####", h.MeasuredFI));
      lines.push_back("First day=" + FormatDateTime("c", DayNumberToDate(h.FirstDay)));
      // LastDay counts from 1, so FirstDay 1000 with LastDay 1 gives 1000. A header of zeros gives
      // -1, and the line is left out.
      const std::int32_t last = std::int32_t(h.FirstDay) + h.LastDay - 1;
      if (last > 0) lines.push_back("Last day=" + FormatDateTime("c", BaseDate + last));
      lines.push_back("Filespace=" + std::to_string(h.Filespace));
      lines.push_back("Version=" + std::to_string(h.Version));
      for (std::size_t i = 0; i < lines.size(); ++i) t += (i ? "\r\n" : "") + lines[i];
      if (p.Opened) t += "\r\n\r\n\r\nCURRENTLY OPENED";
      // Contradictory totals are only reported: the preview stays complete and no flag is set.
      if (h.ItemBurden + h.TopicBurden > h.Total)
        ShowError("Burden is greater than Total!\r\nItem burden: " + FormatFloat("0.###", h.ItemBurden) + "\r\n" +
                  "Topic burden: " + FormatFloat("0.###", h.TopicBurden) + "\r\n" + "Total: " + std::to_string(h.Total));
      if (h.Memorized > h.Total) ShowError("Memorized is greater than Total!");
      // A header of full size can still carry an old version number, which the size tests above
      // cannot tell.
      if (h.Version < 16) p.OldFormat = true;
    }
    // The order decides when several flags are set: an open collection is yellow even if its
    // format is old.
    if (p.Opened) {
      p.Background = kPreviewYellow;
      p.Foreground = kPreviewBlack;
    } else if (p.OldFormat) {
      p.Background = kPreviewLime;
      p.Foreground = kPreviewBlack;
    } else if (p.NotFound) {
      p.Background = kPreviewNavy;
      p.Foreground = kPreviewWhite;
      p.Bold = true;
    } else {
      p.WindowColours = true;
    }
    // These states override the colours chosen above. WindowColours must be taken back, because
    // the last branch may have set it.
    if (p.InUse || p.MissingFolders || p.NoWritePermission) {
      p.WindowColours = false;
      p.Background = kPreviewRed;
      p.Foreground = kPreviewWhite;
      p.Bold = true;
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error previewing collection data: " + path, &e);
    p.Failed = true;
  }
  return p;
}
