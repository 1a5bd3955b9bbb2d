// Linking a registry member to the components being edited: refused for mixed groups.
#include <QAction>
#include <filesystem>
#include <fstream>

#include "registries/registry.h"

#include "el_wind_fixture.h"

namespace {

using GroupLinks = ElWindTest;

TEST_F(GroupLinks, MixedOrEmptyGroupsAreRefusedWithOneMessage) {
  const std::int32_t a = AddItem("Question", "Answer");
  window->GoToElement(a);
  TComponentHost& host = window->Components();
  ASSERT_EQ(host.ComponentCount(), 2);
  sink.Clear();
  window->findChild<QAction*>("MISelectionLink")->trigger();  // nothing being edited
  // Comparing the whole list, not just the last text, also fails if the refusal is reported once
  // per component, here twice.
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"All components must be of same type and in edit mode"});
  sink.Clear();
  // Dragging counts as edit mode for this command, so both texts now form a group of one type and
  // the font link passes the check that refused above.
  host.SetComponentState(1, emDragging);
  host.SetComponentState(2, emDragging);
  window->findChild<QAction*>("MILinkRegistryFont")->trigger();  // two texts take a font
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

}  // namespace

namespace {

TEST_F(GroupLinks, AnOutsideFileBecomesTheComponentsMember) {
  const std::int32_t a = AddItem("Question", "Answer");
  window->GoToElement(a);
  TComponentHost& host = window->Components();
  const std::string file = (std::filesystem::path(::testing::TempDir()) / "outside-link.txt").string();
  {
    // The inner scope closes the stream, so the text is flushed to disk before the command reads
    // the file.
    std::ofstream out(file);
    out << "From outside";
  }
  TComponentData& data = host.ComponentData();
  // Kept because a text may already have a member: differing from it shows a new link, and the
  // non-zero check rules out a link merely dropped.
  const std::int32_t before = data.GetRegistryMember(1, rkText);
  host.CurrentComponent = 1;
  window->ChooseOpenFile = [&file](const std::string&) { return file; };
  sink.Clear();
  window->findChild<QAction*>("MILinkExternal")->trigger();
  EXPECT_NE(data.GetRegistryMember(1, rkText), before);
  EXPECT_NE(data.GetRegistryMember(1, rkText), 0);
  window->ChooseOpenFile = [](const std::string&) { return std::string(); };  // cancelled
  // Read again after the first link, so the cancelled choice is measured against the outside
  // file's member, not the original one.
  const std::int32_t linked = data.GetRegistryMember(1, rkText);
  window->findChild<QAction*>("MILinkExternal")->trigger();
  EXPECT_EQ(data.GetRegistryMember(1, rkText), linked);
}

}  // namespace
