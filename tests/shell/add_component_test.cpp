// Edit > Add component for a picture or a sound: the file is asked for first and the component comes
// holding it; a Cancel of any question leaves the element as it was.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>

#include <functional>
#include <string>

#include "collection/database.h"
#include "components/component_data.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "main_window_fixture.h"
#include "registries/media_members.h"
#include "registries/registry.h"
#include "shell/ui/main_actions.h"
#include "support/temp_dir.h"
#include "support/tone_wav.h"

namespace {

class AddComponentTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    main->SetLevel(3);
    picture = files.File("femur.png");
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(QString::fromStdString(picture), "PNG"));
    sound = files.File("patella.wav");
    WriteToneWav(sound, 400, 8000, 40, 8000);
    element = ShowFirstItem();
    ASSERT_NE(element, 0);
  }
  void TearDown() override {
    ChooseRegistryFile = nullptr;
    MainWindowTest::TearDown();
  }
  TComponentHost& Host() { return ElWind->Components(); }

  TempDir files;
  std::string picture, sound;
  std::int32_t element = 0;
};

struct TAddCase {
  const char* name;
  const char* command;
  std::uint8_t type;
  bool chooseFile;  // false: the file chooser is cancelled
  int leave;        // the answer to "Leave the imported file in its original location?"
  bool nameGiven;   // false: the member's name box is cancelled
};

TEST_F(AddComponentTest, APictureOrSoundAsksForItsFileFirstAndACancelAddsNothing) {
  const TAddCase cases[] = {
      {"picture", "MIAddImage", ctImage, true, mrYes, true},
      {"sound", "MIAddSound", ctSound, true, mrYes, true},
      {"file chooser cancelled", "MIAddSound", ctSound, false, mrYes, true},
      {"the question about the file cancelled: imported, the file stays", "MIAddImage", ctImage, true, mrCancel, true},
      {"name cancelled", "MIAddSound", ctSound, true, mrYes, false},
  };
  for (const TAddCase& c : cases) {
    SCOPED_TRACE(c.name);
    ElWind->GoToElement(element);
    Drain();
    TDatabase& db = TheCollection();
    TRegistry& registry = *db.RegistryOfKind(ComponentTypeToRegistryKind(c.type));
    const int before = Host().ComponentCount();
    const std::int32_t templ = db.GetElementTemplate(element);
    const std::int32_t members = registry.SubsetCount(0);
    int componentsWhenAsked = -1;
    ChooseRegistryFile = [&](int, const std::string&) {
      componentsWhenAsked = Host().ComponentCount();
      return c.chooseFile ? (c.type == ctImage ? picture : sound) : std::string();
    };
    sink.Clear();
    // Answers a case leaves unasked go with it.
    sink.answers.clear();
    sink.inputs.clear();
    sink.inputCancels.clear();
    sink.Answer(c.leave);
    if (c.nameGiven)
      sink.AnswerInput(c.type == ctImage ? "Femur" : "Patella");
    else
      sink.CancelInput();
    QAction* add = FindMainAction(c.command);
    ASSERT_NE(add, nullptr);
    add->trigger();
    Drain();
    EXPECT_EQ(componentsWhenAsked, before) << "the file is asked for before the component is added";
    // The question about the user's file comes after the import, so no answer to it undoes the addition.
    const bool added = c.chooseFile && c.nameGiven;
    ASSERT_EQ(Host().ComponentCount(), before + (added ? 1 : 0)) << ::testing::PrintToString(sink.Texts());
    if (!added) {
      EXPECT_EQ(db.GetElementTemplate(element), templ) << "the element keeps its template";
      EXPECT_EQ(registry.SubsetCount(0), members) << "nothing was imported";
      continue;
    }
    const int n = Host().ComponentCount();
    EXPECT_EQ(Host().GetType(n), c.type);
    const std::int32_t member = Host().ComponentData().GetRegistryMember(n, registry.Kind);
    EXPECT_GT(member, 0) << "the new component holds the file";
    EXPECT_EQ(registry.SubsetCount(0), members + 1);
    // The questions of an import, once: the file, whether it stays where it is, the member's name.
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Leave the imported file in its original location?"});
    EXPECT_EQ(sink.prompts.size(), 1u) << ::testing::PrintToString(sink.prompts);
    if (c.type == ctSound) EXPECT_EQ(Host().ComponentData().GetComponentState(n), emDisplay) << "its player shows";
    // The next case adds to the element as it was (no question about tiling with this one).
    Host().DeleteComponent(n, false);
    Drain();
  }
}

}  // namespace
