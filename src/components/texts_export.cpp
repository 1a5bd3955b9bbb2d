// The texts of one element in a text export.
#include "components/texts_export.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "collection/database.h"
#include "components/component_data.h"
#include "components/component_records.h"
#include "components/naming.h"
#include "foundation/messages.h"
#include "foundation/text_blocks.h"
#include "foundation/text_helpers.h"
#include "platform/paths.h"
#include "registries/registry.h"
#include "registries/replace_filter.h"

namespace {

// The import reads the lines as HTML: a plain text keeps "<url>" and "&" only as entities. Quotes and
// other characters stay readable.
std::string EscapeQAText(const std::string& text) {
  // Each source character is handled once, so the ampersands written here are not escaped again:
  // "a<b" becomes "a&lt;b", and a literal "&lt;" in the text becomes "&amp;lt;".
  std::string out;
  for (const char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

}  // namespace

std::string& TextExportLeftOut() {
  // One string for the whole program, handed out by reference so that the export can write it and
  // a later reader can fetch it.
  static std::string summary;
  return summary;
}

void TExportLeftOut::AddComponents(TComponentData& set) {
  int q = 0, a = 0;
  QuestionAndAnswerComponents(set, q, a);
  // A rich text's question or answer goes into the file as its plain text.
  for (const int k : {q, a}) {
    if (k == 0) continue;
    // A component of another type can still show a rich text through its registry member, so the
    // member's format is checked as well as the component type.
    const std::int32_t member = set.GetTextItem(k);
    const bool rich = set.GetComponentType(k) == ctRTF ||
                      (member > 0 && set.Database && set.Database->TextRegistry &&
                       set.Database->TextRegistry->GetMemberFormat(member) == tfRTF);
    std::string text;
    if (rich) set.GetComponentText(k, text);
    if (!text.empty()) {
      Add("rich text formatting");
      // One rich text is enough, as the kind is noted once per element.
      break;
    }
  }
  for (int k = 1; k <= set.ComponentNo; ++k) {
    if (k == q || k == a) continue;
    const std::uint8_t type = set.GetComponentType(k);
    if (type == ctText || type == ctSpell || type == ctRTF || type == ctHTML) {
      std::string text;
      set.GetComponentText(k, text);
      if (!text.empty()) Add("other text");
      continue;
    }
    // What is left is judged by its registry link: without a kind or a member the component has no
    // content to report.
    const std::uint8_t kind = set.GetRegistryKind(k);
    // Shapes and empty frames hold nothing to lose.
    if (kind == RegistryKindCode::None || set.GetRegistryMember(k, kind) <= 0) continue;
    switch (type) {
      case ctImage: Add("picture"); break;
      case ctSound: Add("sound"); break;
      case ctVideo: Add("video"); break;
      default: {
        const std::string name = LowerCaseAscii(ComponentTypeName(type));
        Add(name.empty() ? "component" : name);
      }
    }
  }
}

// Collects the notes only; ElementDone must follow before the next element, or the kinds of both
// run together. A pending element loses no state. A memorized one is noted only without learning
// data, and a dismissed one in both cases, under different names.
void TExportLeftOut::AddElement(std::int32_t element, TComponentData& own, bool learningCarried) {
  AddComponents(own);
  TElementInfo r;
  TheCollection().ReadElementInfo(element, r);
  if (r.Status == ElementStatus::Dismissed) Add(learningCarried ? "dismissed state" : "learning state");
  else if (r.Status == ElementStatus::Memorized && !learningCarried) Add("learning state");
  AddCategory(own);
}

void TExportLeftOut::AddCategory(const TComponentData& own) {
  if (own.Parameters.CategoryMember > 0) Add("category");
}

void TExportLeftOut::Add(const std::string& kind) {
  // Repeats within one element are dropped, so the totals count elements and not components: an
  // element with three pictures adds 1 to "picture".
  if (std::find(element_.begin(), element_.end(), kind) == element_.end()) element_.push_back(kind);
}

void TExportLeftOut::ElementDone(std::int32_t element) {
  if (element_.empty()) return;
  std::string kinds;
  for (const std::string& kind : element_) {
    kinds += (kinds.empty() ? "" : ", ") + kind;
    auto it = std::find_if(totals_.begin(), totals_.end(), [&](const auto& t) { return t.first == kind; });
    if (it == totals_.end()) totals_.emplace_back(kind, 1); else ++it->second;
  }
  // Emptied after the totals are raised, so the next element starts with no kinds.
  element_.clear();
  ShowInformation("Not in the file: " + ElementCaption(element) + ": " + kinds);
}

std::string TExportLeftOut::Summary(const std::string& title) const {
  if (totals_.empty()) return {};
  std::string text = title;
  // The kinds stand in the order in which they were first met during the export.
  for (const auto& [kind, count] : totals_) text += "\r\n   " + kind + ": " + std::to_string(count);
  return text;
}

bool ExportElementTexts(TComponentData& set, TTextExportSettings& s) {
  try {
    if (set.ComponentNo == 0 || !s.File) return false;
    std::ostream& out = *s.File;
    // The HTML document mode uses neither the title line nor the replace filter of the settings.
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
    if (s.Filter && set.Database) {
      // The lines pass the export's filter once, whole (no cut to the end): the readers leave them as stored.
      const bool loaded = set.Database->ReplaceFilterLoaded;
      // The flag is put back on both paths, the exception included, because the database is shared
      // and later readers would otherwise get unfiltered texts. The rethrown exception is reported
      // by the outer handler.
      set.Database->ReplaceFilterLoaded = false;
      try {
        set.GetTexts(list, s.Mode == 2, s.HTML, s.NumberLine);
      } catch (...) {
        set.Database->ReplaceFilterLoaded = loaded;
        throw;
      }
      set.Database->ReplaceFilterLoaded = loaded;
      ReplaceFilterStrings(list, false, s.Replaced);
    } else {
      set.GetTexts(list, s.Mode == 2, s.HTML, s.NumberLine);
    }
    if (list.empty()) return false;
    // With s.HTML set the lines already carry markup, which escaping would turn into visible text.
    // Only the part after the three-character prefix is changed: "Q: a<b" becomes "Q: a&lt;b".
    if (s.Mode == 1 && !s.HTML) {
      for (std::string& line : list)
        if (line.starts_with("Q: ") || line.starts_with("A: "))
          line.replace(3, std::string::npos, EscapeQAText(line.substr(3)));
    }
    // Each item is one line of the file: its own line breaks become character 2, which the text
    // import reads back as line breaks.
    JoinLinesOfEach(list, "\x02");
    // Each item now has no line break of its own, so the CR LF written here is what separates the
    // items.
    for (const std::string& line : list) out << line << "\r\n";
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error exporting texts from element " + std::to_string(set.ElementNo), &e);
  }
  return false;
}
