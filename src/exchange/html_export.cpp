#include "exchange/html_export.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "collection/database.h"
#include "components/component_data.h"
#include "components/naming.h"
#include "foundation/file_copy.h"
#include "foundation/folder_utils.h"
#include "foundation/formats.h"
#include "foundation/html_editing_rules.h"
#include "foundation/html_file_refs.h"
#include "foundation/html_text.h"
#include "foundation/failure_scope.h"
#include "foundation/messages.h"
#include "foundation/open_external.h"
#include "foundation/progress_box.h"
#include "foundation/rtf_reader.h"
#include "foundation/text_files.h"
#include "foundation/text_helpers.h"
#include "platform/clock.h"
#include "platform/file_calls.h"
#include "platform/html_pruning.h"
#include "platform/images.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "registries/registry.h"
#include "registries/rtf_texts.h"
#include "platform/file_streams.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* Section = "HTML";
constexpr const char* MakerSite = "https://korvantis.org";
constexpr const char* ProgramLine = "Korvantis 2008";

std::string Esc(std::string_view s) { return EscapeHTML(s); }

// The collection keeps a web page's scripts (it shows pages with scripts off); the exported pages open in the
// desktop's browser, so a page goes into them without its scripts, frames and event attributes.
class TScriptPruner : public IHtmlPruner {
 public:
  bool DropElement(const std::string& name, const std::function<std::string(const char*)>&,
                   const std::function<std::string()>&) override {
    return IsScriptElement(name);
  }
  bool DropAttribute(const std::string& element, const std::string& attribute, const std::string& value) override {
    // A picture written into the page itself is shown, never run.
    if (SameText(element, "img") && SameText(attribute, "src") && LowerCaseAscii(value).rfind("data:image/", 0) == 0)
      return false;
    return IsScriptAttribute(attribute, value);
  }
};

std::string WithoutScripts(const std::string& html) {
  if (IsScriptFree(html)) return html;
  TScriptPruner pruner;
  std::string out;
  return PruneHTML(html, pruner, out, true) ? out : Esc(html);
}

// The places a page's links can lead to: the values of its id and name attributes.
std::set<std::string> PageAnchors(const std::string& html) {
  std::set<std::string> anchors;
  const std::string lower = LowerCaseAscii(html);
  for (const char* attribute : {"id=", "name="}) {
    const std::size_t length = std::strlen(attribute);
    for (std::size_t at = lower.find(attribute); at != std::string::npos; at = lower.find(attribute, at + length)) {
      if (at == 0 || !std::isspace(static_cast<unsigned char>(lower[at - 1]))) continue;
      std::size_t v = at + length;
      const bool quoted = v < html.size() && (html[v] == '"' || html[v] == '\'');
      const std::size_t first = quoted ? v + 1 : v;
      const std::size_t last = quoted ? html.find(html[v], first) : html.find_first_of(" \t\r\n>", first);
      if (last == std::string::npos) break;
      std::string value = html.substr(first, last - first);
      DecodeHTMLEntities(value, false, true);
      if (!value.empty()) anchors.insert(value);
    }
  }
  return anchors;
}

// The address a browser saved the page from ("<!-- saved from url=(0042)https://... -->"), without its
// fragment; empty when the page does not say.
std::string SavedFromAddress(const std::string& html) {
  const std::size_t mark = FindNoCase(html, "<!-- saved from url=(");
  if (mark == std::string::npos) return {};
  const std::size_t start = html.find(')', mark);
  const std::size_t end = start == std::string::npos ? start : html.find_first_of(" \t\r\n#", start + 1);
  if (end == std::string::npos) return {};
  return html.substr(start + 1, end - start - 1);
}

// The last part of an address's path.
std::string LastPathPart(const std::string& address) {
  const std::string path = address.substr(0, address.find_first_of("?#"));
  return path.substr(path.find_last_of("/\\") + 1);
}

// Characters from 128 up as numeric references (headings of child blocks).
std::string Entities(const std::string& s) {
  std::string out;
  WideToNumericEntities(s, out);
  return out;
}

// A plain text as HTML: escaped, line breaks kept.
std::string PlainToHTML(const std::string& text) {
  std::string escaped = Esc(text), out;
  out.reserve(escaped.size());
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    const char c = escaped[i];
    if (c == '\r') {
      out += "<br>";
      if (i + 1 < escaped.size() && escaped[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "<br>";
    } else {
      out += c;
    }
  }
  return out;
}

enum class TBlockKind { Subject, Child };

class THTMLExport {
 public:
  THTMLExport(TDatabase& db, const THTMLExportSettings& s, std::int32_t root, std::string folder)
      : db_(db), s_(s), root_(root), folder_(std::move(folder)) {}

  TProgressBox* Progress = nullptr;
  // The folder the pages go to when they are built elsewhere ("": where they are written).
  std::string ShownFolder;
  bool UseTemplate = false;
  bool ContentTagSeen = false, PagesTagSeen = false;
  int Pages = 0;
  bool Stopped = false;
  // The branch's links run in a circle, or the collection's writes were refused (told once): nothing is
  // exported.
  bool Failed = false;
  // The local files the pages name outside the collection: not copied, their references dropped.
  std::vector<std::string> LeftOut;

  // False when the branch's links lead back to an element met before, or to a deleted element or past
  // the tree (told once): the pages of such a branch would never end or show what is gone.
  bool PreparePages() {
    // Pages in tree order: the root and every element of the branch with children. Each element is met
    // once; its children are read here and the pages follow these lists.
    std::vector<std::int32_t> stack{root_};
    std::unordered_set<std::int32_t> met{root_};
    const std::int32_t elements = db_.ElementCount();
    while (!stack.empty()) {
      const std::int32_t e = stack.back();
      stack.pop_back();
      std::vector<std::int32_t>& kids = children_[e];
      std::int32_t from = e;
      for (std::int32_t c = db_.FirstChild(e); c > 0; from = c, c = db_.NextSibling(c)) {
        if (c > elements || db_.IsDeleted(c)) {
          ShowError("Broken branch in Contents\r\nElement #" + std::to_string(from) + " leads to " +
                    (c > elements ? "#" + std::to_string(c) + ", beyond the collection"
                                  : "the deleted element #" + std::to_string(c)) +
                    "\r\nUse File : Repair collection");
          Failed = true;
          return false;
        }
        if (!met.insert(c).second) {
          db_.ReportTreeCycle(e);
          Failed = true;
          return false;
        }
        kids.push_back(c);
      }
      if (e == root_ || !kids.empty()) {
        pageIndex_[e] = pageOrder_.size();
        pageOrder_.push_back(e);
      }
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
      std::int32_t previous = 0;
      for (std::int32_t c : kids)
        if (db_.HasChildren(c)) {
          if (previous) {
            nextSiblingPage_[previous] = c;
            previousSiblingPage_[c] = previous;
          }
          previous = c;
        }
    }
    return true;
  }

  const std::vector<std::int32_t>& Children(std::int32_t e) {
    static const std::vector<std::int32_t> none;
    const auto at = children_.find(e);
    return at == children_.end() ? none : at->second;
  }

  std::string PageName(std::int32_t e) const { return e == root_ ? "index" : std::to_string(e); }
  std::string PageFile(std::int32_t e) const { return JoinPath(folder_, PageName(e) + ".htm"); }

  void WritePage(std::int32_t e) {
    if (Stopped) return;
    if (UseTemplate)
      WriteTemplatePage(e);
    else
      WriteElementPage(e, {});
  }

  bool WriteElementPage(std::int32_t e, const std::string& mailFile) {
    const bool mailing = !mailFile.empty();
    CountPage();
    std::string out;
    std::string display;
    db_.GetDisplayTitle(e, display);
    std::string shortTitle = display;
    if (shortTitle.size() > 30) {
      shortTitle.resize(30);
      while (!shortTitle.empty() && (static_cast<unsigned char>(shortTitle.back()) & 0xC0) == 0x80)
        shortTitle.pop_back();
      if (!shortTitle.empty() && static_cast<unsigned char>(shortTitle.back()) >= 0xC0) shortTitle.pop_back();
    }
    const std::string title = Esc(s_.Title);
    Line(out, "<html>");
    Line(out, "<head>");
    // The texts are UTF-8: without saying so a browser reads them in its own default code page.
    Line(out, "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">");
    Line(out, "<meta http-equiv=\"description\" content=\"Korvantis Collection: " + title + ", Page: " +
                  Esc(display) + "\">");
    Line(out, "<meta http-equiv=\"keywords\" content=\"Korvantis, " + title + ", " + Esc(display) + "\">");
    Line(out, std::string("<meta name=\"GENERATOR\" content=\"") + ProgramLine + "\">");
    Line(out, "<title>" + title + ": " + Esc(shortTitle) + " (Korvantis collection)</title>");
    const std::string heading = e == root_ || mailing ? title + " <a href=\"" + std::string(MakerSite) +
                                                            "/intro.htm\">(learn with Korvantis)</a>"
                                                      : title + ": " + Esc(shortTitle);
    Line(out, "</head>");
    Line(out, "<body>");
    Line(out, "<p align=\"center\"><b><font size=\"5\">" + heading + " </font></b><br>(" +
                  std::to_string(db_.GetDescendantCount(e)) + " elements)</p>");
    Line(out, "<a name=\"TopOfPages\"> </a>");
    Line(out, "<b>Contents:</b>");
    if (!mailing) {
      Navigation(out, e);
      Line(out, "");
    }
    WriteElementBlock(out, e, TBlockKind::Subject, true);
    if (!mailing) WriteChildren(out, e);
    Footer(out);
    Line(out, "</body>");
    Line(out, "</html>");
    return Save(mailing ? mailFile : PageFile(e), out);
  }

  void WriteTemplatePage(std::int32_t e) {
    CountPage();
    if (!LoadTemplate()) return;
    std::string out;
    static const char* const tags[] = {"#CONTENT#", "#ELEMENT#", "#PAGES#", "#KORVANTIS#", "#AUTHOR#", "#DOWNLOAD#"};
    for (const std::string& line : templateLines_) {
      const std::string upper = UpperCaseAscii(line);
      std::string after;
      bool found = false;
      for (int t = 0; t < 6; ++t) {
        const std::size_t p = upper.find(tags[t]);
        if (p == std::string::npos) continue;
        found = true;
        out += line.substr(0, p);
        after = line.substr(p + std::char_traits<char>::length(tags[t]));
        switch (t) {
          case 0:
            Line(out, "<a name=\"TopOfPages\"> </a>");
            ContentTagSeen = true;
            Navigation(out, e);
            break;
          case 1: WriteElementBlock(out, e, TBlockKind::Subject, true); break;
          case 2:
            Line(out, "<a name=\"TopOfPages\"> </a>");
            PagesTagSeen = true;
            WriteChildren(out, e);
            break;
          case 3: AboutParagraph(out); break;
          case 4:
            ContactBlock(out);
            Line(out, "<hr>");
            ErrorReportBlock(out);
            break;
          case 5: DownloadParagraph(out); break;
        }
      }
      Line(out, found ? after : line);
    }
    Save(PageFile(e), out);
  }

 private:
  static void Line(std::string& out, const std::string& text) {
    out += text;
    out += CRLF;
  }

  void CountPage() {
    ++Pages;
    if (Progress) {
      Progress->ShowDone(Pages);
      if (Progress->Break()) Stopped = true;
    }
  }

  // Each page replaces its file whole. A page that cannot be written is told and skipped; the export goes
  // on with the next.
  bool Save(const std::string& file, const std::string& text) {
    if (Failed) return false;  // the refusal that ended the export was told
    try {
      WriteFileAtomically(file, text);
      return true;
    } catch (const std::system_error& e) {
      Unwritten("Error opening an HTML file\r\n" + file + "\r\n" + e.what(), file, e.code().value());
      return false;
    } catch (const std::exception& e) {
      Unwritten("Error opening an HTML file\r\n" + file + "\r\n" + e.what(), file, 0);
      return false;
    }
  }

  // A file the pages take along, copied whole (never a pipe or a device); one that cannot be copied is
  // told and left out, as a page is.
  bool CopyInto(const std::string& from, const std::string& to) {
    if (Failed) return false;
    std::error_code ec;
    if (CopyFileOver(from, to, ec)) return true;
    // A source that cannot be read is left out; only a refused write ends the export.
    const bool readable = ::access(from.c_str(), R_OK) == 0;
    Unwritten("Cannot copy " + from + " to " + to + "\r\n" + ec.message(), to, readable ? ec.value() : 0);
    return false;
  }

  void Unwritten(std::string text, const std::string& file, int err) {
    // The pages are built aside: the message names them where they are going.
    if (!ShownFolder.empty()) ReplaceAll(text, folder_, ShownFolder);
    ShowError(text);
    // A write the system refused for the whole folder (a full device, a quota, a read-only or forbidden
    // folder) ends the export wherever the folder is, as does one that closed the collection's writes: no
    // later page could be written, and the folder keeps the pages it had. One page refused on its own is
    // skipped.
    if (RefusesEveryPage(err) || WriteGateClosed(file)) Failed = Stopped = true;
  }

  bool RefusesEveryPage(int err) const {
    if (!IsRefusedWrite(err) || err == EFBIG) return false;
    if (err == EACCES || err == EPERM) return ::access(folder_.c_str(), W_OK) != 0;
    return true;
  }

  bool LoadTemplate() {
    if (templateLoaded_) return !templateLines_.empty() || templateFound_;
    templateLoaded_ = true;
    // A template from elsewhere costs what it stores: one that states far more, or is over the text limit,
    // ends the export with nothing written.
    std::string text, why;
    if (!ReadTextFileWithin(s_.Template, text, why)) {
      ShowError("Cannot read the HTML template\r\nFile: " + s_.Template + "\r\n" + why);
      Failed = Stopped = true;
      return false;
    }
    templateFound_ = true;
    for (std::size_t start = 0; start < text.size();) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      templateLines_.push_back(std::move(line));
      start = end + 1;
    }
    return true;
  }

  std::string Link(std::int32_t e, const std::string& text) const {
    return "<a href=\"" + PageName(e) + ".htm\">" + text + "</a>";
  }

  std::string DisplayTitle(std::int32_t e) {
    std::string t;
    db_.GetDisplayTitle(e, t);
    return Esc(t);
  }

  void Navigation(std::string& out, std::int32_t e) {
    Line(out, "<div align=\"center\">");
    Line(out, "<center>");
    Line(out, std::string("<table border=\"1\" cellpadding=\"5\" cellspacing=\"5\" width=\"100%\"") +
                  (UseTemplate ? "" : " bgcolor=\"#FFCCFF\"") + ">");
    Line(out, "<tr>");
    Line(out, "<td width=\"100%\">");
    std::string links = e == root_ ? " Root" : " " + Link(root_, "Root");
    const auto at = pageIndex_.find(e);
    const std::size_t index = at == pageIndex_.end() ? 0 : at->second;
    const std::int32_t next = index + 1 < pageOrder_.size() ? pageOrder_[index + 1] : 0;
    links += next ? " " + Link(next, " - Next") : " - Next";
    if (e != root_) {
      const auto add = [&](std::int32_t target, const char* text) {
        if (target > 0) links += " - " + Link(target, text);
      };
      add(index > 0 ? pageOrder_[index - 1] : 0, "Previous");
      add(db_.Parent(e), "Parent");
      add(Lookup(nextSiblingPage_, e), "Next sibling");
      add(Lookup(previousSiblingPage_, e), "Previous sibling");
    }
    Line(out, links);
    Line(out, "<font size=\"2\">");
    PathList(out, e);
    Line(out, "</font>");
    Line(out, "</td>");
    Line(out, "</tr>");
    Line(out, "</table>");
    Line(out, "</center>");
    Line(out, "</div>");
  }

  static std::int32_t Lookup(const std::unordered_map<std::int32_t, std::int32_t>& m, std::int32_t e) {
    const auto it = m.find(e);
    return it == m.end() ? 0 : it->second;
  }

  void PathList(std::string& out, std::int32_t e) {
    std::vector<std::int32_t> path;
    // A page's element lies in the branch: its path reaches the root in fewer steps than there are pages.
    for (std::int32_t a = e; a > 0 && path.size() <= pageOrder_.size(); a = db_.Parent(a)) {
      path.push_back(a);
      if (a == root_) break;
    }
    if (path.back() != root_) path = {e};
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      Line(out, "<ul>");
      if (*it == e)
        Line(out, "<li>This page: " + DisplayTitle(e) + "</li>");
      else
        Line(out, "<li>" + Link(*it, DisplayTitle(*it)) + "</li>");
    }
    ChildrenList(out, e);
    for (std::size_t i = 0; i < path.size(); ++i) Line(out, "</ul>");
  }

  void ChildrenList(std::string& out, std::int32_t e) {
    Line(out, "<ol>");
    for (const std::int32_t c : Children(e)) {
      const std::int32_t count = db_.GetDescendantCount(c);
      if (count == 0)
        Line(out, "<li>" + DisplayTitle(c) + " (see <a href=\"#" + std::to_string(c) + "\">below)</a></li>");
      else
        Line(out, "<li>" + Link(c, DisplayTitle(c)) + " (" + std::to_string(count) + " elements)</li>");
    }
    Line(out, "</ol>");
  }

  void WriteChildren(std::string& out, std::int32_t e) {
    bool first = true;
    for (const std::int32_t c : Children(e)) {
      if (Stopped) break;
      if (WriteElementBlock(out, c, TBlockKind::Child, first)) first = false;
      if (!Children(c).empty())
        WritePage(c);
      else
        CountPage();
    }
  }

  bool WriteElementBlock(std::string& out, std::int32_t e, TBlockKind kind, bool first) {
    try {
      TComponentData own(&db_), templ(&db_), merged(&db_);
      db_.MergeTemplateComponents(e, own, templ, merged);
      if (merged.ComponentNo == 0) return false;
      std::string title;
      if (UseTemplate)
        db_.GetDisplayTitle(e, title);
      else
        title = ElementCaption(e);
      title = Esc(title);
      if (kind == TBlockKind::Child) {
        const std::int32_t count = db_.GetDescendantCount(e) + 1;
        std::string head = "<p align=\"center\">";
        if (count == 1)
          head += "<a name=\"" + std::to_string(e) + "\"><b>" + title + "</b></a>";
        else
          head += "<a href=\"" + PageName(e) + ".htm\"><b>" + title + "</b></a> <font size=\"2\">(" +
                  std::to_string(count - 1) + " elements)</font>";
        if (!first) head += " (<a href=\"#TopOfPages\"><font size=\"1\">top</font></a></b>)";
        Line(out, Entities(head + "</p>"));
      }
      Line(out, "<div align=\"center\">");
      Line(out, "<center>");
      if (kind == TBlockKind::Subject) {
        Line(out, std::string("<table border=\"4\" cellpadding=\"5\" cellspacing=\"5\" width=\"100%\"") +
                      (UseTemplate ? "" : " bgcolor=\"#FFFF00\" bordercolor=\"#FF0000\"") + ">");
        Line(out, "<tr><td><b>Subject: " + title + "</b><p></td></tr>");
      } else {
        Line(out, std::string("<table border=\"1\" cellpadding=\"5\" cellspacing=\"5\" width=\"100%\"") +
                      (UseTemplate ? "" : " bgcolor=\"#99CCFF\"") + ">");
      }
      for (int n = 1; n <= merged.ComponentNo; ++n) {
        std::string cell;
        if (!ComponentCell(merged, n, cell)) continue;
        std::string td = "<td bordercolor=\"#FFCC00\">";
        if (kind == TBlockKind::Child)
          td = merged.IsAnswerComponent(n) ? "<td bordercolor=\"#0066FF\" bgcolor=\"#D0E8FF\">"
                                           : "<td bordercolor=\"#0066FF\">";
        Line(out, "<tr>" + td);
        Line(out, cell);
        Line(out, "</td></tr>");
      }
      Line(out, "</table>");
      Line(out, "</center>");
      Line(out, "</div>");
      Line(out, "<hr>");
      return true;
    } catch (const std::exception&) {
      Line(out, "Error exporting element #" + std::to_string(e));
      return false;
    }
  }

  // False for components that give nothing (shapes and lines).
  bool ComponentCell(TComponentData& cd, int n, std::string& cell) {
    const std::uint8_t type = cd.GetComponentType(n);
    switch (type) {
      case ctText:
      case ctSpell:
      case ctRTF: {
        std::string text;
        cd.GetComponentText(n, text);
        cell = type == ctRTF && IsRtfText(text) ? RtfTextToHtml(text) : PlainToHTML(text);
        // A multiple-choice option shows its role, so the exported page still tells the right one.
        const std::string test = TestElementName(cd.GetTestElement(n));
        if (test != "-") cell = test + ": " + cell;
        if (UseTemplate && cd.IsAnswerComponent(n)) cell = "<b>Answer:</b><br>" + cell;
        return true;
      }
      case ctHTML: {
        const std::int32_t member = cd.GetTextItem(n);
        if (member > 0 && db_.TextRegistry && db_.TextRegistry->GetMemberFormat(member) == tfHTML) {
          cd.GetComponentHTML(n, cell);
          cell = WithoutScripts(cell);
          std::string page;
          int status = 0;
          std::int32_t p = member;
          db_.TextRegistry->GetMemberFile(p, 2, page, false, status);
          BringTargetsAlong(cell, page.empty() ? std::string() : fs::path(page).parent_path().string(),
                            std::to_string(member) + "_files");
        } else {
          std::string text;
          cd.GetComponentText(n, text);
          cell = PlainToHTML(text);
        }
        return true;
      }
      case ctImage: {
        const std::int32_t member = cd.GetImageMember(n);
        const std::string name = Esc(cd.GetRegisteredName(n, false));
        std::string file;
        int status = 0;
        std::int32_t p = member;
        if (member > 0 && db_.ImageRegistry) db_.ImageRegistry->GetMemberFile(p, 2, file, false, status);
        std::error_code ec;
        if (file.empty() || !fs::is_regular_file(file, ec) || !ThroughLinksStaysInside(file)) {
          cell = "Image: " + name;
          return true;
        }
        // A member imported as a link keeps its file where the user had it; a link from a collection made
        // elsewhere may name any file, so one outside is taken only when it holds a picture.
        // A member already copied was checked when it was.
        if (!copiedImages_.count(member) && !InsideCollection(file) && !IsPictureFile(file)) {
          NameLeftOut(fs::path(file));
          cell = "Image: " + name;
          return true;
        }
        const std::string target = std::to_string(member) + fs::path(file).extension().string();
        if (copiedImages_.insert(member).second) CopyInto(file, JoinPath(folder_, target));
        cell = "<img src=\"" + target + "\" alt=\"" + name + "\">";
        return true;
      }
      case ctSound: cell = "<font size=\"1\">(sound not included)</font>"; return true;
      case ctVideo: cell = "<font size=\"1\">(video not included)</font>"; return true;
      case ctScript:
        cell = "<font size=\"1\">(interactive Korvantis scripts cannot be executed in HTML)</font>";
        return true;
      case ctBinary:
        cell = "<font size=\"1\">(binary Korvantis executables cannot be exported to HTML)</font>";
        return true;
      case ctOLE: cell = "<font size=\"1\">(OLE components cannot be exported to HTML)</font>"; return true;
      default: return false;
    }
  }

  void Footer(std::string& out) {
    Line(out, "<div align=\"center\">");
    Line(out, "<center>");
    Line(out, std::string("<table border=\"2\" cellpadding=\"5\" cellspacing=\"5\" width=\"100%\"") +
                  (UseTemplate ? "" : " bgcolor=\"#FFCC66\"") + ">");
    Line(out, "<tr><td width=\"100%\">");
    AboutParagraph(out);
    DownloadParagraph(out);
    Line(out, "</td></tr>");
    Line(out, "<tr><td width=\"100%\">");
    ContactBlock(out);
    Line(out, "</td></tr>");
    Line(out, "<tr><td width=\"100%\">");
    ErrorReportBlock(out);
    Line(out, "</td></tr>");
    Line(out, "</table>");
    Line(out, "</center>");
    Line(out, "</div>");
  }

  void AboutParagraph(std::string& out) {
    Line(out, "<p><b>About using this material:</b></p>");
    Line(out, std::string("<p>This material is best learned with <a href=\"") + MakerSite +
                  "\">Korvantis</a>, which schedules each item just before you would forget it. See <a href=\"" +
                  MakerSite + "/intro.htm\">how it works</a>.</p>");
    Line(out, "<p>");
  }

  static std::string MailLink(const std::string& address, const std::string& text) {
    return "<a href=\"mailto:" + Esc(address) + "\">" + text + "</a>";
  }

  void ContactBlock(std::string& out) {
    Line(out, "<b>Contact data:</b></p>");
    if (!s_.Author.empty()) Line(out, "<p><b>Author: " + Esc(s_.Author) + "</b><br>");
    if (!s_.EMail.empty()) Line(out, MailLink(s_.EMail, Esc(s_.EMail)) + "<br>");
    if (!s_.Website.empty())
      Line(out, "<a href=\"http://" + Esc(s_.Website) + "\">" + Esc(s_.Website) + "</a><br>");
    if (!s_.Address.empty()) Line(out, "Address: " + Esc(s_.Address) + "<br>");
    Line(out, "date: " + FormatDateTime("yyyy-mm-dd hh:nn", Now()) + "<br>");
    Line(out, std::string("Page generated with:<br> ") + ProgramLine);
  }

  void ErrorReportBlock(std::string& out) {
    if (s_.EMail.empty()) return;
    Line(out, "<p><b>Error report:</b></p>");
    Line(out, "<p>Please report errors on this page to " + MailLink(s_.EMail, "this e-mail address") + " </p>");
    Line(out, "");
  }

  void DownloadParagraph(std::string& out) {
    if (s_.Download.empty() && s_.InfoURL.empty()) {
      Line(out, "No download URL currently available");
      return;
    }
    const std::string link = "<a href=\"" + Esc(s_.Download) + "\"> " + Esc(s_.Download) + "</a>";
    char* end = nullptr;
    std::strtod(s_.Price.c_str(), &end);
    const bool numeric = !s_.Price.empty() && end && *end == 0;
    const std::string price = numeric ? " (Price=$" + Esc(s_.Price) + ")" : "";
    switch (s_.Status) {
      case 1: Line(out, "You can <b>download</b> this shareware collection from " + link + "<br>" + price); break;
      case 2: Line(out, "You can <b>order</b> this collection in Korvantis format from " + link + "<br>" + price); break;
      default: Line(out, "You can <b>download</b> this collection free from " + link + "<br>"); break;
    }
    Line(out, "<br>");
    Line(out, "For more <b>information</b> about this collection see:<br> <a href=\"" + Esc(s_.InfoURL) +
                  "\">About \"" + Esc(s_.Title) + "\"</a>");
  }

  TDatabase& db_;
  THTMLExportSettings s_;
  std::int32_t root_;
  std::string folder_;
  std::vector<std::int32_t> pageOrder_;
  std::unordered_map<std::int32_t, std::size_t> pageIndex_;
  std::unordered_map<std::int32_t, std::int32_t> nextSiblingPage_, previousSiblingPage_;
  std::unordered_map<std::int32_t, std::vector<std::int32_t>> children_;
  std::set<std::int32_t> copiedImages_;

  // A file reached through a symbolic link (its own or a folder's on the way) is taken only when it
  // lies in the collection: a link never brings in what it points to elsewhere.
  bool ThroughLinksStaysInside(const fs::path& file) {
    std::error_code ec;
    const std::string real = FinalLinkTarget(file.string());
    if (real.empty()) return false;
    const fs::path plain = fs::absolute(file, ec).lexically_normal();
    if (!ec && fs::path(real) == plain) return true;
    return InsideCollection(real);
  }

  // A file is taken only when it lies in the collection, also where a link (its own or a folder's on the
  // way) leads: a page may name any local file ("file:///", an absolute path, "../.."), and a link never
  // brings in what it points to elsewhere.
  bool InsideCollection(const fs::path& file) {
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(file, ec);
    if (ec) return false;
    const fs::path collection = fs::weakly_canonical(ResolveCaseInsensitive(db_.BasePath), ec);
    return !ec && IsCanonicalPathWithin(collection.string(), real.string());
  }

  void NameLeftOut(const fs::path& file) {
    const std::string named = file.lexically_normal().string();
    if (std::find(LeftOut.begin(), LeftOut.end(), named) == LeftOut.end()) {
      LeftOut.push_back(named);
      if (Progress) Progress->LogMessage("File left out: " + named, false);
    }
  }

  // A copy of a local file in the output folder under `sub`; its address relative to the pages, empty
  // when there is no such file or it lies outside the collection (then it is named in LeftOut).
  std::string CopyAlong(const fs::path& file, const std::string& sub) {
    std::error_code ec;
    if (file.empty() || !fs::is_regular_file(file, ec)) return {};
    if (!InsideCollection(file)) {
      NameLeftOut(file);
      return {};
    }
    const fs::path target = fs::path(folder_) / sub / file.filename();
    // After a refused write nothing more is made in the collection, folders included.
    if (WriteGateRefuses(target.parent_path().string())) return {};
    fs::create_directories(target.parent_path(), ec);
    if (ec || (!fs::exists(target, ec) && !CopyInto(file.string(), target.string()))) return {};
    std::string address = sub + "/";
    for (char c : file.filename().string()) address += c == ' ' ? std::string("%20") : std::string(1, c);
    return address;
  }

  // A link to a section of its own page, written with the page's name or address before the "#": the
  // section alone ("#name"); empty for any other link. The page is named by the address it was saved from,
  // or by a name with no file of it beside the page (the page's name where it was saved).
  static std::string InPageLink(const std::string& value, const std::set<std::string>& anchors,
                                const std::string& savedFrom, const std::string& pageFolder) {
    const std::size_t hash = value.find('#');
    if (hash == std::string::npos || hash == 0 || hash + 1 == value.size()) return {};
    const std::string fragment = value.substr(hash + 1), page = value.substr(0, hash);
    if (!anchors.contains(PercentDecoded(fragment)) && !anchors.contains(fragment)) return {};
    bool own = !savedFrom.empty() && (page == savedFrom || (page.find(':') == std::string::npos &&
                                                             LastPathPart(page) == LastPathPart(savedFrom)));
    if (!own && page.find(':') == std::string::npos && page[0] != '/' && !pageFolder.empty()) {
      std::error_code ec;
      own = !fs::exists(fs::path(pageFolder) / PercentDecoded(page.substr(0, page.find('?'))), ec);
    }
    return own ? "#" + fragment : std::string();
  }

  // The pictures and files a page refers to are copied beside the exported pages; a reference that
  // leads nowhere outside the collection (another element, a mail part) loses its link, a picture
  // that cannot be found is left out.
  void BringTargetsAlong(std::string& html, const std::string& pageFolder, const std::string& sub) {
    // The page's own sections, and the address it was saved from: a link there stays in the page.
    const std::set<std::string> anchors = PageAnchors(html);
    const std::string savedFrom = SavedFromAddress(html);
    std::size_t i = 0;
    while (i < html.size()) {
      std::size_t at = std::string::npos, length = 0;
      bool picture = false;
      for (const char* attribute : {"src=", "href="}) {
        const std::size_t found = FindNoCase(html, attribute, i);
        if (found < at) at = found, length = std::strlen(attribute), picture = attribute[0] == 's';
      }
      if (at == std::string::npos) break;
      std::size_t v = at + length;
      const bool quoted = v < html.size() && (html[v] == '"' || html[v] == '\'');
      const std::size_t first = quoted ? v + 1 : v;
      std::size_t last = quoted ? html.find(html[v], first) : html.find_first_of(" \t\r\n>", first);
      if (last == std::string::npos) break;
      std::string value = html.substr(first, last - first);
      DecodeHTMLEntities(value, false, true);
      if (const std::string inPage = InPageLink(value, anchors, savedFrom, pageFolder); !picture && !inPage.empty()) {
        html.replace(first, last - first, inPage);
        i = first + inPage.size();
        continue;
      }
      const std::string lower = LowerCaseAscii(value);
      const bool web = lower.empty() || lower[0] == '#' || lower.rfind("http://", 0) == 0 ||
                       lower.rfind("https://", 0) == 0 || lower.rfind("ftp://", 0) == 0 ||
                       lower.rfind("mailto:", 0) == 0 || lower.rfind("data:", 0) == 0;
      if (web || (at > 0 && std::isalnum(static_cast<unsigned char>(html[at - 1])))) {
        i = last;
        continue;
      }
      std::string address;
      std::int32_t slot = 0;
      if (lower.rfind("korvantisslotfile=(", 0) == 0 && (slot = std::atoi(value.c_str() + 19)) > 0) {
        address = CopyAlong(db_.SlotFileNameOfNumber(slot, 2), "files");
      } else if (lower.rfind("korvantis", 0) != 0 && lower.find(':') == std::string::npos && !pageFolder.empty()) {
        address = CopyAlong(fs::path(pageFolder) / PercentDecoded(value), sub);
      } else if (lower.rfind("file:///", 0) == 0) {
        address = CopyAlong(fs::path(PercentDecoded(value.substr(7))), sub);
      } else if (!lower.empty() && lower[0] == '/') {
        address = CopyAlong(fs::path(PercentDecoded(value)), sub);
      }
      if (!address.empty()) {
        html.replace(first, last - first, address);
        i = first + address.size();
        continue;
      }
      const std::size_t open = html.rfind('<', at), close = html.find('>', at);
      if (open == std::string::npos || close == std::string::npos) {
        i = last;
        continue;
      }
      if (picture) {
        html.erase(open, close + 1 - open);  // a picture that is not there
        i = open;
      } else {
        const std::size_t end = quoted ? last + 1 : last;
        std::size_t from = at;
        while (from > open && (html[from - 1] == ' ' || html[from - 1] == '\t')) --from;
        html.erase(from, end - from);  // a link to nowhere keeps its text
        i = from;
      }
    }
  }
  std::vector<std::string> templateLines_;
  bool templateLoaded_ = false, templateFound_ = false;
};

}  // namespace

// Each collection's pages live in its own folder.
std::string HTMLExportFolder(TDatabase& db) { return JoinPath(db.BasePath, "html"); }

void LoadHTMLExportSettings(TDatabase& db, THTMLExportSettings& s) {
  TIniFile* ini = db.Settings.get();
  if (!ini) return;
  s.Title = ini->ReadString(Section, "Title", db.CollectionName);
  s.Author = ini->ReadString(Section, "Author", "");
  s.EMail = ini->ReadString(Section, "EMail", "");
  s.Website = ini->ReadString(Section, "Website", DefaultExportWebsite);
  s.Address = ini->ReadString(Section, "Address", "");
  s.UseTemplate = ini->ReadBool(Section, "Use Template", false);
  s.Template = ini->ReadString(Section, "Template", "");
  s.Download = ini->ReadString(Section, "Download", "");
  s.InfoURL = ini->ReadString(Section, "Info URL", "");
  s.Price = ini->ReadString(Section, "Price", "");
  s.Status = ini->ReadInteger(Section, "Status", 0);
  if (s.Status < 0 || s.Status > 2) s.Status = 0;
}

void SaveHTMLExportSettings(TDatabase& db, const THTMLExportSettings& s) {
  TIniFile* ini = db.Settings.get();
  if (!ini) return;
  ini->WriteString(Section, "Title", s.Title);
  ini->WriteString(Section, "Author", s.Author);
  ini->WriteString(Section, "EMail", s.EMail);
  ini->WriteString(Section, "Website", s.Website);
  ini->WriteString(Section, "Address", s.Address);
  ini->WriteBool(Section, "Use Template", s.UseTemplate);
  ini->WriteString(Section, "Template", s.Template);
  ini->WriteString(Section, "Download", s.Download);
  ini->WriteString(Section, "Info URL", s.InfoURL);
  ini->WriteString(Section, "Price", s.Price);
  ini->WriteInteger(Section, "Status", s.Status);
}


namespace {

// Where the pages are built, and where the pages they replace wait until the new ones are in place: beside
// the folder, so that each takes or leaves its place by one rename.
fs::path BesideFolder(const fs::path& folder, const char* what) {
  return folder.parent_path() / ("." + folder.filename().string() + what);
}

// A folder made in place of like (the one it replaces) takes its owner and group where the process may,
// and its permissions: the pages are never open to more users than the old ones were.
void TakeOwnerAndMode(const fs::path& folder, const struct stat& like) {
  if (::chown(folder.c_str(), like.st_uid, like.st_gid) != 0 &&
      ::chown(folder.c_str(), static_cast<uid_t>(-1), like.st_gid) != 0) {
    // Not the owner's or group's to give: the process's own stay.
  }
  ::chmod(folder.c_str(), like.st_mode & 07777);
}

// Made with no more permissions than like's from the start, so that a run killed at any moment leaves
// nothing wider behind; like missing (a first export) makes an ordinary folder.
void MakeFolderLike(const fs::path& folder, const fs::path& like, std::error_code& ec) {
  ec.clear();
  struct stat st {};
  const bool known = ::stat(like.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  if (::mkdir(folder.c_str(), known ? st.st_mode & 0777 : 0777) != 0) {
    ec.assign(errno, std::generic_category());
    return;
  }
  if (known) TakeOwnerAndMode(folder, st);
}

// The entries of the old folder that the new pages do not replace (the user's own files, pages of elements
// no longer in the branch) go into the built folder too: hard links where the file system has them. A file
// that can be neither linked nor copied throws: the old folder, which goes once the new one is in place,
// must not take it along.
void CarryOver(const fs::path& old, const fs::path& built) {
  std::error_code ec;
  for (fs::directory_iterator it(old, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path target = built / it->path().filename();
    const fs::file_status status = it->symlink_status(ec);
    if (ec) break;
    // A name not there yet in the built folder is no failure.
    std::error_code probe;
    const fs::file_status there = fs::symlink_status(target, probe);
    if (probe && there.type() != fs::file_type::not_found) {
      ec = probe;
      break;
    }
    const bool taken = fs::exists(there);
    if (fs::is_directory(status)) {
      if (!taken) {
        MakeFolderLike(target, it->path(), ec);
      } else if (struct stat like {}; fs::is_directory(there) && ::stat(it->path().c_str(), &like) == 0) {
        TakeOwnerAndMode(target, like);
      }
      if (ec) break;
      if (fs::is_directory(fs::symlink_status(target, ec))) CarryOver(it->path(), target);
      continue;
    }
    if (taken) continue;
    if (fs::is_symlink(status)) {
      fs::copy_symlink(it->path(), target, ec);
    } else if (fs::is_regular_file(status)) {
      fs::create_hard_link(it->path(), target, ec);
      if (ec) CopyFileOver(it->path().string(), target.string(), ec);
    } else {
      // A pipe, socket or device of the user's is never opened: linked where it can be, else passed over.
      fs::create_hard_link(it->path(), target, ec);
      ec.clear();
    }
    if (ec) break;
  }
  if (ec) throw fs::filesystem_error("cannot carry over", old, built, ec);
}

// The built pages take the folder's place whole. Where the file system can, the two folders swap names
// in one step, so the chosen folder is never missing; the built name then holds the old pages, which go.
// Elsewhere the old folder steps aside, the new one takes its name, then the old one goes: a run killed
// between the two renames leaves no folder and the old one beside it, which the next export puts back first.
// False, with the folder as it was, when the folder is busy (a mount point): it cannot change places.
bool PutInPlace(const fs::path& built, const fs::path& folder) {
  const fs::path old = BesideFolder(folder, ".old");
  std::error_code ec;
  fs::remove_all(old, ec);
  const bool hadOld = fs::exists(fs::symlink_status(folder, ec));
  if (hadOld) {
    CarryOver(folder, built);
    std::error_code swap;
    if (ExchangePaths(built.string(), folder.string(), swap)) {
      fs::remove_all(built, ec);
      return true;
    }
    if (swap == std::errc::device_or_resource_busy) return false;
    if (swap != std::errc::invalid_argument && swap != std::errc::function_not_supported &&
        swap != std::errc::cross_device_link)
      throw fs::filesystem_error("cannot rename", built, folder, swap);
    std::error_code aside;
    RenamePath(folder.string(), old.string(), aside);
    if (aside == std::errc::device_or_resource_busy) return false;
    if (aside) throw fs::filesystem_error("cannot rename", folder, old, aside);
  }
  try {
    RenamePath(built.string(), folder.string());
  } catch (...) {
    if (hadOld) RenamePath(old.string(), folder.string(), ec);
    throw;
  }
  fs::remove_all(old, ec);
  return true;
}

// Into a folder that cannot change places (the root of a mounted drive) the built entries move one at a
// time, each whole: a page replaces its old one by one rename, a folder joins the one of its name, where the
// user's own files stay. A name the user gave to a folder where a page goes, or the other way round, is
// the page's, as when the folders swap. Folders go first, so that no moved page names a missing picture.
void MoveInto(const fs::path& built, const fs::path& folder) {
  std::error_code ec;
  std::vector<fs::path> folders, files;
  for (fs::directory_iterator it(built, ec), end; !ec && it != end; it.increment(ec))
    (fs::is_directory(it->symlink_status(ec)) ? folders : files).push_back(it->path());
  for (const std::vector<fs::path>* list : {&folders, &files}) {
    for (const fs::path& entry : *list) {
      if (ec) break;
      const fs::path target = folder / entry.filename();
      const bool isFolder = list == &folders;
      std::error_code probe;
      const fs::file_status there = fs::symlink_status(target, probe);
      if (probe && there.type() != fs::file_type::not_found) {
        ec = probe;
        break;
      }
      if (isFolder && fs::is_directory(there)) {
        MoveInto(entry, target);
        continue;
      }
      if (fs::exists(there) && (isFolder || fs::is_directory(there))) fs::remove_all(target, ec);
      if (!ec) RenamePath(entry.string(), target.string(), ec);
    }
  }
  if (ec) throw fs::filesystem_error("cannot move", built, folder, ec);
}

// A failure of the file system told plainly: the reason, not the call and its paths.
std::string PlainReason(const std::exception& e) {
  if (const auto* failed = dynamic_cast<const std::system_error*>(&e);
      failed && failed->code().default_error_condition().category() == std::generic_category())
    return FileErrorText(failed->code().default_error_condition().value());
  return e.what();
}

}  // namespace

bool IsMountRoot(const struct stat& folder, const struct stat& parent) {
  return folder.st_dev != parent.st_dev || folder.st_ino == parent.st_ino;
}

int RunHTMLExport(TDatabase& db, std::int32_t root, const THTMLExportSettings& settings, const std::string& folder) {
  // A broken branch fails at several steps: the first failure is told, and one while the pages are laid
  // out ends the export before a page is written.
  const TFailureScope once;
  THTMLExportSettings s = settings;
  std::error_code ec;
  bool useTemplate = s.UseTemplate;
  if (useTemplate && (s.Template.empty() || !fs::is_regular_file(s.Template, ec))) {
    if (AskYesNo("Template file does not exist\r\nFile: " + (s.Template.empty() ? "none specified" : s.Template) +
                 "\r\nContinue?") != mrYes)
      return -1;
    useTemplate = false;
  }
  // The pages are built beside the folder and take its place only when the export ends: an export killed
  // or refused part-way leaves the folder as it was. A folder that is a link is replaced where it leads.
  fs::path place = fs::path(ExcludeTrailingSeparator(folder));
  if (fs::is_symlink(place, ec))
    if (fs::path target = fs::canonical(place, ec); !ec) place = target;
  ec.clear();
  // The root of a mounted drive cannot change places with another folder: its pages are built inside it,
  // on its own file system, and moved into place one by one. A build folder a killed run left goes first.
  struct stat placeStatus {}, parentStatus {};
  bool inside = ::stat(place.c_str(), &placeStatus) == 0 && S_ISDIR(placeStatus.st_mode) &&
                ::stat((place / "..").c_str(), &parentStatus) == 0 && IsMountRoot(placeStatus, parentStatus);
  for (;;) {
    const fs::path building =
        inside ? place / ("." + place.filename().string() + ".export") : BesideFolder(place, ".export");
    THTMLExport run(db, s, root, building.string());
    run.UseTemplate = useTemplate;
    run.ShownFolder = ExcludeTrailingSeparator(folder);
    // A branch whose links run in a circle has no end of pages: it is told and nothing is written.
    const int told = once.Count();
    if (!run.PreparePages() || once.Count() != told) return -1;
    if (WriteGateRefuses(building.string())) {
      ec.assign(errno, std::generic_category());
    } else {
      // What a killed export left beside the folder: its old pages go back, a half-built set goes.
      const fs::path old = BesideFolder(place, ".old");
      if (!fs::exists(fs::symlink_status(place, ec)) && fs::is_directory(fs::symlink_status(old, ec)))
        RenamePath(old.string(), place.string(), ec);
      ec.clear();
      fs::remove_all(building, ec);
      ec.clear();
      // The build folder is no wider open than the folder it replaces, also while it is being filled.
      fs::create_directories(building.parent_path(), ec);
      if (!ec) MakeFolderLike(building, place, ec);
    }
    if (ec || !fs::is_directory(building, ec)) {
      const std::runtime_error e(ec ? ec.message() : "not a folder");
      ShowErrorWithException("Error opening an HTML file\r\n" + folder, &e);
      return -1;
    }
    TProgressBox box;
    box.Start("Exporting to HTML", db.GetDescendantCount(root) + 1);
    run.Progress = &box;
    if (useTemplate) {
      const fs::path t(s.Template);
      const fs::path files = t.parent_path() / (t.stem().string() + "_files");
      // The template's own folder only: one that is a link may lead anywhere and is left out.
      if (fs::is_symlink(fs::symlink_status(files, ec)))
        run.LeftOut.push_back(files.string());
      else if (fs::is_directory(files, ec))
        CopyDirectoryTree(files.string(), (building / files.filename()).string(), false);
    }
    // A cancel ends the export after the current page; what was written takes its place and is shown.
    run.WritePage(root);
    box.Finish();
    if (run.Failed || WriteGateClosed(building.string())) {
      // The refusal was told; the folder keeps the pages it had.
      TWriteGateBypass bypass;
      fs::remove_all(building, ec);
      return -1;
    }
    try {
      if (inside) {
        MoveInto(building, place);
        fs::remove_all(building, ec);
      } else if (!PutInPlace(building, place)) {
        // A mount point the device numbers did not tell (a folder mounted on its own file system): built
        // again inside it.
        fs::remove_all(building, ec);
        inside = true;
        continue;
      }
    } catch (const std::exception& e) {
      const std::runtime_error plain(PlainReason(e));
      ShowErrorWithException("Error opening an HTML file\r\n" + folder, &plain);
      fs::remove_all(building, ec);
      return -1;
    }
    if (!run.LeftOut.empty()) {
      std::string list;
      constexpr std::size_t kListed = 20;
      for (std::size_t i = 0; i < run.LeftOut.size() && i < kListed; ++i) list += "\r\n   " + run.LeftOut[i];
      if (run.LeftOut.size() > kListed) list += "\r\n   ... and " + std::to_string(run.LeftOut.size() - kListed) + " more";
      ShowInformation("Files named outside the collection were left out of the export:" + list);
    }
    if (useTemplate && (!run.ContentTagSeen || !run.PagesTagSeen))
      ShowInformation(
          "Warning! You need to insert the text #Content# and #Pages# in your template file\r\n"
          "These tags are needed to fill your template with collection data\r\n"
          "Other tags: #element#, #korvantis#, #author#");
    OpenURL("file://" + JoinPath(folder, "index.htm"));
    return run.Pages;
  }
}

bool WriteElementHTMLPage(TDatabase& db, std::int32_t element, const std::string& file) {
  THTMLExportSettings s;
  LoadHTMLExportSettings(db, s);
  fs::path folder = fs::path(file).parent_path();
  THTMLExport run(db, s, element, folder.string());
  return run.WriteElementPage(element, file);
}
