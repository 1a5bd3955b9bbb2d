// The folder import run from the main window: each file's element is built and shown in the element window.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "collection/database.h"
#include "components/component_data.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "exchange/file_choosers.h"
#include "main_window_fixture.h"
#include "registries/registry.h"
#include "shell/shell_commands.h"

namespace fs = std::filesystem;

namespace {

// A tiny GIF picture.
const std::string kGif = std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,"
                                     "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;", 43);

class FolderImportUiTest : public MainWindowTest {
 protected:
  void TearDown() override {
    FolderDialogHook = nullptr;
    MainWindowTest::TearDown();
  }
};

// Every file's element is shown in the element window as it is built: the built-in article layout with no
// template, the description beside the file's own component, its title following the description as the
// window makes titles, its data shown in the element data window, scheduled a day ahead.
TEST_F(FolderImportUiTest, EachFileIsBuiltAndShownInTheElementWindow) {
  const fs::path tree = dir.path() / "Tree";
  fs::create_directories(tree);
  std::ofstream(tree / "Alpha NOTE.txt", std::ios::binary) << "hello text";
  std::ofstream(tree / "photo.gif", std::ios::binary) << kGif;
  TDatabase& db = TheCollection();
  const std::int32_t before = db.ElementCount();
  FolderDialogHook = [&](std::string& path) {
    path = tree.string();
    return true;
  };
  sink.Clear();
  sink.Answer(mrYes);       // import the entire folder
  sink.AnswerChecks("id");  // neither option
  std::vector<std::int32_t> dataShown;
  const auto showData = ElWind->OnShowElementData;
  ElWind->OnShowElementData = [&](std::int32_t element) {
    dataShown.push_back(element);
    if (showData) showData(element);
  };
  ASSERT_TRUE(RunShellCommand("MIFolders"));
  Drain();
  ElWind->OnShowElementData = showData;
  // The one question of the command, nothing else: no element asked about or refused on the way.
  EXPECT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
  // The folder's element, then one element per file in name order.
  ASSERT_EQ(db.ElementCount(), before + 3);
  // The window stays on the last file's element, reloaded, not on the folder's.
  EXPECT_EQ(ElWind->ElementNo(), before + 3);
  struct TCase {
    std::int32_t element;
    std::string start;  // of the title: the description's text
    std::uint8_t type;  // of the file's component (a plain text shows as a page)
  } cases[] = {{before + 2, "Alpha note Size: 10 bytes Date: ", ctHTML}, {before + 3, "Photo Size: 43 bytes Date: ", ctImage}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.element);
    std::string title;
    db.GetTitle(c.element, false, title);
    EXPECT_EQ(title.rfind(c.start, 0), 0u) << title;
    EXPECT_NE(std::find(dataShown.begin(), dataShown.end(), c.element), dataShown.end())
        << "the element data window showed the element";
    EXPECT_EQ(db.GetElementTemplate(c.element), 0);
    TElementInfo info;
    db.ReadElementInfo(c.element, info);
    EXPECT_EQ(info.LastRepetition + info.Interval, db.Today() + 1);
    ElWind->GoToElement(c.element);
    Drain();
    TComponentData& shown = ElWind->Components().ComponentData();
    ASSERT_EQ(shown.ComponentNo, 2);
    EXPECT_EQ(shown.GetComponentType(1), ctHTML);
    EXPECT_EQ(shown.GetComponentType(2), c.type);
    EXPECT_GT(shown.GetRegistryMember(2, ComponentTypeToRegistryKind(c.type)), 0);
    EXPECT_FALSE(shown.GetAutoPlay());
  }
}

}  // namespace
