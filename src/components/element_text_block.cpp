// TComponentData: the whole element block of the element text format: where the element stands, its
// element record, its components and, on request, its repetition history.
#include <cstdio>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "collection/database.h"
#include "collection/history.h"
#include "collection/history_services.h"
#include "components/component_data.h"
#include "components/element_text.h"
#include "components/naming.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/text_blocks.h"
#include "registries/registry.h"

TElementExportOptions& ElementExportOptions() {
  static TElementExportOptions options;
  return options;
}

namespace {

std::string Fixed(double v, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
  return buffer;
}

// A factor kept in thousandths as "%.3f" writes it, without a float format per element.
std::string Thousandths(std::uint16_t v) {
  const std::string fraction = std::to_string(v % 1000);
  return std::to_string(v / 1000) + '.' + std::string(3 - fraction.size(), '0') + fraction;
}

// Line breaks become blanks; blanks stay as they are, so the title reads back unchanged.
std::string OneLine(const std::string& text) {
  std::string line;
  line.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    line += text[i] == '\r' || text[i] == '\n' ? ' ' : text[i];
  }
  return line;
}

std::string Title(TDatabase& db, std::int32_t n) {
  if (n <= 0) return {};
  std::string title;
  db.GetTitle(n, false, title);
  return OneLine(title);
}

// The reference block on one line: line feeds dropped, carriage returns as "<br>".
std::string ReferenceLine(TDatabase& db, std::int32_t element) {
  const std::int32_t member = db.GetElementReference(element);
  auto* references = dynamic_cast<TReferenceRegistry*>(db.ReferenceRegistry.get());
  if (member <= 0 || !references) return {};
  std::string line;
  for (char c : references->GetReferenceBlock(member)) {
    if (c == '\r') line += "<br>";
    else if (c != '\n') line += c;
  }
  return line;
}

}  // namespace

void ElementInfoToText(TDatabase& db, std::int32_t n, const TElementInfo& info, TElementTextLines& list) {
  try {
    const std::string number = std::to_string(n);
    list.push_back("Begin ElementInfo #" + number);
    list.push_back("Title=" + Title(db, n));
    list.push_back("Type=" + ElementTypeName(std::uint8_t(info.Type)));
    list.push_back("Status=" + ElementStatusName(std::uint8_t(info.Status)));
    list.push_back("FirstGrade=" + std::to_string(info.FirstGrade));
    list.push_back("Ordinal=" + Fixed(info.Ordinal, 6));
    list.push_back("Repetitions=" + std::to_string(info.Repetitions));
    list.push_back("Lapses=" + std::to_string(info.Lapses));
    list.push_back("Interval=" + std::to_string(info.Interval));
    list.push_back("LastRepetition=" + FormatDateTime("dd.mm.yy", db.DayNumberToDate(info.LastRepetition)));
    list.push_back("AFactor=" + Thousandths(info.AFactor));
    list.push_back("UFactor=" + Thousandths(info.UFactor));
    list.push_back("RepetitionHistory=" + std::to_string(info.RepHist));
    list.push_back("ForgettingIndex=" + std::to_string(info.ForgettingIndex));
    list.push_back("Reference=" + ReferenceLine(db, n));
    list.push_back("End ElementInfo #" + number);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error converting element info to text", &e);
  }
}

void TComponentData::ElementToText(TElementTextLines& list) {
  if (!Database) return;
  TDatabase& db = *Database;
  const std::string number = std::to_string(ElementNo);
  list.push_back("Begin Element #" + number);
  list.push_back("Source=" + db.BasePath);
  const std::int32_t parent = ElementNo != 0 ? db.Parent(ElementNo) : 0;
  list.push_back("Parent=" + std::to_string(parent));
  list.push_back("ParentTitle=" + Title(db, parent));
  const double priority = ElementNo != 0 ? HistoryServices().GetPriority(db, ElementNo) : 0;
  list.push_back("Priority=" + FormatFloat("0.#####", priority));
  if (ElementNo != 0) {
    TElementInfo info;
    db.ReadElementInfo(ElementNo, info);
    ElementInfoToText(db, ElementNo, info, list);
  }
  const TElementExportOptions& options = ElementExportOptions();
  if (options.Components) ComponentsToText(list);
  if (options.RepetitionHistory && ElementNo != 0) {
    list.push_back("Begin RepHist #" + number);
    std::vector<std::string> history;
    ElementHistoryToText(db, ElementNo, history);
    list.insert(list.end(), std::make_move_iterator(history.begin()), std::make_move_iterator(history.end()));
    list.push_back("End RepHist #" + number);
  }
  list.push_back("End Element #" + number);
}
