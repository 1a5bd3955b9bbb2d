#pragma once
// The text rules of the reading tools, without the window: enumerations that decompose into variants,
// articles cut at split marks, which components each dismembered child drops, extracted texts taken
// out of a page, and the search for every extract of an article.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr const char* kSplitMarkText = "###SplitMark###";
inline constexpr int kMaxVariants = 255;

// The variants of the first enumeration "{a/b/c}" of an HTML text: the text with the braces and their
// content replaced by each option in turn. Slashes inside tags do not separate; empty options are
// skipped. A whole page is searched from its body on (its head keeps its stylesheet's braces). Empty when there is no well-formed enumeration (no "{", no "}" after it, or no "/").
std::vector<std::string> EnumerationVariants(const std::string& html);
inline constexpr const char* kNoEnumerationMessage =
    "This text does not include any well-formed enumeration!\r\nExample enumeration:\r\n"
    "{water/beer/juice} helps avoid kidney stones";

// The non-empty parts of an article between split marks, in order (the whole article without marks).
std::vector<std::string> SplitArticleParts(const std::string& html);

// For each component s of 1..count that is not propagated: the components its child deletes, from the
// last down to the first (every one that is neither propagated nor s).
struct TDismemberedChild {
  int Component = 0;
  std::vector<int> Deleted;
};
std::vector<TDismemberedChild> DismemberPlan(int count, const std::vector<bool>& propagated);

// The page without the texts extracts marked ("<font class=extract ...>...</font>", nested fonts
// counted, quoted or not); true when something was taken out.
bool RemoveExtractedTexts(const std::string& html, std::string& result);

// The article an element was extracted from: its source link, else itself.
inline std::int32_t ExtractSource(std::int32_t element, std::int32_t sourceLink) {
  return sourceLink != 0 ? sourceLink : element;
}
// The article first, then every existing element 1..count whose source link is the article. progress
// is called every 200 elements with the count done and the number found; false stops the search.
std::vector<std::int32_t> FindExtracts(std::int32_t article, std::int32_t count,
                                       const std::function<bool(std::int32_t)>& exists,
                                       const std::function<std::int32_t(std::int32_t)>& sourceLink,
                                       const std::function<bool(std::int32_t done, std::size_t found)>& progress = {});

// What the first-edit keys (A, E, Q) know of one component.
struct TEditCandidate {
  std::uint8_t Type = 0;
  bool ReadOnly = false;  // the page's stored read-only flag
  bool Visible = false;   // shown in its present state
  bool Answer = false;    // an answer component
};
// The keys Q and A pass over components that are not texts (Text, Spell, RTF, HTML) and read-only pages.
bool IsNotEditableText(std::uint8_t type, bool readOnly);
// Q or A: the first visible editable text of the question or answer side, else the first visible
// component of that side; 0 when there is none.
int FirstComponentToEdit(const std::vector<TEditCandidate>& components, char key);
// E: every Text, Sound, RTF and HTML component, the last first (so the first one ends current).
std::vector<int> TextsToEdit(const std::vector<TEditCandidate>& components);
