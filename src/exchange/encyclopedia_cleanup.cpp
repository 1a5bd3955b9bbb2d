/*
 * Rewrites page HTML into one fixed spelling, then cuts and patches it by literal string matches.
 * NormaliseArticleHTML therefore has to run before the cleaning and before ReadYouTubePageDetails:
 * markers such as DIV id=toctitle do not match raw markup with lower-case tags or quoted values.
 * PageKind yields the kind number by which CleanArticleByKind, CleanArticleTitle and ArticleSource
 * choose their branch. Nothing is kept between calls; CleanArticle only switches the global
 * BatchInProgress around one extraction.
 */
#include "exchange/encyclopedia_cleanup.h"

#include "components/video_markup.h"
#include "exchange/html_filter.h"
#include "foundation/html_text.h"
#include "foundation/messages.h"
#include "foundation/text_blocks.h"
#include "foundation/text_helpers.h"

namespace {

// Colon and dot count as part of a name so that a prefixed tag such as o:p stays in one piece.
// Digits pass here too; RewriteTag tests separately that the first character is a letter.
bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == ':' || c == '.';
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// Decides whether RewriteTag may leave out the quotes. A colon or slash fails, so an address keeps
// its quotes while firstHeading loses them. The empty value fails as well, which keeps alt="" from
// ending as a bare alt=.
bool IsSimpleValue(std::string_view v) {
  if (v.empty()) return false;
  for (char c : v)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
          c == '.'))
      return false;
  return true;
}

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 letters pass through
// untouched.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Copies a raw-text element (script, style) up to its end tag unchanged; returns the new position.
std::size_t CopyRawText(std::string_view html, std::size_t i, std::string_view name, std::string& out) {
  // The name comes upper-cased from RewriteTag while the page may close the element in lower case,
  // hence the search without case.
  std::string close = "</" + std::string(name);
  const std::size_t end = FindNoCase(html, close, i);
  // The end tag itself is not copied: the main loop meets it next and rewrites it. Without an end
  // tag the rest of the page counts as raw text.
  const std::size_t stop = end == std::string_view::npos ? html.size() : end;
  out.append(html.substr(i, stop - i));
  return stop;
}

// Rewrites one tag starting at html[i] == '<'; returns the position after it, or npos when it is no tag.
std::size_t RewriteTag(std::string_view html, std::size_t i, std::string& out, std::string& name) {
  std::size_t p = i + 1;
  const bool closing = p < html.size() && html[p] == '/';
  if (closing) ++p;
  const std::size_t nameStart = p;
  while (p < html.size() && IsNameChar(html[p])) ++p;
  // A letter must follow, so "a < 3" is no tag. The return comes before out or name is changed,
  // which lets the caller write the "<" as text.
  if (p == nameStart || !((html[nameStart] >= 'a' && html[nameStart] <= 'z') ||
                          (html[nameStart] >= 'A' && html[nameStart] <= 'Z')))
    return std::string_view::npos;
  name = UpperCaseAscii(std::string(html.substr(nameStart, p - nameStart)));
  std::string tag = closing ? "</" + name : "<" + name;
  while (p < html.size()) {
    while (p < html.size() && IsSpace(html[p])) ++p;
    if (p >= html.size()) break;
    if (html[p] == '>') { ++p; break; }
    // A slash between attributes is dropped, so a self-closed BR comes out as a plain one.
    if (html[p] == '/') { ++p; continue; }
    const std::size_t a = p;
    while (p < html.size() && !IsSpace(html[p]) && html[p] != '=' && html[p] != '>' && html[p] != '/') ++p;
    // Only a stray "=" can stand here, since blanks, ">" and "/" were handled above. Stepping over
    // it keeps the loop moving.
    if (p == a) { ++p; continue; }
    std::string attr(html.substr(a, p - a));
    for (char& c : attr) c = Lower(c);
    while (p < html.size() && IsSpace(html[p])) ++p;
    if (p < html.size() && html[p] == '=') {
      ++p;
      while (p < html.size() && IsSpace(html[p])) ++p;
      std::string value;
      if (p < html.size() && (html[p] == '"' || html[p] == '\'')) {
        const char q = html[p++];
        // A value whose quote is never closed runs to the end of the page; p then stops at the
        // size and the outer loop ends.
        const std::size_t e = html.find(q, p);
        const std::size_t stop = e == std::string_view::npos ? html.size() : e;
        value = std::string(html.substr(p, stop - p));
        p = stop < html.size() ? stop + 1 : stop;
      } else {
        const std::size_t v = p;
        while (p < html.size() && !IsSpace(html[p]) && html[p] != '>') ++p;
        value = std::string(html.substr(v, p - v));
      }
      if (IsSimpleValue(value)) {
        tag += " " + attr + "=" + value;
      } else {
        // A value that stood in single quotes may hold double ones. They are encoded before the
        // value is put in double quotes, or it would end early.
        ReplaceAllEx(value, "\"", "&quot;", frMatchCase);
        tag += " " + attr + "=\"" + value + "\"";
      }
    } else {
      tag += " " + attr;
    }
  }
  out += tag + ">";
  // An empty name tells the caller that no raw text follows. Otherwise the end tag of a script
  // would start another raw copy and swallow the page up to the next script's end.
  if (closing) name.clear();
  return p;
}

std::string CleanArticle(const std::string& source, bool encyclopedia) {
  std::string html = source;
  // Everything before the heading is the site's frame.
  if (const std::size_t h1 = html.find("<H1"); h1 != std::string::npos) html.erase(0, h1);
  RemoveTaggedBlocks(html, "<DIV id=contentSub>(Redirected from ", "</DIV>");
  RemoveTaggedBlocks(html, "<DIV id=jump-to-nav>", "</DIV>");
  RemoveTaggedBlocks(html, "<DIV class=metadata", "</DIV>");
  RemoveTaggedBlocks(html, "<DIV id=contentSub>(Redirected from ", "</DIV>");
  if (encyclopedia) ReplaceAll(html, "<SPAN FONT-SIZE: 80%\">&#8226;</SPAN>", "");
  // These titles contain blanks, so the normalised page keeps their quotes and the markers carry
  // them, unlike the id and class values above.
  RemoveTaggedBlocks(html, "<SPAN title=\"View this template\"", "</SPAN>");
  RemoveTaggedBlocks(html, "<SPAN title=\"Discussion about this template\"", "</SPAN>");
  RemoveTaggedBlocks(html, "<SPAN title=\"You can edit this template", "</SPAN>");
  const std::string site(encyclopedia ? EncyclopediaSite : HelpWikiSite);
  for (const char* attr : {"href=\"/wiki/", "href=\"/w/index.php?title", "src=\"/math/", "src=\"/skins-"}) {
    const std::string a(attr);
    const std::size_t quote = a.find('"');
    ReplaceAll(html, a, a.substr(0, quote + 1) + site + a.substr(quote + 1));
  }
  if (!encyclopedia) ReplaceAll(html, "src=\"/images/", "src=\"" + site + "/images/");
  // The form in square brackets goes first. Were the plain link removed before it, the brackets
  // would stay behind in the text.
  RemoveTaggedBlocks(html, "[<A id=collapseButton", "</A>]");
  RemoveTaggedBlocks(html, "<A id=collapseButton", "</A>");
  RemoveTaggedBlocks(html, "<H3 id=siteSub>", "</H3>");
  RemoveTaggedBlocks(html, "<DIV class=editsection", "</DIV>");
  RemoveTaggedBlocks(html, "<SPAN class=editsection", "</SPAN>");
  RemoveTaggedBlocks(html, "<TABLE class=toc ", "</TABLE>");
  RemoveTaggedBlocks(html, "<TABLE id=toc ", "</TABLE>");
  RemoveTaggedBlocks(html, "<DIV id=toctitle>", "</TABLE>");
  if (const std::size_t tail = html.find("<DIV class=printfooter>Retrieved from"); tail != std::string::npos)
    html.erase(tail);
  std::string heading;
  // A surrounding batch may already have set the flag, so its former value is put back and not
  // simply false.
  const bool batch = BatchInProgress;
  BatchInProgress = true;  // no progress box for one article
  ExtractTaggedText(html, heading, "<H1 class=firstHeading>", false, false, false, "", "</H1>");
  BatchInProgress = batch;
  return "<b><font size=\"5\">" + heading + "</font></b><p><p>" + FilterHTMLWith(html, "BYISCP");
}

}  // namespace

std::string NormaliseArticleHTML(std::string_view html) {
  std::string out;
  out.reserve(html.size() + html.size() / 8);
  std::size_t i = 0;
  // Each turn copies the text up to the next "<" and then consumes a comment, a tag or that single
  // character, so i grows in every turn.
  while (i < html.size()) {
    const std::size_t lt = html.find('<', i);
    if (lt == std::string_view::npos) {
      out.append(html.substr(i));
      break;
    }
    out.append(html.substr(i, lt - i));
    // Comments are tested before tags, because a tag written inside one would otherwise be
    // rewritten. An unclosed comment runs to the end of the page.
    if (html.compare(lt, 4, "<!--") == 0) {
      const std::size_t end = html.find("-->", lt + 4);
      const std::size_t stop = end == std::string_view::npos ? html.size() : end + 3;
      out.append(html.substr(lt, stop - lt));
      i = stop;
      continue;
    }
    std::string name;
    const std::size_t after = RewriteTag(html, lt, out, name);
    if (after == std::string_view::npos) {
      out += '<';
      i = lt + 1;
      continue;
    }
    i = after;
    // Script code is no markup: in "if (a<b)" the scan would take "<b" for a tag and alter the
    // program.
    if (name == "SCRIPT" || name == "STYLE") i = CopyRawText(html, i, name, out);
  }
  return out;
}

std::string CleanWikipediaArticle(const std::string& html) { return CleanArticle(html, true); }
std::string CleanHelpWikiArticle(const std::string& html) { return CleanArticle(html, false); }

std::string CleanArticleByKind(const std::string& html, std::uint8_t kind) {
  if (kind == pkEncyclopedia) return CleanWikipediaArticle(html);
  if (kind == pkHelpWiki) return CleanHelpWikiArticle(html);
  return html;
}

void ReadYouTubePageDetails(std::string& html, const std::string& address, std::string& author, std::string& comment,
                            std::string& description) {
  author.clear();
  comment.clear();
  description.clear();
  try {
    // Returns the piece between two markers, or an empty string when either is missing. The
    // opening marker is matched exactly, so it has to be in the normalised spelling.
    const auto between = [&](std::string_view open, std::string_view close, bool keepMarkers) {
      const std::size_t a = html.find(open);
      if (a == std::string::npos) return std::string();
      const std::size_t from = a + open.size();
      const std::size_t b = FindNoCase(html, close, from);  // "</div>" closes an upper-case "</DIV>" too
      if (b == std::string::npos) return std::string();
      return keepMarkers ? html.substr(a, b + close.size() - a) : html.substr(from, b - from);
    };
    description = between("<DIV class=\"watch-video-desc description\"><SPAN>", "</SPAN>", false);
    // The block ends where the next DIV opens, and that "<DIV" is kept in the result. The ">"
    // added below completes it to a whole tag for the text conversion.
    std::string channel = between("<DIV id=watch-channel-stats>", "<DIV", true);
    if (!channel.empty()) {
      std::string text;
      HTMLToAnsiText(channel + ">", text);
      // With the line feeds gone a carriage return alone parts the lines: "Ann\r\n5 films" becomes
      // "Ann\r5 films", which gives the author "Ann". Text of a single line is taken whole.
      std::erase(text, '\n');
      author = text.substr(0, text.find('\r'));
      comment = "From " + text;
      if (author.size() > 30) author.clear();
      // Text that is too long is dropped, not shortened. The five characters of "From " count, so
      // the channel text may have 25 at most.
      if (comment.size() > 30) comment.clear();
    }
    const std::string viewsBlock = between("<DIV id=watch-views-div", "</div>", true);
    if (!viewsBlock.empty()) {
      std::string views;
      HTMLToAnsiText(viewsBlock, views);
      TrimCharSet(views, MakeCharSet("\r\n "), true, true);
      if (!views.empty() && views.size() <= 20) comment += " (" + views + ")";
    }
    // Has to stay last: the lambda above searches html itself, so the page must be intact until
    // the views are read.
    html = address;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot retrieve YouTube HTML", &e);
  }
}

void CleanArticleTitle(std::string& title, std::uint8_t kind) {
  const auto cutBefore = [&title](std::string_view marker) {
    const std::size_t p = title.find(marker);
    if (p == std::string::npos) return false;
    // The character before the marker goes too: in "Cat - Wikipedia" the marker is found at 4 and
    // the cut is made at 3, leaving "Cat". A title that begins with the marker becomes empty.
    title.erase(p == 0 ? 0 : p - 1);
    return true;
  };
  if (kind == pkEncyclopedia) {
    cutBefore("- Wikipedia");
  } else if (kind == pkVideo) {
    // Ten characters are "YouTube - " with its last blank, so "YouTube - Song" becomes "Song".
    if (title.find("YouTube -") != std::string::npos) title.erase(0, std::min<std::size_t>(10, title.size()));
  } else if (kind == pkHelpWiki) {
    if (!cutBefore("- Korvantis Help")) cutBefore("- ViriradurEdezi");
  }
}

std::string ArticleSource(std::uint8_t kind, const std::string& importTitle) {
  const std::string tail = importTitle.empty() || importTitle == "Web import" ? "" : ": " + importTitle;
  switch (kind) {
    case pkEncyclopedia: return "Wikipedia" + tail;
    case pkVideo: return "YouTube" + tail;
    case pkHelpWiki: return "Korvantis Wiki" + tail;
    default: return importTitle;
  }
}

std::uint8_t PageKind(const std::string& address, const std::string& title) {
  if (IsYouTubeAddress(address)) return pkVideo;
  // The scheme is cut off, leaving en.wikipedia.org/wiki/, so that http and https addresses both
  // match.
  const std::string host = std::string(EncyclopediaSite.substr(EncyclopediaSite.find("//") + 2)) + "/wiki/";
  if (FindNoCase(address, host) != std::string::npos && address.find("&action=") == std::string::npos &&
      address.find("/wiki/Special:") == std::string::npos && title.find("Wikipedia") != std::string::npos)
    return pkEncyclopedia;
  for (std::string_view prefix : HelpWikiPrefixes)
    if (FindNoCase(address, prefix) != std::string::npos) return pkHelpWiki;
  return pkOther;
}
