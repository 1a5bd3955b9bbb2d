#include "navigation/web_search.h"

#include <filesystem>
#include <fstream>

#include "foundation/messages.h"
#include "foundation/open_external.h"
#include "foundation/small_dialogs.h"
#include "foundation/text_blocks.h"
#include "foundation/text_helpers.h"
#include "platform/paths.h"
#include "foundation/bytes_input.h"
#include "foundation/text_files.h"
#include "platform/file_streams.h"

namespace {

constexpr const char* kCollectionPrefix = "SearchKorvantis+";

const char* const kDefaultTools =
    "&Web, https://duckduckgo.com/?q=\"%TheText%\"\r\n"
    "&Encyclopedia, https://en.wikipedia.org/w/index.php?search=%TheText%\r\n"
    "&Dictionary, https://en.wiktionary.org/w/index.php?search=%TheText%\r\n"
    "&Images, https://duckduckgo.com/?q=%TheText%&ia=images\r\n"
    "&Videos, https://www.youtube.com/results?search_query=%TheText%\r\n"
    "&News, https://duckduckgo.com/?q=%TheText%&ia=news\r\n"
    "&Maps, https://www.openstreetmap.org/search?query=%TheText%\r\n"
    "&Books, https://openlibrary.org/search?q=%TheText%\r\n"
    "&Papers, https://scholar.archive.org/search?q=%TheText%\r\n"
    "&Collection, SearchKorvantis+%TheText%\r\n";

std::string Trim(const std::string& s, const char* chars) {
  const auto first = s.find_first_not_of(chars);
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(chars) - first + 1);
}

}  // namespace

std::string SearchToolsFile() { return JoinPath(ProgramFolder(), "\\bin\\search.ini"); }

std::vector<TSearchTool> LoadSearchTools() {
  std::vector<TSearchTool> tools;
  const std::string path = ResolveCaseInsensitive(SearchToolsFile());
  std::error_code ec;
  if (std::filesystem::exists(path, ec) && std::filesystem::file_size(path, ec) < 10) std::filesystem::remove(path, ec);
  if (!std::filesystem::exists(path, ec)) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    TOutputFile(path, std::ios::binary) << kDefaultTools;
  }
  // The list is read at every search: one stating far more than it stores, or over the text limit, is
  // refused with one message and no tools.
  std::string bytes, why;
  if (!ReadTextFileWithin(path, bytes, why)) {
    ShowError("Cannot read the web search tools\r\nFile: " + path + "\r\n" + why);
    return tools;
  }
  TBytesInput in(bytes);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto comma = line.find(',');
    TSearchTool tool;
    tool.Name = line.substr(0, comma);
    if (comma != std::string::npos) tool.URL = Trim(line.substr(comma + 1), " ,");
    tools.push_back(tool);
  }
  return tools;
}

namespace {
// Blanks, commas, quotation marks and "&" would break an address's syntax; a "#" would cut the text off as
// the page's anchor and a "%" would start an escape of its own, so they are escaped as well. Everything
// else is put in as typed.
std::string EscapeSearchText(const std::string& text) {
  std::string escaped = text;
  ReplaceAll(escaped, "%", "%25");
  ReplaceAll(escaped, " ", "%20");
  ReplaceAll(escaped, ",", "%2C");
  ReplaceAll(escaped, "\"", "%22");
  ReplaceAll(escaped, "&", "%26");
  ReplaceAll(escaped, "#", "%23");
  return escaped;
}
}  // namespace

std::string SearchToolURL(const std::string& urlTemplate, const std::string& text) {
  const std::string escaped = EscapeSearchText(text);
  std::string url = urlTemplate;
  for (std::size_t at = url.find("%TheText%"); at != std::string::npos; at = url.find("%TheText%", at + escaped.size()))
    url.replace(at, 9, escaped);
  return url;
}

std::string ListSearchQuery(const std::vector<std::string>& mustFind, const std::vector<std::string>& mayFind,
                            const std::vector<std::string>& mustNotFind) {
  std::string q;
  for (const std::string& s : mustFind) q += " " + s;
  for (const std::string& s : mayFind) q += (q.empty() ? "" : " OR ") + s;
  for (const std::string& s : mustNotFind) q += " -" + s;
  return Trim(q, " ");
}

// The query keeps its operators and quotation marks; only what would break the address is escaped.
std::string WebSearchURL(const std::string& query) {
  return "https://duckduckgo.com/search?&q=" + EscapeSearchText(query);
}

bool SearchWebFor(const std::string& text, const std::function<void(const std::string&)>& collectionSearch) {
  const std::vector<TSearchTool> tools = LoadSearchTools();
  if (tools.empty()) return false;
  std::string shown = text;
  JoinLines(shown, "|");
  ShortenAnsiString(shown, 50);
  std::vector<std::string> keys, captions;
  // Tools take "A" to "W": a 24th would take "X", the key of defining the tools, and never be reached.
  for (std::size_t i = 0; i < tools.size() && i < 23; ++i) {
    keys.push_back(std::string(1, char('A' + i)));
    // A tool's caption carries its "&" before the letter that picks it in the choice window.
    captions.push_back(tools[i].Name);
  }
  keys.push_back("X");
  captions.push_back("Define your own tools");
  keys.push_back("Z");
  captions.push_back("Cancel");
  std::string chosen;
  ChooseOption("Searching for: \"" + shown + "\"", keys, chosen, captions);
  if (chosen.empty() || chosen == "Z") return false;
  if (chosen == "X") {
    ShellEditFile(ResolveCaseInsensitive(SearchToolsFile()));
    return false;
  }
  const TSearchTool& tool = tools[std::size_t(chosen[0] - 'A')];
  if (tool.URL.rfind(kCollectionPrefix, 0) == 0) {
    if (collectionSearch) collectionSearch(text);
    return false;
  }
  // The user's own template decides the address; the shell's opening says when it cannot be opened.
  OpenURL(SearchToolURL(tool.URL, text));
  return false;
}
