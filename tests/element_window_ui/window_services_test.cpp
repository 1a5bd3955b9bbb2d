// The element window's own services: bringing itself forward (or the window that has to answer first),
// Tab from the learning pages, the filter's requests, the text tools' marks and the find dialog's end.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTimer>
#include <filesystem>

#include "element_window/ui/component_controls.h"
#include "element_window/ui/component_host_internal.h"
#include "element_window_ui/el_wind_fixture.h"
#include "foundation/system_info.h"
#include "foundation/text_files.h"
#include "foundation/ui/msg_dialog.h"
#include "foundation/ui/text_search_dialog.h"
#include "platform/paths.h"
#include "platform/posted_messages.h"
#include "registries/registry.h"
#include "support/eventually.h"
#include "support/temp_dir.h"

namespace {

class WindowServicesTest : public ElWindTest {
 protected:
  TComponentHost& ServicesHost() { return window->Components(); }
};

// Showing an element, another one or the one shown, brings a minimized window back.
TEST_F(WindowServicesTest, ShowingAnElementRestoresAMinimizedWindow) {
  const std::int32_t a = AddItem("Capital of France?", "Paris");
  const std::int32_t b = AddItem("2 + 2?", "4");
  window->GoToElement(a);
  for (const std::int32_t next : {b, b}) {
    window->showMinimized();
    ASSERT_TRUE(window->isMinimized());
    window->GoToElement(next);
    EXPECT_FALSE(window->isMinimized()) << next;
    EXPECT_EQ(window->ElementNo(), next);
  }
}

// A window that has to answer first keeps the front: the element window is not brought forward, and the
// sort criteria, the options, a message and the category wizard come forward in its place.
TEST_F(WindowServicesTest, ActivatingTheWindowLeavesTheFrontToTheWindowThatMustAnswerFirst) {
  const struct {
    const char* name;
    bool comesForward;
  } cases[] = {{"SpellDlg", false},   {"PasswordDlg", false}, {"TaskManager", false}, {"RepSortDlg", true},
               {"ImportTXTDlg", true}, {"Options", true},     {"PlanDlg", false},     {"CatWizDlg", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QDialog other;
    other.setObjectName(c.name);
    other.show();
    window->showMinimized();
    window->ActivateWindow();
    EXPECT_TRUE(window->isMinimized());
    if (c.comesForward) {
      EXPECT_TRUE(Eventually([&] { return QApplication::activeWindow() == &other; }));
    }
    other.hide();
  }
  {
    QMessageBox message(QMessageBox::Information, "Korvantis", "A message");
    message.show();
    window->showMinimized();
    window->ActivateWindow();
    EXPECT_TRUE(window->isMinimized()) << "the message answers first";
  }
  window->ActivateWindow();
  EXPECT_FALSE(window->isMinimized());
}

// The focus request of a shown element, while a message waits for its answer behind the window, brings
// the message forward; the element's widgets do not take the keys.
TEST_F(WindowServicesTest, AFocusRequestWhileAMessageWaitsBringsTheMessageForward) {
  const std::int32_t e = AddItem("Capital of France?", "Paris");
  window->GoToElement(e);
  DrainPostedEvents();
  bool boxInFront = false;
  bool windowTookFocus = true;
  QTimer::singleShot(0, [&] {
    QWidget* box = CurrentMsgDialog;
    if (!box) box = QApplication::activeModalWidget();
    if (!box) return;
    // Another window of the program put the element window over the box.
    window->activateWindow();
    if (QTest::qWaitForWindowActive(window.get(), 60000)) {
      window->PostMessageToSelf(WM_ELWIND_FOCUS, 0, e);
      boxInFront = Eventually([&] { return QApplication::activeWindow() == box; });
      DrainPostedEvents();
      QWidget* focus = QApplication::focusWidget();
      windowTookFocus = focus && window->isAncestorOf(focus);
    }
    QTest::keyClick(box, Qt::Key_Return);
  });
  MsgDlgInformation("Waiting for the answer");
  EXPECT_TRUE(boxInFront);
  EXPECT_FALSE(windowTookFocus);
}

// Without a message, the focus request of an element with a centred background picture paints the canvas
// again.
TEST_F(WindowServicesTest, AFocusRequestPaintsACentredBackgroundAgain) {
  TempDir pictures;
  const std::string file = pictures.File("centre.png");
  QImage image(60, 40, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  ASSERT_TRUE(image.save(QString::fromStdString(file), "PNG"));
  SilentRegistryChanges = true;
  const std::int32_t picture = db.ImageRegistry->ImportObject(file, "centre");
  SilentRegistryChanges = false;
  ASSERT_GT(picture, 0);
  const std::int32_t e = AddItem("Capital of France?", "Paris");
  {
    TComponentData set(&db);
    ASSERT_TRUE(set.Load(e));
    set.Parameters.BackgroundImage = picture;
    set.Parameters.BackgroundStyle = 1;  // centred
    set.SetModified(true);
    ASSERT_TRUE(set.Save(e));
  }
  window->GoToElement(e);
  DrainPostedEvents();
  TMarkLayer* layer = component_host_detail::MarkLayerOf(window->Components().Canvas(), false);
  ASSERT_NE(layer, nullptr);
  ASSERT_FALSE(layer->Background.isNull());
  struct TPaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      return false;
    }
  } count;
  layer->repaint();  // whatever was waiting to be painted is painted now
  layer->installEventFilter(&count);
  window->PostMessageToSelf(WM_ELWIND_FOCUS, 0, e);
  EXPECT_TRUE(Eventually([&] { return count.paints > 0; }));
  layer->removeEventFilter(&count);
}

// Tab from the buttons of a learning page selects the next component, as on the Display page.
TEST_F(WindowServicesTest, TabFromALearningPagesButtonsSelectsTheNextComponent) {
  AddItem("Capital of France?", "Paris");
  window->Learn->setFocus();
  Type(Qt::Key_Return);
  ASSERT_EQ(window->ActivePage(), "Show Answer");
  TComponentHost& host = ServicesHost();
  host.SetCurrentComponent(1);
  QWidget* button = QApplication::focusWidget();
  ASSERT_NE(button, nullptr);
  QTest::keyClick(button, Qt::Key_Tab);
  EXPECT_EQ(host.CurrentComponent, 1);
  EXPECT_EQ(host.ComponentData().GetComponentState(1), emEditing);
}

// F6 pressed again before the filter ran runs it once: the requests still waiting are dropped with a beep.
TEST_F(WindowServicesTest, FilterRequestsPilingUpRunTheFilterOnce) {
  ShowOne(ctRTF, "{\\rtf1\\ansi one\\tab two\\par}");
  int beeps = 0;
  window->OnBeep = [&beeps] { ++beeps; };
  QAction* f6 = window->findChild<QAction*>("InvFilter");
  ASSERT_NE(f6, nullptr);
  const std::string keep = RTFFilterLetters;
  sink.AnswerChecks("");  // the options cancelled: nothing is filtered
  for (int i = 0; i < 3; ++i) f6->trigger();
  DrainPostedEvents();
  RTFFilterLetters = keep;
  int asked = 0;
  for (const std::string& p : sink.prompts) asked += p.find("Select RTF codes to be filtered:") != std::string::npos;
  EXPECT_EQ(asked, 1) << ::testing::PrintToString(sink.prompts);
  EXPECT_EQ(beeps, 2);
}

// A converted quantity replaces the selection marked as processed text (italic in a rich text).
TEST_F(WindowServicesTest, AConvertedQuantityIsMarkedAsProcessedText) {
  ShowOne(ctRTF, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 5 inches\\par}");
  TComponentHost& host = ServicesHost();
  host.SelectText(1, 0, 1);
  QAction* inch = window->findChild<QAction*>("MIConvertInch");
  ASSERT_NE(inch, nullptr);
  inch->trigger();
  auto* rtf = qobject_cast<TRtfView*>(host.Control(1));
  ASSERT_NE(rtf, nullptr);
  EXPECT_TRUE(rtf->toPlainText().startsWith("12.7 cm inches")) << rtf->toPlainText().toStdString();
  QTextCursor c(rtf->document());
  c.setPosition(2);
  EXPECT_TRUE(c.charFormat().fontItalic());
  c.setPosition(10);
  EXPECT_FALSE(c.charFormat().fontItalic()) << "the rest of the text keeps its look";
}

// A search that found nothing still gives the keys back to the element.
TEST_F(WindowServicesTest, ASearchThatFindsNothingGivesTheKeysBackToTheText) {
  ShowOne(ctText, "Capital of France");
  window->MISearchTextClick();
  TTextSearchDlg& dialog = window->SearchDialog();
  ASSERT_TRUE(dialog.isVisible());
  window->Learn->setFocus();
  dialog.FindEdit->setText("Peru");
  QTest::mouseClick(dialog.FindNextBtn, Qt::LeftButton);
  ASSERT_EQ(sink.Last().rfind("Search string not found: \"Peru\"", 0), 0u) << sink.Last();
  EXPECT_NE(window->focusWidget(), window->Learn);
  EXPECT_EQ(window->focusWidget(), ServicesHost().Editor(1)->Memo);
}

// The element number of a link in a page is asked by the main window, which refuses deleted elements;
// the window's own number box is not used.
TEST_F(WindowServicesTest, TheLinkToAnElementAsksTheMainWindowForTheNumber) {
  ShowOne(ctHTML, "<p>see there</p>");
  int asked = 0;
  TElWind::OnAskElementNumber = [&asked](std::int32_t) {
    ++asked;
    return 0;  // refused or cancelled
  };
  window->MILinkToElementNoClick();
  TElWind::OnAskElementNumber = nullptr;
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(sink.prompts.empty()) << ::testing::PrintToString(sink.prompts);
  std::string page;
  ServicesHost().ComponentData().GetComponentHTML(1, page);
  EXPECT_EQ(page.find("KorvantisElementNo"), std::string::npos) << page;
}

}  // namespace
