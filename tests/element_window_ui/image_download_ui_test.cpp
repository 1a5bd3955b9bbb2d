// The image download window on a page of local pictures: listing, copies that leave the page's files in
// place, and inserting the pictures as image components.
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <filesystem>
#include <set>

#include "el_wind_fixture.h"
#include "element_window/ui/image_download_dialog.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

class ImageDownloadUiTest : public ElWindTest {
 protected:
  std::string Picture(const std::string& name, Qt::GlobalColor color) {
    const std::string file = pictures.File(name);
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(color);
    image.save(QString::fromStdString(file), "PNG");
    return file;
  }
  std::int32_t ShowPage(const std::string& html) {
    const std::int32_t e = AddElement(1, ElementType::Topic);
    TComponentData set(&db);
    set.ElementNo = e;
    EXPECT_TRUE(set.AddComponent(1, ctHTML));
    set.SetCoordinates(1, 10, 10, 300, 200);
    set.SetComponentText(1, html);
    EXPECT_TRUE(set.Save(e));
    window->GoToElement(e);
    return e;
  }
  std::string Img(const std::string& file, const std::string& alt) {
    return "<img src=\"file://" + file + "\" alt=\"" + alt + "\">";
  }
  TempDir pictures;
};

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
  TImgDown dialog(*window, 1, window->GetComponentFile(1));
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
