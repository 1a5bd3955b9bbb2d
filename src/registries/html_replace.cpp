// Replacing text inside HTML in one pass over its characters.
#include "registries/html_replace.h"

#include <stdexcept>
#include <vector>

#include "foundation/file_utils.h"
#include "foundation/messages.h"
#include "foundation/text_files.h"
#include "foundation/text_helpers.h"

namespace {

struct TMatchRecord {
  std::size_t Start = 0;   // position in the output of the match's first character
  std::size_t Matched = 0;  // characters of the search text matched
  std::string Pending;      // replacement characters so far plus the tag characters met
};

char Fold(char c, bool matchCase) { return !matchCase && c >= 'a' && c <= 'z' ? char(c - 32) : c; }

}  // namespace

void EscapeHTMLEntities(std::string& text) {
  ReplaceAll(text, "&", "&amp;");
  ReplaceAll(text, "<", "&lt;");
  ReplaceAll(text, ">", "&gt;");
}

void EscapeHTMLEntitiesW(QString& text) {
  text.replace(QLatin1Char('&'), QLatin1String("&amp;"));
  text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
  text.replace(QLatin1Char('>'), QLatin1String("&gt;"));
}

bool ReplaceTextInHTML(const std::string& html, std::string search, std::string replacement, std::string& result,
                       int options) {
  try {
    EscapeHTMLEntities(search);
    EscapeHTMLEntities(replacement);
    if (search.empty()) {
      result = html;
      return true;
    }
    const bool matchCase = (options & 32) != 0;
    std::string out;
    out.reserve(html.size());
    std::vector<TMatchRecord> open;
    bool inTag = false;
    for (const char c : html) {
      if (c == '<') inTag = true;
      if (inTag) {
        for (TMatchRecord& m : open) m.Pending += c;
        out += c;
        if (c == '>') inTag = false;
        continue;
      }
      out += c;
      if (Fold(c, matchCase) == Fold(search[0], matchCase)) {
        if (open.size() >= 255) throw std::runtime_error("Too many open matches");
        open.push_back({out.size() - 1, 0, {}});
      }
      // Newest to oldest: a completed match drops every older one that overlaps it.
      for (std::size_t k = open.size(); k-- > 0;) {
        TMatchRecord& m = open[k];
        ++m.Matched;
        if (Fold(search[m.Matched - 1], matchCase) != Fold(c, matchCase)) {
          open.erase(open.begin() + std::ptrdiff_t(k));
          continue;
        }
        if (m.Matched <= replacement.size()) m.Pending += replacement[m.Matched - 1];
        if (m.Matched == search.size()) {
          out.resize(m.Start);
          out += m.Pending;
          if (replacement.size() > search.size()) out += replacement.substr(search.size());
          // Every other open match began inside the replaced stretch.
          open.clear();
          break;
        }
      }
    }
    result = std::move(out);
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error replacing texts in an HTML string", &e);
    return false;
  }
}

bool ReplaceTextInHTMLFile(const std::string& path, const std::string& search, const std::string& replacement,
                           int options) {
  try {
    // A folder or a pipe in the file's place holds no text to replace.
    if (!IsExistingFile(path)) throw std::runtime_error("The file cannot be read");
    bool read = false;
    const std::string html = ReadStringFromTextFile(path, read);
    // What a failed read left out would be lost with the rewrite: the file stays as it was.
    if (!read) return false;
    std::string result;
    if (!ReplaceTextInHTML(html, search, replacement, result, options)) return false;
    // A refused write has told the user already.
    return WriteStringToTextFile(path, result);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error replacing texts in an HTML file\r\n" + path, &e);
    return false;
  }
}
