// Per-kind behaviour of the component controls: rich texts edited and stored, sounds that start by
// their play set, spelling pads on the page of the next repetition, colours, and the component menu.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <filesystem>

#include "support/open_watch.h"
#include "support/rtf_member.h"
#include "support/temp_dir.h"
#include "component_controls/component_host_fixture.h"
#include "foundation/rtf_reader.h"
#include "foundation/text_files.h"
#include "registries/member_controls.h"
#include "registries/rtf_texts.h"

namespace {

TEST_F(ComponentHostTest, AnEditedRichTextBecomesANewRichTextMember) {
  const std::int32_t e = AddElement(1, ElementType::Item);
  TComponentData set(&db);
  set.ElementNo = e;
  ASSERT_TRUE(set.AddComponent(1, ctRTF));
  const std::int32_t first = AddRtfMember(*db.TextRegistry, PlainTextToRtf("First line\nSecond line"));
  ASSERT_GT(first, 0);
  set.SetTextItem(1, first, false);
  ASSERT_TRUE(set.Save(e));
  host->LoadComponents(e, false);
  auto* rtf = qobject_cast<TRtfView*>(host->Control(1));
  ASSERT_NE(rtf, nullptr);
  EXPECT_TRUE(rtf->isReadOnly());
  EXPECT_EQ(rtf->toPlainText().simplified().toStdString(), "First line Second line");

  host->SetComponentState(1, emEditing);
  EXPECT_FALSE(rtf->isReadOnly());
  QTextCursor cursor(rtf->document());
  cursor.movePosition(QTextCursor::End);
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  cursor.insertText(" and more", bold);
  host->SaveEditors();
  const std::int32_t member = host->ComponentData().GetTextItem(1);
  EXPECT_NE(member, first);
  EXPECT_TRUE(modified & msOwnData);
  const std::string document = db.TextRegistry->ReadRTFDocument(member);
  EXPECT_TRUE(IsRtfText(document)) << document;
  const std::string plain = RtfToPlainText(document);
  EXPECT_EQ(QString::fromStdString(plain).simplified().toStdString(), "First line Second line and more");
  EXPECT_NE(plain.find("\r\n"), std::string::npos) << "two paragraphs";
  TRtfDocument parsed;
  ASSERT_TRUE(ParseRtf(document, parsed));
  ASSERT_EQ(parsed.paragraphs.size(), 2u);
  EXPECT_TRUE(parsed.paragraphs[1].runs.back().format.bold);
  host->SetComponentState(1, emDisplay);
  EXPECT_TRUE(rtf->isReadOnly());
}

TEST_F(ComponentHostTest, SoundsStartByTheirPlaySetAndSpellPadsShowTheAnswerAfterTheGrade) {
  const std::int32_t e = AddElement(1, ElementType::Item);
  TComponentData set(&db);
  set.ElementNo = e;
  ASSERT_TRUE(set.AddComponent(1, ctSound));
  ASSERT_TRUE(set.AddComponent(2, ctSpell));
  set.SetPlayAt(1, 1 << emAnswer);
  set.SetComponentText(2, "colour");
  ASSERT_TRUE(set.Save(e));
  std::vector<int> played;
  host->OnPlayComponent = [&](int n) { played.push_back(n); };
  host->LoadComponents(e, false);
  EXPECT_NE(qobject_cast<TMediaPanel*>(host->Control(1)), nullptr);
  auto* pad = qobject_cast<TSpellMemo*>(host->Control(2));
  ASSERT_NE(pad, nullptr);
  host->ApplyElementModeToComponents(emQuestion);
  EXPECT_TRUE(played.empty());
  EXPECT_TRUE(pad->toPlainText().isEmpty()) << "the learner types the answer";
  host->ApplyElementModeToComponents(emAnswer);
  EXPECT_EQ(played, std::vector<int>{1});
  // After the grade an empty pad shows the correct answer; a typed one keeps what the learner wrote.
  host->ApplyElementModeToComponents(emNextRepetition);
  EXPECT_EQ(pad->toPlainText().toStdString(), "colour");
  pad->setPlainText("color");
  host->ApplyElementModeToComponents(emNextRepetition);
  EXPECT_EQ(pad->toPlainText().toStdString(), "color");
}

// A shape that plays a sound on a click starts the sound; the sound's own hyperlink is its own click's.
TEST_F(ComponentHostTest, AClickThatPlaysAnotherComponentStartsItWithoutFollowingItsLink) {
  const std::int32_t other = AddElement(1, ElementType::Topic);
  const std::int32_t e = AddElement(1, ElementType::Item);
  TComponentData set(&db);
  set.ElementNo = e;
  ASSERT_TRUE(set.AddComponent(1, ctRect));
  ASSERT_TRUE(set.AddComponent(2, ctSound));
  set.SetCoordinates(1, 10, 10, 100, 50);
  set.SetCoordinates(2, 10, 100, 200, 50);
  set.SetClickPlay(1, 2);
  set.SetHyperlink(2, other);
  ASSERT_TRUE(set.Save(e));
  std::vector<int> played;
  std::vector<std::int32_t> followed;
  host->OnPlayComponent = [&](int n) { played.push_back(n); };
  host->OnHyperlink = [&](std::int32_t element) { followed.push_back(element); };
  host->LoadComponents(e, false);
  host->ApplyElementModeToComponents(emDisplay);
  ASSERT_NE(host->Control(1), nullptr);
  QTest::mouseClick(host->Control(1), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(played, std::vector<int>{2});
  EXPECT_TRUE(followed.empty());
}

TEST_F(ComponentHostTest, ColoursAreChosenForTheComponentOrTheElement) {
  host->LoadComponents(MakeElement(), false);
  std::vector<std::int32_t> offered;
  host->AskColor = [&](std::int32_t& color) {
    offered.push_back(color);
    color = 0x123456;
    return true;
  };
  host->SetCurrentComponent(4);
  host->ChooseComponentColor();
  EXPECT_EQ(offered, std::vector<std::int32_t>{0x0000FF}) << "the dialog starts from the component's colour";
  EXPECT_EQ(host->ComponentData().GetColor(4), 0x123456);
  EXPECT_EQ(qobject_cast<TShapeControl*>(host->Control(4))->Color, QColor(0x56, 0x34, 0x12));
  // A transparent label gets its colour back: transparency goes off first.
  host->SetComponentTransparent(1, true);
  EXPECT_TRUE(host->ComponentData().GetTransparent(1));
  EXPECT_FALSE(host->Control(1)->autoFillBackground());
  host->SetComponentColor(1, 0x00FF00, msTemplateLook);
  EXPECT_FALSE(host->ComponentData().GetTransparent(1));
  EXPECT_EQ(host->Control(1)->palette().color(QPalette::Window), QColor(0, 255, 0));
  host->SetComponentColor(1, 0x0000FF, msTemplateLook);
  host->SetComponentColor(1, QColorToComponentColor(host->Canvas()->palette().color(QPalette::Window)), msTemplateLook);
  EXPECT_EQ(host->ComponentData().GetColor(1), kNoColor) << "the canvas's own colour is the default";

  host->CurrentComponent = 0;
  host->ChooseComponentColor();  // no current component: the element's colour
  EXPECT_EQ(host->ComponentData().Parameters.ElementColor, 0x123456);
  EXPECT_EQ(host->Canvas()->palette().color(QPalette::Window), QColor(0x56, 0x34, 0x12));
}

TEST_F(ComponentHostTest, TheComponentMenuOffersWhatTheTypeTakes) {
  struct Case {
    std::uint8_t type;
    bool colour, shape, line, sound, html, deleteFile, clickPlay;
  };
  const Case cases[] = {
      {ctText, true, false, false, false, false, false, true},
      {ctImage, false, false, false, false, false, false, true},
      {ctSound, true, false, false, true, false, true, false},
      {ctRect, true, true, false, false, false, false, true},
      {ctDownLine, true, true, true, false, false, false, false},
      {ctScript, false, false, false, false, false, true, false},
      {ctHTML, false, false, false, false, true, true, false},
      {ctOLE, false, false, false, false, false, true, true},
  };
  for (const Case& c : cases) {
    const TComponentMenuState s = ComponentMenuStateOf(c.type, true, false, true, false);
    EXPECT_EQ(s.ColorItems, c.colour) << int(c.type);
    EXPECT_EQ(s.DefaultColorChecked, c.colour) << int(c.type);
    EXPECT_EQ(s.ShapeMenu, c.shape) << int(c.type);
    EXPECT_EQ(s.LineItems, c.line) << int(c.type);
    EXPECT_EQ(s.SoundMenu, c.sound) << int(c.type);
    EXPECT_EQ(s.HTMLItems, c.html) << int(c.type);
    EXPECT_EQ(s.DeleteFile, c.deleteFile) << int(c.type);
    EXPECT_EQ(s.ClickPlay, c.clickPlay) << int(c.type);
    EXPECT_EQ(s.LinksMenu, c.type != ctDownLine) << int(c.type);
  }
  EXPECT_STREQ(ComponentMenuStateOf(ctVideo, true, false, false, false).SoundMenuCaption, "&Video");
  // Without a current component the menu tells how to add one and does not open.
  host->LoadComponents(MakeElement(), false);
  TComponentMenuState state;
  host->CurrentComponent = 0;
  EXPECT_FALSE(host->ComponentMenuPopup(state));
  EXPECT_EQ(sink.Last(), "To add new compontents use Edit : Component");
  host->SetCurrentComponent(2);
  ASSERT_TRUE(host->ComponentMenuPopup(state));
  EXPECT_TRUE(state.AnswerChecked);
}

}  // namespace

namespace {

TEST_F(ComponentHostTest, NewDataGoesToAnEmptyComponentOrAsTheUserChooses) {
  const std::int32_t e = MakeElement();  // component 3 is an image with a member
  host->LoadComponents(e, false);
  scroll->setWindowTitle("Paris");
  std::string caption;
  bool created = true;
  sink.AnswerChoice(2);  // Cancel
  EXPECT_EQ(host->AskHowToAddData(0, ctImage, 0.4, caption, created), 0);
  EXPECT_EQ(sink.prompts.back(), "How do you want to add data?");
  sink.AnswerChoice(1);  // Overwrite
  EXPECT_EQ(host->AskHowToAddData(0, ctImage, 0.4, caption, created), 3);
  EXPECT_FALSE(created);
  EXPECT_EQ(caption, "picture (1)");
  // Taken as the choice opens: overwriting is the default.
  EXPECT_EQ(host->AskHowToAddData(0, ctImage, 0.4, caption, created), 3);
  EXPECT_FALSE(created);
  EXPECT_EQ(caption, "picture (1)");
  sink.AnswerChoice(0);  // a new component
  sink.Answer(mrNo);     // not tiled with the first image
  const int added = host->AskHowToAddData(0, ctImage, 0.4, caption, created);
  EXPECT_EQ(added, 6);
  EXPECT_TRUE(created);
  EXPECT_EQ(caption, "Paris (Component 6)");
  // The new image has no member yet: it is taken without asking.
  const std::size_t asked = sink.prompts.size();
  EXPECT_EQ(host->AskHowToAddData(0, ctImage, 0.4, caption, created), 6);
  EXPECT_EQ(sink.prompts.size(), asked);
  // Linking a picture to it shows the picture stretched keeping proportions.
  const std::int32_t picture = host->ComponentData().GetImageMember(3);
  host->ComponentData().SetStretch(6, 1);
  host->SetRegistryLink(6, rkImage, picture);
  EXPECT_EQ(host->ComponentData().GetImageMember(6), picture);
  EXPECT_EQ(host->ComponentData().GetStretch(6), 2);
  EXPECT_FALSE(qobject_cast<TImageView*>(host->Control(6))->Picture().isNull());
  EXPECT_TRUE(modified & msOwnData);
}

}  // namespace

namespace {

TEST_F(ComponentHostTest, TheNumberOverlayLabelsEveryComponentAndGivesBackTheMode) {
  host->LoadComponents(MakeElement(), false);
  host->ApplyElementModeToComponents(emQuestion);
  host->ComponentData().SetTestElement(1, 2);
  host->ShowComponentNumbers(true);
  auto* layer = host->Canvas()->findChild<TMarkLayer*>();
  ASSERT_NE(layer, nullptr);
  EXPECT_TRUE(layer->ShowNumbers);
  ASSERT_EQ(layer->Numbers.size(), 5u);
  // The text cut to 20 characters, then the member.
  EXPECT_TRUE(layer->Numbers[0].text.startsWith("What is the capital .. (")) << layer->Numbers[0].text.toStdString();
  EXPECT_EQ(layer->Numbers[0].number.toStdString(), " 1 C");
  EXPECT_EQ(layer->Numbers[2].type.toStdString(), "Image");
  EXPECT_TRUE(Shown(2)) << "the answer shows under the overlay";
  host->ShowComponentNumbers(false);
  EXPECT_FALSE(layer->ShowNumbers);
  EXPECT_EQ(host->ComponentData().GetComponentState(2), emDisplay) << "the window's mode";
}

}  // namespace

namespace {

// A text handed to an outside editor (its working file in the collection's temporary folder) comes back
// into the member when the component's texts are read again: a rich text as a document, a plain text as
// the member's text; the working file goes, and a component without one keeps its text.
TEST_F(ComponentHostTest, ATextEditedOutsideComesBackWhenTheTextsAreReadAgain) {
  const std::int32_t e = AddElement(1, ElementType::Item);
  TComponentData set(&db);
  set.ElementNo = e;
  ASSERT_TRUE(set.AddComponent(1, ctRTF));
  ASSERT_TRUE(set.AddComponent(2, ctText));
  ASSERT_TRUE(set.AddComponent(3, ctText));
  const std::int32_t document = AddRtfMember(*db.TextRegistry, PlainTextToRtf("First draft"));
  ASSERT_GT(document, 0);
  set.SetTextItem(1, document, false);
  set.SetComponentText(2, "Paris");
  set.SetComponentText(3, "France");
  ASSERT_TRUE(set.Save(e));
  host->LoadComponents(e, false);
  namespace fs = std::filesystem;
  fs::create_directories(db.TempFolder());
  const fs::path rtf = fs::path(db.TempFolder()) / (std::to_string(e) + "-1.rtf");
  const fs::path txt = fs::path(db.TempFolder()) / (std::to_string(e) + "-2.txt");
  const std::string draft = "Second draft: the river runs through the old town and under nine bridges.";
  WriteStringToTextFile(rtf.string(), PlainTextToRtf(draft));
  WriteStringToTextFile(txt.string(), "Lyon");
  for (int n = 1; n <= 3; ++n) host->ReloadComponentTexts(n);
  EXPECT_EQ(qobject_cast<TRtfView*>(host->Control(1))->toPlainText().simplified().toStdString(), draft);
  EXPECT_EQ(host->GetComponentText(2), "Lyon");
  EXPECT_EQ(host->GetComponentText(3), "France");
  EXPECT_FALSE(fs::exists(rtf));
  EXPECT_FALSE(fs::exists(txt));
  TRtfText stored;
  db.TextRegistry->LoadRTFIntoEditor(stored, host->ComponentData().GetTextItem(1));
  EXPECT_EQ(stored.PlainText().find(draft), 0u) << "the member's document, for every element showing it";
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

}  // namespace

namespace {

// A rich text pasted into a rich-text view keeps its formatting, but a picture it names on the disk is not
// read: the view shows texts from collections and the clipboard, and markup must not reach a local file
// (a FIFO there would hang the window).
TEST(RtfViewResources, APastedRichTextKeepsItsFormattingButReadsNoFileItNames) {
  TempDir here;
  const std::string picture = here.File("picture.png");
  QImage(7, 5, QImage::Format_RGB32).save(QString::fromStdString(picture));
  TOpenWatch watch(picture);
  ASSERT_TRUE(watch.Watching());
  TRtfView view(nullptr);
  view.resize(300, 200);
  auto* mime = new QMimeData;
  const QString address = QUrl::fromLocalFile(QString::fromStdString(picture)).toString();
  mime->setHtml("<b>bold</b> plain <img src=\"" + address + "\">");
  mime->setText("bold plain");
  QApplication::clipboard()->setMimeData(mime);
  view.paste();
  view.document()->setTextWidth(280);
  (void)view.document()->size();  // laid out: a picture's size is asked now
  const QVariant shown = view.document()->resource(QTextDocument::ImageResource, QUrl(address));
  EXPECT_FALSE(watch.Opened());
  EXPECT_EQ(qvariant_cast<QImage>(shown).size(), QSize(1, 1));
  QTextCursor first(view.document());
  first.movePosition(QTextCursor::NextCharacter);
  EXPECT_TRUE(first.charFormat().font().bold());
  EXPECT_EQ(view.toPlainText().left(10).toStdString(), "bold plain");
}

}  // namespace
