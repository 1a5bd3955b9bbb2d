#pragma once
// The texts of one element written to a text export: as one HTML line, as question-and-answer lines
// or as all its texts. The export that runs over a set of elements keeps the settings.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "collection/records.h"

class TComponentData;

struct TTextExportSettings {
  std::uint8_t Mode = 0;  // 0 HTML document, 1 questions and answers, 2 texts
  std::ostream* File = nullptr;
  bool Titles = false, Filter = false, HTML = false, NumberLine = false;
  std::int32_t Replaced = 0;  // strings changed by the replace filter
};

// The components that give an item's question and its answer; 0 when none.
void QuestionAndAnswerComponents(const TComponentData& set, int& question, int& answer);

// The set holds the element's merged components; a set without components writes nothing. True when
// the element's texts were written (an item without a question and answer writes none in mode 1).
bool ExportElementTexts(TComponentData& set, TTextExportSettings& settings);

// What the last question-and-answer export left out, summed; empty when nothing.
std::string& TextExportLeftOut();

// The head of an export's closing word on what its file left out.
inline constexpr const char* kLeftOutTitle = "Not in the file (each element is named in the report):";

// What an export's file cannot hold, element by element: each element's line goes to the running
// report (the progress box's log), and the kinds are summed for the message at the export's end.
class TExportLeftOut {
public:
  // The components with content besides the question and the answer: a picture, a sound, a video, other
  // texts and objects.
  void AddComponents(TComponentData& set);
  // The element's own components, its category and the learning state the file cannot carry: a file
  // without learning data loses any state but pending, one with it loses a dismissal (its elements come
  // back pending or memorized).
  void AddElement(std::int32_t element, TComponentData& own, bool learningCarried);
  void AddCategory(const TComponentData& own);
  void Add(const std::string& kind);
  // "Not in the file: element #7 (caption): picture, sound" when something of the element was added.
  void ElementDone(std::int32_t element);
  // The kinds and their counts after a title; empty when nothing was left out.
  std::string Summary(const std::string& title) const;

private:
  std::vector<std::string> element_;
  std::vector<std::pair<std::string, int>> totals_;
};
