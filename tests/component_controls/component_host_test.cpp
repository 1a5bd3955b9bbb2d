// The component controls of the element window against a real collection: loading, types and
// geometry, states, editing and saving texts, templates, adding and deleting, the display-time dialog.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QTextDocument>

#include "component_controls/component_host_fixture.h"
#include "components/naming.h"
#include "element_window/ui/component_editor.h"
#include "element_window/ui/display_time_dialog.h"
#include "support/main_window_font.h"
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <stdexcept>

namespace {

// Follows one element from its stored block to widgets and back to nothing. The fixture's five
// components give texts, a picture and shapes, so each kind of control can be compared with what
// MakeElement stored.
TEST_F(ComponentHostTest, LoadingMakesOneControlOfTheTypesKindAtTheComponentsRectangle) {
  const std::int32_t e = MakeElement();
  host->LoadComponents(e, false);
  ASSERT_EQ(host->ComponentCount(), 5);
  EXPECT_EQ(host->LoadedElement(), e);

  auto* question = qobject_cast<TTextLabel*>(host->Control(1));
  ASSERT_NE(question, nullptr);
  // The stored text separates its lines with CR LF, while the label must hold a bare LF.
  EXPECT_EQ(question->text().toStdString(), "What is the capital\nof France?");
  EXPECT_TRUE(question->wordWrap());
  // Plain text keeps Qt from guessing the format, so a stored text that contains tags is shown as
  // it is written.
  EXPECT_EQ(question->textFormat(), Qt::PlainText);
  EXPECT_EQ(question->geometry(), QRect(10, 20, 300, 40));
  auto* image = qobject_cast<TImageView*>(host->Control(3));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Picture().size(), QSize(40, 20));
  // The 40 x 20 picture grows by 5 both ways, since 200/40 and 100/20 agree, and so fills its 200
  // x 100 box without margins.
  EXPECT_EQ(image->TargetRect(), QRect(0, 0, 200, 100)) << "stretched keeping proportions";
  auto* rect = qobject_cast<TShapeControl*>(host->Control(4));
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->Type, ctRect);
  // MakeElement stored 0x0000FF. The low byte is the red part, so the Qt colour is 255, 0, 0 and
  // not blue.
  EXPECT_EQ(rect->Color, QColor(255, 0, 0));
  auto* line = qobject_cast<TShapeControl*>(host->Control(5));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->Type, ctDownLine);
  EXPECT_EQ(line->geometry(), QRect(200, 200, 80, 50));
  // The tag leads from a widget back to its component number, so it has to agree with the index
  // under which Control returns that widget.
  for (int n = 1; n <= 5; ++n) EXPECT_EQ(ComponentTag(host->Control(n)), n);
  EXPECT_EQ(host->CurrentComponent, 1);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();

  host->DestroyComponents();
  EXPECT_EQ(host->ComponentCount(), 0);
  // Asking for a control by a number that no longer exists gives null, which lets callers such as
  // Shown test the pointer first.
  EXPECT_EQ(host->Control(1), nullptr);
  EXPECT_EQ(host->LoadedElement(), 0);
}

// A load that fails names the element by its caption (type, number and title), as the window's other
// messages about an element do.
TEST_F(ComponentHostTest, AFailedLoadNamesTheElementByItsCaption) {
  const std::int32_t e = MakeElement();
  // The hook throws while the load is running. The exception must end as a message in the sink; if
  // it left LoadComponents, the test itself would fail.
  host->ElementMode = []() -> int { throw std::runtime_error("no mode"); };
  host->LoadComponents(e, false);
  ASSERT_FALSE(sink.Texts().empty());
  // A result of 0 from rfind with start position 0 means that the message begins with this text.
  // The rest of the message is left open.
  EXPECT_EQ(sink.Texts().front().rfind("Cannot load components for " + ElementCaption(e), 0), 0u) << sink.Texts().front();
  EXPECT_NE(sink.Texts().front().find("Item #" + std::to_string(e)), std::string::npos) << sink.Texts().front();
}

// Component 2 is on the answer side because MakeElement called SetAnswerDisplay(2); the other four
// count as question. The test first asks about the sides, then runs through the modes, then
// changes a display set by hand.
TEST_F(ComponentHostTest, QuestionModesHideTheAnswerAndAnswerModesShowIt) {
  host->LoadComponents(MakeElement(), false);
  EXPECT_TRUE(host->HasAnswerComponents());
  // By side and type: the answer is the one text; the picture and the shapes go with the question.
  EXPECT_TRUE(host->HasQuestionComponents());
  // The argument is a mask with one bit per component type, at the position of the type's number.
  // Several types are joined with |, and one match is enough for true.
  EXPECT_TRUE(host->HasQuestionComponents(1u << ctImage));
  EXPECT_TRUE(host->HasAnswerComponents(1u << ctText));
  EXPECT_FALSE(host->HasAnswerComponents(1u << ctImage | 1u << ctRect));
  EXPECT_FALSE(host->HasQuestionComponents(1u << ctSound | 1u << ctHTML));
  struct Case {
    int mode;
    bool answerShown;
  };
  // The order matters at the end: emDisplay comes last, so component 1 is in display state when
  // its display set is changed below.
  for (Case c : {Case{emQuestion, false}, Case{emAnswer, true}, Case{emResumedQuestion, false},
                 Case{emResumedAnswer, true}, Case{emNextRepetition, true}, Case{emDisplay, true}}) {
    host->ApplyElementModeToComponents(c.mode);
    EXPECT_TRUE(Shown(1)) << c.mode;
    EXPECT_EQ(Shown(2), c.answerShown) << c.mode;
    // The mode becomes the state of the component even where the component is hidden by it.
    EXPECT_EQ(host->ComponentData().GetComponentState(2), c.mode);
  }
  // A display set without the display bit hides a displayed component at once.
  host->AskDisplayTime = [](std::uint8_t, const std::string& caption) {
    // The hook stands in for the dialog. It returns 0xFB, binary 1111 1011, which lacks only bit
    // 2, the one for display.
    EXPECT_EQ(caption, "Display at");
    return std::uint8_t(0xFB);
  };
  host->ChangeDisplayTime(1);
  EXPECT_FALSE(Shown(1));
  EXPECT_EQ(host->ComponentData().GetDisplayAt(1), 0xFB);
  // When a component is shown belongs to the look that a template shares, not to the element's own
  // content, and the flag tells the save which of them changed.
  EXPECT_TRUE(modified & msTemplateLook);
}

// The display set chosen for a sound becomes the collection's setting for new sounds, which the next
// sound drawn takes.
TEST_F(ComponentHostTest, ASoundsDisplaySetIsTheCollectionsDefaultForNewSounds) {
  const std::int32_t e = MakeElement();
  host->LoadComponents(e, false);
  ASSERT_TRUE(host->AddComponentRecord(10, 200, 200, 60, ctSound));
  // Records are appended, so the count after adding is also the number of the new component, here
  // 6 after the five of MakeElement.
  const int sound = host->ComponentData().ComponentNo;
  host->AskDisplayTime = [](std::uint8_t, const std::string&) { return std::uint8_t(0x1F); };
  host->ChangeDisplayTime(sound);
  // One call has two effects: it changes this sound's own set and stores the same set in the
  // collection.
  EXPECT_EQ(db.SoundDisplayAt, 0x1F);
  ASSERT_TRUE(host->AddComponentRecord(10, 300, 200, 60, ctSound));
  const int next = host->ComponentData().ComponentNo;
  // The defaults are a step of their own after the record is added. The new sound must get 0x1F
  // from the collection, as AskDisplayTime is not set off by a second ChangeDisplayTime call.
  host->ApplyNewComponentDefaults(next, ctSound);
  EXPECT_EQ(host->ComponentData().GetDisplayAt(next), 0x1F);
}

// An edit passes through three places: the editor's memo, the component data in memory after
// SaveEditors, and the stored block after WriteComponentData. The checks between the steps make
// sure that none of them runs ahead.
TEST_F(ComponentHostTest, AnEditedTextIsSavedIntoANewTextMemberAndWrittenToTheBlock) {
  const std::int32_t e = MakeElement();
  host->LoadComponents(e, false);
  host->SetComponentState(2, emEditing);
  TComponentEditor* editor = host->Editor(2);
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(editor->Memo, nullptr);
  EXPECT_EQ(editor->Memo->toPlainText().toStdString(), "Paris");
  EXPECT_TRUE(editor->isVisibleTo(host->Canvas()));
  // The frame is 3 pixels wide on each side, so the box 10, 80, 300, 40 gives a frame at 7, 77 of
  // size 306 x 46.
  EXPECT_EQ(editor->geometry(), QRect(10 - 3, 80 - 3, 306, 46)) << "the frame around the component";

  editor->Memo->selectAll();
  // With the whole text selected, the insertion replaces "Paris" instead of adding to it.
  editor->Memo->insertPlainText("Paris\non the Seine");  // as typed
  host->SaveEditors();
  EXPECT_TRUE(modified & msOwnData);
  // The memo's LF has become CR LF on the way into the text member.
  EXPECT_EQ(host->GetComponentText(2), "Paris\r\non the Seine");
  TComponentData before(&db);
  before.Load(e);
  // SaveEditors gave the component another text member in memory only. The block read from the
  // collection still refers to the old one.
  EXPECT_NE(before.GetTextItem(2), host->ComponentData().GetTextItem(2)) << "the block is written by the save";

  TSaveRoute route;
  route.Element = e;
  // The route says which parts the write may touch. Only the element's own block is chosen here,
  // as the element has no template.
  route.WriteOwn = true;
  host->WriteComponentData(route);
  EXPECT_EQ(StoredText(e, 2), "Paris\r\non the Seine");
  // Leaving editing shows the new text in the label.
  host->SetComponentState(2, emDisplay);
  // Leaving editing hides the editor but keeps the object; the same pointer is used again below
  // when editing resumes.
  EXPECT_FALSE(editor->isVisibleTo(host->Canvas()));
  EXPECT_EQ(qobject_cast<TTextLabel*>(host->Control(2))->text().toStdString(), "Paris\non the Seine");
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();

  // A text cleared by the user leaves the component without a text member, and no error.
  host->SetComponentState(2, emEditing);
  editor->Memo->selectAll();
  editor->Memo->insertPlainText("");
  // Cleared so that the flag checked next can only come from emptying the text, not from the
  // earlier edit.
  modified = 0;
  host->SaveEditors();
  EXPECT_TRUE(modified & msOwnData);
  // Item number 0 means no text member. An empty text is stored that way and not as a member with
  // empty content.
  EXPECT_EQ(host->ComponentData().GetTextItem(2), 0);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// Two barriers are tested for each level: SaveEditors must not take over typed text, and
// WriteComponentData must not store data changed in memory.
TEST_F(ComponentHostTest, ReadOnlyAndLearnOnlyAccessNeverWriteComponentData) {
  for (TAccessLevel level : {alReadOnly, alLearnOnly}) {
    const std::int32_t e = MakeElement();
    host->LoadComponents(e, false);
    host->SetComponentState(1, emEditing);
    // The level drops after the editor is open, so the refusal has to come from the save and
    // cannot rely on editing having been denied.
    SetAccessLevel(level);
    host->Editor(1)->Memo->insertPlainText("changed");
    host->SaveEditors();
    EXPECT_EQ(host->GetComponentText(1), "What is the capital\r\nof France?") << level;
    // Changes the data directly, past the editors. The change in memory goes through; what counts
    // is that the stored colour stays red, 0x0000FF.
    host->ComponentData().SetColor(4, 0x00FF00);
    TSaveRoute route;
    route.Element = e;
    route.WriteOwn = true;
    host->WriteComponentData(route);
    TComponentData stored(&db);
    stored.Load(e);
    EXPECT_EQ(stored.GetColor(4), 0x0000FF) << level;
    // The next round calls MakeElement, which adds members and saves a block, so full access is
    // given back first.
    SetAccessLevel(alFullAccess);
    host->DestroyComponents();
  }
}

// The second argument of LoadComponents chooses the view: false merges the template's layout with
// the element's content, true shows the element's own block alone.
TEST_F(ComponentHostTest, ATemplatedElementShowsTheTemplatesComponentsAndItsOwnBlockInSourceView) {
  TComponentData layout(&db);
  const std::int32_t t = AddItemTemplate(db, "Two texts", &layout);
  const std::int32_t e = AddElement(1, ElementType::Item);
  TComponentData own(&db);
  own.ElementNo = e;
  ASSERT_TRUE(own.AddComponent(1, ctText));
  // The template supplies the place and look of component 1, and this text is what the merged
  // component 1 must show.
  own.SetComponentText(1, "content");
  ASSERT_TRUE(own.Save(e));
  db.SetElementTemplate(e, t);

  host->LoadComponents(e, false);
  EXPECT_EQ(host->TemplateUsed(), t);
  ASSERT_EQ(host->ComponentCount(), layout.ComponentNo);
  EXPECT_EQ(host->ComponentData().GetComponentType(1), layout.GetComponentType(1));
  EXPECT_EQ(host->GetComponentText(1), "content");
  for (int n = 1; n <= host->ComponentCount(); ++n) EXPECT_NE(host->Control(n), nullptr);

  host->LoadComponents(e, true);
  // Source view ignores the template although it is still assigned, so the one component of the
  // own block is all there is.
  ASSERT_EQ(host->ComponentCount(), 1);
  EXPECT_NE(qobject_cast<TTextLabel*>(host->Control(1)), nullptr);
}

// Two elements share one template. Saving the first one from its merged view must send the text to
// its own block and the moved box to the template; the second element then shows which part went
// where.
TEST_F(ComponentHostTest, SavingATemplatedElementSplitsItsOwnPartFromTheTemplatesLook) {
  const std::int32_t t = AddItemTemplate(db, "Shared look");
  std::array<std::int32_t, 2> elements{};
  for (std::int32_t& e : elements) {
    e = AddElement(1, ElementType::Item);
    TComponentData own(&db);
    own.ElementNo = e;
    ASSERT_TRUE(own.AddComponent(1, ctText));
    own.SetComponentText(1, "content " + std::to_string(e));
    ASSERT_TRUE(own.Save(e));
    db.SetElementTemplate(e, t);
  }
  host->LoadComponents(elements[0], false);
  host->SetComponentState(1, emEditing);
  // The text is the element's own; where the answer lies is the template's look.
  ASSERT_TRUE(host->SetComponentText(1, "new content"));
  host->ComponentData().SetCoordinates(2, 100, 300, 400, 100);
  TSaveRoute route;
  route.Element = elements[0];
  // The loaded data is the merged set, so OwnFromTemplateContent goes with WriteOwn: the own part
  // has to be taken out of it before it is written.
  route.WriteOwn = route.OwnFromTemplateContent = true;
  route.WriteTemplate = true;
  route.TemplateMember = t;
  host->WriteComponentData(route);

  TComponentData own(&db);
  own.Load(elements[0]);
  // The merged view had the answer as component 2 as well. Writing it into the own block would
  // turn template layout into element content.
  EXPECT_EQ(own.ComponentNo, 1) << "the own block keeps the element's part only";
  std::string text;
  own.GetComponentText(1, text);
  EXPECT_EQ(text, "new content");
  TComponentData mine(&db), templ(&db), merged(&db);
  // Merges afresh from the collection for the element that was not loaded, so a new box here can
  // only have come through the template.
  db.MergeTemplateComponents(elements[1], mine, templ, merged);
  int left, top, width, height;
  merged.GetCoordinates(2, left, top, width, height);
  EXPECT_EQ(std::vector<int>({left, top, width, height}), std::vector<int>({100, 300, 400, 100}))
      << "the other element shows the template's new look";
  merged.GetComponentText(1, text);
  // The second element keeps its own text, which proves that "new content" did not leak into the
  // template.
  EXPECT_EQ(text, "content " + std::to_string(elements[1]));
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// Three ways of adding meet the same limit of kMaxComponents: a drawn record, a dropped record and
// a new component placed by the host. Each must refuse with a message and leave the count alone.
TEST_F(ComponentHostTest, AnElementHolding100ComponentsTakesNoMore) {
  const std::int32_t e = AddElement(1, ElementType::Item);
  host->LoadComponents(e, false);
  TComponentData& data = host->ComponentData();
  data.ElementNo = e;
  for (int n = 1; n <= kMaxComponents; ++n) ASSERT_TRUE(host->AddComponentRecord(n, n, 10, 10, ctRect)) << n;
  EXPECT_TRUE(sink.shown.empty());
  EXPECT_FALSE(host->AddComponentRecord(0, 0, 10, 10, ctText));
  EXPECT_EQ(sink.Last(), "Too many components");
  // The next refusal gives the same text, so without clearing, the check could pass on the old
  // message.
  sink.Clear();
  // DropComponent returns the new component's number, so 0 stands for a refusal. The record is
  // zero-filled but has the size its type needs.
  EXPECT_EQ(host->DropComponent(ctText, std::vector<std::uint8_t>(ComponentRecordSize(ctText)), 5, 5, 50, 20), 0);
  EXPECT_EQ(sink.Last(), "Too many components");
  sink.Clear();
  EXPECT_FALSE(host->AddNewComponent(ctText, emEditing, 0.4));
  EXPECT_EQ(sink.Last(), "Too many components");
  EXPECT_EQ(data.ComponentNo, kMaxComponents);
}

TEST_F(ComponentHostTest, NewComponentsArePlacedByTheTilingRules) {
  const std::int32_t e = AddElement(1, ElementType::Item);
  host->LoadComponents(e, false);
  host->ComponentData().ElementNo = e;
  // The first component: 96 % of the canvas, cascaded from 12, 8.
  ASSERT_TRUE(host->AddNewComponent(ctText, emEditing, 0.4));
  int l, t, w, h;
  host->ComponentRect(1, l, t, w, h);
  // On the 1000 x 500 canvas 96 % is 960 x 480. The corner is the start 12, 8 moved by one step of
  // 30, 20, which gives 42, 28.
  EXPECT_EQ(std::vector<int>({l, t, w, h}), std::vector<int>({42, 28, 960, 480}));
  EXPECT_EQ(host->ComponentData().GetComponentState(1), emEditing);
  // The first image beside other components: they are narrowed, the image takes the right half.
  ASSERT_TRUE(host->AddNewComponent(ctImage, emDragging, 0.5));
  host->ComponentRect(1, l, t, w, h);
  // Left and width are halved, 42 to 21 and 960 to 480, while top and height stay as they were.
  EXPECT_EQ(std::vector<int>({l, t, w, h}), std::vector<int>({21, 28, 480, 480}));
  host->ComponentRect(2, l, t, w, h);
  // The right half begins at 500. A margin of 10 on every side leaves 490 less 10 in width and 500
  // less 20 in height.
  EXPECT_EQ(std::vector<int>({l, t, w, h}), std::vector<int>({510, 10, 480, 480}));
  EXPECT_NE(qobject_cast<TImageView*>(host->Control(2)), nullptr);
  // A second image: Cancel adds nothing; No lays it over the first one's area moved by 30, 20.
  sink.Answer(mrCancel);
  EXPECT_FALSE(host->AddNewComponent(ctImage, emDragging, 0.5));
  EXPECT_EQ(host->ComponentCount(), 2);
  sink.Answer(mrNo);
  ASSERT_TRUE(host->AddNewComponent(ctImage, emDragging, 0.5));
  host->ComponentRect(3, l, t, w, h);
  // From 510, 10 the step leads to 540, 30 with the size kept. The right edge at 1020 passes the
  // canvas width of 1000, so this placement is not clamped.
  EXPECT_EQ(std::vector<int>({l, t, w, h}), std::vector<int>({540, 30, 480, 480}));
  EXPECT_EQ(sink.Texts(TMsgDlgKind::Question).back(), "Do you want to tile image components?");
}

TEST_F(ComponentHostTest, DeletingTheLastComponentsAsksToDismissTheElement) {
  host->LoadComponents(MakeElement(), false);
  bool emptied = false;
  host->OnElementEmptied = [&] { emptied = true; };
  // One component deleted after the question; the later controls move down a number.
  QWidget* image = host->Control(3);
  sink.Answer(mrYes);
  host->DeleteComponent(2, true);
  EXPECT_EQ(host->ComponentCount(), 4);
  EXPECT_EQ(host->Control(2), image);
  // The tag must follow the move from 3 to 2, or the widget would still name its old number.
  EXPECT_EQ(ComponentTag(image), 2);
  EXPECT_NE(sink.Texts(TMsgDlgKind::Question).back().find("Delete Text component?"), std::string::npos);
  // All the rest from the check list.
  sink.AnswerChecks("AAAA");
  sink.Answer(mrYes);
  host->MIDeleteAllClick();
  EXPECT_EQ(sink.Texts(TMsgDlgKind::Question).back(), "Delete 4 components?");
  EXPECT_EQ(host->ComponentCount(), 0);
  EXPECT_TRUE(emptied);
}

// Scaled coordinates are stored in ten-thousandths of the canvas, here 1000 x 500 pixels. The test
// covers the conversion both ways, its limits and its rounding, and checks that numbers are not
// converted without need.
TEST_F(ComponentHostTest, ScaledCoordinatesRoundToNearestEvenAndClamp) {
  const std::int32_t e = AddElement(1, ElementType::Item);
  host->LoadComponents(e, false);
  TComponentData& data = host->ComponentData();
  data.ElementNo = e;
  ASSERT_TRUE(host->AddComponentRecord(0, 0, 10, 10, ctRect));
  // Set directly, so the numbers already stored are not converted. That does no harm here, since
  // each case below writes all four anew.
  data.Parameters.Scaled = 1;
  host->ApplyElementModeToComponents(emDisplay);
  ASSERT_NE(host->Control(1), nullptr);
  struct Case {
    std::array<int, 4> pixels;  // asked for
    std::array<int, 4> stored;
    std::array<int, 4> shown;
  };
  // In the first case left 100 becomes 100/1000 of 10000 = 1000, but top 100 becomes 100/500 of
  // 10000 = 2000. In the second, left 3500 would be 35000; it is held at 30000 and so shown at
  // 3000.
  const Case cases[] = {
      {{100, 100, 500, 250}, {1000, 2000, 5000, 5000}, {100, 100, 500, 250}},
      {{3500, 100, 500, 250}, {30000, 2000, 5000, 5000}, {3000, 100, 500, 250}},  // clamped
      {{-3500, 0, 0, 0}, {-30000, 0, 0, 0}, {-3000, 0, 0, 0}},
      {{1, 1, 1, 1}, {10, 20, 10, 20}, {1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    data.SetCoordinates(1, c.pixels[0], c.pixels[1], c.pixels[2], c.pixels[3]);
    const auto record = data.ComponentRecord(1);
    // The record starts with left, top, width and height as signed 16-bit numbers, low byte first.
    // The cast brings back the sign, as in -30000.
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(std::int16_t(record[2 * i] | (record[2 * i + 1] << 8)), c.stored[i]) << c.pixels[0] << " " << i;
    host->RefitComponents();
    EXPECT_EQ(host->Control(1)->geometry(), QRect(c.shown[0], c.shown[1], c.shown[2], c.shown[3]));
  }
  // Ties go to the even neighbour: a width of 5/10000 of 1000 pixels is 0.5 -> 0, 15 is 1.5 -> 2, 25 is
  // 2.5 -> 2.
  std::vector<std::uint8_t> raw(data.ComponentRecord(1).begin(), data.ComponentRecord(1).end());
  for (auto [stored, pixels] : {std::pair{5, 0}, std::pair{15, 2}, std::pair{25, 2}, std::pair{35, 4}}) {
    // Bytes 4 and 5 hold the width. The values tried fit into the low byte, so the high byte is
    // zero.
    raw[4] = std::uint8_t(stored);
    raw[5] = 0;
    TComponentData one(&db);
    one.Parameters.Scaled = 1;
    one.AddComponentRecord(ctRect, raw);
    EXPECT_EQ(one.GetWidth(1), pixels) << stored;
  }
  // Editing and leaving a component that was not moved keeps its stored numbers.
  for (auto [offset, value] : {std::pair{0, 1234}, std::pair{2, 2345}, std::pair{4, 3456}, std::pair{6, 4567}}) {
    raw[offset] = std::uint8_t(value & 0xFF);
    raw[offset + 1] = std::uint8_t(value >> 8);
  }
  const int second = data.AddComponentRecord(ctRect, raw);
  ASSERT_EQ(second, 2);
  modified = 0;
  host->SetComponentState(second, emDragging);
  host->SetComponentState(second, emDisplay);
  const auto kept = data.ComponentRecord(second);
  EXPECT_TRUE(std::equal(raw.begin(), raw.begin() + 8, kept.begin()));
  EXPECT_EQ(modified, 0);
  // Switching the scaling leaves the component where it is on screen.
  data.SetCoordinates(1, 123, 45, 678, 90);
  host->SetScaled(false);
  int l, t, w, h;
  host->ComponentRect(1, l, t, w, h);
  EXPECT_EQ(std::vector<int>({l, t, w, h}), std::vector<int>({123, 45, 678, 90}));
  host->SetScaled(true);
  host->ComponentRect(1, l, t, w, h);
  EXPECT_EQ(std::vector<int>({l, t, w, h}), std::vector<int>({123, 45, 678, 90}));
  EXPECT_TRUE(modified & msOwnData);
}

TEST_F(ComponentHostTest, SetComponentBoundsStoresTheBoxAndPlacesTheControlAndItsFrame) {
  host->LoadComponents(MakeElement(), false);
  const int f = TComponentEditor::kFrameWidth;
  struct Case {
    int state;
    QRect box;
  };
  // The same call has to place a different widget depending on the state: the control itself in
  // display, the frame around it in editing.
  for (const Case& c : {Case{emDisplay, QRect(50, 60, 200, 80)}, Case{emEditing, QRect(40, 70, 220, 90)}}) {
    host->SetComponentState(1, c.state);
    EXPECT_TRUE(host->SetComponentBounds(1, c.box.left(), c.box.top(), c.box.width(), c.box.height()));
    int l, t, w, h;
    host->ComponentData().GetCoordinates(1, l, t, w, h);
    EXPECT_EQ(QRect(l, t, w, h), c.box) << c.state;
    if (c.state == emEditing) {
      ASSERT_NE(host->Editor(1), nullptr);
      // The stored box stays the component's own; only the editor is larger by the frame. With 3
      // pixels the box 40, 70, 220, 90 gives 37, 67, 226, 96.
      EXPECT_EQ(host->Editor(1)->geometry(), c.box.adjusted(-f, -f, f, f)) << "the frame lies around the box";
    } else {
      EXPECT_EQ(host->Control(1)->geometry(), c.box);
    }
    // The same box again changes nothing.
    EXPECT_FALSE(host->SetComponentBounds(1, c.box.left(), c.box.top(), c.box.width(), c.box.height()));
  }
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(ComponentHostTest, SelectionTypesAndClickPlay) {
  EXPECT_EQ(TComponentHost::StepComponentNo(5, 1, 5), 1);
  // The step is a byte in which 255 acts as -1, so going back from 1 wraps round to the last
  // number, 5.
  EXPECT_EQ(TComponentHost::StepComponentNo(1, 255, 5), 5);
  EXPECT_EQ(TComponentHost::StepComponentNo(2, 1, 5), 3);
  EXPECT_EQ(TComponentHost::ToggledElementMode(emDisplay), emEditing);
  EXPECT_EQ(TComponentHost::ToggledElementMode(emEditing), emDragging);
  EXPECT_EQ(TComponentHost::ToggledElementMode(emQuestion), emDisplay);
  host->LoadComponents(MakeElement(), false);
  // Number 0 gives ctNone silently, whereas a number above the count gives ctNone and also reports
  // it.
  EXPECT_EQ(host->GetType(0), ctNone);
  EXPECT_TRUE(sink.shown.empty());
  EXPECT_EQ(host->GetType(9), ctNone);
  EXPECT_NE(sink.Last().find("CompNo>ComponentNo in ElWind.GetType"), std::string::npos);
  // Next from the current component in display state puts it into editing (a text) or dragging.
  host->SetCurrentComponent(2);
  host->SelectNextComponent();
  // The first call stays on component 2, since it was only displayed, and opens it for editing.
  // The second call finds it open, returns it to display and moves on to the image.
  EXPECT_EQ(host->CurrentComponent, 2);
  EXPECT_EQ(host->ComponentData().GetComponentState(2), emEditing);
  host->SelectNextComponent();
  EXPECT_EQ(host->CurrentComponent, 3);
  EXPECT_EQ(host->ComponentData().GetComponentState(2), emDisplay);
  EXPECT_EQ(host->ComponentData().GetComponentState(3), emDragging);
  // Click-to-play accepts only playable components; 0 clears.
  EXPECT_FALSE(TComponentHost::ClickPlayOffered(ctSound));
  host->SetCurrentComponent(1);
  // Component 4 is the rectangle. The refusal must leave the setting at 0.
  sink.AnswerInput("4");
  host->MIClickPlayClick();
  EXPECT_EQ(sink.Last(), "Component 4 cannot be played");
  EXPECT_EQ(host->ComponentData().GetClickPlay(1), 0);
  // Two answers wait for a single click: one that is not a number, then the 0 that clears the
  // setting.
  sink.AnswerInput("x");
  sink.AnswerInput("0");
  host->MIClickPlayClick();
  EXPECT_EQ(host->ClickPlayCaption(1), "P&lay None On Click");
  // The default colour is fixed to the present colour, then given back.
  host->MIDefaultColorClick();
  EXPECT_NE(host->ComponentData().GetColor(1), kNoColor);
  host->MIDefaultColorClick();
  EXPECT_EQ(host->ComponentData().GetColor(1), kNoColor);
}

TEST(DisplayTimeDialog, OkClearAndCancel) {
  TShowTimeDialog dialog;
  // Binary 0101 1100, so bits 2, 3, 4 and 6 are set. CheckBox4, 6, 7 and 8 stand for bits 3, 5, 6
  // and 7, which is why CheckBox6 must be empty.
  dialog.Flags = 0x5C;  // browsing, question, answer, after the answer
  dialog.FormShow();
  // Bits 0 and 1 are not in the set given, yet the box is ticked and locked: the user cannot take
  // editing away.
  EXPECT_TRUE(dialog.AtEditing->isChecked());
  EXPECT_FALSE(dialog.AtEditing->isEnabled());
  EXPECT_TRUE(dialog.AtBrowsing->isChecked());
  EXPECT_TRUE(dialog.CheckBox4->isChecked());
  EXPECT_FALSE(dialog.CheckBox6->isChecked());
  EXPECT_TRUE(dialog.CheckBox7->isChecked());
  dialog.ClearClick();
  dialog.Cancel->click();
  EXPECT_EQ(dialog.Flags, 0x5C) << "Cancel keeps the set given";
  // FormShow fills the boxes from Flags again, which undoes the ticks cleared before Cancel.
  dialog.FormShow();
  dialog.ClearClick();
  dialog.OK->click();
  EXPECT_EQ(dialog.Flags, 3) << "only editing and dragging";
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  dialog.Flags = 0;
  dialog.FormShow();
  dialog.CheckBox8->setChecked(true);
  dialog.OKClick();
  // CheckBox8 gives 0x80, and the fixed bits for editing and dragging add 3, although the set
  // started at 0.
  EXPECT_EQ(dialog.Flags, 0x83);
}

// The dialog the component menu opens speaks in the main window's font, with the caption and set given.
TEST(DisplayTimeDialog, ShownInTheMainWindowsFont) {
  const TLargerMainWindowFont main;
  int pointSize = 0;
  std::string caption;
  // ShowDisplayTimeDialog returns only after the dialog closes, so the timer has to look at and
  // answer it from inside the dialog's own event loop.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // A tick may come while no such dialog is active; the cast then gives null and the next tick
    // tries again.
    if (auto* dialog = qobject_cast<TShowTimeDialog*>(QApplication::activeModalWidget())) {
      pointSize = dialog->font().pointSize();
      caption = dialog->windowTitle().toStdString();
      dialog->CheckBox8->setChecked(true);
      dialog->OK->click();
    }
  });
  poll.start(10);
  const std::uint8_t flags = ShowDisplayTimeDialog(0x07, "Play at");
  poll.stop();
  EXPECT_EQ(pointSize, main.font.pointSize());
  EXPECT_EQ(caption, "Play at");
  // The set given, 0x07, is kept and CheckBox8 adds 0x80.
  EXPECT_EQ(flags, 0x87);
}

}  // namespace
