// The optimization record file "\info\kr8opt.dat": a raw image of the record with no header.
#include <fcntl.h>
#include "collection/program_state.h"
#include "platform/file_calls.h"
#include "foundation/file_copy.h"
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cerrno>
#include <array>
#include <bit>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "collection/algorithm_optimization_record.h"
#include "foundation/messages.h"
#include "foundation/record_file.h"
#include "foundation/text_helpers.h"
#include "platform/paths.h"
#include "platform/file_streams.h"

namespace fs = std::filesystem;

namespace {

// The read-only attribute is a file without any write bit.
bool HasReadOnlyAttribute(const std::string& path) {
  std::error_code ec;
  const fs::perms p = fs::status(path, ec).permissions();
  if (ec) return false;
  return (p & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write)) == fs::perms::none;
}

// The model file of the open collection, kept open and changed in place (a replacement per commit costs
// a new file and a rename). A change finds the runs of bytes that differ from what the file holds (kept
// in memory since it was last read or written here), logs them with the bytes they replace beside the
// file in one checked write, then writes the stretch from the first run to the last in one write; a
// reading that finds the file torn between the two (each page of a run old or new) completes it from the
// log. Replacing the file whole removes the log first.
constexpr std::size_t kPage = 4096;
constexpr std::size_t kImage = kOptimizationRecordSize;
// The log of the changed runs: the mark, the number of runs, per run its offset, length, the old and the
// new bytes, then a checksum of all that.
constexpr std::uint64_t kLogMark = 0x3230304C4F474F4BULL;  // "KOGOL002"
constexpr std::size_t kLogLimit = 4 * kImage;              // far more than all runs of a whole change
// Changed bytes closer than this go in one run: fewer writes, hardly more bytes.
constexpr std::size_t kJoinGap = 24;
using TImage = std::array<std::uint8_t, kImage>;

struct TKeptModelFile {
  std::string base, path;
  TRecordFile file{1};
  TRecordFile log{1};
  // What the file holds, when it was last read or written through the kept handle.
  TImage image{};
  bool imageKnown = false;
};

TKeptModelFile& KeptModel() {
  static TKeptModelFile kept;
  return kept;
}

std::string LogPath(const std::string& path) { return path + ".~log"; }

// FNV-1a over 8-byte little-endian words in four independent lanes (no chain of dependent multiplies
// through 37 KB), folded together with the tail bytes.
std::uint64_t Checksum(const std::uint8_t* p, std::size_t n) {
  constexpr std::uint64_t kPrime = 1099511628211ULL;
  std::uint64_t lane[4] = {1469598103934665603ULL, 1469598103934665603ULL ^ 1, 1469598103934665603ULL ^ 2,
                           1469598103934665603ULL ^ 3};
  const auto word = [p](std::size_t at) {
    std::uint64_t w = 0;
    for (int k = 0; k < 8; ++k) w |= std::uint64_t(p[at + std::size_t(k)]) << (8 * k);
    return w;
  };
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32)
    for (std::size_t k = 0; k < 4; ++k) lane[k] = (lane[k] ^ word(i + 8 * k)) * kPrime;
  std::uint64_t h = lane[0];
  for (std::size_t k = 1; k < 4; ++k) h = (h ^ lane[k]) * kPrime;
  for (; i < n; ++i) h = (h ^ p[i]) * kPrime;
  return h;
}

void PutU64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
std::uint64_t GetU64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= std::uint64_t(p[i]) << (8 * i);
  return v;
}
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}
std::uint32_t GetU32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// A run of the image: its offset, length and its bytes before and after the change.
struct TRun {
  std::size_t at = 0, size = 0;
  const std::uint8_t* before = nullptr;
  const std::uint8_t* after = nullptr;
};

// Whether 64 bytes at i are the same in both images, compared a word at a time without a call.
bool SameBlock(const TImage& before, const TImage& after, std::size_t i) {
  std::uint64_t differ = 0;
  for (std::size_t k = 0; k < 64; k += 8) {
    std::uint64_t a = 0, b = 0;
    std::memcpy(&a, before.data() + i + k, 8);
    std::memcpy(&b, after.data() + i + k, 8);
    differ |= a ^ b;
  }
  return differ == 0;
}

// The first place in [i, limit) where the images differ (limit when none), found a word at a time.
std::size_t NextDifference(const TImage& before, const TImage& after, std::size_t i, std::size_t limit) {
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= limit; i += 8) {
      std::uint64_t a = 0, b = 0;
      std::memcpy(&a, before.data() + i, 8);
      std::memcpy(&b, after.data() + i, 8);
      // The lowest differing bit lies in the first differing byte.
      if (a != b) return i + std::size_t(std::countr_zero(a ^ b) / 8);
    }
  }
  while (i < limit && before[i] == after[i]) ++i;
  return i;
}

// The next changed place from i: most of the record is unchanged, so equal stretches are passed a block
// at a time.
std::size_t NextChange(const TImage& before, const TImage& after, std::size_t i) {
  while (i + 64 <= kImage && SameBlock(before, after, i)) i += 64;
  return NextDifference(before, after, i, kImage);
}

// A run ends where kJoinGap equal bytes follow it.
std::vector<TRun> ChangedRuns(const TImage& before, const TImage& after) {
  std::vector<TRun> runs;
  for (std::size_t i = NextChange(before, after, 0); i < kImage;) {
    std::size_t end = i + 1;
    for (;;) {
      const std::size_t limit = std::min(end + kJoinGap, kImage);
      const std::size_t next = NextDifference(before, after, end, limit);
      if (next == limit) break;
      end = next + 1;
    }
    runs.push_back({i, end - i, before.data() + i, after.data() + i});
    i = NextChange(before, after, end);
  }
  return runs;
}

// The runs of a checked log (pointing into bytes); empty when the log is not whole.
std::vector<TRun> ReadLog(const std::vector<std::uint8_t>& bytes) {
  const std::size_t n = bytes.size();
  if (n < 12 + 8 || GetU64(bytes.data()) != kLogMark) return {};
  const std::uint32_t count = GetU32(bytes.data() + 8);
  std::vector<TRun> runs;
  std::size_t at = 12;
  for (std::uint32_t r = 0; r < count; ++r) {
    if (n - at < 8) return {};
    const std::size_t offset = GetU32(bytes.data() + at), size = GetU32(bytes.data() + at + 4);
    at += 8;
    if (offset > kImage || size > kImage - offset || (n - at) / 2 < size) return {};
    runs.push_back({offset, size, bytes.data() + at, bytes.data() + at + size});
    at += 2 * size;
  }
  if (n - at < 8 || GetU64(bytes.data() + at) != Checksum(bytes.data(), at)) return {};
  return runs;
}

void ForgetKeptModel() {
  TKeptModelFile& kept = KeptModel();
  kept.base.clear();
  kept.path.clear();
  kept.imageKnown = false;
  try {
    kept.log.Close();
    kept.file.Close();
  } catch (const std::exception&) {
    // Only the handles are lost.
  }
}

// The kept file of the collection at basePath: its path, else empty. It is the file under that name while
// the collection stays open under its lock: the program replaces it only through this file's routines, and
// the reading at the opening (or after a profile is copied over it) lets the handle go.
std::string KeptModelPath(const std::string& basePath) {
  const TKeptModelFile& kept = KeptModel();
  return kept.base == basePath && !kept.path.empty() && kept.file.IsOpen() ? kept.path : std::string();
}

// Opens the file for the session's changes as the collection opens, so that the first change asks the
// system nothing about its name or length; false when it cannot be opened for writing (the first change
// then opens it as before). A log left by an earlier session is kept open too; a missing one is made only
// by a change that needs it.
bool KeepModelFile(const std::string& basePath, const std::string& path) {
  TKeptModelFile& kept = KeptModel();
  try {
    kept.file.Open(path, false);
  } catch (const std::exception&) {
    ForgetKeptModel();
    return false;
  }
  try {
    kept.log.Open(LogPath(path), false);
  } catch (const std::exception&) {
    // The first change that logs makes it.
  }
  kept.base = basePath;
  kept.path = path;
  return true;
}

// Writes the changed runs of the image in place; false when the file is not the record's size (then it
// is replaced whole). keptThere tells that the kept file is the one at path.
bool WriteInPlace(const std::string& basePath, const std::string& path, const TImage& image, bool keptThere) {
  TKeptModelFile& kept = KeptModel();
  if (!keptThere) {
    ForgetKeptModel();
    kept.file.Open(path, false);
    kept.base = basePath;
    kept.path = path;
  }
  if (!kept.imageKnown) {
    if (kept.file.Size() != std::int64_t(kImage) || kept.file.ReadAt(0, kept.image.data(), kImage) != kImage)
      return false;
    kept.imageKnown = true;
  }
  const std::vector<TRun> runs = ChangedRuns(kept.image, image);
  if (runs.empty()) return true;
  const std::string log = LogPath(path);
  // The log opened beside the kept file is its own until the handles are let go together.
  if (!kept.log.IsOpen()) kept.log.Open(log, false, true);
  std::vector<std::uint8_t> bytes(8);
  PutU64(bytes.data(), kLogMark);
  PutU32(bytes, std::uint32_t(runs.size()));
  for (const TRun& run : runs) {
    PutU32(bytes, std::uint32_t(run.at));
    PutU32(bytes, std::uint32_t(run.size));
    bytes.insert(bytes.end(), run.before, run.before + run.size);
    bytes.insert(bytes.end(), run.after, run.after + run.size);
  }
  const std::size_t summed = bytes.size();
  bytes.resize(summed + 8);
  PutU64(bytes.data() + summed, Checksum(bytes.data(), summed));
  // Until both writes are done the file is not known: a failure sends the next change to the file.
  kept.imageKnown = false;
  kept.log.WriteAt(0, bytes.data(), bytes.size());
  // The bytes between the runs are the same in both images: one write instead of one per run.
  const std::size_t first = runs.front().at, end = runs.back().at + runs.back().size;
  kept.file.WriteAt(std::int64_t(first), image.data() + first, end - first);
  // The kept image differs from the new one only in the runs.
  for (const TRun& run : runs) std::memcpy(kept.image.data() + run.at, run.after, run.size);
  kept.imageKnown = true;
  return true;
}

// A file left torn by a killed process (each page of each logged run old or new) is completed from the log.
void CompleteFromLog(const std::string& path) {
  const std::string log = LogPath(path);
  std::error_code ec;
  if (!fs::exists(log, ec)) return;
  TRecordFile logFile(1), file(1);
  logFile.Open(log, true);
  const std::int64_t logSize = logFile.Size();
  if (logSize <= 0 || logSize > std::int64_t(kLogLimit)) return;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(logSize));
  if (logFile.ReadAt(0, bytes.data(), bytes.size()) != bytes.size()) return;
  const std::vector<TRun> runs = ReadLog(bytes);
  if (runs.empty()) return;
  file.Open(path, false);
  TImage current{};
  if (file.Size() != std::int64_t(kImage) || file.ReadAt(0, current.data(), kImage) != kImage) return;
  bool whole = true;
  for (const TRun& run : runs) {
    whole = whole && std::equal(run.after, run.after + run.size, current.begin() + std::ptrdiff_t(run.at));
    // Page by page, as the file's pages reach the disk.
    for (std::size_t at = run.at; at < run.at + run.size;) {
      const std::size_t n = std::min((at / kPage + 1) * kPage, run.at + run.size) - at;
      const auto here = current.begin() + std::ptrdiff_t(at);
      if (!std::equal(here, here + std::ptrdiff_t(n), run.before + (at - run.at)) &&
          !std::equal(here, here + std::ptrdiff_t(n), run.after + (at - run.at)))
        return;  // not a tear this log knows
      at += n;
    }
  }
  if (whole) return;
  for (const TRun& run : runs) file.WriteAt(std::int64_t(run.at), run.after, run.size);
}

}  // namespace

std::string OptimizationRecordPath(const std::string& basePath) {
  return ResolveCaseInsensitive(JoinPath(basePath, "\\info\\kr8opt.dat"));
}

void CheckOptimizationRecordSize(std::uint8_t headerVersion, std::size_t bytesRead) {
  if (headerVersion == 16 && bytesRead != kOptimizationRecordSize)
    ShowError(std::string("Wrong size of the optimization record") + CRLF + "Expected=" +
              std::to_string(kOptimizationRecordSize) + CRLF + "Found=" + std::to_string(bytesRead));
}

void ReadOptimizationRecordFile(const std::string& basePath, bool readOnlyAccess, std::uint8_t headerVersion,
                                TOptimizationRecord& record) {
  const std::string path = OptimizationRecordPath(basePath);
  // The file is read because it may have changed (a profile copied over it, or another file put under its
  // name while the collection was closed): the next change opens it again and compares with it.
  ForgetKeptModel();
  try {
    std::error_code ec;
    if (!readOnlyAccess && fs::is_regular_file(path, ec)) {
      try {
        CompleteFromLog(path);
      } catch (const std::exception&) {
        // The file is read as it is.
      }
    }
    if (fs::is_regular_file(path, ec)) {
      if (!readOnlyAccess && HasReadOnlyAttribute(path)) {
        fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ec);
        if (HasReadOnlyAttribute(path)) {
          ShowError(std::string("Optimization record is set as read-only") + CRLF + path);
          CreateOptimizationRecord(record);
          return;
        }
      }
      TImage image{};
      // A short file is read as far as it goes; the rest of the record keeps what it held.
      EncodeOptimizationRecord(record, image);
      std::size_t count = 0;
      if (!readOnlyAccess && KeepModelFile(basePath, path)) {
        TKeptModelFile& kept = KeptModel();
        count = kept.file.ReadAt(0, image.data(), image.size());
        if (count == kImage && kept.file.LinkedSize() == std::int64_t(kImage)) {
          kept.image = image;
          kept.imageKnown = true;
        }
      } else {
        TInputFile in(path, std::ios::binary);
        if (!in) throw std::system_error(in.Error(), FileErrorCategory(), "Cannot open " + path);
        in.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(image.size()));
        count = static_cast<std::size_t>(in.gcount());
        if (in.bad()) throw std::system_error(errno, FileErrorCategory(), "Cannot read " + path);
      }
      record = DecodeOptimizationRecord(image);
      CheckOptimizationRecordSize(headerVersion, count);
    } else if (headerVersion > 5) {
      ShowError(std::string("Cannot find optimization file") + CRLF + path);
      CreateOptimizationRecord(record);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot read the optimization record", &e);
  }
  if (OptimizationRecordAllocated() && &record == &CommittedOptimizationRecord()) OptimizationRecordReplaced();
}

bool WriteOptimizationRecordFile(const std::string& basePath, bool create, bool readOnlyAccess,
                                 const TOptimizationRecord& record) {
  if (readOnlyAccess) return true;
  // The file kept open from the last change, still under its name, needs no look-up of the name.
  const std::string keptPath = create ? std::string() : KeptModelPath(basePath);
  const std::string path = keptPath.empty() ? OptimizationRecordPath(basePath) : keptPath;
  try {
    std::error_code ec;
    if (create) {
      const fs::path folder = fs::path(path).parent_path();
      fs::create_directories(folder, ec);
      if (!fs::is_directory(folder)) {
        ShowError(std::string("Cannot write to optimization record") + CRLF + path);
        return false;
      }
    } else if (keptPath.empty() && !fs::exists(path, ec)) {
      ShowInformation("Warning! Cannot find optimization file " + path);
    }
    std::array<std::uint8_t, kOptimizationRecordSize> image;  // every byte is encoded
    EncodeOptimizationRecord(record, image);
    // Written whole or not at all: a crash leaves the old model or the new one.
    bool written = false;
    if (!create) {
      try {
        written = WriteInPlace(basePath, path, image, !keptPath.empty());
      } catch (const std::exception&) {
        written = false;  // replaced whole below
      }
    }
    if (!written) {
      ForgetKeptModel();
      // The log describes the file being replaced: it goes first.
      RemovePath(LogPath(path), ec);
      ReplaceFileWithoutWaiting(path, image.data(), image.size());
    }
  } catch (const std::exception& e) {
    ShowErrorWithException(std::string("Cannot write the optimization record") + CRLF + path, &e);
  }
  return true;
}

void ResetOptimizationFileState() { ForgetKeptModel(); }

void ReleaseModelFile(const std::string& basePath) {
  if (KeptModel().base == basePath) ForgetKeptModel();
}
