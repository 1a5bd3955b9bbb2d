// An element carried to another collection, and the picture extract with the picture-template question.
#include <QImage>

#include "el_wind_fixture.h"
#include "foundation/access_level.h"
#include "navigation/ui/contents_window.h"
#include "registries/registry.h"

namespace {

// Checks what carrying an element to another collection leaves behind in both of them. Setup
// creates two collections in one database object, which holds one open at a time, and ends with
// the source open again. The window's two callbacks are replaced, so a test sets the target in
// chosen and the transfer switches collections through the handler given here.
class TransferTest : public ElWindTest {
 protected:
  void SetUp() override {
    ElWindTest::SetUp();
    sourcePath = db.KnoFileName();
    // A second collection beside the first.
    std::string other = dir.File("Other");
    db.CloseCollection();
    db.OpenCollection(other, false);
    ASSERT_TRUE(db.IsOpen);
    targetPath = db.KnoFileName();
    db.CloseCollection();
    std::string back = sourcePath;
    db.OpenCollection(back, false);
    ASSERT_TRUE(db.IsOpen);
    window->OnChooseTransferTarget = [this] { return chosen; };
    // The window lets go of its collection before the database closes it; the return value tells
    // the transfer whether the switch worked.
    window->OnOpenCollection = [this](const std::string& path) {
      ++openings;
      window->CollectionClosed();
      db.CloseCollection();
      std::string p = path;
      db.OpenCollection(p, false);
      return db.IsOpen && !failOpen;
    };
  }
  std::string Comment(std::int32_t e) {
    std::string text;
    std::int32_t p = Record(e).ComPtr;
    if (p > 0) db.CommentRegistry->GetMemberText(p, text);
    return text;
  }
  std::string sourcePath, targetPath, chosen;
  int openings = 0;
  bool failOpen = false;
};

TEST_F(TransferTest, TheElementArrivesBeforeTheSourceRecordsIt) {
  const std::int32_t a = AddItem("Capital of Peru?", "Lima");
  window->GoToElement(a);
  chosen = targetPath;
  // Queued before the click, because the whole transfer, question included, runs inside that one
  // call.
  sink.Answer(mrYes);  // return to the source
  window->MITransferElementClick();
  ASSERT_EQ(db.KnoFileName(), sourcePath) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(window->ElementNo(), a);
  const std::string comment = Comment(a);
  // rfind with position 0 can match only at the very start, so 0 means the comment begins with
  // these words.
  EXPECT_EQ(comment.rfind("Transferred on ", 0), 0u);
  EXPECT_NE(comment.find("To collection: " + targetPath), std::string::npos);
  // The target holds the element with its texts.
  window->CollectionClosed();
  db.CloseCollection();
  std::string t = targetPath;
  db.OpenCollection(t, false);
  const std::int32_t last = db.ElementCount();
  EXPECT_EQ(StoredText(last, 1), "Capital of Peru?");
  EXPECT_EQ(StoredText(last, 2), "Lima");
}

TEST_F(TransferTest, AFailedTransferLeavesTheSourceOpenAndUnmarked) {
  const std::int32_t a = AddItem("Question", "Answer");
  window->GoToElement(a);
  chosen = dir.File("Missing") + "/nowhere.kno";
  failOpen = false;
  // Replaces the fixture's handler: any path but the source is refused without closing anything,
  // so the source stays open throughout.
  window->OnOpenCollection = [this](const std::string& path) {
    ++openings;
    if (path != sourcePath) return false;
    return db.IsOpen;
  };
  window->MITransferElementClick();
  EXPECT_EQ(db.KnoFileName(), sourcePath);
  const std::string comment = Comment(a);
  EXPECT_EQ(comment.find("Transferred on"), std::string::npos);
}

}  // namespace
