// The element text and XML exports of a small collection with elements of every kind (every component
// type, templates, references, fonts, categories, long and HTML texts, learning data and repetition
// history, deleted elements): the files they write stay byte for byte what they always were.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "collection/fonts.h"
#include "collection/history.h"
#include "components/component_data.h"
#include "components/filled_elements.h"
#include "exchange/element_text_export.h"
#include "exchange/exchange_fixture.h"
#include "exchange/xml_exchange.h"
#include "foundation/queue.h"
#include "registries/category_tasklist.h"
#include "registries/media_members.h"
#include "registries/references.h"
#include "registries/registry.h"
#include "support/source_folder.h"

namespace {

class ExportBytes : public XMLExchangeTest {
protected:
  std::string File(const std::string& name, const std::string& bytes) {
    const std::string path = dir.File(name);
    Write(path, bytes);
    return path;
  }

  // One element with a component of every type, its members, font, background and category set.
  std::int32_t EveryComponentType(std::int32_t parent) {
    const std::int32_t n = Add(parent, ElementType::Item);
    db.SetElementTitle(n, "All the types");
    TComponentData set(&db);
    set.ElementNo = n;
    FillEveryComponentType(db, set, dir,
                           {"Picture\r\nof a cat", "Question of all types\r\nsecond line", "answer of all types",
                            "Biology\r\nand more", parent});
    for (int c = 3; c <= set.ComponentNo; c += 3) set.SetHyperlink(c, n);
    TRegistry& texts = *db.TextRegistry;
    set.SetTextItem(13, texts.AddText("{\\rtf1 rich}"), false);
    const std::int32_t page = static_cast<TTextRegistry&>(texts).SaveHTMLPage("<p><b>Paris</b> &amp; Lyon</p>", "Paris & Lyon", 0);
    set.SetTextItem(14, page, false);
    set.SetFontMember(14, set.GetFontMember(1));
    set.Parameters.ElementColor = 0x00C0FFEE;
    set.SetModified(true);
    EXPECT_TRUE(set.Save(n));
    return n;
  }

  // The exported elements, in the order of the list (a deleted one and repeats among them).
  std::vector<std::int32_t> VariedCollection() {
    db.SetElementTitle(1, "Atlas & <Root>");
    const std::int32_t topic = Topic(1, "Line one\r\nline two \"quoted\"");
    const std::int32_t inner = Topic(topic, "Inner");
    const std::int32_t a = QAItem("Capital of France?", "Paris & <Île-de-France>", inner);
    Memorize(a, 9, 3, 3120, 2, 1, 1850);
    std::int32_t link = 0;
    AddHistoryRecord(db, a, 1, 0, 0, 1, 0, 4, 2.5, 10, 0, link);
    AddHistoryRecord(db, a, 2, 1, 1, 2, 0, 2, 2.75, 10, 1.8, link);
    TElementInfo info = Record(a);
    info.RepHist = link;
    info.ForgettingIndex = 8;
    info.Ordinal = 12.625;
    db.WriteElementInfo(a, info);
    std::string longQuestion = "Long question:";
    for (int i = 0; longQuestion.size() < 400; ++i) longQuestion += " word" + std::to_string(i);
    std::string longAnswer = "Long answer\r\nwith\x03 control \xFF bytes:";
    for (int i = 0; longAnswer.size() < 2600; ++i) longAnswer += " w" + std::to_string(i);
    const std::int32_t b = QAItem(longQuestion, longAnswer, topic);
    const std::int32_t all = EveryComponentType(topic);
    const std::int32_t c = QAItem("Who wrote it?", "Ann <b>Lee</b>", 1);
    TReference ref;
    ref.Title = "Rivers of Africa";
    ref.Author = "Ann Author";
    ref.Date = "1999";
    ref.Link = "http://example.com/r?a=1&b=2";
    EXPECT_TRUE(dynamic_cast<TReferenceRegistry&>(*db.ReferenceRegistry).UpdateReferences(c, ref));
    Memorize(c, 40, 6, 2500, 30);
    const std::int32_t templated = QAItem("Templated?", "yes", inner);
    db.SetElementTemplate(templated, AddItemTemplate(db, "Classic"));
    const std::int32_t gone = QAItem("Gone?", "deleted", inner);
    db.WriteStatus(gone, ElementStatus::Deleted);
    const std::int32_t bare = Add(1, ElementType::Topic);
    const std::int32_t empty = QAItem("", "", topic);
    return {all, a, b, gone, c, templated, bare, a, empty, inner, 1};
  }

  // The file's size and 64-bit FNV-1a digest, with the test's folder named "<dir>" in its bytes.
  std::string Digest(const std::string& name, const std::string& file) {
    std::string bytes = Read(file);
    const std::string folder = dir.str();
    for (std::size_t at = bytes.find(folder); at != std::string::npos; at = bytes.find(folder, at))
      bytes.replace(at, folder.size(), "<dir>");
    std::uint64_t h = 14695981039346656037ull;
    for (const char ch : bytes) h = (h ^ std::uint8_t(ch)) * 1099511628211ull;
    char digest[17];
    std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(h));
    if (std::getenv("KORVANTIS_DUMP_EXPORTS")) Write(std::string(std::getenv("KORVANTIS_DUMP_EXPORTS")) + "/" + name, bytes);
    return name + " " + std::to_string(bytes.size()) + " " + digest + "\n";
  }

};

TEST_F(ExportBytes, TextAndXMLExportsOfAVariedCollectionKeepTheirBytes) {
  const std::vector<std::int32_t> elements = VariedCollection();
  TQueue list;
  for (std::int32_t e : elements) list.Add(e, false);
  sink.Clear();
  std::string got;

  const std::string text = dir.File("elements.txt");
  ASSERT_TRUE(ExportElementsAsText(list, text));
  got += Digest("elements.txt", text);

  ElementExportOptions() = TElementExportOptions{3, false, true, true};
  const std::string backup = dir.File("backup.txt");
  ASSERT_TRUE(ExportBranchAsText(1, backup));
  got += Digest("backup.txt", backup);
  ElementExportOptions() = TElementExportOptions();

  const std::string xml = dir.File("elements.xml");
  ASSERT_TRUE(WriteXMLExport(list, xml));
  got += Digest("elements.xml", xml);

  // No export ends with a message, and the XML export's report lists nothing of what its file leaves out.
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
  const std::string report = Read(JoinPath(db.ReportsFolder(), "XML Export Report.txt"));
  EXPECT_EQ(report.find("Not in the file"), std::string::npos) << report;
  const std::string golden = (SourceFolder() / "tests" / "exchange" / "golden" / "export_files.txt").string();
  if (std::getenv("KORVANTIS_UPDATE_GOLDEN")) Write(golden, got);
  EXPECT_EQ(got, Read(golden));
}

}  // namespace
