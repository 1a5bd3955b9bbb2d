// A new item of the "RTF Item" template typed as a learner types it: the format keys act on her selection,
// or on the whole text when nothing is selected, and the stored rich text reads back at the size, font and
// style she saw.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <functional>
#include <vector>

#include "collection/fonts.h"
#include "collection/settings.h"
#include "collection/ui/qt_fonts.h"
#include "components/component_data.h"
#include "components/component_records.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "element_window/ui/format_bar.h"
#include "element_window_ui/el_wind_fixture.h"
#include "foundation/rtf_reader.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"

namespace {

struct Span {
  std::string text;
  bool bold = false, italic = false, underline = false;
  double points = 0;  // 0: the collection's font size
  bool operator==(const Span&) const = default;
};

void PrintTo(const Span& r, std::ostream* os) {
  *os << "\"" << r.text << "\"" << (r.bold ? " bold" : "") << (r.italic ? " italic" : "")
      << (r.underline ? " underline" : "") << " " << r.points << "pt";
}

// Groups open and close in pairs, and nothing but blanks follows the document's last brace.
bool BalancedRtf(const std::string& rtf) {
  int depth = 0;
  for (std::size_t i = 0; i < rtf.size(); ++i) {
    const char c = rtf[i];
    if (c == '\\') {
      ++i;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      if (--depth < 0) return false;
      if (depth == 0) return rtf.find_first_not_of(" \r\n", i + 1) == std::string::npos;
    }
  }
  return false;
}

// Adjacent runs of one format are one run.
void Append(std::vector<Span>& runs, const Span& r) {
  if (r.text.empty()) return;
  if (!runs.empty() && runs.back().bold == r.bold && runs.back().italic == r.italic &&
      runs.back().underline == r.underline && runs.back().points == r.points)
    runs.back().text += r.text;
  else
    runs.push_back(r);
}

}  // namespace

class RichTextTypingTest : public ElWindTest {
 protected:
  void SetUp() override {
    ElWindTest::SetUp();
    const std::int32_t hook = AddElement(1, ElementType::Topic);
    std::int32_t rtfItem = 0;
    ASSERT_TRUE(db.TemplateRegistry->FindMemberPosition("RTF Item", rtfItem));
    std::int32_t category = db.CategoryRegistry->AddText("Git");
    TCategoryRecord record;
    record.Root = record.Hook = hook;
    record.ItemTemplate = rtfItem;
    WriteCategory(*db.CategoryRegistry, category, record);
    CollectionSettings.CurrentCategory = category;
    other = AddItem("Other", "Thing");
    window->GoToElement(other);
  }

  void UseFont(int points) {
    TFont font;
    font.Name = "Sans Serif";
    font.SetSize(points);
    db.QuestionFont = db.AnswerFont = font;
  }

  // AddNew, as the learner starts an item: the caret waits in the question.
  std::int32_t NewItem() {
    const std::int32_t before = db.ElementCount();
    window->AddNewClick();
    EXPECT_EQ(db.ElementCount(), before + 1) << ::testing::PrintToString(sink.Texts());
    TComponentHost& host = window->Components();
    EXPECT_EQ(host.ComponentData().GetComponentType(1), ctRTF);
    EXPECT_EQ(QApplication::focusWidget(), host.Control(1)) << "the caret waits in the question";
    return db.ElementCount();
  }
 public:
  // The learner's keys and clicks, for the typing cases.
  static void Keys(const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); }
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { Type(key, modifiers); }
  void Ctrl(int key) { Type(key, Qt::ControlModifier); }
  void ClickTool(const char* name) {
    auto* button = window->FormatBar->findChild<QToolButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  }
 protected:
  TRtfView* Question() { return qobject_cast<TRtfView*>(window->Components().Control(1)); }

  // The member of the element's component n as it is in the store.
  std::string StoredRtf(std::int32_t element, int n) {
    TComponentData set(&db);
    EXPECT_TRUE(set.Load(element));
    const std::int32_t member = set.GetTextItem(n);
    EXPECT_GT(member, 0) << "component " << n << " keeps its text";
    return member > 0 ? db.TextRegistry->ReadRTFDocument(member) : std::string();
  }
  // The runs of a stored rich text; the family of each is checked against the collection's font.
  std::vector<Span> StoredRuns(const std::string& rtf) {
    std::vector<Span> runs;
    TRtfDocument doc;
    EXPECT_TRUE(ParseRtf(rtf, doc)) << rtf;
    for (const TRtfParagraph& p : doc.paragraphs)
      for (const TRtfRun& r : p.runs) {
        const int font = r.format.font >= 0 ? r.format.font : doc.defaultFont;
        EXPECT_TRUE(font >= 0 && std::size_t(font) < doc.fonts.size() && doc.fonts[std::size_t(font)].name == "Sans Serif")
            << rtf;
        Append(runs, {r.text, r.format.bold, r.format.italic, r.format.underline, r.format.sizeHalfPoints / 2.0});
      }
    return runs;
  }
  // The runs the view shows, the size in whole points as the font commands count it.
  static std::vector<Span> ShownRuns(TRtfView& view) {
    std::vector<Span> runs;
    const QTextDocument& document = *view.document();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
      for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QFont f = it.fragment().charFormat().font().resolve(document.defaultFont());
        EXPECT_EQ(f.family(), "Sans Serif");
        Append(runs, {it.fragment().text().toStdString(), f.bold(), f.italic(), f.underline(),
                      double(std::lround(FontPointSize(f)))});
      }
    return runs;
  }

  std::int32_t other = 0;
};

// Each case is typed into the question of a new item, the item left with Esc and shown again.
TEST_F(RichTextTypingTest, WhatIsTypedIsStoredAndShownAgainAtTheSizeAndStyleTyped) {
  struct Case {
    const char* name;
    int points;
    std::function<void(RichTextTypingTest&)> type;
    std::vector<Span> expected;  // points 0: the case's size
  };
  const std::vector<Case> cases = {
      {"plain text", 9, [](RichTextTypingTest&) { Keys("Plain question"); }, {{"Plain question"}}},
      {"a selected word made bold", 9,
       [](RichTextTypingTest& t) {
         Keys("one two three");
         t.Key(Qt::Key_Home);
         t.Ctrl(Qt::Key_Right);
         for (int i = 0; i < 3; ++i) t.Key(Qt::Key_Right, Qt::ShiftModifier);
         t.Ctrl(Qt::Key_B);
       },
       {{"one "}, {"two", true}, {" three"}}},
      // With nothing selected a style goes to the whole text, and typing goes on in that style.
      {"bold with nothing selected while typing", 9,
       [](RichTextTypingTest& t) {
         Keys("What does ");
         t.Ctrl(Qt::Key_B);
         Keys("git init");
       },
       {{"What does git init", true}}},
      {"bold switched on and off with nothing selected", 9,
       [](RichTextTypingTest& t) {
         Keys("What does ");
         t.Ctrl(Qt::Key_B);
         Keys("git init");
         t.Ctrl(Qt::Key_B);
         Keys(" do?");
       },
       {{"What does git init do?"}}},
      {"italic and underline with nothing selected", 9,
       [](RichTextTypingTest& t) {
         Keys("a ");
         t.Ctrl(Qt::Key_I);
         Keys("slanted ");
         t.Ctrl(Qt::Key_U);
         Keys("word");
       },
       {{"a slanted word", false, true, true}}},
      {"the toolbar's bold with nothing selected", 9,
       [](RichTextTypingTest& t) {
         Keys("Tb ");
         t.ClickTool("BoldButton");
         Keys("bold");
       },
       {{"Tb bold", true}}},

      {"pasted rich text", 9,
       [](RichTextTypingTest& t) {
         auto* mime = new QMimeData;
         mime->setHtml("<span style=\"font-size:14pt\"><b>Pasted</b></span>");
         mime->setText("Pasted");
         QApplication::clipboard()->setMimeData(mime);
         Keys("Before ");
         t.Ctrl(Qt::Key_V);
       },
       {{"Before "}, {"Pasted", true, false, false, 14}}},
      {"a small font", 8, [](RichTextTypingTest&) { Keys("Small"); }, {{"Small"}}},
      {"a large font", 12, [](RichTextTypingTest&) { Keys("Large"); }, {{"Large"}}},
      {"a very large font made bold", 20,
       [](RichTextTypingTest& t) {
         Keys("Huge ");
         t.Ctrl(Qt::Key_B);
         Keys("bold");
       },
       {{"Huge bold", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseFont(c.points);
    std::vector<Span> expected = c.expected;
    for (Span& r : expected)
      if (r.points == 0) r.points = c.points;
    window->GoToElement(other);
    const std::int32_t item = NewItem();
    sink.Clear();
    c.type(*this);
    EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
    ASSERT_NE(Question(), nullptr);
    EXPECT_EQ(ShownRuns(*Question()), expected) << "as typed";
    Key(Qt::Key_Escape);
    window->GoToElement(other);
    const std::string rtf = StoredRtf(item, 1);
    EXPECT_TRUE(BalancedRtf(rtf)) << rtf;
    EXPECT_EQ(StoredRuns(rtf), expected) << rtf;
    window->GoToElement(item);
    ASSERT_NE(Question(), nullptr);
    EXPECT_EQ(ShownRuns(*Question()), expected) << "shown again";
  }
}

// The format keys never end the editing nor lose a key: what is typed after them goes on in the same
// text, and the answer stays as it was.
TEST_F(RichTextTypingTest, FormatKeysKeepTheEditingAndTheOtherComponents) {
  UseFont(9);
  const std::int32_t item = NewItem();
  TComponentHost& host = window->Components();
  Keys("Rtf q ");
  for (int key : {Qt::Key_B, Qt::Key_I, Qt::Key_U, Qt::Key_BracketRight, Qt::Key_BracketLeft}) {
    SCOPED_TRACE(key);
    Ctrl(key);
    EXPECT_EQ(host.ComponentData().GetComponentState(1), emEditing);
    EXPECT_EQ(QApplication::focusWidget(), host.Control(1));
    Keys("k");
  }
  // The component menu's bold on every visible text, while one is typed in, acts on it alone.
  auto* bold = window->findChild<QAction*>("InvBold1");
  ASSERT_NE(bold, nullptr);
  bold->trigger();
  EXPECT_EQ(host.ComponentData().GetComponentState(1), emEditing);
  EXPECT_EQ(QApplication::focusWidget(), host.Control(1));
  Keys("m");
  EXPECT_EQ(Question()->toPlainText(), "Rtf q kkkkkm");
  Key(Qt::Key_Escape);
  window->GoToElement(other);
  TRtfDocument doc;
  ASSERT_TRUE(ParseRtf(StoredRtf(item, 1), doc));
  EXPECT_EQ(RtfDocumentText(doc), "Rtf q kkkkkm");
  TComponentData set(&db);
  ASSERT_TRUE(set.Load(item));
  EXPECT_EQ(set.GetTextItem(2), 0) << "the answer stays untouched";
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
}

// Bold words made plain again keep their member (the same words) and its place in the store: the plain
// document leaves nothing of the bold one there.
TEST_F(RichTextTypingTest, WordsMadePlainAgainLeaveNothingOfTheirBoldDocument) {
  UseFont(9);
  const std::int32_t item = NewItem();
  Ctrl(Qt::Key_B);
  Keys("What does ");
  Key(Qt::Key_Escape);
  window->GoToElement(other);
  TComponentData set(&db);
  ASSERT_TRUE(set.Load(item));
  const std::int32_t member = set.GetTextItem(1);
  ASSERT_GT(member, 0);
  const std::int32_t slot = db.TextRegistry->GetFilespaceSlot(member);
  const std::int32_t boldLength = db.TextRegistry->GetFilespaceSlotData(member);
  ASSERT_EQ(StoredRuns(StoredRtf(item, 1)), (std::vector<Span>{{"What does ", true, false, false, 9}}));

  window->GoToElement(item);
  Key(Qt::Key_E);  // the first text into editing
  ASSERT_EQ(QApplication::focusWidget(), window->Components().Control(1));
  Ctrl(Qt::Key_A);
  Ctrl(Qt::Key_B);
  Key(Qt::Key_Escape);
  window->GoToElement(other);
  ASSERT_TRUE(set.Load(item));
  ASSERT_EQ(set.GetTextItem(1), member) << "the same words are the same member";
  const std::string plain = StoredRtf(item, 1);
  EXPECT_EQ(StoredRuns(plain), (std::vector<Span>{{"What does ", false, false, false, 9}}));
  ASSERT_EQ(db.TextRegistry->GetFilespaceSlot(member), slot) << "written in its place";
  ASSERT_LT(plain.size(), std::size_t(boldLength));
  QFile store(QString::fromStdString(db.TextRegistry->RTFStoreName()));
  ASSERT_TRUE(store.open(QIODevice::ReadOnly));
  ASSERT_TRUE(store.seek(slot - 1));
  const std::string extent = store.read(boldLength).toStdString();
  EXPECT_TRUE(BalancedRtf(extent)) << extent;
  EXPECT_EQ(extent.substr(0, plain.size()), plain);
}

namespace {
// An item of a category whose template has no layout gets a plain question and answer: Ctrl+B in the text
// being typed bolds that text's font and keeps the editing, so nothing typed after it is lost.
TEST_F(RichTextTypingTest, BoldInAPlainTextBeingTypedKeepsTheEditingAndTheKeys) {
  std::int32_t category = db.CategoryRegistry->AddText("Plain");
  TCategoryRecord record;
  record.Root = record.Hook = 1;
  record.ItemTemplate = 0;
  WriteCategory(*db.CategoryRegistry, category, record);
  CollectionSettings.CurrentCategory = category;
  const std::int32_t before = db.ElementCount();
  window->AddNewClick();
  ASSERT_EQ(db.ElementCount(), before + 1) << ::testing::PrintToString(sink.Texts());
  TComponentHost& host = window->Components();
  ASSERT_NE(host.ComponentData().GetComponentType(1), ctRTF);
  // The caret waits in the question's editor.
  ASSERT_EQ(host.ComponentData().GetComponentState(1), emEditing);
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, nullptr);
  TFont start;
  ASSERT_TRUE(host.GetComponentFont(1, start));
  // The component menu's Bold, Ctrl+B.
  auto* bold = window->findChild<QAction*>("InvBold1");
  ASSERT_NE(bold, nullptr);
  Keys("What does ");
  bold->trigger();
  EXPECT_EQ(host.ComponentData().GetComponentState(1), emEditing);
  EXPECT_EQ(QApplication::focusWidget(), editor);
  TFont now;
  ASSERT_TRUE(host.GetComponentFont(1, now));
  EXPECT_NE(now.Style, start.Style) << "the text's font changes";
  Keys("git init");
  bold->trigger();
  Keys(" do?");
  EXPECT_EQ(host.ComponentData().GetComponentState(1), emEditing);
  Key(Qt::Key_Escape);
  window->GoToElement(other);
  window->GoToElement(db.ElementCount());
  EXPECT_EQ(host.GetComponentText(1), "What does git init do?");
  EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
}
}  // namespace
