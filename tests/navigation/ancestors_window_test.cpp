// The ancestors window on a real collection: the path lines, a hidden window that only remembers its
// element, clicks that move the element window without rebuilding the list.
#include <QListWidget>
#include <QTest>

#include "contents_fixture.h"
#include "navigation/ui/ancestors_window.h"

namespace {

class AncestorsWindowTest : public ContentsTest {
 protected:
  void SetUp() override {
    ContentsTest::SetUp();
    ASSERT_EQ(Add(1, "Alpha"), 2);
    ASSERT_EQ(Add(2, "Alpha one"), 3);
    ASSERT_EQ(Add(3, "Deep", ElementType::Item), 4);
    path = std::make_unique<TAncestors>(db);
    path->GoToElement = [this](std::int32_t e) {
      followed.push_back(PathWindowFollows);
      shown = e;
    };
    sink.Clear();
  }
  void TearDown() override {
    path.reset();
    PathWindowFollows = 1;
    ContentsTest::TearDown();
  }
  std::vector<std::string> Lines() {
    std::vector<std::string> out;
    for (int i = 0; i < path->ListBox1->count(); ++i) out.push_back(path->ListBox1->item(i)->text().toStdString());
    return out;
  }
  std::unique_ptr<TAncestors> path;
  std::int32_t shown = 0;
  std::vector<int> followed;
};

TEST_F(AncestorsWindowTest, AHiddenWindowRemembersItsElementAndFillsWhenShown) {
  EXPECT_EQ(AncestorsWindow(), path.get());
  UpdatePathWindow(3, false);
  EXPECT_EQ(path->PathElement, 3);
  EXPECT_EQ(path->ListBox1->count(), 0);
  path->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(path.get(), 60000));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Tree", "....Alpha", "........Alpha one",
                                               "........... [first child] ...Deep"}));
  EXPECT_EQ(path->SelectedElement(), 3) << "the element's own line is selected";

  // A click shows the ancestor; the element window's change does not rebuild the list under it.
  QListWidgetItem* alpha = path->ListBox1->item(1);
  const QRect rect = path->ListBox1->visualItemRect(alpha);
  QTest::mouseClick(path->ListBox1->viewport(), Qt::LeftButton, {}, rect.center());
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(followed, std::vector<int>{0});
  EXPECT_EQ(PathWindowFollows, 1);

  // A leaf ends with "childless", carrying itself.
  UpdatePathWindow(4, false);
  EXPECT_EQ(Lines().back(), "............... [childless]");
  EXPECT_EQ(path->ListBox1->item(path->ListBox1->count() - 1)->data(Qt::UserRole).toInt(), 4);

  // Cleared: the list is empty and a refresh does nothing.
  ClearPathWindow();
  EXPECT_EQ(path->ListBox1->count(), 0);
  RefreshPathWindow();
  EXPECT_EQ(path->ListBox1->count(), 0);
  EXPECT_EQ(path->SelectedElement(), 0);
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
}

TEST_F(AncestorsWindowTest, TheSelectedLineIsShownInTheContentsWindow) {
  Window().ReloadTree();
  path->show();
  UpdatePathWindow(4, false);
  path->ListBox1->setCurrentRow(2);
  GetPathWindowElement();
  EXPECT_EQ(Current(), 3);
}

}  // namespace

namespace {

TEST_F(AncestorsWindowTest, EscapeClosesTheWindow) {
  path->show();
  path->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(path.get(), 60000));
  QTest::keyClick(path.get(), Qt::Key_Escape);
  EXPECT_FALSE(path->isVisible());
}

}  // namespace
