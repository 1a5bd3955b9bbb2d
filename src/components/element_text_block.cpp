// TComponentData: the whole element block of the element text format: where the element stands, its
// element record, its components and, on request, its repetition history.
#include <algorithm>
#include <cstdio>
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

// "%.*f" as the C library writes it.
void AppendFixed(std::string& line, double v, int decimals) {
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
  line.append(buffer, std::size_t(std::clamp(n, 0, int(sizeof buffer) - 1)));
}

// A factor kept in thousandths as "%.3f" writes it, without a float format per element.
void AppendThousandths(std::string& line, std::uint16_t v) {
  TElementTextWriter::Append(line, v / 1000);
  const char fraction[] = {'.', char('0' + v % 1000 / 100), char('0' + v % 100 / 10), char('0' + v % 10)};
  line.append(fraction, sizeof fraction);
}

// The title on one line: line breaks become blanks; blanks stay as they are, so the title reads back
// unchanged.
void AppendTitle(std::string& line, TDatabase& db, std::int32_t n) {
  if (n <= 0) return;
  thread_local std::string title;  // kept from one element to the next: an export writes many
  db.GetTitle(n, false, title);
  for (std::size_t i = 0; i < title.size(); ++i) {
    if (title[i] == '\r' && i + 1 < title.size() && title[i + 1] == '\n') ++i;
    line += title[i] == '\r' || title[i] == '\n' ? ' ' : title[i];
  }
}

// The reference block on one line: line feeds dropped, carriage returns as "<br>".
void AppendReferenceLine(std::string& line, TDatabase& db, std::int32_t element) {
  const std::int32_t member = db.GetElementReference(element);
  auto* references = dynamic_cast<TReferenceRegistry*>(db.ReferenceRegistry.get());
  if (member <= 0 || !references) return;
  for (char c : references->GetReferenceBlock(member)) {
    if (c == '\r') line += "<br>";
    else if (c != '\n') line += c;
  }
}

}  // namespace

void ElementInfoToText(TDatabase& db, std::int32_t n, const TElementInfo& info, TElementTextWriter& out) {
  try {
    out.Line("Begin ElementInfo #", n);
    AppendTitle(out.Start("Title="), db, n);
    out.Put();
    out.Line("Type=", ElementTypeName(std::uint8_t(info.Type)));
    out.Line("Status=", ElementStatusName(std::uint8_t(info.Status)));
    out.Line("FirstGrade=", info.FirstGrade);
    AppendFixed(out.Start("Ordinal="), info.Ordinal, 6);
    out.Put();
    out.Line("Repetitions=", info.Repetitions);
    out.Line("Lapses=", info.Lapses);
    out.Line("Interval=", info.Interval);
    out.Line("LastRepetition=", FormatDateTime("dd.mm.yy", db.DayNumberToDate(info.LastRepetition)));
    AppendThousandths(out.Start("AFactor="), info.AFactor);
    out.Put();
    AppendThousandths(out.Start("UFactor="), info.UFactor);
    out.Put();
    out.Line("RepetitionHistory=", info.RepHist);
    out.Line("ForgettingIndex=", info.ForgettingIndex);
    AppendReferenceLine(out.Start("Reference="), db, n);
    out.Put();
    out.Line("End ElementInfo #", n);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error converting element info to text", &e);
  }
}

void TComponentData::ElementToText(TElementTextWriter& out) {
  if (!Database) return;
  TDatabase& db = *Database;
  out.Line("Begin Element #", ElementNo);
  out.Line("Source=", db.BasePath);
  const std::int32_t parent = ElementNo != 0 ? db.Parent(ElementNo) : 0;
  out.Line("Parent=", parent);
  AppendTitle(out.Start("ParentTitle="), db, parent);
  out.Put();
  const double priority = ElementNo != 0 ? HistoryServices().GetPriority(db, ElementNo) : 0;
  out.Line("Priority=", FormatFloat("0.#####", priority));
  if (ElementNo != 0) {
    TElementInfo info;
    db.ReadElementInfo(ElementNo, info);
    ElementInfoToText(db, ElementNo, info, out);
  }
  const TElementExportOptions& options = ElementExportOptions();
  if (options.Components) ComponentsToText(out);
  if (options.RepetitionHistory && ElementNo != 0) {
    out.Line("Begin RepHist #", ElementNo);
    std::vector<std::string> history;
    ElementHistoryToText(db, ElementNo, history);
    for (const std::string& line : history) out.Line(line);
    out.Line("End RepHist #", ElementNo);
  }
  out.Line("End Element #", ElementNo);
}
