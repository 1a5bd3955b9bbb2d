// Ordinals, clearing components, records from elsewhere and imported items, on a real collection.
#include <cmath>
#include <cstring>
#include <optional>

#include "collection/organise_fixture.h"
#include "components/element_text.h"
#include "components/naming.h"
#include "registries/category_tasklist.h"
#include "foundation/folder_utils.h"
#include "registries/registry.h"

namespace {

// Adds two helpers to the organising fixture: one fetches an element's record, the other imports a
// question with a single answer.
class Integrating : public OrganiseTest {
protected:
  // Reads the record anew at each call, so a test sees what the collection holds now and not an
  // earlier copy.
  TElementInfo Record(std::int32_t n) {
    TElementInfo r;
    db.ReadElementInfo(n, r);
    return r;
  }
  // The result is the new element's number; tests take a value above 0 as success. The hook is the
  // element the item is placed under, by default element 1.
  std::int32_t QAItem(const std::string& question, const std::string& answer, std::int32_t hook = 1) {
    TCategoryRecord category;
    category.Hook = hook;
    TItemTexts texts;
    // Count must agree with the number of answers filled in below.
    texts.Count = 1;
    texts.Question = question;
    texts.Answers[0] = answer;
    return db.AddQAItem(category, texts);
  }
};

}  // namespace

TEST_F(Integrating, OrdinalsAreWrittenOnlyWhenTheyChange) {
  const std::int32_t e = Add(1);
  db.SetOrdinal(e, 17.25);
  EXPECT_EQ(db.GetOrdinal(e), 17.25);
  // The change counter shows whether a write took place: the second call with 17.25 must leave it
  // at 1.
  EXPECT_EQ(SubsetOperation.Changes, 1);
  db.SetOrdinal(e, 17.25);
  EXPECT_EQ(SubsetOperation.Changes, 1);
  // 0.1 is not held exactly by the stored real: setting it again is still no change.
  db.SetOrdinal(e, 0.1);
  // Comparing the stored value with the full 0.1 would find a difference each time and write
  // again. The counter therefore goes up by one for the two calls.
  db.SetOrdinal(e, 0.1);
  EXPECT_EQ(SubsetOperation.Changes, 2);

  // Both ends of the range, 0 and 1000000, are allowed. Ending with 0 matters: the refused texts
  // that follow are checked to leave exactly that value.
  for (const char* text : {"1000000", "0"}) {
    SetOrdinalText(db, e, text);
    EXPECT_EQ(db.GetOrdinal(e), std::atof(text)) << text;
  }
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
  for (const char* text : {"1000000.5", "-1", "abc", ""}) {
    sink.Clear();
    SetOrdinalText(db, e, text);
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{std::string("Wrong Ordinal ") + text});
    EXPECT_EQ(db.GetOrdinal(e), 0);
  }

  // Blending: (1 - w) x position + w x place in the subset (count + 1 when absent).
  TQueue subset;
  // The subset holds another element first and e second, so e has place 2 and the result is 7.5 +
  // 0.5 = 8. The element outside counts as place 3 and gets 8.25.
  subset.Add(Add(1), true);
  subset.Add(e, true);
  SubsetOperation.BlendWeight = 0.25;
  db.SetBlendedOrdinal(10, e, subset);
  EXPECT_DOUBLE_EQ(db.GetOrdinal(e), 0.75 * 10 + 0.25 * 2);
  const std::int32_t outside = Add(1);
  db.SetBlendedOrdinal(10, outside, subset);
  EXPECT_DOUBLE_EQ(db.GetOrdinal(outside), 0.75 * 10 + 0.25 * 3);
}

TEST_F(Integrating, ImportedItemsAreAppendedPendingWithTheirTexts) {
  const std::int32_t hook = Add(1, ElementType::Topic);
  const std::int32_t before = db.PendingQueue->Count();
  const std::int32_t n = QAItem("Capital of Peru?", "Lima", hook);
  ASSERT_GT(n, 0) << sink.Last();
  EXPECT_EQ(Children(hook), std::vector<std::int32_t>{n});
  EXPECT_TRUE(db.IsItem(n));
  EXPECT_EQ(db.PendingQueue->Count(), before + 1);
  // Queue positions count from 1, so the position equal to Count() is the last one, where a newly
  // imported item belongs.
  EXPECT_EQ(db.PendingQueue->Get(db.PendingQueue->Count()), n);
  std::string q, a;
  db.GetQuestionAnswerTexts(n, q, a);
  EXPECT_EQ(q, "Capital of Peru?");
  EXPECT_EQ(a, "Lima");
  ExpectTreeConsistent();
}

TEST_F(Integrating, ARememberedCategoryIsCheckedAgainOnlyWhenItDiffers) {
  const std::int32_t a = Add(1, ElementType::Topic), b = Add(1, ElementType::Topic);
  // A number well past the last element; the few elements added below do not reach it, so it still
  // names nothing when the broken category uses it.
  const std::int32_t gone = db.ElementCount() + 100;
  TItemTexts texts;
  texts.Count = 1;
  texts.Question = "Q";
  texts.Answers[0] = "A";
  std::optional<TCategoryRecord> verified;
  // The category is taken by reference because adding may mend its hook, and the test looks at the
  // mended value afterwards.
  const auto add = [&](TCategoryRecord& category) {
    const std::int32_t n = db.AddQAItem(category, texts, &verified);
    EXPECT_GT(n, 0) << sink.Last();
    return n;
  };
  TCategoryRecord first;
  first.Hook = a;
  // The second call finds its category equal to the remembered one. Both items still have to end
  // up under the same hook, in the order they were added.
  const std::int32_t a1 = add(first), a2 = add(first);
  EXPECT_EQ(Children(a), (std::vector<std::int32_t>{a1, a2}));
  EXPECT_EQ(verified, first);
  TCategoryRecord second;
  second.Hook = b;
  const std::int32_t b1 = add(second);
  EXPECT_EQ(Children(b), std::vector<std::int32_t>{b1});
  EXPECT_EQ(verified, second);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
  // A category that needs repair is mended and told, and not remembered as sound.
  TCategoryRecord broken;
  broken.Hook = gone;
  const std::int32_t r1 = add(broken);
  EXPECT_NE(broken.Hook, gone);
  // The item goes under the mended hook, not the one asked for. Because nothing is remembered
  // afterwards, the next call with this category has to check it again.
  EXPECT_EQ(db.Parent(r1), broken.Hook);
  EXPECT_FALSE(verified.has_value());
  EXPECT_EQ(sink.shown.size(), 1u);
  ExpectTreeConsistent();
}

TEST_F(Integrating, ClearingComponentsReleasesTheirMembersAndTheBlock) {
  const std::int32_t n = QAItem("Capital of Chile?", "Santiago");
  ASSERT_GT(n, 0);
  ASSERT_NE(Record(n).ComponentPtr, -1);
  std::int32_t member = 0;
  // The member is looked up before the clearing, while the answer still uses it. Afterwards the
  // same number serves to show that its user count has dropped to 0.
  ASSERT_TRUE(db.TextRegistry->FindMemberPosition("Santiago", member));
  EXPECT_GT(db.TextRegistry->GetUserCount(member), 0);
  db.ClearComponentData(n);
  // A ComponentPtr of -1 means that the element has no component block; the size has to go to 0
  // with it.
  EXPECT_EQ(Record(n).ComponentPtr, -1);
  EXPECT_EQ(Record(n).MaxCompSize, 0);
  EXPECT_EQ(db.TextRegistry->GetUserCount(member), 0);
  std::string q, a;
  db.GetQuestionAnswerTexts(n, q, a);
  EXPECT_EQ(q + a, "");

  // The element window's delete of an element with children leaves an empty folder: no block either.
  const std::int32_t folder = QAItem("Capital of Bolivia?", "Sucre");
  Add(folder);
  // The child added above decides the outcome: the element stays as a folder, so its record can
  // still be read, but its components are gone.
  ASSERT_TRUE(db.DeleteElementNode(folder));
  EXPECT_EQ(Record(folder).ComponentPtr, -1);
  EXPECT_EQ(Record(folder).MaxCompSize, 0);
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << sink.Last();
}

TEST_F(Integrating, IntegratedRecordsKeepTheirOwnMembersAndFollowTheirStatus) {
  const std::int32_t n = QAItem("Capital of Ecuador?", "Quito");
  ASSERT_GT(n, 0);
  const TElementInfo own = Record(n);
  const std::int32_t items = db.Header.Items;

  // A memorized topic whose next repetition would fall on day -5: day 1, the interval and the
  // U-Factor stretched alike.
  TElementInfo incoming;
  db.NewElementInfo(incoming, ElementType::Topic);
  incoming.Status = ElementStatus::Memorized;
  incoming.TitlePtr = 999;
  incoming.ComponentPtr = 12345;
  incoming.ComPtr = 77;
  incoming.LastRepetition = -10;
  incoming.Interval = 5;
  incoming.UFactor = 2000;
  incoming.Repetitions = 4;
  db.IntegrateElementInfo(n, incoming);
  TElementInfo r = Record(n);
  EXPECT_EQ(r.Status, ElementStatus::Memorized);
  EXPECT_EQ(r.Type, ElementType::Topic);
  EXPECT_EQ(r.Repetitions, 4);
  // From day -10 to day 1 is 11 days instead of 5. The U-Factor grows by the same 11 / 5 = 2.2,
  // from 2000 to 4400.
  EXPECT_EQ(r.Interval, 11);
  EXPECT_EQ(r.UFactor, 4400);
  EXPECT_EQ(r.TitlePtr, own.TitlePtr);
  EXPECT_EQ(r.ComponentPtr, own.ComponentPtr);
  EXPECT_EQ(r.ComPtr, own.ComPtr);
  // The incoming record turns the item into a topic, so the header's count of items has to go down
  // by one.
  EXPECT_EQ(db.Header.Items, items - 1);
  EXPECT_EQ(db.RepetitionSchedule->Get(n), 1);
  // IndexOf gives 0 for an element that is not in the queue, as positions start at 1.
  EXPECT_EQ(db.PendingQueue->IndexOf(n), 0);

  // Back to pending: off the schedule, at the end of the pending queue.
  incoming.Status = ElementStatus::Pending;
  db.IntegrateElementInfo(n, incoming);
  // A day of 0 means that the element is not on the schedule.
  EXPECT_EQ(db.RepetitionSchedule->Get(n), 0);
  EXPECT_EQ(db.PendingQueue->IndexOf(n), db.PendingQueue->Count());
  EXPECT_TRUE(db.IsPending(n));

  // A deleted record writes nothing.
  incoming.Status = ElementStatus::Deleted;
  db.IntegrateElementInfo(n, incoming);
  // Had the deleted record been written, the element would no longer be pending as the step before
  // left it.
  EXPECT_TRUE(db.IsPending(n));
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << sink.Last();
}

TEST_F(Integrating, FoldersAndSizesGoThroughTheFileUtilities) {
  EXPECT_EQ(db.SecondaryStorageSize(), 0);
  // A file where the subsets folder should be: the user is asked, and a kept file is one clear error.
  std::filesystem::remove_all(db.BasePath + "/subsets");
  WriteBytes(db.BasePath + "/subsets", {1, 2, 3});
  sink.Answer(mrNo);
  // Starts as true, so that the false checked below must have been set by the call.
  bool exists = true;
  db.SubsetsFolder(&exists);
  EXPECT_FALSE(exists);
  // Answering no keeps the file, so two messages come in this order: the question, then the error
  // that the folder cannot be made.
  ASSERT_EQ(sink.shown.size(), 2u);
  EXPECT_EQ(sink.shown[0].text.rfind("Delete obstructing file:", 0), 0u) << sink.shown[0].text;
  EXPECT_EQ(sink.shown[1].text.rfind("Cannot create directory\r\nFile already exists:", 0), 0u) << sink.shown[1].text;
  // The exclusion list of the tree walks applies to the collection's sizes too.
  std::filesystem::create_directories(db.BasePath + "/temp");
  WriteBytes(db.BasePath + "/temp/big.tmp", std::vector<std::uint8_t>(5000));
  // The single file of 5000 bytes is enough to reach the limit. The rest of the working folders is
  // smaller than that, so leaving out temp brings the total below it.
  EXPECT_GE(db.WorkingFoldersSize(), 5000);
  ExclusionList = {db.CollectionFile("\\temp")};
  EXPECT_LT(db.WorkingFoldersSize(), 5000);
  // The list is shared with other code and would go on leaving out folders in later tests.
  ExclusionList.clear();
}

TEST_F(Integrating, ImportedSlotsAreMappedAndTextsWithReferencesRevisited) {
  // A picture of the source collection's slot 7, copied in as a new member.
  const std::string file = dir.File("import/7.png");
  std::filesystem::create_directories(dir.File("import"));
  WriteBytes(file, {1, 2, 3, 4, 5});
  SilentRegistryChanges = true;
  const std::int32_t member = db.ImageRegistry->ImportObject(file, "picture");
  SilentRegistryChanges = false;
  ASSERT_GT(member, 0);
  // The import state is one shared object reached by reference. It is set back to its defaults
  // before and after use, so that neither an earlier nor a later import is mixed with this one.
  TElementTextImport& import = ElementTextImport();
  import = TElementTextImport();
  RenumberSlot(rkImage, member, file);
  EXPECT_TRUE(import.RenumberedSlots.empty()) << "no import renumbers slots";
  import.SlotRenumbering = true;
  RenumberSlot(rkImage, member, file);
  RenumberSlot(rkImage, member, dir.File("import/picture.png"));  // not a slot file: no entry
  // The key is the slot number read from the file name 7.png, and the value is the slot of the new
  // member here. The name picture.png has no number and adds nothing.
  EXPECT_EQ(import.RenumberedSlots, (std::map<std::int32_t, std::int32_t>{{7, db.ImageRegistry->GetFilespaceSlot(member)}}));
  EXPECT_TRUE(import.RevisitSlots.empty());
  import = TElementTextImport();

  // A link counts when an anchor's href begins with one of the two reference words, in double,
  // single or no quotes; the same word later in a web address or in another tag's title does not.
  // For images the page_files folder has to be in the src itself, with either slash, and not in
  // the text around it.
  const struct {
    const char* html;
    bool references;
  } cases[] = {
      {"<img src=\"page_files/a.png\">", true},
      {"<IMG SRC=\"page_files\\a.png\">", true},
      {"<img src=\"a.png\"> in page_files", false},
      {"<a href=\"KorvantisSlotFile=(12)\">file</a>", true},
      {"<A class=x HREF='KorvantisElementNo=(3)'>element</A>", true},
      {"<a href=\"http://example.org/KorvantisSlotFile=(12)\">web</a>", false},
      {"<abbr title=\"KorvantisSlotFile=(1)\">no anchor</abbr>", false},
      // A '>' in a quoted value is the value's.
      {"<a title=\"a>b\" href=\"KorvantisElementNo=(3)\">element</a>", true},
      {"<a title='x > y' href=KorvantisSlotFile=(12)>file</a>", true},
  };
  for (const auto& c : cases) {
    // The length comes from strlen, so the closing zero of the C string does not get into the
    // page.
    WriteBytes(dir.File("page.htm"), std::vector<std::uint8_t>(c.html, c.html + std::strlen(c.html)));
    EXPECT_EQ(FileHasSlotReferences(dir.File("page.htm")), c.references) << c.html;
  }
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(Integrating, ClaimingASlotFreesTheNumbersBelowIt) {
  const std::int32_t highest = db.Header.Filespace;
  bool cancelled = true;
  // Claiming three past the highest slot moves the highest number up by 3. The two numbers skipped
  // join the free list, or they would never be given out.
  ASSERT_TRUE(db.ClaimFilespaceSlot(highest + 3, cancelled));
  EXPECT_FALSE(cancelled);
  EXPECT_EQ(db.Header.Filespace, highest + 3);
  EXPECT_TRUE(db.EmptySlots->Contains(highest + 1));
  EXPECT_TRUE(db.EmptySlots->Contains(highest + 2));
  EXPECT_FALSE(db.EmptySlots->Contains(highest + 3));
  // Taken now, and a free one below can still be claimed.
  EXPECT_FALSE(db.ClaimFilespaceSlot(highest + 3, cancelled));
  // This number lies below the highest and is on the free list, so claiming it takes it off the
  // list.
  EXPECT_TRUE(db.ClaimFilespaceSlot(highest + 1, cancelled));
  EXPECT_FALSE(db.EmptySlots->Contains(highest + 1));
  // The free list on disk agrees.
  TQueue saved;
  // Loaded into a separate queue, so the check looks at the file and not at the list in memory: a
  // claim has to be saved at once.
  saved.LoadFromFile(db.CollectionFile("\\info\\emptyslots.dat"));
  EXPECT_TRUE(saved.Contains(highest + 2));
  EXPECT_FALSE(saved.Contains(highest + 1));
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}
