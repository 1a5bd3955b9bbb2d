// The texts of one element in a text export.
#include "components/texts_export.h"

#include <ostream>
#include <string>
#include <vector>

#include "collection/database.h"
#include "components/component_data.h"
#include "foundation/messages.h"
#include "foundation/text_blocks.h"
#include "foundation/text_helpers.h"
#include "registries/replace_filter.h"

namespace {

// A question or answer of several lines (list items, table rows, a term and its definition) goes out as
// consecutive lines of the same prefix, which the question-and-answer import joins again with line
// breaks: the file stays plain text, with no control character standing for a line break.
void WriteQALines(std::ostream& out, const std::string& prefix, const std::string& text) {
  bool written = false;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    TrimCharSet(line, MakeCharSet("\r\n \t\x02"), true, true);
    if (!line.empty()) {
      out << prefix << line << "\r\n";
      written = true;
    }
    at = end + 1;
  }
  if (!written) out << prefix << "\r\n";
}

}  // namespace

bool ExportElementTexts(TComponentData& set, TTextExportSettings& s) {
  try {
    if (set.ComponentNo == 0 || !s.File) return false;
    std::ostream& out = *s.File;
    if (s.Mode == 0) {
      std::string html;
      set.ElementTextsAsHTML(html);
      out << html << "\r\n";
      return true;
    }
    if (s.Titles && CollectionExists()) {
      std::string title;
      TheCollection().GetDisplayTitle(set.ElementNo, title);
      if (s.Filter) ReplaceFilterString(title, true, s.Replaced);
      out << "\r\n" << "T: " << title << "\r\n";
    }
    std::vector<std::string> list;
    set.GetTexts(list, s.Mode == 2, s.HTML, s.NumberLine);
    if (s.Filter) ReplaceFilterStrings(list, false, s.Replaced);
    if (list.empty()) return false;
    for (std::string& line : list) {
      if (s.Mode == 1 && (line.starts_with("Q: ") || line.starts_with("A: "))) {
        WriteQALines(out, line.substr(0, 3), line.substr(3));
        continue;
      }
      JoinLines(line, "\x02");
      out << line << "\r\n";
    }
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error exporting texts from element " + std::to_string(set.ElementNo), &e);
  }
  return false;
}
