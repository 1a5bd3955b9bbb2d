// Element titles, comments, references and texts stored through real registries; templates, type
// changes, component copies and imported items.
#include <algorithm>
#include <optional>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "collection/collection_links.h"
#include "collection/learning_queues.h"
#include "collection/learning_statistics.h"
#include "collection/templates.h"
#include "collection_fixture.h"
#include "components/component_data.h"
#include "components/filled_elements.h"
#include "components/component_registry_links.h"
#include "components/naming.h"
#include "foundation/formats.h"
#include "foundation/queue.h"
#include "platform/clock.h"
#include "registries/collection_link.h"
#include "registries/references.h"
#include "registries/registry.h"

namespace {

// 1 root
// +- 2
// +- 3
//    +- 4
//    +- 5
//    +- 6
//    +- 7
const std::vector<std::int32_t> kParents = {0, 0, 1, 1, 3, 3, 3, 3};

class TitlesTemplatesTest : public CollectionTest {
protected:
  // The order matters. The collection is opened first because the link takes its base path, the
  // registries are created before the link table is filled from them, and the in-place scope
  // starts last, when everything it may reach exists.
  void SetUp() override {
    CollectionTest::SetUp();
    ASSERT_TRUE(Open(db, MakeCollection("Physics", kParents)));
    link.basePath = db.BasePath;
    SetRegistryCollection(&link);
    SetProgramFolderForTests(dir.File("program"));
    db.TextRegistry = std::make_shared<TTextRegistry>();
    db.CommentRegistry = std::make_shared<TCommentRegistry>();
    db.FontRegistry = std::make_shared<TFontRegistry>();
    db.ReferenceRegistry = std::make_shared<TReferenceRegistry>();
    db.TemplateRegistry = std::make_shared<TTemplateRegistry>();
    // Kinds for which the database has no registry return null and leave their slot in the link
    // alone.
    for (int kind = 1; kind <= 18; ++kind)
      if (TRegistry* r = db.RegistryOfKind(kind)) link.registries[kind] = r;
    InstallCollectionRegistryLink(&db);
    SetElementNeighbours(&elementWindow);
    SetLearningNeighbours(&learning);
    inPlace.emplace(&db);
  }
  void TearDown() override {
    inPlace.reset();
    SetLearningNeighbours(nullptr);
    SetElementNeighbours(nullptr);
    InstallCollectionRegistryLink(nullptr);
    // The loop takes the addresses of the shared pointers, so reset() releases the database's own
    // references and not copies of them.
    for (auto* r : {&db.TextRegistry, &db.CommentRegistry, &db.FontRegistry, &db.ReferenceRegistry,
                    &db.TemplateRegistry})
      r->reset();
    SetRegistryCollection(nullptr);
    SetProgramFolderForTests("");
    CollectionTest::TearDown();
  }

  // Asking for a display title is not a pure read: for the root it also stores the title on first
  // display, so the place of this call within a test can matter.
  std::string Title(std::int32_t n) {
    std::string t;
    db.GetDisplayTitle(n, t);
    return t;
  }
  // Returns the users in queue order. TQueue counts from 1, hence the loop from 1 to Count()
  // inclusive.
  std::vector<std::int32_t> Users(TRegistry& r, std::int32_t member) {
    TQueue q;
    r.GetUserList(member, q, true, false);
    std::vector<std::int32_t> users;
    for (std::int32_t i = 1; i <= q.Count(); ++i) users.push_back(q.Get(i));
    return users;
  }
  // Gives the record as the reading rules present it, which can differ from the stored bytes. A
  // test about the stored bytes has to read the file itself.
  TElementInfo Record(std::int32_t n) {
    TElementInfo r;
    db.ReadElementInfo(n, r);
    return r;
  }
  // Reads, changes and rewrites the whole record without going through the registries. An element
  // marked Deleted this way therefore stays in the user lists of its title and template, which
  // several tests depend on.
  void Update(std::int32_t n, const std::function<void(TElementInfo&)>& change) {
    TElementInfo r = Record(n);
    change(r);
    db.WriteElementInfo(n, r);
  }
  std::string ComponentText(const TComponentData& set, int c) {
    std::string t;
    // The cast is needed because GetComponentText is not a const member, while callers pass sets
    // they only want to inspect.
    const_cast<TComponentData&>(set).GetComponentText(c, t);
    return t;
  }
  // Gives element n its own components: the built-in item layout with a question and an answer.
  void GiveItemComponents(std::int32_t n, const std::string& q, const std::string& a) {
    // A failed assertion in here ends the helper but not the calling test, which then goes on with
    // an element that lacks its components.
    TComponentData set(&db);
    set.ElementNo = n;
    set.SetItemTemplate();
    set.SetComponentText(1, q);
    set.SetComponentText(2, a);
    ASSERT_TRUE(set.Save(n));
  }
  TDatabase db;
  TStandaloneCollectionLink link;
  TStandInElementNeighbours elementWindow;
  TStandInLearningNeighbours learning;
  // Optional, so that the scope can begin after SetUp has built the registries and end before
  // TearDown releases them, instead of living as long as the fixture.
  std::optional<TCollectionObjectScope> inPlace;
};

using Titles = TitlesTemplatesTest;
using Templates = TitlesTemplatesTest;

}  // namespace

TEST_F(Titles, DisplayTitlesFallBackToDefaultsAndTheRootKeepsTheCollectionName) {
  EXPECT_EQ(Title(2), "#2 (Physics)");
  EXPECT_EQ(db.GetTitleMember(2), 0) << "a default title is not stored";
  // This has to come before the first display of element 1, since that display stores the title
  // and the member would no longer be 0.
  EXPECT_EQ(db.GetTitleMember(1), 0);
  EXPECT_EQ(Title(1), "Physics");
  const std::int32_t root = db.GetTitleMember(1);
  ASSERT_GT(root, 0) << "the root's title is stored on first display";
  EXPECT_EQ(Users(*db.TextRegistry, root), std::vector<std::int32_t>{1});

  Update(4, [](TElementInfo& r) { r.Status = ElementStatus::Deleted; });
  EXPECT_EQ(Title(4), ".. (deleted) ..");
  // A deleted element answers -1, which keeps it apart from a live element without a stored title,
  // which answers 0.
  EXPECT_EQ(db.GetTitleMember(4), -1);
  std::string stored;
  // GetTitle gives an empty text where the display title gives the deleted mark, so the mark is
  // never mistaken for a stored title.
  db.GetTitle(4, false, stored);
  EXPECT_EQ(stored, "");

  EXPECT_EQ(Title(0), "");
  // Comparing the whole list also proves that none of the earlier calls, including those on the
  // deleted element, showed a message.
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"ElementNo=0 at GetTitle"});
}

// The registry windows list the users of a member by the collection's display titles: a title, the
// default title, the deleted mark, and for a number beyond the collection its caption.
TEST_F(Titles, TheUsersOfAMemberAreListedByTheirDisplayTitles) {
  db.SetElementTitle(2, "Newton's laws");
  db.SetElementTitle(5, "Newton's laws");
  const std::int32_t m = db.GetTitleMember(2);
  ASSERT_GT(m, 0);
  Update(5, [](TElementInfo& r) { r.Status = ElementStatus::Deleted; });
  // AddUser gets a scratch variable that is set again before the second call, so m keeps the
  // member number that ListUsers is asked about.
  std::int32_t p = m;
  // Element 6 becomes a user in the registry while its own record has no title. It is therefore
  // listed by its default title and not by the text of the member.
  db.TextRegistry->AddUser(p, 6);
  p = m;
  // The collection has seven elements, so 40 stands for a user number that no record backs.
  db.TextRegistry->AddUser(p, 40);
  TCollectionRegistryLink collection(db);
  // Listing by display title needs a link that knows the database. The fixture's link is put back
  // straight after the call, before this local one goes out of scope.
  SetRegistryCollection(&collection);
  std::vector<std::pair<std::string, std::int32_t>> list;
  db.TextRegistry->ListUsers(m, list, false);
  SetRegistryCollection(&link);
  EXPECT_EQ(list, (std::vector<std::pair<std::string, std::int32_t>>{{"Newton's laws", 2},
                                                                     {".. (deleted) ..", 5},
                                                                     {"#6 (Physics)", 6},
                                                                     {CollectionNeighbours().ElementCaption(40), 40}}));
}

TEST_F(Titles, TitlesAreSharedSingleLineMembersOfTheTextRegistry) {
  db.SetElementTitle(2, "Newton's\r\nlaws");
  const std::int32_t m = db.GetTitleMember(2);
  ASSERT_GT(m, 0);
  EXPECT_EQ(Title(2).find('\n'), std::string::npos);
  EXPECT_EQ(Title(2).find('\r'), std::string::npos);
  // The text read back is already on one line, so it matches the stored member exactly. Passing
  // the original text with its line break would test the cleaning again and not the sharing.
  db.SetElementTitle(4, Title(2));
  EXPECT_EQ(db.GetTitleMember(4), m) << "an equal title reuses the member";
  EXPECT_EQ(Users(*db.TextRegistry, m), (std::vector<std::int32_t>{2, 4}));

  // A new title must take the element off the user list of the old member, otherwise that member
  // would seem to be in use by 4 for good.
  db.SetElementTitle(4, "Optics");
  EXPECT_EQ(Users(*db.TextRegistry, m), std::vector<std::int32_t>{2});
  // SetTitle takes a member number where SetElementTitle takes a text, yet it has to keep the user
  // list in step just the same.
  db.SetTitle(5, m);
  EXPECT_EQ(Title(5), Title(2));
  EXPECT_EQ(Users(*db.TextRegistry, m), (std::vector<std::int32_t>{2, 5}));

  TQueue queue;
  // The numbers are deliberately out of order: the titles must come back in queue order, with a
  // default title for 6, which has none stored.
  for (std::int32_t n : {5, 4, 6}) queue.Add(n, true);
  std::vector<std::string> list;
  db.GetTitleList(queue, list);
  EXPECT_EQ(list, (std::vector<std::string>{Title(2), "Optics", "#6 (Physics)"}));
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(Titles, ReplaceableAndAutomaticTitles) {
  struct Case {
    std::int32_t n;
    const char* text;
    bool replaceable, automatic;
  };
  // In this table each replaceable title is also automatic, but not the reverse: an empty title
  // and the "Child: " and "Template: " forms are automatic only. An outline number needs digits
  // and a closing bracket, so "[1a] x" and "[2" fail. The "#12 (...)" form counts only for the
  // element with that number, so the same text is automatic for 12 and an ordinary title for 13.
  for (const Case& c : std::vector<Case>{{5, "[1.2.3] Physics", true, true},
                                         {5, "[...] x", false, false},
                                         {5, "[] x", false, false},
                                         {5, "[1a] x", false, false},
                                         {5, "[2", false, false},
                                         {12, "#12 (Topic)", true, true},
                                         {13, "#12 (Topic)", false, false},
                                         {12, "#12 (Topic (nested))", true, true},
                                         {5, "", false, true},
                                         {5, "Child: Physics", false, true},
                                         {5, "Template: Item", false, true},
                                         {5, "Physics", false, false}}) {
    EXPECT_EQ(db.IsReplaceableTitle(c.n, c.text), c.replaceable) << c.n << " " << c.text;
    EXPECT_EQ(db.IsAutomaticTitle(c.n, c.text), c.automatic) << c.n << " " << c.text;
  }
}

// The parent's title decides the form. Under an outline title such as "[3] Physics" the child gets
// its number and the given text; under a plain title it gets "Child: " and the parent's title, and
// the given text is not used. The root has no parent and keeps its title.
TEST_F(Titles, NewChildrenTakeTheirTitlesFromTheParent) {
  db.SetElementTitle(3, "[3] Physics");
  db.SetChildTitle(4, "Topic");
  EXPECT_EQ(Title(4), "#4 (Topic)");
  db.SetElementTitle(3, "Physics");
  db.SetChildTitle(5, "Topic");
  EXPECT_EQ(Title(5), "Child: Physics");
  db.SetChildTitle(1, "Topic");
  EXPECT_EQ(Title(1), "Physics");
}

TEST_F(Titles, RenumberingTitlesOnlyAutomaticTitles) {
  db.SetElementTitle(5, "My notes");
  db.SetElementTitle(6, "Child: Physics");
  db.RenameFolders(1, 1, "Chapter");
  EXPECT_EQ(Title(2), "[1] Chapter");
  EXPECT_EQ(Title(3), "[2] Chapter");
  EXPECT_EQ(Title(4), "[2.1] Chapter");
  EXPECT_EQ(Title(5), "My notes");
  // Element 5 keeps its own title but still takes up its place in the numbering: as the second
  // child of 3 it would be 2.2, so 6 becomes 2.3 and 7 becomes 2.4.
  EXPECT_EQ(Title(6), "[2.3] Chapter");
  EXPECT_EQ(Title(7), "[2.4] Chapter");
  // Renumbering again keeps the outline titles, which are automatic themselves.
  db.RenameFolders(1, 3, "Section");
  // The numbers still count from element 1, so 4 remains 2.1, but the new text reaches what lies
  // below 3 and not 3 itself, which keeps "Chapter".
  EXPECT_EQ(Title(4), "[2.1] Section");
  EXPECT_EQ(Title(3), "[2] Chapter");
  std::string number;
  // The outline number is relative to the first argument. Element 6 is the third child of 3, so it
  // is "3" here, where counting from the root made it "2.3".
  db.SetOutlineNumberTitle(3, 6, number, "x");
  EXPECT_EQ(number, "3");
  EXPECT_EQ(Title(6), "[3] x");
}

TEST_F(Titles, CommentsStackNewestFirstAndNeverChangeAnotherElementsComment) {
  db.AddComment(2, "first");
  // Adding the comment that is already there must not stack it a second time, which is why the
  // text below is a single "first".
  db.AddComment(2, "first");
  std::string text;
  std::int32_t m = Record(2).ComPtr;
  ASSERT_GT(m, 0);
  db.CommentRegistry->GetMemberText(m, text);
  EXPECT_EQ(text, "first");
  db.AddComment(2, "second");
  // The member number is read again after each change, since a new text can move the element to
  // another member.
  m = Record(2).ComPtr;
  db.CommentRegistry->GetMemberText(m, text);
  EXPECT_EQ(text, "second\r\n\r\nfirst");  // the registry drops the final line break

  // Two elements with the same comment share its member; a new comment of one leaves the other alone.
  db.AddComment(4, "shared");
  db.AddComment(5, "shared");
  // The sharing is a precondition of what follows: with separate members, leaving 5 alone would
  // prove nothing.
  ASSERT_EQ(Record(4).ComPtr, Record(5).ComPtr);
  db.AddComment(4, "more");
  std::int32_t p4 = Record(4).ComPtr, p5 = Record(5).ComPtr;
  std::string t4, t5;
  db.CommentRegistry->GetMemberText(p4, t4);
  db.CommentRegistry->GetMemberText(p5, t5);
  EXPECT_EQ(t4, "more\r\n\r\nshared");
  EXPECT_EQ(t5, "shared");
  // Element 4 has to leave the shared member when its comment grows, so 5 is the one user left.
  EXPECT_EQ(Users(*db.CommentRegistry, p5), std::vector<std::int32_t>{5});
}

TEST_F(Titles, ReferencesMoveTheElementBetweenReferenceMembers) {
  const std::int32_t a = db.ReferenceRegistry->AddText("#Title: A"), b = db.ReferenceRegistry->AddText("#Title: B");
  db.SetElementReference(2, a);
  db.SetElementReference(4, a);
  EXPECT_EQ(db.GetElementReference(2), a);
  EXPECT_EQ(Users(*db.ReferenceRegistry, a), (std::vector<std::int32_t>{2, 4}));
  // Setting b must both remove 2 from the users of a and add it to those of b. The two lists are
  // checked separately so that a half-done move shows up.
  db.SetElementReference(2, b);
  EXPECT_EQ(Users(*db.ReferenceRegistry, a), std::vector<std::int32_t>{4});
  EXPECT_EQ(Users(*db.ReferenceRegistry, b), std::vector<std::int32_t>{2});
  EXPECT_EQ(db.GetElementReference(0), 0);
}

// A web reference names its import: the plain "Web import" as it is, any other import title quoted after it.
TEST_F(Titles, WebReferencesNameTheirImportAndTheTimeOfIt) {
  // The database holds its registries through a common base type, and GetReference belongs to the
  // reference registry. The reference form of the cast throws if the type differs, so a wrong
  // registry cannot pass unnoticed.
  auto& references = dynamic_cast<TReferenceRegistry&>(*db.ReferenceRegistry);
  const struct {
    const char* source;
    const char* stored;
  } cases[] = {{"Web import", "Web import"}, {"Encyclopedia", "Web import: \"Encyclopedia\""}};
  std::int32_t e = 2;
  for (const auto& c : cases) {
    db.AttachWebReference(e, "Leaf", c.source, "https://example.org/leaf");
    TReference ref;
    std::int32_t member = db.GetElementReference(e);
    ASSERT_GT(member, 0);
    references.GetReference(member, ref);
    EXPECT_EQ(ref.Source, c.stored);
    EXPECT_EQ(ref.Title, "Leaf");
    EXPECT_EQ(ref.Link, "https://example.org/leaf");
    // The expected text comes from the same clock and format, down to the second, so the import
    // and this line have to see the same time.
    EXPECT_EQ(ref.Date, FormatDateTime("mmm dd, yyyy, hh:nn:ss", Now()));
    ++e;
  }
}

TEST_F(Titles, QuestionAndAnswerTextsGoThroughTheElementsOwnComponents) {
  GiveItemComponents(2, "Unit of force?", "newton");
  std::string q, a;
  db.GetQuestionAnswerTexts(2, q, a);
  EXPECT_EQ(q, "Unit of force?");
  EXPECT_EQ(a, "newton");
  elementWindow.displayed = 2;
  db.SetQuestionAnswerTexts(2, "Unit of energy?", "joule");
  EXPECT_EQ(elementWindow.reloads, 2);
  db.GetQuestionAnswerTexts(2, q, a);
  EXPECT_EQ(q, "Unit of energy?");
  EXPECT_EQ(a, "joule");
  // Both start at -1 so that a sum the call leaves unset cannot pass for the expected 0.
  std::int64_t item = -1, other = -1;
  db.ComputeTextSizes(2, 1, item, other);
  // "Unit of energy?" has 15 characters and "joule" has 5. The second argument decides which sum
  // receives the 20: 1 the first, 0 the other.
  EXPECT_EQ(item, 15 + 5);
  EXPECT_EQ(other, 0);
  db.ComputeTextSizes(2, 0, item, other);
  EXPECT_EQ(item, 0);
  EXPECT_EQ(other, 20);

  // q and a still hold the texts of element 2, so the empty result shows that the call clears them
  // and does not merely skip an element without components.
  db.GetQuestionAnswerTexts(4, q, a);  // no components
  EXPECT_EQ(q + a, "");
  db.GetQuestionAnswerTexts(99, q, a);
  EXPECT_EQ(q + a, "");
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(Templates, SettingATemplateMovesUsersAndCountsOnlyChanges) {
  const std::int32_t t = AddItemTemplate(db, "Item"), u = AddItemTemplate(db, "Other");
  db.SetElementTemplate(2, t);
  EXPECT_EQ(db.GetElementTemplate(2), t);
  EXPECT_EQ(Users(*db.TemplateRegistry, t), std::vector<std::int32_t>{2});
  EXPECT_EQ(elementWindow.processed, 1);
  db.SetElementTemplate(2, t);
  // The count stays at 1 because the element already has this template. Without that check,
  // setting it again would cause needless writes and refreshes.
  EXPECT_EQ(elementWindow.processed, 1) << "the same template writes nothing";
  // The window is told about a new template for the element it displays, so 2 has to be the
  // displayed one before the change.
  elementWindow.displayed = 2;
  db.SetElementTemplate(2, u);
  EXPECT_EQ(Users(*db.TemplateRegistry, u), std::vector<std::int32_t>{2});
  EXPECT_EQ(elementWindow.currentTemplate, u);
  Update(2, [](TElementInfo& r) { r.Status = ElementStatus::Deleted; });
  // A deleted element reports no template although this change touched nothing but its status.
  EXPECT_EQ(db.GetElementTemplate(2), 0);
}

TEST_F(Templates, MergedSetsShowTheTemplatesLayoutWithTheElementsContent) {
  const std::int32_t t = AddItemTemplate(db, "Item");
  TComponentData own(&db);
  own.ElementNo = 2;
  // One plain text component against the template's two makes the sources distinguishable: the
  // merged count of 2 and the HTML type can come only from the template, the text "content" only
  // from the element.
  ASSERT_TRUE(own.AddComponent(1, ctText));
  own.SetComponentText(1, "content");
  ASSERT_TRUE(own.Save(2));
  db.SetElementTemplate(2, t);

  TComponentData mine(&db), templ(&db), merged(&db);
  db.MergeTemplateComponents(2, mine, templ, merged);
  EXPECT_EQ(mine.ComponentNo, 1);
  EXPECT_EQ(templ.ComponentNo, 2);
  ASSERT_EQ(merged.ComponentNo, 2);
  EXPECT_EQ(merged.GetComponentType(1), ctHTML);
  EXPECT_EQ(ComponentText(merged, 1), "content");
  EXPECT_EQ(merged.ElementNo, 2);
  // Filling the merged set must not leave it marked as changed, since it is a view of two sources
  // and not an edit of the element.
  EXPECT_FALSE(merged.Modified);

  // An unusable block reads as an empty set; reading writes nothing, so the pointer stays (a compon.dat put
  // back from a backup brings the block back).
  Update(4, [](TElementInfo& r) { r.ComponentPtr = 1 << 20; });
  TComponentData o4(&db), t4(&db), m4(&db);
  db.MergeTemplateComponents(4, o4, t4, m4);
  EXPECT_EQ(o4.ComponentNo, 0);
  EXPECT_EQ(m4.ComponentNo, 0);
  EXPECT_EQ(Record(4).ComponentPtr, 1 << 20);
}

TEST_F(Templates, TemplateOperationsMergeImposeAndSkipUnsuitablePairs) {
  const std::int32_t t = AddItemTemplate(db, "Item");
  GiveItemComponents(2, "q", "a");
  sink.Clear();
  db.ApplyTemplateOperation(2, 0, toMerge);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Cannot merge with empty template"});
  sink.Clear();
  // An item template is not merged into a topic (the root is one).
  const std::int32_t rootBlock = Record(1).ComponentPtr;
  db.ApplyTemplateOperation(1, t, toMerge);
  EXPECT_EQ(Record(1).ComponentPtr, rootBlock);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();

  // The template has to be set first, since the next call passes 0 and so names none itself. The
  // merge above was refused with 0 because the element had no template then.
  db.SetElementTemplate(2, t);
  db.ApplyTemplateOperation(2, 0, toImpose);
  EXPECT_EQ(db.GetElementTemplate(2), 0) << "the layout became the element's own";
  EXPECT_TRUE(Users(*db.TemplateRegistry, t).empty());
  TComponentData own(&db);
  ASSERT_TRUE(own.Load(2));
  ASSERT_EQ(own.ComponentNo, 2);
  EXPECT_EQ(ComponentText(own, 1), "q");
  EXPECT_EQ(ComponentText(own, 2), "a");
  // Saving the imposed layout releases and takes up the same text member. Element 2 must end up on
  // its user list exactly once, neither lost nor doubled.
  std::int32_t q = own.GetTextItem(1);
  EXPECT_EQ(Users(*db.TextRegistry, q), std::vector<std::int32_t>{2}) << "the users end as they began";

  db.ApplyTemplateOperation(2, t, toAppend);
  TComponentData appended(&db);
  ASSERT_TRUE(appended.Load(2));
  // Appending keeps the two components the element has and adds the template's two behind them,
  // giving 4.
  EXPECT_EQ(appended.ComponentNo, 4);
}

TEST_F(Templates, ImposingOrDetachingATemplateVisitsEveryUser) {
  const std::int32_t t = AddItemTemplate(db, "Item");
  for (std::int32_t n : {4, 5, 6}) {
    // Each question carries its element number, so a mix-up of contents between the users of the
    // template would show in the texts.
    GiveItemComponents(n, "q" + std::to_string(n), "a");
    db.SetElementTemplate(n, t);
  }
  Update(6, [](TElementInfo& r) { r.Status = ElementStatus::Deleted; });
  db.ImposeTemplate(t, false);
  EXPECT_EQ(db.GetElementTemplate(4), 0);
  EXPECT_EQ(db.GetElementTemplate(5), 0);
  // The record is read directly because GetElementTemplate answers 0 for a deleted element and
  // would hide that the template is still there.
  EXPECT_EQ(Record(6).TempPtr, t) << "deleted elements are skipped";

  // The first pass cleared the template of 4, so it has to be set again before the other mode has
  // a user to work on.
  db.SetElementTemplate(4, t);
  db.ImposeTemplate(t, true);
  EXPECT_EQ(db.GetElementTemplate(4), 0);
  TComponentData own(&db);
  ASSERT_TRUE(own.Load(4));
  EXPECT_EQ(ComponentText(own, 1), "q4");
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(Templates, ChangingAnItemIntoATopicMovesItsCountsAndQueues) {
  db.OutstandingItems = std::make_unique<TQueue>();
  db.OutstandingTopics = std::make_unique<TQueue>();
  WriteBytes(db.BasePath + "/info/workload.dat", {});
  clock.now += 30;  // a month of learning behind
  // Today is recomputed after the clock has moved and before it is read below. The last repetition
  // is set to today - 5, which needs enough days of learning behind it.
  db.RecomputeToday();
  const std::int16_t today = db.Today();
  Update(2, [&](TElementInfo& r) {
    r.Status = ElementStatus::Memorized;
    r.Repetitions = 2;
    // With the last repetition five days ago and an interval of 3, the element was due two days
    // ago. It therefore belongs in an outstanding queue, and the type change must carry it from
    // the items to the topics.
    r.LastRepetition = std::int16_t(today - 5);
    r.Interval = 3;
    r.AFactor = 3000;
  });
  // The count is set by hand to the six elements besides the root, so that the change of one of
  // them must bring it to exactly 5.
  db.Header.Items = 6;
  UpdateLearningParameters(db, Record(2), +1);  // the header counts the memorized item
  db.OutstandingItems->Add(2, false);
  db.ChangeElementType(2, ElementType::Topic, true, true);
  const TElementInfo r = Record(2);
  EXPECT_EQ(r.Type, ElementType::Topic);
  // The expected value comes from the conversion routine itself, applied to a record of the old
  // type, so the test checks that the conversion is applied once and does not fix its formula.
  EXPECT_EQ(r.AFactor, [] {
    TElementInfo x;
    x.Type = ElementType::Item;
    x.AFactor = 3000;
    ConvertElementAFactor(x, std::uint8_t(ElementType::Topic));
    return x.AFactor;
  }());
  EXPECT_EQ(db.Header.Items, 5);
  EXPECT_FALSE(db.OutstandingItems->Contains(2));
  EXPECT_TRUE(db.OutstandingTopics->Contains(2));
  EXPECT_EQ(learning.elementChanges, 1);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();

  // A task asks before its task goes; No keeps it a task.
  Update(4, [](TElementInfo& r) { r.Type = ElementType::Task; });
  // The answer has to be in place before the call, since the question is asked and answered inside
  // it.
  sink.Answer(mrNo);
  db.ChangeElementType(4, ElementType::Topic, true, false);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Delete associated task?"});
  EXPECT_EQ(Record(4).Type, ElementType::Task);
  EXPECT_EQ(elementWindow.tasksCleared, 0);
  db.ConvertToTask(5);
  EXPECT_EQ(Record(5).Type, ElementType::Task);
  EXPECT_EQ(elementWindow.tasksMade, 1);
}

// The title, the type and the template go into the record as the file holds it: what the reading rules
// hide (the last repetition of an element that is not memorized while nothing is, counts beyond their
// cap) is not written back with them.
TEST_F(Templates, TitleTypeAndTemplateChangesKeepTheRestOfTheStoredRecord) {
  const std::int32_t t = AddItemTemplate(db, "Item");
  const struct {
    const char* name;
    std::function<void()> change;
    std::vector<std::size_t> changedBytes;  // offsets in the record that the change itself sets
  } cases[] = {
      {"title", [&] { db.SetElementTitle(2, "Gravity"); }, {9, 10, 11, 12}},
      {"type", [&] { db.ChangeElementType(2, ElementType::Topic, false, false); }, {0, 29, 30}},
      {"template", [&] { db.SetElementTemplate(2, t); }, {43, 44, 45, 46}},
  };
  // The reading rule about the last repetition applies only while nothing is memorized, so the
  // test would lose its point with any other count.
  ASSERT_EQ(db.Header.Memorized, 0);
  const std::string elinfo = db.BasePath + "/info/elinfo.dat";
  for (const auto& c : cases) {
    // The record is reset for each case because the previous one changed its type or template.
    // Dismissed with a last repetition of 37, and 253 lapses, are values that reading hides or
    // caps, so writing back a record that was read normally would alter them.
    Update(2, [](TElementInfo& r) {
      r.Type = ElementType::Item;
      r.AFactor = 3000;
      r.TempPtr = 0;
      r.Status = ElementStatus::Dismissed;
      r.LastRepetition = 37;
      r.Lapses = 253;
    });
    // Taken after the reset, so that the comparison covers the change under test and nothing else.
    const auto before = FileBytes(elinfo);
    c.change();
    const auto after = FileBytes(elinfo);
    ASSERT_EQ(after.size(), before.size()) << c.name;
    for (std::size_t b = 0; b < kElementInfoSize; ++b) {
      const bool set = std::find(c.changedBytes.begin(), c.changedBytes.end(), b) != c.changedBytes.end();
      if (!set) {
        // Records lie one after another from element 1, so element 2 starts one record size into
        // the file. Bytes that the case lists are skipped and not required to differ; the checks
        // after the loop confirm that the title and the template arrived.
        EXPECT_EQ(after[kElementInfoSize + b], before[kElementInfoSize + b]) << c.name << " byte " << b;
      }
    }
  }
  EXPECT_EQ(Title(2), "Gravity");
  EXPECT_EQ(db.GetElementTemplate(2), t);
}

TEST_F(Templates, CopiesTakeTheSourcesBlockTemplateAndReference) {
  const std::int32_t t = AddItemTemplate(db, "Item");
  const std::int32_t ref = db.ReferenceRegistry->AddText("#Title: Source");
  GiveItemComponents(2, "question", "answer");
  db.SetElementTemplate(2, t);
  db.SetElementReference(2, ref);
  db.CopyComponentData(2, 6, false);
  const TElementInfo d = Record(6);
  EXPECT_GE(d.ComponentPtr, 0);
  EXPECT_EQ(d.TempPtr, t);
  EXPECT_EQ(d.RefPtr, ref);
  EXPECT_EQ(Users(*db.TemplateRegistry, t), (std::vector<std::int32_t>{2, 6}));
  EXPECT_EQ(Users(*db.ReferenceRegistry, ref), (std::vector<std::int32_t>{2, 6}));
  TComponentData copy(&db);
  ASSERT_TRUE(copy.Load(6));
  EXPECT_EQ(copy.Parameters.Hyperlink, 2) << "the copy names its source";
  EXPECT_EQ(ComponentText(copy, 1), "question");
  // The copy uses the same text member as its source and joins its user list, so the text is not
  // stored twice and is not free while either element uses it.
  EXPECT_EQ(Users(*db.TextRegistry, copy.GetTextItem(1)), (std::vector<std::int32_t>{2, 6}));
  EXPECT_EQ(db.GetComponentReference(6), 2);
  EXPECT_FALSE(db.GetArticleData(6)) << "an item is no article";
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(Templates, ImportedMultipleChoiceItemsPutTheRightAnswerAtARandomChoice) {
  TFixedRandom random;
  // 0xC0000000 is three quarters of the 32-bit range, and three quarters of 4 gives 3, the last of
  // the four choices counted from 0.
  random.values = {0xC0000000u};  // Random(4) = 3
  SetRandomSource(&random);
  elementWindow.mcTemplate = AddItemTemplate(db, "Choices");
  TItemTexts texts;
  texts.Question = " Largest planet? ";
  // The right answer comes first. Blank answers are dropped, which leaves four choices and, with
  // the question, the five components expected below.
  texts.Answers = {"Jupiter", "", "Mars", "Venus", "Earth", "", ""};
  db.LoadImportedComponentData(7, texts);
  TComponentData set(&db);
  ASSERT_TRUE(set.Load(7));
  ASSERT_EQ(set.ComponentNo, 5);
  EXPECT_EQ(ComponentText(set, 1), "Largest planet?");
  std::vector<std::string> choices;
  std::vector<int> marks;
  for (int c = 2; c <= 5; ++c) {
    choices.push_back(ComponentText(set, c));
    marks.push_back(set.GetTestElement(c));
  }
  // The right answer trades places with the one at the drawn position: Jupiter goes from 0 to 3
  // and Earth from 3 to 0, while Mars and Venus stay. Its mark of 2 must move along with it, and
  // the wrong choices have 1.
  EXPECT_EQ(choices, (std::vector<std::string>{"Earth", "Mars", "Venus", "Jupiter"}));
  EXPECT_EQ(marks, (std::vector<int>{1, 1, 1, 2}));
  EXPECT_EQ(db.GetElementTemplate(7), elementWindow.mcTemplate);

  TItemTexts item;
  item.Question = "2+2?";
  // With a single answer there is nothing to choose from, so the import must give an ordinary
  // question and answer.
  item.Answers[0] = "4";
  db.LoadImportedComponentData(6, item);
  std::string q, a;
  db.GetQuestionAnswerTexts(6, q, a);
  EXPECT_EQ(q, "2+2?");
  EXPECT_EQ(a, "4");
}
