// Where components land when a registry member is inserted or a template applied: beside the components
// already there, on the element window's own scale, whichever registry windows are open.
#include <QImage>
#include <QScrollArea>
#include <cmath>

#include "collection/settings.h"
#include "components/element_window_link.h"
#include "el_wind_fixture.h"
#include "element_window/ui/template_el_wind.h"
#include "registries/media_members.h"
#include "registries/registry.h"
#include "support/temp_dir.h"

namespace {

class ComponentPlacement : public ElWindTest {
 protected:
  void SetUp() override {
    ElWindTest::SetUp();
    CollectionSettings.UserLevel = 3;
    window->resize(1000, 700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->ScrollBox1->width() > 900; }, 60000));
    // The registry window inserts into the shown element as the main window wires it.
    TRegistryFormLinks& links = RegistryFormLinks();
    links.ShownElement = [this] { return window->ElementNo(); };
    links.SetRegistryLink = [this](int component, std::uint8_t kind, std::int32_t member) {
      window->Components().SetRegistryLink(component, kind, member);
    };
    links.AskHowToAddData = [this](std::uint8_t type, const std::string& text, bool) {
      std::string caption = text;
      bool created = false;
      return window->Components().AskHowToAddData(0, type, 0.3, caption, created);
    };
  }
  void TearDown() override {
    RegistryFormLinks() = {};
    ElWindTest::TearDown();
  }
  std::int32_t AddPicture() {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::green);
    const std::string file = files.File("leaf.png");
    EXPECT_TRUE(image.save(QString::fromStdString(file), "PNG"));
    SilentRegistryChanges = true;
    const std::int32_t member = db.ImageRegistry->ImportObject(file, "leaf");
    SilentRegistryChanges = false;
    return member;
  }
  // Where the component is placed, in pixels of the element window (a component being dragged sits in
  // a frame of its own, so the control's geometry is not its place).
  QRect Rect(int n) {
    int l = 0, t = 0, w = 0, h = 0;
    window->Components().ComponentData().GetCoordinates(n, l, t, w, h);
    return QRect(l, t, w, h);
  }
  QRect Shown(int n) {
    QWidget* c = window->Components().Control(n);
    return c ? c->geometry() : QRect();
  }
  // Every pair of component controls that cover each other, as "i/j".
  std::vector<std::string> Overlaps() {
    std::vector<std::string> found;
    const int count = window->Components().ComponentCount();
    for (int i = 1; i <= count; ++i)
      for (int j = i + 1; j <= count; ++j)
        if (Rect(i).intersects(Rect(j))) found.push_back(std::to_string(i) + "/" + std::to_string(j));
    return found;
  }
  TempDir files;
};

// The template registry's pane is an element window too; opening it must not change the scale of the
// element window's components, nor the canvas on which new components are placed.
TEST_F(ComponentPlacement, APictureInsertedFromTheRegistryGoesBesideTheTexts) {
  const std::int32_t picture = AddPicture();
  // An item on a scaled layout, and a topic whose page was placed in pixels over the whole window.
  const std::int32_t item = AddItem("Which leaf is green?", "Every one");
  const std::int32_t topic = AddElement(1, ElementType::Topic);
  {
    TComponentData set(&db);
    set.ElementNo = topic;
    set.AddComponent(1, ctText);
    set.SetCoordinates(1, 12, 8, 960, 640);
    set.SetComponentText(1, "Leaves are green.");
    ASSERT_TRUE(set.Save(topic));
  }
  ASSERT_TRUE(OpenRegistryWindow(rkTemplate, 0, nullptr));
  RegistryWindow(rkTemplate)->GoToMemberIndex(db.TemplateRegistry->FindTemplate("Classic"), true);
  ASSERT_TRUE(OpenRegistryWindow(rkImage, 0, nullptr));
  TRegistryForm* images = RegistryWindow(rkImage);
  for (const auto& [n, texts] : {std::pair{item, 2}, std::pair{topic, 1}}) {
    SCOPED_TRACE("element " + std::to_string(n));
    window->GoToElement(n);
    images->GoToMemberIndex(picture, true);
    images->InsertClick();
    ASSERT_EQ(window->Components().ComponentCount(), texts + 1) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(window->Components().ComponentData().GetRegistryMember(texts + 1, rkImage), picture);
    EXPECT_TRUE(Overlaps().empty()) << ::testing::PrintToString(Overlaps());
    // The picture takes the right 30 % of the element window, 10 pixels in from its edges.
    const int w = window->ScrollBox1->width();
    EXPECT_EQ(Rect(texts + 1).left(), int(std::nearbyint(0.7 * w)) + 10);
    EXPECT_EQ(Rect(texts + 1).width(), int(std::nearbyint(0.3 * w)) - 20);
  }
}

TEST_F(ComponentPlacement, ATemplateAppliedThroughTheRegistryTakesTheElementWindowsScale) {
  const std::int32_t n = AddItem("Which leaf is green?", "Every one");
  window->GoToElement(n);
  window->MIApplyTemplateClick();
  TRegistryForm* chooser = RegistryWindow(rkTemplate);
  ASSERT_NE(chooser, nullptr);
  chooser->GoToMemberIndex(db.TemplateRegistry->FindTemplate("Item Picture"), true);
  chooser->AcceptClick();
  ASSERT_EQ(window->Components().ComponentCount(), 3) << ::testing::PrintToString(sink.Texts());
  // Item Picture: two pages in the left half, the picture from 54 % to 98 % of the width.
  const int w = window->ScrollBox1->width(), h = window->ScrollBox1->height();
  const auto expect = [&](const char* when) {
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(Shown(i), Rect(i)) << when << " #" << i;
    EXPECT_EQ(Rect(1), QRect(int(std::nearbyint(0.02 * w)), int(std::nearbyint(0.04 * h)),
                             int(std::nearbyint(0.5 * w)), int(std::nearbyint(0.44 * h))))
        << when;
    EXPECT_EQ(Rect(3).left(), int(std::nearbyint(0.54 * w))) << when;
    EXPECT_EQ(Rect(3).width(), int(std::nearbyint(0.44 * w))) << when;
    EXPECT_TRUE(Overlaps().empty()) << when << ::testing::PrintToString(Overlaps());
  };
  expect("with the registry window open");
  // Closing the template registry leaves the scale with the element window.
  CloseRegistryWindows();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  window->ReloadElement();
  expect("after the registry window closed");
  EXPECT_EQ(ElementWindowLink().ScrollBoxSize().Width, w);
}

// A picture inserted from the image registry is offered the picture template of the element's template
// first: taken, the picture goes into that template's picture component; cancelled, nothing is inserted.
TEST_F(ComponentPlacement, APictureInsertedFromTheRegistryIsOfferedThePictureTemplateFirst) {
  const std::int32_t picture = AddPicture();
  const std::int32_t item = db.TemplateRegistry->FindTemplate("Item");
  const std::int32_t itemPicture = db.TemplateRegistry->FindTemplate("Item Picture");
  ASSERT_GT(item, 0);
  ASSERT_GT(itemPicture, 0);
  ASSERT_TRUE(OpenRegistryWindow(rkImage, 0, nullptr));
  TRegistryForm* images = RegistryWindow(rkImage);
  const struct {
    int answer;
    std::int32_t templ;  // the element's template afterwards
    int components;
    int pictureAt;       // the component showing the picture (0: none)
  } cases[] = {{mrCancel, item, 2, 0}, {mrYes, itemPicture, 3, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    const std::int32_t e = AddElement(1, ElementType::Item);
    db.SetElementTemplate(e, item);
    window->GoToElement(e);
    ASSERT_EQ(window->Components().ComponentCount(), 2);
    images->GoToMemberIndex(picture, true);
    sink.Clear();
    sink.Answer(c.answer);
    images->InsertClick();
    ASSERT_FALSE(sink.Texts().empty());
    EXPECT_EQ(sink.Texts().front(), "Do you want to use a picture template?\r\nTemplate: Item Picture");
    EXPECT_EQ(db.GetElementTemplate(e), c.templ);
    ASSERT_EQ(window->Components().ComponentCount(), c.components) << ::testing::PrintToString(sink.Texts());
    for (int n = 1; n <= c.components; ++n) {
      EXPECT_EQ(window->Components().ComponentData().GetRegistryMember(n, rkImage), n == c.pictureAt ? picture : 0)
          << n;
    }
  }
}

}  // namespace
