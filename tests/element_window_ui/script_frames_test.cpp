// A script's FRAME drawn over a picture or a video, cut to the component.
#include <QImage>
#include <QLabel>

#include "el_wind_fixture.h"
#include "element_window/ui/el_wind_scripts.h"
#include "registries/registry.h"
#include "support/temp_dir.h"

namespace {

// Saves a one-colour bitmap, imports it as a named registry picture, then runs a FRAME line naming
// it against a topic with one video. The line goes straight to the window's interpreter, so the
// element needs no script component.
class ScriptFrames : public ElWindTest {
 protected:
  // A red BMP of 200 x 30 in the image registry.
  void AddFrame(const std::string& name) {
    QImage frame(200, 30, QImage::Format_RGB32);
    frame.fill(Qt::red);
    const std::string file = files.File(name + ".bmp");
    ASSERT_TRUE(frame.save(QString::fromStdString(file), "BMP"));
    SilentRegistryChanges = true;
    const std::int32_t member = db.ImageRegistry->ImportObject(file, name);
    // Reset before the assertions, since a failing ASSERT returns at once and would leave the flag
    // set for later tests.
    SilentRegistryChanges = false;
    ASSERT_GT(member, 0);
    ASSERT_EQ(db.ImageRegistry->GetMemberFormat(member), 0);
  }
  TempDir files;
};

TEST_F(ScriptFrames, AFrameLiesOverAVideoCutToItsPane) {
  AddFrame("Star");
  const std::int32_t e = AddElement(1, ElementType::Topic);
  {
    TComponentData set(&db);
    set.ElementNo = e;
    set.AddComponent(1, ctVideo);
    set.SetCoordinates(1, 10, 10, 120, 90);
    ASSERT_TRUE(set.Save(e));
  }
  window->GoToElement(e);
  QWidget* video = window->Components().Control(1);
  ASSERT_NE(video, nullptr);
  TScriptInterpreter& script = TElWindScripts::Of(*window).Interpreter();
  script.ExecuteScriptCommand("FRAME 1 Star");
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  // The search covers only the video control's descendants, so the overlay must be parented to it.
  auto* over = video->findChild<QLabel*>("ScriptFrame");
  ASSERT_NE(over, nullptr);
  EXPECT_TRUE(over->isVisible());
  // A pane 120 wide inside gives 120; one 260 wide would give the frame's own 200.
  EXPECT_EQ(over->width(), std::min(200, video->contentsRect().width()));
  EXPECT_EQ(over->height(), 30);
  EXPECT_EQ(over->pixmap().toImage().pixelColor(5, 5), QColor(Qt::red));
}

}  // namespace
