// Categories as the collection sees them: checking a category record against the tree and the template
// registry, the names of categories, and writing a mended record back.
#include <exception>

#include "collection/collection_neighbours.h"
#include "collection/database.h"
#include "collection/organising.h"
#include "collection/settings.h"
#include "components/component_data.h"
#include "foundation/file_copy.h"
#include "foundation/messages.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"

namespace {
// Predefined template kinds that stand in for missing category templates.
constexpr std::uint8_t kTaskTemplateKind = 6, kArticleTemplateKind = 11, kItemTemplateKind = 13;
}  // namespace

bool TDatabase::VerifyHook(std::int32_t n, bool report) {
  try {
    if (n > 0 && n <= ElementCount() && !IsDeleted(n)) return true;
    if (report) ShowError("Hook does not exist #" + std::to_string(n));
    return false;
  } catch (const std::exception& e) {
    // When the check itself fails the hook is left as it is.
    ShowErrorWithException("Error verifying hook at " + CollectionNeighbours().ElementCaption(n), &e);
    return true;
  }
}

bool TDatabase::ReplaceMissingTemplate(std::int32_t& member, std::uint8_t kind, std::string& message,
                                       const std::string& typeName) {
  if (member == 0 || !TemplateRegistry) return false;
  TRegistry& templates = *TemplateRegistry;
  if (member <= templates.HighestPosition && !templates.IsDeletedMember(member)) return false;
  // A predefined template of the kind that is still there serves; another copy is added only when none is.
  std::int32_t found = 0;
  const bool present = templates.FindMemberPosition(TemplateKindName(kind), found) && found != 0 &&
                       !templates.IsDeletedMember(found);
  if (!present) {
    templates.AddPredefinedTemplate(kind);
    found = 0;
  }
  if (present || (templates.FindMemberPosition(TemplateKindName(kind), found) && found != 0)) {
    member = found;
    std::string name;
    templates.GetMemberText(found, name);
    message += "\r\nMissing " + typeName + " template replaced with \"" + name + "\"";
  } else {
    member = 0;
    message += "\r\nDeleted " + typeName + " template";
  }
  return true;
}

bool TDatabase::VerifyCategory(TCategoryRecord& record, bool report, std::int32_t member) {
  bool rootOk = VerifyHook(record.Root, false);
  bool hookOk = VerifyHook(record.Hook, false);
  std::string text;
  bool changed = false;
  // Each tree repair replaces the text of an earlier one: the report names the last problem found.
  if (!rootOk && !hookOk) {
    record.Root = record.Hook = 1;
    rootOk = hookOk = true;
    text = "Root and hook have been deleted";
    changed = true;
  } else if (!rootOk) {
    const std::int32_t parent = record.Hook != 1 ? Parent(record.Hook) : 1;
    record.Root = VerifyHook(parent, false) ? parent : 1;
    text = "Root does not exist";
    changed = true;
  } else if (!hookOk) {
    record.Hook = HasChildren(record.Root) ? LastChild(record.Root) : record.Root;
    text = "Hook does not exist";
    changed = true;
  }
  if (record.Hook != record.Root && !IsDescendant(record.Hook, record.Root)) {
    record.Hook = record.Root;
    text = "Hook not a child of root";
    changed = true;
  }
  if (ReplaceMissingTemplate(record.TaskTemplate, kTaskTemplateKind, text, "task")) changed = true;
  if (ReplaceMissingTemplate(record.TopicTemplate, kArticleTemplateKind, text, "topic")) changed = true;
  if (ReplaceMissingTemplate(record.ItemTemplate, kItemTemplateKind, text, "item")) changed = true;

  // A repair, or a collection of an older format, mends quietly.
  if (changed && report && !RepairInProgress && Header.Version >= kCurrentHeaderVersion) {
    std::string name;
    GetCategoryName(member, name);
    ShowInformation("Category verification:\r\n" + text + "!" + "\r\n" + "\r\n" + "New category settings:" + "\r\n" +
                    "Category: " + name + "\r\n" + "Root: " + CollectionNeighbours().ElementCaption(record.Root) +
                    "\r\n" + "Hook: " + CollectionNeighbours().ElementCaption(record.Hook));
  }
  return !changed;
}

void TDatabase::GetCategoryName(std::int32_t m, std::string& name) {
  name.clear();
  if (m == 0) m = CollectionSettings.CurrentCategory;
  if (!CategoryRegistry || m < 1 || m > CategoryRegistry->HighestPosition || CategoryRegistry->IsDeletedMember(m))
    return;
  CategoryRegistry->GetMemberText(m, name);
}

bool TDatabase::EnsureHookCapacity(TCategoryRecord& record, std::int32_t category) {
  const std::int32_t limit = ChildrenPerBranchLimit;
  if (limit == 0 || GetChildrenCount(record.Hook) < limit) return false;
  // Climb to the nearest ancestor with room; the new chain then ends as deep as the old hook.
  std::int32_t cur = record.Hook;
  int depth = 0;
  for (std::int32_t steps = ContentsNodeCount() + 1; steps > 0 && GetChildrenCount(cur) >= limit &&
                                                      cur != record.Root && cur > 1;
       --steps) {
    cur = Parent(cur);
    ++depth;
  }
  if (cur < 1) return false;
  if (GetChildrenCount(cur) < limit) {
    CreateHookChain(record, cur, depth - 1, category);
    return true;
  }
  // The root is full too: its first children go into one new folder, and a fresh chain as deep as the
  // old hook starts beside it.
  const std::int32_t root = cur;
  OrganisingNeighbours().RefreshContentsNode(root);
  std::string name;
  GetCategoryName(category, name);
  const std::int32_t folder = AddCategoryFolder(record, root, category, name);
  if (folder == 0) return false;
  TransplantChildren(root, folder, false, limit);
  // Now first among the root's children: titled with that place, its children below it.
  std::string number;
  SetOutlineNumberTitle(record.Root, folder, number, name);
  RenameFolders(root, folder, name);
  CreateHookChain(record, root, depth, category);
  return true;
}

std::int32_t TDatabase::AddCategoryFolder(const TCategoryRecord& record, std::int32_t parent, std::int32_t category,
                                          const std::string& name) {
  const std::int32_t folder = AddElement(category, parent, ElementType::Topic, 2);
  if (folder == 0) return 0;
  // Folders hold material; they are never learned themselves.
  DismissElement(folder);
  std::string number;
  SetOutlineNumberTitle(record.Root, folder, number, name);
  return folder;
}

void TDatabase::CreateHookChain(TCategoryRecord& record, std::int32_t node, int extra, std::int32_t category) {
  std::string name;
  GetCategoryName(category, name);
  OrganisingNeighbours().RefreshContentsNode(node);
  std::int32_t parent = node;
  for (int k = 0; k <= extra; ++k) {
    const std::int32_t folder = AddCategoryFolder(record, parent, category, name);
    if (folder == 0) break;
    parent = folder;
  }
  record.Hook = parent;
  OrganisingNeighbours().ExpandElement(node);
}

void TDatabase::StoreCategory(std::int32_t m, TCategoryRecord& record) {
  const bool ok = VerifyCategory(record, true, m);
  const bool grown = EnsureHookCapacity(record, m);
  if ((grown || !ok) && m != 0 && CategoryRegistry) WriteCategory(*CategoryRegistry, m, record);
}

void TDatabase::RefreshCurrentCategory() {
  if (!CategoryRegistry || CategoryRegistry->HighestPosition < 1) return;
  std::int32_t& current = CollectionSettings.CurrentCategory;
  if (current < 1 || current > CategoryRegistry->HighestPosition || CategoryRegistry->IsDeletedMember(current)) {
    const std::int32_t first = CategoryRegistry->GetSubsetPosition(1);
    if (first < 1 || CategoryRegistry->IsDeletedMember(first)) return;
    current = first;
    std::string name;
    GetCategoryName(first, name);
    ShowInformation("Current category is marked as deleted\r\nChoosing new category: \r\n\"" + name + "\"");
  }
  TCategoryRecord record;
  std::int32_t position = current;
  GetCategory(*CategoryRegistry, position, record);
  if (position > 0) RecordRegistryNeighbours().SetCurrentCategory(position, record);
}
