// Postpone settings in "postpone.ini" and the postpone run.
#include "scheduling/postpone.h"
#include "foundation/access_level.h"
#include "foundation/file_copy.h"
#include "foundation/text_helpers.h"
#include "scheduling/program_state.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>

#include "collection/algorithm_repetition.h"
#include "collection/bulk_add.h"
#include "collection/database.h"
#include "collection/fonts.h"
#include "collection/priority_queue.h"
#include "components/naming.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "foundation/rounding.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "scheduling/outstanding_batch.h"
#include "scheduling/scheduling_neighbours.h"

// The fallback record: ResetPostponeData copies it, so changing it changes what later loads return
// for keys absent from postpone.ini.
TPostponeData DefaultPostponeData;
// Shared by the calculation, the run and the report. It is also working state: Pass subtracts
// Postponed from the queue's count to test the priority limit, so a reset in mid-run would let the
// run go past that limit.
TPostponeStatistics PostponeStatistics;

namespace {

// Filled by LoadRelatedBranchSettings and read for each first-pass element by AdjustPostponeData.
// The order matters: settings are applied from first to last.
std::vector<TPostponeData> RelatedBranchSettings;
// The branch the current run covers; 1 makes AdjustPostponeData accept settings from any other
// branch without testing whether it lies below.
std::int32_t RunBranch = 1;

// The leading number of a "Branches" entry, up to the first blank; false when it does not parse.
bool EntryBranch(const std::string& entry, std::int32_t& branch) {
  // "0000012 (Title)" gives the head "0000012" and the branch 12; an entry without a blank is
  // taken whole. The digit test comes before stoll because stoll would accept a sign or trailing
  // letters, and the length limit keeps it from overflowing.
  const std::string head = entry.substr(0, entry.find(' '));
  if (head.empty() || head.size() > 10) return false;
  for (char c : head)
    if (c < '0' || c > '9') return false;
  branch = std::int32_t(std::stoll(head));
  return true;
}

std::string BranchesSection() { return "Branches"; }
std::string SettingsSection(std::int32_t branch) { return std::to_string(branch) + " Settings"; }

// std::unique drops only neighbouring duplicates, so the sort has to come first.
void SortUnique(std::vector<std::string>& list) {
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
}

// Checks before narrowing, as a plain cast would wrap: 70000 would turn into 4464. The exception
// ends the load in LoadPostponeData, which reports it to the user.
std::uint16_t Word(int value, const char* key) {
  if (value < 0 || value > 65535) throw std::range_error(std::string(key) + " out of range");
  return std::uint16_t(value);
}
std::uint8_t Byte(int value, const char* key) {
  if (value < 0 || value > 255) throw std::range_error(std::string(key) + " out of range");
  return std::uint8_t(value);
}

}  // namespace

void ResetPostponeRunState() {
  RelatedBranchSettings.clear();
  RunBranch = 1;
}

// Takes a full copy first because the assignment overwrites the whole record, including the five
// fields that are put back. Called on DefaultPostponeData itself it changes nothing, so a load
// into that record falls back on its present values.
void ResetPostponeData(TPostponeData& data) {
  const TPostponeData keep = data;
  data = DefaultPostponeData;
  data.Branch = keep.Branch;
  data.Scope = keep.Scope;
  data.PriorityMethod = keep.PriorityMethod;
  data.SubsetFile = keep.SubsetFile;
  data.Dilute = keep.Dilute;
}

// SubBranchUse must stay out of this list: AdjustPostponeData reads it from the target again for
// each related setting, and copying it would switch the combining mode halfway through the loop.
void CopyPostponeParameters(const TPostponeData& f, TPostponeData& t) {
  t.PriorityLimit = f.PriorityLimit;
  t.ItemDelay = f.ItemDelay;
  t.TopicDelay = f.TopicDelay;
  t.ItemMaxInterval = f.ItemMaxInterval;
  t.TopicMaxInterval = f.TopicMaxInterval;
  t.ItemMinInterval = f.ItemMinInterval;
  t.TopicMinInterval = f.TopicMinInterval;
  t.SkipItems = f.SkipItems;
  t.SkipTopics = f.SkipTopics;
  t.ItemSkipInterval = f.ItemSkipInterval;
  t.TopicSkipInterval = f.TopicSkipInterval;
  t.ItemSkipFI = f.ItemSkipFI;
  t.TopicSkipAF = f.TopicSkipAF;
  t.ItemSkipPostpone = f.ItemSkipPostpone;
  t.TopicSkipPostpone = f.TopicSkipPostpone;
  t.ItemPriority = f.ItemPriority;
  t.TopicPriority = f.TopicPriority;
  t.ItemModifyByFI = f.ItemModifyByFI;
  t.TopicModifyByAF = f.TopicModifyByAF;
}

// Works in place, so several settings can be folded into one target in turn. With item delays of
// 20 and 40, the conservative result is 20 and the liberal one 40. PriorityLimit and the two
// modify flags keep the target's values.
void CombinePostponeData(const TPostponeData& o, TPostponeData& t, bool liberal) {
  // "Less" postpones less: smaller delays and limits, larger skip thresholds on FI and AF.
  auto less = [&](auto& field, auto other) { field = liberal ? std::max(field, other) : std::min(field, other); };
  // Reversed for thresholds where a larger value skips more elements: for ItemSkipFI values of 6
  // and 10 the conservative result is 10, the liberal one 6.
  auto more = [&](auto& field, auto other) { field = liberal ? std::min(field, other) : std::max(field, other); };
  less(t.ItemDelay, o.ItemDelay);
  less(t.TopicDelay, o.TopicDelay);
  less(t.ItemMaxInterval, o.ItemMaxInterval);
  less(t.TopicMaxInterval, o.TopicMaxInterval);
  less(t.ItemMinInterval, o.ItemMinInterval);
  less(t.TopicMinInterval, o.TopicMinInterval);
  less(t.ItemSkipInterval, o.ItemSkipInterval);
  less(t.TopicSkipInterval, o.TopicSkipInterval);
  more(t.ItemSkipFI, o.ItemSkipFI);
  more(t.TopicSkipAF, o.TopicSkipAF);
  less(t.ItemSkipPostpone, o.ItemSkipPostpone);
  less(t.TopicSkipPostpone, o.TopicSkipPostpone);
  less(t.ItemPriority, o.ItemPriority);
  less(t.TopicPriority, o.TopicPriority);
  // A liberal combination skips a type only when both settings skip it; a conservative one needs
  // just one of them.
  if (liberal) {
    t.SkipItems = t.SkipItems && o.SkipItems;
    t.SkipTopics = t.SkipTopics && o.SkipTopics;
  } else {
    t.SkipItems = t.SkipItems || o.SkipItems;
    t.SkipTopics = t.SkipTopics || o.SkipTopics;
  }
}

// ---- postpone.ini ----

std::string PostponeIniPath() { return TheCollection().CollectionFile("postpone.ini"); }

std::string PostponeBranchLabel(std::int32_t branch) {
  std::string title;
  TheCollection().GetDisplayTitle(branch, title);
  return branch == 1 ? "Global scope: " + title : title;
}

// Branch 12 with the name "Default" gives "#12: Default". The leading "#" keeps a setting's
// section apart from the branch's list of names, "12 Settings".
std::string PostponeSettingSection(std::int32_t branch, const std::string& name) {
  return "#" + std::to_string(branch) + ": " + name;
}

// The reset comes first so that a missing key falls back to the record's own value; "Topic skip
// AF" is the exception, with its own fallback of 1.01. Priority and Dilute fall back to what the
// caller passed in, and scope and subset file are not read at all. After an error the fields read
// so far keep their loaded values, the rest stay as reset, and the caller is not told.
void LoadPostponeData(TPostponeData& d, std::int32_t branch, const std::string& name) {
  ResetPostponeData(d);
  d.Branch = branch;
  try {
    TIniFile ini(PostponeIniPath(), true);
    const std::string s = PostponeSettingSection(branch, name);
    d.PriorityMethod = ini.ReadBool(s, "Priority", d.PriorityMethod);
    d.PriorityLimit = Word(ini.ReadInteger(s, "Priority limit", d.PriorityLimit), "Priority limit");
    d.ItemDelay = Word(ini.ReadInteger(s, "Item delay", d.ItemDelay), "Item delay");
    d.TopicDelay = Word(ini.ReadInteger(s, "Topic delay", d.TopicDelay), "Topic delay");
    d.ItemMaxInterval = Word(ini.ReadInteger(s, "Item max interval", d.ItemMaxInterval), "Item max interval");
    d.TopicMaxInterval = Word(ini.ReadInteger(s, "Topic max interval", d.TopicMaxInterval), "Topic max interval");
    d.ItemMinInterval = Word(ini.ReadInteger(s, "Item min interval", d.ItemMinInterval), "Item min interval");
    d.TopicMinInterval = Word(ini.ReadInteger(s, "Topic min interval", d.TopicMinInterval), "Topic min interval");
    d.SkipItems = ini.ReadBool(s, "Skip items", d.SkipItems);
    d.SkipTopics = ini.ReadBool(s, "Skip topics", d.SkipTopics);
    d.ItemSkipInterval = ini.ReadInteger(s, "Item skip interval", d.ItemSkipInterval);
    d.TopicSkipInterval = ini.ReadInteger(s, "Topic skip interval", d.TopicSkipInterval);
    d.ItemSkipFI = Byte(ini.ReadInteger(s, "Item skip FI", d.ItemSkipFI), "Item skip FI");
    // Kept in the file as whole thousandths: 1030 is read as 1.03. SavePostponeSettings does the
    // opposite conversion.
    d.TopicSkipAF = ini.ReadInteger(s, "Topic skip AF", 1010) / 1000.0;
    d.ItemSkipPostpone = Byte(ini.ReadInteger(s, "Item skip postpone", d.ItemSkipPostpone), "Item skip postpone");
    d.TopicSkipPostpone = Byte(ini.ReadInteger(s, "Topic skip postpone", d.TopicSkipPostpone), "Topic skip postpone");
    d.ItemPriority = ini.ReadFloat(s, "Item priority", d.ItemPriority);
    d.TopicPriority = ini.ReadFloat(s, "Topic priority", d.TopicPriority);
    d.Dilute = ini.ReadBool(s, "Dilute", d.Dilute);
    d.ItemModifyByFI = ini.ReadBool(s, "Item modify by FI", d.ItemModifyByFI);
    d.TopicModifyByAF = ini.ReadBool(s, "Topic modify by AF", d.TopicModifyByAF);
    d.SubBranchUse = std::uint8_t(ini.ReadInteger(s, "Sub-branch use", d.SubBranchUse));
  } catch (const std::exception&) {
    ShowError("Error loading postpone settings from postpone.ini");
  }
}

// Updates three places that must agree: the list of branches, the branch's list of names and the
// setting's own section. Failures are passed on to the caller, unlike in LoadPostponeData.
void SavePostponeSettings(const TPostponeData& d, const std::string& name) {
  TIniFile ini(PostponeIniPath());
  ini.BeginUpdate();
  try {
    std::string title;
    TheCollection().GetDisplayTitle(d.Branch, title);
    const std::string label = PostponeBranchLabel(d.Branch);
    std::vector<std::string> branches;
    ReadIniList(ini, BranchesSection(), "Def", branches);
    // The old entry is found by number, not by text: after a title change "0000012 (Old)" and
    // "0000012 (New)" are different strings, and SortUnique would keep both.
    std::erase_if(branches, [&](const std::string& e) {
      std::int32_t b = 0;
      return EntryBranch(e, b) && b == d.Branch;
    });
    char number[16];
    // Padding to seven digits makes text order match numeric order: "0000009" sorts before
    // "0000012", while "9" would sort after "12".
    std::snprintf(number, sizeof number, "%07d", d.Branch);
    branches.push_back(std::string(number) + " (" + title + ")");
    SortUnique(branches);
    WriteIniList(ini, BranchesSection(), "Def", true, branches);

    std::vector<std::string> names;
    ReadIniList(ini, SettingsSection(d.Branch), "Def", names);
    // Added without looking for it first; saving under an existing name makes a duplicate that
    // SortUnique removes.
    names.push_back(name);
    SortUnique(names);
    WriteIniList(ini, SettingsSection(d.Branch), "Def", true, names);
    ini.WriteString(SettingsSection(d.Branch), "Branch", label);

    // Saved again, the setting keeps its place in the file.
    const std::string s = PostponeSettingSection(d.Branch, name);
    ini.WriteString(s, "Branch", label);
    ini.WriteBool(s, "Priority", d.PriorityMethod);
    ini.WriteInteger(s, "Priority limit", d.PriorityLimit);
    ini.WriteInteger(s, "Item delay", d.ItemDelay);
    ini.WriteInteger(s, "Topic delay", d.TopicDelay);
    ini.WriteInteger(s, "Item max interval", d.ItemMaxInterval);
    ini.WriteInteger(s, "Topic max interval", d.TopicMaxInterval);
    ini.WriteInteger(s, "Item min interval", d.ItemMinInterval);
    ini.WriteInteger(s, "Topic min interval", d.TopicMinInterval);
    ini.WriteBool(s, "Skip items", d.SkipItems);
    ini.WriteBool(s, "Skip topics", d.SkipTopics);
    ini.WriteInteger(s, "Item skip interval", d.ItemSkipInterval);
    ini.WriteInteger(s, "Topic skip interval", d.TopicSkipInterval);
    ini.WriteInteger(s, "Item skip FI", d.ItemSkipFI);
    ini.WriteInteger(s, "Topic skip AF", RoundNearest<std::int32_t>(d.TopicSkipAF * 1000));
    ini.WriteInteger(s, "Item skip postpone", d.ItemSkipPostpone);
    ini.WriteInteger(s, "Topic skip postpone", d.TopicSkipPostpone);
    ini.WriteFloat(s, "Item priority", d.ItemPriority);
    ini.WriteFloat(s, "Topic priority", d.TopicPriority);
    ini.WriteBool(s, "Dilute", d.Dilute);
    ini.WriteBool(s, "Item modify by FI", d.ItemModifyByFI);
    ini.WriteBool(s, "Topic modify by AF", d.TopicModifyByAF);
    ini.WriteInteger(s, "Sub-branch use", d.SubBranchUse);
  } catch (...) {
    // BeginUpdate needs its EndUpdate on the failing path too, before the exception leaves.
    ini.EndUpdate();
    throw;
  }
  ini.EndUpdate();
}

void DeletePostponeSettings(std::int32_t branch, const std::string& name) {
  TIniFile ini(PostponeIniPath());
  ini.BeginUpdate();
  try {
    ini.EraseSection(PostponeSettingSection(branch, name));
    std::vector<std::string> names;
    ReadIniList(ini, SettingsSection(branch), "Def", names);
    std::erase(names, name);
    // With its last setting gone the branch also leaves "Branches"; otherwise
    // LoadRelatedBranchSettings would go on loading a "Default" for a branch that has none.
    if (names.empty()) {
      ini.EraseSection(SettingsSection(branch));
      std::vector<std::string> branches;
      ReadIniList(ini, BranchesSection(), "Def", branches);
      std::erase_if(branches, [&](const std::string& e) {
        std::int32_t b = 0;
        return EntryBranch(e, b) && b == branch;
      });
      WriteIniList(ini, BranchesSection(), "Def", true, branches);
    } else {
      // The list is rewritten in a section of its own: the branch's label goes with it until the next save.
      WriteIniList(ini, SettingsSection(branch), "Def", true, names);
    }
  } catch (...) {
    ini.EndUpdate();
    throw;
  }
  ini.EndUpdate();
}

std::vector<std::string> ReadPostponeBranchList() {
  TIniFile ini(PostponeIniPath(), true);
  std::vector<std::string> list;
  ReadIniList(ini, BranchesSection(), "Def", list);
  std::sort(list.begin(), list.end());
  return list;
}

std::vector<std::string> ReadPostponeSettingNames(std::int32_t branch) {
  TIniFile ini(PostponeIniPath(), true);
  std::vector<std::string> list;
  ReadIniList(ini, SettingsSection(branch), "Def", list);
  std::sort(list.begin(), list.end());
  return list;
}

// ---- the run ----

void ResetPostponeStatistics() {
  PostponeStatistics = TPostponeStatistics();
  // The burdens are noted before the run changes anything; PostponeReportText later subtracts them
  // from the header's current values to show the change.
  if (CollectionExists()) {
    const DataRecord& header = TheCollection().Header;
    PostponeStatistics.ItemBurden = header.ItemBurden;
    PostponeStatistics.TopicBurden = header.TopicBurden;
  }
}

// Priority 0 gives the minimum and 100 the maximum. For a topic with limits 6 and 100 and priority
// 20: 6 + 20 x 94 / 100 = 24.8, rounded to 25.
std::int32_t PriorityDelay(bool item, const TPostponeData& s, double pr) {
  const double lo = item ? s.ItemMinInterval : s.TopicMinInterval;
  const double hi = item ? s.ItemMaxInterval : s.TopicMaxInterval;
  return RoundNearest<std::int32_t>(lo + pr * (hi - lo) / 100);
}

// Appends to RelatedBranchSettings without clearing it, so the caller must empty the list first or
// settings of an earlier run would still apply.
void LoadRelatedBranchSettings(std::int32_t branch) {
  TDatabase& db = TheCollection();
  for (const std::string& entry : ReadPostponeBranchList()) {
    std::int32_t b = 0;
    // A malformed entry is reported and passed over, so the other branches still get their
    // settings.
    if (!EntryBranch(entry, b)) {
      ShowError(std::string("Error in postpone.ini") + CRLF + "Definition: " + entry);
      continue;
    }
    // Takes the branch itself and those above and below it; branches elsewhere in the tree cannot
    // hold an element of this run.
    if (b == branch || db.IsDescendant(b, branch) || db.IsDescendant(branch, b)) {
      TPostponeData d = DefaultPostponeData;
      LoadPostponeData(d, b, "Default");
      RelatedBranchSettings.push_back(d);
    }
  }
}

// Changes copy according to its SubBranchUse: 1 leaves it alone, 0 replaces the parameters, other
// values merge them. On an error the changes made so far stay and the element is still processed
// with them.
void AdjustPostponeData(std::int32_t element, TPostponeData& copy) {
  if (copy.SubBranchUse == 1) return;
  try {
    TDatabase& db = TheCollection();
    for (const TPostponeData& r : RelatedBranchSettings) {
      // A branch holds its descendants, not its own node.
      if (!db.IsDescendant(element, r.Branch)) continue;
      // Obeying accepts only settings from below the run's branch, while merging also takes those
      // above it. For a run on branch 10, with branch 5 above and branch 20 below, an element
      // under 20 gets the parameters of 20 when obeying, but a mix of 5, 10 and 20 when merging.
      // If several nested branches apply when obeying, the last in the list wins, as each copy
      // overwrites the one before.
      if (copy.SubBranchUse == 0) {
        if (r.Branch != RunBranch && (RunBranch == 1 || db.IsDescendant(r.Branch, RunBranch)))
          CopyPostponeParameters(r, copy);
      } else if (r.Branch != RunBranch) {
        CombinePostponeData(r, copy, copy.SubBranchUse == 3);
      }
    }
  } catch (const std::exception&) {
    ShowError("Error adjusting postpone data");
  }
}

// Receives the settings by value, so the sub-branch adjustment for one element does not leak into
// the next. The first pass applies skip rules and a percentage delay; the second ignores both and
// derives the increase from priority alone. It also updates the run statistics, even for elements
// it rejects, and leaves out untouched when it returns false.
bool ComputePostponement(std::int32_t element, TPostponeData s, TPostponement& out) {
  TDatabase& db = TheCollection();
  TElementInfo r;
  db.ReadElementInfo(element, r);
  const double pr = GetPriority(element);
  const std::int32_t today = db.Today();
  std::int32_t q = today - r.LastRepetition;
  const bool item = r.Type == ElementType::Item;
  std::int32_t inc = 0;
  if (s.SecondPass) {
    // An element repeated today would otherwise divide by zero.
    q = std::max(q, 1);
    inc = PriorityDelay(item, s, pr);
  } else {
    // The base is at least the scheduled interval, which matters for elements not yet due: with an
    // interval of 30 and 10 days elapsed, the base is 30. The floor of 1 protects the division at
    // the end.
    q = std::max({q, std::int32_t(r.Interval), 1});
    // A forgetting index of 0 stands for the collection's default.
    const std::int32_t fi = r.ForgettingIndex ? r.ForgettingIndex : db.Header.DefaultForgettingIndex;
    AdjustPostponeData(element, s);
    // Recorded before the skip rules, so "Max interval found" includes rejected elements, while
    // MaxPostponedBase covers postponed ones. The cap comes before the cast because the field has
    // 16 bits.
    PostponeStatistics.MaxBase = std::uint16_t(std::max<std::int32_t>(PostponeStatistics.MaxBase, std::min(q, 65535)));
    double factor = 1;
    if (item) {
      // An item excluded by type is not counted in ItemsSkipped; that count covers the threshold
      // tests below.
      if (s.SkipItems) return false;
      if (q >= s.ItemSkipInterval || fi < s.ItemSkipFI || r.Postpones >= s.ItemSkipPostpone || pr < s.ItemPriority) {
        ++PostponeStatistics.ItemsSkipped;
        return false;
      }
      factor = 1 + s.ItemDelay / 100.0;
    } else {
      // Neutral elements follow the topic rules.
      if (s.SkipTopics) return false;
      // AFactor is held in thousandths: 1030 becomes 1.03 and, with a threshold of 1.03, the topic
      // is skipped, since equality counts.
      if (q >= s.TopicSkipInterval || r.AFactor / 1000.0 <= s.TopicSkipAF || r.Postpones >= s.TopicSkipPostpone ||
          pr < s.TopicPriority) {
        ++PostponeStatistics.TopicsSkipped;
        return false;
      }
      factor = 1 + s.TopicDelay / 100.0;
    }
    // For a base of 40 and an item delay of 20 percent: 40 x 1.2 = 48, an increase of 8.
    inc = RoundNearest<std::int32_t>(q * factor) - q;
    // The square root weights the increase by priority: 25 leaves it as it is, 100 doubles it, and
    // 0 reduces it to nothing, which the floor raises to 1 day. An increase of 8 thus becomes 8,
    // 16 or 1.
    inc = std::max(RoundNearest<std::int32_t>(std::sqrt(pr / 100) * 2 * inc), 1);
    // The minimum is applied last, so it wins if a setting has a minimum above its maximum.
    if (item)
      inc = std::max<std::int32_t>(std::min<std::int32_t>(inc, s.ItemMaxInterval), s.ItemMinInterval);
    else
      inc = std::max<std::int32_t>(std::min<std::int32_t>(inc, s.TopicMaxInterval), s.TopicMinInterval);
    if (inc > 200) ShowInformation(std::string("Interval increase > 200 days") + CRLF + ElementCaption(element));
    // Dispersion follows the clamp, and only the floor of 1 day is applied again. A simulation
    // leaves it out, so its averages can differ from those of the real run.
    if (!s.Simulate) inc = std::max(RoundNearest<std::int32_t>(DisperseOptimumInterval(inc, inc / 2.0)), 1);
  }
  out.Base = q;
  out.Increase = inc;
  // PostponeElement receives this ratio rather than the days: base 40 and increase 8 give 1.2.
  out.Factor = double(q + inc) / q;
  return true;
}

namespace {

// One object serves both passes, so the done marks and the progress count carry over from the
// first to the second.
struct TPostponeRun {
  TQueue& queue;
  TQueue& postponed;
  TPostponeData settings;
  TProgressBox& box;
  std::vector<bool> done;  // element -> already postponed
  std::int64_t progress = 0;

  void PostponeOne(std::int32_t e) {
    TPostponement p;
    if (!ComputePostponement(e, settings, p)) return;
    // Applied first: an element whose new day does not fit ends the run unchanged, neither counted nor
    // listed.
    if (!settings.Simulate) TheCollection().PostponeElement(e, p.Factor);
    auto& st = PostponeStatistics;
    ++st.Postponed;
    // Sums for the report's averages: days here, and the fraction above 1 in the next line, so a
    // factor of 1.2 adds 0.2.
    st.TotalIncrease += p.Increase;
    st.RelativeDelays += p.Factor - 1;
    st.MaxPostponedBase = std::uint16_t(std::max<std::int32_t>(st.MaxPostponedBase, std::min(p.Base, 65535)));
    // Grows on demand, as element numbers are not bounded by the queue's length; Done treats a
    // number beyond the end as not postponed.
    if (std::size_t(e) >= done.size()) done.resize(std::size_t(e) + 1);
    done[std::size_t(e)] = true;
    postponed.Add(e, true);
  }

  bool Done(std::int32_t e) const { return std::size_t(e) < done.size() && done[std::size_t(e)]; }

  void Pass() {
    const std::int32_t count = queue.Count();
    for (std::int32_t i = 1; i <= count; ++i) {
      // Ends the pass once few enough elements remain: with 120 queued and a limit of 50, it stops
      // after 70 are postponed. The queue then gives up the postponed elements and keeps those
      // still to be repeated.
      if (settings.PriorityMethod && queue.Count() - PostponeStatistics.Postponed <= settings.PriorityLimit) {
        queue.RemoveQueue(postponed);
        if (queue.Count() > 1 && PostponeMayWrite())
          queue.SaveToFile(JoinPath(TheCollection().SubsetsFolder(), "\\unpostponed.sub"));
        return;
      }
      ++progress;
      // The box is updated and asked for a cancel at every fifteenth position, so a cancel can
      // come a few elements late. Elements postponed by then stay postponed.
      if (i % 15 == 0) {
        box.ShowDone(progress);
        box.ShowCount("Delayed:", PostponeStatistics.Postponed);
        if (box.Break()) return;
      }
      if (!settings.Simulate && i % 200 == 0) SchedulingNeighbours().RefreshStatistics();
      const std::int32_t e = queue.Get(i);
      // Matters in the second pass, which walks the queue from the start again and must not delay
      // an element twice.
      if (Done(e)) continue;
      PostponeOne(e);
    }
  }
};

// Keeps only the elements a run can postpone, so that the priority limit counts them alone.
void KeepPostponable(TQueue& queue, bool dilute) {
  TDatabase& db = TheCollection();
  const std::int32_t today = db.Today();
  // Compacts the queue in place: kept never exceeds i, so Put cannot overwrite an entry that is
  // still to be read.
  std::int32_t kept = 0;
  TElementInfo r;
  for (std::int32_t i = 1; i <= queue.Count(); ++i) {
    const std::int32_t e = queue.Get(i);
    if (e <= 0 || db.OutsideElementFile(e)) continue;
    db.ReadElementInfo(e, r);
    if (r.Status != ElementStatus::Memorized) continue;
    // Unless diluting, elements not yet due are dropped: repeated on day 100 with an interval of
    // 10, an element stays out until day 110.
    if (!dilute && today < r.LastRepetition + r.Interval) continue;
    queue.Put(++kept, e);
  }
  queue.SetCount(kept);
}

}  // namespace

bool PostponeMayWrite() {
  if (!CollectionExists()) return false;
  const TDatabase& db = TheCollection();
  return CurrentAccessLevel() != alReadOnly && !db.RecordFilesReadOnly && !WritesStopped(db);
}

void PostponeRepetitions(TQueue& queue, TPostponeData settings) {
  TDatabase& db = TheCollection();
  if (!settings.Simulate && db.RefusesChange("postpone repetitions")) return;
  // A simulation on a collection that must not change still counts, but leaves no lists.
  const bool writeLists = PostponeMayWrite();
  ResetPostponeStatistics();
  TProgressBox box;
  const std::string activity = settings.Simulate ? "Simulating postpone" : "Postponing repetitions";
  TQueue postponed;
  const std::string postponedPath = JoinPath(db.SubsetsFolder(), "\\postponed.sub");
  bool elementsOpened = false, workloadOpened = false;
  // Closes the files this run opened, once.
  const auto CloseRunFiles = [&] {
    db.CloseWorkloadFile(std::exchange(workloadOpened, false));
    db.CloseElementInfoFile(std::exchange(elementsOpened, false));
  };
  try {
    std::error_code ignored;  // the list of an earlier run: gone or not, the run writes its own
    if (writeLists) RemovePath(postponedPath, ignored);
    db.OpenElementInfoFile(elementsOpened);
    db.OpenWorkloadFile(workloadOpened);
    KeepPostponable(queue, settings.Dilute);
    std::int64_t total = queue.Count();
    // Reserves progress for a possible second pass over the excess: 120 elements and a limit of 50
    // give a total of 120 + 70 = 190.
    if (settings.PriorityMethod) total += std::max<std::int64_t>(queue.Count() - settings.PriorityLimit, 0);
    box.Start("Postpone", total);
    box.ShowMessage(activity);
    if (settings.PriorityMethod) {
      box.ShowMessage("Sorting elements by priority");
      // An empty run's sort says "Nothing to sort": the box steps aside so that the notice shows alone.
      const bool empty = queue.Count() == 0;
      if (empty) box.HideWindow();
      queue.SortByPriority();
      if (empty) box.ShowWindow();
      box.ShowMessage(activity);
    }
    // These steps must come in this order before the first pass: empty the list, set the run's
    // branch, then load the settings related to it. A run over the whole collection or a subset
    // file uses branch 1.
    RelatedBranchSettings.clear();
    RunBranch = settings.Scope == 1 ? settings.Branch : 1;
    if (settings.SubBranchUse != 1) LoadRelatedBranchSettings(RunBranch);
    TPostponeRun run{queue, postponed, settings, box, {}, 0};
    {
      std::unique_ptr<TOutstandingBatch> batch;
      // The batch exists only in a real run. It refers to postponed, which is declared earlier and
      // so outlives it, and the enclosing block destroys it before the run's files are closed,
      // also when an exception is thrown.
      if (!settings.Simulate) batch = std::make_unique<TOutstandingBatch>(postponed);
      run.settings.SecondPass = false;
      run.Pass();
      // True only if the first pass went through the queue and still left too many. Had it stopped
      // at the limit, the postponed elements would already be out of the queue: 50 left minus 70
      // postponed is below the limit.
      if (settings.PriorityMethod && queue.Count() - PostponeStatistics.Postponed > settings.PriorityLimit &&
          !box.Cancelled()) {
        run.settings.SecondPass = true;
        run.Pass();
      }
      if (batch) batch->Finish();
    }
    if (run.Done(SchedulingNeighbours().ShownElement())) SchedulingNeighbours().ShowElementData();
    CloseRunFiles();
    // Only a run that got through leaves its list: a failed run's list would be taken for a whole one.
    if (writeLists && postponed.Count() > 0) postponed.SaveToFile(postponedPath);
    if (!settings.Simulate) db.SaveOutstandingQueues();
    SchedulingNeighbours().RefreshStatistics();
  } catch (const std::exception& e) {
    // The error is shown, not passed on, and nothing here takes back elements already postponed.
    // RunPostpone therefore still reports the counts reached so far.
    ShowErrorWithException("Error running postpone", &e);
  }
  CloseRunFiles();
  box.Finish();
}

void PostponeBranch(std::int32_t branch, const TPostponeData& settings) {
  TQueue queue;
  TheCollection().CollectDescendants(branch, queue);
  PostponeRepetitions(queue, settings);
}

void PostponeSubsetFile(const std::string& fileName, const TPostponeData& settings) {
  TQueue queue(fileName, false);
  // The run reorders and shortens this queue; clearing the name separates the working copy from
  // the subset file it was read from.
  queue.FileName.clear();
  PostponeRepetitions(queue, settings);
}

void RunPostpone(const TPostponeData& s) {
  // Refused once here: the run's report would follow the refusal as a second message.
  if (!s.Simulate && TheCollection().RefusesChange("postpone repetitions")) return;
  switch (s.Scope) {
    case 0: PostponeBranch(1, s); break;
    case 1: PostponeBranch(s.Branch, s); break;
    default:
      PostponeSubsetFile(s.SubsetFile, s);
      break;
  }
  ReportPostpone(s.Simulate);
}

std::string PostponeReportText(bool simulate) {
  const auto& st = PostponeStatistics;
  std::string t = std::string(simulate ? "Elements to postpone: " : "Elements postponed: ") + std::to_string(st.Postponed) + CRLF;
  // Guards the divisions below. Factors of 1.2 and 1.5 sum to relative delays of 0.7, shown as an
  // average of 35%. The burden changes are left out for a simulation, which postpones nothing.
  if (st.Postponed > 0) {
    t += "Average delay interval: " + FormatFloat("0.#", double(st.TotalIncrease) / st.Postponed) + " days" + CRLF;
    t += "Average delay: " + FormatFloat("#0.#", st.RelativeDelays / st.Postponed * 100) + "%" + CRLF;
    if (!simulate && CollectionExists()) {
      const DataRecord& header = TheCollection().Header;
      t += "Item burden change: " + FormatFloat("0.####", header.ItemBurden - st.ItemBurden) + " it./day" + CRLF;
      t += "Topic burden change: " + FormatFloat("0.####", header.TopicBurden - st.TopicBurden) + " el./day" + CRLF;
    }
  }
  if (st.ItemsSkipped > 0) t += "Items skipped: " + std::to_string(st.ItemsSkipped) + CRLF;
  if (st.TopicsSkipped > 0) t += "Topics skipped: " + std::to_string(st.TopicsSkipped) + CRLF;
  if (st.MaxPostponedBase != 0) t += "Max interval qualified: " + std::to_string(st.MaxPostponedBase) + CRLF;
  if (st.MaxBase != 0) t += "Max interval found: " + std::to_string(st.MaxBase) + CRLF;
  return t;
}

void ReportPostpone(bool simulate) {
  ShowInformation(PostponeReportText(simulate));
  // The reset waits until the text is shown; after a real run the figures stay available until the
  // next reset.
  if (simulate) ResetPostponeStatistics();
}
