// The HTML filter and its table filter: text-to-text rules over the tags of a page.
#include "exchange/html_filter.h"

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "collection/database.h"
#include "foundation/html_text.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/small_dialogs.h"
#include "foundation/system_info.h"
#include "foundation/text_blocks.h"
#include "foundation/text_helpers.h"

bool TableHeaderRow = false;
bool TableColumnBullets = false;

namespace {

bool undo = false;

bool On(char letter) { return HTMLFilterOptions().find(letter) != std::string::npos; }

// Each block from open to the next close (both found ignoring a-z case), from offset from on, becomes what
// edit makes of it; the text between blocks is copied. A block without its close ends the rewriting.
// Returns where the tail that no block reached begins in the new text.
template <class F>
std::size_t RewriteBlocks(std::string& text, std::string_view open, std::string_view close, F edit,
                          std::size_t from = 0) {
  std::string out(text, 0, from);
  std::size_t at = from;
  for (;;) {
    const std::size_t b = FindNoCase(text, open, at);
    if (b == std::string::npos) break;
    const std::size_t e = FindNoCase(text, close, b + open.size());
    if (e == std::string::npos) break;
    out.append(text, at, b - at);
    out += edit(std::string_view(text).substr(b, e + close.size() - b));
    at = e + close.size();
  }
  const std::size_t tail = out.size();
  out.append(text, at, std::string::npos);
  text = std::move(out);
  return tail;
}

// Each tag that begins with "<" + name (or "</" + name): removed, or with undo kept with "zzz" before
// its name. Names are matched ignoring a-z case; longer names that begin with it are hit too.
void FilterTag(std::string& text, const std::string& name) {
  if (!undo) {
    RemoveTaggedBlocks(text, "</" + name, ">");
    RemoveTaggedBlocks(text, "<" + name, ">");
    return;
  }
  for (const std::string& open : {"</" + name, "<" + name})
    RewriteBlocks(text, open, ">", [&](std::string_view tag) {
      return undo ? open.substr(0, open.size() - name.size()) + "zzz" + name + std::string(tag.substr(open.size()))
                  : std::string();
    });
}

// Whole elements (content included) of the name, then the remaining opening tags; with undo their
// tags are neutralised instead. A closing tag without its element stays.
void FilterElement(std::string& text, const std::string& name) {
  const std::string open = "<" + name, close = "</" + name + ">";
  if (!undo) {
    RemoveTaggedBlocks(text, open, close);
    RemoveTaggedBlocks(text, open, ">");
    return;
  }
  RewriteBlocks(text, open, close, [&](std::string_view block) {
    return "<zzz" + name + std::string(block.substr(open.size(), block.size() - open.size() - close.size())) +
           "</zzz" + name + ">";
  });
  RewriteBlocks(text, open, ">",
                [&](std::string_view tag) { return "<zzz" + name + std::string(tag.substr(open.size())); });
}

void RemoveBlocks(std::string& text, std::string_view open, std::string_view close) {
  RemoveTaggedBlocks(text, open, close);
}

// Each tag that begins with open (up to its ">") becomes replacement.
void ReplaceTags(std::string& text, std::string_view open, std::string_view replacement) {
  RewriteBlocks(text, open, ">", [&](std::string_view) { return std::string(replacement); });
}

void ReplaceNoCase(std::string& text, std::string_view find, std::string_view replacement) {
  ReplaceAllEx(text, find, replacement, 0);
}

// Occurrences inside a tag are deleted (case-sensitive); those in ordinary text stay.
void RemoveInsideTags(std::string& text, const std::string& word) {
  std::string out;
  std::size_t at = 0;
  for (std::size_t p = text.find(word); p != std::string::npos; p = text.find(word, p + word.size())) {
    // Inside the tag that opens at the last '<' before it and closes after it (a '>' in a quoted value
    // does not close it).
    const std::size_t lt = text.rfind('<', p);
    const std::size_t end = lt == std::string::npos ? lt : TagEnd(text, lt);
    if (end == std::string::npos || end < p + word.size()) continue;
    out.append(text, at, p - at);
    at = p + word.size();
  }
  out.append(text, at, std::string::npos);
  text = std::move(out);
}

void RemoveOfficeMarkup(std::string& text) {
  RemoveBlocks(text, "<zzz?xml:namespace", ">");
  RemoveBlocks(text, "<?xml", ">");
  ReplaceTags(text, "<HTML XML", "<HTML>");
  ReplaceTags(text, "<P class=MsoNormal", "<p>");
  RemoveBlocks(text, "<o:SmartTagType", ">");
  ReplaceNoCase(text, "<o:p>", "");
  ReplaceNoCase(text, "</o:p>", "");
}

// Every occurrence of the word (ignoring a-z case) deleted, or with undo given "zzz" in front.
void FilterStyleProperty(std::string& text, std::string_view word) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t p = FindNoCase(text, word); p != std::string::npos; p = FindNoCase(text, word, from)) {
    out.append(text, from, p - from);
    if (undo) out += "zzz" + text.substr(p, word.size());
    from = p + word.size();
  }
  out.append(text, from, std::string::npos);
  text = std::move(out);
}

// The "Y" rule: from each `style="` to the end of its tag the layout properties and the attribute's name
// go (with undo they get "zzz" in front, which the engine ignores, and removing every "zzz" gives the
// page back).
void FilterStyles(std::string& text) {
  std::vector<std::string> words = {"DISPLAY:", "TEXT-ALIGN:", "PADDING-", "MARGIN-", "LINE-"};
  if (On('F')) words.push_back("FONT-");
  RewriteBlocks(text, "style=\"", ">", [&](std::string_view block) {
    std::string cut(block);
    for (const std::string& w : words) FilterStyleProperty(cut, w);
    FilterStyleProperty(cut, "style=\"");
    ReplaceNoCase(cut, "style=\"", "aaastlaaa");
    return cut;
  });
  ReplaceNoCase(text, "aaastlaaa", "style=\"");
}

// Inside every element of the name (its content too) and then in every opening tag left, the word gets
// "zzz" in front. The opening tags left all lie in the tail that the elements' pass did not reach.
void NeutralizeInElements(std::string& text, const std::string& name, const std::string& word) {
  const std::string open = "<" + name, close = "</" + name + ">";
  auto neutralize = [&](std::string_view block) {
    std::string t(block);
    for (std::size_t p = FindNoCase(t, word); p != std::string::npos; p = FindNoCase(t, word, p + 3 + word.size()))
      t.insert(p, "zzz");
    return t;
  };
  RewriteBlocks(text, open, ">", neutralize, RewriteBlocks(text, open, close, neutralize));
}

void ReplaceParagraphs(std::string& text) {
  try {
    TrimCharSet(text, MakeCharSet(" "), true, true);
    while (FindNoCase(text, "<BR>") == 0) text.erase(0, 4);
    while (FindNoCase(text, "<P>") == 0) text.erase(0, 3);
    // Within each paragraph its breaks are kept and its end goes; a "</p>" outside one stays.
    for (const std::string open : {"<p>", "<p >"})
      RewriteBlocks(text, open, "</p>", [&](std::string_view block) {
        std::string inner(block.substr(open.size(), block.size() - open.size() - 4));
        ReplaceNoCase(inner, "<p>", "<br>");
        return (open == "<p>" ? std::string("<br>") : std::string(block.substr(0, open.size()))) + inner;
      });
    ReplaceNoCase(text, "<p>", "<br>");
    ReplaceNoCase(text, "&nbsp;", " ");
    ReplaceNoCase(text, "</BR>", "");
    ReplaceNoCase(text, "<BR><BR>", "<BR>");
    ReplaceNoCase(text, "<BR>-----", "-----");
    ReplaceNoCase(text, "<NOBR>", "");
    ReplaceNoCase(text, "<BLOCKQUOTE", "<zzzBLOCKQUOTE");
    ReplaceNoCase(text, "</BLOCKQUOTE", "</zzzBLOCKQUOTE");
    ReplaceNoCase(text, "<PRE", "<zzzPRE");
    ReplaceNoCase(text, "</PRE", "</zzzPRE");
  } catch (const std::exception& e) {
    ShowErrorWithException("Error replacing HTML paragraphs", &e);
  }
}

void ReplaceHeadings(std::string& text) {
  for (char n = '1'; n <= '6'; ++n) {
    const std::string open = std::string("<H") + n;
    std::string out;
    std::size_t at = 0;
    for (;;) {
      const std::size_t b = FindNoCase(text, open, at);
      if (b == std::string::npos) break;
      const std::size_t e = TagEnd(text, b);
      out.append(text, at, b - at);
      out += "<p><b>";
      at = e == std::string::npos ? text.size() : e + 1;
    }
    out.append(text, at, std::string::npos);
    text = std::move(out);
    ReplaceNoCase(text, std::string("</H") + n + ">", "</b><br>");
  }
}

// The text between open and the next close (both dropped) wrapped in before ... after, for each.
void WrapSpans(std::string& text, const std::string& open, const std::string& before, const std::string& after) {
  RewriteBlocks(text, open, "</SPAN>", [&](std::string_view block) {
    return before + std::string(block.substr(open.size(), block.size() - open.size() - 7)) + after;
  });
}

void ConvertHelpSpans(std::string& text) {
  ReplaceNoCase(text, "<HTML XMLNS:", "<HTML zzzXMLNS:");
  ReplaceNoCase(text, "<SPAN class=th", "<zzz");
  ReplaceNoCase(text, "<SPAN class=tr", "<zzz");
  const struct {
    const char *open, *before, *after;
  } spans[] = {{"<SPAN class=title>", "<p><b>", "</b><p>"},
               {"<SPAN class=ide>", "<b>", "</b>"},
               {"<SPAN class=keyboard>", "<i>", "</i>"},
               {"<SPAN class=menuitem>", "<b>", "</b>"},
               {"<SPAN class=keyword>", "<b>", "</b>"},
               {"<SPAN class=keyinput>", "<i>", "</i>"},
               {"<SPAN class=imageInline>", "", ""},
               {"<SPAN class=link>", "<i>", "</i>"},
               {"<SPAN class=listedlink>", "<li>", "</li>"},
               {"<SPAN class=linklist>", "<ul>", "</ul>"},
               {"<SPAN class=subtopic1title>", "<p><b>", "</b><p>"},
               {"<SPAN class=subtopic2title>", "<p><b>", "</b><p>"},
               {"<SPAN class=subtopic3title>", "<p><b>", "</b><p>"},
               {"<SPAN class=subtopic4title>", "<p><b>", "</b><p>"},
               {"<SPAN class=codeInline>", "", ""},
               {"<SPAN class=para>", "<p><p><p>", "<p><p><p>"}};
  for (const auto& s : spans) WrapSpans(text, s.open, s.before, s.after);
}

void FormatMailHeader(std::string& text) {
  // The header block of the first dash form, or of the second when the first gives none.
  bool second = false;
  std::size_t b = std::string::npos, e = std::string::npos;
  for (const std::string_view dashes : {"-----Original Message-----", "----- Original Message -----"}) {
    b = FindNoCase(text, dashes);
    e = b == std::string::npos ? std::string::npos : FindNoCase(text, "Subject:", b);
    if (e != std::string::npos) break;
    second = true;
  }
  if (e == std::string::npos) return;
  std::string header = text.substr(b, e + 8 - b);
  ReplaceNoCase(header, second ? "----- Original Message -----" : "-----Original Message-----", "");
  ReplaceNoCase(header, "<br>From:", "From:");
  if (second) {
    ReplaceAllEx(header, " &lt;<A href=\"mailto", " [mailto:<A href=\"mailto", frMatchCase);
    ReplaceAllEx(header, "</A>&gt;", "</A>];", frMatchCase);
    ReplaceAllEx(header, "\"", "", frMatchCase);
    ReplaceAllEx(header, ";;", ";", frMatchCase);
  }
  text.replace(b, e + 8 - b, "<FONT size=1 style=\"BACKGROUND-COLOR: #ffff80\">" + header + "</FONT>");
  const std::size_t s = FindNoCase(text, "Subject:</FONT>");
  if (s == std::string::npos) return;
  const std::size_t from = s + 15;
  const std::size_t br = FindNoCase(text, "<br>", from);
  if (br == std::string::npos) return;
  const std::string subject = text.substr(from, br - from);
  text.replace(s, br - s,
               "<b>Subject:</b><FONT style=\"BACKGROUND-COLOR: #0000ff\" color=#ffffff size=2><STRONG>" + subject +
                   "</FONT></FONT></STRONG><hr>");
}

// ---- tables ----

using TTableRow = std::vector<std::string>;
using TTable = std::vector<TTableRow>;

// The next block from open to close (to the end when close is missing) after at; npos when none.
bool NextBlock(const std::string& text, std::size_t at, const std::string& open, const std::string& close,
               std::size_t& b, std::size_t& e) {
  b = FindNoCase(text, open, at);
  if (b == std::string::npos) return false;
  const std::size_t c = FindNoCase(text, close, b + open.size());
  e = c == std::string::npos ? text.size() : c + close.size();
  return true;
}

std::string CellText(std::string cell) {
  ReplaceNoCase(cell, "<a", "zzz~a");
  ReplaceNoCase(cell, "</a", "yyy~a");
  std::string plain;
  HTMLToAnsiText(cell, plain);
  ReplaceAllEx(plain, "zzz~a", "<a", frMatchCase);
  ReplaceAllEx(plain, "yyy~a", "</a", frMatchCase);
  return plain;
}

// A row's cells in the order of cutting blocks out of the row: every TD block first, then the TH blocks of
// what the TD blocks leave, so header cells in a row come after its data cells. A row with neither gives its
// TR block as its one cell. Two passes keep a long row linear.
TTableRow ParseRow(const std::string& row) {
  std::vector<std::pair<const std::string*, std::pair<std::size_t, std::size_t>>> blocks;
  std::string rest;
  std::size_t at = 0, b = 0, e = 0;
  while (NextBlock(row, at, "<TD", "</TD>", b, e)) {
    blocks.push_back({&row, {b, e}});
    rest.append(row, at, b - at);
    at = e;
  }
  rest.append(row, at, std::string::npos);
  at = 0;
  while (NextBlock(rest, at, "<TH", "</TH>", b, e)) {
    blocks.push_back({&rest, {b, e}});
    at = e;
  }
  if (blocks.empty() && NextBlock(row, 0, "<TR", "</TR>", b, e)) blocks.push_back({&row, {b, e}});
  TTableRow cells;
  for (const auto& [text, span] : blocks) {
    const auto [from, to] = span;
    // The opening tag is not part of the cell's text; its end is looked for inside the block only.
    const std::size_t inner = TagEnd(std::string_view(*text).substr(0, to), from);
    const std::size_t start = inner == std::string::npos ? from : inner + 1;
    std::string cell = CellText(text->substr(start, to - start));
    if (!cell.empty()) cells.push_back(std::move(cell));
  }
  return cells;
}

TTable ParseTable(const std::string& table) {
  TTable rows;
  std::size_t at = 0;
  for (;;) {
    const std::size_t b = FindNoCase(table, "<TR", at);
    if (b == std::string::npos) break;
    std::size_t e = FindNoCase(table, "<TR", b + 3);
    if (e == std::string::npos) e = table.size();
    const std::string row = table.substr(b, e - b);
    if (row.size() > 3) rows.push_back(ParseRow(row));
    at = e;
  }
  return rows;
}

std::string Bulleted(const TTable& table) {
  std::string out = "<ul>";
  const std::size_t first = TableHeaderRow ? 1 : 0;
  std::size_t r = first, c = 0;
  try {
    for (; r < table.size(); ++r) {
      const TTableRow& row = table[r];
      if (row.empty()) continue;
      out += TableColumnBullets ? "<li><ul>" : "<li>";
      for (c = 0; c < row.size(); ++c) {
        if (TableColumnBullets) out += "<LI>";
        out += row[c];
        std::string label = "|";
        if (TableHeaderRow && !table.empty() && c < table[0].size()) {
          std::string header = table[0][c];
          TrimCharSet(header, MakeCharSet(" "), true, true);
          if (!header.empty()) label += "[" + header + "]";
        }
        out += " <span class=tablelabel>" + label + "</span> ";
      }
      if (TableColumnBullets) out += "</ul>";
    }
  } catch (const std::exception& e) {
    // The table keeps what was built; the report says where it stopped.
    const std::string cell = r < table.size() && c < table[r].size() ? table[r][c] : std::string();
    ShowErrorWithException("Error filtering table\r\nText: " + out + "\r\nRow: " + std::to_string(r + 1) +
                               "\r\nColumn: " + std::to_string(c + 1) + "\r\n" + cell,
                           &e);
    return out;
  }
  return out + "</ul>";
}

}  // namespace

std::string& HTMLFilterOptions() {
  static std::string options;
  return options;
}

bool SelectHTMLFilterOptions() {
  HTMLFilterOptions() = "tofPCYBSIux";
  std::string answer;
  ChooseCheckedLetters("Select HTML codes to be filtered:", HTMLFilterOptions(),
                       {"Remove Tables", "Bulletize Tables", "Fonts", "Spacing", "Comments", "Styles", "Buttons",
                        "Scripts", "Frames", "Enable Undo", "XML"},
                       answer);
  if (answer.find('O') != std::string::npos) {
    std::string table;
    ChooseCheckedLetters("Choose bulletted table options:", "Hc",
                         {"Use the first row for column headers", "Add column bullets"}, table);
    if (table.empty()) return false;
    TableHeaderRow = table.find('H') != std::string::npos;
    TableColumnBullets = table.find('C') != std::string::npos;
  }
  if (answer.empty()) return false;
  HTMLFilterOptions() = answer.substr(0, 255);
  return true;
}

void BulletizeTables(std::string& html) {
  try {
    std::vector<TTable> tables;
    std::size_t at = 0, b = 0, e = 0;
    while (NextBlock(html, at, "<TABLE", "</TABLE>", b, e)) {
      tables.push_back(ParseTable(html.substr(b, e - b)));
      at = e;
    }
    std::string out;
    at = 0;
    for (const TTable& table : tables) {
      if (!NextBlock(html, at, "<TABLE", "</TABLE>", b, e)) break;
      out.append(html, at, b - at);
      out += Bulleted(table);
      at = e;
    }
    out.append(html, at, std::string::npos);
    html = std::move(out);
  } catch (const std::exception& ex) {
    ShowErrorWithException("Error filtering table", &ex);
  }
}

std::string FilterHTMLWith(const std::string& html, const std::string& letters) {
  struct TLetters {
    std::string user;
    ~TLetters() { HTMLFilterOptions() = std::move(user); }
  } restore{std::exchange(HTMLFilterOptions(), letters)};
  std::string filtered;
  FilterHTML(html, filtered);
  return filtered;
}

void FilterHTML(const std::string& html, std::string& result) {
  const THourglassScope hourglass;
  std::string text = html;
  std::unique_ptr<TProgressBox> box;
  if (text.size() > 60000 && !BatchOperationActive && !BatchInProgress) {
    box = std::make_unique<TProgressBox>();
    box->Start("Filtering", 1);
  }
  undo = On('U');
  std::string reference;
  const std::string upper = UpperCaseAscii(text);
  const std::size_t refAt = upper.find("<KORVANTISREFERENCE>");
  if (refAt != std::string::npos) {
    std::size_t refEnd = upper.find("</KORVANTISREFERENCE>", refAt);
    if (refEnd == std::string::npos) {
      text += "</KorvantisReference>";
      refEnd = text.size() - 21;
    }
    reference = text.substr(refAt, refEnd + 21 - refAt);
    text.replace(refAt, refEnd + 21 - refAt, "zzzKRReference");
  }
  if (On('B')) {
    for (const char* name : {"Select", "Option", "Button", "Input", "Textarea"}) FilterElement(text, name);
    FilterTag(text, "Form");
  }
  RemoveOfficeMarkup(text);
  if (On('Y')) {
    FilterStyles(text);
    FilterElement(text, "Frame");
    FilterTag(text, "Strike");
  }
  if (On('I'))
    for (const char* name : {"IFrame", "Frame"}) FilterElement(text, name);
  if (On('S')) {
    for (const char* name : {"applet", "script", "object", "embed", "param"}) FilterElement(text, name);
    for (const char* word : {"src=\"javascript:", "href=\"javascript:", "onmouseover=", "onmousedown=",
                             "onmousemove=", "onmouseout=", "onclick=", "onscroll=", "onload="})
      RemoveInsideTags(text, word);
  }
  if (On('C')) RemoveBlocks(text, "<!--", "-->");
  if (On('F')) {
    FilterTag(text, "Font");
    FilterTag(text, "Strike");
    NeutralizeInElements(text, "Span", "style=\"FONT");
  }
  if (On('T'))
    for (const char* name : {"Table", "TBody", "THead", "TFoot", "TD", "TR", "TH", "DIV", "FieldSet"})
      FilterTag(text, name);
  if (On('O')) {
    for (const char* name : {"Center", "TBody", "DIV"}) FilterTag(text, name);
    BulletizeTables(text);
  }
  if (On('P')) {
    ReplaceParagraphs(text);
    ReplaceHeadings(text);
  }
  if (On('X')) ConvertHelpSpans(text);
  if (On('E')) FormatMailHeader(text);
  if (!reference.empty()) ReplaceAllEx(text, "zzzKRReference", reference, frMatchCase);
  result = text.empty() ? std::string("HTML code") : text;
  if (box) box->Finish();
}
