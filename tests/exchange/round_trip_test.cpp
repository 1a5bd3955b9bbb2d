// Material handed from one collection to a new one through the XML export and through the
// question-and-answer text, each along the user's path: its texts, formatting, components and learning
// state come back, or (the question-and-answer export) the export says what its file leaves out.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "collection/subset_operations.h"
#include "components/component_data.h"
#include "components/component_records.h"
#include "components/naming.h"
#include "exchange/exchange_fixture.h"
#include "exchange/ui/import_txt_dlg.h"
#include "exchange/xml_exchange.h"
#include "foundation/html_text.h"
#include "foundation/queue.h"
#include "platform/paths.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"
#include "support/rtf_member.h"

namespace {

namespace fs = std::filesystem;

class RoundTrip : public ExchangeTest {
protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    XMLExportOptions() = TXMLExportOptions();
  }
  void TearDown() override {
    XMLExportOptions() = TXMLExportOptions();
    ExchangeTest::TearDown();
  }
  // A component of the type with a new member of the registry made from the file.
  void AddMediaComponent(std::int32_t n, std::uint8_t type, TRegistry& registry, const std::string& file,
                         const std::string& bytes) {
    Write(dir.File(file), bytes);
    SilentRegistryChanges = true;
    const std::int32_t member = AddRegistryObject(registry, dir.File(file), file, true, 0);
    SilentRegistryChanges = false;
    ASSERT_GT(member, 0) << ::testing::PrintToString(sink.Texts());
    TComponentData cd(&db);
    ASSERT_TRUE(cd.Load(n));
    const int k = cd.ComponentNo + 1;
    ASSERT_TRUE(cd.AddComponent(k, type));
    if (type == ctImage) cd.SetImageMember(k, member); else cd.SetSoundMember(k, member);
    cd.SetModified(true);
    cd.Save(n);
  }
  std::vector<std::uint8_t> ComponentTypes(std::int32_t n) {
    std::vector<std::uint8_t> types;
    TComponentData cd(&db);
    if (cd.Load(n))
      for (int k = 1; k <= cd.ComponentNo; ++k) types.push_back(cd.GetComponentType(k));
    return types;
  }
  std::string Title(std::int32_t n) {
    std::string title;
    db.GetDisplayTitle(n, title);
    return title;
  }
  static std::string Plain(const std::string& html) {
    std::string text;
    HTMLToUTF8Text(html, text);
    return text;
  }
  void OpenNewCollection(const std::string& name) {
    db.CloseCollection();
    sink.Answer(mrYes);
    std::string path = dir.File(name);
    db.OpenCollection(path, false);
    ASSERT_TRUE(db.IsOpen);
    sink.Clear();
  }
};

// One element of the collection handed over: its words, the formatting its question keeps, what the XML
// file cannot carry of it, and what the question-and-answer export must say it leaves out of its file
// (nothing: the element comes back whole).
struct TRow {
  std::string key;  // the first word of its question, to find it again
  std::string question, answer;  // plain texts
  std::string formatting;        // markup the imported question keeps ("" none)
  ElementType type;
  ElementStatus status;
  std::string xmlLost, qaLeftOut;  // what the XML file loses; what the Q&A export names; "" comes back whole
};

enum class TRoute { XML, QA, PlainQA };

TEST_F(RoundTrip, EveryElementComesBackOrTheExportSaysWhatItLeftOut) {
  const std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,"
                        "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;", 43);
  const std::vector<TRow> rows = {
      {"Alpha", "Alpha git clone <url> & \"quoted\"", "Tom & Jerry <legal>", "", ElementType::Item,
       ElementStatus::Pending, "pending state", ""},
      {"Bravo", "Bravo git clone <url> & co", "plain <text>", "", ElementType::Item, ElementStatus::Pending, "pending state", ""},
      {"Charlie", "Charlie bold and italic", "answer", "<b>bold</b> and <i>italic</i>", ElementType::Item,
       ElementStatus::Pending, "pending state", ""},
      {"Delta", "Delta picture", "answer", "", ElementType::Item, ElementStatus::Pending, "picture, pending state", "picture"},
      {"Echo", "Echo sound", "answer", "", ElementType::Item, ElementStatus::Pending, "sound, pending state", "sound"},
      {"Foxtrot", "Foxtrot heading\r\nBody & more", "", "<b>more</b>", ElementType::Topic, ElementStatus::Pending,
       "pending state", "element without a question and an answer"},
      {"Golf", "Golf memorized", "answer", "", ElementType::Item, ElementStatus::Memorized, "", "learning state"},
      {"Hotel", "Hotel dismissed", "answer", "", ElementType::Item, ElementStatus::Dismissed, "",
       "learning state"},
      {"India", "India in a category", "answer", "", ElementType::Item, ElementStatus::Pending,
       "pending state, category", "category"},
      {"Juliet", "Juliet rich text", "answer", "", ElementType::Item, ElementStatus::Pending,
       "rich text formatting, pending state", "rich text formatting"},
  };
  const std::int32_t folder = Topic(1, "Course");
  TCategoryRecord category;
  SetDefaultCategory(category);
  category.Root = category.Hook = folder;
  const std::int32_t biology =
      static_cast<TCategoryRegistry&>(*db.CategoryRegistry).AddCategory(category, "Biology", false);
  ASSERT_GT(biology, 0);
  TQueue queue;
  queue.Add(folder, true);
  std::vector<std::string> captions;
  for (const TRow& row : rows) {
    std::int32_t n = 0;
    // An item of a question component of the type and a text component for the answer.
    const auto twoComponents = [&](std::uint8_t questionType, const std::function<void(TComponentData&)>& question) {
      const std::int32_t item = Add(folder, ElementType::Item);
      TComponentData cd(&db);
      cd.ElementNo = item;
      cd.AddComponent(1, questionType);
      cd.AddComponent(2, ctText);
      cd.SetAnswerDisplay(2);
      question(cd);
      cd.SetComponentText(2, row.answer);
      cd.SetModified(true);
      cd.Save(item);
      return item;
    };
    if (row.key == "Bravo") {
      // Text components: their words are plain text, "<url>" included.
      n = twoComponents(ctText, [&](TComponentData& cd) { cd.SetComponentText(1, row.question); });
    } else if (row.key == "Foxtrot") {
      n = Topic(folder, "Foxtrot");
      TComponentData cd(&db);
      cd.ElementNo = n;
      cd.AddComponent(1, ctHTML);
      cd.SetComponentText(1, "<h1>Foxtrot heading</h1><p>Body &amp; <b>more</b></p>");
      cd.SetModified(true);
      cd.Save(n);
    } else if (row.key == "Juliet") {
      // A rich-text question: its bold cannot go into either file.
      n = twoComponents(ctRTF, [&](TComponentData& cd) {
        cd.SetTextItem(1, AddRtfMember(*db.TextRegistry, "{\\rtf1 Juliet {\\b rich} text}"), false);
      });
    } else if (row.key == "Charlie") {
      n = QAItem("Charlie <b>bold</b> and <i>italic</i>", row.answer, folder);
    } else {
      n = QAItem(EscapeHTML(row.question), EscapeHTML(row.answer), folder);
    }
    if (row.key == "Delta") AddMediaComponent(n, ctImage, *db.ImageRegistry, "leaf.gif", gif);
    if (row.key == "Echo") AddMediaComponent(n, ctSound, *db.SoundRegistry, "tone.wav", "RIFF\x24\x00\x00\x00WAVE");
    if (row.status == ElementStatus::Memorized) Memorize(n, 9, 3, 3000, 2);
    if (row.status == ElementStatus::Dismissed) db.DismissElement(n);
    if (row.key == "India") db.SetElementCategory(n, biology);
    if (HasFatalFailure()) return;
    queue.Add(n, true);
    captions.push_back(ElementCaption(n));
  }
  const std::string xmlReport = JoinPath(db.ReportsFolder(), "XML Export Report.txt");
  const std::string qaReport = JoinPath(db.ReportsFolder(), SubsetOperationName(SubsetOp::ExportQA) + ".txt");
  const std::string source = db.BasePath + ".Kno";

  for (const TRoute route : {TRoute::XML, TRoute::QA, TRoute::PlainQA}) {
    const std::string name = route == TRoute::XML ? "XML" : route == TRoute::QA ? "QA" : "PlainQA";
    SCOPED_TRACE(name);
    std::string path = source;
    db.CloseCollection();
    db.OpenCollection(path, false);
    ASSERT_TRUE(db.IsOpen);
    fs::remove(xmlReport);
    fs::remove(qaReport);
    sink.Clear();
    const std::string file = dir.File(name + (route == TRoute::XML ? ".xml" : ".txt"));
    saveAnswers = {file};
    if (route == TRoute::XML) {
      sink.AnswerChecks("cf");
      ExportToXML(queue);
    } else {
      // With the HTML, the branch titles and the element numbers: every line the export can write.
      sink.AnswerChecks(route == TRoute::QA ? "HfTI" : "hfti");
      db.ExecuteSubsetOperation(queue, SubsetOp::ExportQA);
    }
    ASSERT_TRUE(fs::exists(file));
    const std::string report = Read(route == TRoute::XML ? xmlReport : qaReport);
    // The Q&A export sums what it left out in its closing message; the XML export names nothing.
    const std::string closing = route == TRoute::XML ? "" : sink.Texts().empty() ? "" : sink.Last();
    OpenNewCollection("Beta" + name);
    if (HasFatalFailure()) return;
    TImportTXTDlg dialog(route == TRoute::XML, file);
    dialog.OKBtnClick();
    // What the program wrote, it reads again with nothing skipped.
    EXPECT_EQ(sink.Last().find("skipped"), std::string::npos) << sink.Last();
    std::map<std::string, std::int32_t> imported;
    for (std::int32_t n = 2; n <= db.ElementCount(); ++n) {
      std::string q, a;
      db.GetQuestionAnswerTexts(n, q, a);
      const std::string plain = Plain(q);
      imported[plain.substr(0, plain.find(' '))] = n;
    }
    for (const TRow& row : rows) {
      SCOPED_TRACE(row.key);
      const std::string& leftOut = route == TRoute::XML ? row.xmlLost : row.qaLeftOut;
      // Each element the Q&A file leaves something of is named in the report with what it lost, and the
      // closing message sums it.
      const std::string head = "Not in the file: " + captions[std::size_t(&row - rows.data())] + ": ";
      const std::size_t at = report.find(head);
      const std::string named = at == std::string::npos ? "" : report.substr(at, report.find('\r', at) - at);
      if (leftOut.empty() || route == TRoute::XML) {
        EXPECT_EQ(named, "") << report;
      } else {
        EXPECT_EQ(named, head + leftOut) << report;
        for (std::size_t from = 0; from < leftOut.size();) {
          const std::size_t to = std::min(leftOut.find(", ", from), leftOut.size());
          EXPECT_NE(closing.find("\r\n   " + leftOut.substr(from, to - from) + ": "), std::string::npos) << closing;
          from = to + 2;
        }
      }
      if (route != TRoute::XML && row.type == ElementType::Topic) {
        EXPECT_EQ(imported.count(row.key), 0u);
        continue;
      }
      ASSERT_EQ(imported.count(row.key), 1u);
      const std::int32_t n = imported[row.key];
      std::string q, a;
      db.GetQuestionAnswerTexts(n, q, a);
      EXPECT_EQ(Plain(q), row.question) << q;
      EXPECT_EQ(Plain(a), row.answer) << a;
      if (route != TRoute::PlainQA && !row.formatting.empty()) {
        EXPECT_NE(q.find(row.formatting), std::string::npos) << q;
      }
      // Titles show text, never markup or entities.
      const std::string title = Title(n);
      if (row.type == ElementType::Item) { EXPECT_EQ(title, row.question); }
      EXPECT_EQ(title.rfind(row.key, 0), 0u) << title;
      for (const char* markup : {"&quot;", "&lt;", "&amp;", "<b>", "<i>", "<h1>"})
        EXPECT_EQ(title.find(markup), std::string::npos) << title;
      EXPECT_EQ(db.GetElementType(n), row.type);
      // The file keeps the state unless it cannot carry it.
      const ElementStatus status = Record(n).Status;
      if (leftOut.find("state") == std::string::npos) {
        EXPECT_EQ(status, route == TRoute::XML ? row.status : ElementStatus::Pending);
        if (status == ElementStatus::Memorized) { EXPECT_EQ(Record(n).Interval, 9); }
      }
      // The texts' own components: a question and an answer, or a topic's one page.
      EXPECT_EQ(ComponentTypes(n), std::vector<std::uint8_t>(row.type == ElementType::Item ? 2 : 1, ctHTML));
    }
  }
}

}  // namespace
