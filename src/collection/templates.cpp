// TDatabase: an element's template link, its own, template and merged component sets, the template
// operations, changing an element's type, copying component data and the components of imported items.
#include "collection/templates.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "collection/database.h"
#include "collection/element_file_scope.h"
#include "collection/element_operations.h"
#include "collection/learning_queues.h"
#include "collection/learning_statistics.h"
#include "components/component_data.h"
#include "components/naming.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "platform/clock.h"
#include "registries/registry.h"

// Links elements to templates, works out the component set an element shows, and rewrites stored
// sets when a template is applied, a type changes, data is copied or an item is imported. An
// element record supplies a component pointer and a template link; LoadBlock turns the pointer
// into a set, and the template's set becomes the base into which the element's own content is
// brought. Operations that store a result must also keep the registries' user lists in step with
// it. Windows and task code are reached through the installed neighbours, and this flag is raised
// while a template operation runs.
bool MergingComponents = false;

namespace {

TStandInElementNeighbours standInNeighbours;
IElementNeighbours* installedNeighbours = nullptr;

std::string Num(long long v) { return std::to_string(v); }

// Throws instead of returning null, so the code below can use the reference without a check.
// ImposeTemplate and AppendTemplateComponents call it outside a try block, so there the exception
// goes on to their caller.
TRegistry& Templates(TDatabase& db) {
  if (!db.TemplateRegistry) throw std::logic_error("The template registry is not open");
  return *db.TemplateRegistry;
}

// Loads a block into an emptied set; false when the block proved unusable (the set is then empty).
bool LoadBlock(TComponentData& set, std::int32_t element, std::int32_t& position) {
  // The position is both input and answer: -1 after the load means the block could not be used.
  // Callers pass a local copy, so the pointer in the stored record is not touched by that.
  set.Clear();
  set.LoadComponentData(element, "", position);
  if (position != -1) return true;
  // A load that failed may have filled part of the set, so it is emptied again and given default
  // parameters before the caller goes on with it.
  set.Clear();
  set.ElementNo = element;
  set.ResetParameters(true);
  return false;
}

// A template's layout; an unusable block marks the member as having none.
void LoadTemplateBlock(TDatabase& db, TComponentData& set, std::int32_t member) {
  TRegistry& templates = Templates(db);
  // Reading writes nothing: an unusable block is told of, the member keeps its pointer.
  std::int32_t position = templates.GetFilespaceSlot(member);
  // Element number 0 is passed because the block belongs to a registry member and not to an
  // element. A -1 left in the local position goes no further.
  LoadBlock(set, 0, position);
}

// Holds MergingComponents true for a scope, also when an exception leaves it. The destructor sets
// false and does not bring back an earlier value, so two of these must not be nested; copying is
// barred because the copy's end would lower the flag too soon.
class TMergingFlag {
public:
  TMergingFlag() { MergingComponents = true; }
  ~TMergingFlag() { MergingComponents = false; }
  TMergingFlag(const TMergingFlag&) = delete;
  TMergingFlag& operator=(const TMergingFlag&) = delete;
};

}  // namespace

IElementNeighbours& ElementNeighbours() { return installedNeighbours ? *installedNeighbours : standInNeighbours; }
void SetElementNeighbours(IElementNeighbours* neighbours) { installedNeighbours = neighbours; }

// 0 stands for no template, for a deleted element and for a read that failed, so callers cannot
// tell these apart from the result.
std::int32_t TDatabase::GetElementTemplate(std::int32_t n) {
  try {
    TElementInfo r;
    ReadElementInfo(n, r);
    return r.Status == ElementStatus::Deleted ? 0 : r.TempPtr;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error reading template for " + ElementCaption(n), &e);
    return 0;
  }
}

// Changes the link and the registry's user lists together. Going from template 3 to 5 takes n out
// of the users of 3, adds it to those of 5, then writes 5 into the record; 0 means no template and
// has no user list. An unchanged link writes nothing and is not counted.
void TDatabase::SetElementTemplate(std::int32_t n, std::int32_t member) {
  try {
    TElementFileScope scope(*this);
    // As the file holds it: the reading rules must not be written back with the link.
    TElementInfo r;
    ReadElementInfoRaw(n, r);
    if (r.TempPtr != member) {
      ElementNeighbours().CountProcessed();
      TRegistry& templates = Templates(*this);
      std::int32_t old = r.TempPtr, m = member;
      if (old > 0) templates.RemoveUser(old, n);
      if (m > 0) templates.AddUser(m, n);
      r.TempPtr = member;
      WriteElementInfo(n, r);
    }
    // Stands outside the comparison, so the window showing n is told the template even when the
    // record already held it.
    if (ElementNeighbours().DisplayedElement() == n) ElementNeighbours().SetCurrentTemplate(member);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot set element template " + Num(n), &e);
  }
}

void TDatabase::MergeTemplateComponents(std::int32_t n, TComponentData& own, TComponentData& templ,
                                        TComponentData& merged, std::int32_t templateOverride) {
  try {
    TElementFileScope scope(*this);
    TElementInfo r;
    ReadElementInfo(n, r);
    MergeTemplateComponents(n, r, own, templ, merged, templateOverride);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error merging component data", &e);
  }
}

// Returns the address of one of the caller's own sets, so they must outlive the result: merged
// when a template applies, own when none does, null after a reported error. When own is returned,
// merged has not been filled.
const TComponentData* LoadMergedComponents(TDatabase& db, std::int32_t n, TElementInfo& r, TComponentData& own,
                                           TComponentData& templ, TComponentData& merged, std::int32_t templateOverride) {
  try {
    // A collection without a template registry still shows its elements' own components.
    TRegistry* templates = db.TemplateRegistry.get();
    bool opened = false;
    if (templates) templates->OpenFiles(opened);
    // Gives the opened flag back to CloseFiles on each way out, exceptions included, so that the
    // closing matches what OpenFiles reported.
    struct TClose {
      TRegistry* r;
      bool opened;
      ~TClose() {
        if (r) r->CloseFiles(opened);
      }
    } close{templates, opened};

    TElementFileScope scope(db);
    // Reading writes nothing: a block that cannot be used is told of and the pointer stays (a file put
    // back from a backup brings it back; the repair decides what else to do with it).
    std::int32_t position = r.ComponentPtr;
    LoadBlock(own, n, position);
    // A negative override means the element's own link. With TempPtr 7, an override of -1 gives 7,
    // 0 gives no template and 4 gives template 4.
    std::int32_t t = !templates ? 0 : templateOverride >= 0 ? templateOverride : r.TempPtr;
    if (t > 0) {
      // Redirection is settled first, so the deleted test looks at the number t holds afterwards.
      // A deleted template counts as none and the element shows its own components.
      templates->CheckRedirection(t, n);
      if (templates->IsDeletedMember(t)) t = 0;
    }
    if (t > 0) {
      LoadTemplateBlock(db, templ, t);
      // The template is the base and the element's content is brought into it, so the order of
      // these two calls decides whose layout is kept.
      merged.Assign(templ, true);
      // The element's extras are left out when either the element or the template says so.
      merged.ImportTemplateContent(own, 1);
      return &merged;
    }
    templ.Clear();
    templ.ElementNo = n;
    templ.ResetParameters(true);
    return &own;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error merging component data", &e);
    return nullptr;
  }
}

// Callers of this form expect the outcome in merged whichever set was chosen, so own is copied
// there when no template applies. The set is handed over as unmodified, since putting it together
// is not a change by the user.
void TDatabase::MergeTemplateComponents(std::int32_t n, TElementInfo& r, TComponentData& own, TComponentData& templ,
                                        TComponentData& merged, std::int32_t templateOverride) {
  const TComponentData* shown = LoadMergedComponents(*this, n, r, own, templ, merged, templateOverride);
  if (!shown) return;
  try {
    if (shown == &own) merged.Assign(own, true);
    VerifyTaskStatus(merged, r);
    merged.ElementNo = n;
    merged.SetModified(false);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error merging component data", &e);
  }
}

namespace {

// Builds an element's new own components from its stored ones and a template's, saves them, and moves
// the element's registrations from the old set's members to the new set's; false when the save failed
// (reported by the set), leaving the registrations as they were.
bool RunTemplateOperation(TDatabase& db, std::int32_t n, std::int32_t member, int op) {
  TMergingFlag merging;
  TComponentData templ(&db), own(&db), result(&db);
  LoadTemplateBlock(db, templ, member);
  TElementInfo r;
  db.ReadElementInfo(n, r);
  std::int32_t position = r.ComponentPtr;
  LoadBlock(own, n, position);
  // Imposing makes the layout part of the element's own set, so the template marks are cleared and
  // the link is dropped. Merging leaves the link as it is.
  if (op == toImpose) {
    result.Assign(templ, true);
    result.ImportTemplateContent(own, 1);
    result.ClearTemplateMarks(false);
    db.SetElementTemplate(n, 0);
  } else if (op == toMerge) {
    result.Assign(templ, true);
    result.ImportTemplateContent(own, 0);
  } else {
    // Appending works the other way round: the element's own set is the base and the template's
    // components are added to it. This branch takes whatever is neither toImpose nor toMerge, so a
    // detach must be dealt with before this function is called.
    result.Assign(own, true);
    result.Append(templ);
  }
  result.ElementNo = n;
  result.SetModified(true);
  if (!result.Save(n)) return false;
  // The new set is registered before the old one is withdrawn, so a member used by both is not
  // without users in between. The set own was loaded before the save and therefore still names the
  // old members.
  result.AddUsers();
  own.RemoveUsers();
  return true;
}

}  // namespace

// Does without the type check, the counting and the error message of ApplyTemplateOperation. The
// first line makes a closed registry throw before anything is loaded.
bool AppendTemplateComponents(TDatabase& db, std::int32_t n, std::int32_t member) {
  Templates(db);
  return RunTemplateOperation(db, n, member, toAppend);
}

void TDatabase::ApplyTemplateOperation(std::int32_t n, std::int32_t member, int op) {
  if (RefusesChange("apply the template")) return;
  try {
    if (op == toDetach) {
      SetElementTemplate(n, 0);
      return;
    }
    // With no template given, imposing falls back on the one the element is linked to, and does
    // nothing if there is none. The other operations need a template named by the caller.
    if (member == 0) {
      if (op == toImpose) {
        member = GetElementTemplate(n);
        if (member == 0) return;
      } else {
        ShowError("Cannot merge with empty template");
        return;
      }
    }
    TRegistry& templates = Templates(*this);
    if (op == toMerge || op == toAppend) {
      // A template of format 1 is for items and is not applied to a topic; a template of another
      // format is not applied to an item. Other types, such as tasks, pass both tests. Imposing
      // skips this check.
      const bool itemTemplate = templates.GetMemberFormat(member) == 1;
      const ElementType type = GetElementType(n);
      if (itemTemplate ? type == ElementType::Topic : type == ElementType::Item) return;
    }
    if (RunTemplateOperation(*this, n, member, op)) ElementNeighbours().CountProcessed();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error adding component data for element " + ElementCaption(n), &e);
  }
}

void TStandInElementNeighbours::CountProcessed() {
  ++processed;
  ++SubsetOperation.Changes;
}

void TDatabase::ImposeTemplate(std::int32_t member, bool impose) {
  if (RefusesChange("apply the template")) return;
  TRegistry& templates = Templates(*this);
  std::string name;
  std::int32_t p = member;
  templates.GetMemberText(p, name);
  VisitMemberUsers(templates, member, (impose ? "Imposing template: " : "Detaching template: ") + name, 150,
                   [&](std::int32_t e, const TElementInfo& r) {
                     // The record decides, not the user list: an element listed there but linked
                     // elsewhere is left alone. Both operations set the link to 0, which takes the
                     // element out of this member's user list, so the visit has to bear a list
                     // that shrinks meanwhile.
                     if (r.TempPtr == member) ApplyTemplateOperation(e, member, impose ? toImpose : toDetach);
                   });
}

// A deleted element or a question answered with anything but yes sets ok to false instead of
// returning, because the record taken out of the statistics at the start has to be put back at the
// end.
void TDatabase::ChangeElementType(std::int32_t n, ElementType type, bool ask, bool post) {
  try {
    TElementFileScope scope(*this);
    // As the file holds it: the reading rules must not be written back with the new type.
    TElementInfo r;
    ReadElementInfoRaw(n, r);
    const ElementType oldType = r.Type;
    if (oldType == type) return;
    bool ok = r.Status != ElementStatus::Deleted;
    // The statistics count the record as every reader sees it.
    const auto counted = [this](TElementInfo record) {
      ApplyReadRules(record);
      return record;
    };
    UpdateLearningParameters(*this, counted(r), -1);
    IElementNeighbours& neighbours = ElementNeighbours();
    if (oldType == ElementType::Task) {
      if (ask && AskYesNo("Delete associated task?") != mrYes) ok = false;
      if (ok) neighbours.ClearElementTask(*this, n);
    }
    if (type == ElementType::Task) {
      const std::int32_t tasklist = neighbours.CurrentTasklist();
      if (ask && AskYesNo("Do you want to add the element to the current tasklist?\r\n" + ElementCaption(n) + "\r\n" +
                          "Tasklist=" + neighbours.TasklistName(tasklist)) != mrYes)
        ok = false;
      if (ok) neighbours.MakeElementTask(*this, n, tasklist);
    }
    if (ok) {
      neighbours.CountProcessed();
      // Called while r.Type still holds the old type, so both the old and the new type are known
      // to the conversion.
      ConvertElementAFactor(r, std::uint8_t(type));
      r.Type = type;
      WriteElementInfo(n, r);
      if (oldType == ElementType::Item) --Header.Items;
      if (type == ElementType::Item) SaturatingIncrement(Header.Items);
      // Only a memorized element that is due sits in an outstanding queue. With last repetition on
      // day 100 and an interval of 10 it is due from day 110 on. Items have one queue and the
      // other types share the second, and either queue may be absent.
      if (r.Status == ElementStatus::Memorized && Today() >= std::int32_t(r.LastRepetition) + r.Interval) {
        TQueue* from = (oldType == ElementType::Item ? OutstandingItems : OutstandingTopics).get();
        TQueue* to = (type == ElementType::Item ? OutstandingItems : OutstandingTopics).get();
        if (from) from->Remove(n);
        if (to) to->Add(n, false);
      }
    }
    UpdateLearningParameters(*this, counted(r), +1);
    if (post) LearningNeighbours().PostElementChanged(n);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot change element type for " + ElementCaption(n), &e);
  }
}

void TDatabase::CopyComponentData(std::int32_t source, std::int32_t destination, bool copyTask) {
  try {
    TElementFileScope scope(*this);
    TElementInfo s;
    ReadElementInfo(source, s);
    const std::int32_t reference = s.RefPtr;

    TComponentData set(this);
    std::int32_t position = s.ComponentPtr;
    const bool usable = LoadBlock(set, source, position);
    std::int32_t tasklist = 0, task = 0;
    if (copyTask && s.Type == ElementType::Task) {
      tasklist = set.Parameters.TasklistMember;
      // The copy gets a task entry of its own in the source's list, since sharing the source's
      // entry would tie one task to two elements.
      task = ElementNeighbours().AddTask(*this, tasklist, destination);
    }

    TElementInfo d;
    ReadElementInfo(destination, d);
    {
      // The destination's old members lose it as a user before the new set is registered; its old
      // block is read for this purpose alone.
      TComponentData old(this);
      std::int32_t at = d.ComponentPtr;
      LoadBlock(old, destination, at);
      old.RemoveUsers();
    }

    set.ElementNo = destination;
    // A link the source already carries is kept; otherwise the copy points back to its source.
    if (set.Parameters.Hyperlink == 0) set.Parameters.Hyperlink = source;
    set.ClearReadPoint();
    // The users are registered with the list number in place but the task entry at 0; the entry
    // made above is filled in afterwards. Without a copied task both numbers stay 0.
    set.Parameters.TaskEntry = 0;
    set.Parameters.TasklistMember = tasklist;
    set.AddUsers();
    set.Parameters.TaskEntry = task;

    if (!usable) {
      d.ComponentPtr = -1;
    } else {
      std::int32_t at = d.ComponentPtr;
      std::uint16_t allotted = d.MaxCompSize;
      // The save may change the position and the allotted size, so it works on copies, which reach
      // the record only on success.
      if (set.SaveToBuffer(destination, "", at, allotted)) {
        d.ComponentPtr = at;
        d.MaxCompSize = allotted;
      }
    }
    d.Ordinal = s.Ordinal;
    d.ForgettingIndex = s.ForgettingIndex;
    d.TempPtr = s.TempPtr;
    // The A-factor depends on the type, as the conversion in ChangeElementType shows, so it is
    // copied only between elements of the same type.
    if (d.Type == s.Type) d.AFactor = s.AFactor;
    if (d.TempPtr > 0) {
      std::int32_t t = d.TempPtr;
      Templates(*this).AddUser(t, destination);
    }
    WriteElementInfo(destination, d);
    // Comes after the record is written, because d still carries the reference it was read with.
    SetElementReference(destination, reference);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot copy element component data\r\nSource=" + Num(source) + "\r\n" + "Destin=" +
                               Num(destination),
                           &e);
  }
}

// Chooses the layout by the number of answers left after compacting: one gives a question and
// answer, two or more a multiple choice test, none an article. The texts are taken by value, as
// they are compacted and swapped here.
void TDatabase::LoadImportedComponentData(std::int32_t n, TItemTexts texts) {
  try {
    CompactItemTexts(texts);
    TComponentData set(this);
    const auto empty = [&] {
      set.Clear();
      set.ElementNo = n;
      set.ResetParameters(true);
    };
    empty();
    int q = 1;
    const int c = texts.Count;
    // The layout of the element shown in the element window, when the import takes it as its template.
    const auto loadShown = [&](bool multipleChoice, int& choices) {
      std::int32_t slot = -1;
      if (!ElementNeighbours().ImportShownTemplate(multipleChoice, slot, choices) || slot < 0) return false;
      const bool usable = LoadBlock(set, 0, slot);
      set.ElementNo = n;
      return usable;
    };
    if (c == 1) {
      int a = 0, choices = 0;
      if (loadShown(false, choices)) set.FindQuestionAndAnswer(q, a);
      // Since q starts at 1, an answer number still at 0 is what shows that the shown layout was
      // refused or unusable. The standard layout then has the question in component 1 and the
      // answer in 2.
      if (q == 0 || a == 0) {
        empty();
        set.SetItemTemplate();
        q = 1;
        a = 2;
      }
      set.AddUsers();
      set.SetComponentText(a, texts.Answers[0]);
    } else if (c >= 2) {
      int shownChoices = 0;
      // A shown layout with fewer choices than answers would leave answers without a place, so a
      // fresh one for c choices replaces it. The count is checked again below on the loaded set
      // itself.
      if (!loadShown(true, shownChoices) || shownChoices < c) {
        empty();
        set.SetMultipleChoiceTemplate(c);
      }
      set.AddUsers();
      int choices = 0;
      set.VerifyMCTTemplate(q, choices);
      if (choices < c) {
        empty();
        set.SetMultipleChoiceTemplate(c);
        q = 1;
      }
      // The right answer arrives first and is swapped to a random place. With c = 4 and right = 2
      // it moves to index 2, which the loop writes to component 4, and right + 2 marks that same
      // component. The mark must follow the loop, which sets 1 on all the choices.
      const int right = Random(c);
      std::swap(texts.Answers[0], texts.Answers[std::size_t(right)]);
      for (int i = 1; i <= c; ++i) {
        set.SetComponentText(i + 1, texts.Answers[std::size_t(i - 1)]);
        set.SetTestElement(i + 1, 1);
      }
      set.SetTestElement(right + 2, 2);
    } else {
      set.SetArticleTemplate();
      set.AddUsers();
    }
    set.SetComponentText(q, texts.Question);
    set.SetModified(true);
    set.Save(n);
    SetElementTemplate(n, ElementNeighbours().ImportItemTemplate(c >= 2));
  } catch (const std::exception& e) {
    ShowErrorWithException("Error loading component data from import texts", &e);
  }
}
