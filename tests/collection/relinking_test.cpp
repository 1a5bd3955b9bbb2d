// Links of added HTML texts: slot files, elements and saved-page folders follow the maps; text outside
// the links is kept byte for byte.
#include "collection/relinking.h"
#include "foundation/filespace.h"
#include "foundation/queue.h"
#include "organise_fixture.h"
#include "platform/paths.h"

namespace {
std::unique_ptr<TQueue> Map(const std::vector<std::int32_t>& values) {
  auto q = std::make_unique<TQueue>();
  for (std::int32_t v : values) q->Add(v, true);
  return q;
}
}  // namespace

class RelinkingTest : public OrganiseTest {
protected:
  void SetUp() override {
    OrganiseTest::SetUp();
    ElementNumberMap = Map({0, 0, 0, 0, 12});  // 5 -> 12
    SlotNumberMap = Map({0, 0, 7});            // 3 -> 7
  }
  void TearDown() override {
    ElementNumberMap.reset();
    SlotNumberMap.reset();
    AddedHTMLSlots.reset();
    OrganiseTest::TearDown();
  }
};

TEST_F(RelinkingTest, ElementLinksFollowTheMap) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"x <a href=\"KorvantisElementNo=(5)\">5</A> y", "x <a href=\"KorvantisElementNo=(12)\">12</a> y"},
      {"<A HREF=\"KorvantisElementNo=(5)\">Paris</a>", "<a href=\"KorvantisElementNo=(12)\">Paris</a>"},
      {"<a href=\"KorvantisElementNo=(4)\">4</a>!", "(unavailable)!"},
      {"<a href=\"KorvantisElementNo=(99)\">Rome</a>", "Rome"},
      {"<a href=\"KorvantisSlotFile=(3)\">file</a>", "<a href=\"KorvantisSlotFile=(7)\">file</a>"},
      {"<a href=\"KorvantisSlotFile=(0)\">file</a>", "file</a>"},
      {"<a href=\"KorvantisSlotFile=(9)\">file</a>", "file</a>"},
      // Not our markup, or text with backslashes: kept as it is.
      {"<a href=\"KorvantisElementNo=(x)\">5</a>", "<a href=\"KorvantisElementNo=(x)\">5</a>"},
      {"C:\\temp\\a.txt and \\n", "C:\\temp\\a.txt and \\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(RelinkHTMLText(c.in, 10), c.out) << c.in;
}

TEST_F(RelinkingTest, SavedPageFoldersMoveToTheirNewSlot) {
  EXPECT_EQ(RelinkHTMLText("<img src=\"../3_files/pic.jpg\">", 10),
            "<img src=\"" + MapSlotLink(10, "../3") + "_files/pic.jpg\">");
  EXPECT_EQ(MapSlotLink(10, "../3"), [] {
    std::string s = GetRelativeSlotPath(10, 7);
    for (char& c : s)
      if (c == '\\') c = '/';
    return s;
  }());
  // A path with letters is no slot path: only its backslashes change.
  EXPECT_EQ(RelinkHTMLText("<img src=\"pages\\home_files\\a.png\">", 10), "<img src=\"pages/home_files/a.png\">");
  // A path written with backslashes only does not read as a slot number.
  EXPECT_EQ(MapSlotLink(10, "..\\3"), "../3");
}

TEST_F(RelinkingTest, AddedPagesAreRewrittenInPlaceOnlyWhenALinkChanged) {
  const std::int32_t linked = db.AllocateFilespaceSlot(true, false);
  const std::int32_t plain = db.AllocateFilespaceSlot(true, false);
  for (std::int32_t s : {linked, plain}) db.PrepareSlotFolder(s);
  const std::string linkedPath = db.GetSlotPath(linked, "htm", 0), plainPath = db.GetSlotPath(plain, "htm", 0);
  WriteFileAtomically(linkedPath, "See <a href=\"KorvantisElementNo=(5)\">5</a> in C:\\x");
  WriteFileAtomically(plainPath, "No links, a \\ stays");
  AddedHTMLSlots = Map({linked, plain});
  db.RelinkAddedElements();
  EXPECT_EQ(ReadWholeFile(linkedPath), "See <a href=\"KorvantisElementNo=(12)\">12</a> in C:\\x");
  EXPECT_EQ(ReadWholeFile(plainPath), "No links, a \\ stays");
}
