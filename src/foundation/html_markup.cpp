// Clean-up of the HTML that the editing engine leaves behind, and small tag helpers.
#include <exception>

#include "foundation/html_text.h"
#include "foundation/messages.h"
#include "foundation/text_blocks.h"
#include "foundation/text_helpers.h"
#include "foundation/text_utf8.h"

namespace {

// Skips leading spaces and the tags that follow them (each with any spaces after it); appends the
// tags to tags when given. A "<" without a later ">" ends the walk.
void SkipLeadingTags(std::string_view& html, std::string* tags) {
  // The editing span may be nothing but spaces; find_first_not_of then gives npos and the whole
  // view is consumed, so the walk ends on an empty view. Line breaks are not skipped.
  auto skipSpaces = [&] {
    const std::size_t b = html.find_first_not_of(' ');
    html.remove_prefix(b == std::string_view::npos ? html.size() : b);
  };
  skipSpaces();
  while (!html.empty() && html[0] == '<') {
    // TagEnd passes over a '>' inside a quoted attribute value, so such a tag is skipped whole.
    const std::size_t close = TagEnd(html, 0);
    if (close == std::string_view::npos) break;
    if (tags) tags->append(html.substr(0, close + 1));
    html.remove_prefix(close + 1);
    skipSpaces();
  }
}

// Folds only the letters a to z, so 'a' (97) becomes 'A' (65), while accented letters still differ
// by case.
char32_t FoldAscii(char32_t c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

}  // namespace

// The closing BODY tag is tried first, then the closing HTML tag; a fragment with neither gets the
// piece at its end.
void InsertBeforeBodyEnd(std::string& html, std::string_view piece) {
  const std::string p(piece);
  if (ReplaceAll(html, "</BODY>", p + "</BODY>") > 0) return;
  if (ReplaceAll(html, "</HTML>", p + "</HTML>") > 0) return;
  html += p;
}

// Swaps the whole opening BODY tag for a placeholder, then the placeholder for a new tag. Only a
// text direction found in the cut tag is carried over; its other attributes are lost. False means
// neither form of the flag was found and the page is as it was.
bool RemoveBodyEditableFlag(std::string& html) {
  std::string cut;
  if (!CutTaggedText(html, cut, "<BODY contentEditable=false", false, false, "[zzzBodyzzz]", ">") &&
      !CutTaggedText(html, cut, "<BODY contentEditable=true", false, false, "[zzzBodyzzz]", ">"))
    return false;
  std::string body = "<BODY>";
  if (cut.find("DIRECTION: rtl") != std::string::npos)
    body = "<BODY style=\"DIRECTION: rtl\">";
  else if (cut.find("DIRECTION: ltr") != std::string::npos)
    body = "<BODY style=\"DIRECTION: ltr\">";
  ReplaceAll(html, "[zzzBodyzzz]", body);
  return true;
}

bool FontMarkupToClasses(std::string& html) {
  struct Rule {
    std::string_view markup, becomes;
  };
  static constexpr Rule rules[] = {
      {R"(<FONT style="BACKGROUND-COLOR: #7be1e1">)", "<FONT class=extract>"},
      {"<FONT color=#008080>", "<FONT class=extract>"},
      {"<FONT face=Arial color=#008080>", "<FONT class=extract>"},
      {R"(<FONT style="BACKGROUND-COLOR: #dfbdbd">)", "<FONT class=clozed>"},
      {"<FONT color=#800000 size=4>", "<FONT class=clozed>"},
      {"<FONT color=#800000>", "<FONT class=clozed>"},
      {"<FONT face=Arial color=#800000 size=4>", "<FONT class=clozed>"},
      {R"(<FONT style="BACKGROUND-COLOR: #ffff00" face=Arial color=#ff0000 size=4>)", "<FONT class=cloze>"},
      {"<FONT face=Arial color=#ff0000 size=5>", "<FONT class=cloze>"},
      {R"(<FONT style="BACKGROUND-COLOR: #ffb0ff" color=#d9006c size=2>)", "<FONT class=reference>"},
      {R"(<SPAN style="BACKGROUND-COLOR: #ddeeff">)", "<SPAN class=headers>"},
      {R"(<SPAN style="BACKGROUND-COLOR: #86c2ff">)", "<SPAN class=RefText>"},
      {R"(<FONT style="BACKGROUND-COLOR: #ffdbef" color=#800000 size=1>)", "<FONT class=ignore>"},
  };
  static constexpr Rule insideFont[] = {
      {R"(style="BACKGROUND-COLOR: #7be1e1")", "class=extract"},
      {R"(style="BACKGROUND-COLOR: #dfbdbd")", "class=clozed"},
      {R"(style="BACKGROUND-COLOR: #ffff00")", "class=cloze"},
  };
  int count = 0;
  for (const Rule& r : rules) count += ReplaceAll(html, r.markup, r.becomes);
  // Runs after the whole-tag rules, for FONT tags that carry further attributes: only the style is
  // exchanged and the rest stays. Run first, it would turn the style of the yellow size 4 tag into
  // a class, the whole-tag rule would no longer match, and face, color and size would stay behind.
  for (const Rule& r : insideFont) count += ReplaceInsideBlocks(html, "<FONT ", ">", r.becomes, r.markup);
  return count > 0;
}

bool PeelHTMLTags(std::string& html) {
  bool changed = false;
  try {
    changed |= RemoveBodyEditableFlag(html);
    changed |= RemoveTaggedBlocks(html, "<LINK ", ">");

    std::string tag;
    // The tag is cut out and put back even when nothing in it needs cleaning, so only a comparison
    // with this copy tells whether the page changed.
    const std::string beforeBody = html;
    if (CutTaggedText(html, tag, "<BODY", false, false, "zzzBODYzzz", ">")) {
      ReplaceAll(tag, "contentEditable=true", "");
      ReplaceAll(tag, "contentEditable=false", "");
      // A right-to-left direction is the one style worth keeping; without it the style attribute
      // goes.
      if (tag.find("DIRECTION: rtl") == std::string::npos) RemoveTaggedBlocks(tag, "style=\"", "\"");
      ReplaceAll(tag, "  ", " ");
      ReplaceAll(tag, " >", ">");
      ReplaceAll(html, "zzzBODYzzz", tag);
      changed |= html != beforeBody;
    }

    changed |= FontMarkupToClasses(html);

    // Relies on the BODY clean-up above to leave a bare tag. A right-to-left page still has its
    // style there, fails this test and so keeps its wrapper and its direction.
    if (html.find("<HEAD></HEAD>") != std::string::npos && html.find("<HTML>") != std::string::npos &&
        html.find("<BODY>") != std::string::npos) {
      RemoveTaggedBlocks(html, "<HTML>", "<BODY>");
      ReplaceAll(html, "</BODY>", "");
      ReplaceAll(html, "</HTML>", "");
      changed = true;
    }

    // The marker must start within the first 250 characters, and removing the wrapper above brings
    // it nearer the start. Unknown entities stay, as dropRest is false.
    if (IsYouTubeMarkup(html)) {
      const std::string beforeDecode = html;
      DecodeHTMLEntities(html, false, false);
      changed |= html != beforeDecode;
    }

    std::string rest;
    RemoveReference(html, rest);
    // The rest can differ even without a reference, since the plain split also trims blanks from
    // the end.
    if (rest != html) {
      html = std::move(rest);
      changed = true;
    }

    const TCharSet blanks = MakeCharSet("\n\r ");
    // Repeats until a full pass trims nothing, because one cut can expose another. With text, BR,
    // space, HR, the first pass takes the HR, the second the space and the BR, and the third ends
    // the loop. Rules are trimmed from the end only.
    for (bool again = true; again;) {
      again = TrimCharSet(html, blanks, true, true);
      again |= TrimSubstring(html, "<P>", true, true);
      again |= TrimSubstring(html, "</P>", true, true);
      again |= TrimSubstring(html, "<BR>", true, true);
      again |= TrimSubstring(html, "<HR>", false, true);
      again |= TrimSubstring(html, "<HR KORVANTIS>", false, true);
      changed |= again;
    }
  } catch (const std::exception& e) {
    // Steps finished before the exception stay applied, and the result still reports them.
    ShowErrorWithException("Error peeling HTML tags", &e);
  }
  return changed;
}

void FirstImageTag(std::string_view html, std::string& tag) {
  std::string s(html);
  ReplaceAllEx(s, "\n", "", frMatchCase);
  ReplaceAllEx(s, "\r", "", frMatchCase);
  const std::size_t img = FindNoCase(s, "<img");
  if (img == std::string::npos) {
    tag.clear();
    return;
  }
  const std::size_t end = TagEnd(s, img);
  // The 4 is the length of "<img"; a tag that never closes gives everything up to the end of the
  // text.
  std::string_view attributes =
      std::string_view(s).substr(img + 4, end == std::string::npos ? std::string::npos : end - img - 4);
  std::string attribute;
  do {
    NextToken(attributes, ' ', attribute);
  } while (!StartsWithNoCase(attribute, "SRC=") && !attributes.empty());
  tag = "<img " + attribute + ">";
}

void TakeLeadingTags(std::string& html, std::string& tags) {
  std::string found;
  std::string_view rest(html);
  SkipLeadingTags(rest, &found);
  // The erased length covers the skipped spaces too, though tags receives only the tags
  // themselves.
  html.erase(0, html.size() - rest.size());
  tags = std::move(found);
}

// Compares character by character, ignoring ASCII case, and leaves both strings at their first
// difference. "Cat" and "cAR" give common "Ca", with "t" and "R" left; the spelling comes from
// first. Tags met on the way are dropped from both strings, even when nothing is common.
void TakeCommonPrefix(std::string& first, std::string& second, std::string& common) {
  common.clear();
  std::string dropped;
  for (;;) {
    TakeLeadingTags(first, dropped);
    TakeLeadingTags(second, dropped);
    if (first.empty() || second.empty()) break;
    // Whole characters, so that a shared lead byte of two different characters is not taken.
    std::size_t la = 0, lb = 0;
    const char32_t ca = text_utf8::DecodeAt(first, la), cb = text_utf8::DecodeAt(second, lb);
    if (FoldAscii(ca) != FoldAscii(cb)) break;
    common.append(first, 0, la);
    first.erase(0, la);
    second.erase(0, lb);
  }
}

void ExtractEmailAddress(std::string_view text, std::string& address) {
  std::string s(text), found;
  auto takeAfter = [&](std::string_view marker, bool caseSensitive, char end) {
    const std::size_t p = caseSensitive ? s.find(marker) : FindNoCase(s, marker);
    if (p == std::string::npos) return;
    // The cut is permanent: when an address proves unusable, the later markers are sought only in
    // what follows this one.
    s.erase(0, p + marker.size());
    NextToken(s, s.find(end) != std::string::npos ? end : ' ', found);
  };
  auto unusable = [&] { return found.empty() || text_utf8::Length(found) > 80; };
  takeAfter("[MAILTO:", false, ']');
  if (unusable()) takeAfter("href=\"mailto:", true, '"');
  if (unusable()) takeAfter("Reply-To: <", true, '>');
  // The last attempt has not been checked yet, and an overlong result of an earlier one survives
  // when the later markers are absent.
  if (text_utf8::Length(found) > 80) found.clear();
  address = std::move(found);
}
