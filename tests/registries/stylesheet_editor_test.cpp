// The stylesheet editor driven offscreen: showing a class, saving a rule, removing it.
#include "registries/ui/stylesheet_editor.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "foundation/access_level.h"
#include "foundation/text_files.h"
#include "registries/registry_fixture.h"
#include "support/main_window_font.h"
#include "support/open_watch.h"

namespace {
class StylesheetEditorTest : public RegistryTest {
protected:
  void SetUp() override {
    RegistryTest::SetUp();
    CreateDefaultStylesheet();
  }
};
}  // namespace

TEST_F(StylesheetEditorTest, ShowsTheAskedClassAndWritesItsRule) {
  TStylesheetEditor editor(nullptr, 0, "Highlight", nullptr);
  int reloads = 0;
  editor.ReloadElement = [&] { ++reloads; };
  editor.show();
  EXPECT_EQ(editor.MemberName->text(), "Default stylesheet");
  EXPECT_EQ(editor.FileName, DefaultStylesheetFile());
  EXPECT_EQ(editor.ComboBox1->currentText(), "Highlight");
  EXPECT_EQ(editor.Selector, ".Highlight");
  EXPECT_EQ(editor.SampleStyle.Size, 8);  // 12pt
  EXPECT_EQ(editor.Sample->toPlainText(), "Highlight Text Sample");

  editor.ChooseColor = [](std::uint32_t& c) {
    c = 0x00FF00;
    return true;
  };
  QTest::mouseClick(editor.FontColor, Qt::LeftButton);
  const std::string css = ReadStringFromTextFile(editor.FileName);
  const std::string rule = StyleRuleText(css, ".Highlight");
  EXPECT_EQ(StylePropertyValue(rule, "COLOR"), "#00FF00");
  EXPECT_EQ(StylePropertyValue(rule, "BACKGROUND-COLOR"), "#FFFF86");
  EXPECT_EQ(StylePropertyValue(rule, "FONT-SIZE"), "11PT");
  // The family was read in upper case, as every value is, and is written back so.
  EXPECT_NE(rule.find("FONT-FAMILY: ARIAL;"), std::string::npos) << rule;
  EXPECT_EQ(reloads, 1);
  // Only that rule changed.
  EXPECT_EQ(StyleRuleText(css, ".SearchHighlight"), StyleRuleText(DefaultStylesheetText(), ".SearchHighlight"));

  // "Text" is the BODY rule: a new one is appended, Default removes it again.
  editor.ComboBox1->setCurrentIndex(editor.ComboBox1->findText("Text"));
  editor.ComboBox1Change();
  EXPECT_EQ(editor.Selector, "BODY");
  EXPECT_EQ(editor.SampleStyle, TStyleSample{});
  QTest::mouseClick(editor.OK, Qt::LeftButton);
  EXPECT_NE(StyleRuleText(ReadStringFromTextFile(editor.FileName), "BODY"), "");
  QTest::mouseClick(editor.Default, Qt::LeftButton);
  EXPECT_EQ(StyleRuleText(ReadStringFromTextFile(editor.FileName), "BODY"), "");
  EXPECT_NE(StyleRuleText(ReadStringFromTextFile(editor.FileName), ".Highlight"), "");
}

TEST_F(StylesheetEditorTest, SpeaksInTheMainWindowsFont) {
  TLargerMainWindowFont mainWindow;
  TStylesheetEditor editor(nullptr, 0, "Cloze", nullptr);
  EXPECT_EQ(editor.font(), mainWindow.font);
}

// Below full access a collection's stylesheet is left alone; the program's default stylesheet is still
// written.
TEST_F(StylesheetEditorTest, BelowFullAccessOnlyTheDefaultStylesheetIsWritten) {
  SilentRegistryChanges = true;
  TStyleRegistry styles;
  const std::string source = (dir.path() / "mine.css").string();
  WriteText(source, ".Cloze {COLOR: red}");
  const std::int32_t m = AddRegistryObject(styles, source, "mine", true, 0);
  ASSERT_NE(m, 0);
  struct Case {
    std::int32_t member;
    bool written;
  } cases[] = {{m, false}, {0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    SetAccessLevel(alFullAccess);
    sink.Clear();
    TStylesheetEditor editor(c.member ? &styles : nullptr, c.member, "Cloze", nullptr);
    editor.show();
    ASSERT_EQ(editor.FileName == DefaultStylesheetFile(), c.member == 0);
    const std::string before = ReadStringFromTextFile(editor.FileName);
    SetAccessLevel(alLearnOnly);
    editor.ChooseColor = [](std::uint32_t& color) {
      color = 0x00FF00;
      return true;
    };
    QTest::mouseClick(editor.FontColor, Qt::LeftButton);
    EXPECT_EQ(ReadStringFromTextFile(editor.FileName) != before, c.written);
    EXPECT_EQ(sink.Texts().size(), c.written ? 0u : 1u);
  }
}

// A member name holding markup is shown as it is: the label draws no page and reads no picture it names.
TEST_F(StylesheetEditorTest, AMemberNameWithMarkupIsShownAsItIsAndReadsNoFile) {
  SilentRegistryChanges = true;
  TStyleRegistry styles;
  const std::string source = (dir.path() / "mine.css").string();
  WriteText(source, ".Cloze {COLOR: red}");
  const std::string secret = (dir.path() / "secret.png").string();
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(QString::fromStdString(secret), "PNG"));
  const std::string name = "style <img src=" + secret + ">";
  const std::int32_t m = AddRegistryObject(styles, source, name, true, 0);
  ASSERT_NE(m, 0);
  TOpenWatch watch(secret);
  ASSERT_TRUE(watch.Watching());
  TStylesheetEditor editor(&styles, m, "Cloze", nullptr);
  editor.show();
  QCoreApplication::processEvents();
  editor.MemberName->grab();
  EXPECT_EQ(editor.MemberName->textFormat(), Qt::PlainText);
  EXPECT_EQ(editor.MemberName->text().toStdString(), name);
  EXPECT_FALSE(watch.Opened()) << "the label drew the name as a page and read the picture it names";
}

// A stylesheet larger than any the program writes (it may be sparse and state gigabytes) is not read, and
// a change is refused with one message rather than writing the file over with one rule.
TEST_F(StylesheetEditorTest, AnOversizedStylesheetIsNotReadNorWrittenOver) {
  const std::string file = DefaultStylesheetFile();
  const std::uintmax_t stated = std::uintmax_t(64) << 20;
  std::filesystem::resize_file(file, stated);
  TStylesheetEditor editor(nullptr, 0, "Highlight", nullptr);
  editor.ReloadElement = [] {};
  editor.show();
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  QTest::mouseClick(editor.OK, Qt::LeftButton);
  EXPECT_EQ(std::filesystem::file_size(file), stated);
  ASSERT_EQ(sink.Texts(TMsgDlgKind::Error).size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_NE(sink.Texts(TMsgDlgKind::Error)[0].find("larger than 4 MB"), std::string::npos);
}
