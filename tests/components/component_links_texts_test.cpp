// Component registry links (user lists kept in the real registries) and component texts.
#include <optional>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "collection/database.h"
#include "collection/fonts.h"
#include "collection/templates.h"
#include "components/collection_link.h"
#include "components/component_data.h"
#include "components/component_registry_links.h"
#include "foundation/access_level.h"
#include "foundation/queue.h"
#include "platform/paths.h"
#include "registries/collection_link.h"
#include "registries/registry.h"
#include "registries/replace_filter.h"
#include "support/scripted_sink.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A collection folder with three element records, real text, font, image, style and category
// registries, and the collection's registry link installed.
class ComponentRegistryTest : public ::testing::Test {
protected:
  // Order matters here: the link is installed first, then the element file and the registries are
  // made, then db is published through InstallCollectionRegistryLink. The scope in inPlace opens
  // last, once db is complete, and TearDown closes it first.
  void SetUp() override {
    base = (dir.path() / "coll").string();
    fs::create_directories(base + "/info");
    link.basePath = base;
    SetRegistryCollection(&link);
    SetProgramFolderForTests((dir.path() / "program").string());
    SetAccessLevel(alFullAccess);
    db.BasePath = base;
    // The temporary stream closes at the end of this statement, so an empty elinfo.dat is on disk
    // before WriteElementInfo puts records 1 to 3 into it.
    std::ofstream(base + "/info/elinfo.dat", std::ios::binary);
    for (int n = 1; n <= 3; ++n) {
      TElementInfo info;
      db.NewElementInfo(info, ElementType::Item);
      db.WriteElementInfo(n, info);
    }
    db.TextRegistry = std::make_shared<TTextRegistry>();
    db.FontRegistry = std::make_shared<TFontRegistry>();
    db.ImageRegistry = std::make_shared<TImageRegistry>();
    db.StyleRegistry = std::make_shared<TStyleRegistry>();
    db.CategoryRegistry = std::make_shared<TCategoryRegistry>();
    // RegistryOfKind gives null for a kind without a registry, and such kinds are skipped. The map
    // keeps raw pointers while db owns the registries, so a test that adds another registry later
    // must enter it in the map itself.
    for (int kind = 1; kind <= 18; ++kind)
      if (TRegistry* r = db.RegistryOfKind(kind)) link.registries[kind] = r;
    InstallCollectionRegistryLink(&db);
    inPlace.emplace(&db);
  }
  // Undoes SetUp from the outside in: the scope and the installed link go before the registries
  // they lead to are released. The last two calls clear process-wide settings, which would
  // otherwise point at this fixture's link and its temporary folder in the next test.
  void TearDown() override {
    inPlace.reset();
    InstallCollectionRegistryLink(nullptr);
    db.TextRegistry.reset();
    db.FontRegistry.reset();
    db.ImageRegistry.reset();
    db.StyleRegistry.reset();
    db.CategoryRegistry.reset();
    SetRegistryCollection(nullptr);
    SetProgramFolderForTests("");
  }

  // Queue positions run from 1 to Count(). Order and repeats are kept, so an element that uses a
  // member twice shows up twice, as {2, 2}.
  static std::vector<std::int32_t> Users(TRegistry& r, std::int32_t member) {
    TQueue q;
    r.GetUserList(member, q, true, false);
    std::vector<std::int32_t> users;
    for (std::int32_t i = 1; i <= q.Count(); ++i) users.push_back(q.Get(i));
    return users;
  }
  // A set of element n with the given component types, unmodified.
  void Fill(TComponentData& set, std::int32_t n, std::initializer_list<std::uint8_t> types) {
    // The element number is set before any member is, because the setters register the set's
    // current ElementNo as the user.
    set.ElementNo = n;
    // ComponentNo + 1 is the next free place, so the types land at 1, 2, 3 in list order. A failed
    // ASSERT_TRUE leaves only this helper, not the test that called it.
    for (std::uint8_t t : types) ASSERT_TRUE(set.AddComponent(set.ComponentNo + 1, t));
    // Adding components marks the set, so the mark is cleared to let a test see whether its own
    // next call sets it.
    set.SetModified(false);
  }
  // Uses one name for both the font record and the registry member, and returns the member number
  // that the font setters take.
  std::int32_t Font(const std::string& name) {
    return db.FontRegistry->AddFont(TFontRecord{name, 0, 0, 10, 0}, name, false);
  }

  TempDir dir;
  ScriptedSink sink;
  TStandaloneCollectionLink link;
  TDatabase db;
  std::string base;
  // Optional so that the scope can begin at the end of SetUp and end at the start of TearDown,
  // rather than live as long as the fixture object.
  std::optional<TCollectionObjectScope> inPlace;
};

using ComponentLinks = ComponentRegistryTest;
using ComponentTexts = ComponentRegistryTest;

// EXPECT_EQ cannot deduce a type from a bare braced list, so None and Just give the expected user
// lists theirs.
std::vector<std::int32_t> None() { return {}; }
std::vector<std::int32_t> Just(std::int32_t n) { return {n}; }

}  // namespace

TEST_F(ComponentLinks, WholeSetsRegisterAndWithdrawTheirElementInTheRegistries) {
  TRegistry& texts = *db.TextRegistry;
  TRegistry& images = *db.ImageRegistry;
  const std::int32_t question = texts.AddText("question"), picture = images.AddText("picture");
  const std::int32_t background = images.AddText("background"), category = db.CategoryRegistry->AddText("Biology");
  const std::int32_t font = Font("Big");
  // Element 2 holds every member (a member without users would go), element 3 gets a copy.
  TComponentData first(&db);
  Fill(first, 2, {ctText, ctImage, ctRect});
  // Element 2 becomes a user of the text, the font and the picture through these setters, since
  // Fill has already set ElementNo to 2.
  first.SetTextItem(1, question, false);
  first.SetFontMember(1, std::uint16_t(font));
  first.SetImageMember(2, picture);
  first.Parameters.BackgroundImage = background;
  first.Parameters.CategoryMember = category;
  // Writing the two Parameters fields registers nobody, so element 2 is added to both members by
  // hand. Without this the lists below would read {3} instead of {2, 3}.
  std::int32_t b = background, c = category;
  images.AddUser(b, 2);
  db.CategoryRegistry->AddUser(c, 2);
  TComponentData set(&db);
  // The true flag copies all Parameters. With false the category would stay the target's own, and
  // AddUsers would have no category to register for element 3.
  set.Assign(first, true);
  set.ElementNo = 3;

  // Assign only copied the numbers; this call enters element 3 once under each member the set
  // refers to: the text, its font, the picture, the background and the category.
  set.AddUsers();
  const std::vector<std::int32_t> both{2, 3};
  EXPECT_EQ(Users(texts, question), both);
  EXPECT_EQ(Users(*db.FontRegistry, font), both);
  EXPECT_EQ(Users(images, picture), both);
  EXPECT_EQ(Users(images, background), both);
  EXPECT_EQ(Users(*db.CategoryRegistry, category), both);

  // Withdraws only the set's own element number. Element 2 stays in all five lists, which also
  // keeps the members from being dropped for want of users.
  set.RemoveUsers();
  for (auto [r, m] : std::vector<std::pair<TRegistry*, std::int32_t>>{
           {&texts, question}, {db.FontRegistry.get(), font}, {&images, picture}, {&images, background},
           {db.CategoryRegistry.get(), category}})
    EXPECT_EQ(Users(*r, m), Just(2)) << r->Name << " #" << m;

  // A template layout belongs to no element and registers nothing.
  set.ElementNo = 0;
  // With ElementNo at 0 there is no element to enter, so the lists stay at {2} although the set
  // still holds the same member numbers.
  set.AddUsers();
  EXPECT_EQ(Users(texts, question), Just(2));
  EXPECT_EQ(Users(images, picture), Just(2));
}

// A setter returns true only if it changed the field. In that case it also marks the set,
// withdraws the element from the old member and adds it to the new one.
TEST_F(ComponentLinks, SettersMoveTheElementBetweenMembersOnlyOnAChange) {
  TRegistry& images = *db.ImageRegistry;
  const std::int32_t a = images.AddText("a"), b = images.AddText("b");
  const std::int32_t style = db.StyleRegistry->AddText("plain");
  TComponentData set(&db);
  Fill(set, 3, {ctImage, ctText, ctHTML});

  EXPECT_TRUE(set.SetImageMember(1, a));
  EXPECT_TRUE(set.Modified);
  EXPECT_EQ(Users(images, a), Just(3));
  // With the mark cleared, a repeat of the same call can be shown to do nothing: it returns false,
  // leaves Modified off, and the list stays {3} rather than growing to {3, 3}.
  set.SetModified(false);
  EXPECT_FALSE(set.SetImageMember(1, a)) << "the same member";
  EXPECT_FALSE(set.Modified);
  EXPECT_EQ(Users(images, a), Just(3));
  // The general setter with rkImage writes the same field as SetImageMember, so both getters then
  // give b. Element 3 moves along: a goes from {3} to empty and b from empty to {3}.
  EXPECT_TRUE(set.SetRegistryMember(1, b, rkImage));
  EXPECT_EQ(Users(images, a), None());
  EXPECT_EQ(Users(images, b), Just(3));
  EXPECT_EQ(set.GetImageMember(1), b);
  EXPECT_EQ(set.GetRegistryMember(1, rkImage), b);

  // A style belongs to HTML only; other kinds and types change nothing.
  EXPECT_FALSE(set.SetStyleMember(2, style));
  // Component 3 is the HTML one and takes the style; the same call on component 2, a Text, was
  // refused just before.
  EXPECT_TRUE(set.SetStyleMember(3, style));
  EXPECT_EQ(Users(*db.StyleRegistry, style), Just(3));
  // Two ways to be refused: component 2 is a Text and has no image field, while component 1 is an
  // image but holds no template member.
  EXPECT_FALSE(set.SetImageMember(2, a));
  EXPECT_FALSE(set.SetRegistryMember(1, a, rkTemplate));
  EXPECT_EQ(set.GetRegistryMember(2, rkImage), 0) << "a Text holds no image";
}

TEST_F(ComponentLinks, ATextWithAnAssociatedFontBringsItsFontExceptToHTML) {
  TRegistry& texts = *db.TextRegistry;
  const std::int32_t font = Font("Serif");
  const std::int32_t t = texts.AddText("styled text");
  texts.SetFilespaceSlot(t, font);  // the text's associated font
  TComponentData set(&db);
  Fill(set, 2, {ctText, ctHTML});

  // The true argument asks for the text's associated font as well. One call therefore fills two
  // fields of component 1 and registers element 2 under both the text and the font.
  EXPECT_TRUE(set.SetTextItem(1, t, true));
  EXPECT_EQ(set.GetFontMember(1), font);
  EXPECT_EQ(set.GetRegistryMember(1, rkFont), font);
  EXPECT_EQ(Users(*db.FontRegistry, font), Just(2));
  EXPECT_EQ(Users(texts, t), Just(2));

  // Read beforehand, because the check is that the font of the HTML component stays whatever it
  // was, not that it has a certain value.
  const std::uint16_t htmlFont = set.GetFontMember(2);
  EXPECT_TRUE(set.SetTextItem(2, t, true));
  EXPECT_EQ(set.GetFontMember(2), htmlFont);
  // The list has one entry per reference, not per element: components 1 and 2 both use the text,
  // so element 2 stands in it twice.
  EXPECT_EQ(Users(texts, t), (std::vector<std::int32_t>{2, 2}));

  // An HTML component's font is not a registry reference of the component.
  ASSERT_TRUE(set.SetFontMember(2, std::uint16_t(font)));
  // The field itself does hold the font, but GetRegistryMember answers 0 for it. The font's list
  // stays at the single entry that came from component 1; a registration here would have made it
  // {2, 2}.
  EXPECT_EQ(set.GetFontMember(2), font);
  EXPECT_EQ(set.GetRegistryMember(2, rkFont), 0);
  EXPECT_EQ(Users(*db.FontRegistry, font), Just(2)) << "HTML fonts register no user";
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(ComponentLinks, SwapsAndClearingLeaveTheUserListsAlone) {
  TRegistry& texts = *db.TextRegistry;
  const std::int32_t x = texts.AddText("x"), y = texts.AddText("y");
  const std::int32_t picture = db.ImageRegistry->AddText("p");
  TComponentData set(&db);
  Fill(set, 2, {ctText, ctSound, ctImage});
  set.SetTextItem(1, x, false);
  set.SetTextItem(2, y, false);  // a Sound's caption
  set.SetImageMember(3, picture);
  // Only the two fields trade places, x and y. Both texts are still used by element 2, so neither
  // user list has to change.
  set.SwapTextItems(1, 2);
  EXPECT_EQ(set.GetTextItem(1), y);
  EXPECT_EQ(set.GetTextItem(2), x);
  EXPECT_EQ(Users(texts, x), Just(2));
  // Sets the fields to 0 without withdrawing the element, so the picture still lists 2. A caller
  // who wants the users gone must call RemoveUsers first, since the member numbers are lost after
  // this.
  set.ClearRegistryMembers();
  EXPECT_EQ(set.GetTextItem(1), 0);
  EXPECT_EQ(set.GetTextItem(2), 0);
  EXPECT_EQ(set.GetImageMember(3), 0);
  EXPECT_EQ(Users(*db.ImageRegistry, picture), Just(2));
}

TEST_F(ComponentLinks, CategoryAndTaskListMoveUsersOnlyWhenAsked) {
  TRegistry& categories = *db.CategoryRegistry;
  const std::int32_t a = categories.AddText("A"), b = categories.AddText("B");
  TComponentData set(&db);
  set.ElementNo = 3;
  set.SetCategory(a, true);
  // With true the element moves: it leaves a, whose list becomes empty, and enters b.
  set.SetCategory(b, true);
  EXPECT_EQ(Users(categories, a), None());
  EXPECT_EQ(Users(categories, b), Just(3));
  // With false only the parameter changes. It now says a while the registry still lists element 3
  // under b, so the caller has to bring the user lists into line.
  set.SetCategory(a, false);
  EXPECT_EQ(set.Parameters.CategoryMember, a);
  EXPECT_EQ(Users(categories, b), Just(3));
}

TEST_F(ComponentLinks, ImportedFontsReuseEqualMembersAndKeepDifferentOnesApart) {
  TRegistry& fonts = *db.FontRegistry;
  const TFontRecord arial{"Arial", 1, 0, 12, 0}, courier{"Courier", 0, 0, 10, 0};
  const std::int32_t heading = fonts.AddFont(arial, "Heading", false);
  TComponentData set(&db);
  std::int32_t member = 0;
  set.ImportFont("Heading", member, arial);
  EXPECT_EQ(member, heading) << "same name, same font";

  member = 0;
  // The name is taken by another font (Arial), so Courier is added under its own description, the
  // text FontRecordText makes of the record, and "Heading" keeps its font.
  set.ImportFont("Heading", member, courier);
  ASSERT_NE(member, 0);
  EXPECT_NE(member, heading);
  std::string name;
  std::int32_t p = member;
  fonts.GetMemberText(p, name);
  EXPECT_EQ(name, FontRecordText(courier));
  // Starts from 0 again, so the number can only come from the lookup. "Heading" still holds Arial,
  // but the description now names an equal Courier, and no second copy is added.
  std::int32_t again = 0;
  set.ImportFont("Heading", again, courier);
  EXPECT_EQ(again, member) << "the description finds the font added before";

  std::int32_t fresh = 0;
  // An unused name gets a member of its own, even though the same Courier record already exists
  // under its description.
  set.ImportFont("Fresh", fresh, courier);
  ASSERT_NE(fresh, 0);
  p = fresh;
  fonts.GetMemberText(p, name);
  EXPECT_EQ(name, "Fresh");
  // A record whose font name is "default" yields no member: the output stays 0.
  std::int32_t none = 0;
  set.ImportFont("Other", none, TFontRecord{"default", 0, 0, 10, 0});
  EXPECT_EQ(none, 0);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(ComponentLinks, TemplateBlocksLiveInTheTemplateMembersSlotFields) {
  // The fixture makes no template registry, so this test adds one to db, which owns it, and to the
  // link's map, which looks it up by kind.
  db.TemplateRegistry = std::make_shared<TTemplateRegistry>();
  link.registries[rkTemplate] = db.TemplateRegistry.get();
  const std::int32_t t = db.TemplateRegistry->AddText("My layout");
  TComponentData layout(&db);
  layout.SetItemTemplate();
  // Saving writes the layout's block and records where it begins in the slot field of member t.
  // That position is all the load below needs to find the block.
  ASSERT_TRUE(layout.SaveAsTemplate(t));
  const std::int32_t position = db.TemplateRegistry->GetFilespaceSlot(t);
  EXPECT_GE(position, 0);
  TComponentData again(&db);
  // Loading gets its own copy of the position, together with element number 0, which stands for a
  // layout that belongs to no element. The two components show that the whole block came back.
  std::int32_t at = position;
  again.LoadComponentData(0, "", at);
  EXPECT_EQ(again.ComponentNo, 2);
  std::int32_t p = 0;
  std::int64_t allotted = 0;
  EXPECT_FALSE(RegistryLink().GetTemplateBlock(t + 5, p, allotted)) << "no such member";
  db.TemplateRegistry.reset();
}

TEST_F(ComponentTexts, TextsAreStoredAsSharedMembersAndReadBack) {
  TComponentData set(&db);
  Fill(set, 2, {ctText, ctText});
  set.SetComponentText(1, "The capital of France?");
  // The same words given to a second component find the member made for the first, so both hold
  // one member number while the user list counts both uses.
  set.SetComponentText(2, "The capital of France?");
  EXPECT_EQ(set.GetTextItem(1), set.GetTextItem(2)) << "an equal text reuses its member";
  std::string text;
  set.GetComponentText(1, text);
  EXPECT_EQ(text, "The capital of France?");
  EXPECT_EQ(Users(*db.TextRegistry, set.GetTextItem(1)), (std::vector<std::int32_t>{2, 2}));
  // The variable still holds the question from the read above, so the empty result shows that
  // component number 0 clears the output instead of leaving it alone.
  set.GetComponentText(0, text);
  EXPECT_EQ(text, "");
  // The text has 22 characters and is counted once per component, 44 in all, even though both
  // share one stored member.
  EXPECT_EQ(set.TotalTextLength(), 2 * 22);
}

// A component number the set does not hold: the text member's own reading says so, once, whichever
// text routine asked for it, and the answer is none.
TEST_F(ComponentTexts, AMissingComponentsTextItemIsReportedOnceByItsReading) {
  TComponentData set(&db);
  Fill(set, 2, {ctText});
  set.SetComponentText(1, "kept");
  // The outputs start as "x", so an empty result proves that the routine cleared them. GetTextItem
  // has no text to give, so its number is turned into a string and "0" counts as none.
  const std::vector<std::pair<const char*, std::function<std::string()>>> reads = {
      {"GetTextItem", [&] { return std::to_string(set.GetTextItem(2)); }},
      {"GetComponentText", [&] { std::string t = "x"; set.GetComponentText(2, t); return t; }},
      {"GetComponentPlainText", [&] { std::string t = "x"; set.GetComponentPlainText(2, t); return t; }},
      {"GetComponentHTML", [&] { std::string t = "x"; set.GetComponentHTML(2, t); return t; }},
  };
  for (const auto& [name, read] : reads) {
    SCOPED_TRACE(name);
    // Cleared for each routine, so that the size check counts the messages of that one read; a
    // routine that reported again on top of the item's reading would show 2.
    sink.Clear();
    const std::string got = read();
    EXPECT_TRUE(got.empty() || got == "0") << got;
    ASSERT_EQ(sink.shown.size(), 1u);
    // rfind with position 0 can match only at the start, which makes this a prefix test: the
    // message may go on after the component number.
    EXPECT_EQ(sink.shown[0].text.rfind("Cannot get text item for Component #2", 0), 0u) << sink.shown[0].text;
  }
}

TEST_F(ComponentTexts, QuestionAndAnswerComeFromTheLayoutsSides) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> types;
    std::vector<std::uint8_t> displayAt;  // 0: the type's default
    std::vector<std::uint8_t> testElement;
    std::string question, answer;
  };
  // Display value 255 shows a text in all states and puts it on the question side, while 0xD0 puts
  // it on the answer side. A spelling pad is the answer even at 255. In the last case all three
  // are at 255 and test element 2 picks t3 as the answer; t2, with value 1, lands on neither side.
  const std::vector<Case> cases = {
      {"one text shown in all states", {ctText}, {255}, {0}, "t1", ""},
      {"question and answer sides", {ctText, ctText}, {255, 0xD0}, {0, 0}, "t1", "t2"},
      {"spelling pad answers", {ctText, ctSpell}, {255, 255}, {0, 0}, "t1", "t2"},
      {"correct option on the question side", {ctText, ctText, ctText}, {255, 255, 255}, {0, 1, 2}, "t1", "t3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TComponentData set(&db);
    set.ElementNo = 2;
    for (std::size_t i = 0; i < c.types.size(); ++i) {
      const int n = int(i) + 1;
      ASSERT_TRUE(set.AddComponent(n, c.types[i]));
      set.SetDisplayAt(n, c.displayAt[i]);
      // A 0 in the table means the component is not a test element, so the field is left as
      // AddComponent made it.
      if (c.testElement[i]) set.SetTestElement(n, c.testElement[i]);
      set.SetComponentText(n, "t" + std::to_string(n));
    }
    std::string q, a;
    set.ExtractQuestionAndAnswer(q, a, false);
    EXPECT_EQ(q, c.question);
    EXPECT_EQ(a, c.answer);
    std::vector<std::string> lines;
    // These flags ask for the question-and-answer form: a line with the element number, then Q and
    // A. An element without an answer gives no lines at all, as in the first case.
    set.GetTexts(lines, false, false, true);
    if (c.answer.empty())
      EXPECT_TRUE(lines.empty());
    else
      EXPECT_EQ(lines, (std::vector<std::string>{"E: 2", "Q: " + c.question, "A: " + c.answer}));
  }
}

// The element's texts for an export: a plain text keeps its lines, a page gives the text between its tags
// as it stands (a paragraph starts a line; other tags, such as a preformatted block's, are dropped).
TEST_F(ComponentTexts, AllTextsKeepPlainLinesAndReadPagesAsTheyShow) {
  TComponentData set(&db);
  Fill(set, 2, {ctText, ctHTML});
  set.SetComponentText(1, "line one\r\nline two");
  set.SetComponentText(2, "<p>It records the\ninterdependencies.</p><pre>ninja\n  -C build</pre>");
  std::vector<std::string> texts;
  set.GetTexts(texts, true, false, false);
  // The whole element is one string: the texts are parted by a line of 30 underscores and the last
  // one ends with a line break. The paragraph that opens the page adds no empty line, and since
  // the pre tag is simply dropped, "ninja" follows the full stop directly. Breaks inside the page
  // stay bare \n.
  EXPECT_EQ(texts, (std::vector<std::string>{"line one\r\nline two\r\n" + std::string(30, '_') +
                                              "\r\nIt records the\ninterdependencies.ninja\n  -C build\r\n"}));
}

TEST_F(ComponentTexts, HTMLModeJoinsPlainLinesAndSetsTheFirstQuestionAndAnswer) {
  TComponentData set(&db);
  Fill(set, 2, {ctText, ctText});
  // Puts component 2 on the answer side first, so that SetQuestionAndAnswer has a place for each
  // of its two texts.
  set.SetAnswerDisplay(2);
  set.SetQuestionAndAnswer("line one\r\nline two", "answer");
  std::string q, a;
  // HTML mode turns the stored \r\n into <br>; the stored text keeps its line break, as the plain
  // reading by ElementTexts shows next.
  set.ExtractQuestionAndAnswer(q, a, true);
  EXPECT_EQ(q, "line one<br>line two");
  EXPECT_EQ(a, "answer");
  std::string all;
  set.ElementTexts(all);
  EXPECT_EQ(all, "line one\r\nline two\r\n" + std::string(30, '_') + "\r\nanswer\r\n");
  // The caption is a title: it shows as text, never as markup.
  TDatabaseCollectionLink titles;
  // The title is written and the page is built while this link is installed. It points at a local
  // object, so it is taken out again before the test can end.
  SetCollectionLink(&titles);
  db.SetElementTitle(2, "F<b>=</b>m & a");
  std::string html;
  set.ElementTextsAsHTML(html);
  SetCollectionLink(nullptr);
  EXPECT_NE(html.find("line one<br>line two<br>______<p>answer"), std::string::npos) << html;
  EXPECT_EQ(html.rfind("<hr><h2>Item #2: F&lt;b&gt;=&lt;/b&gt;m &amp; a</h2>", 0), 0u) << html;

  // Plain texts become HTML with their characters intact.
  set.SetQuestionAndAnswer("Tom & Jerry", "a \"b\"");
  set.ExtractQuestionAndAnswer(q, a, true);
  EXPECT_EQ(q, "Tom &amp; Jerry");
  EXPECT_EQ(a, "a &quot;b&quot;");
  // The same stored texts without HTML mode come back unescaped, so the escaping belongs to the
  // reading and not to the member.
  set.ExtractQuestionAndAnswer(q, a, false);
  EXPECT_EQ(q, "Tom & Jerry");
  set.SetComponentText(1, "x < y & y > z");
  set.ComponentHTML(1, html);
  EXPECT_EQ(html, "x &lt; y &amp; y &gt; z") << "a Text component holds no markup";
}

// While a replace filter is loaded the texts read for showing and exporting come through it; the
// stored members keep their words, and an emptied filter gives them back as they are.
TEST_F(ComponentTexts, ALoadedReplaceFilterShowsInEveryTextRead) {
  const std::string flt = (dir.path() / "capitals.flt").string();
  // One line under [REPLACE] holds the word and its replacement. The stream closes with the
  // statement, so the file is complete when the filter is loaded.
  std::ofstream(flt, std::ios::binary) << "[REPLACE]\r\nParis Lutetia\r\n";
  TComponentData set(&db);
  Fill(set, 2, {ctText, ctText, ctHTML});
  set.SetAnswerDisplay(2);
  set.SetQuestionAndAnswer("Capital: Paris", "Paris");
  set.SetComponentText(3, "<p>Paris <b>is</b> big</p>");
  // Five reads, each with exactly one "Paris" in it, run before, during and after the filter so
  // that the three results can be compared item by item.
  const auto reads = [&] {
    std::string plain, html, page, q, a;
    set.GetComponentPlainText(2, plain);
    set.GetComponentHTML(2, html);
    set.GetComponentPlainText(3, page);
    set.ExtractQuestionAndAnswer(q, a, false);
    return std::vector<std::string>{plain, html, page, q, a};
  };
  EXPECT_EQ(reads(), (std::vector<std::string>{"Paris", "Paris", "Paris is big", "Capital: Paris", "Paris"}));

  ASSERT_TRUE(LoadReplaceFilter(flt)) << sink.Last();
  EXPECT_TRUE(db.ReplaceFilterLoaded);
  EXPECT_EQ(reads(), (std::vector<std::string>{"Lutetia", "Lutetia", "Lutetia is big", "Capital: Lutetia", "Lutetia"}));
  // The five reads above replaced one word each. Those made before loading do not count, and the
  // raw read of the stored member comes after this check.
  EXPECT_EQ(db.ReplaceFilterCount, 5);
  std::string stored;
  set.GetComponentText(2, stored);
  EXPECT_EQ(stored, "Paris") << "the member keeps its text";

  ASSERT_TRUE(PrepareExportFilter(true));  // emptied: nothing loaded
  EXPECT_FALSE(db.ReplaceFilterLoaded);
  EXPECT_EQ(reads(), (std::vector<std::string>{"Paris", "Paris", "Paris is big", "Capital: Paris", "Paris"}));
  // The filter is shared by the whole process, so an empty one is put back for the tests that
  // follow.
  ReplaceFilter() = TReplaceFilter();
}

// A new text and the text it replaces both change the lexicon: it is opened once for the whole change.
TEST_F(ComponentTexts, ATextChangeOpensTheLexiconOnce) {
  // Counts real openings only: openedNow tells whether this very call opened the files, so a
  // nested call that finds them open adds nothing.
  struct TCountedLexicon : TLexiconRegistry {
    int opened = 0;
    void OpenFiles(bool& openedNow) override {
      TLexiconRegistry::OpenFiles(openedNow);
      if (openedNow) ++opened;
    }
  };
  auto lexicon = std::make_shared<TCountedLexicon>();
  db.LexiconRegistry = lexicon;
  link.registries[rkLexicon] = lexicon.get();
  // The text registry reaches the lexicon through this raw pointer, apart from the entries in db
  // and the link, and compileLexicon then makes text changes go on to it.
  static_cast<TTextRegistry&>(*db.TextRegistry).Lexicon = lexicon.get();
  link.compileLexicon = true;
  TComponentData set(&db);
  Fill(set, 2, {ctText});
  set.SetComponentText(1, "alpha beta");
  const std::int32_t old = set.GetTextItem(1);
  ASSERT_EQ(Users(*db.TextRegistry, old), Just(2));
  // The first text has opened the lexicon already, so counting starts afresh for the replacement
  // alone.
  lexicon->opened = 0;
  // Adds a member for the new text and takes the last user from the old one, which is thereby
  // deleted. Both steps change the lexicon, yet they share a single opening.
  set.SetComponentText(1, "gamma delta");
  EXPECT_NE(set.GetTextItem(1), old);
  EXPECT_TRUE(db.TextRegistry->IsDeletedMember(old)) << "its last user gone";
  EXPECT_EQ(lexicon->opened, 1);
  // TearDown knows nothing of the lexicon, so the test takes back each link it made. The raw
  // pointers go before the registry is released.
  link.compileLexicon = false;
  static_cast<TTextRegistry&>(*db.TextRegistry).Lexicon = nullptr;
  link.registries.erase(rkLexicon);
  db.LexiconRegistry.reset();
}

TEST_F(ComponentTexts, TheTitleComponentMatchesTheTitleInItsFirst55Characters) {
  const std::string body(60, 'x');
  // Past "Child: " the title holds 55 x's and then a space, while the text of component 3 goes on
  // with x to 60. The two agree only if the comparison skips the prefix and stops after 55
  // characters; component 1 is an image and component 2 has other words, which leaves 3.
  db.SetElementTitle(2, "Child: " + body.substr(0, 55) + " tail");
  TComponentData set(&db);
  Fill(set, 2, {ctImage, ctText, ctText});
  set.SetComponentText(2, "something else");
  set.SetComponentText(3, body);
  EXPECT_EQ(set.FindTitleComponent(), 3);
  db.SetElementTitle(2, "Plain title");
  // A title that none of the texts matches gives 0, which is no component's number.
  EXPECT_EQ(set.FindTitleComponent(), 0);
}

TEST(ComponentTextsValues, CoordinatesAndBytesAreReadOrReplacedByDefaults) {
  ScriptedSink sink;
  int l = 0, t = 0, w = 0, h = 0;
  TComponentData::ReadCors("(1,2,3,4)", l, t, w, h);
  EXPECT_EQ((std::vector<int>{l, t, w, h}), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_TRUE(sink.shown.empty());
  // Too few numbers, no text, a number out of range and a letter: one bad part replaces all four
  // values with 10, 10, 300, 200, including those that could be read, and gives a single message.
  for (const char* bad : {"(1,2,3)", "", "(1,2,3,40000)", "(a,2,3,4)"}) {
    sink.Clear();
    TComponentData::ReadCors(bad, l, t, w, h);
    EXPECT_EQ((std::vector<int>{l, t, w, h}), (std::vector<int>{10, 10, 300, 200})) << bad;
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Cannot read coordinates"})) << bad;
  }
  sink.Clear();
  std::uint8_t b = 7;
  // 300 does not fit in a byte, so b keeps its 7 and a message is shown. The next call reads "2"
  // without one, which is why the list below has a single entry.
  TComponentData::ReadDisplayAt("300", b);
  EXPECT_EQ(b, 7);
  TComponentData::ReadTestElement("2", b);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Cannot read Display At parameters"}));
}
