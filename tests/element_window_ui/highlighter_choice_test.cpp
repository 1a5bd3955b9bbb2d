// The highlighter choice follows the current component: the class "Highlight" of a page's own
// stylesheet, the highlighter font of rich text, the default stylesheet when no component is current,
// nothing for a current component of another kind.
#include <QApplication>
#include <QComboBox>
#include <QTimer>

#include "support/rtf_member.h"
#include "components/component_records.h"
#include "el_wind_fixture.h"
#include "foundation/text_files.h"
#include "registries/registry.h"
#include "registries/stylesheets.h"
#include "registries/ui/stylesheet_editor.h"

namespace {

class HighlighterChoiceTest : public ElWindTest {
 protected:
  // An element with one component of the type, shown, the component current (none when type is 0xFF).
  void Show(std::uint8_t type) {
    const std::int32_t e = AddElement(1, ElementType::Topic);
    if (type != 0xFF) {
      TComponentData set(&db);
      set.ElementNo = e;
      EXPECT_TRUE(set.AddComponent(1, type));
      set.SetCoordinates(1, 10, 10, 400, 120);
      if (type == ctRTF) {
        set.SetTextItem(1, AddRtfMember(*db.TextRegistry, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Rich words long enough to be stored as the rich text of an item\\par}"), false);
      } else {
        set.SetComponentText(1, "<p>words</p>");
      }
      EXPECT_TRUE(set.Save(e));
    }
    window->GoToElement(e);
    ASSERT_EQ(window->ElementNo(), e);
    if (type != 0xFF) window->Components().SetCurrentComponent(1);
  }
  // Runs the choice; what the stylesheet editor showed ("member class file"), closing it; empty when
  // it did not open.
  std::string EditorShown() {
    std::string shown;
    // The page may finish loading first: wait for the editor a while.
    auto* poll = new QTimer(window.get());
    int tries = 0;
    QObject::connect(poll, &QTimer::timeout, poll, [&shown, &tries, poll] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* editor = qobject_cast<TStylesheetEditor*>(modal)) {
        shown = std::to_string(editor->Member) + " " + editor->ComboBox1->currentText().toStdString() + " " +
                editor->FileName;
        editor->CloseBtnClick();
      } else if (modal) {
        modal->close();
      } else if (++tries < 100) {
        return;
      }
      poll->stop();
    });
    poll->start(10);
    window->ChooseHighlighter();
    poll->stop();
    delete poll;
    return shown;
  }
  int fontChoices = 0;
};

TEST_F(HighlighterChoiceTest, TheChoiceFollowsTheCurrentComponent) {
  window->OnChooseHighlightFont = [this] { ++fontChoices; };
  TRegistry* styles = db.RegistryOfKind(rkStyle);
  ASSERT_NE(styles, nullptr);
  const std::int32_t green = styles->AddObjectMember("Green", db.AllocateFilespaceSlot(true, true));
  ASSERT_GT(green, 0);
  const std::string greenFile = styles->GetStylesheetFile(green);
  ASSERT_TRUE(WriteStringToTextFile(greenFile, ".Highlight { color: green; }"));

  // No component: the default stylesheet.
  Show(0xFF);
  EXPECT_EQ(EditorShown(), "0 Highlight " + DefaultStylesheetFile());
  EXPECT_EQ(fontChoices, 0);

  // A plain text current: it has no highlighter to choose.
  Show(ctText);
  EXPECT_EQ(EditorShown(), "");
  EXPECT_EQ(fontChoices, 0);

  // Rich text: the highlighter font, no stylesheet.
  Show(ctRTF);
  EXPECT_EQ(EditorShown(), "");
  EXPECT_EQ(fontChoices, 1);

  // A page: its own stylesheet, which it keeps.
  Show(ctHTML);
  window->Components().SetRegistryLink(1, rkStyle, green);
  window->Components().SetCurrentComponent(1);
  EXPECT_EQ(EditorShown(), std::to_string(green) + " Highlight " + greenFile);
  EXPECT_EQ(window->Components().GetStylesheet(1), green);
  EXPECT_EQ(fontChoices, 1);
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
}

}  // namespace
