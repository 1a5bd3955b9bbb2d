/*
 * Converts fonts between a live TFont, a compact TFontRecord and INI keys, and provides the colour
 * arithmetic and INI list storage that go with them. A TFont stores only a pixel height, so point
 * sizes are computed on each read and converted back on each write. The record path uses its own
 * factor of 1.33 and checks ranges, while the INI path goes through Size and SetSize and stores
 * the style as letters. Colours are 32-bit integers with red in the low byte; system colours are
 * negative and must be resolved through a table before their channels mean anything. The functions
 * share no mutable state, only constant tables.
 */
#include "collection/fonts.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "foundation/messages.h"
#include "foundation/rounding.h"
#include "platform/ini.h"

namespace {

// Half away from zero, as the integer MulDiv of the size conversion rounds.
int MulDivRound(int a, int b, int c) {
  // The product is formed in 64 bits so that two large ints cannot overflow before the division.
  const long long p = static_cast<long long>(a) * b;
  // Integer division truncates toward zero, so half the divisor is added with the sign of the
  // product. The divisor must be positive. For -11 * 72 / 96: -792 - 48 = -840, and -840 / 96
  // gives -8.
  const long long q = (p >= 0 ? p + c / 2 : p - c / 2) / c;
  return static_cast<int>(q);
}

struct TNamedColor {
  std::int32_t value;
  const char* name;
};
// With the top byte set, the value turns negative as a 32-bit signed integer, which is how
// ColorToRGB recognises a system colour; the low byte is the index into kSystemColors.
constexpr std::uint32_t kSys = 0xFF000000u;
// Index 25 has no name here, so ColorToString prints it as $FF000019.
const TNamedColor kColorNames[] = {
    {0x000000, "clBlack"},   {0x000080, "clMaroon"}, {0x008000, "clGreen"},   {0x008080, "clOlive"},
    {0x800000, "clNavy"},    {0x800080, "clPurple"}, {0x808000, "clTeal"},    {0x808080, "clGray"},
    {0xC0C0C0, "clSilver"},  {0x0000FF, "clRed"},    {0x00FF00, "clLime"},    {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},    {0xFF00FF, "clFuchsia"}, {0xFFFF00, "clAqua"},   {0xFFFFFF, "clWhite"},
    {0xC0DCC0, "clMoneyGreen"}, {0xF0CAA6, "clSkyBlue"}, {0xF0FBFF, "clCream"}, {0xA4A0A0, "clMedGray"},
    {std::int32_t(kSys | 0), "clScrollBar"},      {std::int32_t(kSys | 1), "clBackground"},
    {std::int32_t(kSys | 2), "clActiveCaption"},  {std::int32_t(kSys | 3), "clInactiveCaption"},
    {std::int32_t(kSys | 4), "clMenu"},           {std::int32_t(kSys | 5), "clWindow"},
    {std::int32_t(kSys | 6), "clWindowFrame"},    {std::int32_t(kSys | 7), "clMenuText"},
    {std::int32_t(kSys | 8), "clWindowText"},     {std::int32_t(kSys | 9), "clCaptionText"},
    {std::int32_t(kSys | 10), "clActiveBorder"},  {std::int32_t(kSys | 11), "clInactiveBorder"},
    {std::int32_t(kSys | 12), "clAppWorkSpace"},  {std::int32_t(kSys | 13), "clHighlight"},
    {std::int32_t(kSys | 14), "clHighlightText"}, {std::int32_t(kSys | 15), "clBtnFace"},
    {std::int32_t(kSys | 16), "clBtnShadow"},     {std::int32_t(kSys | 17), "clGrayText"},
    {std::int32_t(kSys | 18), "clBtnText"},       {std::int32_t(kSys | 19), "clInactiveCaptionText"},
    {std::int32_t(kSys | 20), "clBtnHighlight"},  {std::int32_t(kSys | 21), "cl3DDkShadow"},
    {std::int32_t(kSys | 22), "cl3DLight"},       {std::int32_t(kSys | 23), "clInfoText"},
    {std::int32_t(kSys | 24), "clInfoBk"},        {std::int32_t(kSys | 26), "clHotLight"},
    {std::int32_t(kSys | 27), "clGradientActiveCaption"}, {std::int32_t(kSys | 28), "clGradientInactiveCaption"},
    {std::int32_t(kSys | 29), "clMenuHighlight"}, {std::int32_t(kSys | 30), "clMenuBar"},
    {0x1FFFFFFF, "clNone"},  {0x20000000, "clDefault"},
};

// Components must already lie in 0..255, because nothing is masked and a larger one would spill
// into the next channel.
constexpr std::int32_t Rgb(int r, int g, int b) { return r | g << 8 | b << 16; }
// The classic desktop scheme: system colours have no meaning on Linux, so they resolve to these.
const std::int32_t kSystemColors[31] = {
    Rgb(200, 200, 200), Rgb(0, 0, 0),       Rgb(10, 36, 106),   Rgb(128, 128, 128), Rgb(212, 208, 200),
    Rgb(255, 255, 255), Rgb(0, 0, 0),       Rgb(0, 0, 0),       Rgb(0, 0, 0),       Rgb(255, 255, 255),
    Rgb(212, 208, 200), Rgb(212, 208, 200), Rgb(128, 128, 128), Rgb(10, 36, 106),   Rgb(255, 255, 255),
    Rgb(212, 208, 200), Rgb(128, 128, 128), Rgb(128, 128, 128), Rgb(0, 0, 0),       Rgb(212, 208, 200),
    Rgb(255, 255, 255), Rgb(64, 64, 64),    Rgb(212, 208, 200), Rgb(0, 0, 0),       Rgb(255, 255, 225),
    Rgb(0, 0, 0),       Rgb(0, 0, 128),     Rgb(166, 202, 240), Rgb(192, 192, 192), Rgb(49, 106, 197),
    Rgb(236, 233, 216)};

}  // namespace

// The sign flips because a character height is negative: the default Height of -11 gives 8 points,
// and SetSize(8) gives -11 again.
int TFont::Size() const { return -MulDivRound(Height, 72, 96); }
void TFont::SetSize(int points) { Height = -MulDivRound(points, 96, 72); }

void InitFontRecord(TFontRecord& record) {
  record.Name = "System";
  record.Size = 10;
  record.Color = 0;
  record.Style = 0;
  record.Charset = 0;
}

void FontToRecord(const TFont& font, TFontRecord& record) {
  record.Name = font.Name.substr(0, kFontNameLength);
  record.Style = font.Style & 0x0F;
  record.Color = font.Color;
  // Height -11 gives 8.27, stored as 8; RecordToFont turns 8 into -10.64, which rounds back to
  // -11.
  const long long size = RoundNearest<long long>(font.Height / -1.33);
  // The check must come before the narrowing cast, which would otherwise silently store a
  // different size.
  if (size < std::numeric_limits<std::int16_t>::min() || size > std::numeric_limits<std::int16_t>::max())
    throw std::range_error("Range check error");
  record.Size = static_cast<std::int16_t>(size);
  record.Charset = font.Charset;
}

void RecordToFont(TFont& font, const TFontRecord& record) {
  font.Name = record.Name;
  font.Style = record.Style & 0x0F;
  // A colour is refused when it is neither RGB nor a known system colour or special value.
  const std::uint32_t c = static_cast<std::uint32_t>(record.Color);
  const bool valid = c <= 0xFFFFFF || (c >= kSys && c <= (kSys | 30)) || record.Color == 0x1FFFFFFF ||
                     record.Color == 0x20000000;
  // A refused colour is reported and the font keeps the colour it had; height and charset are
  // still taken from the record.
  if (valid)
    font.Color = record.Color;
  else
    ShowError("Wrong color " + std::to_string(record.Color));
  font.Height = static_cast<int>(RoundNearest<long long>(record.Size * -1.33));
  font.Charset = record.Charset;
}

std::string ColorToString(std::int32_t color) {
  for (const auto& c : kColorNames)
    if (c.value == color) return c.name;
  char buf[16];
  std::snprintf(buf, sizeof buf, "$%.8X", static_cast<unsigned>(color));
  return buf;
}

std::string FontRecordText(const TFontRecord& record) {
  // Dropping two characters removes the "cl" prefix, so a record fresh from InitFontRecord reads
  // "System, 10, Black".
  return record.Name + ", " + std::to_string(std::abs(int(record.Size))) + ", " +
         ColorToString(record.Color).substr(2);
}

bool FontRecordsDiffer(const TFontRecord& a, const TFontRecord& b) {
  return !(a.Name == b.Name && a.Color == b.Color && a.Style == b.Style && a.Size == b.Size &&
           a.Charset == b.Charset);
}

// Only capital letters count; their order, repeats and other characters do not matter. "BU" gives
// 1 | 4 = 5.
std::uint8_t FontStyleFromLetters(const std::string& text) {
  std::uint8_t s = 0;
  if (text.find('B') != std::string::npos) s |= fsBold;
  if (text.find('I') != std::string::npos) s |= fsItalic;
  if (text.find('U') != std::string::npos) s |= fsUnderline;
  if (text.find('S') != std::string::npos) s |= fsStrikeOut;
  return s;
}

std::string FontStyleToLetters(std::uint8_t style) {
  std::string s;
  if (style & fsBold) s += 'B';
  if (style & fsItalic) s += 'I';
  if (style & fsUnderline) s += 'U';
  if (style & fsStrikeOut) s += 'S';
  return s;
}

void ToggleFontStyle(TFont& font, int styleIndex) {
  if (styleIndex < 0 || styleIndex > 3) throw std::range_error("Range check error");
  // XOR flips a single bit, so a second call with the same index restores the style. Index 2 flips
  // fsUnderline (4).
  font.Style ^= std::uint8_t(1u << styleIndex);
}

void ScaleFontSize(TFont& font, std::int8_t step) {
  const int size = font.Size();
  // One step is 15 percent of the size, rounded to whole points: size 20 with step 2 gives 3 * 2 =
  // 6, hence 26.
  long long d = RoundNearest<long long>(std::abs(size) * 0.15) * step;
  // For small sizes the 15 percent rounds to zero; the step itself then serves as the change in
  // points, so the size still moves.
  if (std::llabs(d) < 1) d = step;
  // For a negative size the change is subtracted, so a positive step enlarges the magnitude either
  // way.
  font.SetSize(size > 0 ? int(size + d) : int(size - d));
}

void StepFontSize(TFont& font, double step) {
  // The calculation runs in units of three points and is scaled back at the end. Size 60 with step
  // 3 gives 20 + 3 = 23 units, hence 69.
  const double a = font.Size() / 3.0;
  const double x3 = step / 3.0;
  double e = double(RoundNearest<long long>(std::abs(a) * 0.15)) * x3;
  if (std::abs(e) < 1) e = x3;
  // A nonzero step moves at least one unit, that is three points: size 9 with step 1 becomes 12. A
  // zero step adds nothing.
  if (std::abs(e) < 1) e = step > 0 ? 1 : (step < 0 ? -1 : 0);
  const double na = a > 0 ? a + e : a - e;
  font.SetSize(int(RoundNearest<long long>(na * 3)));
}

void ReadFontFromIni(const TIniFile& ini, TFont& target, const std::string& section, const TFont& def,
                     const std::string& prefix) {
  // Fields are assigned one by one, so a failure partway leaves the earlier ones already changed
  // in target. A charset outside 0..255 is thrown here and caught below, ending as a message
  // rather than an exception for the caller.
  try {
    target.Name = ini.ReadString(section, prefix + " Name", def.Name);
    target.SetSize(ini.ReadInteger(section, prefix + " Size", def.Size()));
    target.Color = ini.ReadInteger(section, prefix + " Color", def.Color);
    target.Style = FontStyleFromLetters(ini.ReadString(section, prefix + " Style", FontStyleToLetters(def.Style)));
    const int charset = ini.ReadInteger(section, prefix + " Charset", def.Charset);
    if (charset < 0 || charset > 255) throw std::range_error("Range check error");
    target.Charset = std::uint8_t(charset);
  } catch (const std::exception&) {
    ShowError("Cannot read font: \"" + prefix + "\"");
  }
}

void WriteFontToIni(TIniFile& ini, const TFont& font, const std::string& section, const std::string& prefix) {
  try {
    ini.WriteString(section, prefix + " Name", font.Name);
    ini.WriteInteger(section, prefix + " Size", font.Size());
    ini.WriteInteger(section, prefix + " Color", font.Color);
    ini.WriteString(section, prefix + " Style", FontStyleToLetters(font.Style));
    ini.WriteInteger(section, prefix + " Charset", font.Charset);
  } catch (const std::exception&) {
    ShowError("Cannot write font: \"" + prefix + "\"");
  }
}

void ReadIniList(const TIniFile& ini, const std::string& section, const std::string& prefix,
                 std::vector<std::string>& list) {
  for (int i = 1;; ++i) {
    std::string value = ini.ReadString(section, prefix + " " + std::to_string(i), "");
    // Numbering starts at 1 and the first missing or empty entry ends the list, so entries after a
    // gap are not read. Values are appended; whatever list already held stays.
    if (value.empty()) break;
    list.push_back(std::move(value));
  }
}

void WriteIniList(TIniFile& ini, const std::string& section, const std::string& prefix, bool erase,
                  const std::vector<std::string>& list) {
  ini.BeginUpdate();
  try {
    // This removes the whole section, including keys under other prefixes. Without it, entries
    // numbered beyond the new list remain and ReadIniList would pick them up again.
    if (erase) ini.EraseSection(section);
    for (std::size_t i = 0; i < list.size(); ++i) ini.WriteString(section, prefix + " " + std::to_string(i + 1), list[i]);
  } catch (...) {
    // EndUpdate has to match BeginUpdate on the failure path too, before the exception goes on to
    // the caller.
    ini.EndUpdate();
    throw;
  }
  ini.EndUpdate();
}

std::int32_t ColorToRGB(std::int32_t color) {
  if (color < 0) {
    const int index = color & 0xFF;
    // Indexes past the table resolve to black. 0xFF00000F has index 15 and yields Rgb(212, 208,
    // 200).
    return index <= 30 ? kSystemColors[index] : 0;
  }
  // The mask also reduces the special values: clNone becomes white and clDefault black.
  return color & 0xFFFFFF;
}

// Resolving first keeps the result within 24 bits, so the inverse of a system colour is a plain
// RGB value.
std::int32_t InvertColor(std::int32_t color) { return ColorToRGB(color) ^ 0xFFFFFF; }

// Writes red first, the reverse of the integer's byte order from high to low. The low three bytes
// are used as they stand, so pass system colours through ColorToRGB beforehand.
std::string ColorToHexRGB(std::int32_t color) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X", color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
  return buf;
}

// Reads exactly six digits in red, green, blue order and ignores anything after them; shorter text
// throws. "FF8000" gives 0x0080FF.
std::int32_t HexRGBToColor(const std::string& text) {
  auto digit = [&](std::size_t i) {
    if (i >= text.size()) throw std::invalid_argument("'" + text + "' is not a valid integer value");
    const char c = text[i];
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw std::invalid_argument("'" + text + "' is not a valid integer value");
  };
  auto byte = [&](std::size_t i) { return digit(i) * 16 + digit(i + 1); };
  return byte(0) | byte(2) << 8 | byte(4) << 16;
}

std::int32_t ScaleColor(int kind, double value, double minimum, double maximum) {
  // Maps the value to a 0..1 position in the range; an empty range counts as its start, which
  // avoids dividing by zero.
  double d = maximum != minimum ? (value - minimum) / (maximum - minimum) : 0.0;
  if (!(d >= 0)) d = 0;  // also NaN
  if (d > 1) d = 1;
  // Three curves over the same position let channels fade at different rates: the square root
  // fastest, the square slowest. Kinds 0 to 4 all start at white. At d = 0.25, f is 64 and g is
  // 16, so kind 1 gives Rgb(191, 239, 255).
  const int f = int(RoundNearest<long long>(255 * d)), g = int(RoundNearest<long long>(255 * d * d)), h = int(RoundNearest<long long>(255 * std::sqrt(d)));
  const int L = 255 - f, M = 255 - g, N = 255 - h;
  switch (kind) {
    case 0: return Rgb(255, N, M);
    case 1: return Rgb(L, M, 255);
    case 2: return Rgb(M, L, 255);
    case 3: return Rgb(255, N, N);
    case 4: return Rgb(L, 255, M);
    default: return 0;
  }
}
