// Replace filters over the whole collection and over a registry.
#include "exchange/filter_collection.h"

#include "collection/database.h"
#include "components/component_data.h"
#include "components/component_records.h"
#include "foundation/access_level.h"
#include "foundation/file_utils.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "registries/registry.h"
#include "registries/replace_filter.h"

namespace {

// Shared by the whole program through FilterWindowHooks. Each pointer is null until someone
// installs it, so it is tested before every call.
TFilterWindowHooks hooks;

// An empty result means the component holds no text to filter, and FilterElement skips it.
// Otherwise the letter is joined to the component's number: an HTML component in third place gives
// "H3".
std::string KindLetter(std::uint8_t type) {
  switch (type) {
    case ctText: return "T";
    case ctSpell: return "P";
    case ctSound: return "S";
    case ctRTF: return "R";
    case ctHTML: return "H";
    default: return {};
  }
}

// A member changed by a rule that keeps changing it stops being visited after this many rounds.
constexpr int kMaxRevisits = 10;

}  // namespace

TFilterWindowHooks& FilterWindowHooks() { return hooks; }

// Zero is answered first, so the test for n < 2 picks the singular for 1: "1 registry member has
// been modified", then "2 registry members have been modified".
std::string FilterResultText(std::int32_t n) {
  if (n == 0) return "Nothing changed";
  return std::to_string(n) + " registry member" + (n < 2 ? " has" : "s have") + " been modified";
}

void ReportFilterResult(std::int32_t n, bool asInformation) {
  if (asInformation)
    ShowInformation(FilterResultText(n));
  else
    LogInformation(FilterResultText(n));
}

// Exceptions end here, so one failing element is reported and the collection run goes on with the
// next. What was added to count before the failure stays counted.
void FilterElement(std::int32_t element, std::int32_t& count) {
  TDatabase& db = TheCollection();
  try {
    TRegistry* texts = db.TextRegistry.get();
    if (!texts) return;
    TReplaceFilter& filter = ReplaceFilter();
    if (const std::int32_t title = db.GetTitleMember(element); title > 0) {
      // KindCode lives in the one shared filter object, so it must be set anew before each
      // FilterRegistryMember call or the previous text's code would still apply.
      filter.KindCode = "C";
      texts->FilterRegistryMember(title, element, count);
    }
    TComponentData set(&db), templ(&db), merged(&db);
    // Only set is walked and saved below; the merge also fills the other two.
    db.MergeTemplateComponents(element, set, templ, merged);
    set.ElementNo = element;
    bool changed = false;
    for (int i = 1; i <= set.ComponentNo; ++i) {
      const std::string letter = KindLetter(set.GetComponentType(i));
      if (letter.empty()) continue;
      const std::int32_t member = set.GetTextItem(i);
      if (member <= 0) continue;
      filter.KindCode = letter + std::to_string(i);
      // The call stands before the || on purpose: the other way round, the first changed text
      // would short-circuit the filtering of all later ones.
      changed = texts->FilterRegistryMember(member, element, count) || changed;
    }
    if (changed) set.Save(element);
  } catch (const std::exception& e) {
    std::string caption;
    db.GetDisplayTitle(element, caption);
    ShowErrorWithException("Error filtering " + caption, &e);
  }
}

void FilterCollection() {
  if (!CollectionIsOpen()) return;
  if (CurrentAccessLevel() != alFullAccess) {
    ShowError("Filtering needs full access to the collection");
    return;
  }
  TDatabase& db = TheCollection();
  if (!ChooseExportFilterHook || !ChooseExportFilterHook()) return;
  if (hooks.CloseWindows) hooks.CloseWindows();
  if (!LoadReplaceFilter(db.ReplaceFilterPath)) return;
  TProgressBox box;
  std::int32_t count = 0;
  const bool batch = BatchOperationActive;
  // The windows take the element back whatever stopped the run: a released element window shows nothing.
  bool released = false;
  // Runs on success and on failure. The flag makes a second call harmless, as when the report
  // after the first one throws, and the old batch value is restored rather than plain false.
  const auto takeBack = [&] {
    BatchOperationActive = batch;
    if (!released) return;
    released = false;
    if (hooks.ReloadTree) hooks.ReloadTree();
    if (hooks.ReactivateElement) hooks.ReactivateElement();
  };
  try {
    box.StartWithReport("Filtering collection with " + db.ReplaceFilterPath, "Apply filter", true, false,
                        db.ElementCount());
    // Set before the hook runs, so a release that throws halfway is still followed by the
    // reactivation.
    released = true;
    if (hooks.ReleaseElement) hooks.ReleaseElement();
    BatchOperationActive = true;
    for (std::int32_t n = 1; n <= db.ElementCount(); ++n) {
      // A break is noticed at every fifth element only. Changes made until then stay and are
      // reported.
      if (n % 5 == 0) {
        box.ShowDone(n);
        box.ShowCount("Replaced:", count);
        if (box.Break()) break;
      }
      if (db.IsDeleted(n)) continue;
      FilterElement(n, count);
    }
    takeBack();
    ReportFilterResult(count, false);
  } catch (const std::exception& e) {
    ReportRunFailure("Error applying filter to the collection", &e);
    takeBack();
  }
  box.Finish();
}

void FilterRegistry(TRegistry& registry) {
  if (!CollectionIsOpen()) return;
  if (!ChooseExportFilterHook || !ChooseExportFilterHook()) return;
  if (!LoadReplaceFilter(TheCollection().ReplaceFilterPath)) return;
  TProgressBox box;
  std::int32_t count = 0;
  try {
    const int subset = registry.CurrentSubset == 255 ? 0 : registry.CurrentSubset;
    const std::int32_t total = registry.SubsetCount(subset);
    // The filter chosen while loading, when the one named was gone.
    const std::string& filter = TheCollection().ReplaceFilterPath;
    box.StartWithReport("Filtering registry with " + filter, "Filtering registry", true, false, total);
    int revisits = 0;
    for (std::int32_t i = 1; i <= registry.SubsetCount(subset); ++i) {
      if (i % 10 == 0) {
        box.ShowDone(i);
        box.ShowCount("Replaced:", count);
        if (box.Break()) break;
      }
      const std::int32_t p = registry.GetSubsetPosition(i);
      if (p <= 0 || registry.IsDeletedMember(p)) continue;
      // Here a member is filtered on its own, with element 0, so a code left by an earlier
      // collection run must not linger.
      ReplaceFilter().KindCode.clear();
      // A changed member moves in the name order: the same place is looked at again, a bounded
      // number of times.
      if (registry.FilterRegistryMember(p, 0, count) && revisits < kMaxRevisits) {
        // The limit counts repeats, not visits: a member that changes each time is filtered once
        // and then 10 times more. The eleventh change finds revisits at 10 and the loop moves on.
        ++revisits;
        // Cancels the loop's own increment, so the same place in the order is read again.
        --i;
      } else {
        revisits = 0;
      }
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error filtering registry", &e);
    box.Finish();
    return;  // the failure is the one message: no count after it
  }
  box.Finish();
  ReportFilterResult(count, true);
}
