// The opening policy of links and program files clicked in components: web and mail links and plain
// documents open at once, anything that could start a program only after the user agreed, and the
// collection's own links go to the element window.
#include <gtest/gtest.h>

#include <QScrollArea>
#include <QUrl>
#include <filesystem>
#include <fstream>

#include "element_window/ui/component_controls.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/component_links.h"
#include "foundation/system_info.h"
#include "collection/database.h"
#include "support/scripted_sink.h"
#include "support/temp_dir.h"
#include "support/recording_system_ui.h"

namespace {

// Checks what happens to a clicked link or program file without opening or running anything for
// real. Setup puts a recording system UI and a recording program starter in place of the real ones
// and writes three sample files. The tests script the user's answers in the sink, make the call,
// then read the outcome from what was opened, what was started and how many questions were shown.
class ComponentLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSystemUi(&ui);
    previousStarter = ProgramStarter;
    // Returns true so that the calling code sees a successful start; only the program's path is
    // kept, its arguments are dropped.
    ProgramStarter = [this](const std::string& program, const std::vector<std::string>&) {
      started.push_back(program);
      return true;
    };
    document = Write("notes.txt", "plain", false);
    program = Write("tool", "#!/bin/sh\nexit 0\n", true);
    // Written without the execute bit, yet the cases below expect a question for it: that bit
    // alone does not decide what asks.
    launcher = Write("app.desktop", "[Desktop Entry]\nExec=tool\n", false);
  }
  void TearDown() override {
    // The replacement captures this fixture, so leaving it in place would let a later call reach a
    // destroyed object.
    ProgramStarter = previousStarter;
    SetSystemUi(nullptr);
  }
  std::string Write(const std::string& name, const std::string& text, bool executable) {
    const std::string path = dir.File(name);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // permissions change or a test uses the path.
    std::ofstream(path) << text;
    if (executable)
      std::filesystem::permissions(path, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    return path;
  }
  // Counts only questions whose default is No; one shown with another default would not be counted
  // and the expectations would fail.
  int Questions() const { return int(sink.Texts(TMsgDlgKind::QuestionDefaultNo).size()); }

  TempDir dir;
  ScriptedSink sink;
  TRecordingSystemUi ui;
  std::vector<std::string> started;
  decltype(ProgramStarter) previousStarter;
  std::string document, program, launcher;
};

TEST_F(ComponentLinks, OutsideAddressesOpenByThePolicy) {
  struct Case {
    std::string address;
    int answer;  // mrNone: no answer scripted (the question's default, No)
    bool asks;
    bool opened;   // handed to the desktop
    bool started;  // run as a program
  };
  const std::vector<Case> cases = {
      {"https://example.org/page", mrNone, false, true, false},
      {"http://example.org", mrNone, false, true, false},
      {"mailto:someone@example.org", mrNone, false, true, false},
      {document, mrNone, false, true, false},
      {"file://" + document, mrNone, false, true, false},
      {program, mrNone, true, false, false},
      {program, mrNo, true, false, false},
      {program, mrYes, true, false, true},
      {"file://" + program, mrYes, true, false, true},
      {launcher, mrNone, true, false, false},
      {launcher, mrYes, true, true, false},
      {"someapp:run?x=1", mrNone, true, false, false},
      {"someapp:run?x=1", mrYes, true, true, false},
      {dir.File("missing.txt"), mrNone, false, false, false},
  };
  for (const Case& c : cases) {
    // Each case starts empty: an answer or record left from the case before would be taken for
    // this one's.
    sink.Clear();
    sink.answers.clear();
    ui.opened.clear();
    started.clear();
    if (c.answer != mrNone) sink.Answer(c.answer);
    const bool result = OpenExternalLink(c.address);
    EXPECT_EQ(Questions(), c.asks ? 1 : 0) << c.address;
    EXPECT_EQ(!ui.opened.empty(), c.opened) << c.address;
    EXPECT_EQ(!started.empty(), c.started) << c.address;
    // True only when something was opened or started, so a refused question and a missing file
    // both give false.
    EXPECT_EQ(result, c.opened || c.started) << c.address;
  }
  // Reads the last message, so the missing file has to stay the last case in the table.
  EXPECT_NE(sink.Last().find("Cannot access this URL:"), std::string::npos) << "a missing file is reported";
}

TEST_F(ComponentLinks, ProgramFilesOfComponentsAskBeforeTheyStart) {
  // No answer is scripted yet, so the question falls to its default, No.
  EXPECT_FALSE(StartProgramFile(program));
  EXPECT_TRUE(started.empty());
  EXPECT_EQ(Questions(), 1);
  sink.Answer(mrYes);
  EXPECT_TRUE(StartProgramFile(program));
  EXPECT_EQ(started, std::vector<std::string>{program});
}

TEST_F(ComponentLinks, TheCollectionsOwnLinksGoToTheWindowAndOthersThroughThePolicy) {
  TDatabase db;
  QScrollArea scroll;
  scroll.setWidget(new QWidget);
  TComponentHost host(db, &scroll);
  std::vector<std::string> internal;
  host.OnLinkClicked = [&](const std::string& url) { internal.push_back(url); };
  EXPECT_TRUE(IsCollectionLink("KorvantisElementNo=(12)"));
  // The link is recognised behind a blank page's address too, while the bare name inside a web
  // address, as in the next check, is not enough.
  EXPECT_TRUE(IsCollectionLink("about:blank#KorvantisSlotFile=(3)"));
  EXPECT_FALSE(IsCollectionLink("https://example.org/Korvantis"));

  host.FollowLink("KorvantisElementNo=(12)");
  host.FollowLink("https://example.org/x");
  sink.Answer(mrNo);
  host.FollowLink(QUrl::fromLocalFile(QString::fromStdString(program)).toString().toStdString());
  EXPECT_EQ(internal, std::vector<std::string>{"KorvantisElementNo=(12)"});
  EXPECT_EQ(ui.opened, std::vector<std::string>{"https://example.org/x"});
  EXPECT_TRUE(started.empty());
  // Of the three links followed only the program asked; the collection's link and the web page
  // went through without a question.
  EXPECT_EQ(Questions(), 1);
}

}  // namespace
