// The optimization record file "\info\kr8opt.dat": a raw image of the record with no header.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "collection/algorithm_optimization_record.h"
#include "foundation/messages.h"
#include "foundation/record_file.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kCRLF = "\r\n";

// The read-only attribute is a file without any write bit.
bool HasReadOnlyAttribute(const std::string& path) {
  std::error_code ec;
  const fs::perms p = fs::status(path, ec).permissions();
  if (ec) return false;
  return (p & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write)) == fs::perms::none;
}

// The model file of the open collection, kept open: most commits change bytes inside one page of it,
// written in place by one write that a killed process never leaves half done.
struct TKeptModelFile {
  std::string path;
  TRecordFile file{1};
};

TKeptModelFile& KeptModel() {
  static TKeptModelFile kept;
  return kept;
}

// Writes the image in place when what differs from the file lies inside one page; false otherwise.
bool WriteChangedPage(const std::string& path, const std::array<std::uint8_t, kOptimizationRecordSize>& image) {
  constexpr std::size_t kPage = 4096;
  TKeptModelFile& kept = KeptModel();
  if (kept.path != path || !kept.file.IsAt(path)) {
    kept.path.clear();
    kept.file.Close();
    kept.file.Open(path, false);
    kept.path = path;
  }
  std::array<std::uint8_t, kOptimizationRecordSize> current{};
  if (kept.file.Size() != std::int64_t(image.size()) ||
      kept.file.ReadAt(0, current.data(), current.size()) != current.size())
    return false;
  const auto first = std::mismatch(image.begin(), image.end(), current.begin()).first;
  if (first == image.end()) return true;
  const std::size_t lo = std::size_t(first - image.begin());
  std::size_t hi = image.size();
  while (hi > lo && image[hi - 1] == current[hi - 1]) --hi;
  if (lo / kPage != (hi - 1) / kPage) return false;
  kept.file.WriteAt(std::int64_t(lo), image.data() + lo, hi - lo);
  return true;
}

}  // namespace

std::string OptimizationRecordPath(const std::string& basePath) {
  return ResolveCaseInsensitive(JoinPath(basePath, "\\info\\kr8opt.dat"));
}

void CheckOptimizationRecordSize(std::uint8_t headerVersion, std::size_t bytesRead) {
  if (headerVersion == 16 && bytesRead != kOptimizationRecordSize)
    ShowError(std::string("Wrong size of the optimization record") + kCRLF + "Expected=" +
              std::to_string(kOptimizationRecordSize) + kCRLF + "Found=" + std::to_string(bytesRead));
}

void ReadOptimizationRecordFile(const std::string& basePath, bool readOnlyAccess, std::uint8_t headerVersion,
                                TOptimizationRecord& record) {
  const std::string path = OptimizationRecordPath(basePath);
  try {
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) {
      if (!readOnlyAccess && HasReadOnlyAttribute(path)) {
        fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ec);
        if (HasReadOnlyAttribute(path)) {
          ShowError(std::string("Optimization record is set as read-only") + kCRLF + path);
          CreateOptimizationRecord(record);
          return;
        }
      }
      std::ifstream in(path, std::ios::binary);
      if (!in) throw std::system_error(errno, std::generic_category(), "Cannot open " + path);
      std::array<std::uint8_t, kOptimizationRecordSize> image{};
      // A short file is read as far as it goes; the rest of the record keeps what it held.
      EncodeOptimizationRecord(record, image);
      in.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(image.size()));
      const auto count = static_cast<std::size_t>(in.gcount());
      if (in.bad()) throw std::system_error(errno, std::generic_category(), "Cannot read " + path);
      record = DecodeOptimizationRecord(image);
      CheckOptimizationRecordSize(headerVersion, count);
    } else if (headerVersion > 5) {
      ShowError(std::string("Cannot find optimization file") + kCRLF + path);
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
  const std::string path = OptimizationRecordPath(basePath);
  try {
    std::error_code ec;
    if (create) {
      const fs::path folder = fs::path(path).parent_path();
      fs::create_directories(folder, ec);
      if (!fs::is_directory(folder)) {
        ShowError(std::string("Cannot write to optimization record") + kCRLF + path);
        return false;
      }
    } else if (!fs::exists(path, ec)) {
      ShowInformation("Warning! Cannot find optimization file " + path);
    }
    std::array<std::uint8_t, kOptimizationRecordSize> image{};
    EncodeOptimizationRecord(record, image);
    // Written whole or not at all: a crash leaves the old model or the new one.
    bool written = false;
    if (!create) {
      try {
        written = WriteChangedPage(path, image);
      } catch (const std::exception&) {
        written = false;  // replaced whole below
      }
    }
    if (!written) {
      KeptModel().path.clear();
      KeptModel().file.Close();
      ReplaceFileWithoutWaiting(path, image.data(), image.size());
    }
  } catch (const std::exception& e) {
    ShowErrorWithException(std::string("Cannot write the optimization record") + kCRLF + path, &e);
  }
  return true;
}
