// The category of one element: read from and written to its component data, and kept right when the
// element moves in the tree.
#include <string>
#include <vector>

#include "collection/collection_neighbours.h"
#include "collection/database.h"
#include "collection/element_file_scope.h"
#include "collection/organising.h"
#include "collection/settings.h"
#include "collection/templates.h"
#include "components/component_data.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"

// Reads, writes and repairs the category stored in an element's component data, where member 0
// stands for no category. Reading also answers 0 when the data cannot be loaded, so callers cannot
// tell the two apart. A move in the tree reads the category, checks it against the category's root
// and writes a replacement if the element has left that branch. Removing a category or tasklist
// goes through one shared walk over the member's users, which hands each live element to a
// callback. Applying a category's template is a separate step that leaves the stored category to
// the other methods.
void TDatabase::GetElementCategory(std::int32_t n, std::int32_t& m) {
  m = 0;
  try {
    TComponentData data(this);
    if (data.Load(n)) m = data.Parameters.CategoryMember;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error getting category data\r\n" + CollectionNeighbours().ElementCaption(n), &e);
  }
}

void TDatabase::SetElementCategory(std::int32_t n, std::int32_t m) {
  try {
    TComponentData data(this);
    // An element without component data yet (a new one) starts from the empty set.
    if (!data.Load(n)) {
      TElementInfo record;
      ReadElementInfo(n, record);
      // A failed load with a component pointer other than -1 means that data exists but was not
      // read. Going on would save a nearly empty set over it.
      if (record.ComponentPtr != -1) return;
    }
    // The shown copy is saved by the element window later: it must carry the same category.
    if (ElementNeighbours().DisplayedElement() == n) OrganisingNeighbours().SetShownCategory(m);
    // Tested after the shown copy was updated, so that the copy gets the category even when the
    // stored data already has it.
    if (data.Parameters.CategoryMember == m) return;
    data.SetCategory(m, true);
    data.Save(n);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error setting category data\r\n" + CollectionNeighbours().ElementCaption(n), &e);
  }
}

// Here m is the category proposed for the new place. With 0 the current category is tried, and if
// the element is not in its branch either, the category is cleared. An element that had no
// category gets none, whatever m is.
void TDatabase::UpdateMovedElementCategory(std::int32_t n, std::int32_t m) {
  std::int32_t c = 0;
  GetElementCategory(n, c);
  if (c == 0 || !CategoryRegistry) return;
  TCategoryRecord record;
  std::int32_t position = c;
  GetCategory(*CategoryRegistry, position, record);
  // Still at or below the root of its own category: the move changes nothing.
  if (n == record.Root || IsDescendant(n, record.Root)) return;
  if (m == 0) {
    TCategoryRecord current;
    std::int32_t cur = CollectionSettings.CurrentCategory;
    // The current category comes from the settings and may be unset, out of range or deleted, so
    // it is checked before its record is read.
    if (cur > 0 && cur <= CategoryRegistry->HighestPosition && !CategoryRegistry->IsDeletedMember(cur)) {
      GetCategory(*CategoryRegistry, cur, current);
      if (n == current.Root || IsDescendant(n, current.Root)) m = cur;
    }
  }
  SetElementCategory(n, m);
}

// The action must itself test whether the element uses the member: when the whole file is walked,
// it is called for live elements that do not. The progress step, every, is a divisor and must not
// be 0.
void TDatabase::VisitMemberUsers(TRegistry& registry, std::int32_t member, const std::string& caption, int every,
                                 const std::function<void(std::int32_t, const TElementInfo&)>& action) {
  const std::int32_t users = registry.GetUserCount(member);
  if (users <= 0) return;
  // A long user list is slower to walk than the element file.
  TQueue visit;
  const bool listed = users < MaxListedUsers;
  if (listed) registry.GetUsers(member, visit, false);
  const std::int32_t total = listed ? visit.Count() : ElementCount();
  TProgressBox box;
  box.Start(caption, total);
  TElementFileScope scope(*this);
  std::vector<TElementInfo> block;
  std::int32_t blockFirst = 0;
  for (std::int32_t i = 1; i <= total; ++i) {
    const std::int32_t e = listed ? visit.Get(i) : i;
    if (i % every == 0) box.ShowDone(i);
    TElementInfo r;
    if (listed) {
      ReadElementInfo(e, r);
    } else {
      // The whole file in blocks rather than one read per element.
      if (blockFirst == 0 || e >= blockFirst + std::int32_t(block.size())) {
        blockFirst = e;
        ReadElementInfoRange(e, 4096, block);
        // No records came back although elements were still expected; the walk ends here.
        if (block.empty()) break;
      }
      // The record was read together with its block, so it may be older than changes the action
      // made for earlier elements.
      r = block[std::size_t(e - blockFirst)];
    }
    if (r.Status == ElementStatus::Deleted) continue;
    action(e, r);
  }
  box.Finish();
}

void TDatabase::RemoveCategoryReferences(std::int32_t m) {
  try {
    if (!CategoryRegistry || m < 1) return;
    std::string name;
    CategoryRegistry->GetMemberText(m, name);
    TComponentData data(this);
    VisitMemberUsers(*CategoryRegistry, m, "Removing " + name + " category references", 100,
                     [&](std::int32_t e, const TElementInfo&) {
                       // One object serves all visited elements; it is emptied so that nothing of
                       // the previous one remains.
                       data.Clear();
                       // The data loaded here serves the test alone: SetElementCategory loads the
                       // element again and saves the change.
                       if (data.Load(e) && data.Parameters.CategoryMember == m) SetElementCategory(e, 0);
                     });
  } catch (const std::exception& e) {
    ShowErrorWithException("Error removing category references", &e);
  }
}

void TDatabase::RemoveTasklistReferences(std::int32_t t) {
  try {
    if (!TasklistRegistry || t < 1) return;
    std::string name;
    TasklistRegistry->GetMemberText(t, name);
    TComponentData data(this);
    VisitMemberUsers(*TasklistRegistry, t, "Removing " + name + " tasklist references", 20,
                     [&](std::int32_t e, const TElementInfo&) {
                       data.Clear();
                       if (!data.Load(e) || data.Parameters.TasklistMember != t) return;
                       DeleteTask(e, t, data.Parameters.TaskEntry);
                     });
  } catch (const std::exception& e) {
    ShowErrorWithException("Error removing tasklist references", &e);
  }
}

// A given templ wins over the category's own template, which is used when templ is 0 and AutoMerge
// is not. With AutoMerge 1 and own template 7, templ 7 asks first, templ 0 applies 7 without
// asking, and templ 9 applies 9.
void TDatabase::ApplyCategoryTemplate(std::int32_t n, std::int32_t templ, const TCategoryRecord& record) {
  try {
    if (templ == 0 && record.AutoMerge == 0) return;
    const std::int32_t own = CategoryTemplateFor(record, GetElementType(n));
    if (templ == 0 && own == 0) return;
    if (record.AutoMerge == 1 && templ == own && templ != 0) {
      std::string name;
      if (TemplateRegistry) {
        std::int32_t p = templ;
        TemplateRegistry->GetMemberText(p, name);
      }
      // No and Cancel alike leave the element's template as it is.
      if (AskYesNoCancel("Apply category template?\r\nTemplate=" + name) != mrYes) return;
    }
    SetElementTemplate(n, templ != 0 ? templ : own);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error applying category template\r\n" + CollectionNeighbours().ElementCaption(n), &e);
  }
}
