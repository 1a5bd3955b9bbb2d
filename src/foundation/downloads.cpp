/*
 * Fetches files from the net and gives files the extension that their content calls for.
 * DownloadToFile clears the target, passes the transfer to HttpDownloadToFile and reports progress
 * and errors through ShellServices. CorrectFileExtension reads the first 30 bytes, lets
 * SniffFileKind name the kind and renames the file if its extension differs.
 */
#include "foundation/downloads.h"

#include <chrono>
#include <filesystem>
#include <fstream>

#include "foundation/file_copy.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "foundation/shell_services.h"
#include "foundation/text_helpers.h"
#include "platform/file_calls.h"
#include "platform/paths.h"
#include "platform/file_streams.h"

TDownloadLimits DownloadLimits;

namespace {
}

bool DownloadToFile(const std::string& address, const std::string& file) {
  try {
    // After the collection refused a write, nothing in it is deleted or made for a download.
    if (WriteGateRefuses(file)) {
      // errno is saved at once, before the calls that build the message can change it.
      const int refused = errno;
      ShellServices().DownloadError(address + CRLF + "Cannot create " + file + ": " + FileErrorText(refused));
      return false;
    }
    // What the file held before is gone whatever the download brings, so a failure leaves no file.
    std::error_code ec;
    // symlink_status does not follow links, so a link is removed itself and not its target. A real
    // folder is left alone, since remove would delete an empty one.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(file, ec))) std::filesystem::remove(file, ec);
    // The status bar shows the progress, a few texts a second.
    const auto progress = [](std::int64_t received, std::int64_t total) {
      // The two sides order the numbers differently: the callback gets received first,
      // DownloadProgress takes total first.
      ShellServices().DownloadProgress(total, received);
    };
    std::string error;
    const bool done = HttpDownloadToFile(address, file, DownloadLimits, progress, error);
    ShellServices().DownloadDone();
    ShellServices().SetHintLine("");
    if (!done) ShellServices().DownloadError(address + CRLF + error);
    return done;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot download from the net" + std::string(CRLF) + "Address=" + address, &e);
    return false;
  }
}

std::string DownloadProgressText(const std::string& caption, std::int64_t total, std::int64_t received) {
  return (caption.empty() ? std::string() : caption + ": ") + "Downloading " + SizeToText(double(total)) + " (" +
         SizeToText(double(received)) + " done)";
}

// Returns a reference to one shared string, so a caller sets the caption by assigning to it.
std::string& DownloadCaption() {
  static std::string caption;
  return caption;
}

bool IECacheFileName(const std::string&, std::string&) { return false; }

std::string SniffFileKind(const std::string& head) {
  std::string s = UpperCaseAscii(head.substr(0, 30));
  // Padding to 30 characters keeps the tested positions inside the string, even for an empty head.
  s.resize(30, '\0');
  // Positions count from 1 as in the file formats' descriptions; later tests win.
  const auto at = [&](const char* text, std::size_t position) {
    return s.compare(position - 1, std::char_traits<char>::length(text), text) == 0;
  };
  std::string kind;
  const std::size_t html = s.find(" HTML ");
  if (html != std::string::npos && html + 1 < 15) kind = "htm";
  if (at("HTML", 2)) kind = "htm";
  if (at("<!DOC", 1)) kind = "htm";
  // RIFF is a container: it counts as mpg unless the name at position 9 says WAVE or AVI.
  if (at("RIFF", 1)) {
    kind = "mpg";
    if (at("WAVE", 9)) kind = "wav";
    if (at("AVI", 9)) kind = "avi";
  }
  if (at("JFIF", 7)) kind = "jpg";
  if (at("GIF", 1)) kind = "gif";
  return kind;
}

bool CorrectFileExtension(std::string& path) {
  try {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    TInputFile in(path, std::ios::binary);
    std::string head(30, '\0');
    in.read(head.data(), 30);
    head.resize(std::size_t(in.gcount()));
    const std::string kind = SniffFileKind(head);
    // Letter case is ignored, but the spelling counts: a JFIF file named .jpeg is renamed to .jpg.
    if (kind.empty() || SameText(ExtractFileExt(path), "." + kind)) return false;
    const std::string renamed = ChangeFileExt(path, "." + kind);
    std::filesystem::rename(path, renamed, ec);
    // When renaming fails, a copy under the new name replaces it; the old file goes only after the
    // copy succeeded.
    if (ec) {
      if (!CopyFileTo(path, renamed)) return false;
      std::filesystem::remove(path, ec);
    }
    path = renamed;
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot determine file format: " + path, &e);
    return false;
  }
}
