#pragma once
// A real collection with an element window's scroll box and the component host on it.
#include <gtest/gtest.h>

#include <QImage>
#include <QScrollArea>

#include "components/element_window_link.h"
#include "element_window/element_window_fixture.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/component_host.h"
#include "registries/registry.h"


class ComponentHostTest : public ElementWindowTest {
 protected:
  void SetUp() override {
    ElementWindowTest::SetUp();
    link.viewport = {1000, 500};
    scroll = std::make_unique<QScrollArea>();
    auto* canvas = new QWidget;
    canvas->resize(1000, 500);
    scroll->setWidget(canvas);
    scroll->resize(1000, 500);
    host = std::make_unique<TComponentHost>(db, scroll.get());
    // The host measures against its scroll box; the tests fix the size instead.
    SetElementWindowLink(&link);
    host->OnModified = [this](std::uint8_t kinds) { modified |= kinds; };
  }
  void TearDown() override {
    host.reset();
    scroll.reset();
    SetElementWindowLink(nullptr);
    ElementWindowTest::TearDown();
  }

  // An element whose block holds: 1 question text, 2 answer text, 3 image, 4 rectangle, 5 line.
  std::int32_t MakeElement() {
    const std::int32_t n = AddElement(1, ElementType::Item);
    TComponentData set(&db);
    set.ElementNo = n;
    for (std::uint8_t t : {ctText, ctText, ctImage, ctRect, ctDownLine}) EXPECT_TRUE(set.AddComponent(set.ComponentNo + 1, t));
    set.SetComponentText(1, "What is the capital\r\nof France?");
    set.SetComponentText(2, "Paris");
    set.SetAnswerDisplay(2);
    set.SetCoordinates(1, 10, 20, 300, 40);
    set.SetCoordinates(2, 10, 80, 300, 40);
    set.SetCoordinates(3, 400, 20, 200, 100);
    set.SetCoordinates(4, 50, 200, 120, 60);
    set.SetCoordinates(5, 200, 200, 80, 50);
    set.SetColor(4, 0x0000FF);  // red
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const std::string file = dir.File("picture.png");
    EXPECT_TRUE(picture.save(QString::fromStdString(file)));
    SilentRegistryChanges = true;  // no question for the member's name
    const std::int32_t image = AddRegistryObject(*db.ImageRegistry, file, "picture", true, 0);
    SilentRegistryChanges = false;
    EXPECT_GT(image, 0) << ::testing::PrintToString(sink.Texts());
    set.SetImageMember(3, image);
    EXPECT_TRUE(set.Save(n));
    return n;
  }

  // The stored text of component n; with html, its page.
  std::string StoredText(std::int32_t element, int n, bool html = false) {
    TComponentData set(&db);
    set.Load(element);
    std::string text;
    if (html)
      set.GetComponentHTML(n, text);
    else
      set.GetComponentText(n, text);
    return text;
  }

  bool Shown(int n) { return host->Control(n) && host->Control(n)->isVisibleTo(host->Canvas()); }

  TStandInElementWindowLink link;
  std::unique_ptr<QScrollArea> scroll;
  std::unique_ptr<TComponentHost> host;
  std::uint8_t modified = 0;
};
