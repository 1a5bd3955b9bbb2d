// Spell-checking a text component against the installed English dictionary, answered through the
// spelling dialog: a change, an ignored word, Cancel, and a text without misspellings.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

#include "component_controls/component_host_fixture.h"
#include "component_controls/html_fixture.h"
#include "element_window/spell_check.h"
#include "element_window/ui/spell_dialog.h"
#include "foundation/ui/progress_form.h"
#include "platform/spell_dictionary.h"

namespace {

// Runs the host's spell check with nobody at the keyboard: SetUp gives the host an English
// dictionary and puts a lambda in place of RunDialog. A test queues its answers in `steps` before
// calling SpellCheckComponent; at each dialog the lambda notes the word and its proposed
// replacement in `seen`, then lets the front step press a button. Afterwards the test compares
// `seen`, the stored text and the last message in `sink`. A dialog that finds no step left is
// cancelled, which ends the check.
class SpellingTest : public HtmlComponentTest {
 protected:
  void SetUp() override {
    HtmlComponentTest::SetUp();
    std::string failure;
    english = OpenSpellDictionary("en_US", failure);
    ASSERT_NE(english, nullptr) << failure;
    // The host only borrows the dictionary; the fixture's `english` owns it and has to stay set
    // while a check runs.
    host->SpellDictionary = [this] { return english.get(); };
    // Each dialog is answered by the next step: it presses a button after looking at the dialog.
    host->RunDialog = [this](QDialog& d) {
      // A cast to a reference throws std::bad_cast, so a dialog of another type fails the test
      // instead of being answered blindly.
      auto& dialog = dynamic_cast<TSpellDlg&>(d);
      // Noted before the step acts, so `seen` holds what the dialog proposed and not what the step
      // typed.
      seen.push_back(dialog.ErrorEdit->text().toStdString() + " -> " + dialog.ReplaceEdit->text().toStdString());
      if (steps.empty()) {
        dialog.Cancel->click();
      } else {
        // The step is erased only after it returns; it must not add to `steps` itself, since the
        // vector could then move the function that is running.
        steps.front()(dialog);
        steps.erase(steps.begin());
      }
      // The dialog is never executed here; its result is whatever the click left in it.
      return dialog.result();
    };
  }
  std::string Text(int n) { return host->GetComponentText(n); }
  std::unique_ptr<ISpellDictionary> english;
  std::vector<std::function<void(TSpellDlg&)>> steps;
  std::vector<std::string> seen;
};

TEST_F(SpellingTest, AChangedWordIsStoredAnIgnoredOneStaysAndTheCheckCompletes) {
  host->LoadComponents(MakeElement(), false);
  ASSERT_TRUE(host->SetComponentText(1, "Teh capital of Frnace is Paris"));
  steps.push_back([](TSpellDlg& d) {
    EXPECT_EQ(d.lbSuggestions->currentRow(), 0) << "the first suggestion is chosen";
    const auto the = d.lbSuggestions->findItems("The", Qt::MatchExactly);
    ASSERT_FALSE(the.isEmpty());
    d.lbSuggestions->setCurrentItem(the.front());  // a click on a suggestion copies it
    d.Change->click();
  });
  steps.push_back([](TSpellDlg& d) {
    // Typing the replacement makes the outcome independent of the order of the dictionary's
    // suggestions.
    d.ReplaceEdit->setText("France");
    d.Change->click();
  });
  host->SpellCheckComponent(1);
  ASSERT_EQ(seen.size(), 2u);
  // Only the seven characters of "Teh -> " are compared, because the suggestion after them is the
  // dictionary's choice.
  EXPECT_EQ(seen[0].substr(0, 7), "Teh -> ");
  EXPECT_EQ(seen[1].substr(0, 6), "Frnace");
  EXPECT_EQ(Text(1), "The capital of France is Paris");
  EXPECT_EQ(host->ComponentData().GetComponentState(1), emDisplay) << "the text is stored and shown";
  EXPECT_EQ(sink.Last(), "Spelling check complete");

  // Ignore and an emptied replacement both leave the word.
  ASSERT_TRUE(host->SetComponentText(2, "Pariss on the Sein"));
  seen.clear();
  steps.push_back([](TSpellDlg& d) { d.IgnoreClick(); });
  steps.push_back([](TSpellDlg& d) {
    d.lbSuggestions->clearSelection();
    EXPECT_TRUE(d.ReplaceEdit->text().isEmpty()) << "no suggestion chosen, no replacement";
    d.Change->click();
  });
  host->SpellCheckComponent(2);
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(Text(2), "Pariss on the Sein");
}

TEST_F(SpellingTest, CancelStopsAtOnceWithoutTheCompletionMessageAndACleanTextAsksNothing) {
  host->LoadComponents(MakeElement(), false);
  ASSERT_TRUE(host->SetComponentText(1, "Wrnog wrods here"));
  // Emptied so that a message found below can only come from the cancelled check.
  sink.Clear();
  host->SpellCheckComponent(1);  // no steps: the first dialog is cancelled
  // The text has two misspellings; one dialog shows that Cancel skipped the second.
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(Text(1), "Wrnog wrods here");
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();

  ASSERT_TRUE(host->SetComponentText(1, "What is the capital of France?"));
  seen.clear();
  host->SpellCheckComponent(1);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(sink.Last(), "Spelling check complete");
  // Pictures and shapes have no text to check.
  EXPECT_FALSE(host->CanSpellCheck(3));
  EXPECT_FALSE(host->CanSpellCheck(4));
}

// The progress box steps aside while the dialog asks and comes back after each answer; its counters stand
// at each word asked about.
TEST_F(SpellingTest, TheProgressBoxIsHiddenWhileTheDialogAsksAndShownAgainAfter) {
  // The factory is a global setting, so it is set back to null after the check, before the results
  // are compared.
  SetProgressViewFactory(&CreateProgressForm);
  host->LoadComponents(MakeElement(), false);
  ASSERT_TRUE(host->SetComponentText(1, "Teh capital of the country of Frnace is Paris"));
  std::vector<QString> passed;
  std::vector<bool> visible;
  int shows = 0;
  QPointer<TProgressForm> box;
  // Counts the Show events of the box and returns false, so the box still handles them itself.
  struct TShowCounter : QObject {
    int* shows;
    explicit TShowCounter(int* s) : shows(s) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Show) ++*shows;
      return false;
    }
  } counter(&shows);
  const auto look = [&](TSpellDlg& d) {
    // The box is looked up at the first dialog, when it has already been created. The counter
    // therefore misses its first showing, and a count of 1 at the second dialog means one return
    // after the first answer.
    if (!box)
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TProgressForm*>(w)) box = form, form->installEventFilter(&counter);
    ASSERT_TRUE(box);
    visible.push_back(box->isVisible());
    passed.push_back(box->Passed->text());
    d.Change->click();
  };
  steps.push_back(look);
  steps.push_back([&](TSpellDlg& d) {
    EXPECT_EQ(shows, 1) << "shown again after the first answer";
    look(d);
  });
  host->SpellCheckComponent(1);
  SetProgressViewFactory(nullptr);
  EXPECT_EQ(visible, (std::vector<bool>{false, false}));
  ASSERT_EQ(passed.size(), 2u);
  // "Teh" opens the text and "Frnace" stands near its end, so the counter must have moved between
  // the two dialogs.
  EXPECT_NE(passed[0], passed[1]) << passed[0].toStdString();
  // Both words took the suggestion already chosen; only the second is checked, as the first one's
  // replacement is left to the dictionary.
  EXPECT_NE(Text(1).find("of France is Paris"), std::string::npos) << Text(1);
}

TEST_F(SpellingTest, APageIsCheckedInItsTextAndAChangedWordKeepsItsFormatting) {
  const std::int32_t e = MakeHtmlElement("<p>The <b>capitel</b> of Frnace's rivers</p>");
  ASSERT_NE(LoadedHtml(e), nullptr);
  ShowActive();
  EXPECT_TRUE(host->CanSpellCheck(1));
  // The page shows the word asked about selected, an apostrophe inside it included.
  std::vector<std::string> selected;
  // The selection is read inside the step because it matters while the dialog is asking.
  steps.push_back([&](TSpellDlg& d) {
    selected.push_back(Html(1)->SelectedText());
    d.ReplaceEdit->setText("capital");
    d.Change->click();
  });
  steps.push_back([&](TSpellDlg& d) {
    selected.push_back(Html(1)->SelectedText());
    d.IgnoreClick();
  });
  host->SpellCheckComponent(1);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].substr(0, 11), "capitel -> ");
  // The word is asked about whole, with its 's, although SelectWord would stop before the
  // apostrophe.
  EXPECT_EQ(seen[1].substr(0, 12), "Frnace's -> ");
  EXPECT_EQ(selected, (std::vector<std::string>{"capitel", "Frnace's"}));
  EXPECT_EQ(sink.Last(), "Spelling check complete");
  std::string page;
  host->ComponentData().GetComponentHTML(1, page);
  // The new word stands inside the old bold tags, so the text was replaced without rebuilding the
  // markup around it.
  EXPECT_NE(page.find("<b>capital</b>"), std::string::npos) << page;
}

}  // namespace
