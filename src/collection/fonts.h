#pragma once
// Fonts as the core keeps them: a plain description (the user interface turns it into a QFont), its
// 59-byte registry record, its five keys in INI files, INI lists and the colour helpers.
#include <cstdint>
#include <string>
#include <vector>

#include "collection/records.h"

class TIniFile;

enum : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// The font object of the core. Height is in pixels (negative: a character height) at 96 pixels per
// inch, as the stored sizes assume; Size is derived from it in points.
struct TFont {
  std::string Name = "MS Sans Serif";
  std::uint8_t Style = 0;
  std::int32_t Color = 0;
  int Height = -11;
  std::uint8_t Charset = 1;

  int Size() const;
  void SetSize(int points);
  bool operator==(const TFont&) const = default;
};

void InitFontRecord(TFontRecord& record);
// Size = round(height / -1.33); a size outside 16 bits throws std::range_error.
void FontToRecord(const TFont& font, TFontRecord& record);
void RecordToFont(TFont& font, const TFontRecord& record);
std::string FontRecordText(const TFontRecord& record);
bool FontRecordsDiffer(const TFontRecord& a, const TFontRecord& b);
std::uint8_t FontStyleFromLetters(const std::string& text);
std::string FontStyleToLetters(std::uint8_t style);
// Index 0..3; above 3 throws std::range_error.
void ToggleFontStyle(TFont& font, int styleIndex);
void ScaleFontSize(TFont& font, std::int8_t step);
void StepFontSize(TFont& font, double step);

// The five keys P + " Name", " Size", " Color", " Style", " Charset"; failures are reported.
void ReadFontFromIni(const TIniFile& ini, TFont& target, const std::string& section, const TFont& def,
                     const std::string& prefix);
void WriteFontToIni(TIniFile& ini, const TFont& font, const std::string& section, const std::string& prefix);

void ReadIniList(const TIniFile& ini, const std::string& section, const std::string& prefix,
                 std::vector<std::string>& list);
void WriteIniList(TIniFile& ini, const std::string& section, const std::string& prefix, bool erase,
                  const std::vector<std::string>& list);

// Colours: red in the low byte; negative values are system colours.
// The class library's colour name ("clBlack", "clBtnFace", ...), else "$00BBGGRR".
std::string ColorToString(std::int32_t color);
std::int32_t ColorToRGB(std::int32_t color);  // system colours resolved to their usual values
std::int32_t InvertColor(std::int32_t color);
std::string ColorToHexRGB(std::int32_t color);
// Throws std::invalid_argument when a digit is not hexadecimal.
std::int32_t HexRGBToColor(const std::string& text);
std::int32_t ScaleColor(int kind, double value, double minimum, double maximum);
