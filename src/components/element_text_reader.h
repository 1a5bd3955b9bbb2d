#pragma once
// The element-level reader of the element text format: one block from "Begin Element #" to
// "End Element #" into a record (where the element stood, its learning data, title, reference,
// repetition history and, on request, its components). The caller decides what to do with it:
// the text import makes a new element, the clipboard paste fills the shown one.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "collection/history.h"
#include "collection/records.h"
#include "components/element_text.h"

class TBytesInput;
class TComponentData;
class TDatabase;

struct TElementData {
  bool ReadComponents = false, ReadHistory = false, TemplateMode = false, LeaveAtSecondaryStorage = false;
  // False: the element record block is passed over unread (a second pass that takes only the components
  // of a block read whole before; its title and record stay empty and nothing in them is reported again).
  bool ReadInfo = true;
  std::string Source;              // the collection the block was written in
  std::int32_t Element = 0;        // the element the block is meant for
  std::int32_t NumberInFile = 0;   // the number after "Begin Element #"
  std::int32_t Parent = 0;
  std::string ParentTitle, Title;
  double Priority = 0;             // percent; 0 when the block has none
  TElementInfo ElementInfo;        // a new element's defaults unless the block has its record
  TElementHistory History;
  TComponentData* Components = nullptr;  // not owned
  std::string Reference;
};

void InitElementData(TElementData& data, TDatabase& db, std::int32_t element, bool leaveAtSecondaryStorage,
                     bool templateMode, bool readHistory, bool readComponents, TComponentData* components);
// The lines of the next element block of a text file, up to and including its "End Element #" line
// (empty lines skipped). A "Begin Element #" without a number, or with 0, empties the list; false then,
// and at the end of the file. lineNumber, when given, counts every line read, and lineNumbers gets the
// number of each line kept (for messages that name the line).
bool ReadElementLines(std::istream& file, TElementTextLines& list, std::int32_t* lineNumber = nullptr,
                      std::vector<std::int32_t>* lineNumbers = nullptr);
// The same from bytes held in memory, as views of them (the bytes must outlive them).
bool ReadElementLineViews(TBytesInput& file, std::vector<std::string_view>& lines,
                          std::int32_t* lineNumber = nullptr, std::vector<std::int32_t>* lineNumbers = nullptr);
// Parses one block off the front of the list; false when it could not be read.
bool ReadElementFromList(TDatabase& db, TElementTextView& list, TElementData& data);
bool ReadElementFromList(TDatabase& db, TElementTextLines& list, TElementData& data);
// The keys of the element record block after "Title", strictly in their order, and its end line.
void ReadElementInfoText(TDatabase& db, TElementTextView& list, TElementInfo& info, std::string& reference,
                         std::int32_t element);
void ReadElementInfoText(TDatabase& db, TElementTextLines& list, TElementInfo& info, std::string& reference,
                         std::int32_t element);
// "dd.mm.yy" (or "0") as a collection day; a memorized element's interval is raised so that its next
// repetition falls on day 1 or later.
std::int16_t ParseLastRepetitionDate(TDatabase& db, const std::string& text, std::uint16_t& interval,
                                     std::int32_t element, ElementStatus status);
