/*
 * Loads, crops, scales and converts pictures, and does the arithmetic that turns points and drags
 * into crop edges or picture pixels. DisplayImage is the loading path: it checks the file, then
 * either decodes the cropped part straight at the wanted size or loads the whole picture and hands
 * it to TrimPicture. Crops travel as percentages and become pixels at the moment of cutting; four
 * zeros stand for no crop. The drag functions share one static state, so StartDragging must come
 * before DragImage and EndDragging, which report an error without it.
 */
#include "components/picture_helpers.h"
#include "components/program_state.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <system_error>

#include "components/component_records.h"
#include "components/naming.h"
#include "foundation/file_copy.h"
#include "foundation/file_utils.h"
#include "foundation/messages.h"
#include "foundation/numeric.h"
#include "foundation/pictures.h"
#include "foundation/rounding.h"
#include "foundation/text_helpers.h"

namespace fs = std::filesystem;

namespace {
// The dot stays in the result, so "photo.jpg" gives ".JPG" and a name without an extension gives
// an empty string.
std::string ExtensionOf(const std::string& file) { return UpperCaseAscii(fs::path(file).extension().string()); }
// Picture formats converted by loading and saving.
bool Convertible(std::uint8_t format) { return format == 0 || format == 1 || format == 2 || format == 5; }
}  // namespace

// Four zero edges mean no crop, while 0, 0, 100, 100 counts as a crop that happens to keep
// everything.
bool HasCrop(double left, double top, double right, double bottom) { return left + top + right + bottom > 0.00001; }

// Swapping reversed edges keeps the width and height that TrimPicture computes from being
// negative.
TCropEdges OrderCrop(TCropEdges c) {
  if (c.left > c.right) std::swap(c.left, c.right);
  if (c.top > c.bottom) std::swap(c.top, c.bottom);
  return c;
}

// Edges past 97 after widening snap to 100, so no thin strip is left out. For example 10, 2, 94,
// 60 becomes 6, 0, 100, 64.
void ExpandCropMargins(double& left, double& top, double& right, double& bottom) {
  left = std::max(0.0, left - 4);
  top = std::max(0.0, top - 4);
  right += 4;
  bottom += 4;
  if (right > 97) right = 100;
  if (bottom > 97) bottom = 100;
  // The full range is turned into four zeros, the form HasCrop takes as no crop.
  if (left == 0 && top == 0 && right == 100 && bottom == 100) left = top = right = bottom = 0;
}

// Interpolates between table rows of point, low edge and high edge, 25 points apart. At p = 40 the
// rows for 25 and 50 give low 3 and high 93.
void ZoomAxis(double p, double& low, double& high) {
  static const double table[5][3] = {{0, 0, 70}, {25, 0, 90}, {50, 5, 95}, {75, 10, 100}, {100, 30, 100}};
  p = std::clamp(p, 0.0, 100.0);
  // Row i + 1 is read as well, so the index stops at 3; p = 100 would otherwise reach past the
  // table.
  int i = std::min(3, int(p / 25));
  low = Interpolate(p, table[i][0], table[i + 1][0], table[i][1], table[i + 1][1]);
  high = Interpolate(p, table[i][0], table[i + 1][0], table[i][2], table[i + 1][2]);
}

TCropEdges GetZoomCrop(double pictureWidth, double pictureHeight, double shownWidth, double shownHeight, double x,
                       double y) {
  // An axis zooms when the picture has at least 90% of the shown extent; otherwise it keeps 0 to
  // 100. With 800 shown, a picture of 1000 zooms and one of 700 does not, as the limit is 720. The
  // test for at least 1 also keeps the division from meeting zero.
  TCropEdges c{0, 0, 100, 100};
  if (pictureWidth >= 1 && pictureWidth >= 0.9 * shownWidth) ZoomAxis(x / pictureWidth * 100, c.left, c.right);
  if (pictureHeight >= 1 && pictureHeight >= 0.9 * shownHeight) ZoomAxis(y / pictureHeight * 100, c.top, c.bottom);
  return c;
}

TCropEdges DragToCropMargins(int startX, int startY, int endX, int endY, int pictureWidth, int pictureHeight) {
  TCropEdges c{0, 0, 100, 100};
  // The direction of the drag picks the edge, and its end point sets it. On an extent of 200, a
  // drag from 10 to 50 puts the low edge at 25, and one from 190 to 150 puts the high edge at 75.
  // Shorter drags leave the axis whole.
  auto axis = [](int start, int end, int extent, double& low, double& high) {
    if (extent <= 0) return;
    if (end - start >= 15) low = double(end) / extent * 100;
    if (start - end >= 15) high = double(end) / extent * 100;
  };
  axis(startX, endX, pictureWidth, c.left, c.right);
  axis(startY, endY, pictureHeight, c.top, c.bottom);
  return c;
}

TPicture ScalePicture(const TPicture& source, double factor) {
  return source.ScaledTo(RoundNearest(source.Width() * factor), RoundNearest(source.Height() * factor));
}

// Copy is given a corner and a size, not two corners: edges 25 and 75 on a width of 400 start at
// 100 and take 200. Four zero edges would ask for an empty part, so DisplayImage tests HasCrop
// first.
TPicture TrimPicture(const TPicture& picture, TCropEdges crop) {
  crop = OrderCrop(crop);
  const double w = picture.Width(), h = picture.Height();
  return picture.Copy(RoundNearest(w * crop.left / 100), RoundNearest(h * crop.top / 100),
                      RoundNearest((crop.right - crop.left) / 100 * w), RoundNearest((crop.bottom - crop.top) / 100 * h));
}

// On each failure the caller's picture is left as it was, because decoding goes into a local
// picture that is moved out after success.
bool DisplayImage(TPicture& picture, const std::string& fileName, const TCropEdges& crop, int fitWidth,
                  int fitHeight) {
  std::error_code ec;
  if (!fs::is_regular_file(fileName, ec)) {
    ShowError("Cannot display image!\r\nFile does not exist\r\nFile: " + fileName);
    return false;
  }
  if (fs::file_size(fileName, ec) == 0) {
    ShowError("Cannot display image!\r\nFile is of zero size\r\nFile: " + fileName);
    return false;
  }
  // The extension decides before any decoding; a file of another kind goes to the preview offer
  // instead of an error message here.
  const std::string e = ExtensionOf(fileName);
  // The picture files are the image registry's.
  if (e.size() < 2 || ExtensionToRegistryKind(e.substr(1)) != RegistryKindCode::Image) {
    OfferInvalidImagePreview(fileName);
    return false;
  }
  int w = 0, h = 0;
  // The crop is in percentages, so the file's own size is needed to get pixels. If that size or
  // the partial decode fails, control falls through to the full load below, which then ignores the
  // fit size.
  if (fitWidth > 0 && fitHeight > 0 && TPicture::FileSize(fileName, w, h)) {
    // The crop's rectangle as TrimPicture takes it, decoded at the size it is shown.
    const TCropEdges c = HasCrop(crop) ? OrderCrop(crop) : TCropEdges{0, 0, 100, 100};
    TPicture part;
    if (part.LoadPart(fileName, RoundNearest(w * c.left / 100), RoundNearest(h * c.top / 100), RoundNearest((c.right - c.left) / 100 * w),
                      RoundNearest((c.bottom - c.top) / 100 * h), fitWidth, fitHeight)) {
      picture = std::move(part);
      return true;
    }
  }
  TPicture loaded;
  if (!loaded.Load(fileName)) {
    ShowError("Cannot load image\r\nFile: " + fileName);
    return false;
  }
  picture = HasCrop(crop) ? TrimPicture(loaded, crop) : std::move(loaded);
  return true;
}

bool LoadImage(TPicture& picture, const std::string& fileName) { return DisplayImage(picture, fileName); }

bool ConvertImageFile(const std::string& source, const std::string& target) {
  try {
    // Names differing just in case count as the same file, which avoids writing a picture over its
    // own source.
    if (UpperCaseAscii(source) == UpperCaseAscii(target)) return true;
    const std::uint8_t from = ExtensionToFormat(ExtensionOf(source));
    const std::uint8_t to = ExtensionToFormat(ExtensionOf(target));
    // A linked member may name any file: only a picture is copied under a picture's name.
    if (from == to) return IsPictureFile(source) && CopyFileTo(source, target);
    if (!Convertible(from) || !Convertible(to)) return false;
    TPicture picture;
    // The exceptions thrown here and after saving end in the handler below, which shows the
    // message and returns false.
    if (!picture.Load(source)) throw std::runtime_error("Not a picture: " + source);
    bool ok = false;
    switch (to) {
      case 2: ok = picture.SaveAsJPEG(target, CompressQuality); break;
      case 5: ok = picture.SaveAs(target, "PNG"); break;
      case 0: ok = picture.SaveAs(target, "BMP"); break;
      // Convertible has let through 0, 1, 2 and 5, so format 1 is the one that arrives here.
      default: ok = picture.SaveAsGIF(target); break;
    }
    // A refused write is said once here; a closed collection gate adds its reason to this message.
    if (!ok) throw std::runtime_error("Cannot write " + target);
    // On an error file_size returns a huge value, not zero, so the error code has to be tested
    // too.
    std::error_code ec;
    return ok && fs::file_size(target, ec) > 0 && !ec;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot convert image format", &e);
    return false;
  }
}

// Height comes before width in the parameters.
void DrawSelectionFrame(TPicture& picture, int left, int top, int height, int width) {
  if (picture.IsNull() || left > picture.Width() || top > picture.Height()) return;
  width = std::min(width, picture.Width() - left);
  height = std::min(height, picture.Height() - top);
  // A picture 1000 pixels wide gets a pen of 5 and an inset of 2 for the red frame. The yellow
  // frame is drawn second, so it covers red where the two overlap.
  const int pen = std::max(2, picture.Width() / 200);
  const int half = pen / 2;
  picture.DrawFrame(left + half, top + half, left + width - half, top + height - half, pen, 0xFF0000);
  picture.DrawFrame(left, top, left + width, top + height, pen, 0xFFFF00);
}

namespace {
// A null picture means that no drag is on; x and y hold the point where the drag began.
struct TDragState {
  std::unique_ptr<TPicture> picture;
  int x = 0, y = 0;
};
// The static is created at first use and shared by all the drag functions.
TDragState& Drag() {
  static TDragState state;
  return state;
}
}  // namespace

void ResetPictureDragState() { Drag() = TDragState(); }

bool Dragging() { return Drag().picture != nullptr; }

// A start during a drag drops the kept picture and begins no new drag, so the next start finds the
// state free.
void StartDragging(const TPicture& picture, int x, int y) {
  if (Drag().picture) {
    ShowError("Drag image not nol at StartDragging");
    Drag().picture.reset();
    return;
  }
  Drag().picture = std::make_unique<TPicture>(picture);
  Drag().x = x, Drag().y = y;
}

void DragImage(TPicture& shown, int x, int y) {
  if (!Drag().picture) {
    ShowError("DraggedImage=nil in DragImage");
    return;
  }
  if (x == Drag().x && y == Drag().y) return;
  // The shifted copy leaves strips of the control uncovered, so white goes down first. A drag from
  // 10, 10 to 30, 5 draws the copy at 20, -5.
  shown.Fill(0xFFFFFF);
  shown.Draw(*Drag().picture, x - Drag().x, y - Drag().y);
}

// DeltaY comes before deltaX in the parameters; both stay untouched when false is returned.
bool EndDragging(int x, int y, int& deltaY, int& deltaX) {
  if (!Drag().picture) {
    ShowError("DraggedImage=nil in EndDragging");
    return false;
  }
  // Just the picture is released; the start point remains in the state and is read for the shift
  // below.
  Drag().picture.reset();
  deltaX = x - Drag().x;
  deltaY = y - Drag().y;
  return true;
}

// The divisions are whole-number ones: 1600 by 900 gives 4 and 2, hence 4, while 300 by 200 gives
// 0, raised to 1.
int GetPenWidthForPicture(int width, int height) { return std::clamp(std::max(width / 400, height / 400), 1, 10); }

void GetImageScale(int pictureWidth, int pictureHeight, int controlWidth, int controlHeight, std::uint8_t stretch,
                   int& shownWidth, int& shownHeight) {
  // An empty picture is given a size of 1 by 1, so the shown size can still serve as a divisor.
  if (pictureWidth == 0 || pictureHeight == 0) {
    shownWidth = shownHeight = 1;
    return;
  }
  shownWidth = pictureWidth, shownHeight = pictureHeight;
  if (stretch == 1) {
    shownWidth = controlWidth, shownHeight = controlHeight;
  } else if (stretch == 2 && controlWidth > 0 && controlHeight > 0) {
    // The larger ratio rules, so both sides fit: 800 by 600 in 400 by 400 has ratios 2 and 1.5 and
    // is shown at 400 by 300. A ratio below 1 enlarges a small picture.
    const double r = std::max(double(pictureWidth) / controlWidth, double(pictureHeight) / controlHeight);
    shownWidth = RoundNearest(pictureWidth / r), shownHeight = RoundNearest(pictureHeight / r);
  }
}

// Each axis scales by itself: x = 100 in a shown width of 400 becomes 200 in a picture 800 wide.
// An axis shown at zero keeps its coordinate.
void ImageToPictureCoords(int x, int y, int pictureWidth, int pictureHeight, int shownWidth, int shownHeight,
                          bool stretched, int& px, int& py) {
  px = x, py = y;
  if (!stretched) return;
  if (shownWidth != 0) px = RoundNearest(double(x) / shownWidth * pictureWidth);
  if (shownHeight != 0) py = RoundNearest(double(y) / shownHeight * pictureHeight);
}

void DescribeHTMLImage(const std::string& source, const std::string& alt, const std::string& fileName,
                       const std::string& documentAddress, int index, std::string& outSource, std::string& title,
                       std::string& extension) {
  outSource = source.substr(0, source.find('?'));
  title.clear();
  // Line breaks become dashes to keep the title on one line: a carriage return is dropped, so a CR
  // LF pair yields one dash.
  for (char c : alt) {
    if (c == '\r') continue;
    title += c == '\n' ? '-' : c;
  }
  // The first non-empty text wins: the alt text, the file name, the document address, then a
  // number counted from 1.
  if (title.empty()) title = fileName;
  if (title.empty()) title = documentAddress;
  if (title.empty()) title = "Image #" + std::to_string(index + 1);
  const std::string doc = UpperCaseAscii(documentAddress);
  // The document is added when it tells something new: not when it equals the source, is blank or
  // a local file, or already stands in the title in any case.
  if (!documentAddress.empty() && documentAddress != outSource && documentAddress != "about:blank" &&
      doc.rfind("FILE:", 0) != 0 && UpperCaseAscii(title).find(doc) == std::string::npos)
    title += " (document=" + documentAddress + ")";
  if (!outSource.empty()) title += " (source=" + outSource + ")";
  extension.clear();
  if (ExtensionOfURL(source, extension)) {
    if (!extension.empty() && extension[0] == '.') extension.erase(0, 1);
    extension = UpperCaseAscii(extension);
  }
}
