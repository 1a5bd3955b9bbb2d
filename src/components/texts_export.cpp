// The texts of one element in a text export.
#include "components/texts_export.h"

#include <ostream>
#include <string>
#include <vector>

#include "collection/database.h"
#include "components/component_data.h"
#include "foundation/messages.h"
#include "foundation/text_blocks.h"
#include "registries/replace_filter.h"

void ExportElementTexts(TComponentData& set, TTextExportSettings& s) {
  try {
    if (set.ComponentNo == 0 || !s.File) return;
    std::ostream& out = *s.File;
    if (s.Mode == 0) {
      std::string html;
      set.ElementTextsAsHTML(html);
      out << html << "\r\n";
      return;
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
    if (list.empty()) return;
    JoinLinesOfEach(list, "\x02");
    for (const std::string& line : list) out << line << "\r\n";
  } catch (const std::exception& e) {
    ShowErrorWithException("Error exporting texts from element " + std::to_string(set.ElementNo), &e);
  }
}
