/*
 * Turns element records into the texts, colours and captions of a browser. FillBrowserRow writes
 * the cell texts, and BrowserCellColor later works from the column name and that text alone,
 * without the record. The markers "-", "", "[a", "[d" and "%" are therefore a contract between the
 * two: a change to one side needs the same change in the other. Column names, sort keys and the
 * column enum are parallel lists in one order. The captions and the refusals of child browsers
 * depend on the browser's kind and not on its rows.
 */
#include "navigation/browser_rows.h"

#include <cmath>

#include "collection/database.h"
#include "collection/learning_queues.h"
#include "collection/learning_statistics.h"
#include "collection/priority_queue.h"
#include "components/component_records.h"
#include "components/naming.h"
#include "foundation/formats.h"

namespace {

// Same order as kKeys and the enum below. A list that is too short still compiles and leaves null
// names or zero keys at its end, so add a column to all three.
constexpr std::array<const char*, BrowserColumnCount> kNames = {
    "Sel", "No", "Title", "Intrv", "Reps", "Laps", "LastRep", "NextRep", "Prior",
    "FI",  "Dif", "Type", "AF",    "Post", "Delay", "Ord",   "UF",      "ElNo"};
// Sort key for each column, -1 where there is none. Title is the third name and has key 7; ElNo,
// the last, has key 0, so 0 is a real key.
constexpr std::array<int, BrowserColumnCount> kKeys = {-1, -1, 7, 2, 3, 4, 5, 6, 9, 10, 8, 13, 15, 11, 12, 1, 16, 0};

// Red sits in the lowest byte: yellow (255, 255, 0) is 255 + 65280 = 65535.
constexpr std::int32_t Rgb(int r, int g, int b) { return std::int32_t(r | (g << 8) | (b << 16)); }
constexpr std::int32_t kCyan = Rgb(0, 255, 255), kYellow = Rgb(255, 255, 0), kGreen = Rgb(0, 255, 0),
                       kRed = Rgb(255, 0, 0);

// Zero-based positions, one less than the result of BrowserColumnOfName.
enum : int { cSel, cNo, cTitle, cIntrv, cReps, cLaps, cLastRep, cNextRep, cPrior, cFI, cDif, cType, cAF, cPost,
             cDelay, cOrd, cUF, cElNo };

}  // namespace

const std::array<const char*, BrowserColumnCount>& BrowserColumnNames() { return kNames; }

// Counts from 1 so that 0 can mean an unknown name; the comparison is exact, including case.
int BrowserColumnOfName(const std::string& name) {
  for (int i = 0; i < BrowserColumnCount; ++i)
    if (name == kNames[std::size_t(i)]) return i + 1;
  return 0;
}

// An unknown name gives -1, just as Sel and No do, so the caller cannot tell these apart.
int ColumnSortKey(const std::string& name) {
  const int column = BrowserColumnOfName(name);
  return column == 0 ? -1 : kKeys[std::size_t(column - 1)];
}

std::string ColumnHint(const std::string& name, const std::string& title) {
  // An unknown name becomes -1 here and falls to the empty default hint.
  switch (BrowserColumnOfName(name) - 1) {
    case cSel: return "Selection indicator: selected rows are marked with a plus sign";
    case cNo: return "Number of the row in the browser";
    case cTitle: return "Element title: \"" + title + "\"";
    case cIntrv: return "Current element's inter-repetition interval [in days]";
    case cReps: return "Number of repetitions made on the selected element";
    case cLaps: return "Number of times the element has been forgotten";
    case cLastRep: return "The date of the last repetition of the element";
    case cNextRep: return "The date on which the next repetition should take place";
    case cPrior: return "Priority of the element in the learning process";
    case cFI: return "Element's forgetting index";
    case cDif: return "Estimation of the element's difficulty";
    case cType: return "Type of the element: item, topic or task";
    case cAF: return "Indication of the speed at which intervals increase (A-Factor)";
    case cPost: return "Number of times the element's repetition has been postponed";
    case cDelay: return "Fraction expressing the review delay of the element in the learning process";
    case cOrd: return "Ordinal number used in sorting collections";
    case cUF: return "Last interval divided by the previous interval (U-Factor)";
    case cElNo: return "Physical number of the element in the collection";
    default: return {};
  }
}

// Leaves the Sel cell alone in every case, and the No cell too for a live element; both depend on
// the row and not on the element.
TBrowserRow FillBrowserRow(TDatabase& db, std::int32_t element) {
  TBrowserRow row;
  row.Element = element;
  // Nothing is read for a number of 0 or below: the row carries only that number.
  if (element <= 0) return row;
  TElementInfo r;
  db.ReadElementInfo(element, r);
  auto& t = row.Texts;
  t[cElNo] = std::to_string(element);
  if (r.Status == ElementStatus::Deleted) {
    row.Deleted = true;
    // Covers No to UF. The element number set above stays readable, and the early return leaves
    // the icon at its default.
    for (int c = cNo; c < cElNo; ++c) t[std::size_t(c)] = "...";
    return row;
  }
  row.Icon = ElementIconIndex(std::uint8_t(r.Type), std::uint8_t(r.Status));
  db.GetDisplayTitle(element, t[cTitle]);
  const bool pending = r.Status == ElementStatus::Pending, memorized = r.Status == ElementStatus::Memorized;
  // "-" means pending and an empty text means neither pending nor memorized, for example
  // dismissed. Interval, repetitions, next repetition and difficulty all follow this, and
  // BrowserCellColor paints the first cyan and the second yellow.
  t[cIntrv] = pending ? "-" : memorized ? std::to_string(r.Interval) : "";
  t[cReps] = pending ? "-" : memorized ? std::to_string(r.Repetitions) : "";
  // Goes by type and not by status: "-" for a topic, the count for an item, empty for other types
  // such as a task.
  t[cLaps] = r.Type == ElementType::Topic ? "-" : r.Type == ElementType::Item ? std::to_string(r.Lapses) : "";
  // For an element that is not memorized, a day above 0 is shown in brackets: "[d: " when
  // dismissed, "[a: " when pending. The colouring looks at the first two characters, so the
  // prefixes must stay at the start.
  if (memorized)
    t[cLastRep] = DayToDateText(r.LastRepetition);
  else if (r.Status == ElementStatus::Dismissed && r.LastRepetition > 0)
    t[cLastRep] = "[d: " + DayToDateText(r.LastRepetition) + "]";
  else if (pending && r.LastRepetition > 0)
    t[cLastRep] = "[a: " + DayToDateText(r.LastRepetition) + "]";
  else
    t[cLastRep] = "-";
  // The next date is the last repetition plus the interval: day 100 with interval 16 gives day
  // 116.
  if (memorized)
    t[cNextRep] = FormatDateTime("ddddd", db.DayNumberToDate(std::int32_t(r.LastRepetition) + r.Interval));
  else
    t[cNextRep] = pending ? "-" : "";
  t[cPrior] = FormatFloat("0.###", GetPriority(element));
  // A stored 0 is shown as "Def" instead of as a number.
  t[cFI] = r.ForgettingIndex == 0 ? "Def" : std::to_string(r.ForgettingIndex);
  // The difficulty is a fraction shown in percent: 0.3 becomes "30%". The percent sign is what the
  // colouring looks for.
  t[cDif] = memorized ? FormatFloat("0", ElementDifficulty(r) * 100) + "%" : pending ? "-" : "";
  t[cType] = ElementTypeName(std::uint8_t(r.Type));
  // Stored in thousandths, as is the U-Factor: 1200 is shown as 1.2.
  t[cAF] = FormatFloat("0.###", r.AFactor / 1000.0);
  t[cPost] = std::to_string(r.Postpones);
  std::int32_t delayDays = 0;
  double recall = 0;
  const double delay = db.GetDelay(r, delayDays, recall);
  // Fewer decimals as the value grows: 1.256 shows as 1.26, 3.14 as 3.1 and 12.34 as 12. Exactly
  // 10 still uses the middle format.
  t[cDelay] = FormatFloat(delay > 10 ? "0" : delay > 2 ? "0.#" : "0.##", delay);
  t[cOrd] = FormatFloat("0.#", r.Ordinal);
  t[cUF] = FormatFloat("0.###", r.UFactor / 1000.0);
  return row;
}

// The texts must be those of FillBrowserRow. The "..." of a deleted row matches none of the
// markers and gets the plain window colour.
std::int32_t BrowserCellColor(const std::string& name, const std::string& text) {
  switch (BrowserColumnOfName(name) - 1) {
    case cSel: return clBtnFace;
    case cLastRep:
      if (text.rfind("[a", 0) == 0) return kCyan;
      if (text.rfind("[d", 0) == 0) return kYellow;
      return clWindow;
    case cNextRep:
    case cIntrv:
    case cReps:
      if (text.empty()) return kYellow;
      if (text == "-") return kCyan;
      return clWindow;
    case cDif:
      if (text.find('%') != std::string::npos) return PercentTextToColor(text);
      if (text == "-") return kCyan;
      if (text.empty()) return kYellow;
      return clWindow;
    case cPrior: {
      char* end = nullptr;
      const double v = std::strtod(text.c_str(), &end);
      // Coloured only when the whole text is a number. The test for empty text is needed because
      // strtod then stops at the terminating zero, which would look like a full match with value
      // 0.
      return !text.empty() && end && *end == 0 ? PriorityToColor(v) : clWindow;
    }
    case cLaps:
      // Green goes with a topic's "-" and red with the empty text of types that are neither topic
      // nor item.
      if (text == "-") return kGreen;
      if (text.empty()) return kRed;
      return clWindow;
    default: return clWindow;
  }
}

std::string OutstandingCaption(const TBrowserParameters& p) {
  // A range of a single day names that day instead of showing the same date twice.
  if (p.FromDay == p.ToDay) return "Elements scheduled on " + DayToDateText(p.FromDay);
  return "Outstanding: " + DayToDateText(p.FromDay) + "-" + DayToDateText(p.ToDay);
}

std::string BrowserCaption(std::uint8_t kind, const TBrowserParameters& p) {
  switch (kind) {
    case ikAll: return "Elements";
    case ikPending: return "Pending elements";
    case ikDrill: return "Final drill items";
    case ikPriority: return "Priority queue";
    case ikOutstanding: return OutstandingCaption(p);
    case ikTopics: return "Topics";
    case ikItems: return "Items";
    case ikTasks: return "Tasks";
    case ikDismissed: return "Dismissed elements";
    case ikMemorized: return "Memorized items";
    case ikFiltered: return "Filtered elements";
    case ikLeeches: return "Leeches";
    case ikSemiLeeches: return "SemiLeeches";
    case ikSubset:
      return LearningNeighbours().InterfaceTranslated() ? LearningNeighbours().InterfaceText(10) : "Subset elements";
    case ikRange: return "Element range";
    case ikHistory: {
      std::string caption = LearningNeighbours().InterfaceText(13);
      // Removes the '&' that marks a shortcut letter in menu texts, which a caption would show as
      // a plain character.
      std::erase(caption, '&');
      return caption;
    }
    case ikTopPriority: return "High priority elements";
    default: return "Unknown";
  }
}

std::string BrowserCaptionWithCount(std::uint8_t kind, const TBrowserParameters& p, std::int32_t count) {
  const std::string caption = BrowserCaption(kind, p);
  // A translated interface shows no English words beside its own.
  const bool translated = LearningNeighbours().InterfaceTranslated();
  // Five topics read "Topics (5 elements)", and none read "Topics (no elements)". With a
  // translated interface, the number stands alone in the brackets and an empty set gets the bare
  // caption.
  if (count == 0) return translated ? caption : caption + " (no elements)";
  return caption + " (" + std::to_string(count) + (translated ? ")" : " elements)");
}

// Returns the reason why a child set of kind child is pointless in a browser of this kind, or an
// empty text when there is none. It judges by the two kinds alone, without looking at an element,
// so an empty text does not promise that the child set will contain anything.
std::string ChildBrowserRefusal(std::uint8_t kind, std::uint8_t child) {
  const auto in = [kind](std::initializer_list<int> kinds) {
    for (int k : kinds)
      if (k == kind) return true;
    return false;
  };
  switch (child) {
    case ikSources: return kind == ikSources ? "All elements are sources" : "";
    case ikArticles:
      if (kind == ikArticles) return "All elements are articles";
      if (kind == ikItems) return "No articles in an item browser";
      return {};
    case ikDescendants: return kind == ikDescendants ? "All descendants already included" : "";
    case ikMemorized:
      // Two reasons occur: the child would repeat the whole set, or it would be empty. Memorized
      // elements of a leech browser are refused as the whole set, those of a pending browser as
      // none; a topic browser may hold both sorts, so it passes.
      if (in({ikDrill, ikOutstanding, ikMemorized, ikLeeches, ikSemiLeeches})) return "All elements are memorized";
      if (in({ikPending, ikDismissed})) return "No memorized elements";
      return {};
    case ikPending:
      if (in({ikDrill, ikOutstanding, ikDismissed, ikMemorized, ikLeeches, ikSemiLeeches})) return "No pending elements";
      if (kind == ikPending) return "All elements are pending";
      return {};
    case ikDismissed:
      if (in({ikPending, ikDrill, ikOutstanding, ikMemorized, ikLeeches, ikSemiLeeches})) return "No dismissed elements";
      if (kind == ikDismissed) return "All elements are dismissed";
      return {};
    case ikItems:
      if (kind == ikItems) return "All elements are items";
      if (in({ikTopics, ikTasks})) return "No items in non-item browser";
      return {};
    case ikTopics:
      if (kind == ikTopics) return "All elements are topics";
      if (in({ikItems, ikTasks})) return "No topics in non-topic browser";
      return {};
    case ikTasks:
      if (kind == ikTasks) return "All elements are tasks";
      if (in({ikTopics, ikItems})) return "No tasks in non-task browser";
      return {};
    // Child kinds without a case, such as ikFiltered or ikBranch, are not refused in any browser.
    default: return {};
  }
}
