/*
 * Computes crop windows, hint and autoplay decisions, and the names and texts of picture commands
 * from the values passed in. A window read by CropFromBytes can pass through ComposeCrop,
 * ZoomOutCrop or PanCrop as unrounded doubles, and CropToBytes clamps and rounds it once at the
 * end. RubberBandCrop gives percentages of the shown part, the form ComposeCrop expects for its
 * last four arguments. TPictureHintRange carries its range from one call to the next, and
 * FreeNumberedName looks at the disk.
 */
#include "element_window/image_crop.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "foundation/formats.h"
#include "platform/clock.h"
#include "foundation/numbers.h"
#include "foundation/text_blocks.h"
#include "foundation/text_utf8.h"

namespace fs = std::filesystem;

// 33 % is 82.5 and becomes 82, which reads back as 32.8 %. The clamp comes before the cast because
// converting an out-of-range double to a byte is undefined.
std::uint8_t CropPercentToByte(double percent) {
  return std::uint8_t(std::clamp(std::nearbyint(percent * 2.5), 0.0, 250.0));
}

TCropEdges CropFromBytes(const std::array<std::uint8_t, 4>& b) {
  return {b[0] / 2.5, b[1] / 2.5, b[2] / 2.5, b[3] / 2.5};
}

// The two lambdas differ in their fallback, so a missing edge opens the window to the picture's
// border. Left and Top stop at 99, which is stored as 248, while a Right or Bottom of 100 is
// stored as 250.
std::array<std::uint8_t, 4> CropToBytes(double left, double top, double right, double bottom) {
  auto start = [](double v) { return std::isnan(v) || v < 0 ? 0.0 : std::min(v, 99.0); };
  auto end = [](double v) { return std::isnan(v) || v < 0 ? 100.0 : std::min(v, 100.0); };
  return {CropPercentToByte(start(left)), CropPercentToByte(start(top)), CropPercentToByte(end(right)),
          CropPercentToByte(end(bottom))};
}

// A stored window of 20 to 60 with pL = 50 gives a left edge of 20 + 40 * 50 / 100 = 40.
TCropEdges ComposeCrop(const TCropEdges& s, double pL, double pT, double pR, double pB) {
  return {s.left + (s.right - s.left) * pL / 100, s.top + (s.bottom - s.top) * pT / 100,
          s.left + (s.right - s.left) * pR / 100, s.top + (s.bottom - s.top) * pB / 100};
}

// One stored step is 0.4 points, so a window read from bytes counts as full only with exactly 0
// and 250 in them; the tolerance absorbs floating-point error.
bool IsFullCrop(const TCropEdges& c) {
  return c.left < 0.0001 && c.top < 0.0001 && c.right > 99.999 && c.bottom > 99.999;
}

std::optional<TCropEdges> ZoomOutCrop(TCropEdges c) {
  ExpandCropMargins(c.left, c.top, c.right, c.bottom);
  if (!HasCrop(c)) return std::nullopt;
  return c;
}

TCropEdges PanCrop(const TCropEdges& c, double dx, double dy, double pictureWidth, double pictureHeight) {
  TCropEdges r = c;
  // The shown picture covers only the window, so a drag counts in proportion to it: 100 of 400
  // pixels over a window of 20 to 60 is 10 points, giving 10 to 50. A picture without width or
  // height does not move.
  const double sx = pictureWidth > 0 ? dx / pictureWidth * (c.right - c.left) : 0;
  const double sy = pictureHeight > 0 ? dy / pictureHeight * (c.bottom - c.top) : 0;
  r.left -= sx, r.right -= sx, r.top -= sy, r.bottom -= sy;
  if (r.right < 1) r.right = 1;
  if (r.bottom < 1) r.bottom = 1;
  // The right edge is shifted while the left one still holds the overshoot: -10 to 30 becomes 0 to
  // 40. Zeroing left first would lose the shift.
  if (r.left < 0) r.right -= r.left, r.left = 0;
  if (r.top < 0) r.bottom -= r.top, r.top = 0;
  // Beyond the far edge the window moves back, keeping its size, instead of being cut by the clamp.
  if (r.right > 100) r.left = std::max(0.0, r.left - (r.right - 100)), r.right = 100;
  if (r.bottom > 100) r.top = std::max(0.0, r.top - (r.bottom - 100)), r.bottom = 100;
  return r;
}

std::optional<TCropEdges> RubberBandCrop(int startX, int startY, int x, int y, int width, int height) {
  x = std::max(0, x), y = std::max(0, y);
  startX = std::max(0, startX), startY = std::max(0, startY);
  // Checked after the clamping to 0, so a drag wholly beyond the left or top edge counts as no
  // move. Standing still on one axis is enough for nullopt, as the band would have no area.
  if (width <= 0 || height <= 0 || x == startX || y == startY) return std::nullopt;
  TCropEdges c{double(startX) / width * 100, double(startY) / height * 100, double(x) / width * 100,
               double(y) / height * 100};
  return OrderCrop(c);
}

bool TPictureHintRange::Update(int compNo, int x, int y, int extentWidth, int extentHeight) {
  // Another component starts a new range at the current point, so its first call returns false.
  // Within one component the range only grows.
  if (compNo != component) {
    component = compNo;
    minX = maxX = x;
    minY = maxY = y;
  }
  minX = std::min(minX, x), maxX = std::max(maxX, x);
  minY = std::min(minY, y), maxY = std::max(maxY, y);
  // The floor of 20 keeps the divisor above zero and makes tiny pictures need more than 4 pixels
  // of movement. With an extent of 50, 10 pixels is exactly 0.2 and not enough; 11 is.
  const double w = std::max(20, extentWidth), h = std::max(20, extentHeight);
  return (maxX - minX) / w > 0.2 || (maxY - minY) / h > 0.2;
}

TAutoplayDecision DecideAutoPlay(bool force, bool elementAutoPlay, bool disabled,
                                 const std::vector<TAutoplayComponent>& components) {
  constexpr std::uint8_t kSound = 3, kVideo = 4, kScript = 10, kBinary = 11;
  TAutoplayDecision d;
  // Force overrides the element's own setting but not the disabled flag.
  if (disabled || (!force && !elementAutoPlay)) return d;
  // The masks hold one bit per state: in state 2 a playAt of 4 plays, as 4 >> 2 & 1 is 1. A state
  // of 8 or more has no bit in them and never matches.
  for (const auto& c : components)
    if (c.type == kSound && c.state < 8 && (c.playAt >> c.state & 1)) {
      d.kind = TAutoplayDecision::SoundsPlayThemselves;
      return d;
    }
  for (std::size_t i = 0; i < components.size(); ++i) {
    const auto& c = components[i];
    if ((c.type == kVideo || c.type == kScript || c.type == kBinary) && c.state < 8 && (c.displayAt >> c.state & 1)) {
      // A program or script that may not start ends autoplay: nothing later starts in its place.
      if (c.startAllowed) d.kind = TAutoplayDecision::Start, d.component = int(i + 1);
      return d;
    }
  }
  // Reached only when no video, script or program shows in its current state, so a script found
  // here is a hidden one. If it may not start, the decision stays Nothing and later scripts are
  // not tried.
  for (std::size_t i = 0; i < components.size(); ++i)
    if (components[i].type == kScript) {
      if (components[i].startAllowed) d.kind = TAutoplayDecision::RunHiddenScript, d.component = int(i + 1);
      return d;
    }
  return d;
}

// A picture 385 wide in a box of 810 gives 400 / 800 = 0.5. A box of 10 pixels or less has no room
// to divide by and takes the upper limit.
double ClampSizeRatio(int pictureWidth, int scrollBoxWidth) {
  const double room = scrollBoxWidth - 10;
  if (room <= 0) return 0.92;
  return std::clamp((pictureWidth + 15) / room, 0.05, 0.92);
}

void CompressLimits(std::int64_t fileSize, std::int32_t& proposal, std::int32_t& maximum) {
  // The limits are applied in 64 bits before narrowing, so a huge file cannot overflow. 450,000
  // bytes give 450 for both values, 2,500,000 give 1000 for both.
  const std::int64_t kb = std::max<std::int64_t>(fileSize / 1000, 1);
  maximum = std::int32_t(std::min<std::int64_t>(kb, 1000));
  proposal = std::int32_t(std::min<std::int64_t>(kb, maximum));
}

std::string FreeNumberedName(const std::string& folder, const std::string& extension) {
  std::error_code ec;
  // Leaves the candidate in name, which the caller returns on success. The error code is read
  // after exists has set it, so the order of the two tests matters.
  const auto free = [&](int i, std::string& name) {
    name = std::to_string(i) + extension;
    // A name that cannot be looked at is taken as used: nothing is ever written over.
    return !fs::exists(fs::path(folder) / name, ec) && !ec;
  };
  std::string name;
  for (int draw = 0; draw < 1000; ++draw)
    if (free(Random(10000), name)) return name;
  // Random draws may keep hitting used numbers, so this pass tries each of the 10000 once,
  // wrapping from 9999 to 0.
  const int from = Random(10000);
  for (int k = 0; k < 10000; ++k)
    if (free((from + k) % 10000, name)) return name;
  return {};
}

std::string PictureMailBody(const TPictureMail& m) {
  std::string b = "Please see the attachment\r\nIt contains a picture named \"" + m.memberName + "\"\r\n\r\n";
  b += "Sender ID: " + m.sender + "\r\n\r\n" + std::string(50, '=') + "\r\n";
  b += "#Picture: " + m.memberName + "\r\n";
  b += "#Size: " + SizeToText(double(m.newSize)) + "\r\n";
  // The test on oldSize also prevents a division by zero. 2000 bytes reduced to 500 give a saving
  // of 75; a picture that grew gives a negative one.
  if (m.oldSize != m.newSize && m.oldSize > 0) {
    const double saving = double(m.oldSize - m.newSize) / double(m.oldSize) * 100;
    b += "#Compression: " + SizeToText(double(m.oldSize)) + "->" + SizeToText(double(m.newSize)) + " (" +
         FormatFloat("0.##", saving) + "%)\r\n";
  }
  b += "#Date: " + m.now + "\r\n#File date: " + m.fileDate + "\r\n";
  b += "#Collection: " + m.collection + "\r\n#Software: " + m.software + "\r\n";
  return b;
}

std::string SlotKindName(std::uint8_t kind) {
  switch (kind) {
    case 1: return "HTML";
    case 7: return "Script";
    case 8: return "Stylesheet";
    case 15: return "OLE";
    default: return "Unknown";
  }
}

namespace {
// Counts decoded characters, not bytes, so the cut never splits a UTF-8 sequence; a shorter text
// comes back whole.
std::string FirstChars(const std::string& s, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < count && i < s.size(); ++n) text_utf8::DecodeAt(s, i);
  return s.substr(0, i);
}
}  // namespace

// The title "Map" for component 3 of element 120 gives "Map: 120.3". Only the base is shortened,
// so the numbers stay complete.
std::string NewSlotName(const std::string& title, std::uint8_t kind, std::int32_t element, int compNo) {
  const std::string base = title.empty() ? SlotKindName(kind) : title;
  return FirstChars(base, 25) + ": " + std::to_string(element) + "." + std::to_string(compNo);
}

std::string ButtonTextToStore(const std::string& text) { return FirstChars(text, 20); }

std::string MailCommentText(const std::string& now, const std::string& to, const std::string& subject,
                            std::string text) {
  // Lines are joined first so that the limit applies to the one-line text. Both calls change text,
  // which is this function's own copy.
  JoinLines(text, " ");
  ShortenAnsiString(text, 100);
  return "Mail sent on " + now + "\r\n    To: " + to + "\r\n    Subject: " + subject + "\r\n    Text: " + text;
}
