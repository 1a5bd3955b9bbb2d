// The desktop's program for a file, read from its application entry and started by us with an argument list.
#include "platform/desktop_entries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/fake_desktop.h"
#include "support/temp_dir.h"

namespace {

TEST(DesktopEntries, ExecLinesSplitByTheEntryFormatsQuoting) {
  struct TCase {
    std::string exec;
    std::vector<std::string> arguments;
  };
  for (const TCase& c : std::vector<TCase>{
           {"vim %F", {"vim", "%F"}},
           {"  browser   --new-window  %U ", {"browser", "--new-window", "%U"}},
           {"\"/opt/My Editor/edit\" %f", {"/opt/My Editor/edit", "%f"}},
           {"sh -c \"echo \\\"$1\\\" \\\\ \\$HOME\" %f", {"sh", "-c", "echo \"$1\" \\ $HOME", "%f"}},
           {"app --title=\"a b\"c", {"app", "--title=a bc"}},
       }) {
    std::vector<std::string> arguments;
    EXPECT_TRUE(SplitDesktopExec(c.exec, arguments)) << c.exec;
    EXPECT_EQ(arguments, c.arguments) << c.exec;
  }
  std::vector<std::string> arguments;
  EXPECT_FALSE(SplitDesktopExec("app \"open", arguments)) << "a quote left open";
  EXPECT_FALSE(SplitDesktopExec("   ", arguments));
}

TEST(DesktopEntries, FieldCodesTakeTheFileOrItsAddress) {
  TDesktopHandler h;
  h.Name = "Viewer";
  h.Entry = "/apps/viewer.desktop";
  struct TCase {
    std::vector<std::string> line;
    std::vector<std::string> arguments;
    bool address;
  };
  for (const TCase& c : std::vector<TCase>{
           {{"%f"}, {"/r/a b.txt"}, false},
           {{"--file=%F", "%i"}, {"--file=/r/a b.txt"}, false},
           {{"%U", "%%x"}, {"file:///r/a%20b.txt", "%x"}, true},
           {{"--name", "%c", "%k", "%d"}, {"--name", "Viewer", "/apps/viewer.desktop", "/r/a b.txt"}, false},
           {{}, {"/r/a b.txt"}, false},
       }) {
    h.Arguments = c.line;
    EXPECT_EQ(DesktopHandlerArguments(h, "/r/a b.txt", "file:///r/a%20b.txt"), c.arguments);
    EXPECT_EQ(DesktopHandlerTakesAddress(h), c.address);
  }
}

TEST(DesktopEntries, TheDefaultProgramOfATypeIsReadFromItsEntry) {
  TempDir dir;
  TFakeDesktop desktop(dir.File("desktop"));
  desktop.Default("text/html", "org.web-browser.desktop");
  // An id with a dash may name an entry in a subfolder.
  std::filesystem::create_directories(dir.File("desktop/data/applications/org.web"));
  desktop.Entry("org.web/browser.desktop", "browser", "%u");
  std::ofstream(dir.File("page.htm")) << "<p>x</p>";
  TDesktopHandler h;
  EXPECT_EQ(FindDesktopEntry("org.web-browser.desktop"), dir.File("desktop/data/applications/org.web/browser.desktop"));
  ASSERT_TRUE(FindDesktopHandler(dir.File("page.htm"), h));
  EXPECT_EQ(h.Program, dir.File("desktop/bin/browser"));
  EXPECT_FALSE(h.Terminal);
  EXPECT_TRUE(DesktopHandlerTakesAddress(h));

  // No program for the type; an entry of a program that is not installed; a deleted entry; one of a link.
  std::ofstream(dir.File("a.png")) << "x";
  EXPECT_FALSE(FindDesktopHandler(dir.File("a.png"), h));
  const std::string entry = dir.File("desktop/data/applications/other.desktop");
  for (const std::string& body : {std::string("[Desktop Entry]\nType=Application\nExec=not-installed-program %f\n"),
                                  std::string("[Desktop Entry]\nType=Application\nExec=browser %f\nHidden=true\n"),
                                  std::string("[Desktop Entry]\nType=Link\nURL=http://example.org\nExec=browser\n"),
                                  std::string("[Desktop Action x]\nExec=browser %f\n")}) {
    std::ofstream(entry) << body;
    EXPECT_FALSE(ReadDesktopEntry(entry, h)) << body;
  }
  // Keys of other groups and translated names are not the entry's.
  std::ofstream(entry) << "[Desktop Entry]\nName=Reader\nName[de]=Leser\nExec=browser --x %f\nTerminal=true\n"
                          "[Desktop Action New]\nExec=other\n";
  ASSERT_TRUE(ReadDesktopEntry(entry, h));
  EXPECT_EQ(h.Name, "Reader");
  EXPECT_EQ(h.Arguments, (std::vector<std::string>{"--x", "%f"}));
  EXPECT_TRUE(h.Terminal);
}

// The program started on the file: it took the file when it ended well or still runs; one that refuses to
// run ends with an error.
TEST(DesktopEntries, AProgramThatEndsWithAnErrorDidNotTakeTheFile) {
  TempDir dir;
  TFakeDesktop desktop(dir.File("desktop"));
  desktop.Entry("viewer.desktop", "viewer", "%f");
  TDesktopHandler h;
  ASSERT_TRUE(ReadDesktopEntry(FindDesktopEntry("viewer.desktop"), h));
  EXPECT_TRUE(OpenWithDesktopHandler(h, "/r/a.txt", "file:///r/a.txt"));
  desktop.exitCodes["viewer"] = ProgramStillRunning;
  EXPECT_TRUE(OpenWithDesktopHandler(h, "/r/a.txt", "file:///r/a.txt"));
  desktop.exitCodes["viewer"] = 1;
  EXPECT_FALSE(OpenWithDesktopHandler(h, "/r/a.txt", "file:///r/a.txt"));
  ASSERT_EQ(desktop.started.size(), 3u);
  EXPECT_EQ(desktop.started[2].arguments, std::vector<std::string>{"/r/a.txt"});
}

}  // namespace
