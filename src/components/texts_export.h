#pragma once
// The texts of one element written to a text export: as one HTML line, as question-and-answer lines
// or as all its texts. The export that runs over a set of elements keeps the settings.
#include <cstdint>
#include <iosfwd>

class TComponentData;

struct TTextExportSettings {
  std::uint8_t Mode = 0;  // 0 HTML document, 1 questions and answers, 2 texts
  std::ostream* File = nullptr;
  bool Titles = false, Filter = false, HTML = false, NumberLine = false;
  std::int32_t Replaced = 0;  // strings changed by the replace filter
};

// The set holds the element's merged components; a set without components writes nothing. True when
// the element's texts were written (an item without a question and answer writes none in mode 1).
bool ExportElementTexts(TComponentData& set, TTextExportSettings& settings);
