// Named templates and template files without a window: the name question, storing a layout, the
// ".TPL" files and the swap of question and answer.
#include <filesystem>
#include <fstream>

#include "element_window/element_templates.h"
#include "element_window_fixture.h"
#include "foundation/access_level.h"
#include "registries/category_tasklist.h"

namespace fs = std::filesystem;

class ElementTemplatesTest : public ElementWindowTest {
 protected:
  // Turns the output argument of GetComponentText into a return value, so a text can be compared
  // within one expectation.
  std::string Text(TComponentData& set, int n) {
    std::string text;
    set.GetComponentText(n, text);
    return text;
  }
};

TEST_F(ElementTemplatesTest, TemplateFilesRoundTripTheLayoutAndKeepTheElementsPlace) {
  const std::int32_t n = AddItem("capital of France?", "Paris");
  TComponentData source(&db);
  ASSERT_TRUE(source.Load(n));
  // The colour and the coordinates are changed in the loaded set alone and not saved to element n.
  // They can reach the file only if it is written from the set in memory.
  source.Parameters.ElementColor = 0x123456;
  source.SetCoordinates(2, 30, 140, 300, 60);
  // With true the folder is created if it is missing; with false, as in the next test, only its
  // path is returned.
  const std::string folder = TemplateFilesFolder(db, true);
  ASSERT_TRUE(fs::is_directory(folder));
  const std::string file = folder + "/Noname.tpl";
  ASSERT_TRUE(WriteTemplateFile(source, file));

  const std::int32_t target = AddItem("old", "old answer");
  TComponentData loaded(&db);
  loaded.Parameters.CategoryMember = 1;  // the target's own category stays
  ASSERT_TRUE(ReadTemplateFile(loaded, file, target));
  EXPECT_EQ(loaded.ElementNo, target);
  // Reading fills the set but does not save it to the target, so the set has to count as changed.
  EXPECT_TRUE(loaded.Modified);
  ASSERT_EQ(loaded.ComponentNo, source.ComponentNo);
  EXPECT_EQ(loaded.Parameters.ElementColor, 0x123456);
  EXPECT_EQ(loaded.Parameters.CategoryMember, 1);
  EXPECT_EQ(Text(loaded, 1), "capital of France?");
  EXPECT_EQ(Text(loaded, 2), "Paris");
  int l = 0, t = 0, w = 0, h = 0, l2 = 0, t2 = 0, w2 = 0, h2 = 0;
  // Both sets are asked for their coordinates, instead of comparing with the numbers passed in
  // above, so the check covers just what the file must preserve.
  source.GetCoordinates(2, l, t, w, h);
  loaded.GetCoordinates(2, l2, t2, w2, h2);
  EXPECT_EQ(std::vector<int>({l, t, w, h}), std::vector<int>({l2, t2, w2, h2}));
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());

  // Reading and writing failures name the file once.
  TComponentData none(&db);
  EXPECT_FALSE(ReadTemplateFile(none, folder + "/missing.tpl", target));
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Cannot load template from: " + folder + "/missing.tpl"});
  sink.Clear();
  // The folders in this path do not exist, and writing must fail instead of creating them.
  EXPECT_FALSE(WriteTemplateFile(source, folder + "/no/such/folder/x.tpl"));
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Cannot write components text to: " + folder + "/no/such/folder/x.tpl"});
}

TEST_F(ElementTemplatesTest, TheFilesFolderIsFoundWhateverItsCase) {
  const std::string made = TemplateFilesFolder(db, false);
  EXPECT_FALSE(fs::exists(made));  // only looked for
  fs::create_directories(db.BasePath + "/FILES");
  EXPECT_EQ(TemplateFilesFolder(db, true), db.BasePath + "/FILES");
  // Where file names ignore case, "/files" and "/FILES" name one folder, so existing is no proof
  // of a second one. equivalent reports an error for a missing path, which is why exists is asked
  // first.
  EXPECT_FALSE(fs::exists(db.BasePath + "/files") && !fs::equivalent(db.BasePath + "/files", db.BasePath + "/FILES"));
}

// Each case queues its typed names and answers up front, then compares the result and the number
// of questions. For "Classic", "Item" and a cancelled box with two times No, both names are taken,
// each No opens the box again, and the cancel ends with false after 2 questions.
TEST_F(ElementTemplatesTest, TheNameQuestionAsksAgainOnNoAndStopsOnCancel) {
  TRegistry& templates = *db.TemplateRegistry;
  std::string name;
  struct Case {
    std::vector<std::string> typed;  // empty text: the input box cancelled
    std::vector<int> answers;        // to "already exists"
    bool result;
    std::string name;
    int questions;
  };
  const Case cases[] = {
      {{"Fresh"}, {}, true, "Fresh", 0},
      {{"Classic"}, {mrYes}, true, "Classic", 1},
      {{"Classic", "Mine"}, {mrNo}, true, "Mine", 1},
      {{"Classic", "Item", ""}, {mrNo, mrNo}, false, "", 2},
      {{"Classic"}, {mrCancel}, false, "", 1},
      {{""}, {}, false, "", 0},
  };
  for (const Case& c : cases) {
    sink.Clear();
    for (const std::string& t : c.typed) {
      if (t.empty())
        sink.CancelInput();
      else
        sink.AnswerInput(t);
    }
    for (int a : c.answers) sink.Answer(a);
    EXPECT_EQ(AskTemplateName(templates, "proposed", name), c.result) << c.typed[0];
    // The name is compared only on success; after a cancel its content is left open.
    if (c.result) { EXPECT_EQ(name, c.name); }
    ASSERT_FALSE(sink.prompts.empty());
    // A recorded prompt joins the caption, the question and the initial text of the box with bars.
    EXPECT_EQ(sink.prompts[0], "Template Registry|Input template name|proposed");
    EXPECT_EQ(int(sink.Texts(TMsgDlgKind::Question).size()), c.questions) << c.typed[0];
    if (c.questions > 0) { EXPECT_EQ(sink.Texts(TMsgDlgKind::Question)[0], "Template Classic already exists\r\nDo you want to replace?"); }
    // The box after No starts with the name the user typed.
    if (c.typed.size() > 1) { EXPECT_EQ(sink.prompts[1], "Template Registry|Input template name|Classic"); }
  }
  sink.inputs.clear();
  sink.inputCancels.clear();
  sink.answers.clear();
}

TEST_F(ElementTemplatesTest, ANamedTemplateKeepsTheLayoutAndTheElementUsesIt) {
  const std::int32_t n = AddItem("question", "answer");
  TComponentData set(&db);
  ASSERT_TRUE(set.Load(n));
  // The last two arguments say whether the texts are stored along with the layout, and which
  // element is switched to the template. The later call passes 0 and so names no element.
  const std::int32_t member = StoreNamedTemplate(db, set, "My layout", false, n);
  ASSERT_GT(member, 0);
  EXPECT_EQ(db.GetElementTemplate(n), member);
  EXPECT_EQ(db.TemplateRegistry->GetMemberFormat(member), 1);  // an item's layout
  TComponentData layout(&db);
  std::int32_t slot = db.TemplateRegistry->GetFilespaceSlot(member);
  layout.LoadComponentData(0, "", slot);
  ASSERT_EQ(layout.ComponentNo, 2);
  // Item 0 means that the component refers to no text, although the component itself is there.
  EXPECT_EQ(layout.GetTextItem(1), 0);  // without objects: no texts
  // Saving again under the name replaces the member; with objects the texts stay.
  const std::int32_t again = StoreNamedTemplate(db, set, "My layout", true, 0);
  EXPECT_EQ(again, member);
  TComponentData withTexts(&db);
  // The slot is looked up again, because replacing the member may have put its data elsewhere.
  slot = db.TemplateRegistry->GetFilespaceSlot(member);
  withTexts.LoadComponentData(0, "", slot);
  EXPECT_EQ(Text(withTexts, 1), "question");
  // The element shows the same through its template.
  TComponentData own(&db), templ(&db), merged(&db);
  db.MergeTemplateComponents(n, own, templ, merged);
  EXPECT_EQ(Text(merged, 1), "question");
  EXPECT_EQ(Text(merged, 2), "answer");
  // Below full access nothing is stored.
  SetAccessLevel(alLearnOnly);
  // The result 0 means nothing was stored; the search below confirms that no member was left
  // behind under the name.
  EXPECT_EQ(StoreNamedTemplate(db, set, "Other", false, n), 0);
  SetAccessLevel(alFullAccess);
  EXPECT_EQ(db.TemplateRegistry->FindTemplate("Other"), 0);
}

// The type picks the field of the category record: 1 sets the item template and 0 the topic
// template, while 3 is refused. The different members 5 and 6 would reveal a mix-up of the two
// fields.
TEST_F(ElementTemplatesTest, ADefaultTemplateGoesToTheCurrentCategoryForTheType) {
  const std::int32_t category = CollectionSettings.CurrentCategory;
  ASSERT_GE(category, 1);
  ASSERT_TRUE(SetCategoryDefaultTemplate(db, 1, 5));
  ASSERT_TRUE(SetCategoryDefaultTemplate(db, 0, 6));
  EXPECT_FALSE(SetCategoryDefaultTemplate(db, 3, 7));
  TCategoryRecord record;
  std::int32_t p = category;
  GetCategory(*db.CategoryRegistry, p, record);
  EXPECT_EQ(record.ItemTemplate, 5);
  EXPECT_EQ(record.TopicTemplate, 6);
  // Compared with a fresh record, to show that neither accepted call touched the third field.
  EXPECT_EQ(record.TaskTemplate, TCategoryRecord().TaskTemplate);
}

// q and a receive the numbers of the two components found. The swap exchanges their texts, while
// the components keep their numbers, 1 for the question and 2 for the answer.
TEST_F(ElementTemplatesTest, TheSwapNeedsBothSides) {
  TComponentData set(&db);
  set.SetClassicTemplate();
  set.SetComponentText(1, "Q");
  set.SetComponentText(2, "A");
  int q = 0, a = 0;
  ASSERT_EQ(SwapQuestionAndAnswer(set, q, a), TSwapOutcome::Swapped);
  EXPECT_EQ(std::vector<int>({q, a}), std::vector<int>({1, 2}));
  EXPECT_EQ(Text(set, 1), "A");
  EXPECT_EQ(Text(set, 2), "Q");

  // Text only on the question side: nothing changes.
  TComponentData questionOnly(&db);
  questionOnly.SetClassicTemplate();
  questionOnly.SetComponentText(1, "Q");
  questionOnly.DeleteComponent(2);
  // Keeps the number of the text item and not the text, so even replacing it by an equal text
  // would be noticed.
  const std::int32_t before = questionOnly.GetTextItem(1);
  EXPECT_EQ(SwapQuestionAndAnswer(questionOnly, q, a), TSwapOutcome::NoAnswer);
  EXPECT_EQ(questionOnly.GetTextItem(1), before);

  TComponentData empty(&db);
  // A set without components lacks both sides; the question is checked first and names the
  // outcome.
  EXPECT_EQ(SwapQuestionAndAnswer(empty, q, a), TSwapOutcome::NoQuestion);
}
