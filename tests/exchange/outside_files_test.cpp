// An element-text file that names files outside its own folder: they come in only when the user agrees.
#include <gtest/gtest.h>

#include <QImage>

#include "exchange/element_text_export.h"
#include "exchange/element_text_import.h"
#include "exchange/exchange_fixture.h"
#include "foundation/queue.h"
#include "registries/registry.h"

namespace fs = std::filesystem;

namespace {

class OutsideFiles : public ExchangeTest {
protected:
  // An exported item whose element names a background picture at picture.
  std::string FileNaming(const std::string& picture) {
    const std::int32_t a = QAItem("Picture?", "below");
    fs::create_directories(dir.File("in"));
    const std::string file = dir.File("in/one.txt");
    ElementExportOptions() = TElementExportOptions{1, true, true, true};
    TQueue list;
    list.Add(a, true);
    EXPECT_TRUE(ExportElementsAsText(list, file));
    std::string text = Read(file);
    const std::string from = "BackgroundImage=\r\n  BackgroundFile=\r\n  BackgroundStyle=Tile\r\n  Scaled=1\r\n  "
                             "ReadPointComponent=0\r\n  ReadPointStart=0\r\n  ReadPointLength=0\r\n  "
                             "ReadPointScrollTop=0\r\n  Hyperlink=0\r\n  ComponentNo=2";
    const std::size_t at = text.rfind(from);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos)
      text.replace(at, std::string("BackgroundImage=\r\n  BackgroundFile=").size(),
                   "BackgroundImage=Imported picture\r\n  BackgroundFile=" + picture);
    Write(file, text);
    return file;
  }
  std::string Picture(const std::string& relative) {
    const std::string path = dir.File(relative);
    fs::create_directories(fs::path(path).parent_path());
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    return path;
  }
  std::int32_t PictureMember() {
    std::int32_t position = 0;
    return db.ImageRegistry->FindMemberPosition("Imported picture", position) ? position : 0;
  }
};

TEST_F(OutsideFiles, APictureOutsideTheFilesFolderComesInOnlyWhenTheUserAgrees) {
  const std::string picture = Picture("elsewhere/picture.png");
  const std::string file = FileNaming(picture);
  struct TCase {
    int answer;
    bool copied;
  };
  for (const TCase c : {TCase{mrNo, false}, TCase{mrYes, true}}) {
    SCOPED_TRACE(c.answer);
    sink.Clear();
    sink.Answer(mrYes);  // the file comes from this collection: a second copy is what the test makes
    sink.Answer(c.answer);
    ImportCollectionText(imElementText, file);
    std::vector<std::string> questions;
    for (const auto& shown : sink.shown)
      if (shown.kind == TMsgDlgKind::YesNo) questions.push_back(shown.text);
    ASSERT_EQ(questions.size(), 1u) << ::testing::PrintToString(sink.Texts());
    EXPECT_NE(questions[0].find("outside its own folder"), std::string::npos) << questions[0];
    EXPECT_NE(questions[0].find(picture), std::string::npos) << questions[0];
    EXPECT_EQ(PictureMember() != 0, c.copied);
  }
}

TEST_F(OutsideFiles, APictureInTheFilesFolderComesInWithoutAQuestion) {
  const std::string picture = Picture("in/pictures/picture.png");
  const std::string file = FileNaming(picture);
  sink.Clear();
  sink.Answer(mrYes);  // the file comes from this collection: a second copy is what the test makes
  ImportCollectionText(imElementText, file);
  for (const auto& shown : sink.shown) EXPECT_NE(shown.kind, TMsgDlgKind::YesNo) << shown.text;
  EXPECT_NE(PictureMember(), 0);
}

}  // namespace
