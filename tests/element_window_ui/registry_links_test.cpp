// Registry members chosen in the registry window and linked into the shown element: a picture into a page,
// a script link into a page, and the element's background picture.
#include <QAction>
#include <QImage>
#include <filesystem>

#include "components/ui/web_control.h"
#include "el_wind_fixture.h"
#include "registries/media_members.h"
#include "registries/registry.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class RegistryLinks : public ElWindTest {
 protected:
  std::int32_t AddPicture(const std::string& name = "leaf", Qt::GlobalColor color = Qt::green) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(color);
    const std::string file = files.File(name + ".png");
    EXPECT_TRUE(image.save(QString::fromStdString(file), "PNG"));
    SilentRegistryChanges = true;
    const std::int32_t member = db.ImageRegistry->ImportObject(file, name);
    SilentRegistryChanges = false;
    EXPECT_GT(member, 0);
    return member;
  }
  // A topic with one page, shown, its page current.
  std::int32_t ShowPage() {
    const std::int32_t n = AddElement(1, ElementType::Topic);
    TComponentData set(&db);
    set.ElementNo = n;
    set.AddComponent(1, ctHTML);
    set.SetCoordinates(1, 10, 10, 400, 200);
    set.SetComponentText(1, "<p>Leaves are green.</p>");
    EXPECT_TRUE(set.Save(n));
    window->GoToElement(n);
    window->Components().SetCurrentComponent(1);
    auto* web = qobject_cast<TWeb*>(window->Components().Control(1));
    EXPECT_TRUE(web && web->WaitForDocument());
    return n;
  }
  // The chooser the command opened accepts member.
  void Choose(std::uint8_t kind, std::uint8_t linkType, std::int32_t member) {
    TRegistryForm* chooser = RegistryWindow(kind);
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->LinkType, linkType);
    chooser->GoToMemberIndex(member, true);
    chooser->AcceptClick();
  }
  std::string Page() {
    const std::int32_t text = window->Components().ComponentData().GetTextItem(1);
    return text > 0 ? db.TextRegistry->ReadHTMLPage(text) : std::string();
  }
  TempDir files;
};

TEST_F(RegistryLinks, APictureOfTheRegistryIsShownInThePage) {
  const std::int32_t picture = AddPicture();
  ShowPage();
  window->findChild<QAction*>("MILinkImage")->trigger();
  Choose(rkImage, ltImageLink, picture);
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  const std::string page = Page();
  EXPECT_NE(page.find("Leaves are green."), std::string::npos) << page;
  EXPECT_EQ(page.find("KorvantisInsertHTMLImageLink"), std::string::npos) << page;
  const std::size_t at = page.find("<img src=\"");
  ASSERT_NE(at, std::string::npos) << page;
  const std::size_t from = at + 10;
  const std::string source = page.substr(from, page.find('"', from) - from);
  // The address leads from the page's folder to the member's picture.
  const std::string pageFile = window->Components().MemberFile(rkText, window->Components().ComponentData().GetTextItem(1));
  const std::string pictureFile = window->Components().MemberFile(rkImage, picture);
  ASSERT_FALSE(pageFile.empty());
  EXPECT_TRUE(fs::equivalent(fs::path(pageFile).parent_path() / source, pictureFile)) << source;
}

TEST_F(RegistryLinks, AScriptLinkGoesIntoThePage) {
  const std::int32_t script = AddEmptyObjectMember(*db.ScriptRegistry, "wave");
  ASSERT_GT(script, 0);
  ShowPage();
  // The main window hands the registry window's links to the page (as it does in the program).
  RegistryFormLinks().InsertLink = [this](int component, const std::string& target) {
    window->Components().InsertLink(component, target);
  };
  window->findChild<QAction*>("MIInsertRegistryScriptLink")->trigger();
  Choose(rkScript, ltScriptLink, script);
  const std::string target = "KorvantisSlotFile=(" + std::to_string(db.ScriptRegistry->GetFilespaceSlot(script)) + ")";
  // The link is in the edited page; saving writes it.
  window->Components().SaveEditors();
  RegistryFormLinks().InsertLink = nullptr;
  EXPECT_NE(Page().find(target), std::string::npos) << Page();
}

TEST_F(RegistryLinks, TheBackgroundPictureIsChosenInTheRegistry) {
  const std::int32_t first = AddPicture();
  const std::int32_t second = AddPicture("bark", Qt::darkYellow);
  ShowPage();
  TElementParameters& p = window->Components().ComponentData().Parameters;
  window->findChild<QAction*>("MILinkBackground")->trigger();
  Choose(rkImage, ltBackground, first);
  EXPECT_EQ(p.BackgroundImage, first);
  EXPECT_EQ(db.ImageRegistry->GetUserCount(first), 1);
  // Another choice moves the element from the old picture's users to the new one's.
  window->findChild<QAction*>("MILinkBackground")->trigger();
  Choose(rkImage, ltBackground, second);
  EXPECT_EQ(p.BackgroundImage, second);
  EXPECT_EQ(db.ImageRegistry->GetUserCount(first), 0);
  EXPECT_EQ(db.ImageRegistry->GetUserCount(second), 1);
}

}  // namespace
