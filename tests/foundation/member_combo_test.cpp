// Member combo boxes: typing, Enter, Esc, Tab and the list's choice behave alike in every box.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

#include "foundation/member_combo.h"
#include "foundation/ui/member_combo_box.h"

namespace {

// The cases follow the order of the search. A whole name in another case wins, as "ART" finds 1.
// With the flag on, the first name that begins with the text comes next, so "ar" gives 1 and not
// the later "art history" at 3. Last comes item 0, which even "zzz" and an empty text get. With
// the flag off, a text that is no whole name gives -1.
TEST(MemberComboMatch, ExactThenPrefixThenFirst) {
  const std::vector<TComboItem> items = {{"Animals", 3}, {"Art", 5}, {"Biology", 8}, {"art history", 9}};
  struct Case {
    const char* text;
    bool prefix;
    int index;
  } cases[] = {{"ART", false, 1},  {"art history", false, 3}, {"ar", false, -1}, {"ar", true, 1},
               {"b", true, 2},     {"zzz", false, -1},        {"zzz", true, 0},  {"", true, 0},
               {"", false, -1}};
  for (const Case& c : cases) EXPECT_EQ(MatchComboItem(items, c.text, c.prefix), c.index) << c.text << c.prefix;
  EXPECT_EQ(MatchComboItem({}, "x", true), -1) << "a box without items selects nothing";
}

// Leaving the inner scope must not clear the flag while the outer one is still open, or the rest
// of the outer work would be taken for the user's own input. The assertion at the start also
// catches a scope left open by an earlier test.
TEST(MemberComboMatch, BusyFlagNests) {
  ASSERT_FALSE(ComboBusy);
  {
    TComboBusyScope outer;
    {
      TComboBusyScope inner;
      EXPECT_TRUE(ComboBusy);
    }
    EXPECT_TRUE(ComboBusy);
  }
  EXPECT_FALSE(ComboBusy);
}

// The window owns the box and the line edit as their parent, so the raw pointers here are not
// deleted. The applied list holds each call of the Apply hook in order, and the tests compare it
// whole to catch a second call as well as a wrong one.
class MemberComboBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* layout = new QVBoxLayout(&window);
    box = new QComboBox(&window);
    next = new QLineEdit(&window);
    layout->addWidget(box);
    layout->addWidget(next);
    // The items go in before Install, so filling the box is not seen by the hooks.
    for (auto [name, member] : {std::pair{"Animals", 3}, {"Art", 5}, {"Biology", 8}}) box->addItem(name, member);
    TMemberComboBox::THooks hooks;
    // Returns the item's name for a member number, or an empty text when no item carries that
    // number.
    hooks.Apply = [this](std::int32_t member, bool apply) {
      applied.push_back({member, apply});
      for (int i = 0; i < box->count(); ++i)
        if (box->itemData(i).toInt() == member) return box->itemText(i).toStdString();
      return std::string();
    };
    hooks.FocusNext = [this] { next->setFocus(); ++focusMoves; };
    combo = TMemberComboBox::Install(box, hooks);
    window.show();
    box->setFocus();
    // The first item added to an empty combo box becomes the current one, so the text is emptied
    // here. The list is cleared last, after anything these steps may have recorded.
    box->setEditText("");
    applied.clear();
  }
  void Type(const char* text) {
    // With the old text selected, the first key replaces it. The keys then arrive one at a time,
    // so the box sees every beginning of the text on the way. lineEdit() is null for a box that is
    // not editable, so this relies on Install having made it editable.
    box->lineEdit()->selectAll();
    QTest::keyClicks(box, text);
  }

  QWidget window;
  QComboBox* box = nullptr;
  QLineEdit* next = nullptr;
  TMemberComboBox* combo = nullptr;
  std::vector<std::pair<std::int32_t, bool>> applied;
  int focusMoves = 0;
};

TEST_F(MemberComboBoxTest, AFullNameInAnotherCaseIsTakenAtOnce) {
  // The texts from "b" to "biolog" are only beginnings and apply nothing. The seventh letter
  // completes the name and gives the one record, with false because no key confirmed it. The text
  // then takes the item's own spelling.
  Type("biology");
  EXPECT_EQ(applied, (std::vector<std::pair<std::int32_t, bool>>{{8, false}}));
  EXPECT_EQ(box->currentText(), "Biology");
  EXPECT_EQ(combo->Tag(), 8);
}

TEST_F(MemberComboBoxTest, EnterAndEscTakeTheExactThenFirstBeginningThenFirstItem) {
  struct Case {
    const char* typed;
    Qt::Key key;
    std::int32_t member;
    const char* text;
  } cases[] = {{"ar", Qt::Key_Return, 5, "Art"},
               {"B", Qt::Key_Enter, 8, "Biology"},
               {"zzz", Qt::Key_Return, 3, "Animals"},
               {"a", Qt::Key_Escape, 3, "Animals"}};
  // "ar" skips Animals and takes Art, while "a" stops at Animals, the first name with that
  // beginning. The list must be empty at the start of each round, so it is cleared at the end.
  for (const Case& c : cases) {
    Type(c.typed);
    EXPECT_TRUE(applied.empty()) << c.typed << ": a beginning selects nothing before Enter";
    QTest::keyClick(box, c.key);
    EXPECT_EQ(applied, (std::vector<std::pair<std::int32_t, bool>>{{c.member, true}})) << c.typed;
    EXPECT_EQ(box->currentText(), c.text);
    EXPECT_FALSE(ComboBusy);
    applied.clear();
  }
  // An editable QComboBox by default adds an unknown text as a new item on Enter, which would put
  // "zzz" in the list of members.
  EXPECT_EQ(box->count(), 3) << "Enter inserts nothing";
}

TEST_F(MemberComboBoxTest, TabRestoresTheMemberAppliedLast) {
  Type("art");
  // This clears only the test's record. The box still remembers member 5, which Tab brings back
  // below with true.
  applied.clear();
  Type("nothing like it");
  QTest::keyClick(box, Qt::Key_Tab);
  EXPECT_EQ(focusMoves, 1);
  EXPECT_EQ(applied, (std::vector<std::pair<std::int32_t, bool>>{{5, true}}));
  EXPECT_EQ(box->currentText(), "Art");
  // A name that is a member stays as it is.
  applied.clear();
  // The Tab before moved the focus to the line edit, so the box needs it back.
  box->setFocus();
  Type("Animals");
  QTest::keyClick(box, Qt::Key_Tab);
  EXPECT_EQ(applied, (std::vector<std::pair<std::int32_t, bool>>{{3, false}}));
}

TEST_F(MemberComboBoxTest, NothingHappensWhileTheProgramFillsTheBox) {
  {
    TComboBusyScope busy;
    box->setEditText("Art");
    box->setCurrentIndex(2);
    // setCurrentIndex does not emit activated, so the signal a user's choice would send is emitted
    // by hand.
    emit box->activated(2);
  }
  EXPECT_TRUE(applied.empty());
  box->setCurrentIndex(1);
  emit box->activated(1);
  // Only the last record is compared, so whatever the index change before it recorded does not
  // matter.
  EXPECT_EQ(applied.back(), (std::pair<std::int32_t, bool>{5, true})) << "a choice from the list goes there";

  // The program's own text for the box and the boxes in step with it applies nothing.
  QComboBox other;
  TMemberComboBox::THooks hooks;
  hooks.SyncOthers = [&](const std::string& text) { other.setEditText(QString::fromStdString(text)); };
  other.setEditable(true);
  // This box has no Apply hook and the fixture's box has no SyncOthers. Calling an empty
  // std::function throws, so setting the text must work with either one unset.
  TMemberComboBox* synced = TMemberComboBox::Install(new QComboBox(&window), hooks);
  applied.clear();
  synced->SetComboTextSynced("Biology");
  combo->SetComboTextSynced("Biology");
  EXPECT_EQ(other.currentText(), "Biology");
  EXPECT_TRUE(applied.empty());
  EXPECT_EQ(TMemberComboBox::Of(box), combo);
}

// A choice from the list applies its member once, going there, however it is made.
TEST_F(MemberComboBoxTest, AChoiceFromTheListAppliesOnce) {
  const auto viaMouse = [this](int row) {
    box->showPopup();
    QAbstractItemView* view = box->view();
    const QModelIndex index = view->model()->index(row, 0);
    // The popup must be open by now, since the click is aimed at the row's rectangle in the view.
    view->setCurrentIndex(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
  };
  const auto viaListEnter = [this](int row) {
    box->showPopup();
    box->view()->setCurrentIndex(box->view()->model()->index(row, 0));
    QTest::keyClick(box->view(), Qt::Key_Return);
  };
  const auto viaArrow = [this](int row) {
    // Starts one row above the target so that a single Down lands on it, which needs a row of at
    // least 1. The index change may record something, so the list is cleared before the key.
    box->setCurrentIndex(row - 1);
    applied.clear();
    QTest::keyClick(box, Qt::Key_Down);
  };
  struct Case {
    const char* how;
    std::function<void(int)> pick;
    bool typedFirst;
  } cases[] = {{"mouse", viaMouse, false},      {"mouse after typing", viaMouse, true},
               {"Enter in the list", viaListEnter, false}, {"arrow", viaArrow, false}};
  for (const Case& c : cases) {
    box->setCurrentIndex(0);
    if (c.typedFirst) Type("Bio");
    // Cleared after the typing, so only the choice itself is counted. One choice can change both
    // the text and the index, yet it must leave exactly one record.
    applied.clear();
    c.pick(2);
    EXPECT_FALSE(box->view()->isVisible()) << c.how;
    EXPECT_EQ(applied, (std::vector<std::pair<std::int32_t, bool>>{{8, true}})) << c.how;
    EXPECT_EQ(box->currentText(), "Biology") << c.how;
    EXPECT_EQ(combo->Tag(), 8) << c.how;
  }
}

// A window with its own change and drop-down handlers gets the box's events; its handlers forward.
TEST_F(MemberComboBoxTest, TheWindowsOwnHandlersTakeTheChangeAndTheDropDown) {
  QComboBox* own = new QComboBox(&window);
  own->addItem("Chemistry", 4);
  int changes = 0, drops = 0;
  TMemberComboBox* member = nullptr;
  TMemberComboBox::THooks hooks;
  // The lambdas take the local pointer by reference because it gets its value only when Install
  // returns, after the hooks were handed over.
  hooks.Apply = [&](std::int32_t m, bool apply) {
    applied.push_back({m, apply});
    return std::string();
  };
  hooks.Change = [&] {
    ++changes;
    member->MemberComboChange();
  };
  hooks.DropDown = [&] { ++drops; };
  member = TMemberComboBox::Install(own, hooks);
  own->setFocus();
  own->lineEdit()->selectAll();
  QTest::keyClicks(own, "chemistry");
  // Nine letters make nine changes. Only the ninth text is a whole name, so forwarding each change
  // still applies member 4 just once.
  EXPECT_EQ(changes, 9);
  EXPECT_EQ(applied, (std::vector<std::pair<std::int32_t, bool>>{{4, false}}));
  // F4 and a press on the box are two separate ways to open the list, and each must reach the hook
  // once.
  QTest::keyClick(own, Qt::Key_F4);
  QTest::mousePress(own, Qt::LeftButton);
  EXPECT_EQ(drops, 2);
  own->hidePopup();
}

TEST_F(MemberComboBoxTest, AnEmptyBoxSelectsNothingAndTheListShowsAtLeastFiveLines) {
  // Without items there is no first item to fall back on, so Enter and Tab leave the typed text
  // alone.
  box->clear();
  Type("x");
  QTest::keyClick(box, Qt::Key_Return);
  QTest::keyClick(box, Qt::Key_Tab);
  EXPECT_TRUE(applied.empty());
  EXPECT_EQ(box->currentText(), "x");
  window.move(0, 10000);  // near the bottom of the screen
  combo->MemberComboDropDown();
  EXPECT_GE(box->maxVisibleItems(), 5);
}

}  // namespace
