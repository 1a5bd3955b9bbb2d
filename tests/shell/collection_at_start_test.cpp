// Which collection a start opens when the last one is gone or another run holds the instance lock; and the
// pick list names its collections apart.
#include <gtest/gtest.h>

#include <QAction>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "collection/database.h"
#include "collection/timeline.h"
#include "collection/timeline_services.h"
#include "main_window_fixture.h"
#include "platform/ini.h"
#include "platform/single_instance.h"
#include "shell/main_settings.h"
#include "shell/sample_collection.h"
#include "shell/ui/kr_main.h"

namespace fs = std::filesystem;

namespace {

class CollectionAtStartTest : public ProgramStartTest {
 protected:
  // Single-instance guards of the test's runs: members, so that the program started on one ends first.
  std::unique_ptr<TSingleInstance> Guard() {
    return std::make_unique<TSingleInstance>("KorvantisTest" + std::to_string(getpid()), dir.str());
  }
  std::unique_ptr<TSingleInstance> running, second;

  std::vector<std::string> Prompts(const std::string& part) const {
    std::vector<std::string> found;
    for (const std::string& p : sink.prompts)
      if (p.find(part) != std::string::npos) found.push_back(p);
    return found;
  }
};

// The collection folder was moved while the program was closed. The next start does not make an empty
// collection under the old name and open it without a word: it says where it looked, and the user locates
// the collection at its new place, which then takes the old entry's place on the pick list.
TEST_F(CollectionAtStartTest, AMovedLastCollectionIsLocatedNotMadeAnew) {
  const std::string old = MakeCollection("data3/LPIC");
  {
    TIniFile ini(MainSettingsFileName());
    AddToPickList(ini, old, false);
  }
  fs::rename(dir.File("data3"), dir.File("data4"));
  const std::string moved = dir.File("data4/LPIC.Kno");
  std::vector<std::string> asked;
  sink.AnswerChoice(0);  // locate it
  main = std::make_unique<TKRMain>();
  main->ExitProcess = [this](int code) { exits.push_back(code); };
  main->ChooseCollectionFileHook = [&] {
    asked.push_back("locate");
    return moved;
  };
  main->CreateStartUpForms();
  main->StartUp({});
  Drain();

  ASSERT_EQ(Prompts("The collection opened last was not found").size(), 1u) << ::testing::PrintToString(sink.prompts);
  EXPECT_NE(Prompts(dir.File("data3/LPIC") + ".kno").size(), 0u) << "it says where it looked";
  EXPECT_EQ(asked.size(), 1u);
  ASSERT_TRUE(CollectionIsOpen()) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(TheCollection().BasePath, dir.File("data4/LPIC"));
  EXPECT_FALSE(fs::exists(dir.File("data3"))) << "no empty collection under the old name";
  main->CloseCollection();
  EXPECT_EQ(PickList(*main->MainIni), std::vector<std::string>{dir.File("data4/LPIC")});
}

// Declined, the start goes on with no collection open and creates nothing; the entry stays (its drive may
// come back), and a later opening of a missing collection asks before it creates one.
TEST_F(CollectionAtStartTest, AMissingLastCollectionCanBeLeftClosed) {
  {
    TIniFile ini(MainSettingsFileName());
    AddToPickList(ini, dir.File("usb/Words"), false);
  }
  sink.AnswerChoice(3);  // start with no collection open
  TKRMain& m = Start({});
  EXPECT_FALSE(CollectionIsOpen());
  EXPECT_TRUE(exits.empty());
  EXPECT_FALSE(fs::exists(dir.File("usb")));
  EXPECT_EQ(PickList(*m.MainIni), std::vector<std::string>{dir.File("usb/Words")});
  EXPECT_FALSE(TheCollection().CreateWithoutAsking);
}

// A timeline file given on the command line is the sleep log of this run: the last collection opens as
// without an argument, and no collection is made beside the file.
TEST_F(CollectionAtStartTest, ATimelineFileOnTheCommandLineIsTheSleepLog) {
  const std::string log = dir.File("nights/my.tim");
  fs::create_directories(dir.File("nights"));
  {
    TSleepClass nights;
    nights.AddBlock(9000, 9000.0, 9000.25);
    nights.SaveToFile(log);
  }
  Start({log});
  ASSERT_TRUE(CollectionIsOpen()) << ::testing::PrintToString(sink.Texts());
  EXPECT_NE(ChangeFileExt(TheCollection().BasePath, ""), ChangeFileExt(log, ""));
  EXPECT_FALSE(fs::exists(dir.File("nights/my.Kno")));
  EXPECT_FALSE(fs::exists(dir.File("nights/my")));
  EXPECT_EQ(SleepTimelinePath, log);
  ASSERT_NE(SleepTimeline, nullptr);
  EXPECT_FALSE(SleepTimeline->NoSuchDay(9000));
  EXPECT_EQ(SleepTimeline->BlockCount(9000), 1);
  main.reset();
  TimelineArgument.clear();
}

// Two collections of one name in deep folders, and backups of one collection, are told apart in the pick list:
// names and folders are shown whole.
TEST_F(CollectionAtStartTest, ThePickListNamesItsCollectionsApart) {
  TKRMain& m = Start({});
  ASSERT_TRUE(CollectionIsOpen());
  m.SetLevel(1);
  const std::string deep = "/home/someone/Documents/Korvantis collections/";
  const std::vector<std::string> entries{deep + "data3/LPIC", deep + "data4/LPIC",
                                         deep + "(((Backup of LPIC created on 2026-05-01 10-00-00)))",
                                         deep + "(((Backup of LPIC created on 2026-05-02 09-30-00)))"};
  for (const std::string& e : entries) AddToPickList(*m.MainIni, e, false);
  m.UpdatePickListMenu();
  std::vector<std::string> captions;
  for (int n = 1; n <= 4; ++n) {
    ASSERT_TRUE(m.SystemMenuItem(n)->isVisible());
    captions.push_back(m.SystemMenuItem(n)->text().toStdString());
  }
  for (std::size_t i = 0; i < captions.size(); ++i)
    for (std::size_t j = i + 1; j < captions.size(); ++j) EXPECT_NE(captions[i], captions[j]);
  // Most recent first: the second backup's date and the first entry's folder are there whole.
  EXPECT_NE(captions[0].find("created on 2026-05-02 09-30-00)))"), std::string::npos) << captions[0];
  EXPECT_NE(captions[3].find(deep + "data3"), std::string::npos) << captions[3];
}

// A second start while a visible run of the same user holds the instance lock: both runs go on. The new start
// asks nothing, does not wake the running one and opens the pick list's first collection as any start does.
TEST_F(CollectionAtStartTest, ASecondStartBesideAVisibleRunOpensAsAnyStart) {
  running = Guard();
  ASSERT_FALSE(running->CheckSingleInstance({}));
  int wakes = 0;
  running->SetWakeHandler([&](const std::vector<std::string>&) { ++wakes; });
  fs::create_directories(dir.File("work"));
  const std::string other = MakeCollection("work/Biology");
  {
    TIniFile ini(MainSettingsFileName());
    AddToPickList(ini, other, false);
  }
  second = Guard();
  ASSERT_FALSE(second->CheckSingleInstance({}));
  EXPECT_FALSE(second->HoldsInstanceLock());
  Start({}, second.get());
  EXPECT_TRUE(sink.prompts.empty()) << ::testing::PrintToString(sink.prompts);
  EXPECT_TRUE(sink.optionTexts.empty());
  EXPECT_TRUE(exits.empty());
  ASSERT_TRUE(CollectionIsOpen()) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(TheCollection().BasePath, ChangeFileExt(other, ""));
  Drain();
  EXPECT_EQ(wakes, 0);
}

}  // namespace
