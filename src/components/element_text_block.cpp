// TComponentData: the whole element block of the element text format: where the element stands, its
// element record, its components and, on request, its repetition history.
#include <algorithm>
#include <charconv>
#include <cmath>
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

// "%.6f" as the C library writes it (to_chars with a precision writes the same text), cut as a buffer of
// 64 cut it.
void AppendSixDecimals(std::string& line, double v) {
  if (v == std::trunc(v) && std::fabs(v) < 1e15 && !(v == 0 && std::signbit(v))) {
    // A whole number, as most ordinals are: its digits and zeros.
    TElementTextWriter::Append(line, static_cast<long long>(v));
    line.append(".000000", 7);
    return;
  }
  char buffer[400];
  const char* end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 6).ptr;
  line.append(buffer, std::size_t(std::min<std::ptrdiff_t>(end - buffer, 63)));
}

// A factor kept in thousandths as "%.3f" writes it, without a float format per element.
void AppendThousandths(std::string& line, std::uint16_t v) {
  TElementTextWriter::Append(line, v / 1000);
  const char fraction[] = {'.', char('0' + v % 1000 / 100), char('0' + v % 100 / 10), char('0' + v % 10)};
  line.append(fraction, sizeof fraction);
}

// A title on one line: line breaks become blanks; blanks stay as they are, so the title reads back
// unchanged.
void AppendOneLine(std::string& line, std::string_view title) {
  // Two searches for one byte each: a search for either of two bytes tries both at every byte.
  if (title.find('\r') == std::string_view::npos && title.find('\n') == std::string_view::npos) {
    line += title;
    return;
  }
  for (std::size_t i = 0; i < title.size(); ++i) {
    if (title[i] == '\r' && i + 1 < title.size() && title[i + 1] == '\n') ++i;
    line += title[i] == '\r' || title[i] == '\n' ? ' ' : title[i];
  }
}

thread_local std::string title;  // kept from one element to the next: an export writes many

void AppendTitle(std::string& line, TDatabase& db, std::int32_t n) {
  if (n <= 0) return;
  db.GetTitle(n, false, title);
  AppendOneLine(line, title);
}

// The parent's title as its own block wrote it when it is on the run's chain; read and put there when not.
void AppendParentTitle(std::string& line, TDatabase& db, std::int32_t parent, TElementTextCache& cache) {
  if (parent <= 0) return;
  while (cache.Depth > 0 && cache.Chain[cache.Depth - 1].Element != parent) --cache.Depth;
  const std::size_t from = line.size();
  if (cache.Depth > 0) {
    line += cache.Chain[cache.Depth - 1].Title;
    return;
  }
  AppendTitle(line, db, parent);
  if (cache.Chain.empty()) cache.Chain.emplace_back();
  cache.Chain[0].Element = parent;
  cache.Chain[0].Title.assign(line, from);
  cache.Depth = 1;
}

// The block's own title, from its record; an export's cache notes it for the blocks below.
void AppendOwnTitle(std::string& line, TDatabase& db, std::int32_t n, const TElementInfo& info,
                    TElementTextCache* cache) {
  if (n <= 0) return;
  const std::size_t from = line.size();
  db.GetTitle(n, info, false, title);
  AppendOneLine(line, title);
  if (!cache) return;
  if (cache->Chain.size() == cache->Depth) cache->Chain.emplace_back();
  TElementTextCache::TTitled& own = cache->Chain[cache->Depth++];
  own.Element = n;
  own.Title.assign(line, from);
}

// The reference block on one line: line feeds dropped, carriage returns as "<br>".
void AppendReferenceLine(std::string& line, TDatabase& db, std::int32_t member) {
  if (member <= 0) return;
  auto* references = dynamic_cast<TReferenceRegistry*>(db.ReferenceRegistry.get());
  if (!references) return;
  for (char c : references->GetReferenceBlock(member)) {
    if (c == '\r') line += "<br>";
    else if (c != '\n') line += c;
  }
}

}  // namespace

void ElementInfoToText(TDatabase& db, std::int32_t n, const TElementInfo& info, TElementTextWriter& out,
                       TElementTextCache* cache) {
  try {
    out.Line("Begin ElementInfo #", n);
    AppendOwnTitle(out.Start("Title="), db, n, info, cache);
    out.Put();
    out.Line("Type=", ElementTypeName(std::uint8_t(info.Type)));
    out.Line("Status=", ElementStatusName(std::uint8_t(info.Status)));
    out.Line("FirstGrade=", info.FirstGrade);
    AppendSixDecimals(out.Start("Ordinal="), info.Ordinal);
    out.Put();
    out.Line("Repetitions=", info.Repetitions);
    out.Line("Lapses=", info.Lapses);
    out.Line("Interval=", info.Interval);
    const double date = db.DayNumberToDate(info.LastRepetition);
    if (!cache) {
      out.Line("LastRepetition=", FormatDateTime("dd.mm.yy", date));
    } else {
      // Most elements of a run share a few dates.
      if (!cache->HasDate || cache->Date != date) cache->DateText = FormatDateTime("dd.mm.yy", date);
      cache->Date = date;
      cache->HasDate = true;
      out.Line("LastRepetition=", cache->DateText);
    }
    AppendThousandths(out.Start("AFactor="), info.AFactor);
    out.Put();
    AppendThousandths(out.Start("UFactor="), info.UFactor);
    out.Put();
    out.Line("RepetitionHistory=", info.RepHist);
    out.Line("ForgettingIndex=", info.ForgettingIndex);
    AppendReferenceLine(out.Start("Reference="), db, info.RefPtr);
    out.Put();
    out.Line("End ElementInfo #", n);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error converting element info to text", &e);
  }
}

void TComponentData::ElementToText(TElementTextWriter& out, TElementTextCache* cache) {
  if (!Database) return;
  TDatabase& db = *Database;
  out.Line("Begin Element #", ElementNo);
  out.Line("Source=", db.BasePath);
  const bool known = cache && ElementNo != 0 && cache->Element == ElementNo;
  const std::int32_t parent = known && cache->Parent >= 0 ? cache->Parent : ElementNo != 0 ? db.Parent(ElementNo) : 0;
  out.Line("Parent=", parent);
  if (cache) AppendParentTitle(out.Start("ParentTitle="), db, parent, *cache);
  else AppendTitle(out.Start("ParentTitle="), db, parent);
  out.Put();
  const double priority = ElementNo != 0 ? HistoryServices().GetPriority(db, ElementNo) : 0;
  out.Line("Priority=", FormatFloat("0.#####", priority));
  if (known && cache->Info) {
    ElementInfoToText(db, ElementNo, *cache->Info, out, cache);
  } else if (ElementNo != 0) {
    TElementInfo info;
    db.ReadElementInfo(ElementNo, info);
    ElementInfoToText(db, ElementNo, info, out, cache);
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
