// Image components in the element window: size modes, zoom mode with the mouse, the crop that cuts the
// file, and pictures that are not what they claim.
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "el_wind_fixture.h"
#include "element_window/image_crop.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/media_dialogs.h"
#include "element_window/ui/component_host_internal.h"
#include "element_window/ui/template_el_wind.h"
#include "collection/settings.h"
#include "foundation/access_level.h"
#include "foundation/file_browser_rules.h"
#include "foundation/file_utils.h"
#include "foundation/filespace.h"
#include "foundation/ui/system_ui.h"
#include "components/naming.h"
#include "foundation/window_placement.h"
#include "platform/file_calls.h"
#include "navigation/ui/contents_window.h"
#include "registries/registry.h"
#include "support/temp_dir.h"
#include "exchange/folder_import.h"
#include "support/fifo_watch.h"
#include "support/open_watch.h"

namespace fs = std::filesystem;

// The desktop's clipboard, where a pasted sound is read, for as long as it lives.
class TDesktopClipboard {
 public:
  TDesktopClipboard() { SetSystemUi(&ui_); }
  ~TDesktopClipboard() { SetSystemUi(nullptr); }
  TDesktopClipboard(const TDesktopClipboard&) = delete;
  TDesktopClipboard& operator=(const TDesktopClipboard&) = delete;

 private:
  TQtSystemUi ui_;
};

class ElWindImageTest : public ElWindTest {
 protected:
  // A short tone in the sound registry under name.
  std::int32_t SoundMember(const std::string& file, const std::string& name) {
    const std::string wav = files.File(file);
    WriteToneWav(wav, 250, 8000, 40, 3000);
    SilentRegistryChanges = true;
    const std::int32_t sound = ImportFileAsMember(*db.RegistryOfKind(rkSound), wav, name, false, true, 0);
    SilentRegistryChanges = false;
    return sound;
  }
  // A new item whose one component plays sound under caption.
  std::int32_t SoundItem(std::int32_t sound, const std::string& caption) {
    const std::int32_t e = AddElement(1, ElementType::Item);
    TComponentData set(&db);
    set.ElementNo = e;
    EXPECT_TRUE(set.AddComponent(1, ctSound));
    set.SetSoundMember(1, sound);
    set.SetComponentText(1, caption);
    set.SetCoordinates(1, 10, 10, 300, 60);
    EXPECT_TRUE(set.Save(e));
    return e;
  }
  // A 200 x 100 PNG: left half red, right half blue, the top-left pixel transparent.
  std::string WritePicture(const std::string& file) {
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(Qt::red);
    for (int y = 0; y < 100; ++y)
      for (int x = 100; x < 200; ++x) image.setPixelColor(x, y, Qt::blue);
    image.setPixelColor(0, 0, Qt::transparent);
    EXPECT_TRUE(image.save(QString::fromStdString(file), "PNG"));
    return file;
  }
  // An element with one image component 400 x 200 on the picture, stretched proportionally.
  std::int32_t AddPictureElement(const std::string& file, std::uint8_t stretch = 2) {
    SilentRegistryChanges = true;
    member = db.ImageRegistry->ImportObject(file, "map");
    SilentRegistryChanges = false;
    EXPECT_GT(member, 0);
    return AddElementShowingThePicture(stretch);
  }
  // A topic with one text component, shown with that component current: where a sound is pasted.
  std::int32_t ShowListeningTopic() {
    const std::int32_t n = AddElement(1, ElementType::Topic);
    TComponentData set(&db);
    set.ElementNo = n;
    set.AddComponent(1, ctText);
    set.SetComponentText(1, "Listen");
    set.SetCoordinates(1, 40, 10, 400, 60);
    EXPECT_TRUE(set.Save(n));
    window->GoToElement(n);
    window->Components().SetCurrentComponent(1);
    return n;
  }
  // An element whose image component 400 x 200 shows the picture member, with a text below it.
  std::int32_t AddElementShowingThePicture(std::uint8_t stretch = 2) {
    const std::int32_t n = AddElement(1, ElementType::Topic);
    TComponentData set(&db);
    set.ElementNo = n;
    set.AddComponent(1, ctImage);
    set.SetImageMember(1, member);
    set.SetStretch(1, stretch);
    set.SetCoordinates(1, 10, 10, 400, 200);
    set.AddComponent(2, ctText);
    set.SetCoordinates(2, 10, 250, 200, 40);
    EXPECT_TRUE(set.Save(n));
    return n;
  }
  // An item whose two sound components play the same tone, shown.
  struct TwoSounds {
    std::string wav;
    std::int32_t sound = 0, element = 0;
  };
  TwoSounds sounds_;
  void ShowTwoSoundsOfOneTone() {
    const std::string wav = files.File("tone.wav");
    const std::int32_t sound = SoundMember("tone.wav", "tone");
    const std::int32_t n = AddElement(1, ElementType::Item);
    TComponentData set(&db);
    set.ElementNo = n;
    for (int c = 1; c <= 2; ++c) {
      set.AddComponent(c, ctSound);
      set.SetSoundMember(c, sound);
      set.SetCoordinates(c, 10, 10 + 70 * (c - 1), 300, 60);
    }
    ASSERT_TRUE(set.Save(n));
    window->GoToElement(n);
    sounds_ = {wav, sound, n};
  }
  TImageView* View() { return qobject_cast<TImageView*>(window->Components().Control(1)); }
  std::array<std::uint8_t, 4> Crop() { return window->Components().ComponentData().GetImageScaling(1); }
  std::string MemberFile() { return window->Components().MemberFile(rkImage, member); }
  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
             Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent e(type, at, View()->mapToGlobal(at), button, buttons, mods);
    QApplication::sendEvent(View(), &e);
  }
  void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, mods);
    Mouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton, mods);
    DrainPostedEvents();
    Mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, mods);
    Mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, mods);
  }
  void Trigger(const char* name) {
    QAction* a = window->findChild<QAction*>(name);
    ASSERT_NE(a, nullptr) << name;
    a->trigger();
  }
  TempDir files;
  std::int32_t member = 0;
};

TEST_F(ElWindImageTest, SizeModesPlaceThePicture) {
  const std::int32_t n = AddPictureElement(WritePicture(files.File("map.png")), 0);
  window->GoToElement(n);
  ASSERT_NE(View(), nullptr);
  window->Components().SetCurrentComponent(1);
  EXPECT_EQ(View()->TargetRect(), QRect(0, 0, 200, 100));  // normal: its own size
  // Points of the window's canvas against the picture's control, its edges included; a text matches none.
  const QRect g = View()->geometry();
  const struct {
    QPoint at;
    int component;
    bool in;
  } points[] = {{g.topLeft(), 1, true},
                {QPoint(g.left() + g.width(), g.top() + g.height()), 1, true},
                {QPoint(g.left() - 1, g.center().y()), 1, false},
                {QPoint(g.center().x(), g.top() + g.height() + 1), 1, false},
                {g.center(), 2, false}};
  for (const auto& p : points)
    EXPECT_EQ(window->PointInImage(p.at.x(), p.at.y(), p.component), p.in) << p.at.x() << "," << p.at.y();
  Trigger("MIImageFill");
  EXPECT_EQ(View()->TargetRect(), QRect(0, 0, 400, 200));
  Trigger("MIImageStretch");
  EXPECT_EQ(View()->TargetRect().size(), QSize(400, 200));
  // The switch acts on the first image from the current component on, also from a text.
  window->Components().SetCurrentComponent(2);
  Trigger("MISwitchImageSize");  // 2 -> 1
  EXPECT_EQ(window->Components().ComponentData().GetStretch(1), 1);
  Trigger("MISwitchImageSize");  // 1 -> 0
  Trigger("MISwitchImageSize");  // 0 -> 2
  EXPECT_EQ(window->Components().ComponentData().GetStretch(1), 2);
  window->SaveElement();
  TComponentData stored(&db);
  ASSERT_TRUE(stored.Load(n));
  EXPECT_EQ(stored.GetStretch(1), 2);
}

TEST_F(ElWindImageTest, AMergedPictureShowsItsSurvivorWhichTheComponentKeeps) {
  const std::int32_t n = AddPictureElement(WritePicture(files.File("map.png")));
  QImage small(30, 60, QImage::Format_RGB32);
  small.fill(Qt::green);
  ASSERT_TRUE(small.save(QString::fromStdString(files.File("tall.png")), "PNG"));
  SilentRegistryChanges = true;
  const std::int32_t survivor = db.ImageRegistry->ImportObject(files.File("tall.png"), "tall");
  SilentRegistryChanges = false;
  ASSERT_EQ(db.ImageRegistry->Redirect(member, survivor), survivor);
  window->GoToElement(n);
  ASSERT_NE(View(), nullptr);
  EXPECT_EQ(View()->PictureSize(), QSize(30, 60));
  EXPECT_NE(View()->Hint.find("\"tall\""), std::string::npos) << View()->Hint;
  EXPECT_EQ(window->Components().ComponentData().GetImageMember(1), survivor);
  window->GoToElement(1);
  TComponentData stored(&db);
  ASSERT_TRUE(stored.Load(n));
  EXPECT_EQ(stored.GetImageMember(1), survivor);
}

TEST_F(ElWindImageTest, ZoomPanTrimAndCropWithTheMouse) {
  const std::string picture = WritePicture(files.File("map.png"));
  const std::int32_t n = AddPictureElement(picture);
  window->GoToElement(n);
  ASSERT_NE(View(), nullptr);
  const auto date = fs::last_write_time(MemberFile()) - std::chrono::hours(30);
  fs::last_write_time(MemberFile(), date);
  window->Components().SetCurrentComponent(1);
  Trigger("MIZoom");
  EXPECT_EQ(window->ZoomedImage, 1);
  EXPECT_EQ(window->Components().ComponentMark, 4);
  EXPECT_EQ(Crop(), (std::array<std::uint8_t, 4>{0, 0, 250, 250}));

  // A click without a move stores no empty window.
  Drag({100, 50}, {100, 50});
  EXPECT_EQ(Crop(), (std::array<std::uint8_t, 4>{0, 0, 250, 250}));
  // The rubber band from (100, 50) to (300, 150) of 400 x 200: the middle half.
  Drag({100, 50}, {300, 150});
  EXPECT_EQ(Crop(), (std::array<std::uint8_t, 4>{62, 62, 188, 188}));
  // Panning right by a quarter of the shown width moves the window left by a quarter of its width.
  Drag({200, 100}, {300, 100}, Qt::ShiftModifier);
  const TCropEdges panned = CropFromBytes(Crop());
  EXPECT_NEAR(panned.left, 12.4, 0.5);
  EXPECT_NEAR(panned.right - panned.left, 50.4, 0.5);
  // A Ctrl-drag of 14 pixels does nothing; one of 40 pixels to the right trims the left side.
  const auto before = Crop();
  Drag({10, 10}, {24, 24}, Qt::ControlModifier);
  EXPECT_EQ(Crop(), before);
  Drag({10, 10}, {50, 10}, Qt::ControlModifier);
  EXPECT_GT(Crop()[0], before[0]);
  EXPECT_EQ(Crop()[2], before[2]);

  // Crop: asked, the file is cut in its own format with its date, and the window is cleared.
  const TCropEdges c = CropFromBytes(Crop());
  sink.Clear();
  sink.Answer(mrYes);
  window->CropImage(1);
  EXPECT_EQ(Crop(), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
  const std::string file = MemberFile();
  EXPECT_EQ(fs::path(file).extension(), ".png");
  QImage cut(QString::fromStdString(file));
  ASSERT_FALSE(cut.isNull());
  EXPECT_TRUE(cut.hasAlphaChannel());
  EXPECT_NEAR(cut.width(), (c.right - c.left) * 2, 2);
  EXPECT_NEAR(cut.height(), (c.bottom - c.top), 2);
  EXPECT_EQ(fs::last_write_time(file), date);
  EXPECT_FALSE(fs::exists(fs::path(db.TempFolder()) / "trimmed.png"));
  EXPECT_EQ(window->Components().ComponentMark, 0);
}

// A picture that another element shows too is cut once the user agreed to replace it: Crop asks the
// replace question and nothing more, and the other element shows the cut picture as well.
TEST_F(ElWindImageTest, CroppingASharedPictureAsksOnlyToReplaceIt) {
  const std::string picture = WritePicture(files.File("map.png"));
  const std::int32_t n = AddPictureElement(picture);
  const std::int32_t other = AddElementShowingThePicture();
  db.ImageRegistry->AddUser(member, n);
  db.ImageRegistry->AddUser(member, other);
  ASSERT_GT(db.ImageRegistry->GetUserCount(member), 1);
  window->GoToElement(n);
  ASSERT_NE(View(), nullptr);
  window->Components().SetCurrentComponent(1);
  Trigger("MIZoom");
  Drag({100, 50}, {300, 150});
  ASSERT_EQ(Crop(), (std::array<std::uint8_t, 4>{62, 62, 188, 188}));
  sink.Clear();
  sink.Answer(mrYes);
  Trigger("MICrop");
  EXPECT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(Crop(), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
  QImage cut(QString::fromStdString(MemberFile()));
  ASSERT_FALSE(cut.isNull());
  EXPECT_NEAR(cut.width(), 100, 2);
  EXPECT_NEAR(cut.height(), 50, 2);
}

// Alt+click on the zoomed picture ends zoom mode and lets the picture be dragged, zoomed as it was;
// below full access the click changes nothing.
TEST_F(ElWindImageTest, AnAltClickOnTheZoomedPictureLetsItBeDraggedAsZoomed) {
  const std::int32_t n = AddPictureElement(WritePicture(files.File("map.png")));
  window->GoToElement(n);
  window->Components().SetCurrentComponent(1);
  Trigger("MIZoom");
  Drag({100, 50}, {300, 150});
  const auto zoomed = Crop();
  ASSERT_EQ(zoomed, (std::array<std::uint8_t, 4>{62, 62, 188, 188}));
  const auto altClick = [&] {
    Mouse(QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton, Qt::LeftButton, Qt::AltModifier);
    Mouse(QEvent::MouseButtonRelease, {50, 50}, Qt::LeftButton, Qt::NoButton, Qt::AltModifier);
  };
  SetAccessLevel(alLearnOnly);
  altClick();
  EXPECT_EQ(window->ZoomedImage, 1);
  EXPECT_EQ(window->Components().ComponentData().GetComponentState(1), emDisplay);
  SetAccessLevel(alFullAccess);
  altClick();
  EXPECT_EQ(window->ZoomedImage, 0);
  EXPECT_EQ(window->Components().ComponentData().GetComponentState(1), emDragging);
  EXPECT_EQ(Crop(), zoomed);
  EXPECT_EQ(window->Components().ComponentMark, 3);
  EXPECT_NE(View()->cursor().shape(), Qt::CrossCursor);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(ElWindImageTest, ZoomOutEscAndDeclinedCrop) {
  const std::int32_t n = AddPictureElement(WritePicture(files.File("map.png")));
  window->GoToElement(n);
  window->Components().SetCurrentComponent(1);
  window->StartZoom();
  window->SetImageCrop(1, 2, 2, 98, 98);
  // Shift + middle button zooms out: from 2, 2, 98, 98 the whole picture shows and zoom goes on.
  Mouse(QEvent::MouseButtonPress, {200, 100}, Qt::MiddleButton, Qt::MiddleButton, Qt::ShiftModifier);
  EXPECT_EQ(window->ZoomedImage, 1);
  EXPECT_EQ(Crop(), (std::array<std::uint8_t, 4>{0, 0, 250, 250}));
  // The middle button alone zooms in at the point.
  Mouse(QEvent::MouseButtonPress, {200, 100}, Qt::MiddleButton, Qt::MiddleButton);
  EXPECT_TRUE(HasCrop(CropFromBytes(Crop())));
  EXPECT_FALSE(IsFullCrop(CropFromBytes(Crop())));
  // Esc asks; "Leave" keeps the window without touching the file.
  const std::string file = MemberFile();
  const auto size = fs::file_size(file);
  sink.AnswerChoice(0);
  window->ExecuteEscProcedure();
  EXPECT_EQ(window->ZoomedImage, 0);
  EXPECT_TRUE(HasCrop(CropFromBytes(Crop())));
  // Declining the crop keeps the file and leaves no working file.
  sink.Answer(mrNo);
  window->CropImage(1);
  EXPECT_EQ(fs::file_size(file), size);
  EXPECT_FALSE(fs::exists(fs::path(db.TempFolder()) / "trimmed.png"));
  // A window reaching the whole picture is cleared when the element is shown again.
  window->SetImageCrop(1, 0, 0, 100, 100);
  window->SaveElement();
  window->GoToElement(n);
  EXPECT_EQ(Crop(), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
}

TEST_F(ElWindImageTest, APictureThatIsNotOneIsRefusedAndLeftAsItWas) {
  const std::string fake = files.File("fake.png");
  { std::ofstream(fake, std::ios::binary) << "this is no picture at all, only text"; }
  const std::int32_t n = AddPictureElement(fake);
  window->GoToElement(n);
  window->Components().SetCurrentComponent(1);
  window->SetImageCrop(1, 10, 10, 60, 60);
  const std::string file = MemberFile();
  ASSERT_FALSE(file.empty());
  const auto size = fs::file_size(file);
  sink.Clear();
  window->CropImage(1);
  ASSERT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_NE(sink.Last().find("not a picture"), std::string::npos) << sink.Last();
  EXPECT_EQ(fs::file_size(file), size);
}

// A crop whose cut picture the disk refuses to store in the collection: one report, naming the refusal and
// that writing stopped (not the picture's format), and the member's picture stays as it was.
TEST_F(ElWindImageTest, ACropRefusedByTheDiskSaysSoOnceAndLeavesThePicture) {
  const std::string png = files.File("whole.png");
  ASSERT_TRUE(TPicture::Pattern(80, 60).SaveAs(png, "PNG"));
  const std::int32_t n = AddPictureElement(png);
  window->GoToElement(n);
  window->Components().SetCurrentComponent(1);
  window->SetImageCrop(1, 10, 10, 60, 60);
  const std::string file = MemberFile();
  ASSERT_FALSE(file.empty());
  std::ifstream was(file, std::ios::binary);
  const std::string before{std::istreambuf_iterator<char>(was), {}};
  struct TCropUngate { ~TCropUngate() { DisarmWriteFault(); UnguardWrites(); } } ungate;
  GuardWrites({db.BasePath + "/"});
  ArmWriteFault({ENOSPC, fcWrite, db.TempFolder(), 1, -1});
  sink.Clear();
  window->CropImage(1);
  DisarmWriteFault();
  const std::vector<std::string> told = sink.Texts(TMsgDlgKind::Error);
  ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(told[0].find("of this format"), std::string::npos) << told[0];
  EXPECT_NE(told[0].find(kWritesStoppedLine), std::string::npos) << told[0];
  std::ifstream is(file, std::ios::binary);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(is), {}) == before);
}

// A drawing is no picture format of the image registry: the graphic filter does not offer it and its file
// is a binary one. A member that an earlier build stored under a drawing's own format code still shows
// from its ".svg" file. A file that gives no picture says so, in the component and when its hit areas are
// to be edited, instead of showing nothing.
TEST_F(ElWindImageTest, AStoredDrawingShowsAndOneThatCannotBeShownSaysSo) {
  EXPECT_EQ(FileKindOfName("femur.svg"), fkBinary);
  EXPECT_EQ(FileKindFilter(fkGraphic).find("svg"), std::string::npos);
  EXPECT_EQ(ExtensionToRegistryKind("SVG"), RegistryKindCode::Binary);
  // Brought in under a picture's name, then stored as an earlier build stored drawings.
  const std::string svg = files.File("femur.png");
  {
    std::ofstream(svg, std::ios::binary)
        << "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100'>"
           "<rect width='200' height='100' fill='rgb(0,0,255)'/></svg>";
  }
  const std::int32_t drawing = AddPictureElement(svg);
  const std::string imported = MemberFile();
  ASSERT_FALSE(imported.empty());
  db.ImageRegistry->SetMemberFormat(member, 6);
  ASSERT_EQ(ExtractExtension(imported), "png");
  const std::string stored = imported.substr(0, imported.size() - 3) + "svg";
  fs::rename(imported, stored);
  EXPECT_EQ(MemberFile(), stored);  // the drawing's code names its ".svg" file
  EXPECT_EQ(MemberFormatName(rkImage, db.ImageRegistry->GetMemberFormat(member)), "-");
  sink.Clear();
  window->GoToElement(drawing);
  ASSERT_TRUE(View());
  EXPECT_FALSE(View()->Picture().isNull()) << "the stored drawing is read: " << MemberFile();
  const QColor middle = View()->grab().toImage().pixelColor(100, 50);
  EXPECT_EQ(middle, QColor(0, 0, 255)) << middle.name().toStdString();
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();

  const std::string fake = files.File("fake.png");
  { std::ofstream(fake, std::ios::binary) << "this is no picture at all, only text"; }
  const std::int32_t broken = AddPictureElement(fake);
  sink.Clear();
  window->GoToElement(broken);
  ASSERT_TRUE(View());
  ASSERT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(sink.Last(), "Cannot load image\r\nFile: " + MemberFile());
  const QImage shown = View()->grab().toImage();
  const QColor background = shown.pixelColor(0, 0);
  int marked = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) marked += shown.pixelColor(x, y) != background;
  EXPECT_GT(marked, 50) << "the place of a picture that cannot be shown says so";
  window->Components().SetCurrentComponent(1);
  bool opened = false;
  window->RunDialog = [&opened](QDialog&) {
    opened = true;
    return int(QDialog::Rejected);
  };
  sink.Clear();
  Trigger("MIEditHitArea");
  window->RunDialog = nullptr;
  EXPECT_FALSE(opened) << "no hit areas are drawn on a picture that is not there";
  ASSERT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_NE(sink.Last().find("Cannot load image"), std::string::npos) << sink.Last();
}

// The hit areas editor belongs to the main window, as the program's other tool windows do.
TEST_F(ElWindImageTest, TheHitAreasEditorIsOwnedByTheMainWindow) {
  const std::string file = files.File("areas.png");
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(Qt::white);
  ASSERT_TRUE(picture.save(QString::fromStdString(file)));
  window->GoToElement(AddPictureElement(file));
  window->Components().SetCurrentComponent(1);
  QWidget main;
  main.setObjectName("KRMain");
  QWidget* owner = nullptr;
  window->RunDialog = [&owner](QDialog& dialog) {
    owner = dialog.parentWidget();
    return int(QDialog::Rejected);
  };
  Trigger("MIEditHitArea");
  window->RunDialog = nullptr;
  EXPECT_EQ(owner, &main);
}

// A drawing brought in by the folder import that names pictures outside the collection (by absolute and
// relative paths) and a FIFO is drawn without them: nothing outside is opened, nothing waits, nothing is
// asked, and the same holds when it is shown again after the collection opens anew.
TEST_F(ElWindImageTest, AnImportedSvgDrawsNothingFromOutsideTheCollection) {
  const std::string outside = files.File("outside"), folder = files.File("import");
  fs::create_directories(outside);
  fs::create_directories(folder);
  const std::string secret = outside + "/secret.png";
  QImage red(40, 40, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(QString::fromStdString(secret), "PNG"));
  const std::string fifo = outside + "/pipe.png";
  ASSERT_TRUE(MakeFifo(fifo));
  // Under a picture's name: the reader goes by the content, and a drawing draws nothing it would fetch.
  std::ofstream(folder + "/drawing.png", std::ios::binary)
      << "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='40' height='40'>"
         "<rect width='40' height='40' fill='rgb(0,0,255)'/>"
         "<image xlink:href='" << secret << "' width='20' height='40'/>"
         "<image xlink:href='../outside/secret.png' x='20' width='20' height='40'/>"
         "<image xlink:href='" << fifo << "' width='40' height='40'/></svg>";
  TOpenWatch opened(secret);
  ASSERT_TRUE(opened.Watching());
  TFifoWatch waited({fifo});
  sink.Clear();
  TFolderImportRun run;
  {
    const TElementWindowImports imports(db);
    ASSERT_GT(ImportFolderTree(db, 1, folder, true, run), 0);
  }
  // The command reloads the window's element after the import.
  window->ReloadElement();
  EXPECT_EQ(run.Imported, 1);
  std::int32_t shown = 0;
  for (std::int32_t n = 1; n <= db.ElementCount() && !shown; ++n) {
    TComponentData set(&db);
    if (set.Load(n) && set.ComponentNo >= 2 && set.GetComponentType(2) == ctImage) shown = n;
  }
  ASSERT_GT(shown, 0);
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start ? "shown again after the collection opened anew" : "shown after the import");
    if (start) ReopenCollection();
    window->GoToElement(shown);
    TImageView* view = qobject_cast<TImageView*>(window->Components().Control(2));
    ASSERT_TRUE(view);
    ASSERT_FALSE(view->Picture().isNull());
    const QImage shot = view->grab().toImage();
    const QRect target = view->TargetRect();
    for (const double x : {0.25, 0.75})
      EXPECT_EQ(shot.pixelColor(int(target.width() * x), target.height() / 2), QColor(0, 0, 255)) << x;
  }
  EXPECT_FALSE(opened.Opened()) << "a picture outside the collection was read";
  EXPECT_FALSE(waited.Released()) << "the drawing's FIFO kept the window waiting";
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

// ---- picture files ----
#include <QClipboard>
#include <functional>
#include <QMimeData>

#include "components/ui/web_control.h"
#include "element_window/ui/player_pane.h"
#include "platform/images.h"
#include "support/eventually.h"
#include "support/fake_mail_program.h"
#include "support/tone_wav.h"
#include "support/element_window_imports.h"

TEST_F(ElWindImageTest, ConvertAsksAndKeepsTheOldFileUntilTheNewOneIsIn) {
  const std::int32_t n = AddPictureElement(WritePicture(files.File("map.png")));
  window->GoToElement(n);
  window->Components().SetCurrentComponent(1);
  const std::string png = MemberFile();
  // The format it has: true without a question.
  sink.Clear();
  EXPECT_TRUE(window->ConvertImage(1, 5, true));
  EXPECT_TRUE(sink.Texts().empty());
  // Declined: the PNG stays, no JPEG is left.
  sink.Answer(mrNo);
  EXPECT_FALSE(window->ConvertImage(1, 2, true));
  EXPECT_EQ(MemberFile(), png);
  EXPECT_FALSE(fs::exists(fs::path(png).replace_extension(".jpg")));
  // Accepted: the member is a JPEG, the PNG is gone.
  sink.Answer(mrYes);
  EXPECT_TRUE(window->ConvertImage(1, 2, true));
  EXPECT_EQ(fs::path(MemberFile()).extension(), ".jpg");
  EXPECT_FALSE(fs::exists(png));
  EXPECT_EQ(db.ImageRegistry->GetMemberFormat(member), 2);
  EXPECT_FALSE(QImage(QString::fromStdString(MemberFile())).isNull());
}

// Once a refused write (a full disk) has stopped the collection's writes, an accepted conversion keeps
// the picture as it is: no new file, the old one not deleted, one message. The marked source of a
// picture extract is converted so, and so is a picture converted to another format.
TEST_F(ElWindImageTest, AConversionAfterARefusedWriteKeepsThePicture) {
  const std::int32_t n = AddPictureElement(WritePicture(files.File("map.png")));
  window->GoToElement(n);
  window->Components().SetCurrentComponent(1);
  const std::string png = MemberFile();
  const std::string marked = files.File("marked.bmp");
  ASSERT_TRUE(QImage(QString::fromStdString(png)).save(QString::fromStdString(marked), "BMP"));
  struct TDisarm {
    ~TDisarm() { DisarmWriteFault(); }
  } disarm;
  ArmWriteFault({ENOSPC, fcEveryCall, "closer.dat", 1, -1});
  EXPECT_ANY_THROW(WriteFileData(db.BasePath + "/closer.dat", "x"));
  DisarmWriteFault();
  ASSERT_TRUE(WriteGateClosed(png));
  for (const bool extract : {true, false}) {
    SCOPED_TRACE(extract);
    sink.Clear();
    sink.Answer(mrYes);
    EXPECT_FALSE(extract ? window->ConvertImageFileTo(1, 2, marked) : window->ConvertImage(1, 2, true));
    EXPECT_TRUE(fs::exists(png));
    EXPECT_FALSE(fs::exists(fs::path(png).replace_extension(".jpg")));
    EXPECT_FALSE(fs::exists(fs::path(png).replace_extension(".jpg").string() + ".new"));
    EXPECT_EQ(MemberFile(), png);
    EXPECT_EQ(db.ImageRegistry->GetMemberFormat(member), 5);
    EXPECT_LE(sink.Texts(TMsgDlgKind::Error).size(), 1u) << ::testing::PrintToString(sink.Texts());
  }
}

TEST_F(ElWindImageTest, CompressShowsTheResultAndReplacesOnlyWhenAccepted) {
  const std::string big = files.File("photo.jpg");
  ASSERT_TRUE(TPicture::Pattern(600, 400).SaveAsJPEG(big, 95));
  const std::int32_t n = AddPictureElement(big);
  window->GoToElement(n);
  window->Components().SetCurrentComponent(1);
  const std::string file = MemberFile();
  const auto size = fs::file_size(file);
  ASSERT_GT(size, 20000u);
  const auto date = fs::last_write_time(file) - std::chrono::hours(5);
  fs::last_write_time(file, date);
  // Cancel at the question asks for the size again; No then ends with the file as it was.
  sink.AnswerInput("10");
  sink.Answer(mrCancel);
  sink.AnswerInput("10");
  sink.Answer(mrNo);
  window->MICompressImageClick();
  EXPECT_EQ(fs::file_size(file), size);
  EXPECT_EQ(std::count_if(sink.prompts.begin(), sink.prompts.end(),
                          [](const std::string& p) { return p.find("Maximum size acceptable") != std::string::npos; }),
            2);
  sink.AnswerInput("10");
  sink.Answer(mrYes);
  window->MICompressImageClick();
  EXPECT_LE(fs::file_size(MemberFile()), 10000u);
  EXPECT_EQ(fs::last_write_time(MemberFile()), date);
  EXPECT_FALSE(fs::exists(fs::path(db.TempFolder()) / ("Korvantis-" + std::to_string(n) + ".jpg")));
}

// Scale shows its preview in the component's place, in the component's size mode, on the whole picture;
// afterwards the component shows again with its crop, and OK leaves the scaled file in the member.
TEST_F(ElWindImageTest, ScaleShowsItsPreviewInThePicturesPlaceAndKeepsTheCrop) {
  const std::int32_t n = AddPictureElement(WritePicture(files.File("map.png")), 1);
  window->GoToElement(n);
  window->Components().SetCurrentComponent(1);
  window->SetImageCrop(1, 10, 10, 90, 90);
  const auto crop = Crop();
  QPointer<TImageView> preview;
  bool placed = false, componentHidden = false, wholePicture = false, originalShown = false;
  window->RunDialog = [&](QDialog& dialog) {
    auto& scaler = dynamic_cast<TImgScaler&>(dialog);
    preview = scaler.ScaledImage;
    placed = preview && preview->parentWidget() == window->Components().Canvas() && preview->isVisible() &&
             preview->geometry() == QRect(10, 10, 400, 200) && preview->Stretch() == 1 && !preview->Transparent &&
             !preview->Picture().isNull();
    componentHidden = View()->isHidden();
    wholePicture = Crop() == std::array<std::uint8_t, 4>{};
    scaler.OriginalClick();
    originalShown = View()->isVisible() && preview->isHidden();
    scaler.ScaleBar->setValue(50);  // a change shows the scaled picture again
    EXPECT_TRUE(preview->isVisible());
    // Leaving the dialog stores its place.
    scaler.resize(333, 222);
    QEvent left(QEvent::ActivationChange);
    QApplication::sendEvent(&scaler, &left);
    EXPECT_EQ(PlanRestore("Scaler", wsNormal).rect.width, 333);
    return int(QDialog::Accepted);
  };
  window->MIScaleImageClick();
  window->RunDialog = nullptr;
  EXPECT_TRUE(placed);
  EXPECT_TRUE(componentHidden);
  EXPECT_TRUE(wholePicture);
  EXPECT_TRUE(originalShown);
  EXPECT_TRUE(preview.isNull()) << "the preview goes with the dialog";
  EXPECT_TRUE(View()->isVisible());
  EXPECT_EQ(Crop(), crop);
  EXPECT_EQ(QImage(QString::fromStdString(MemberFile())).size(), QSize(100, 50));
}

TEST_F(ElWindImageTest, CloneAndMailThePicture) {
  const std::int32_t n = AddPictureElement(WritePicture(files.File("map.png")));
  window->GoToElement(n);
  window->Components().SetCurrentComponent(1);
  window->SetImageCrop(1, 0, 0, 50, 100);
  sink.Answer(mrNo);  // no rename question answered otherwise
  window->CloneImage("cloned", true);
  const std::int32_t clone = window->Components().ComponentData().GetImageMember(1);
  EXPECT_NE(clone, member);
  std::string name;
  std::int32_t p = clone;
  db.ImageRegistry->GetMemberText(p, name);
  EXPECT_EQ(name, "map (cloned)");
  EXPECT_EQ(QImage(QString::fromStdString(window->Components().MemberFile(rkImage, clone))).width(), 100);
  EXPECT_EQ(Crop(), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));

  TempDir mailDir;
  FakeMailProgram mail(mailDir.str());
  sink.Clear();
  sink.AnswerInput("1");
  sink.AnswerInput("friend@example.org");
  window->MISendPictureClick();
  const std::string args = mail.Arguments();
  EXPECT_NE(args.find("friend@example.org"), std::string::npos) << args;
  EXPECT_NE(args.find("Picture from Korvantis: "), std::string::npos) << args;
  EXPECT_NE(args.find("It contains a picture named \"map (cloned)\""), std::string::npos) << args;
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_FALSE(fs::exists(fs::path(db.TempFolder()) / ("Korvantis-" + std::to_string(n) + ".jpg")));
}

TEST_F(ElWindImageTest, PastedPicturesGoIntoImageComponents) {
  const std::int32_t n = AddPictureElement(WritePicture(files.File("map.png")));
  window->GoToElement(n);
  QImage pasted(60, 40, QImage::Format_RGB32);
  pasted.fill(Qt::green);
  QApplication::clipboard()->setImage(pasted);
  window->Components().SetCurrentComponent(1);
  sink.Clear();
  sink.AnswerChoice(0);  // a new component rather than overwriting the picture
  sink.Answer(mrNo);     // no new name
  window->MIComponentPasteClick();
  TComponentData& data = window->Components().ComponentData();
  ASSERT_EQ(data.ComponentNo, 3) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(data.GetComponentType(3), ctImage);
  const std::string file = window->Components().MemberFile(rkImage, data.GetImageMember(3));
  EXPECT_EQ(QImage(QString::fromStdString(file)).size(), QSize(60, 40));
  EXPECT_FALSE(fs::exists(fs::path(db.TempFolder()) / ("pasted-" + std::to_string(n) + "-3.jpg")));
  EXPECT_EQ(data.GetStretch(3), 2);
}

TEST_F(ElWindImageTest, CopyingAPictureTakesThePartItShowsAtFullSize) {
  const std::int32_t n = AddPictureElement(WritePicture(files.File("map.png")));
  const struct {
    std::array<std::uint8_t, 4> crop;
    QSize size;
    QColor left;  // a quarter in from the left
  } cases[] = {{{0, 0, 0, 0}, QSize(200, 100), Qt::red},         // no crop: the whole picture
               {{125, 0, 250, 250}, QSize(100, 100), Qt::blue}};  // zoomed onto the right half
  for (const auto& c : cases) {
    SCOPED_TRACE(c.crop[0]);
    TComponentData set(&db);
    ASSERT_TRUE(set.Load(n));
    set.SetImageScaling(1, c.crop);
    ASSERT_TRUE(set.Save(n));
    window->GoToElement(n);
    window->ReloadElement();
    window->Components().SetCurrentComponent(1);
    Trigger("MICopy");
    const QImage copied = QApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), c.size);
    EXPECT_EQ(copied.pixelColor(copied.width() / 4, copied.height() / 2), c.left);
  }
  // Cut, offered as Copy is, copies the picture and then unlinks it (after its question).
  QMenu* clip = window->findChild<QMenu*>("MICopyCutPaste");
  ASSERT_NE(clip, nullptr);
  emit clip->aboutToShow();
  QAction* cut = window->findChild<QAction*>("MICut");
  ASSERT_TRUE(cut->isEnabled());
  QApplication::clipboard()->clear();
  sink.Clear();
  sink.Answer(mrYes);
  cut->trigger();
  EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(100, 100));
  EXPECT_EQ(window->Components().ComponentData().GetImageMember(1), 0) << ::testing::PrintToString(sink.Texts());
}

TEST_F(ElWindImageTest, AWholePictureCropIsClearedOnShowingWithoutTakingTheCurrentComponent) {
  // The picture's member, then an element with a text (1) before the picture (2).
  AddPictureElement(WritePicture(files.File("map.png")));
  const std::int32_t n = AddElement(1, ElementType::Topic);
  TComponentData set(&db);
  set.ElementNo = n;
  set.AddComponent(1, ctText);
  set.SetCoordinates(1, 10, 250, 200, 40);
  set.AddComponent(2, ctImage);
  set.SetImageMember(2, member);
  set.SetStretch(2, 2);
  set.SetCoordinates(2, 10, 10, 200, 100);
  ASSERT_TRUE(set.Save(n));
  window->GoToElement(n);
  ASSERT_EQ(window->Components().CurrentComponent, 1);
  // The picture (component 2) gets a crop window that shows all of it.
  ASSERT_TRUE(set.Load(n));
  ASSERT_EQ(set.GetComponentType(2), ctImage);
  set.SetImageScaling(2, {0, 0, 250, 250});
  ASSERT_TRUE(set.Save(n));
  const std::int32_t other = AddElement(1, ElementType::Topic);
  window->GoToElement(other);
  window->GoToElement(n);
  EXPECT_EQ(window->Components().ComponentData().GetImageScaling(2), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(window->Components().CurrentComponent, 1);
}

TEST_F(ElWindImageTest, APastedPictureGoesIntoAnHtmlPageWhenAsked) {
  const std::int32_t n = AddElement(1, ElementType::Topic);
  {
    TComponentData set(&db);
    set.ElementNo = n;
    set.AddComponent(1, ctHTML);
    set.SetCoordinates(1, 10, 10, 400, 200);
    set.SetComponentText(1, "");
    ASSERT_TRUE(set.Save(n));
  }
  window->GoToElement(n);
  window->Components().SetCurrentComponent(1);
  window->Components().SetComponentState(1, 0);
  auto* web = qobject_cast<TWeb*>(window->Components().Control(1));
  ASSERT_TRUE(web && web->WaitForDocument());
  QImage pasted(30, 20, QImage::Format_RGB32);
  pasted.fill(Qt::blue);
  QApplication::clipboard()->setImage(pasted);
  sink.Clear();
  sink.Answer(mrNo);  // into the page, not a new image component
  random.values = {0x80000000u};
  window->PasteImage(1);
  TComponentData& data = window->Components().ComponentData();
  EXPECT_EQ(data.ComponentNo, 1);
  const std::int32_t text = data.GetTextItem(1);
  ASSERT_GT(text, 0) << ::testing::PrintToString(sink.Texts());
  const std::string page = db.TextRegistry->ReadHTMLPage(text);
  // The picture's name and the caption carry a drawn number, and the page comes back with the control focused.
  EXPECT_NE(page.find("_files/5000.jpg"), std::string::npos) << page;
  EXPECT_NE(page.find("#Image5000:"), std::string::npos) << page;
  auto* shown = qobject_cast<TWeb*>(window->Components().Control(1));
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(Eventually([&] { return shown->isAncestorOf(QApplication::focusWidget()) || shown->hasFocus(); }));
  const std::string file = window->Components().MemberFile(rkText, text);
  const fs::path folder = fs::path(file).parent_path() / (fs::path(file).stem().string() + "_files");
  EXPECT_EQ(QImage(QString::fromStdString((folder / "5000.jpg").string())).size(), QSize(30, 20));
}

// A file named as a picture that holds none is refused before anything changes: the component's text does
// not become a page, and one message says why.
TEST_F(ElWindImageTest, ANonPicturePastedIntoATextLeavesTheTextAsItWas) {
  const std::int32_t n = AddElement(1, ElementType::Topic);
  {
    TComponentData set(&db);
    set.ElementNo = n;
    set.AddComponent(1, ctHTML);
    set.SetCoordinates(1, 10, 10, 400, 200);
    set.SetComponentText(1, "Some words");
    ASSERT_TRUE(set.Save(n));
  }
  window->GoToElement(n);
  window->Components().SetCurrentComponent(1);
  window->Components().SetComponentState(1, 0);
  auto* web = qobject_cast<TWeb*>(window->Components().Control(1));
  ASSERT_TRUE(web && web->WaitForDocument());
  TComponentData& data = window->Components().ComponentData();
  const std::int32_t text = data.GetTextItem(1);
  ASSERT_NE(db.TextRegistry->GetMemberFormat(text), tfHTML) << "the test needs a text that is no page yet";
  const std::string fake = files.File("fake.jpg");
  {
    std::ofstream out(fake, std::ios::binary);
    out << "no picture at all";
  }
  sink.Clear();
  window->PasteImageToHTML(1, fake);
  ASSERT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_NE(sink.Texts()[0].find("not a picture"), std::string::npos) << sink.Texts()[0];
  EXPECT_EQ(data.GetTextItem(1), text);
  EXPECT_NE(db.TextRegistry->GetMemberFormat(data.GetTextItem(1)), tfHTML);
  EXPECT_EQ(window->Components().GetComponentText(1), "Some words");
}

// ---- sounds ----

// Unlinking a sound stops the element's players first: a sound looping in another component does not go
// on under the changed component.
TEST_F(ElWindImageTest, UnlinkingASoundStopsThePlayers) {
  ASSERT_NO_FATAL_FAILURE(ShowTwoSoundsOfOneTone());
  TPlayerForm* one = window->GetPlayer(1);
  ASSERT_NE(one, nullptr);
  one->MediaPlayer1.SetMuted(true);
  window->Components().SetCurrentComponent(1);
  window->MIContinuousPlayClick();
  one->PlayComponent(true);
  ASSERT_TRUE(TPlayerForm::ContinuousPlay);
  ASSERT_TRUE(Eventually([&] { return one->Loops >= 1; })) << one->Loops;
  window->Components().SetCurrentComponent(2);
  sink.Answer(mrYes);
  window->Components().MIDeleteLinkClick();
  EXPECT_EQ(window->Components().ComponentData().GetSoundMember(2), 0);
  EXPECT_FALSE(TPlayerForm::ContinuousPlay);
  const int loops = one->Loops;
  DrainPostedEvents();
  EXPECT_NE(one->MediaPlayer1.Mode(), pmPlaying);
  EXPECT_EQ(one->Loops, loops);
  window->StopAllPlayers();
}

TEST_F(ElWindImageTest, AContinuousSoundLoopsUntilAnotherStarts) {
  ASSERT_NO_FATAL_FAILURE(ShowTwoSoundsOfOneTone());
  TPlayerForm* one = window->GetPlayer(1);
  TPlayerForm* two = window->GetPlayer(2);
  ASSERT_TRUE(one && two);
  one->MediaPlayer1.SetMuted(true);
  two->MediaPlayer1.SetMuted(true);
  window->Components().SetCurrentComponent(1);
  window->findChild<QAction*>("MISliderPanel")->trigger();
  EXPECT_EQ(window->Components().ComponentData().GetPanel(1), 4);
  window->MIContinuousPlayClick();
  EXPECT_EQ(window->Components().ComponentData().GetContinuous(1), 1);
  one->PlayComponent(true);
  EXPECT_TRUE(TPlayerForm::ContinuousPlay);
  EXPECT_TRUE(Eventually([&] { return one->Loops >= 2; })) << one->Loops;
  // Starting the other one stops the first and ends looping.
  two->PlayComponent(true);
  EXPECT_FALSE(TPlayerForm::ContinuousPlay);
  EXPECT_FALSE(window->HasOpenPlayer(1));
  const int loops = one->Loops;
  DrainPostedEvents();
  EXPECT_NE(one->MediaPlayer1.Mode(), pmPlaying) << "a player still going would loop again";
  EXPECT_EQ(one->Loops, loops);
  EXPECT_EQ(two->Loops, 0);
  window->StopAllPlayers();

  // A wave sound on the clipboard becomes a new sound component; the pasted file goes after the import.
  std::ifstream in(sounds_.wav, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  auto* mime = new QMimeData;
  mime->setData("audio/wav", QByteArray(bytes.data(), int(bytes.size())));
  QApplication::clipboard()->setMimeData(mime);
  window->Components().SetCurrentComponent(1);
  sink.Clear();
  sink.AnswerChoice(0);  // a new component
  sink.AnswerInput("Tone A");  // its name, which the sound's text follows
  {
    TDesktopClipboard clipboard;
    window->MIComponentPasteClick();
  }
  TComponentData& data = window->Components().ComponentData();
  ASSERT_EQ(data.ComponentNo, 3) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(data.GetComponentType(3), ctSound);
  EXPECT_EQ(window->Components().GetComponentText(3), "Tone A");
  EXPECT_GT(data.GetSoundMember(3), 0);
  EXPECT_NE(data.GetSoundMember(3), sounds_.sound);
  EXPECT_FALSE(fs::exists(fs::path(db.TempFolder()) / ("pasted-" + std::to_string(sounds_.element) + "-3.wav")));
}

TEST_F(ElWindImageTest, ASoundPastedIntoANewComponentHalvesTheWidthOfTheElementsComponents) {
  const std::string wav = files.File("tone.wav");
  WriteToneWav(wav, 250, 8000, 40, 3000);
  ShowListeningTopic();
  std::ifstream in(wav, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  auto* mime = new QMimeData;
  mime->setData("audio/wav", QByteArray(bytes.data(), int(bytes.size())));
  QApplication::clipboard()->setMimeData(mime);
  sink.AnswerInput("Tone");
  {
    TDesktopClipboard clipboard;
    window->MIComponentPasteClick();
  }
  TComponentData& data = window->Components().ComponentData();
  ASSERT_EQ(data.ComponentNo, 2) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(data.GetComponentType(2), ctSound);
  // Tiled to make room (three quarters), then halved: the text keeps 150 of its 400.
  int left = 0, top = 0, width = 0, height = 0;
  data.GetCoordinates(1, left, top, width, height);
  EXPECT_NEAR(width, 150, 2);
  EXPECT_NEAR(left, 15, 2);
  int soundLeft = 0, soundWidth = 0;
  data.GetCoordinates(2, soundLeft, top, soundWidth, height);
  EXPECT_LE(soundLeft + soundWidth, window->Components().CanvasWidth() / 2 + 2);
}

// A wave sound is pasted under any of the names the desktop gives it; data that only claim to be one
// are refused before a component is made for them, and no pasted file is left behind.
TEST_F(ElWindImageTest, AWaveSoundIsPastedUnderEachOfItsClipboardNames) {
  const std::string wav = files.File("tone.wav");
  WriteToneWav(wav, 250, 8000, 40, 3000);
  std::ifstream in(wav, std::ios::binary);
  const std::string tone((std::istreambuf_iterator<char>(in)), {});
  struct Case {
    const char* format;
    std::string bytes;
    bool pasted;
  } cases[] = {
      {"audio/wave", tone, true},
      {"audio/vnd.wave", tone, true},
      {"audio/x-wav", tone, true},
      {"audio/wav", std::string("RIFF\0\0\0\0AVI LIST", 16), false},
  };
  TDesktopClipboard clipboard;
  for (const Case& c : cases) {
    ShowListeningTopic();
    auto* mime = new QMimeData;
    mime->setData(c.format, QByteArray(c.bytes.data(), int(c.bytes.size())));
    QApplication::clipboard()->setMimeData(mime);
    sink.Clear();
    if (c.pasted) sink.AnswerInput("Tone");
    window->MIComponentPasteClick();
    TComponentData& data = window->Components().ComponentData();
    if (c.pasted) {
      ASSERT_EQ(data.ComponentNo, 2) << c.format << ::testing::PrintToString(sink.Texts());
      EXPECT_EQ(data.GetComponentType(2), ctSound) << c.format;
      EXPECT_GT(data.GetSoundMember(2), 0) << c.format;
    } else {
      EXPECT_EQ(data.ComponentNo, 1) << c.format;
      EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Error pasting sound\r\nThe clipboard holds no wave sound"});
    }
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(db.TempFolder(), ec))
      EXPECT_NE(entry.path().filename().string().rfind("pasted-", 0), 0u) << c.format << " " << entry.path();
  }
}

// A pasted sound the sound registry cannot take leaves no pasted file behind either (the clipboard still
// holds it): the collection's file space is full here.
TEST_F(ElWindImageTest, APastedSoundThatCannotBeImportedLeavesNoPastedFile) {
  const std::string wav = files.File("tone.wav");
  WriteToneWav(wav, 250, 8000, 40, 3000);
  const std::int32_t n = ShowListeningTopic();
  std::ifstream in(wav, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  auto* mime = new QMimeData;
  mime->setData("audio/wav", QByteArray(bytes.data(), int(bytes.size())));
  QApplication::clipboard()->setMimeData(mime);
  while (db.EmptySlots && db.EmptySlots->Count() > 0) db.EmptySlots->PopLast();
  const std::int32_t used = db.Header.Filespace;
  db.Header.Filespace = FilespaceTotalCapacity();
  sink.Clear();
  sink.AnswerInput("Tone");
  {
    TDesktopClipboard clipboard;
    window->MIComponentPasteClick();
  }
  db.Header.Filespace = used;
  EXPECT_FALSE(sink.Texts().empty()) << "the failed import says so";
  EXPECT_EQ(window->Components().ComponentData().GetSoundMember(2), 0) << ::testing::PrintToString(sink.Texts());
  EXPECT_FALSE(fs::exists(fs::path(db.TempFolder()) / ("pasted-" + std::to_string(n) + "-2.wav")));
}

TEST_F(ElWindImageTest, PictureExtractDuplicatesTrimsAndMarksTheSource) {
  const std::int32_t n = AddPictureElement(WritePicture(files.File("map.png")));
  std::unique_ptr<TContentsWindow> tree(&EnsureContentsWindow(db));
  tree->ReloadTree();
  window->GoToElement(n);
  window->Components().SetCurrentComponent(1);
  window->ExtractImagePortion();
  const std::int32_t copy = window->ElementNo();
  ASSERT_NE(copy, n) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(db.Parent(copy), n);
  EXPECT_TRUE(window->ImageExtractPending());
  EXPECT_NE(window->Components().ComponentData().GetImageMember(1), member);
  EXPECT_EQ(window->ZoomedImage, 1);
  const std::int32_t cloned = window->Components().ComponentData().GetImageMember(1);
  // The copy keeps the left half; Esc cuts the copy without asking how, goes back and marks where the
  // extract came from.
  window->SetImageCrop(1, 0, 0, 50, 100);
  sink.prompts.clear();
  sink.Answer(mrYes);
  window->ExecuteEscProcedure();
  if (window->ImageExtractPending()) window->ExecuteEscProcedure();
  EXPECT_FALSE(window->ImageExtractPending());
  EXPECT_EQ(window->ElementNo(), n);
  EXPECT_EQ(std::count(sink.prompts.begin(), sink.prompts.end(), "Choose one of picture trim options"), 0);
  EXPECT_EQ(QImage(QString::fromStdString(window->Components().MemberFile(rkImage, cloned))).size(), QSize(100, 100));
  EXPECT_FALSE(fs::exists(fs::path(db.TempFolder()) / "ImageExtract.bmp"));
  const QImage marked(QString::fromStdString(MemberFile()));
  ASSERT_FALSE(marked.isNull()) << ::testing::PrintToString(sink.Texts());
  // The yellow and red frame runs along the right side of the left half, where the picture was red.
  const QColor edge = marked.pixelColor(99, 50);
  EXPECT_GT(edge.green(), 150) << edge.name().toStdString();
  EXPECT_LT(marked.pixelColor(50, 50).green(), 100);
}

TEST_F(ElWindImageTest, TheImageAndSoundMenusListTheirCommandsInOrder) {
  const struct {
    const char* menu;
    std::vector<std::string> items;
  } menus[] = {{"MIImageMenu",
                {"MIExtractImage", "MIZoom", "MIUnzoom", "MICrop", "MIClone", "MICompressImage", "MIScaleImage",
                 "MIZoomOptions", "MIImageSize", "MIImageTransparent", "Use1", "MISendPicture", "Convert2",
                 "MIEditHitArea"}},
               {"MISoundMenu", {"MIPanel", "MIExtract", "MIResetExtract", "MIContinuousPlay", "MIFrames"}}};
  for (const auto& m : menus) {
    QMenu* menu = window->findChild<QMenu*>(m.menu);
    ASSERT_NE(menu, nullptr) << m.menu;
    std::vector<std::string> names;
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) names.push_back(a->objectName().toStdString());
    EXPECT_EQ(names, m.items) << m.menu;
  }
  // Play at is an item of the component menu itself.
  QAction* playAt = window->findChild<QAction*>("MIPlayAt");
  ASSERT_NE(playAt, nullptr);
  EXPECT_TRUE(window->findChild<QMenu*>("ComponentMenu")->actions().contains(playAt));
}

TEST_F(ElWindImageTest, LeavingTheZoomedCopyGivesThePictureExtractUp) {
  const std::int32_t n = AddPictureElement(WritePicture(files.File("map.png")));
  const std::int32_t elsewhere = AddPictureElement(WritePicture(files.File("other.png")));
  std::unique_ptr<TContentsWindow> tree(&EnsureContentsWindow(db));
  tree->ReloadTree();
  window->GoToElement(n);
  window->Components().SetCurrentComponent(1);
  const std::string before = ReadSmallFile(MemberFile(), std::size_t(1) << 30).value_or("");
  window->ExtractImagePortion();
  ASSERT_TRUE(window->ImageExtractPending());
  ASSERT_EQ(window->ZoomedImage, 1);
  window->GoToElement(elsewhere);
  EXPECT_FALSE(window->ImageExtractPending());
  EXPECT_FALSE(fs::exists(fs::path(db.TempFolder()) / "ImageExtract.bmp"));
  // A zoom and Esc here is this picture's own business: the first picture stays unmarked.
  window->Components().SetCurrentComponent(1);
  window->StartZoom();
  window->SetImageCrop(1, 0, 0, 50, 100);
  sink.AnswerChoice(0);  // leave the picture zoomed
  window->ExecuteEscProcedure();
  EXPECT_EQ(window->ElementNo(), elsewhere);
  window->GoToElement(n);
  EXPECT_EQ(ReadSmallFile(MemberFile(), std::size_t(1) << 30).value_or(""), before);
}

// A picture left trimmed when zooming ends keeps its thin red status border only with the option of state
// borders.
TEST_F(ElWindImageTest, ATrimmedPicturesStatusBorderFollowsTheOption) {
  struct Restore {
    bool kept = CollectionSettings.MarkStatusBorders;
    ~Restore() { CollectionSettings.MarkStatusBorders = kept; }
  } restore;
  const std::int32_t n = AddPictureElement(WritePicture(files.File("map.png")));
  window->GoToElement(n);
  window->Components().SetCurrentComponent(1);
  for (const bool option : {false, true}) {
    SCOPED_TRACE(option);
    CollectionSettings.MarkStatusBorders = option;
    window->StartZoom();
    window->SetImageCrop(1, 0, 0, 50, 100);
    sink.AnswerChoice(0);  // leave the picture trimmed
    window->EndZoom();
    ASSERT_EQ(window->ZoomedImage, 0);
    EXPECT_EQ(window->Components().ComponentMark, 3);
    TMarkLayer* layer = component_host_detail::MarkLayerOf(window->Components().Canvas(), false);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->Mark, option ? 3 : 0);
  }
}

// A picture shown through its stored crop window is framed while the option of state borders is on; its
// hint, once shown, starts over when the picture is filled again (Unzoom), and the frame goes with the crop.
TEST_F(ElWindImageTest, ACroppedPictureIsFramedAndRefillingItRestartsItsHint) {
  struct Restore {
    bool kept = CollectionSettings.MarkStatusBorders;
    ~Restore() { CollectionSettings.MarkStatusBorders = kept; }
  } restore;
  const std::int32_t n = AddPictureElement(WritePicture(files.File("map.png")));
  {
    TComponentData set(&db);
    ASSERT_TRUE(set.Load(n));
    set.SetImageScaling(1, {0, 0, 125, 250});  // the left half
    set.SetModified(true);
    ASSERT_TRUE(set.Save(n));
  }
  const auto frames = [&] {
    TMarkLayer* layer = component_host_detail::MarkLayerOf(window->Components().Canvas(), false);
    return layer ? std::count_if(layer->TestFrames.begin(), layer->TestFrames.end(),
                                 [](const auto& f) { return f.second == 3; })
                 : 0;
  };
  for (const bool option : {false, true}) {
    SCOPED_TRACE(option);
    CollectionSettings.MarkStatusBorders = option;
    window->GoToElement(1);
    window->GoToElement(n);
    EXPECT_EQ(frames(), option ? 1 : 0);
  }
  Mouse(QEvent::MouseMove, QPoint(10, 10), Qt::NoButton, Qt::NoButton);
  Mouse(QEvent::MouseMove, QPoint(300, 150), Qt::NoButton, Qt::NoButton);
  ASSERT_FALSE(View()->toolTip().isEmpty()) << "the hint shows after a move across the picture";
  window->Components().SetCurrentComponent(1);
  Trigger("MIUnzoom");
  EXPECT_TRUE(View()->toolTip().isEmpty());
  EXPECT_EQ(frames(), 0);
}

TEST_F(ElWindImageTest, AnElementWithoutABackgroundOfItsOwnShowsTheCollectionsDefault) {
  AddPictureElement(WritePicture(files.File("map.png")));
  const std::int32_t plain = AddItem("Question", "Answer");
  CollectionSettings.Background = member;
  window->GoToElement(plain);
  TMarkLayer* layer = component_host_detail::MarkLayerOf(window->Components().Canvas(), false);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->Background.size(), QSize(200, 100));
  CollectionSettings.Background = 0;
  window->LoadBackgroundImage();
  EXPECT_TRUE(layer->Background.isNull());
}

TEST_F(ElWindImageTest, ABackgroundFileThatIsNoPictureIsReportedOnce) {
  const std::string fake = files.File("fake.png");
  { std::ofstream(fake, std::ios::binary) << "this is no picture at all, only text"; }
  AddPictureElement(fake);
  const std::int32_t first = AddItem("Question", "Answer");
  const std::int32_t second = AddItem("Another question", "Another answer");
  CollectionSettings.Background = member;
  sink.Clear();
  // Two elements on the same background: the file is read, and found wanting, once.
  window->GoToElement(first);
  window->GoToElement(second);
  window->LoadBackgroundImage();
  CollectionSettings.Background = 0;
  ASSERT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_NE(sink.Last().find("Cannot load image"), std::string::npos) << sink.Last();
  TMarkLayer* layer = component_host_detail::MarkLayerOf(window->Components().Canvas(), false);
  ASSERT_NE(layer, nullptr);
  EXPECT_TRUE(layer->Background.isNull());
}

TEST_F(ElWindImageTest, ThePictureChoosersExtractStartsThePictureExtract) {
  const std::int32_t n = AddPictureElement(WritePicture(files.File("map.png")));
  std::unique_ptr<TContentsWindow> tree(&EnsureContentsWindow(db));
  tree->ReloadTree();
  window->GoToElement(n);
  window->Components().SetCurrentComponent(1);
  sink.AnswerChoice(2);  // Extract
  window->MIZoomOptionsClick();
  EXPECT_NE(window->ElementNo(), n) << ::testing::PrintToString(sink.Texts());
  EXPECT_TRUE(window->ImageExtractPending());
  EXPECT_EQ(window->ZoomedImage, 1);
  window->ExecuteEscProcedure();
  if (window->ImageExtractPending()) window->ExecuteEscProcedure();
}

TEST_F(ElWindImageTest, MailingThePictureProposesTheTextsAddressOrItsSender) {
  const std::string picture = WritePicture(files.File("map.png"));
  const struct {
    std::string text, proposed;
  } cases[] = {{"Write to Bob [mailto:bob@example.org] soon", "bob@example.org"}, {"#From: Anna Smith", "Anna Smith"}};
  for (const auto& c : cases) {
    const std::int32_t n = AddPictureElement(picture);
    {
      TComponentData set(&db);
      ASSERT_TRUE(set.Load(n));
      set.SetComponentText(2, c.text);
      ASSERT_TRUE(set.Save(n));
    }
    window->GoToElement(n);
    window->Components().SetCurrentComponent(1);
    sink.Clear();
    sink.AnswerInput("1");  // the size; the address question is then cancelled
    window->MISendPictureClick();
    EXPECT_NE(std::find(sink.prompts.begin(), sink.prompts.end(), "Sending mail|Address:|" + c.proposed),
              sink.prompts.end())
        << ::testing::PrintToString(sink.prompts);
  }
}

// A sound renamed in its registry: the captions that showed its name show the new one, in the shown item
// and in another one, also at the next start; a caption of the user's own stays.
TEST_F(ElWindImageTest, ARenamedSoundsCaptionFollowsItsNewName) {
  const std::int32_t sound = SoundMember("patella.wav", "Patella pronunciation");
  ASSERT_GT(sound, 0);
  const std::int32_t shown = SoundItem(sound, "Patella pronunciation");
  const std::int32_t other = SoundItem(sound, "Patella pronunciation");
  const std::int32_t own = SoundItem(sound, "Say it slowly");
  // A template window opened and closed meanwhile leaves the element window following the renames.
  { TTemplateElWind templates(db, nullptr); }
  window->GoToElement(shown);
  sink.AnswerInput("Patella voice");
  ASSERT_TRUE(db.RegistryOfKind(rkSound)->AskRenameMember(sound, false)) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(window->Components().GetComponentText(1), "Patella voice");
  window->SaveElement();
  ReopenCollection();
  EXPECT_EQ(StoredText(shown, 1), "Patella voice");
  EXPECT_EQ(StoredText(other, 1), "Patella voice");
  EXPECT_EQ(StoredText(own, 1), "Say it slowly");
}

// A sound used more often than its registry lists users: the captions follow the rename in every
// element, the ones beyond the list too.
TEST_F(ElWindImageTest, ARenamedSoundsCaptionFollowsInEveryUserBeyondTheListedOnes) {
  const std::int32_t sound = SoundMember("knee.wav", "Knee");
  ASSERT_GT(sound, 0);
  std::vector<std::int32_t> users;
  for (int i = 0; i <= MaxListedUsers; ++i) users.push_back(SoundItem(sound, "Knee"));
  ASSERT_GT(db.RegistryOfKind(rkSound)->GetUserCount(sound), MaxListedUsers);
  window->GoToElement(users.front());
  sink.AnswerInput("Knee cap");
  ASSERT_TRUE(db.RegistryOfKind(rkSound)->AskRenameMember(sound, false)) << ::testing::PrintToString(sink.Texts());
  window->SaveElement();
  int following = 0;
  for (const std::int32_t e : users) following += StoredText(e, 1) == "Knee cap";
  EXPECT_EQ(following, int(users.size()));
  EXPECT_EQ(StoredText(users.back(), 1), "Knee cap");
}

namespace {

// A picture pasted after the collection's writing stopped: no file is put in the collection's temporary
// folder (nor left there), and the one report says that writing stopped.
TEST_F(ElWindImageTest, APastedPictureWritesNothingOnceWritingStopped) {
  const std::int32_t n = AddElement(1, ElementType::Topic);
  window->GoToElement(n);
  QImage pasted(30, 20, QImage::Format_RGB32);
  pasted.fill(Qt::green);
  QApplication::clipboard()->setImage(pasted);
  struct TPasteUngate { ~TPasteUngate() { DisarmWriteFault(); UnguardWrites(); } } ungate;
  GuardWrites({db.BasePath + "/"});
  ArmWriteFault({ENOSPC, fcEveryCall, "closer.dat", 1, -1});
  EXPECT_ANY_THROW(WriteFileData(db.BasePath + "/closer.dat", "x"));
  DisarmWriteFault();
  ASSERT_TRUE(WriteGateClosed());
  sink.Clear();
  window->PasteImage(0);
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(db.TempFolder(), ec))
    EXPECT_EQ(entry.path().filename().string().rfind("pasted-", 0), std::string::npos) << entry.path();
  const std::vector<std::string> told = sink.Texts();
  EXPECT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
}

}  // namespace
