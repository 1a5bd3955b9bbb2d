// An element-text file that names files outside its own folder: they come in only when the user agrees.
#include <gtest/gtest.h>

#include <algorithm>

#include <QImage>

#include "exchange/element_text_export.h"
#include "exchange/element_text_import.h"
#include "exchange/exchange_fixture.h"
#include "foundation/queue.h"
#include "registries/registry.h"
#include "support/fifo_watch.h"
#include "support/open_watch.h"

namespace fs = std::filesystem;

namespace {

class OutsideFiles : public ExchangeTest {
protected:
  // An exported item whose element names a background picture at picture.
  std::string FileNaming(const std::string& picture) { return FileNaming(std::vector<std::string>{picture}); }
  // Exported items, one for each picture, whose elements name it as their background picture.
  std::string FileNaming(const std::vector<std::string>& pictures) {
    TQueue list;
    for (std::size_t i = 0; i < pictures.size(); ++i) list.Add(QAItem("Picture?", "below"), true);
    fs::create_directories(dir.File("in"));
    const std::string file = dir.File("in/one.txt");
    ElementExportOptions() = TElementExportOptions{1, true, true, true};
    EXPECT_TRUE(ExportElementsAsText(list, file));
    std::string text = Read(file);
    const std::string from = "BackgroundImage=\r\n  BackgroundFile=\r\n  BackgroundStyle=Tile\r\n  Scaled=1\r\n  "
                             "ReadPointComponent=0\r\n  ReadPointStart=0\r\n  ReadPointLength=0\r\n  "
                             "ReadPointScrollTop=0\r\n  Hyperlink=0\r\n  ComponentNo=2";
    std::size_t at = std::string::npos;
    for (const std::string& picture : pictures) {
      at = text.rfind(from, at == std::string::npos || at == 0 ? std::string::npos : at - 1);
      EXPECT_NE(at, std::string::npos);
      if (at == std::string::npos) break;
      text.replace(at, std::string("BackgroundImage=\r\n  BackgroundFile=").size(),
                   "BackgroundImage=Imported picture\r\n  BackgroundFile=" + picture);
    }
    Write(file, text);
    return file;
  }
  std::string Picture(const std::string& relative, int side = 4) {
    const std::string path = dir.File(relative);
    fs::create_directories(fs::path(path).parent_path());
    QImage image(side, side, QImage::Format_RGB32);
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
  ImportCollectionText(imElementText, file);
  for (const auto& shown : sink.shown) EXPECT_NE(shown.kind, TMsgDlgKind::YesNo) << shown.text;
  EXPECT_NE(PictureMember(), 0);
}

// Each name is read one way for the question and the copy: backslashes as separators, relative names from
// the imported file's folder, letter case found as on disk, links followed. Answered No, nothing outside
// comes in, however the name reaches it; a name inside comes in without a question.
TEST_F(OutsideFiles, EveryWayOfNamingAnOutsideFileIsAskedAboutAndRefusedOnNo) {
  const std::string secret = Picture("secret/bs.png", 5);
  const std::string only = Picture("work/bare.png", 6);
  std::error_code ec;
  fs::create_directories(dir.File("in"));
  fs::create_directory_symlink(dir.File("secret"), dir.File("in/linkdir"));
  // From the imported file's folder up to the root and down again, as a Windows name.
  std::string upAndDown;
  const fs::path in = fs::path(dir.File("in")).relative_path();
  for (auto part = in.begin(); part != in.end(); ++part) upAndDown += "..\\";
  std::string down = fs::path(secret).relative_path().string();
  std::replace(down.begin(), down.end(), '/', '\\');
  upAndDown += down;
  const std::string inside = Picture("in/pictures/inside.png", 7);
  // A picture the working folder holds but the imported file's folder does not.
  const fs::path workingFolder = fs::current_path();
  fs::current_path(dir.File("work"));
  struct TBack {
    fs::path to;
    ~TBack() { fs::current_path(to); }
  } back{workingFolder};
  struct TCase {
    const char* what;
    std::string named;
    std::string file;  // what would come in
    bool asked, copied;
  } cases[] = {
      {"up to the root and down, with backslashes", upAndDown, secret, true, false},
      {"one folder up, with backslashes", "..\\secret\\bs.png", secret, true, false},
      {"a bare name only the working folder holds", "bare.png", only, false, false},
      {"a link in other letter case", "LINKDIR/bs.png", secret, true, false},
      {"a link to an outside folder", "linkdir/bs.png", secret, true, false},
      {"inside, with backslashes", "pictures\\inside.png", inside, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = FileNaming(c.named);
    sink.Clear();
    sink.answers.clear();
    sink.Answer(mrNo);
    ImportCollectionText(imElementText, file);
    bool asked = false;
    for (const auto& shown : sink.shown) asked = asked || shown.kind == TMsgDlgKind::YesNo;
    EXPECT_EQ(asked, c.asked) << ::testing::PrintToString(sink.Texts());
    // The picture's bytes anywhere in the collection's folder tell whether it came in.
    const std::string bytes = Read(c.file);
    bool copied = false;
    for (const auto& entry : fs::recursive_directory_iterator(db.BasePath, ec))
      if (entry.is_regular_file() && entry.file_size() == bytes.size() && Read(entry.path().string()) == bytes)
        copied = true;
    EXPECT_EQ(copied, c.copied);
  }
}

// A name under which a device or a pipe lies is no file to copy: it is never offered, never opened, and the
// import's one closing message names it as no regular file, not as a file that was not found.
TEST_F(OutsideFiles, ADeviceOrAPipeNamedAsAFileIsToldAsNoRegularFileAndNeverOffered) {
  fs::create_directories(dir.File("elsewhere"));
  const std::string pipe = dir.File("elsewhere/pipe");
  ASSERT_TRUE(MakeFifo(pipe));
  TFifoWatch waits({pipe});
  TOpenWatch opens(pipe);
  ASSERT_TRUE(opens.Watching());
  for (const std::string& named : {std::string("/dev/zero"), pipe, std::string("/dev/urandom")}) {
    SCOPED_TRACE(named);
    const std::string file = FileNaming(named);
    sink.Clear();
    sink.answers.clear();
    ImportCollectionText(imElementText, file);
    for (const auto& shown : sink.shown) EXPECT_NE(shown.kind, TMsgDlgKind::YesNo) << shown.text;
    const auto errors = sink.Texts(TMsgDlgKind::Error);
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(sink.Texts());
    EXPECT_NE(errors[0].find("These files it names are not regular files (a device, a pipe or a folder) and were "
                             "not read:\r\n"),
              std::string::npos)
        << errors[0];
    EXPECT_NE(errors[0].find(": picture: " + named), std::string::npos) << errors[0];
    EXPECT_EQ(errors[0].find("not found"), std::string::npos) << errors[0];
    EXPECT_EQ(PictureMember(), 0);
  }
  EXPECT_FALSE(waits.Released());
  EXPECT_FALSE(opens.Opened()) << "the pipe was opened";
  EXPECT_TRUE(IsFifo(pipe));
}

// Three names that lead to one outside file (its path, a relative one, one through a link) ask about it once.
TEST_F(OutsideFiles, AnOutsideFileUnderTwoNamesIsAskedAboutOnce) {
  const std::string picture = Picture("elsewhere/picture.png");
  fs::create_directories(dir.File("in"));
  fs::create_directory_symlink(dir.File("elsewhere"), dir.File("in/linked"));
  const std::string file = FileNaming(std::vector<std::string>{picture, "..\\elsewhere\\picture.png", "linked/picture.png"});
  sink.Clear();
  sink.Answer(mrNo);
  ImportCollectionText(imElementText, file);
  std::vector<std::string> questions;
  for (const auto& shown : sink.shown)
    if (shown.kind == TMsgDlgKind::YesNo) questions.push_back(shown.text);
  ASSERT_EQ(questions.size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(questions[0], "The file to import names files outside its own folder:\r\n   " + picture +
                              "\r\nCopy these files into the collection?\r\n(No imports the elements without them)");
  EXPECT_EQ(PictureMember(), 0);
}

}  // namespace
