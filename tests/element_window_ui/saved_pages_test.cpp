// A page saved from a browser with its parts folder, brought in by the folder import, then split,
// extracted from and checked: it keeps its pictures and stylesheet, and the check finds it clean.
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "collection/repair.h"
#include "collection/repair_test_host.h"
#include "components/ui/web_control.h"
#include "el_wind_fixture.h"
#include "exchange/folder_import.h"
#include "platform/paths.h"
#include "registries/registry.h"
#include "support/element_window_imports.h"

namespace fs = std::filesystem;

namespace {

const std::string kPng = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89"
                                     "\0\0\0\rIDATx\x9c" "c\xf8\xcf\xc0\xf0\x1f\0\x05\0\x01\xff\x89\x99=\x1d\0\0\0\0IEND\xae"
                                     "B`\x82", 70);


std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

class SavedPagesTest : public ElWindTest {
protected:
  // A chapter saved as a complete page: the page and its "_files" folder with a picture and a stylesheet.
  fs::path SaveChapter(const std::string& body) {
    const fs::path root = dir.path() / "Manual";
    Write(root / "Chapter 5.html",
          "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Chapter 5. Tips</title>"
          "<link rel=\"stylesheet\" type=\"text/css\" href=\"./Chapter 5_files/docbook.css\"></head><body>" + body +
          "</body></html>");
    Write(root / "Chapter 5_files" / "tip.png", kPng);
    Write(root / "Chapter 5_files" / "docbook.css", "p { color: #123456; }");
    return root;
  }
  std::int32_t PageElement(std::int32_t top) {
    for (std::int32_t c = db.FirstChild(top); c != 0; c = db.NextSibling(c)) {
      TComponentData set(&db);
      if (set.Load(c) && set.ComponentNo >= 2 && set.GetComponentType(2) == ctHTML) return c;
    }
    return 0;
  }
  // The page of the element's article component.
  std::string Html(std::int32_t e) {
    TComponentData set(&db);
    EXPECT_TRUE(set.Load(e));
    std::string html;
    set.GetComponentHTML(2, html);
    return html;
  }
  std::string Title(std::int32_t e) {
    std::string title;
    db.GetTitle(e, false, title);
    return title;
  }
  std::vector<std::int32_t> Children(std::int32_t e) {
    std::vector<std::int32_t> out;
    for (std::int32_t c = db.FirstChild(e); c != 0; c = db.NextSibling(c)) out.push_back(c);
    return out;
  }
  // Every picture and stylesheet reference of every page in the filespace that does not resolve to a file.
  std::vector<std::string> BrokenReferences() {
    std::vector<std::string> broken;
    int local = 0;
    const std::regex ref("(?:src|href)=\"([^\"]+)\"", std::regex::icase);
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(db.BasePath) / "elements")) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".htm" && ext != ".HTM")) continue;
      if (entry.path().parent_path().filename().string().find("_files") != std::string::npos) continue;
      const std::string html = ReadAll(entry.path());
      for (std::sregex_iterator it(html.begin(), html.end(), ref), end; it != end; ++it) {
        const std::string target = (*it)[1];
        if (target.find(':') != std::string::npos || target[0] == '#') continue;
        ++local;
        if (!fs::exists(entry.path().parent_path() / target)) broken.push_back(entry.path().string() + " -> " + target);
      }
    }
    EXPECT_GT(local, 0) << "the pages name their files";
    return broken;
  }
  std::string Check() {
    window->CollectionClosed();
    PresetRepairOptions(0);
    RepairOptions.Registries = RepairOptions.Tasklists = RepairOptions.Filespace = true;
    TRepairTestHost host(db);
    RepairCollection(host);
    PresetRepairOptions(0);
    EXPECT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
    return ReadAll(JoinPath(db.BasePath, "\\reports\\Recover.txt"));
  }
};

TEST_F(SavedPagesTest, ASavedPageImportedSplitAndCheckedKeepsItsPicturesAndChecksClean) {
  const fs::path root = SaveChapter("<h1>Tips</h1><p><img src=\"./Chapter 5_files/tip.png\" alt=\"[Tip]\">First</p>"
                                    "###SplitMark###<p>Second <img src=\"./Chapter 5_files/tip.png\"></p>"
                                    "###SplitMark###<p>Third</p>");
  // Nine pictures first: the page lands in the last slot of the first folder and its parts in the next folder.
  Write(dir.path() / "filler.png", kPng);
  SilentRegistryChanges = true;
  for (int i = 0; i < 9; ++i)
    ASSERT_GT(AddRegistryObject(*db.ImageRegistry, (dir.path() / "filler.png").string(), "Filler " + std::to_string(i),
                                true, 0),
              0);
  SilentRegistryChanges = false;
  TFolderImportRun run;
  const TElementWindowImports imports(db);
  const std::int32_t top = ImportFolderTree(db, 1, root.string(), true, run);
  ASSERT_GT(top, 0);
  const std::int32_t page = PageElement(top);
  ASSERT_GT(page, 0);
  EXPECT_TRUE(BrokenReferences().empty()) << ::testing::PrintToString(BrokenReferences());
  window->GoToElement(page);
  window->Components().SetCurrentComponent(2);
  window->MISplitArticleClick();
  ASSERT_EQ(Children(page).size(), 3u) << ::testing::PrintToString(sink.Texts());
  window->SaveElement();
  // Each part shows as the article did: its head with the stylesheet, its pictures; the article keeps its marks.
  for (const std::int32_t part : Children(page)) {
    const std::string html = Html(part);
    EXPECT_NE(html.find("docbook.css"), std::string::npos) << html;
    EXPECT_NE(html.find("<title>Chapter 5. Tips</title>"), std::string::npos) << html;
    EXPECT_EQ(html.find("###SplitMark###"), std::string::npos) << html;
  }
  EXPECT_NE(Html(Children(page)[1]).find("tip.png"), std::string::npos);
  EXPECT_EQ(Title(Children(page)[1]), "Second");
  EXPECT_NE(Html(page).find("###SplitMark###"), std::string::npos) << Html(page);
  EXPECT_NE(Html(page).find("Third"), std::string::npos) << Html(page);
  // An extract of the first part, picture and all.
  const std::int32_t first = Children(page)[0];
  window->GoToElement(first);
  window->Components().SetCurrentComponent(2);
  window->Components().SetComponentState(2, emEditing);
  auto* web = qobject_cast<TWeb*>(window->Components().Control(2));
  ASSERT_TRUE(web && web->WaitForDocument());
  web->SelectAll();
  bool schedule = false;
  const std::int32_t extract = window->ExtractSelection(0, true, schedule);
  ASSERT_GT(extract, 0) << ::testing::PrintToString(sink.Texts());
  window->SaveElement();
  EXPECT_NE(Html(extract).find("tip.png"), std::string::npos) << Html(extract);
  EXPECT_TRUE(BrokenReferences().empty()) << ::testing::PrintToString(BrokenReferences());
  const std::string report = Check();
  EXPECT_NE(report.find("NO ERRORS"), std::string::npos) << report;
  EXPECT_TRUE(BrokenReferences().empty()) << ::testing::PrintToString(BrokenReferences());
}

}  // namespace
