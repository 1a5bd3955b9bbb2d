// The image download window on a page of local pictures: listing, copies that leave the page's files in
// place, and inserting the pictures as image components.
#include <functional>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <set>

#include "components/filled_elements.h"
#include "el_wind_fixture.h"
#include "element_window/ui/image_download_dialog.h"
#include "foundation/ui/ui_helpers.h"
#include "platform/paths.h"
#include "registries/registry.h"
#include "support/main_window_font.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

class ImageDownloadUiTest : public ElWindTest {
 protected:
  // The pictures of the pages lie in the collection's folder: the pictures outside it are asked about.
  std::string PictureFolder() {
    const std::string folder = JoinPath(db.BasePath, "\\pictures");
    fs::create_directories(folder);
    return folder;
  }
  std::string PictureFile(const std::string& name) { return JoinPath(PictureFolder(), name); }
  std::string Picture(const std::string& name, Qt::GlobalColor color, const std::string& folder = {}) {
    const std::string file = JoinPath(folder.empty() ? PictureFolder() : folder, name);
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(color);
    image.save(QString::fromStdString(file), "PNG");
    return file;
  }
  // A new topic with one HTML component, filled by fill, shown in the element window.
  std::int32_t ShowPageWith(const std::function<void(TComponentData&)>& fill) {
    const std::int32_t e = AddElement(1, ElementType::Topic);
    TComponentData set(&db);
    set.ElementNo = e;
    EXPECT_TRUE(set.AddComponent(1, ctHTML));
    set.SetCoordinates(1, 10, 10, 300, 200);
    fill(set);
    EXPECT_TRUE(set.Save(e));
    window->GoToElement(e);
    return e;
  }
  std::int32_t ShowPage(const std::string& html) {
    return ShowPageWith([&](TComponentData& set) { set.SetComponentText(1, html); });
  }
  // The page is a member of the text registry already.
  void ShowPageMember(std::int32_t member) {
    ShowPageWith([&](TComponentData& set) { set.SetTextItem(1, member, false); });
  }
  std::string Img(const std::string& file, const std::string& alt) {
    return "<img src=\"file://" + file + "\" alt=\"" + alt + "\">";
  }
  TempDir outside;
};

// A stored page may name any local file as a picture (a page saved from the web or received from someone
// else): the files outside the collection are named in one question before anything of them is copied for
// the preview, also through a link inside the collection; on No only the collection's own are copied.
TEST_F(ImageDownloadUiTest, PicturesOutsideTheCollectionAreCopiedOnlyWhenTheUserAgrees) {
  const std::string own = Picture("own.png", Qt::red);
  const std::string secret = Picture("secret.png", Qt::green, outside.str());
  const std::string linked = Picture("linked.png", Qt::blue, outside.str());
  const std::string link = PictureFile("link.png");
  fs::create_symlink(linked, link);
  const std::int32_t e = ShowPage("<p>" + Img(own, "Own") + Img(secret, "Secret") + Img(link, "Link") + "</p>");
  const std::string temp = db.TempFolder();
  for (int answer : {mrNo, mrYes}) {
    SCOPED_TRACE(answer == mrYes ? "agreed" : "refused");
    DeleteImageDownloads(temp, e);
    sink.Clear();
    sink.Answer(answer);
    TImgDown dialog(*window, 1, window->GetComponentFile(1));
    dialog.show();
    ASSERT_EQ(dialog.ListBox1->count(), 3);
    ASSERT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
    const std::string question = sink.Texts()[0];
    EXPECT_NE(question.find(fs::canonical(secret).string()), std::string::npos) << question;
    EXPECT_NE(question.find(fs::canonical(linked).string()), std::string::npos) << question;
    EXPECT_EQ(question.find(own), std::string::npos) << question;
    EXPECT_FALSE(dialog.LocalFile(0).empty());
    for (int i : {1, 2}) EXPECT_EQ(dialog.LocalFile(i).empty(), answer == mrNo) << i;
    std::set<std::string> copied;
    for (const auto& entry : fs::directory_iterator(temp))
      if (entry.path().filename().string().rfind("ImageDownload-", 0) == 0) copied.insert(entry.path().filename().string());
    EXPECT_EQ(copied.size(), answer == mrNo ? 1u : 3u) << ::testing::PrintToString(copied);
    // A refused picture cannot be inserted; listing the page again does not ask again.
    dialog.ListBox1->item(1)->setCheckState(Qt::Checked);
    EXPECT_EQ(dialog.InsertBtn->isEnabled(), answer == mrYes);
    dialog.ListImages();
    EXPECT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
  }
}

TEST_F(ImageDownloadUiTest, LocalPicturesAreListedOnceCopiedAndInsertedInAGrid) {
  std::string html = "<p>";
  const Qt::GlobalColor colors[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan};
  std::vector<std::string> sources;
  for (int i = 0; i < 5; ++i) {
    sources.push_back(Picture("p" + std::to_string(i) + ".png", colors[i]));
    html += Img(sources.back(), "Picture " + std::to_string(i));
  }
  html += Img(sources[0], "Again") + "<img src=\"https://example.invalid/noext\" alt=\"Web\"></p>";
  const std::int32_t e = ShowPage(html);
  const TLargerMainWindowFont main;
  TImgDown dialog(*window, 1, window->GetComponentFile(1));
  EXPECT_EQ(dialog.font().pointSize(), main.font.pointSize()) << "the window speaks in the main window's font";
  dialog.show();
  ASSERT_EQ(dialog.ListBox1->count(), 6) << ::testing::PrintToString(sink.Texts());
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(dialog.LocalFile(i).empty()) << i;
  EXPECT_TRUE(dialog.LocalFile(5).empty());  // no extension: never fetched
  for (const std::string& s : sources) EXPECT_TRUE(fs::exists(s));
  // Ticking the picture that was not fetched keeps Insert disabled.
  dialog.ListBox1->item(5)->setCheckState(Qt::Checked);
  EXPECT_FALSE(dialog.InsertBtn->isEnabled());
  dialog.ListBox1->item(5)->setCheckState(Qt::Unchecked);
  for (int i = 0; i < 5; ++i) dialog.ListBox1->item(i)->setCheckState(Qt::Checked);
  EXPECT_TRUE(dialog.InsertBtn->isEnabled());
  EXPECT_TRUE(dialog.LocalizeBtn->isEnabled());
  dialog.InsertClick();
  EXPECT_EQ(window->ElementNo(), e);
  TComponentHost& host = window->Components();
  ASSERT_EQ(host.ComponentCount(), 6) << ::testing::PrintToString(sink.Texts());
  // The page was halved onto the left; the pictures fill two columns of three rows on the right.
  int l = 0, t = 0, w = 0, h = 0;
  host.ComponentRect(1, l, t, w, h);
  EXPECT_EQ(w, 150);
  std::set<int> lefts, tops;
  for (int n = 2; n <= 6; ++n) {
    EXPECT_EQ(host.GetType(n), ctImage);
    EXPECT_GT(host.ComponentData().GetImageMember(n), 0);
    host.ComponentRect(n, l, t, w, h);
    EXPECT_GT(l, host.CanvasWidth() / 2);
    lefts.insert(l);
    tops.insert(t);
  }
  EXPECT_EQ(lefts.size(), 2u);
  EXPECT_EQ(tops.size(), 3u);
  for (const std::string& s : sources) EXPECT_TRUE(fs::exists(s));
}

// Inserting pictures into an element shown through its template imposes the template first, without a
// question: the merged layout with the pictures becomes the element's own and the template is dropped.
TEST_F(ImageDownloadUiTest, InsertingIntoATemplatedElementImposesItsTemplateWithoutAsking) {
  TComponentData layout(&db);
  const std::int32_t t = AddItemTemplate(db, "Two texts", &layout);
  const std::int32_t e = AddItem("Question", "Answer");
  db.SetElementTemplate(e, t);
  window->GoToElement(e);
  sink.Clear();
  InsertImageFiles(*window, {{Picture("dot.png", Qt::red), "Dot"}});
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(db.GetElementTemplate(e), 0);
  TComponentData stored(&db);
  ASSERT_TRUE(stored.Load(e));
  ASSERT_EQ(stored.ComponentNo, layout.ComponentNo + 1);
  EXPECT_EQ(stored.GetComponentType(stored.ComponentNo), ctImage);
  EXPECT_EQ(StoredText(e, 1), "Question");
}

// An image component still without a picture (a template's empty frame) takes the first inserted picture.
TEST_F(ImageDownloadUiTest, InsertedPicturesFillAnEmptyImageComponentFirst) {
  const std::int32_t e = AddElement(1, ElementType::Topic);
  TComponentData set(&db);
  set.ElementNo = e;
  ASSERT_TRUE(set.AddComponent(1, ctText));
  set.SetCoordinates(1, 10, 10, 300, 100);
  set.SetComponentText(1, "Caption");
  ASSERT_TRUE(set.AddComponent(2, ctImage));
  set.SetCoordinates(2, 10, 120, 200, 150);
  ASSERT_TRUE(set.Save(e));
  window->GoToElement(e);
  const std::string file = Picture("dot.png", Qt::red);
  InsertImageFiles(*window, {{file, "Dot"}});
  EXPECT_FALSE(fs::exists(file));  // the working copy is taken in
  TComponentData stored(&db);
  ASSERT_TRUE(stored.Load(e));
  ASSERT_EQ(stored.ComponentNo, 2) << ::testing::PrintToString(sink.Texts());
  EXPECT_GT(stored.GetImageMember(2), 0);
  EXPECT_EQ(stored.GetStretch(2), 2);
}

TEST_F(ImageDownloadUiTest, APageKeptAsTextBecomesAnHTMLFileBeforeItsPicturesMoveBesideIt) {
  Picture("dot.png", Qt::red);
  ShowPage("<p>" + Img(PictureFile("dot.png"), "Dot") + "</p>");
  TImgDown dialog(*window, 1, window->GetComponentFile(1));
  dialog.show();
  ASSERT_EQ(dialog.ListBox1->count(), 1);
  dialog.ListBox1->item(0)->setCheckState(Qt::Checked);
  dialog.LocalizeClick();
  const std::string page = window->GetComponentFile(1);
  ASSERT_TRUE(SameText(fs::path(page).extension().string(), ".htm")) << page << ::testing::PrintToString(sink.Texts());
  EXPECT_TRUE(fs::exists(fs::path(page).parent_path() / (fs::path(page).stem().string() + "_files") / "dot.png"));
}

TEST_F(ImageDownloadUiTest, LocalizedPicturesAreCopiedBesideThePageUnderPlainNames) {
  const std::string source = Picture("a b.png", Qt::red);
  const std::string kept = Picture("kept.png", Qt::blue);
  const std::int32_t member = db.TextRegistry->SaveHTMLPage(
      "<p>" + Img(PictureFolder() + "/a%20b.png", "Red") + Img(kept, "Blue") + "</p>", "", 0);
  ASSERT_GT(member, 0);
  ShowPageMember(member);
  const std::string page = window->GetComponentFile(1);
  ASSERT_TRUE(SameText(fs::path(page).extension().string(), ".htm")) << page;
  {
    TImgDown dialog(*window, 1, page);
    dialog.show();
    ASSERT_EQ(dialog.ListBox1->count(), 2);
    dialog.ListBox1->item(0)->setCheckState(Qt::Checked);
    dialog.LocalizeClick();
  }
  const fs::path copy = fs::path(page).parent_path() / (fs::path(page).stem().string() + "_files") / "aPrct20b.png";
  EXPECT_TRUE(fs::exists(copy)) << copy;
  EXPECT_TRUE(fs::exists(source));
  const std::string shown = window->Components().MemberFile(rkText, window->Components().ComponentData().GetTextItem(1));
  std::ifstream in(shown, std::ios::binary);
  const std::string html(std::istreambuf_iterator<char>(in), {});
  EXPECT_NE(html.find(fs::path(page).stem().string() + "_files/aPrct20b.png"), std::string::npos) << html;
  EXPECT_NE(html.find("kept.png"), std::string::npos);

  // Removing a picture takes it out of the page; the element's working copies go, the files stay.
  TImgDown remove(*window, 1, window->GetComponentFile(1));
  remove.show();
  ASSERT_EQ(remove.ListBox1->count(), 2);
  const int blue = remove.ListBox1->item(0)->text().startsWith("Blue") ? 0 : 1;
  remove.ListBox1->item(blue)->setCheckState(Qt::Checked);
  remove.DeleteImagesClick();
  EXPECT_EQ(remove.ListBox1->count(), 1);
  EXPECT_TRUE(fs::exists(kept));
  std::ifstream again(window->Components().MemberFile(rkText, window->Components().ComponentData().GetTextItem(1)),
                      std::ios::binary);
  const std::string after(std::istreambuf_iterator<char>(again), {});
  EXPECT_EQ(after.find("kept.png"), std::string::npos) << after;
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

// A file standing where the pictures' folder goes is offered for deletion before the folder is made.
TEST_F(ImageDownloadUiTest, AFileInThePicturesFoldersWayIsOfferedForDeletion) {
  const std::string source = Picture("red.png", Qt::red);
  const std::int32_t member = db.TextRegistry->SaveHTMLPage("<p>" + Img(source, "Red") + "</p>", "", 0);
  ASSERT_GT(member, 0);
  ShowPageMember(member);
  const std::string page = window->GetComponentFile(1);
  const fs::path folder = fs::path(page).parent_path() / (fs::path(page).stem().string() + "_files");
  { std::ofstream(folder.string()) << "in the way"; }
  sink.Clear();
  sink.Answer(mrYes);
  TImgDown dialog(*window, 1, page);
  dialog.show();
  ASSERT_EQ(dialog.ListBox1->count(), 1);
  dialog.ListBox1->item(0)->setCheckState(Qt::Checked);
  dialog.LocalizeClick();
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Delete obstructing file:\r\n" + folder.string()});
  EXPECT_TRUE(fs::exists(folder / "red.png"));
}

// The details follow the window's size: narrowing it refits the name, address and new-name fonts. Enter
// in the new-name edit names the selected picture with whatever it holds, an emptied name too.
TEST_F(ImageDownloadUiTest, ResizingRefitsTheDetailFontsAndEnterTakesTheNameAsTyped) {
  const std::string title(10, 'w');
  ShowPage("<p>" + Img(Picture("wide.png", Qt::red), title) + "</p>");
  TImgDown dialog(*window, 1, window->GetComponentFile(1));
  // Wide enough for the item's text (its title and the picture's address) at the full size.
  dialog.resize(3200, 600);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, 60000));
  ASSERT_EQ(dialog.ListBox1->count(), 1);
  dialog.ListBox1->setCurrentRow(0);
  dialog.ShowSelected();
  auto fitted = [](QWidget* w, const QString& text) {
    return std::max(6, std::min(12, FitFontSize(text.toStdString(), std::max(1, w->width()))));
  };
  const int wide = dialog.NameLabel->font().pointSize();
  const int wideWidth = dialog.NameLabel->width();
  dialog.resize(200, 600);
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.NameLabel->width() < wideWidth; }, 60000));
  QApplication::processEvents();
  EXPECT_LT(fitted(dialog.NameLabel, dialog.NameLabel->text()), wide)
      << "the narrow window needs a smaller size: " << wideWidth << " " << dialog.NameLabel->width() << " "
      << dialog.width();
  EXPECT_EQ(dialog.NameLabel->font().pointSize(), fitted(dialog.NameLabel, dialog.NameLabel->text()));
  EXPECT_EQ(dialog.URLLabel->font().pointSize(), fitted(dialog.URLLabel, dialog.URLLabel->text()));
  EXPECT_EQ(dialog.NewName->font().pointSize(), fitted(dialog.NewName, dialog.NewName->text()));

  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, 60000));
  dialog.NewName->setFocus();
  dialog.NewName->clear();
  QTest::keyClick(dialog.NewName, Qt::Key_Return);
  EXPECT_EQ(dialog.ListBox1->item(0)->text().toStdString(), "");
  EXPECT_EQ(dialog.ListBox1->item(0)->checkState(), Qt::Checked);
  EXPECT_TRUE(dialog.ListBox1->hasFocus());
  // Enter on the name as it stands gives the list the keys again too.
  dialog.NewName->setFocus();
  QTest::keyClick(dialog.NewName, Qt::Key_Return);
  EXPECT_TRUE(dialog.ListBox1->hasFocus());
}

// The download's working copies of an element go when the element is left; another element's stay.
TEST_F(ImageDownloadUiTest, LeavingAnElementDeletesItsDownloadCopies) {
  const std::int32_t first = ShowPage("<p>first</p>");
  const std::string temp = db.TempFolder();
  fs::create_directories(temp);
  const auto copy = [&](std::int32_t element) {
    const std::string file = JoinPath(temp, "ImageDownload-" + std::to_string(element) + "-1-1.png");
    std::ofstream(file) << "png";
    return file;
  };
  const std::string mine = copy(first), others = copy(first + 100);
  ShowPage("<p>second</p>");
  EXPECT_FALSE(fs::exists(mine));
  EXPECT_TRUE(fs::exists(others));
}
