/*
 * Exercises the small modal dialogs at two levels. The routines, such as ChooseOption or
 * AskPassword, run against a ScriptedSink that hands back queued answers, so an answer has to be
 * queued before the call that uses it. The forms are shown as real windows and driven with
 * simulated keys and clicks, some of them from inside a routine's own modal loop through
 * TMsgDialogSink. The clock, the collection and shell services, the message sink, ChoiceX and
 * ChoiceY and the password skip are shared by the whole process, so the tests set them and reset
 * them afterwards.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "foundation/collection_services.h"
#include "foundation/formats.h"
#include "foundation/shell_services.h"
#include "foundation/small_dialogs.h"
#include "foundation/ui/msg_dialog.h"
#include "foundation/ui/msg_dialog_sink.h"
#include "foundation/ui/small_dialogs_choice.h"
#include "foundation/ui/small_dialogs_input.h"
#include "foundation/ui/small_dialogs_interval.h"
#include "platform/password_hash.h"
#include "support/main_window_font.h"
#include "support/scripted_sink.h"

namespace {

// Spelled out here in plain form, so that the scrambled message can be compared with it once it is
// unscrambled.
const std::string WrongPasswordText = "Wrong password. Please try again.";

// Installs itself as the clock for its lifetime and resets the clock with null at the end, so two
// of them must not overlap. A TDateTime counts days with the time of day as the fraction: a date
// plus 0.75 is 18:00 on that date.
class FixedClock : public IClock {
public:
  explicit FixedClock(TDateTime now) : now_(now) { SetClock(this); }
  ~FixedClock() override { SetClock(nullptr); }
  TDateTime Now() override { return now_; }
  std::uint64_t TickMs() override { return 0; }

private:
  TDateTime now_;
};

// A collection whose day 1 is 2020-01-01 and whose today is day 100.
class DaysCollection : public ICollectionServices {
public:
  // The body runs after First has been initialised, so the collection can already convert dates
  // when it is registered.
  DaysCollection() { SetCollectionServices(this); }
  ~DaysCollection() override { SetCollectionServices(nullptr); }
  bool Exists() override { return true; }
  std::int32_t Today() override { return 100; }
  // Day numbers start at 1, hence the subtraction: day 100 is First + 99, which is 2020-04-09.
  TDateTime DayNumberToDate(std::int32_t day) override { return First + day - 1; }
  // The inverse of DayNumberToDate. Both dates are cut to whole days before they are subtracted,
  // so a time of day does not change the day number.
  std::int32_t WordDate(TDateTime date) override { return std::int32_t(date) - std::int32_t(First) + 1; }
  std::int32_t DayNumberOfDateTime(TDateTime date) override { return WordDate(date); }
  const TDateTime First = EncodeDate(2020, 1, 1);
};

// Zeroes the remembered dialog position on entry and on exit. A choice dialog stores the place
// where it closed, and without this one test's position would carry over into the next.
struct ChoiceScope {
  ChoiceScope() { ChoiceX = ChoiceY = 0; }
  ~ChoiceScope() { ChoiceX = ChoiceY = 0; }
};

// The lambda the password routine gives the dialog, for a plain test password.
std::function<bool(const std::string&)> Accepts(const std::string& password) {
  // The password is captured by copy because the returned function outlives the parameter, which
  // may be bound to a temporary made from a literal.
  return [password](const std::string& typed) {
    if (PasswordTextAccepted(typed, [&](const std::string& s) { return s == password; })) return true;
    // The refusal is reported from inside the check, so a dialog that gets false back has already
    // had its message shown.
    ShowInformation(WrongPasswordText);
    return false;
  };
}

}  // namespace

// ---- routines answered by the scripted sink ----

TEST(SmallDialogs, ChooseOptionReturnsTheKey) {
  ScriptedSink sink;
  std::string chosen = "x";
  // Scripted answers are option indexes: 1 picks the second key, "D", and -1 stands for a
  // cancelled dialog, which empties the result.
  sink.AnswerChoice(1);
  ChooseOption("Which?", {"I", "D"}, chosen, {"&Impose", "&Detach"});
  EXPECT_EQ(chosen, "D");
  sink.AnswerChoice(-1);
  ChooseOption("Which?", {"I", "D"}, chosen, {"&Impose", "&Detach"});
  EXPECT_EQ(chosen, "");
  EXPECT_EQ(sink.prompts, (std::vector<std::string>{"Which?", "Which?"}));

  // Nothing scripted: the answer is Enter on the option the dialog opens with.
  ChooseOption("Which?", {"I", "D"}, chosen, {"&Impose", "&Detach"});
  EXPECT_EQ(chosen, "I");
  ChooseOption("Which?", {"I", "D"}, chosen, {"&Impose", "&Detach"}, "D");
  EXPECT_EQ(chosen, "D");
  ChooseOption("Which?", {"I", "D"}, chosen, {"&Impose", "&Detach"}, "Q");  // no such key: the first
  EXPECT_EQ(chosen, "I");

  // Two keys against one text is a mismatch. The old value "x" makes it visible that the result is
  // emptied and not merely left alone. The count of five prompts below is the two scripted calls
  // plus the three that fell back on the default.
  chosen = "x";
  ChooseOption("Which?", {"I", "D"}, chosen, {"only one"});
  EXPECT_EQ(chosen, "");
  EXPECT_EQ(sink.Last(), "Wrong choices parameters");
  EXPECT_EQ(sink.prompts.size(), 5u);  // nothing shown
}

TEST(SmallDialogs, CentredChoiceKeepsTheRememberedPosition) {
  // Stands in for a dialog that reads the position it is to open at and, on closing, overwrites
  // it.
  struct PositionSink : ScriptedSink {
    int ChooseOption(const TChoiceRequest&) override {
      seen = {ChoiceX, ChoiceY};
      ChoiceX = 77;  // the dialog remembers where it closed
      return 0;
    }
    std::pair<int, int> seen;
  } sink;
  ChoiceScope scope;
  ChoiceX = 10;
  ChoiceY = 20;
  std::string chosen;
  ChooseOptionCentered("m", {"A"}, chosen, {"a"});
  // During the call the position is (0, 0). Afterwards the caller's (10, 20) is back, so the 77
  // written by the sink is dropped and a centred dialog does not disturb where the next ordinary
  // one opens.
  EXPECT_EQ(sink.seen, std::make_pair(0, 0));
  EXPECT_EQ(std::make_pair(ChoiceX, ChoiceY), std::make_pair(10, 20));
  EXPECT_EQ(chosen, "A");
}

TEST(SmallDialogs, CheckedLetters) {
  ScriptedSink sink;
  std::string result = "x";
  // Each letter belongs to one option, so three letters with two texts are refused: the result is
  // emptied and the message quotes the letters that were passed.
  ChooseCheckedLetters("Select:", "aBc", {"one", "two"}, result);
  EXPECT_EQ(result, "");
  EXPECT_EQ(sink.Last(), "Wrong selection parameters:\r\naBc");

  sink.AnswerChecks("AbC");
  ChooseCheckedLetters("Select:", "aBc", {"one", "two", "three"}, result);
  EXPECT_EQ(result, "AbC");
  sink.AnswerChecks("");
  ChooseCheckedLettersCentered("Select:", "aBc", {"one", "two", "three"}, result);
  EXPECT_EQ(result, "");

  // The flags set the case of each letter, a capital meaning ticked. The incoming case does not
  // matter: "B" with false becomes "b".
  EXPECT_EQ(CheckedLettersOf("aBc", {true, false, true}), "AbC");
  // A digit has no case, so "1" comes out unchanged although its flag is true, and LetterTicked
  // reports it as not ticked.
  EXPECT_EQ(CheckedLettersOf("h1T", {false, true, false}), "h1t");
  EXPECT_TRUE(LetterTicked('Z'));
  EXPECT_FALSE(LetterTicked('z'));
  EXPECT_FALSE(LetterTicked('1'));
  // The key is compared with the first character of each text without regard to case. The last
  // entry needs a comparison of characters, since "Ü" takes two bytes in UTF-8 and must not be
  // found under "U".
  const std::vector<std::string> texts{"Allow HTML", "use filter", "Export", "export ids", "Über"};
  EXPECT_EQ(OptionOfKey(texts, "a"), 0);
  EXPECT_EQ(OptionOfKey(texts, "U"), 1);
  EXPECT_EQ(OptionOfKey(texts, "e"), 2);  // the first such option
  EXPECT_EQ(OptionOfKey(texts, "Ü"), 4);
  EXPECT_EQ(OptionOfKey(texts, "q"), -1);
}

TEST(SmallDialogs, IntervalAndDate) {
  FixedClock clock(EncodeDate(2024, 3, 10) + 0.75);
  ScriptedSink sink;
  std::int32_t interval = 50;
  sink.CancelInterval();
  EXPECT_FALSE(GetInterval(interval, 1, 30));
  EXPECT_EQ(sink.intervalRequests.back().interval, 30);  // limited before the dialog opens
  // The limited value goes into the request alone; on cancel the caller's variable keeps its 50,
  // even though that is out of range.
  EXPECT_EQ(interval, 50);
  sink.AnswerInterval(12);
  EXPECT_TRUE(GetInterval(interval, 1, 30));
  EXPECT_EQ(interval, 12);

  // The times of day are chosen to matter: March 15 at 06:00 is only 4.5 days after March 10 at
  // 18:00, yet the request must hold 5, because whole dates are counted.
  TDateTime date = EncodeDate(2024, 3, 15) + 0.25;
  sink.AnswerInterval(-3);
  EXPECT_TRUE(GetDate(date));
  EXPECT_TRUE(sink.intervalRequests.back().dateActive);
  EXPECT_EQ(sink.intervalRequests.back().interval, 5);
  // Unlike the interval call above, a date may lie in the past, so the lower limit is negative.
  EXPECT_EQ(sink.intervalRequests.back().min, -10000);
  // The answer -3 counts from today, March 10, and gives March 7 at midnight; the 06:00 of the old
  // value is not carried over.
  EXPECT_DOUBLE_EQ(date, EncodeDate(2024, 3, 7));
  sink.CancelInterval();
  EXPECT_FALSE(GetDate(date));
  EXPECT_DOUBLE_EQ(date, EncodeDate(2024, 3, 7));
}

// The element window gets the keyboard back after the interval or date dialog, accepted or cancelled.
TEST(SmallDialogs, IntervalAndDateGiveTheElementWindowItsFocusBack) {
  // Counts the requests to give the element window its focus. It registers itself as the shell for
  // the length of the test and unregisters at the end.
  struct TFocusShell : IShellServices {
    TFocusShell() { SetShellServices(this); }
    ~TFocusShell() override { SetShellServices(nullptr); }
    void SetElementWindowDefaultFocus() override { ++refocused; }
    int refocused = 0;
  } shell;
  FixedClock clock(EncodeDate(2024, 3, 10) + 0.5);
  ScriptedSink sink;
  std::int32_t interval = 5;
  TDateTime date = EncodeDate(2024, 3, 15);
  sink.AnswerInterval(7);
  EXPECT_TRUE(GetInterval(interval, 1, 30));
  sink.CancelInterval();
  EXPECT_FALSE(GetInterval(interval, 1, 30));
  sink.AnswerInterval(2);
  EXPECT_TRUE(GetDate(date));
  sink.CancelInterval();
  EXPECT_FALSE(GetDate(date));
  // Two interval calls and two date calls, one accepted and one cancelled of each, make four
  // requests.
  EXPECT_EQ(shell.refocused, 4);
}

TEST(SmallDialogs, IntervalDialogArithmetic) {
  FixedClock clock(EncodeDate(2024, 3, 10) + 0.5);
  TIntervalDialogState s;
  s.Interval = 20000;
  s.MinInterval = -20000;
  s.MaxInterval = 50000;
  // Prepare first narrows the limits to -10000..10000 and then brings the interval inside them, so
  // 20000 becomes 10000.
  s.Prepare();
  EXPECT_EQ(s.Caption(), "Interval [-10000..10000]");
  EXPECT_EQ(s.Interval, 10000);
  struct Case {
    const char* text;
    bool read;
    int interval;
  };
  // The cases share one state and depend on their order. Readable numbers are limited to the range
  // and rounded with halves to even, so "2.5" gives 2 and "3,5", with a comma as the decimal sign,
  // gives 4. Unreadable text returns false and leaves the interval alone, which is why the last
  // two cases still expect 4.
  for (const Case& c : {Case{"20000", true, 10000}, Case{"-99999", true, -10000}, Case{"2.5", true, 2},
                        Case{"3,5", true, 4}, Case{"abc", false, 4}, Case{"", false, 4}}) {
    EXPECT_EQ(s.ReadIntervalText(c.text), c.read) << c.text;
    EXPECT_EQ(s.Interval, c.interval) << c.text;
  }
  s.Interval = 5;
  EXPECT_EQ(s.DateText(), "Mar 15, 2024");
  // From March 10 to April 1 is 22 days. The time of day on either side, 0.5 and 0.9, does not
  // enter the count.
  s.SetFromDate(EncodeDate(2024, 4, 1) + 0.9);
  EXPECT_EQ(s.Interval, 22);

  DaysCollection days;  // the collection's days count once it exists
  s.Interval = 0;
  // Today is now the collection's day 100 and no longer the clock's date, so interval 0 is First +
  // 99.
  EXPECT_DOUBLE_EQ(s.DateOf(0), EncodeDate(2020, 1, 1) + 99);
  // First + 109 is day 110, ten days after day 100.
  s.SetFromDate(EncodeDate(2020, 1, 1) + 109);
  EXPECT_EQ(s.Interval, 10);
}

TEST(SmallDialogs, PasswordClosingRule) {
  // Builds the check for a given password, standing in for the comparison with a stored hash.
  const auto is = [](const std::string& p) { return [p](const std::string& s) { return s == p; }; };
  struct Case {
    const char* typed;
    bool accepted;
  };
  // A text is accepted when it is the password itself, or when it is longer than 10 characters and
  // begins with the password. "secretXXXXX" has 11 characters and passes, "secretXXXX" has 10 and
  // does not, and "xsecretXXXXXX" is long enough but begins with something else.
  for (const Case& c : {Case{"secret", true}, Case{"secretXXXXX", true}, Case{"secretXXXX", false},
                        Case{"secre", false}, Case{"xsecretXXXXXX", false}, Case{"", false}})
    EXPECT_EQ(PasswordTextAccepted(c.typed, is("secret")), c.accepted) << c.typed;
  // Characters, not bytes, are counted: 10 umlauts after the password are 20 bytes.
  EXPECT_FALSE(PasswordTextAccepted("pwääääa", is("pw")));
  // The refused text above has 7 characters in 11 bytes, so counting bytes would have accepted it.
  // This one is longer than 10 in characters as well.
  EXPECT_TRUE(PasswordTextAccepted("pwäääääääää", is("pw")));
}

class PasswordPrompt : public ::testing::Test {
protected:
  // The skip is global and survives a test that sets it without using it up, so it is cleared
  // after each test of this fixture.
  void TearDown() override { SkipNextPasswordPrompt.Clear(); }
  ScriptedSink sink;
  const std::string hash = HashPassword("open sesame");
};

TEST_F(PasswordPrompt, AsksUntilTheHashMatches) {
  // An empty hash means that no password is set: the answer is mrOk and no dialog is asked for.
  EXPECT_EQ(AskPassword("Enter collection password:", ""), mrOk);
  EXPECT_TRUE(sink.prompts.empty());

  // Both entries are queued before the one call, because AskPassword does not return after a wrong
  // entry. The prompt is therefore recorded once, while the refusal appears once per wrong text.
  // An empty prompt is replaced by "Enter password:".
  sink.TypePassword("wrong");
  sink.TypePassword("open sesame");
  EXPECT_EQ(AskPassword("", hash), mrOk);
  EXPECT_EQ(sink.prompts, (std::vector<std::string>{"Enter password:"}));
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{WrongPasswordText}));

  sink.TypePassword("wrong");  // then cancelled
  EXPECT_EQ(AskPassword("Verify new password:", hash), mrCancel);
}

// A text pasted in one go (the password and more after it) opens the dialog by the same rule as one
// typed key by key; ten characters or fewer after the password are refused.
TEST_F(PasswordPrompt, PastedTextLongerThanTenThatBeginsWithThePassword) {
  // A password has at most 10 characters.
  const std::string tenHash = HashPassword("open sesam");
  sink.TypePassword("open ses");     // a beginning of the password
  sink.TypePassword("open sesam!");  // the password and more, 11 characters in all
  EXPECT_EQ(AskPassword("", tenHash), mrOk);
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{WrongPasswordText}));

  // The password of 3 characters with 8 more is 11: accepted; with 7 more it is 10: refused.
  const std::string shortHash = HashPassword("abc");
  // Drops the message recorded in the first half, so that the next comparison sees the new refusal
  // alone.
  sink.shown.clear();
  sink.TypePassword("abc1234567");
  // After the refused text nothing more is queued, which the sink treats as a cancel, hence
  // mrCancel.
  EXPECT_EQ(AskPassword("", shortHash), mrCancel);
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{WrongPasswordText}));
  sink.TypePassword("abc12345678");
  EXPECT_EQ(AskPassword("", shortHash), mrOk);
}

// The refusal is kept scrambled and unscrambled for showing.
TEST(SmallDialogs, WrongPasswordMessageIsKeptScrambled) {
  // A copy is taken because ScrambleString changes its argument in place.
  std::string text(ScrambledWrongPasswordMessage());
  EXPECT_EQ(text.find("password"), std::string::npos);
  ScrambleString(text);
  EXPECT_EQ(text, WrongPasswordText);
}

TEST_F(PasswordPrompt, SkipAppliesOnlyToItsCollection) {
  SkipNextPasswordPrompt.Set("/data/biology");
  // A prompt for another collection is asked as usual and leaves the skip waiting.
  EXPECT_EQ(AskPassword("", hash, "/data/chemistry"), mrCancel);  // asked: nothing typed
  EXPECT_TRUE(SkipNextPasswordPrompt.Active());
  // The path is spelled differently but leads to the same directory, so the skip must compare
  // normalised paths and not raw text. Using the skip answers mrOk without a prompt and clears it.
  EXPECT_EQ(AskPassword("", hash, "/data/../data/biology"), mrOk);
  EXPECT_FALSE(SkipNextPasswordPrompt.Active());
  // The one prompt recorded so far is the one for the chemistry collection.
  EXPECT_EQ(sink.prompts.size(), 1u);
  EXPECT_EQ(AskPassword("", hash, "/data/biology"), mrCancel);  // the skip was used up
}

// The same routine serves for scrambling and unscrambling, so applying it twice must restore each
// byte, including those outside ASCII, and the length may not change.
TEST(SmallDialogs, ScrambleStringIsItsOwnInverse) {
  std::string text = "Some text \xc3\xa4 with bytes";
  const std::string original = text;
  ScrambleString(text);
  EXPECT_NE(text, original);
  EXPECT_EQ(text.size(), original.size());
  ScrambleString(text);
  EXPECT_EQ(text, original);
}

// ---- the forms ----

TEST(SmallDialogForms, ChoiceDialogKeys) {
  ChoiceScope scope;
  TChoicesDlg dlg;
  dlg.Setup("How to eliminate the template?", {"I", "D", "Q"}, {"&Impose", "&Detach", "&Quit"});
  dlg.show();
  dlg.activateWindow();
  // Keyboard focus is given only to an active window, and the checks below depend on focus. The
  // long limit allows for a slow window system.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg, 60000));
  auto* first = qobject_cast<QRadioButton*>(dlg.RadioGroup1->findChildren<QRadioButton*>().value(0));
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isChecked());
  EXPECT_EQ(QApplication::focusWidget(), first);
  EXPECT_EQ(dlg.ItemIndex(), 0);
  QTest::keyClick(first, Qt::Key_Down);
  EXPECT_EQ(dlg.ItemIndex(), 1);
  QTest::keyClick(&dlg, Qt::Key_Q);  // an accelerator letter without Alt
  EXPECT_EQ(dlg.ItemIndex(), 2);
  // The position is stored on closing. It is compared with the frame's corner as the dialog
  // reports it, because a window system may not place the window exactly where it was asked to.
  dlg.move(123, 45);
  QTest::keyClick(&dlg, Qt::Key_Return);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.Chosen, "Q");
  EXPECT_EQ(ChoiceX, dlg.frameGeometry().left());
  EXPECT_EQ(ChoiceY, dlg.frameGeometry().top());

  TChoicesDlg preselected;
  // The last argument is the index of the option to open with. Both the check mark and the focus
  // must go there, so that Enter at once chooses "D".
  preselected.Setup("m", {"A", "D", "C"}, {"&a", "&d", "&c"}, 1);
  preselected.show();
  preselected.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&preselected, 60000));
  EXPECT_EQ(preselected.ItemIndex(), 1);
  EXPECT_EQ(QApplication::focusWidget(), preselected.RadioGroup1->findChildren<QRadioButton*>().value(1));
  QTest::keyClick(&preselected, Qt::Key_Return);
  EXPECT_EQ(preselected.Chosen, "D");

  TChoicesDlg again;
  again.Setup("m", {"A", "B"}, {"a", "b"});
  again.show();
  EXPECT_EQ(again.frameGeometry().topLeft(), QPoint(ChoiceX, ChoiceY));  // opens where the last one closed
  QTest::keyClick(&again, Qt::Key_Escape);
  EXPECT_EQ(again.result(), QDialog::Rejected);
  // After Escape no key is chosen, although the first option was checked while the dialog was
  // open.
  EXPECT_EQ(again.Chosen, "");
}

// A user's name with "&" reads as itself in a question and in an option, where the option's own letter
// stays the one that selects it.
TEST(SmallDialogForms, NamesWithAmpersandsReadAsThemselves) {
  ChoiceScope scope;
  // Each ampersand is doubled on its own, so a pair that is already there becomes four.
  EXPECT_EQ(LiteralAmpersands("Q&A && more"), "Q&&A &&&& more");
  TChoicesDlg dlg;
  // The message is passed with its plain "&", while the name in the option goes through
  // LiteralAmpersands. Radio button texts treat a single "&" as the mark of an accelerator, and
  // the one before "first" has to remain the only one.
  dlg.Setup("Do you want to back up this collection?\r\nThe collection: Git course Q&A", {"F", "C"},
            {"Use &first text: " + LiteralAmpersands("Git course Q&A"), "&Cancel"});
  dlg.show();
  EXPECT_EQ(dlg.MessageLabel->text(), "Do you want to back up this collection?\nThe collection: Git course Q&A");
  const QList<QRadioButton*> radios = dlg.RadioGroup1->findChildren<QRadioButton*>();
  ASSERT_EQ(radios.size(), 2);
  EXPECT_EQ(QKeySequence::mnemonic(radios[0]->text()), QKeySequence(Qt::ALT | Qt::Key_F));
  QTest::keyClick(&dlg, Qt::Key_A);  // the name's letter selects nothing
  // The first option is checked from the start, so C moves the choice away first; otherwise the F
  // that follows would prove nothing.
  QTest::keyClick(&dlg, Qt::Key_C);
  QTest::keyClick(&dlg, Qt::Key_F);
  QTest::keyClick(&dlg, Qt::Key_Return);
  EXPECT_EQ(dlg.Chosen, "F");
}

TEST(SmallDialogForms, CheckListLettersAndKeys) {
  ChoiceScope scope;
  TChecksDlg dlg;
  // Here the caller doubles the ampersand in the message and the label shows one, unlike the
  // choice dialog, which takes its message literally. In "aBc" the capital opens the second option
  // ticked.
  dlg.Setup("Question&&Answer export options:", "aBc", {"Allow HTML", "Use export filter", "Export IDs"});
  dlg.show();
  EXPECT_FALSE(dlg.Ticked(0));
  EXPECT_TRUE(dlg.Ticked(1));
  EXPECT_FALSE(dlg.Ticked(2));
  EXPECT_EQ(dlg.MessageLabel->text(), "Question&Answer export options:");
  // A letter key toggles the option whose text begins with it. A ticks the first, U unticks the
  // second, and E pressed twice leaves the third as it was, which gives "Abc".
  QTest::keyClick(dlg.CheckListBox1, Qt::Key_A);
  QTest::keyClick(dlg.CheckListBox1, Qt::Key_U);
  QTest::keyClick(dlg.CheckListBox1, Qt::Key_E);
  QTest::keyClick(dlg.CheckListBox1, Qt::Key_E);  // toggled back
  QTest::keyClick(dlg.CheckListBox1, Qt::Key_Return);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.Chosen, "Abc");

  TChecksDlg cancelled;
  cancelled.Setup("m", "aB", {"x", "y"});
  cancelled.show();
  QTest::mouseClick(cancelled.Cancel, Qt::LeftButton);
  // Cancel returns an empty string, which a caller can tell from "ab", the answer for a list
  // accepted with nothing ticked.
  EXPECT_EQ(cancelled.Chosen, "");
}

TEST(SmallDialogForms, IntervalDialog) {
  FixedClock clock(EncodeDate(2024, 3, 10) + 0.5);
  TGetIntervalDlg dlg;
  // The fields have to be set before show, which derives the caption, the two edits and the
  // calendar's limits from them.
  dlg.Interval = 7;
  dlg.MinInterval = 1;
  dlg.MaxInterval = 10000;
  dlg.show();
  EXPECT_EQ(dlg.windowTitle(), "Interval [1..10000]");
  EXPECT_EQ(dlg.IntervalEdit->text(), "7");
  EXPECT_EQ(dlg.DateEdit->text(), "Mar 17, 2024");
  // The earliest date offered is today plus the smallest interval: March 10 plus 1.
  EXPECT_EQ(dlg.MonthCalendar1->minimumDate(), QDate(2024, 3, 11));

  dlg.IntervalEdit->setFocus();
  EXPECT_EQ(dlg.IntervalEdit->selectedText(), "7");  // typing replaces the number shown
  QTest::keyClicks(dlg.IntervalEdit, "20000");
  // Enter has two meanings. On a changed text it takes the value, limits it and writes it back,
  // here 20000 as 10000; on an unchanged text it accepts the dialog.
  QTest::keyClick(dlg.IntervalEdit, Qt::Key_Return);
  EXPECT_TRUE(dlg.isVisible());  // a changed text is taken, not accepted
  EXPECT_EQ(dlg.IntervalEdit->text(), "10000");
  EXPECT_EQ(dlg.Interval, 10000);

  // The date edit follows the same rule, and taking its text updates the interval and the calendar
  // together: April 1 is 22 days after March 10.
  dlg.DateEdit->selectAll();
  QTest::keyClicks(dlg.DateEdit, "Apr 1, 2024");
  QTest::keyClick(dlg.DateEdit, Qt::Key_Return);
  EXPECT_EQ(dlg.Interval, 22);
  EXPECT_EQ(dlg.MonthCalendar1->selectedDate(), QDate(2024, 4, 1));

  dlg.MonthCalendar1->setSelectedDate(QDate(2024, 3, 12));
  // Selecting a date from code is not a click, so the handler is called directly. March 12 less
  // March 10 gives 2.
  dlg.MonthCalendar1Click();
  EXPECT_EQ(dlg.IntervalEdit->text(), "2");
  QTest::keyClick(dlg.IntervalEdit, Qt::Key_Return);  // unchanged: accepts
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.Interval, 2);
}

TEST(SmallDialogForms, InputDialogAsksBeforeDroppingChanges) {
  ScriptedSink sink;
  TInputDlg dlg;
  dlg.Setup("Add member", "Name:", "old");
  dlg.show();
  EXPECT_EQ(dlg.Label1->text(), "\n   Name:\n");
  QTest::keyClick(dlg.Memo1, Qt::Key_Escape);  // unchanged: closes without a question
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_TRUE(sink.shown.empty());

  dlg.show();
  QTest::keyClicks(dlg.Memo1, "new");
  // Cancel on the question means going on with the editing, so the dialog stays open with its
  // text.
  sink.Answer(mrCancel);
  QTest::keyClick(dlg.Memo1, Qt::Key_Escape);
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Save changes?"}));
  sink.Answer(mrNo);
  QTest::mouseClick(dlg.Cancel, Qt::LeftButton);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), QDialog::Rejected);

  // The answer No closed the dialog but did not undo the typed text. Closing by the window frame
  // therefore asks again, and Yes turns the close into an acceptance.
  dlg.show();
  sink.Answer(mrYes);
  dlg.close();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);

  dlg.show();
  QTest::keyClick(dlg.Memo1, Qt::Key_Return);  // a line break, not an answer
  EXPECT_TRUE(dlg.isVisible());
  QTest::keyClick(dlg.Memo1, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // The box kept "new" in front of "old" through the earlier rounds, and the plain Enter put the
  // line break at the cursor between them.
  EXPECT_EQ(dlg.Text(), "new\nold");
}

// Cancel after typing a new member's name (the registry window's "Add member"): the question that follows
// takes Yes by default, so that Enter on it keeps what was typed.
TEST(SmallDialogForms, CancelAfterEditingKeepsTheTextOnTheQuestionsDefault) {
  ScriptedSink sink;
  TInputDlg dlg;
  dlg.Setup("Add member", "Name:", "");
  dlg.show();
  QTest::keyClicks(dlg.Memo1, "Vokabeln");
  QTest::mouseClick(dlg.Cancel, Qt::LeftButton);  // no answer scripted: the question's default
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text, "Save changes?");
  EXPECT_EQ(sink.shown[0].kind, TMsgDlgKind::Question);
  EXPECT_FALSE(dlg.isVisible());
  // Although the Cancel button was clicked, the dialog ends as accepted, so callers must go by the
  // result and not by the button.
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.Text(), "Vokabeln");
}

// The same in the boxes on screen: Esc after typing, then Enter on "Save changes?", returns the typed text.
TEST(SmallDialogForms, EnterOnSaveChangesReturnsTheTypedText) {
  TMsgDialogSink sink;
  SetMessageSink(&sink);
  std::string asked;
  // InputText blocks in its modal loop, so the keystrokes are scheduled before it is called and
  // run once the dialog is up.
  QTimer::singleShot(0, [&asked] {
    auto* dlg = qobject_cast<TInputDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    QTest::keyClicks(dlg->Memo1, "Vokabeln");
    // The same holds one level down: the Escape below does not return until the question has been
    // answered, so the answer must be scheduled first.
    QTimer::singleShot(0, [&asked] {
      ASSERT_NE(CurrentMsgDialog, nullptr);
      asked = CurrentMsgDialog->MsgLabel->text().toStdString();
      QTest::keyClick(CurrentMsgDialog, Qt::Key_Return);
    });
    QTest::keyClick(dlg->Memo1, Qt::Key_Escape);
  });
  std::string text;
  EXPECT_TRUE(InputText("Add member", "Name:", text));
  EXPECT_EQ(text, "Vokabeln");
  EXPECT_EQ(asked, "Save changes?");
  // The sink is a local object, so it has to be unregistered before the test returns.
  SetMessageSink(nullptr);
}

TEST(SmallDialogForms, PasswordDialogClosesOnlyForThePassword) {
  ScriptedSink sink;
  TPasswordDlg dlg;
  dlg.Setup("Enter collection password:", Accepts("secret"));
  dlg.show();
  EXPECT_TRUE(dlg.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(dlg.PasswordEdit->echoMode(), QLineEdit::Password);
  QTest::keyClicks(dlg.PasswordEdit, "secretXXXX");
  QTest::keyClick(dlg.PasswordEdit, Qt::Key_Return);
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{WrongPasswordText}));
  dlg.close();  // the frame's close obeys the same rule
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_TRUE(dlg.PasswordEdit->hasSelectedText());  // a wrong text is selected for typing over
  // End drops the selection, so that the next X is appended and does not replace the text. With it
  // the text has 11 characters and is accepted.
  QTest::keyClick(dlg.PasswordEdit, Qt::Key_End);
  QTest::keyClicks(dlg.PasswordEdit, "X");
  QTest::keyClick(dlg.PasswordEdit, Qt::Key_Return);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), QDialog::Accepted);

  TPasswordDlg cancelled;
  cancelled.Setup("p", Accepts("secret"));
  cancelled.show();
  QTest::keyClicks(cancelled.PasswordEdit, "nope");
  // Escape leaves the dialog whatever was typed; the closing rule applies to accepting and to the
  // frame's close.
  QTest::keyClick(cancelled.PasswordEdit, Qt::Key_Escape);
  EXPECT_FALSE(cancelled.isVisible());
  EXPECT_EQ(cancelled.result(), QDialog::Rejected);
}

TEST(SmallDialogForms, PasswordPromptWithANoteWrapsWithinAReadableWidth) {
  TPasswordDlg dlg;
  dlg.Setup("Enter collection password:\n\nThe password keeps others from opening this collection in Korvantis. It is "
            "a lock against casual use, not encryption: the collection's files stay readable to anyone who can read "
            "them.",
            Accepts("secret"));
  dlg.show();
  // The long note has to wrap. On a single line it would stretch the dialog far beyond this width.
  EXPECT_LE(dlg.width(), 500);
  // Every line of the wrapped prompt is inside the label.
  EXPECT_GE(dlg.PasswordCommand->height(), dlg.PasswordCommand->heightForWidth(dlg.PasswordCommand->width()));
  EXPECT_LE(dlg.PasswordCommand->geometry().right(), dlg.width());
  EXPECT_GE(dlg.PasswordEdit->geometry().top(), dlg.PasswordCommand->geometry().bottom());
}

TEST(SmallDialogForms, RoutinesShowTheFormsThroughTheSink) {
  ChoiceScope scope;
  TMsgDialogSink sink;
  SetMessageSink(&sink);
  // The routines below block until their dialog closes, so each set of keystrokes is queued before
  // the call and finds the dialog as the active modal widget.
  QTimer::singleShot(0, [] {
    QWidget* w = QApplication::activeModalWidget();
    ASSERT_NE(w, nullptr);
    QTest::keyClick(w, Qt::Key_D);
    QTest::keyClick(w, Qt::Key_Return);
  });
  EXPECT_FALSE(AskImposeTemplate());

  QTimer::singleShot(0, [] {
    auto* dlg = qobject_cast<TGetIntervalDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    QTest::keyClick(dlg->IntervalEdit, Qt::Key_Return);
  });
  std::int32_t interval = 50;
  EXPECT_TRUE(GetInterval(interval, 1, 30));
  // The 50 was limited to 30 before the dialog opened, so the edit already showed 30. Its text was
  // unchanged, and a single Enter accepted it.
  EXPECT_EQ(interval, 30);
  SetMessageSink(nullptr);
}

TEST(SmallDialogForms, EachDialogSpeaksInTheMainWindowsFont) {
  ChoiceScope scope;
  const TLargerMainWindowFont mainWindow;
  TMsgDialogSink sink;
  SetMessageSink(&sink);
  std::vector<std::pair<std::string, int>> seen;  // the dialog's class and font size, Escape closes it
  // Has to be called just before each routine, since it serves a single dialog: the timer fires
  // once, inside that routine's modal loop.
  const auto watch = [&seen] {
    QTimer::singleShot(0, [&seen] {
      QWidget* w = QApplication::activeModalWidget();
      ASSERT_NE(w, nullptr);
      seen.emplace_back(w->metaObject()->className(), w->font().pointSize());
      QTest::keyClick(w, Qt::Key_Escape);
    });
  };
  std::string chosen;
  watch();
  ChooseOption("Which?", {"A", "B"}, chosen, {"&Alpha", "&Beta"});
  watch();
  ChooseCheckedLetters("Which?", "ab", {"Alpha", "Beta"}, chosen);
  std::int32_t interval = 5;
  watch();
  GetInterval(interval, 1, 30);
  std::string text = "note";
  watch();
  // The note is not edited, so Escape closes the box without asking whether to save.
  InputText("Note", "Your note", text);
  const std::vector<std::string> classes = {"TChoicesDlg", "TChecksDlg", "TGetIntervalDlg", "TInputDlg"};
  // Stops the test before the loop indexes both lists, in case a dialog failed to appear.
  ASSERT_EQ(seen.size(), classes.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].first, classes[i]);
    EXPECT_EQ(seen[i].second, mainWindow.font.pointSize()) << seen[i].first;
  }
  SetMessageSink(nullptr);
}

TEST(SmallDialogs, PasswordTypingChecksAtMostOncePerChange) {
  int checks = 0;
  // TPasswordTyping wraps a check that is taken to be costly and remembers its results, so the
  // counter shows how often the real comparison runs.
  TPasswordTyping typing([&checks](const std::string& s) {
    ++checks;
    return s == "secret";
  });
  std::string text;
  for (char c : std::string("secret") + std::string(30, 'X')) {
    text += c;
    const int before = checks;
    typing.Changed(text);
    EXPECT_LE(checks - before, 1) << text;
  }
  // The texts from "s" to "secret" cost one check each; the 30 characters after them cost none.
  EXPECT_EQ(checks, 6);  // once the password was typed, nothing more is checked
  EXPECT_TRUE(typing.Accepted(text));
  EXPECT_FALSE(typing.Accepted("secretXXXX"));  // ten characters: not yet longer than 10
  // Both texts were met while typing, so they are answered from the remembered results and the
  // counter stays at 6.
  EXPECT_TRUE(typing.Accepted("secret"));
  EXPECT_FALSE(typing.Accepted("secre"));
  EXPECT_EQ(checks, 6);

  // A long wrong entry: closing checks nothing that its last keystroke did not.
  int wrongChecks = 0;
  TPasswordTyping wrong([&wrongChecks](const std::string& s) {
    ++wrongChecks;
    return s == "secret";
  });
  text.clear();
  // Each change is a new text of 1 to 40 letters, so each one costs a check. Closing then has to
  // try the beginnings of the full text, and all of those are already known to be wrong.
  for (int i = 0; i < 40; ++i) wrong.Changed(text += 'a');
  EXPECT_EQ(wrongChecks, 40);
  EXPECT_FALSE(wrong.Accepted(text));
  EXPECT_FALSE(wrong.Accepted(text));
  EXPECT_EQ(wrongChecks, 40);
  // Text that arrived in one change is checked whole, once.
  EXPECT_TRUE(wrong.Accepted("secret"));
  EXPECT_EQ(wrongChecks, 41);
}

namespace {
// The password dialog shown for the password "secret", counting the checks of the stored form.
struct TSecretPasswordDialog {
  TSecretPasswordDialog() {
    // The first callback decides whether the dialog may close, the second is told of each change
    // of the text. Both lead to the same TPasswordTyping, so what was checked while typing is not
    // checked again on closing.
    dlg.Setup(
        "Enter collection password:", [this](const std::string& s) { return typing.Accepted(s); },
        [this](const std::string& s) { typing.Changed(s); });
    dlg.show();
  }
  ScriptedSink sink;
  int checks = 0;
  TPasswordTyping typing{[this](const std::string& s) {
    ++checks;
    return s == "secret";
  }};
  // Declared last and so destroyed first, while typing, checks and sink, which its callbacks use,
  // still exist.
  TPasswordDlg dlg;
};
}  // namespace

// A paste reaches the box in one change: the beginnings of it are checked when the dialog is to close,
// each once.
TEST(SmallDialogForms, PasswordDialogTakesAPastedTextThatBeginsWithThePassword) {
  TSecretPasswordDialog shown;
  TPasswordDlg& dlg = shown.dlg;
  int& checks = shown.checks;
  dlg.PasswordEdit->insert("secretXXXX");  // ten more characters: refused
  QTest::keyClick(dlg.PasswordEdit, Qt::Key_Return);
  EXPECT_TRUE(dlg.isVisible());
  // The pasted text is checked once as a whole. With 10 characters it is not long enough for its
  // beginnings to be tried.
  EXPECT_EQ(checks, 1);
  dlg.PasswordEdit->clear();
  // Taken after the clear, so that a check caused by emptying the box is not counted.
  const int before = checks;
  dlg.PasswordEdit->insert("secretXXXXX");  // eleven: accepted
  QTest::keyClick(dlg.PasswordEdit, Qt::Key_Return);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // The pasted text, then its beginnings down to the password; "secretXXXX" was checked before.
  EXPECT_EQ(checks - before, 1 + 4);
}

TEST(SmallDialogForms, PasswordDialogChecksAsTheUserTypes) {
  TSecretPasswordDialog shown;
  TPasswordDlg& dlg = shown.dlg;
  int& checks = shown.checks;
  QTest::keyClicks(dlg.PasswordEdit, "secret" + QString(20, 'X'));
  EXPECT_EQ(checks, 6);
  QTest::keyClick(dlg.PasswordEdit, Qt::Key_Return);
  // Closing needs no further check, because the password was already found among the typed
  // beginnings.
  EXPECT_EQ(checks, 6);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
}
