// The language commands of the element window: the translation window over a text, the phonetic
// picker and the pronunciation dialog, the instant buttons, the spell pad's one line and case switch,
// and the spell-check command's place in the component menu.
#include <QAction>
#include <QEnterEvent>
#include <QMenu>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

#include "collection/settings.h"
#include "components/component_records.h"
#include "el_wind_fixture.h"
#include "element_window/translation_layout.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/translation_dialog.h"
#include "foundation/access_level.h"
#include "foundation/system_info.h"
#include "registries/registry.h"
#include "registries/ui/phonetic_dialogs.h"
#include "support/eventually.h"
#include "support/main_window_font.h"

namespace {

// Fixture for the tests below. Each test starts with a German translation registry in the
// collection and the window on an element whose component 1 reads "cat". The tests change
// settings, access level and a dialog hook that live outside the fixture, so TearDown has to put
// them back.
class Language : public ElWindTest {
 protected:
  void SetUp() override {
    ElWindTest::SetUp();
    // The settings are copied whole before a test touches them, because the instant switches write
    // straight into CollectionSettings and TearDown restores from this copy.
    saved = CollectionSettings;
    db.TranslationName = "german";
    db.CreateTranslationRegistry();
    // A fatal failure in SetUp skips the test body, so no test goes on to dereference a missing
    // registry.
    ASSERT_TRUE(db.TranslationRegistry);
    element = AddItem("cat", "house");
    window->GoToElement(element);
  }
  void TearDown() override {
    // Hiding the translation window writes its pending text into the registry, so it comes first,
    // ahead of the base class teardown.
    HideTranslationEditor();
    PhoneticDialogRunner = nullptr;
    CollectionSettings = saved;
    // Some tests lower the access level and may end there, so full access is restored here for
    // whatever runs next.
    SetAccessLevel(alFullAccess);
    ElWindTest::TearDown();
  }
  // Reaches the same window that a Ctrl+click or ShowInstantTranslation opens, so a test can open
  // it through the main window and inspect it here. The metrics are replaced by default values,
  // which keeps the sizes checked in the layout test independent of the desktop's own window
  // borders.
  TTranslationDlg& Dialog() {
    TTranslationDlg& d = TranslationEditor(db, window.get());
    d.Metrics = [] { return TWindowMetrics{}; };
    return d;
  }
  std::int32_t Member(int n) { return window->Components().ComponentData().GetTextItem(n); }
  // A translation is stored under the same member number as its text. The translation registry may
  // be shorter than that number, in which case nothing has been saved for the text and the result
  // is empty, without reading past the end.
  std::string TranslationOf(std::int32_t member) {
    std::string t;
    if (member <= db.TranslationRegistry->HighestPosition) db.TranslationRegistry->GetMemberText(member, t);
    return t;
  }
  TCollectionSettings saved;
  std::int32_t element = 0;
};

TEST_F(Language, TheTranslationWindowShowsAQuestionMarkToTypeOverAndSavesWhenHidden) {
  // Taken before the window opens, so that the later comparison shows whether merely opening it
  // added a member.
  const std::int32_t highest = db.TranslationRegistry->HighestPosition;
  ASSERT_TRUE(window->ComponentCtrlClick(1));
  TTranslationDlg& d = Dialog();
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(d.windowTitle(), "German");
  EXPECT_EQ(d.TextMemo->toPlainText(), "cat");
  EXPECT_EQ(d.TranslationMemo->toPlainText(), "?");
  EXPECT_EQ(d.TranslationMemo->textCursor().selectedText(), "?") << "typing replaces it";
  EXPECT_EQ(db.TranslationRegistry->HighestPosition, highest) << "showing the window writes nothing";
  // Tab goes to the other memo instead of being typed.
  QTest::keyClick(d.TranslationMemo, Qt::Key_Tab);
  EXPECT_EQ(d.TranslationMemo->toPlainText(), "?");
  // The keys are sent to this memo whatever has the focus, and the "?" is still selected after the
  // Tab, so the first letter replaces it and the result is "Katze", not "?Katze".
  QTest::keyClicks(d.TranslationMemo, "Katze");
  // There is no save command to call: hiding the window is what stores the translation.
  d.hide();
  EXPECT_EQ(TranslationOf(Member(1)), "Katze");
  EXPECT_EQ(StoredText(element, 1), "cat");
  // Shown again: the saved translation, nothing selected to type over.
  ASSERT_TRUE(window->ShowInstantTranslation(1));
  EXPECT_EQ(d.TranslationMemo->toPlainText(), "Katze");
  // An edited text gets a member of its own holding the translation; the component follows it.
  d.TextMemo->selectAll();
  // With the whole text selected, the insertion replaces it, so the memo holds "kitten" and not
  // "catkitten".
  d.TextMemo->insertPlainText("kitten");
  d.TranslationMemo->selectAll();
  d.TranslationMemo->insertPlainText("Kätzchen");
  HideTranslationEditor();
  EXPECT_EQ(window->Components().GetComponentText(1), "kitten");
  EXPECT_EQ(StoredText(element, 1), "kitten") << "the element is saved";
  // The member number is asked for again and not remembered from above, since the edited component
  // no longer refers to the member that holds "cat".
  EXPECT_EQ(TranslationOf(Member(1)), "Kätzchen");
}

// The element's components giving way to pasted element data take the translation window with them:
// the translation typed there is kept for the text it was typed for, and the pasted text stays.
TEST_F(Language, PastedElementDataCloseTheTranslationWindowOfTheTextTheyReplace) {
  // The data to paste are taken from a second element, which has to be shown for ElementToText to
  // describe it. The window then returns to the first element, whose components are to be
  // replaced.
  const std::int32_t other = AddItem("dog", "kennel");
  window->GoToElement(other);
  const std::string text = window->ElementToText();
  window->GoToElement(element);
  // Remembered before the paste, to prove afterwards that component 1 refers to another member and
  // the "cat" member was not overwritten with "dog".
  const std::int32_t cat = Member(1);
  ASSERT_TRUE(window->ComponentCtrlClick(1));
  TTranslationDlg& d = Dialog();
  ASSERT_TRUE(d.isVisible());
  // This text is still unsaved when the paste begins, so it survives only if replacing the
  // components closes the window through its saving path.
  QTest::keyClicks(d.TranslationMemo, "Katze");
  ASSERT_TRUE(window->ReadElementText(text)) << ::testing::PrintToString(sink.Texts());
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(window->Components().GetComponentText(1), "dog");
  EXPECT_NE(Member(1), cat);
  window->GoToElement(other);
  EXPECT_EQ(StoredText(element, 1), "dog");
  // The translation is looked up by its text, because after the paste component 1 no longer leads
  // to the member it was typed for. The position itself is not used.
  std::int32_t kept = 0;
  EXPECT_TRUE(db.TranslationRegistry->FindMemberPosition("Katze", kept)) << "the typed translation is kept";
}

TEST_F(Language, TheComponentMenuOpensTheTranslationWindowOnlyWithATranslationRegistry) {
  window->Components().CurrentComponent = 1;
  window->OpenComponentMenu(1, 0, 0);
  // The item states are set while the menu opens and remain after it is hidden, so the actions can
  // be checked and triggered with no popup on the screen.
  window->ComponentMenu->hide();
  QAction* item = window->findChild<QAction*>("MITranslationWindow");
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->isVisible());
  EXPECT_TRUE(item->isEnabled());
  item->trigger();
  TTranslationDlg& d = Dialog();
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(d.TextMemo->toPlainText(), "cat");
  // The window is closed while the registry still exists, because hiding is the moment it saves.
  HideTranslationEditor();
  // Without the registry the item is offered disabled, and a Ctrl+click on the text opens nothing.
  db.TranslationRegistry.reset();
  sink.Clear();
  window->OpenComponentMenu(1, 0, 0);
  window->ComponentMenu->hide();
  EXPECT_TRUE(item->isVisible());
  EXPECT_FALSE(item->isEnabled());
  EXPECT_FALSE(window->ComponentCtrlClick(1));
  EXPECT_FALSE(d.isVisible());
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

TEST_F(Language, TheWindowIsLaidOverTheComponentByItsShapeAndLearnOnlyEditsNothing) {
  ASSERT_TRUE(window->ShowInstantTranslation(1));
  TTranslationDlg& d = Dialog();
  // A component wider than it is tall, here 200 by 50, gets the two memos stacked. The 50 by 200
  // case further down turns the same window into two columns, with both memos starting at the top.
  d.ComponentWidth = 200, d.ComponentHeight = 50;
  d.PlaceWindow();
  EXPECT_EQ(d.size(), QSize(222, 108));
  EXPECT_LT(d.TranslationMemo->y(), d.height());
  EXPECT_GT(d.TranslationMemo->y(), 0) << "one above the other";
  d.ComponentWidth = 50, d.ComponentHeight = 200;
  d.PlaceWindow();
  EXPECT_EQ(d.TranslationMemo->y(), 0);
  EXPECT_GT(d.TranslationMemo->x(), 0) << "side by side";
  d.hide();

  // The level is lowered before the window is shown again, as showing it is what disables the
  // memos.
  SetAccessLevel(alLearnOnly);
  ASSERT_TRUE(window->ShowInstantTranslation(2));
  EXPECT_FALSE(d.TextMemo->isEnabled());
  EXPECT_FALSE(d.TranslationMemo->isEnabled());
  // A disabled memo refuses keystrokes but not calls from code, so this does change its text. The
  // check therefore covers the saving step as well: hiding must not store "Haus" even though the
  // memo holds it.
  d.TranslationMemo->selectAll();
  d.TranslationMemo->insertPlainText("Haus");
  d.hide();
  EXPECT_EQ(TranslationOf(Member(2)), "") << "nothing is saved below full access";
  // An empty text is refused.
  SetAccessLevel(alFullAccess);
  ASSERT_TRUE(window->Components().SetComponentText(2, ""));
  sink.Clear();
  EXPECT_FALSE(window->ShowInstantTranslation(2));
  EXPECT_EQ(sink.Last(), "Cannot translate empty strings");
  // A text being edited keeps its Ctrl+click: no pane, no message.
  window->Components().SetComponentState(1, emEditing);
  sink.Clear();
  EXPECT_FALSE(window->ComponentCtrlClick(1));
  EXPECT_FALSE(d.isVisible());
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

// Whoever asks, the picker belongs to the main window and opens in the middle of the screen.
TEST_F(Language, ThePickerBelongsToTheMainWindowAndOpensCentred) {
  const TLargerMainWindowFont main;
  // The screen size is kept in globals that TearDown does not restore, so this test saves them and
  // puts them back itself, right after the picker returns.
  const int width = ScreenWidth, height = ScreenHeight;
  ScreenWidth = 1000;
  ScreenHeight = 800;
  QWidget* parent = nullptr;
  QRect frame;
  // The runner takes the place of the modal loop, so nothing waits for a user. Parent and frame
  // are copied out while the dialog is shown, since it need not exist once the picker has
  // returned.
  PhoneticDialogRunner = [&](QDialog& dialog) {
    parent = dialog.parentWidget();
    dialog.show();
    frame = dialog.frameGeometry();
    dialog.hide();
    return int(QDialog::Rejected);
  };
  EXPECT_EQ(PickPhoneticCharacter(db, window.get()), ' ');
  PhoneticDialogRunner = nullptr;
  ScreenWidth = width;
  ScreenHeight = height;
  EXPECT_EQ(parent, &main.main);
  // The middle of a 1000 by 800 screen is 500, 400. A frame 300 wide would thus start at 500 - 150
  // = 350.
  EXPECT_EQ(frame.left(), 500 - frame.width() / 2);
  EXPECT_EQ(frame.top(), 400 - frame.height() / 2);
}

TEST_F(Language, ThePickerReturnsTheChosenCharacterAndCancelInsertsABlank) {
  db.PhoneticRegistries = std::make_shared<TTwinRegistries>("english");
  // Double-clicking "A" in the second list chooses it.
  PhoneticDialogRunner = [](QDialog& dialog) {
    auto& form = dynamic_cast<TFontForm&>(dialog);
    // The runner does not show the dialog, so the preparation that goes with showing is called by
    // hand. It leaves the first row current.
    form.FormShow();
    EXPECT_EQ(form.ListBox1->currentRow(), 0);
    form.ListBox2->setCurrentRow(1);
    EXPECT_EQ(form.ListBox1->currentRow(), 1) << "the lists move together";
    form.ListBox1DblClick();
    return form.result();
  };
  EXPECT_EQ(PickPhoneticCharacter(db, window.get()), 'A');

  // The pronunciation dialog's character button opens the same picker through the same global
  // runner, so each runner set below decides what the button receives.
  TAddTranscription add(db, window.get());
  add.Transcription->setText("kat");
  add.Transcription->selectAll();
  PhoneticDialogRunner = [](QDialog& dialog) {
    dynamic_cast<TFontForm&>(dialog).Cancel->click();
    return 0;
  };
  add.CharMapClick();
  EXPECT_EQ(add.Transcription->text(), " ") << "a cancelled pick gives a blank, which replaces the selection";
  add.Transcription->setText("kat");
  PhoneticDialogRunner = [](QDialog& dialog) {
    auto& form = dynamic_cast<TFontForm&>(dialog);
    form.ListBox1->setCurrentRow(11);  // "@"
    form.OK->click();
    return 1;
  };
  // The caret stands between "k" and "at" with nothing selected, so the picked "@" is inserted
  // there and replaces nothing.
  add.Transcription->setCursorPosition(1);
  add.CharMapClick();
  EXPECT_EQ(add.Transcription->text(), "k@at");
  db.PhoneticRegistries.reset();
}

// Both phonetic dialogs speak in the main window's font; the transcriptions show in the collection's
// transcription font, the two lists of the picker in the larger of their sizes.
TEST_F(Language, ThePhoneticDialogsSpeakInTheMainWindowsFont) {
  const TLargerMainWindowFont main;
  db.PhoneticFontName = "Courier";
  TFontForm form(db.PhoneticFontName, window.get());
  form.FormShow();
  EXPECT_EQ(form.font(), main.font);
  EXPECT_EQ(form.ListBox1->font().family(), main.font.family());
  EXPECT_EQ(form.ListBox2->font().family(), "Courier");
  EXPECT_EQ(form.ListBox1->font().pointSizeF(), main.font.pointSizeF());
  EXPECT_EQ(form.ListBox2->font().pointSizeF(), main.font.pointSizeF());
  TAddTranscription add(db, window.get());
  EXPECT_EQ(add.font(), main.font);
  EXPECT_EQ(add.Word->font().family(), main.font.family());
  EXPECT_EQ(add.Word->font().pointSize(), 14);
  EXPECT_EQ(add.Transcription->font().family(), "Courier");
}

TEST_F(Language, ThePronunciationDialogTakesTheFirstSelectedWordAndRefusesEmptyTexts) {
  db.PhoneticRegistries = std::make_shared<TTwinRegistries>("english");
  // These two are filled in by each call and reused across all three, so the values of one call
  // are still in them when the next begins.
  std::string word, transcription;
  std::string opened;
  PhoneticDialogRunner = [&](QDialog& dialog) {
    auto& add = dynamic_cast<TAddTranscription&>(dialog);
    opened = add.Word->text().toStdString();
    add.OK->click();  // the transcription left empty
    return 1;
  };
  // Leading blanks are skipped and the word ends at the next blank, so "  quick brown fox" opens
  // the dialog with "quick".
  ShowAddPronunciation(db, window.get(), "  quick brown fox", word, transcription);
  EXPECT_EQ(opened, "quick");
  EXPECT_EQ(word, "quick") << "the caller still receives the word";
  EXPECT_EQ(transcription, "");
  EXPECT_EQ(sink.Last(), "Empty name ignored");
  EXPECT_EQ(db.PhoneticRegistries->GetWordTranscription("quick").find("kwik"), std::string::npos);

  PhoneticDialogRunner = [&](QDialog& dialog) {
    auto& add = dynamic_cast<TAddTranscription&>(dialog);
    add.Transcription->setText("kwIk");
    add.OK->click();
    return 1;
  };
  ShowAddPronunciation(db, window.get(), "quick", word, transcription);
  EXPECT_EQ(transcription, "kwIk");
  EXPECT_EQ(db.PhoneticRegistries->GetWordTranscription("quick"), "kwIk");
  // Cancel gives nothing back.
  PhoneticDialogRunner = [&](QDialog& dialog) {
    dynamic_cast<TAddTranscription&>(dialog).Cancel->click();
    return 0;
  };
  // Before this call word still holds "quick" from the previous one. The empty result below shows
  // that Cancel clears it and does not just leave it alone.
  ShowAddPronunciation(db, window.get(), "fox", word, transcription);
  EXPECT_EQ(word, "");
  db.PhoneticRegistries.reset();
}

TEST_F(Language, TheInstantButtonsExcludeEachOther) {
  db.PhoneticRegistries = std::make_shared<TTwinRegistries>("english");
  // Both settings start off and the buttons are brought in line with them, so each click below is
  // a switch from a known state.
  CollectionSettings.TranslationOnMouseMove = false;
  CollectionSettings.PhoneticOnMouseMove = false;
  window->UpdateInstantButtons();
  EXPECT_TRUE(window->InstantTranslation->isEnabled());
  window->InstantTranslation->click();
  EXPECT_TRUE(CollectionSettings.TranslationOnMouseMove);
  window->InstantTranscription->click();
  EXPECT_TRUE(CollectionSettings.PhoneticOnMouseMove);
  EXPECT_FALSE(CollectionSettings.TranslationOnMouseMove);
  EXPECT_FALSE(window->InstantTranslation->isChecked());
  // A second click on the active button switches it off again, so the two are not like radio
  // buttons: at most one is on, and both may be off.
  window->InstantTranscription->click();
  EXPECT_FALSE(CollectionSettings.PhoneticOnMouseMove);
  db.PhoneticRegistries.reset();
}

TEST_F(Language, WithoutTranslationsOrTranscriptionsTheCommandsAreNotOffered) {
  db.TranslationRegistry.reset();
  db.PhoneticRegistries.reset();
  CollectionSettings.TranslationOnMouseMove = false;
  CollectionSettings.PhoneticOnMouseMove = false;
  window->UpdateInstantButtons();
  sink.Clear();
  // Neither switch is offered, so neither can be turned on.
  EXPECT_FALSE(window->InstantTranslation->isEnabled());
  EXPECT_FALSE(window->InstantTranscription->isEnabled());
  // Qt ignores click() on a disabled button, so the setting must remain as it was.
  window->InstantTranslation->click();
  EXPECT_FALSE(CollectionSettings.TranslationOnMouseMove);
  window->InstantTranscription->click();
  EXPECT_FALSE(CollectionSettings.PhoneticOnMouseMove);
  // Ctrl+click on a text opens no translation window: the text keeps its click.
  EXPECT_FALSE(window->ComponentCtrlClick(1));
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

// Showing an element offers each instant switch only when the collection has its registry.
TEST_F(Language, ShowingAnElementOffersTheInstantSwitchesByTheCollectionsRegistries) {
  // Two fresh elements are used so that each GoToElement really changes the element shown. The
  // registries are swapped between the two moves, and the buttons must follow without a call to
  // UpdateInstantButtons.
  const std::int32_t first = AddElement(1, ElementType::Item);
  const std::int32_t second = AddElement(1, ElementType::Item);
  db.PhoneticRegistries.reset();
  window->GoToElement(first);
  EXPECT_TRUE(window->InstantTranslation->isEnabled());
  EXPECT_FALSE(window->InstantTranscription->isEnabled());
  db.TranslationRegistry.reset();
  db.PhoneticRegistries = std::make_shared<TTwinRegistries>("english");
  window->GoToElement(second);
  EXPECT_FALSE(window->InstantTranslation->isEnabled());
  EXPECT_TRUE(window->InstantTranscription->isEnabled());
  db.PhoneticRegistries.reset();
}

// Copy transcription is offered on texts and spell pads, and only once the phonetic pair holds a word.
TEST_F(Language, CopyTranscriptionIsOfferedOnTextsAndSpellPadsOnceThePairHoldsAWord) {
  db.PhoneticRegistries = std::make_shared<TTwinRegistries>("copytr");
  const std::int32_t pad = AddElement(1, ElementType::Item);
  {
    // The components are built and saved in a block of their own, so this working copy is gone
    // before the window loads the element.
    TComponentData set(&db);
    set.ElementNo = pad;
    ASSERT_TRUE(set.AddComponent(1, ctSpell));
    ASSERT_TRUE(set.AddComponent(2, ctRTF));
    set.SetCoordinates(1, 10, 10, 200, 30);
    set.SetCoordinates(2, 10, 60, 200, 60);
    ASSERT_TRUE(set.Save(pad));
  }
  QAction* copy = window->findChild<QAction*>("MICopyTranscription");
  ASSERT_NE(copy, nullptr);
  // Shows the element, opens the menu on component n and reads the state the item was given. A
  // hidden item and a disabled one both count as not offered.
  auto offered = [&](std::int32_t e, int n) {
    window->GoToElement(e);
    window->OpenComponentMenu(n, 0, 0);
    window->ComponentMenu->hide();
    return copy->isVisible() && copy->isEnabled();
  };
  // The first check means something only if the pair starts empty, so that is asserted before
  // anything is added.
  ASSERT_EQ(db.PhoneticRegistries->First->SubsetCount(0), 0);
  EXPECT_FALSE(offered(element, 1)) << "an empty pair";
  ASSERT_GT(db.PhoneticRegistries->AddPair("cat", "kat"), 0);
  EXPECT_TRUE(offered(element, 1)) << "a text";
  EXPECT_TRUE(offered(pad, 1)) << "a spell pad";
  // The pair holds a word by now, so only the component's type can be the reason for the refusal.
  EXPECT_FALSE(offered(pad, 2)) << "a rich text";
}

// With instant transcription on, the mouse entering a text shows its transcription until the mouse
// leaves; with instant translation on, the translation comes instead.
TEST_F(Language, TheMouseOverATextShowsItsTranscriptionWithInstantTranscription) {
  db.PhoneticRegistries = std::make_shared<TTwinRegistries>("hover");
  ASSERT_GT(db.PhoneticRegistries->AddPair("cat", "kat"), 0);
  // Gives the label's own text member a translation directly, without going through the
  // translation window.
  db.TextRegistry->ReplaceTranslation(window->Components().ComponentData().GetRegistryMember(1, rkText), "cat", "Katze");
  auto* label = qobject_cast<TTextLabel*>(window->Components().Control(1));
  ASSERT_NE(label, nullptr);
  // The event is made up and the real pointer does not move, so the label switches its text at
  // once but later finds no pointer over it. sendEvent handles the event before it returns, so the
  // text read here is already the switched one.
  auto enter = [&] {
    QEnterEvent e(QPointF(3, 3), QPointF(3, 3), label->mapToGlobal(QPointF(3, 3)));
    QApplication::sendEvent(label, &e);
    return label->text().toStdString();
  };
  struct Case {
    bool translation, transcription;
    std::string shown;
  };
  // Transcription alone shows "kat", translation alone "Katze", and with both off the label keeps
  // "cat". Each round waits for "cat" to return, so the next one starts from the original text.
  const Case cases[] = {{false, true, "kat"}, {true, false, "Katze"}, {false, false, "cat"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    CollectionSettings.TranslationOnMouseMove = c.translation;
    CollectionSettings.PhoneticOnMouseMove = c.transcription;
    EXPECT_EQ(enter(), c.shown);
    // The pointer is not over the label: the next check gives the text back.
    EXPECT_TRUE(Eventually([&] { return label->text() == "cat"; })) << label->text().toStdString();
  }
  db.PhoneticRegistries.reset();
}

TEST_F(Language, ASpellPadStaysOneLineAndItsCaseSwitchIsStored) {
  const std::int32_t e = AddElement(1, ElementType::Item);
  TComponentData set(&db);
  set.ElementNo = e;
  ASSERT_TRUE(set.AddComponent(1, ctSpell));
  set.SetComponentText(1, "answer");
  set.SetCoordinates(1, 10, 10, 200, 30);
  ASSERT_TRUE(set.Save(e));
  window->GoToElement(e);
  TComponentHost& host = window->Components();
  auto* pad = qobject_cast<TSpellMemo*>(host.Control(1));
  ASSERT_NE(pad, nullptr);
  pad->setPlainText("abc");
  QTextCursor c = pad->textCursor();
  c.setPosition(1);
  pad->setTextCursor(c);
  // Only the release is sent, so no line break was put in. The pad reacts to the release and must
  // not take a real character away when there is no break to remove.
  QTest::keyRelease(pad, Qt::Key_Return);  // nothing typed yet: nothing to take away
  EXPECT_EQ(pad->toPlainText(), "abc");
  // Stands for what pressing Return would insert. With the caret at 1 the text becomes "a", a
  // break and "bc"; the release then restores "abc" and moves the caret to 3, not back to 1.
  pad->insertPlainText("\n");
  QTest::keyRelease(pad, Qt::Key_Return);
  EXPECT_EQ(pad->toPlainText(), "abc");
  EXPECT_EQ(pad->textCursor().position(), 3) << "the caret after the last character";
  EXPECT_FALSE(pad->textCursor().hasSelection());

  host.CurrentComponent = 1;
  // The switch is compared with its earlier value, so the test does not depend on the default. The
  // command acts on the current component, which is why that is set first.
  const bool before = host.ComponentData().GetCaseSensitive(1);
  host.MICaseSensitiveClick();
  EXPECT_NE(host.ComponentData().GetCaseSensitive(1), before);
}

TEST_F(Language, TheComponentMenuOffersSpellCheckOnTextsAndPageLinksOnPages) {
  TComponentHost& host = window->Components();
  host.CurrentComponent = 1;
  window->OpenComponentMenu(1, 0, 0);
  window->ComponentMenu->hide();
  QAction* spell = window->findChild<QAction*>("MISpellCheck");
  ASSERT_NE(spell, nullptr);
  EXPECT_TRUE(spell->isVisible());
  EXPECT_TRUE(spell->isEnabled());
  EXPECT_FALSE(window->findChild<QAction*>("MILinkToTextRegistry")->isVisible());
  EXPECT_FALSE(window->findChild<QAction*>("MICaseSensitive")->isVisible());
  // The menu is not opened again; the rule is asked directly, and below full access spell checking
  // is refused even on a text that offered it a moment ago.
  SetAccessLevel(alLearnOnly);
  EXPECT_FALSE(host.CanSpellCheck(1));
}

}  // namespace
