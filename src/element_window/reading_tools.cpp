/*
 * Applies the text and component rules of reading an article: splitting it, cleaning it and
 * choosing what to edit. The functions share no state and work on copies, returning new texts or
 * lists of component numbers that the caller acts on. Component numbers start at 1 while the
 * vectors behind them start at 0, so the conversion recurs throughout.
 */
#include "element_window/reading_tools.h"

#include <algorithm>

#include "components/component_records.h"
#include "foundation/html_text.h"
#include "foundation/text_blocks.h"
#include "foundation/text_helpers.h"
#include "registries/html_replace.h"

std::vector<std::string> EnumerationVariants(const std::string& html) {
  std::vector<std::string> variants;
  // A whole page is read from its body on: the braces of a stylesheet in its head are no enumeration.
  std::size_t from = 0;
  if (const std::size_t body = FindNoCase(html, "<body"); body != std::string::npos)
    if (const std::size_t end = TagEnd(html, body); end != std::string::npos) from = end + 1;
  const std::size_t open = html.find('{', from);
  if (open == std::string::npos) return variants;
  const std::size_t close = html.find('}', open + 1);
  if (close == std::string::npos) return variants;
  // Taken from the start of the text, not from the body, so that each variant remains a whole
  // page.
  const std::string before = html.substr(0, open);
  const std::string inside = html.substr(open + 1, close - open - 1);
  const std::string after = html.substr(close + 1);
  // Options are cut at the slashes of the text, never at those of the markup ("</b>"): the text's
  // slashes become the separator first.
  const char separator = '\x05';
  std::string marked;
  if (!ReplaceTextInHTML(inside, "/", std::string(1, separator), marked, frMatchCase)) return variants;
  if (marked.find(separator) == std::string::npos) return variants;
  std::vector<std::string> options;
  std::string_view rest(marked);
  while (!rest.empty()) {
    const std::size_t cut = rest.find(separator);
    // Without a further separator cut is npos, and substr then takes all that is left.
    options.emplace_back(rest.substr(0, cut));
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
  }
  for (const std::string& option : options) {
    // "{a//b}" gives "a", "" and "b", hence two variants. The limit counts variants made, so empty
    // options use none of it.
    if (option.empty()) continue;
    if (int(variants.size()) == kMaxVariants) break;
    variants.push_back(before + option + after);
  }
  return variants;
}

std::vector<std::string> SplitArticleParts(const std::string& html) {
  std::vector<std::string> parts;
  std::string_view rest(html);
  while (!rest.empty()) {
    std::string part;
    // The loop ends only when rest is empty, so each call has to take its part and the mark off
    // the front.
    TakeBefore(rest, kSplitMarkText, true, part);
    if (!part.empty()) parts.push_back(std::move(part));
  }
  return parts;
}

std::vector<TDismemberedChild> DismemberPlan(int count, const std::vector<bool>& propagated) {
  // Numbers beyond the end of the vector count as not propagated.
  auto kept = [&](int n) { return n - 1 < int(propagated.size()) && propagated[n - 1]; };
  std::vector<TDismemberedChild> plan;
  for (int s = 1; s <= count; ++s) {
    if (kept(s)) continue;
    TDismemberedChild child;
    child.Component = s;
    // With 4 components and 2 propagated, children are planned for 1, 3 and 4, and the child of 1
    // deletes 4, then 3. Going downwards, a deletion cannot shift the numbers still to be deleted.
    for (int n = count; n >= 1; --n)
      if (!kept(n) && n != s) child.Deleted.push_back(n);
    plan.push_back(std::move(child));
  }
  return plan;
}

bool RemoveExtractedTexts(const std::string& html, std::string& result) {
  std::string text = html;
  // The second pass works on the output of the first, so a page mixing both spellings loses both.
  for (const char* marker : {"<font class=\"extract\"", "<font class=extract"}) {
    std::string out;
    RemoveAllNestedBlocks(text, marker, "<font", out, "</font>");
    text = std::move(out);
  }
  // Compared before result is written, which keeps the answer right even if both arguments are the
  // same string.
  const bool changed = text != html;
  result = std::move(text);
  return changed;
}

std::vector<std::int32_t> FindExtracts(std::int32_t article, std::int32_t count,
                                       const std::function<bool(std::int32_t)>& exists,
                                       const std::function<std::int32_t(std::int32_t)>& sourceLink,
                                       const std::function<bool(std::int32_t, std::size_t)>& progress) {
  std::vector<std::int32_t> found{article};
  for (std::int32_t n = 1; n <= count; ++n) {
    // Called before element n itself is examined. Stopping still returns the extracts found so
    // far.
    if (progress && n % 200 == 0 && !progress(n, found.size())) break;
    if (exists(n) && sourceLink(n) == article) found.push_back(n);
  }
  return found;
}

bool IsNotEditableText(std::uint8_t type, bool readOnly) {
  // The read-only flag matters for HTML alone; for the other types it is ignored.
  if (type == ctHTML) return readOnly;
  return type != ctText && type != ctSpell && type != ctRTF;
}

int FirstComponentToEdit(const std::vector<TEditCandidate>& components, char key) {
  // Any key other than A selects the question side.
  const bool answer = key == 'A' || key == 'a';
  const auto onSide = [&](const TEditCandidate& c) { return c.Visible && c.Answer == answer; };
  for (std::size_t i = 0; i < components.size(); ++i)
    if (onSide(components[i]) && !IsNotEditableText(components[i].Type, components[i].ReadOnly)) return int(i) + 1;
  for (std::size_t i = 0; i < components.size(); ++i)
    if (onSide(components[i])) return int(i) + 1;
  return 0;
}

std::vector<int> TextsToEdit(const std::vector<TEditCandidate>& components) {
  std::vector<int> out;
  for (int n = int(components.size()); n >= 1; --n) {
    const std::uint8_t t = components[std::size_t(n - 1)].Type;
    // Neither visibility nor the read-only flag is consulted here, and Spell components are left
    // out.
    if (t == ctText || t == ctSound || t == ctRTF || t == ctHTML) out.push_back(n);
  }
  return out;
}
