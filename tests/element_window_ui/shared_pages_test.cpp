// Articles pasted with the same text share one page member: editing the page of one of them, its
// markup or a picture pasted into it, leaves the other's page as it was.
#include <QClipboard>
#include <QDialog>
#include <QImage>
#include <QMimeData>
#include <QPlainTextEdit>
#include <filesystem>

#include "components/ui/web_control.h"
#include "el_wind_fixture.h"
#include "foundation/small_dialogs.h"
#include "registries/registry.h"

namespace fs = std::filesystem;

namespace {

class SharedPagesTest : public ElWindTest {
 protected:
  std::int32_t PasteArticle(const std::string& html, const std::string& text) {
    auto* mime = new QMimeData;
    mime->setHtml(QString::fromStdString(html));
    mime->setText(QString::fromStdString(text));
    QApplication::clipboard()->setMimeData(mime);
    QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
    return db.ElementCount();
  }
  std::int32_t StoredMember(std::int32_t e) {
    TComponentData set(&db);
    EXPECT_TRUE(set.Load(e));
    return set.GetTextItem(1);
  }
  std::int32_t ShownMember() { return window->Components().ComponentData().GetTextItem(1); }
  std::string Page(std::int32_t member) { return db.TextRegistry->ReadHTMLPage(member); }
  // The same words in other markup, put in place of the page's text while it is edited.
  void EditMarkup(const std::string& edited) {
    window->Core().SetElementMode(emEditing);
    window->Components().SetCurrentComponent(1);
    auto* web = qobject_cast<TWeb*>(window->Components().Control(1));
    ASSERT_TRUE(web && web->WaitForDocument());
    ASSERT_TRUE(web->SelectAll());
    ASSERT_TRUE(web->PasteHTML(edited));
    window->SaveElement();
    window->Core().SetElementMode(emDisplay);
  }
  void PastePicture() {
    window->Core().SetElementMode(emEditing);
    window->Components().SetCurrentComponent(1);
    auto* web = qobject_cast<TWeb*>(window->Components().Control(1));
    ASSERT_TRUE(web && web->WaitForDocument());
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QApplication::clipboard()->setImage(picture);
    sink.Answer(mrNo);  // into the page, not a new image component
    window->PasteImage(1);
    window->SaveElement();
    window->Core().SetElementMode(emDisplay);
  }
  // The picture the page shows from its own folder; a null image when there is none.
  QImage PictureOfPage(std::int32_t member) {
    const std::string page = Page(member);
    const std::string file = window->Components().MemberFile(rkText, member);
    const std::string reference = "<img src=\"" + fs::path(file).stem().string() + "_files/";
    const auto at = page.find(reference);
    if (at == std::string::npos) return {};
    const auto from = at + 10;
    const std::string name = page.substr(from, page.find('"', from) - from);
    return QImage(QString::fromStdString((fs::path(file).parent_path() / name).string()));
  }
};

TEST_F(SharedPagesTest, EditingThePageOfOneArticleLeavesItsTwinsPageAsItWas) {
  const struct {
    const char* name;
    bool twin;     // another article of the same text
    bool picture;  // a picture pasted into the page, else other markup put in place of its text
  } cases[] = {{"markup, alone", false, false},
               {"markup, with a twin", true, false},
               {"picture, alone", false, true},
               {"picture, with a twin", true, true}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string number = std::to_string(++n);
    const std::string words = "Rivers carry silt to sea " + number + ".";
    const std::string pasted = "<p>Rivers carry <b>silt</b> to sea " + number + ".</p>";
    const std::int32_t twin = c.twin ? PasteArticle(pasted, words) : 0;
    const std::int32_t e = PasteArticle(pasted, words);
    ASSERT_EQ(window->ElementNo(), e) << ::testing::PrintToString(sink.Texts());
    const std::int32_t first = ShownMember();
    ASSERT_GT(first, 0);
    const std::string original = Page(first);
    ASSERT_NE(original.find("<b>silt</b>"), std::string::npos) << original;
    if (c.twin) {
      ASSERT_EQ(StoredMember(twin), first) << "the same words share one member";
    }

    const std::string edited = "<p>Rivers carry <i>silt</i> to sea " + number + ".</p>";
    if (c.picture)
      PastePicture();
    else
      EditMarkup(edited);
    const std::int32_t own = ShownMember();
    if (c.picture) {
      EXPECT_EQ(StoredMember(e), own);
      EXPECT_EQ(PictureOfPage(own).size(), QSize(30, 20)) << Page(own);
    } else {
      EXPECT_NE(Page(own).find("<i>silt</i>"), std::string::npos) << Page(own);
      EXPECT_EQ(Page(own).find("<b>silt</b>"), std::string::npos) << Page(own);
    }
    if (c.twin) {
      EXPECT_NE(own, first);
      EXPECT_EQ(Page(StoredMember(twin)), original) << "the twin's page is kept";
    } else {
      EXPECT_EQ(own, first) << "the page of one article alone is rewritten in place";
    }
  }
  EXPECT_EQ(sink.Texts(), std::vector<std::string>(2, "Do you want to create an image component?"));
}

}  // namespace
