#include "foundation/pictures.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <vector>

#include "foundation/collection_services.h"
#include "foundation/file_copy.h"
#include "foundation/messages.h"
#include "foundation/open_external.h"
#include "foundation/system_info.h"
#include "foundation/text_helpers.h"
#include "platform/images.h"
#include "platform/paths.h"

std::function<std::string()> ChoosePictureFile;
std::function<void(int)> ProgramPictureChanged;

namespace {

constexpr double kFirstFactor = 0.99, kFactorStep = 0.88;
constexpr int kMaxPasses = 50;

std::int64_t SizeOf(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? -1 : std::int64_t(size);
}

std::string ImagesFolder() { return JoinPath(ProgramFolder(), "bin/images"); }
const char* PictureName(int which) { return which == ppAbout ? "about" : "background"; }

}  // namespace

bool CompressPicture(const std::string& source, const std::string& destination, std::int32_t& maxBytes,
                     std::int32_t& maxHeight, std::int32_t& maxWidth) {
  if (maxBytes == 0 && (maxWidth < 50 || maxHeight < 50)) {
    ShowError("Wrong maximum picture size data");
    maxBytes = 5000;
    maxWidth = 2000;
    maxHeight = 1600;
  }
  if (maxBytes != 0) {
    const std::int64_t size = SizeOf(source);
    if (size >= 0 && size <= maxBytes) return CopyFileTo(source, destination);
  }
  if (maxWidth == 0 && maxHeight == 0 && maxBytes < 800) {
    ShowError("Cannot compress below 800 bytes");
    return false;
  }
  TPicture picture;
  if (!picture.Load(source)) {
    OfferInvalidImagePreview(source);
    return false;
  }
  // Halved copies of the source (made when first needed) keep the later, smaller passes fast; each
  // pass still has the size of the source scaled by the factor (a side never below one pixel) and
  // comes from the source's own pixels, never from an encoded result.
  std::vector<TPicture> halves;
  const auto scaledSource = [&](double factor) {
    const int width = std::max(1, int(std::nearbyint(picture.Width() * factor)));
    const int height = std::max(1, int(std::nearbyint(picture.Height() * factor)));
    double scale = 1;
    const TPicture* from = &picture;
    for (std::size_t level = 0; factor <= scale / 4 && from->Width() > 1 && from->Height() > 1; ++level, scale /= 2) {
      if (halves.size() == level) halves.push_back(from->Scaled(0.5));
      from = &halves[level];
    }
    return from->ScaledTo(width, height);
  };
  // A thin banner may fit the box only when its short side is a few pixels, so the passes go on down
  // to one pixel; a byte limit that no JPEG can meet ends after the last pass.
  double factor = kFirstFactor;
  for (int pass = 0; pass < kMaxPasses; ++pass, factor *= kFactorStep) {
    const TPicture scaled = scaledSource(factor);
    if (maxWidth != 0 && maxHeight != 0 && scaled.Width() <= maxWidth && scaled.Height() <= maxHeight) {
      if (!scaled.SaveAsJPEG(destination, CompressQuality)) break;
      maxWidth = scaled.Width();
      maxHeight = scaled.Height();
      return true;
    }
    if (maxBytes != 0) {
      if (!scaled.SaveAsJPEG(destination, CompressQuality)) break;
      const std::int64_t size = SizeOf(destination);
      if (size >= 0 && size <= maxBytes) {
        maxBytes = std::int32_t(size);
        return true;
      }
    }
  }
  std::error_code ec;
  std::filesystem::remove(destination, ec);
  ShowError("Cannot compress the picture to the size limit" + std::string(CRLF) + source);
  return false;
}

bool CompressAboutPicture(std::string& path) {
  ShowHourglass();
  std::int32_t bytes = 0, height = 450, width = 600;
  const std::string target = JoinPath(CollectionServices().TempFolder(), "about.jpg");
  const bool done = CompressPicture(path, target, bytes, height, width);
  ShowArrow();
  if (done) path = target;
  return done;
}

std::string ProgramPicturePath(int which) {
  // The JPEG first, then the GIF; a picture installed under another extension of its own (a PNG) is
  // found too, or it would be stored and never shown again.
  const auto rank = [](const std::string& extension) {
    return SameText(extension, ".jpg") ? 0 : SameText(extension, ".gif") ? 1 : 2;
  };
  std::error_code ec;
  std::string best;
  for (const auto& entry : std::filesystem::directory_iterator(ImagesFolder(), ec)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file(ec) || !SameText(ChangeFileExt(name, ""), PictureName(which))) continue;
    const std::string path = entry.path().string();
    const int r = rank(ExtractFileExt(name));
    if (best.empty() || r < rank(ExtractFileExt(best)) || (r == rank(ExtractFileExt(best)) && path < best)) best = path;
  }
  return best;
}

bool SetProgramPicture(const std::string& path, int which) {
  std::string source = path;
  if (which == ppAbout && !CompressAboutPicture(source)) return false;
  std::error_code ec;
  std::filesystem::create_directories(ImagesFolder(), ec);
  const std::string target = JoinPath(ImagesFolder(), PictureName(which));
  DeleteMatchingFiles(target + ".*");
  bool done;
  if (SameText(ExtractFileExt(source), ".bmp")) {
    TPicture picture;
    done = picture.Load(source) && picture.SaveAsJPEG(target + ".JPG", CompressQuality);
    if (!done) ShowError("Cannot convert the picture" + std::string(CRLF) + source);
  } else {
    done = CopyFileTo(source, target + UpperCaseAscii(ExtractFileExt(source)));
  }
  if (done && ProgramPictureChanged) ProgramPictureChanged(which);
  return done;
}

bool ChangeProgramPicture(std::string& path, int which) {
  const std::string chosen = ChoosePictureFile ? ChoosePictureFile() : std::string();
  if (!chosen.empty()) {
    if (!SetProgramPicture(chosen, which)) return false;
    path = ProgramPicturePath(which);
    return true;
  }
  if (AskYesNoCancel("Clear the picture?") != mrYes) return false;
  std::error_code ec;
  if (!path.empty()) std::filesystem::remove(path, ec);
  path.clear();
  if (ProgramPictureChanged) ProgramPictureChanged(which);
  return true;
}

void OfferInvalidImagePreview(const std::string& path) {
  if (AskYesNoCancel("Invalid image file: " + path + CRLF + "Do you want to preview?") == mrYes) ShellOpenFile(path);
}
