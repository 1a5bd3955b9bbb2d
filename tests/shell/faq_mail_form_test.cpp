// The element window's FAQ mail form reaches the shell's answer form, from its menu and from the
// Read toolbar.
#include <gtest/gtest.h>

#include <QAction>
#include <QToolBar>
#include <QToolButton>

#include "element_window/ui/el_wind.h"
#include "element_window/ui/menu_items.h"
#include "main_window_fixture.h"
#include "shell/ui/toolbar_dock.h"

namespace {

using FAQMailFormTest = MainWindowTest;

TEST_F(FAQMailFormTest, TheProgramLendsItsAnswerFormToTheMenuAndTheReadToolbar) {
  ASSERT_NE(ElWind, nullptr);
  EXPECT_TRUE(bool(ElWind->FAQDialog));
  QAction* item = NamedMenuItem(ElWind, "MIEMailFAQ");
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->isEnabled());
  auto* button = main->Dock->Reading->findChild<QToolButton*>("SendFAQ");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->defaultAction(), item);

  // The button runs the form through the hook the program set (a scripted form here).
  int asked = 0;
  ElWind->SetFAQDialog([&](std::string&, TReference&) {
    ++asked;
    return std::string();
  });
  ASSERT_NE(ElWind->ElementNo(), 0);
  button->click();
  EXPECT_EQ(asked, 1);
  ElWind->SetFAQDialog(nullptr);
  EXPECT_FALSE(button->isEnabled());
}

}  // namespace
