// Player panes on short generated sounds (muted), the fragment extracter, the scaling dialog and the
// hit areas editor.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMediaPlayer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "collection/settings.h"
#include "foundation/messages.h"
#include "platform/file_calls.h"
#include "support/main_window_font.h"
#include "element_window/ui/el_wind_scripts.h"
#include "element_window/ui/media_dialogs.h"
#include "element_window/ui/player_pane.h"
#include "foundation/ui/screen_cursors.h"
#include "support/scripted_sink.h"
#include "support/tone_wav.h"
#include "support/temp_dir.h"

namespace {
// A mono 8 kHz 16-bit WAV of a quiet tone.
void WriteWav(const std::string& path, int ms) { WriteToneWav(path, ms, 8000, 40, 300); }

// A motion-JPEG AVI of frames x (w x h) at fps, each frame a different grey.
void WriteMjpegAvi(const std::string& path, int frames, int fps, int w, int h) {
  std::vector<QByteArray> jpegs;
  for (int i = 0; i < frames; ++i) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(qRgb(i * 20 % 256, i * 20 % 256, i * 20 % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    if (bytes.size() % 2) bytes.append('\0');
    jpegs.push_back(bytes);
  }
  QByteArray movi, index;
  auto u32 = [](QByteArray& b, std::uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [](QByteArray& b, std::uint16_t v) { b.append(reinterpret_cast<const char*>(&v), 2); };
  auto chunk = [&](QByteArray& b, const char* id, const QByteArray& body) {
    b.append(id, 4);
    u32(b, std::uint32_t(body.size()));
    b.append(body);
  };
  auto list = [&](const char* type, const QByteArray& body) {
    QByteArray l;
    l.append("LIST", 4);
    u32(l, std::uint32_t(body.size() + 4));
    l.append(type, 4);
    l.append(body);
    return l;
  };
  movi.append("movi", 4);
  for (const QByteArray& j : jpegs) {
    index.append("00dc", 4);
    u32(index, 0x10);
    u32(index, std::uint32_t(movi.size()));
    u32(index, std::uint32_t(j.size()));
    chunk(movi, "00dc", j);
  }
  QByteArray avih;
  for (std::uint32_t v : {std::uint32_t(1000000 / fps), 0u, 0u, 0x10u, std::uint32_t(frames), 0u, 1u, 0u,
                          std::uint32_t(w), std::uint32_t(h), 0u, 0u, 0u, 0u})
    u32(avih, v);
  QByteArray strh("vidsMJPG", 8);
  for (std::uint32_t v : {0u, 0u, 0u, 1u, std::uint32_t(fps), 0u, std::uint32_t(frames), 0u, 0xFFFFFFFFu, 0u})
    u32(strh, v);
  u16(strh, 0), u16(strh, 0), u16(strh, std::uint16_t(w)), u16(strh, std::uint16_t(h));
  QByteArray strf;
  u32(strf, 40), u32(strf, std::uint32_t(w)), u32(strf, std::uint32_t(h)), u16(strf, 1), u16(strf, 24);
  strf.append("MJPG", 4);
  for (std::uint32_t v : {std::uint32_t(w * h * 3), 0u, 0u, 0u, 0u}) u32(strf, v);
  QByteArray strl, hdrl;
  chunk(strl, "strh", strh);
  chunk(strl, "strf", strf);
  chunk(hdrl, "avih", avih);
  hdrl.append(list("strl", strl));
  QByteArray body("AVI ", 4);
  body.append(list("hdrl", hdrl));
  QByteArray moviList;
  moviList.append("LIST", 4);
  u32(moviList, std::uint32_t(movi.size()));
  moviList.append(movi);
  body.append(moviList);
  chunk(body, "idx1", index);
  QByteArray file;
  chunk(file, "RIFF", body);
  std::ofstream(path, std::ios::binary).write(file.constData(), file.size());
}

}  // namespace

class PlayerPaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wav = dir.File("tone.wav");
    WriteWav(wav, 1000);
    CollectionSettings.BlockPlayers = false;
  }
  void TearDown() override { CollectionSettings.BlockPlayers = false; }
  TempDir dir;
  ScriptedSink sink;
  std::string wav;
};

TEST_F(PlayerPaneTest, RangesAreAppliedAndCutToTheMediaLength) {
  TPlayerForm pane(nullptr, false);
  pane.MediaPlayer1.SetMuted(true);
  pane.SetMediaFile(wav);
  pane.StartPosition = 200;
  pane.EndPosition = 9000;
  std::vector<std::pair<int, int>> cuts;
  pane.OnRangeCut = [&](std::int32_t s, std::int32_t e) { cuts.emplace_back(s, e); };
  pane.SetPanel(ppSlider);
  ASSERT_TRUE(pane.OpenPlayer());
  const auto length = pane.MediaPlayer1.Length();
  EXPECT_NEAR(double(length), 1000, 50);
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].first, 200);
  EXPECT_EQ(cuts[0].second, int(length));
  EXPECT_EQ(pane.TrackBar->minimum(), 200);
  EXPECT_EQ(pane.TrackBar->maximum(), int(length));

  // A stretch plays and ends at its end.
  pane.EndPosition = 500;
  bool finished = false;
  pane.OnFinished = [&] { finished = true; };
  pane.PlayComponent(true);
  EXPECT_FALSE(pane.SliderPlay->isEnabled());
  EXPECT_TRUE(pane.SliderStop->isEnabled());
  EXPECT_TRUE(Eventually([&] { return finished; }));
  EXPECT_LE(pane.MediaPlayer1.Position(), 560);
  EXPECT_TRUE(Eventually([&] { return pane.SliderPlay->isEnabled(); }));
}

// Pause and Play on a whole-file sound go on from where it stopped; a range lifted by a reset leaves the device.
// Opening in the background returns before the media has loaded; once it has, the stored range is
// applied as when the player opens at once.
TEST_F(PlayerPaneTest, APlayerOpenedInTheBackgroundTakesItsRangeOnceLoaded) {
  TPlayerForm pane(nullptr, false);
  pane.MediaPlayer1.SetMuted(true);
  pane.SetMediaFile(wav);
  pane.StartPosition = 200;
  pane.EndPosition = 600;
  pane.SetPanel(ppSlider);
  pane.BeginOpenPlayer();
  EXPECT_TRUE(pane.MediaPlayer1.Loading());
  EXPECT_FALSE(pane.MediaPlayer1.IsOpen());
  ASSERT_TRUE(Eventually([&] { return pane.MediaPlayer1.IsOpen(); }));
  EXPECT_FALSE(pane.MediaPlayer1.Loading());
  EXPECT_EQ(pane.MediaPlayer1.RangeStart(), 200);
  EXPECT_EQ(pane.MediaPlayer1.RangeEnd(), 600);
  EXPECT_EQ(pane.TrackBar->minimum(), 200);
  EXPECT_NE(pane.MediaPlayer1.Mode(), pmPlaying);
  // A load that is given up leaves the device closed.
  pane.BeginOpenPlayer();
  pane.ClosePlayer();
  pane.BeginOpenPlayer();
  pane.ClosePlayer();
  DrainPostedEvents();
  EXPECT_FALSE(pane.MediaPlayer1.IsOpen() || pane.MediaPlayer1.Loading());
}

TEST_F(PlayerPaneTest, AWholeFileSoundGoesOnFromItsPlaceAfterPause) {
  const std::string longer = dir.File("three.wav");
  WriteWav(longer, 3000);
  TPlayerForm pane(nullptr, false);
  pane.MediaPlayer1.SetMuted(true);
  pane.SetMediaFile(longer);
  pane.SetPanel(ppSlider);
  pane.show();
  QTest::mouseClick(pane.SliderPlay, Qt::LeftButton);
  ASSERT_TRUE(Eventually([&] { return pane.MediaPlayer1.Position() > 0; }));
  QTest::mouseClick(pane.SliderPause, Qt::LeftButton);
  ASSERT_TRUE(Eventually([&] { return pane.MediaPlayer1.Mode() == pmPaused; }));
  // Paused: Pause resumes and Stop stops, both offered.
  EXPECT_TRUE(pane.SliderPause->isEnabled());
  EXPECT_TRUE(pane.SliderStop->isEnabled());
  const std::int64_t pausedAt = pane.MediaPlayer1.Position();
  QTest::mouseClick(pane.SliderPause, Qt::LeftButton);
  ASSERT_TRUE(Eventually([&] { return pane.MediaPlayer1.Mode() == pmPlaying; }));
  EXPECT_GE(pane.MediaPlayer1.Position(), pausedAt) << "resumed where it paused";
  QTest::mouseClick(pane.SliderPause, Qt::LeftButton);
  ASSERT_TRUE(Eventually([&] { return pane.MediaPlayer1.Mode() != pmPlaying; }));
  pane.MediaPlayer1.SetPosition(1500);
  ASSERT_TRUE(Eventually([&] { return pane.MediaPlayer1.Position() == 1500; }));
  QTest::mouseClick(pane.SliderPlay, Qt::LeftButton);
  EXPECT_GE(pane.MediaPlayer1.Position(), 1500) << "the sound starts over";
  // Its end as the stretch's end counts as the whole file too.
  pane.EndPosition = std::int32_t(pane.MediaPlayer1.LengthMilliseconds());
  pane.ApplyPlayerExtract();
  EXPECT_GE(pane.MediaPlayer1.Position(), 1500);
  pane.PauseComponent();

  pane.StartPosition = 500;
  pane.EndPosition = 1000;
  pane.ApplyPlayerExtract();
  EXPECT_EQ(pane.MediaPlayer1.RangeEnd(), 1000);
  pane.StartPosition = pane.EndPosition = 0;
  pane.ApplyPlayerExtract();
  EXPECT_EQ(pane.MediaPlayer1.RangeStart(), 0);
  EXPECT_EQ(pane.MediaPlayer1.RangeEnd(), 0);
  EXPECT_TRUE(sink.shown.empty());
}

// A video pane counts in frames: its range (stored in milliseconds), its slider and its steps.
TEST_F(PlayerPaneTest, VideoPanesCountInFrames) {
  const std::string avi = dir.File("clip.avi");
  WriteMjpegAvi(avi, 20, 10, 32, 24);
  TPlayerForm pane(nullptr, true);
  pane.MediaPlayer1.SetMuted(true);
  pane.SetMediaFile(avi);
  pane.StartPosition = 500;
  pane.EndPosition = 1500;
  pane.SetPanel(ppSlider);
  pane.resize(200, 150);
  pane.show();
  ASSERT_TRUE(pane.OpenPlayer()) << pane.MediaPlayer1.ErrorText();
  EXPECT_EQ(pane.MediaPlayer1.TimeFormat(), mtfFrames);
  EXPECT_EQ(pane.MediaPlayer1.FrameRate(), 10.0);
  EXPECT_NEAR(double(pane.MediaPlayer1.Length()), 20, 1);
  EXPECT_EQ(pane.MediaPlayer1.RangeStart(), 5);
  EXPECT_EQ(pane.MediaPlayer1.RangeEnd(), 15);
  EXPECT_EQ(pane.TrackBar->minimum(), 5);
  EXPECT_EQ(pane.TrackBar->maximum(), 15);
  // The paused frame is drawn again where it was.
  pane.MediaPlayer1.SetPosition(8);
  pane.RedrawVideoFrame();
  EXPECT_TRUE(Eventually([&] { return pane.MediaPlayer1.Position() == 8; }));
  EXPECT_NE(pane.MediaPlayer1.Mode(), pmPlaying);
  // The step button moves by the pane's step.
  pane.Step = 3;
  pane.Buttons[pbStep]->setVisible(true);
  pane.MediaPlayer1.StepFrames(pane.Step);
  EXPECT_TRUE(Eventually([&] { return pane.MediaPlayer1.Position() == 11; }));
  // At the end of the media the redraw goes back to the range's start.
  pane.MediaPlayer1.SetPosition(20);
  pane.RedrawVideoFrame();
  EXPECT_TRUE(Eventually([&] { return pane.MediaPlayer1.Position() == 5; }));
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(PlayerPaneTest, BlockedPlayersPlayNothing) {
  CollectionSettings.BlockPlayers = true;
  TPlayerForm pane(nullptr, false);
  pane.MediaPlayer1.SetMuted(true);
  pane.SetMediaFile(wav);
  pane.PlayComponent(true);
  EXPECT_FALSE(pane.MediaPlayer1.IsOpen());
}

// A sound member that is really a playlist naming other files is refused with one message naming it, however
// often its pane tries to open it, and the player stays closed.
TEST_F(PlayerPaneTest, APlaylistInPlaceOfASoundIsRefusedOnce) {
  const std::string playlist = dir.File("sound.mp3");
  std::ofstream(playlist, std::ios::binary) << "#EXTM3U\n#EXTINF:1,x\n" << wav << "\n";
  TPlayerForm pane(nullptr, false);
  pane.MediaPlayer1.SetMuted(true);
  pane.SetMediaFile(playlist);
  EXPECT_FALSE(pane.OpenPlayer());
  pane.BeginOpenPlayer();
  pane.PlayComponent(true);
  EXPECT_FALSE(pane.MediaPlayer1.IsOpen() || pane.MediaPlayer1.Loading());
  const std::vector<std::string> errors = sink.Texts(TMsgDlgKind::Error);
  ASSERT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(playlist), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("playlist"), std::string::npos) << errors[0];
}

TEST_F(PlayerPaneTest, RecorderButtonsFollowThePaneWidth) {
  TPlayerForm pane(nullptr, false);
  pane.resize(120, 60);
  pane.SetPanel(ppRecorder);
  pane.show();
  DrainPostedEvents();
  EXPECT_TRUE(pane.OPlay->isVisible());
  EXPECT_EQ(pane.OPlay->geometry(), QRect(0, 0, 30, 26));
  EXPECT_EQ(pane.UCancel->geometry(), QRect(90, 0, 30, 26));
  pane.setFixedSize(60, 20);
  DrainPostedEvents();
  EXPECT_FALSE(pane.OPlay->isVisible());
  EXPECT_FALSE(pane.UCancel->isVisible());
  EXPECT_EQ(pane.UPlay->geometry(), QRect(0, 0, 30, 18));
  // Deleting a recording that was never made says nothing.
  pane.RecordingFile = dir.File("temp/42.wav");
  pane.UCancelClick();
  EXPECT_TRUE(sink.shown.empty());
}

// After a refused write closed the collection's writes, Record starts nothing, creates neither the file
// nor its folder, and tells of the stop once.
TEST_F(PlayerPaneTest, RecordAfterTheWritesStoppedCreatesNothingAndTellsOnce) {
  struct TRecordUngate {
    ~TRecordUngate() { DisarmWriteFault(); UnguardWrites(); }
  } ungate;
  const std::string coll = dir.File("coll");
  std::filesystem::create_directories(coll);
  GuardWrites({coll + "/"});
  ArmWriteFault({ENOSPC, fcEveryCall, "closer.dat", 1, -1});
  EXPECT_ANY_THROW(WriteFileData(coll + "/closer.dat", "x"));
  DisarmWriteFault();  // space comes back
  ASSERT_TRUE(WriteGateClosed());
  TPlayerForm pane(nullptr, false);
  pane.SetPanel(ppRecorder);
  pane.RecordingFile = coll + "/temp/42.wav";
  sink.Clear();
  for (int click = 0; click < 2; ++click) {
    pane.URecord->click();
    EXPECT_FALSE(pane.URecord->isChecked());
    EXPECT_FALSE(std::filesystem::exists(coll + "/temp"));
  }
  const std::vector<std::string> told = sink.Texts();
  ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
  EXPECT_NE(told[0].find(kWritesStoppedLine), std::string::npos) << told[0];
}

// Until a recording is made its play button shows the arrow; once one stops, the sound cursor.
TEST_F(PlayerPaneTest, PlayYourRecordingShowsTheSoundCursorOnceARecordingStops) {
  ASSERT_TRUE(LoadCursorResource("SOUND", crSound));
  TPlayerForm pane(nullptr, false);
  pane.SetPanel(ppRecorder);
  EXPECT_EQ(pane.UPlay->cursor().shape(), Qt::ArrowCursor);
  pane.URecordClick(false);
  EXPECT_FALSE(pane.URecord->isChecked());
  ASSERT_EQ(pane.UPlay->cursor().shape(), Qt::BitmapCursor);
  EXPECT_EQ(pane.UPlay->cursor().pixmap().toImage(), ScreenCursor(crSound).pixmap().toImage());
}

// A field that is no number is reported and keeps its value; OK closes the dialog all the same.
TEST_F(PlayerPaneTest, ExtracterKeepsAWrongFieldsValueAndOKStillCloses) {
  const TLargerMainWindowFont main;
  TExtracter dialog(nullptr, wav, 100, 300);
  EXPECT_EQ(dialog.font().pointSize(), main.font.pointSize()) << "the dialog speaks in the main window's font";
  dialog.MediaPlayer1.SetMuted(true);
  dialog.PlayOnShow = false;
  EXPECT_NEAR(dialog.ScrollBar1->maximum(), 1000, 50);
  dialog.Start->setText("abc");
  dialog.End_->setText("700");
  dialog.OKClick();
  EXPECT_EQ(sink.Last(), "Wrong starting position");
  EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
  EXPECT_EQ(dialog.StartPos, 100);
  EXPECT_EQ(dialog.EndPos, 700) << "the end field is read although the start was wrong";
  // Reset and OK: start 0 and the media's length as the end.
  TExtracter reset(nullptr, wav, 100, 300);
  reset.MediaPlayer1.SetMuted(true);
  reset.PlayOnShow = false;
  reset.Button1Click();
  EXPECT_EQ(reset.Start->text(), "0");
  EXPECT_NEAR(reset.End_->text().toInt(), 1000, 50);
  reset.OKClick();
  EXPECT_EQ(reset.result(), int(QDialog::Accepted));
  EXPECT_EQ(reset.StartPos, 0);
  EXPECT_NEAR(reset.EndPos, 1000, 50);
}

// The position display runs exactly while Play was the last player button pressed; a test play does not
// restart it after Pause.
TEST_F(PlayerPaneTest, ExtracterTimerFollowsTheLastPlayerButton) {
  TExtracter dialog(nullptr, wav, 0, 0);
  dialog.MediaPlayer1.SetMuted(true);
  dialog.PlayOnShow = false;
  EXPECT_TRUE(dialog.Timer1.isActive());
  QTest::mouseClick(dialog.PauseBtn, Qt::LeftButton);
  EXPECT_FALSE(dialog.Timer1.isActive());
  QTest::mouseClick(dialog.TestButton, Qt::LeftButton);
  EXPECT_FALSE(dialog.Timer1.isActive());
  QTest::mouseClick(dialog.PlayBtn, Qt::LeftButton);
  EXPECT_TRUE(dialog.Timer1.isActive());
  QTest::mouseClick(dialog.TestButton, Qt::LeftButton);
  EXPECT_TRUE(dialog.Timer1.isActive());
  dialog.MediaPlayer1.Pause();
}

// The extracter's scroll bar reaches at most 32000 ms of a longer media.
TEST_F(PlayerPaneTest, ExtracterScrollBarStopsAt32Seconds) {
  const std::string longer = dir.File("long.wav");
  WriteWav(longer, 40000);
  TExtracter dialog(nullptr, longer, 0, 0);
  dialog.MediaPlayer1.SetMuted(true);
  dialog.PlayOnShow = false;
  EXPECT_EQ(dialog.ScrollBar1->maximum(), 32000);
  EXPECT_EQ(dialog.ScrollBar1->minimum(), 1);
}

TEST(ImageScalerDialog, RecomputesOnReleaseAndShowsTheOriginal) {
  TempDir dir;
  const std::string original = dir.File("photo.png");
  ASSERT_TRUE(TPicture::Pattern(320, 240).SaveAs(original, "PNG"));
  const TLargerMainWindowFont main;
  TImgScaler dialog(nullptr, original, dir.File("scaled.jpg"));
  EXPECT_EQ(dialog.font().pointSize(), main.font.pointSize()) << "the dialog speaks in the main window's font";
  const int before = dialog.Recomputes;
  EXPECT_FALSE(dialog.Core.Result.IsNull());
  dialog.ScaleBar->setSliderDown(true);
  dialog.ScaleBar->setValue(50);
  EXPECT_EQ(dialog.Recomputes, before);  // dragging does not recompute
  dialog.ScaleBar->setSliderDown(false);  // the release does
  EXPECT_EQ(dialog.Recomputes, before + 1);
  EXPECT_EQ(dialog.Core.Result.Width(), 160);
  dialog.OriginalClick();
  EXPECT_EQ(dialog.OriginalBtn->text(), "Scaled");
  EXPECT_FALSE(dialog.ScaledImage->isVisibleTo(&dialog));
  dialog.QualityBar->setValue(30);  // any change shows the result again
  EXPECT_EQ(dialog.OriginalBtn->text(), "Original");
  EXPECT_TRUE(dialog.ScaledImage->isVisibleTo(&dialog));
  dialog.RightBar->setValue(40);
  dialog.LeftBar->setValue(36);  // within 6 points of the right bar: back to 0
  EXPECT_EQ(dialog.LeftBar->value(), 0);
  EXPECT_NE(dialog.Size->text().indexOf("%)"), -1);
}

TEST(HitEditorDialog, DrawingTwiceErasesAndColoursLeaveNothingBehind) {
  QImage image(200, 150, QImage::Format_RGB32);
  image.fill(QColor(200, 180, 40));
  const TLargerMainWindowFont main;
  THitEditor editor(nullptr, image);
  EXPECT_EQ(editor.font(), main.font) << "the editor speaks in the main window's font";
  const QImage clean = editor.Picture;
  editor.Image1MouseDown(10, 10);
  editor.Image1MouseDown(150, 20);
  editor.Image1MouseDown(80, 120);
  editor.Image1MouseDown(80, 60);  // inside
  EXPECT_NE(editor.Picture, clean);
  EXPECT_EQ(editor.Memo1->toPlainText(), "[(10,10)(150,20)(80,120)(80,60)]");
  editor.SetBorderColor(QColor(255, 0, 0));
  editor.ClearClick();
  EXPECT_EQ(editor.Picture, clean);
  EXPECT_TRUE(editor.Memo1->toPlainText().isEmpty());

  editor.ComboBox1->setCurrentText("DragMatch");
  editor.Image1MouseDown(10, 10);
  editor.Image1MouseDown(60, 50);
  editor.Image1MouseDown(100, 100);
  EXPECT_EQ(editor.Memo1->toPlainText(), "[(10,10,60,50)]");
  editor.Memo1->setPlainText("[(1,1,20,20)(30,30,50,50)]");
  editor.CloneClick();
  EXPECT_EQ(editor.Areas.Points.size(), 4u);
  editor.ClearClick();
  EXPECT_EQ(editor.Picture, clean);
}

// ---- the element window's players ----
#include "element_window/ui/component_editor.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "el_wind_fixture.h"
#include "registries/registry.h"
#include "registries/media_members.h"
#include "support/eventually.h"

class ElWindMediaTest : public ElWindTest {
 protected:
  // An item with one sound component on a generated WAV that autoplays in display mode.
  std::int32_t AddSoundItem(const std::string& wav) {
    WriteWav(wav, 600);
    SilentRegistryChanges = true;
    const std::int32_t sound = ImportFileAsMember(*db.RegistryOfKind(rkSound), wav, "tone", false, true, 0);
    SilentRegistryChanges = false;
    const std::int32_t n = AddElement(1, ElementType::Item);
    TComponentData set(&db);
    set.ElementNo = n;
    set.AddComponent(1, ctSound);
    set.SetSoundMember(1, sound);
    set.SetPlayAt(1, 0xFF);
    set.SetPanel(1, ppSlider);
    set.SetAutoPlay(true);
    EXPECT_TRUE(set.Save(n));
    return n;
  }
  // The sound item with a video beside it, neither playing on its own; 0 when it cannot be made.
  std::int32_t AddSoundAndVideoItem(TempDir& files) {
    const std::int32_t n = AddSoundItem(files.File("tone.wav"));
    const std::string avi = files.File("clip.avi");
    WriteMjpegAvi(avi, 20, 10, 32, 24);
    SilentRegistryChanges = true;
    const std::int32_t clip = ImportFileAsMember(*db.RegistryOfKind(rkVideo), avi, "clip", false, true, 0);
    SilentRegistryChanges = false;
    if (clip <= 0) return 0;
    TComponentData set(&db);
    if (!set.Load(n)) return 0;
    set.SetAutoPlay(false);
    set.SetPlayAt(1, 0);
    if (!set.AddComponent(2, ctVideo)) return 0;
    set.SetVideoMember(2, clip);
    set.SetDisplayAt(2, 0xFF);
    set.SetCoordinates(2, 10, 200, 120, 90);
    set.SetModified(true);
    return set.Save(n) ? n : 0;
  }
  TPlayerForm* Pane() { return qobject_cast<TPlayerForm*>(Host().Control(1)); }
  TComponentHost& Host() { return window->Components(); }
};

namespace {
// How often a pane's player started to play: a player opened for its element is not played.
class TPlayCount {
 public:
  explicit TPlayCount(TPlayerForm* pane)
      : spy_(static_cast<QMediaPlayer*>(pane->MediaPlayer1.Player()), &QMediaPlayer::playbackStateChanged) {}
  // The changes into playing (the player may say it plays more than once for one start).
  int Count() {
    int plays = 0;
    bool playing = false;
    for (const QList<QVariant>& change : spy_) {
      const bool now = change.at(0).value<QMediaPlayer::PlaybackState>() == QMediaPlayer::PlayingState;
      if (now && !playing) ++plays;
      playing = now;
    }
    return plays;
  }

 private:
  QSignalSpy spy_;
};

// The posted messages handled and the autoplay they started has run: autoplay waits for a one-shot timer
// of its own, which expires no later than one started after it.
void AfterAutoplay() {
  DrainPostedEvents();
  bool passed = false;
  QTimer::singleShot(1, [&passed] { passed = true; });
  EXPECT_TRUE(Eventually([&passed] { return passed; }));
}
}  // namespace

// Autoplay starts the element's video, only for the shown element and not while players are blocked. A
// sound whose state is in its set started when it was shown: autoplay then plays nothing (the sound
// would start again from its beginning).
TEST_F(ElWindMediaTest, AutoplayPlaysOnlyForTheShownElementAndNotWhenBlocked) {
  TempDir files;
  // Shown silent first: the plays of showing the element would come at no fixed time after it.
  const std::int32_t n = AddSoundAndVideoItem(files);
  ASSERT_GT(n, 0);
  window->GoToElement(n);
  TPlayerForm* sound = window->GetPlayer(1);
  TPlayerForm* video = window->GetPlayer(2);
  ASSERT_TRUE(sound && video);
  sound->MediaPlayer1.SetMuted(true);
  video->MediaPlayer1.SetMuted(true);
  TPlayCount soundPlays(sound), videoPlays(video);
  window->PostMessageToSelf(WM_ELWIND_AUTOPLAY, 0, n + 1);  // another element
  window->PostMessageToSelf(1 /* play component */, 0, 0);  // component 0
  window->PostMessageToSelf(1 /* play component */, 3, 0);  // above the count
  AfterAutoplay();
  EXPECT_EQ(soundPlays.Count(), 0);
  EXPECT_EQ(videoPlays.Count(), 0);
  Host().ComponentData().SetAutoPlay(true);
  CollectionSettings.BlockPlayers = true;
  window->PostMessageToSelf(WM_ELWIND_AUTOPLAY, 0, n);
  AfterAutoplay();
  EXPECT_EQ(videoPlays.Count(), 0);
  CollectionSettings.BlockPlayers = false;
  window->PostMessageToSelf(WM_ELWIND_AUTOPLAY, 0, n);
  EXPECT_TRUE(Eventually([&] { return videoPlays.Count() == 1; }));
  EXPECT_EQ(soundPlays.Count(), 0);

  // The sound plays at the shown state: it started with its component, and autoplay leaves it (and the video).
  window->StopAllPlayers();
  video->ClosePlayer();
  Host().ComponentData().SetPlayAt(1, 0xFF);
  window->PostMessageToSelf(WM_ELWIND_AUTOPLAY, 0, n);
  AfterAutoplay();
  EXPECT_EQ(soundPlays.Count(), 0) << "the sound was played again from its start";
  EXPECT_EQ(videoPlays.Count(), 1);
  window->findChild<QAction*>("MIRepleatAutoPlay")->trigger();
  AfterAutoplay();
  EXPECT_EQ(soundPlays.Count(), 0);

  // Without autoplay only the repeat command plays.
  Host().ComponentData().SetPlayAt(1, 0);
  Host().ComponentData().SetAutoPlay(false);
  window->PostMessageToSelf(WM_ELWIND_AUTOPLAY, 0, n);
  AfterAutoplay();
  EXPECT_EQ(videoPlays.Count(), 1);
  window->findChild<QAction*>("MIRepleatAutoPlay")->trigger();
  EXPECT_TRUE(Eventually([&] { return videoPlays.Count() == 2; }));
  window->StopAllPlayers();
}

// Leaving the window closes the element's players; coming back opens them again, each loading in the
// background, and nothing plays: autoplay is for an element newly shown.
TEST_F(ElWindMediaTest, PlayersOpenAgainWhenTheWindowIsActivatedAgainAndNothingPlays) {
  TempDir files;
  const std::int32_t n = AddSoundAndVideoItem(files);
  ASSERT_GT(n, 0);
  window->GoToElement(n);
  TPlayerForm* sound = window->GetPlayer(1);
  TPlayerForm* video = window->GetPlayer(2);
  ASSERT_TRUE(sound && video);
  sound->MediaPlayer1.SetMuted(true);
  video->MediaPlayer1.SetMuted(true);
  TPlayCount soundPlays(sound), videoPlays(video);
  // Showing the element begins opening its players and returns.
  EXPECT_TRUE(sound->MediaPlayer1.Loading() || sound->MediaPlayer1.IsOpen());
  const auto bothOpen = [&] { return sound->MediaPlayer1.IsOpen() && video->MediaPlayer1.IsOpen(); };
  EXPECT_TRUE(Eventually(bothOpen));

  // The element autoplays from now on; the window is left and taken again.
  Host().ComponentData().SetAutoPlay(true);
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 60000));
  EXPECT_TRUE(Eventually([&] { return !sound->MediaPlayer1.IsOpen() && !video->MediaPlayer1.IsOpen(); }));
  EXPECT_FALSE(sound->MediaPlayer1.Loading() || video->MediaPlayer1.Loading());
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 60000));
  EXPECT_TRUE(Eventually(bothOpen));
  AfterAutoplay();
  EXPECT_EQ(soundPlays.Count(), 0);
  EXPECT_EQ(videoPlays.Count(), 0) << "autoplay is for an element newly shown";
  EXPECT_EQ(sound->MediaPlayer1.Mode(), pmStopped);
  EXPECT_NE(video->MediaPlayer1.Mode(), pmPlaying);
}

// Two players never hold one file: opening one closes the element's other player on it; the
// window's player queries answer per component type.
TEST_F(ElWindMediaTest, TheFragmentExtracterStartsFromTheStoredRangeAndStoresTheNewOne) {
  TempDir files;
  const std::int32_t n = AddSoundItem(files.File("tone.wav"));
  {
    TComponentData set(&db);
    ASSERT_TRUE(set.Load(n));
    set.SetAutoPlay(false);
    set.SetPlayRange(1, 100, 400);
    ASSERT_TRUE(set.Save(n));
  }
  window->GoToElement(n);
  ASSERT_NE(Pane(), nullptr);
  Pane()->MediaPlayer1.SetMuted(true);
  Host().SetCurrentComponent(1);
  // Without an open player there is nothing to extract from.
  Host().CloseAllPlayers();
  window->MIExtractClick();
  ASSERT_TRUE(Pane()->OpenPlayer());
  std::int32_t shownStart = -1, shownEnd = -1;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* dialog = qobject_cast<TExtracter*>(QApplication::activeModalWidget())) {
      shownStart = dialog->StartPos, shownEnd = dialog->EndPos;
      dialog->Start->setText("50");
      dialog->End_->setText("300");
      dialog->OKClick();
    }
  });
  poll.start(10);
  window->MIExtractClick();
  poll.stop();
  EXPECT_EQ(shownStart, 100);
  EXPECT_EQ(shownEnd, 400);
  std::int32_t start = 0, end = 0;
  window->GetExtract(1, start, end);
  EXPECT_EQ(start, 50);
  EXPECT_EQ(end, 300);
}

// The extracter stops the element's running script before it opens (its players are closed too).
TEST_F(ElWindMediaTest, TheFragmentExtracterStopsTheRunningScript) {
  TempDir files;
  const std::int32_t n = AddSoundItem(files.File("tone.wav"));
  const std::int32_t member = AddEmptyObjectMember(*db.ScriptRegistry, "Long");
  std::int32_t p = member;
  ASSERT_TRUE(SaveScript(*db.ScriptRegistry, {"WAIT 60000", "HIDE 1"}, p, false));
  {
    TComponentData set(&db);
    ASSERT_TRUE(set.Load(n));
    set.SetAutoPlay(false);
    ASSERT_TRUE(set.AddComponent(2, ctScript));
    set.SetScriptMember(2, member);
    set.SetCoordinates(2, 10, 300, 120, 40);
    set.SetModified(true);
    ASSERT_TRUE(set.Save(n));
  }
  window->GoToElement(n);
  qobject_cast<QPushButton*>(Host().Control(2))->click();
  TScriptInterpreter& script = TElWindScripts::Of(*window).Interpreter();
  ASSERT_TRUE(script.Running);
  ASSERT_NE(Pane(), nullptr);
  Pane()->MediaPlayer1.SetMuted(true);
  ASSERT_TRUE(Pane()->OpenPlayer());
  Host().SetCurrentComponent(1);
  bool runningInDialog = true;
  window->RunDialog = [&](QDialog& dialog) {
    if (dynamic_cast<TExtracter*>(&dialog)) runningInDialog = script.Running;
    return int(QDialog::Rejected);
  };
  window->MIExtractClick();
  window->RunDialog = nullptr;
  EXPECT_FALSE(runningInDialog);
  EXPECT_FALSE(script.Running);
}

TEST_F(ElWindMediaTest, OpeningAPlayerClosesOthersOnTheSameFile) {
  TempDir files;
  const std::int32_t first = AddSoundItem(files.File("tone.wav"));
  const std::int32_t sound = [&] {
    TComponentData set(&db);
    EXPECT_TRUE(set.Load(first));
    return set.GetSoundMember(1);
  }();
  const std::int32_t n = AddElement(1, ElementType::Item);
  TComponentData set(&db);
  set.ElementNo = n;
  for (int c = 1; c <= 2; ++c) {
    set.AddComponent(c, ctSound);
    set.SetSoundMember(c, sound);
    set.SetCoordinates(c, 10, 10 + 60 * (c - 1), 300, 50);
  }
  set.AddComponent(3, ctText);
  ASSERT_TRUE(set.Save(n));
  window->GoToElement(n);
  auto* one = window->GetPlayer(1);
  auto* two = window->GetPlayer(2);
  ASSERT_TRUE(one && two);
  EXPECT_EQ(window->GetPlayer(3), nullptr);
  one->MediaPlayer1.SetMuted(true);
  two->MediaPlayer1.SetMuted(true);
  ASSERT_TRUE(one->OpenPlayer());
  EXPECT_TRUE(window->HasOpenPlayer(1));
  ASSERT_TRUE(two->OpenPlayer());
  EXPECT_FALSE(window->HasOpenPlayer(1));
  EXPECT_TRUE(window->HasOpenPlayer(2));
  EXPECT_FALSE(window->IsBusy(2));
  sink.Clear();
  EXPECT_FALSE(window->IsBusy(3));
  EXPECT_NE(sink.Last().find("IsBusy called on non-player device"), std::string::npos);
  // Opening every player leaves one open per file: the last one, once it has loaded.
  window->OpenPlayerDevices();
  EXPECT_TRUE(Eventually([&] { return window->HasOpenPlayer(2); }));
  EXPECT_FALSE(window->HasOpenPlayer(1));
  EXPECT_FALSE(one->MediaPlayer1.Loading());
}

// The user's road to a sound: Add > Sound, then Import file: the name box proposes the file's name,
// and the new component shows its player at once, without the component menu being opened first.
TEST_F(ElWindMediaTest, ASoundImportedIntoANewComponentShowsItsPlayerAtOnce) {
  TempDir files;
  const std::string wav = files.File("tone.wav");
  WriteWav(wav, 600);
  const std::int32_t n = AddElement(1, ElementType::Item);
  window->GoToElement(n);
  ASSERT_TRUE(Host().AddNewComponent(ctSound, 1, 0.3));
  ASSERT_EQ(Host().ComponentCount(), 1);
  ASSERT_NE(Host().ComponentData().GetComponentState(1), emDisplay) << "a new component is being placed";
  ChooseRegistryFile = [&](int, const std::string&) { return wav; };
  sink.AnswerInput("tone.wav");
  sink.Answer(mrYes);  // the file stays where it is
  const std::int32_t member = window->ImportComponentFile(1, false, false);
  ChooseRegistryFile = nullptr;
  ASSERT_GT(member, 0) << ::testing::PrintToString(sink.Texts());
  ASSERT_FALSE(sink.prompts.empty());
  EXPECT_EQ(sink.prompts.front().substr(sink.prompts.front().rfind('|') + 1), "tone.wav") << sink.prompts.front();
  TPlayerForm* pane = Pane();
  ASSERT_NE(pane, nullptr);
  pane->MediaPlayer1.SetMuted(true);
  QApplication::processEvents();
  EXPECT_EQ(Host().ComponentData().GetComponentState(1), emDisplay) << "the player shows, not the frame being placed";
  EXPECT_TRUE(pane->isVisible());
  EXPECT_TRUE(pane->SliderPanel->isVisible()) << "a new sound component shows the slider";
  EXPECT_TRUE(Eventually([&] { return pane->MediaPlayer1.IsOpen(); })) << "the imported sound plays from its start";
}

// Add > Sound while another component is current, then Ctrl+Q: the sound goes into the new component,
// not into the text that was current (a WAV read as the question's text).
TEST_F(ElWindMediaTest, TheComponentJustAddedTakesTheImportThatFollows) {
  TempDir files;
  const std::string wav = files.File("patella.wav");
  WriteWav(wav, 600);
  const std::int32_t n = AddItem("Which bone?", "The patella");
  window->GoToElement(n);
  Host().SetCurrentComponent(1);
  ASSERT_TRUE(Host().AddNewComponent(ctSound, 1, 0.3));
  ASSERT_EQ(Host().ComponentCount(), 3);
  EXPECT_EQ(Host().CurrentComponent, 3) << "the new component is current";
  ChooseRegistryFile = [&](int, const std::string&) { return wav; };
  sink.AnswerInput("Patella pronunciation");
  sink.Answer(mrYes);
  QAction* import = window->findChild<QAction*>("MIImport");
  ASSERT_NE(import, nullptr);
  import->trigger();
  ChooseRegistryFile = nullptr;
  EXPECT_GT(Host().ComponentData().GetSoundMember(3), 0) << ::testing::PrintToString(sink.Texts());
  std::string question;
  Host().ComponentData().GetComponentText(1, question);
  EXPECT_TRUE(question == "Which bone?") << "the question's text was replaced (" << question.size() << " bytes)";
}

// Two sounds on their own files (a slider on the first with a stored range, buttons on the second)
// and a text.
class ElWindPlayersTest : public ElWindMediaTest {
 protected:
  void SetUp() override {
    ElWindMediaTest::SetUp();
    std::int32_t sounds[2] = {};
    for (int i = 0; i < 2; ++i) {
      const std::string wav = files.File("tone" + std::to_string(i) + ".wav");
      WriteWav(wav, 600);
      SilentRegistryChanges = true;
      sounds[i] = ImportFileAsMember(*db.RegistryOfKind(rkSound), wav, "tone " + std::to_string(i), false, true, 0);
      SilentRegistryChanges = false;
    }
    element = AddElement(1, ElementType::Item);
    TComponentData set(&db);
    set.ElementNo = element;
    for (int c = 1; c <= 2; ++c) {
      set.AddComponent(c, ctSound);
      set.SetSoundMember(c, sounds[c - 1]);
      set.SetCoordinates(c, 10, 10 + 80 * (c - 1), 300, 70);
    }
    set.SetPanel(1, ppSlider);
    set.SetPlayRange(1, 100, 400);
    set.SetPanel(2, ppButtons);
    set.AddComponent(3, ctText);
    ASSERT_TRUE(set.Save(element));
    window->GoToElement(element);
    ASSERT_TRUE(window->GetPlayer(1) && window->GetPlayer(2));
    for (int c = 1; c <= 2; ++c) window->GetPlayer(c)->MediaPlayer1.SetMuted(true);
  }
  TempDir files;
  std::int32_t element = 0;
};

TEST_F(ElWindPlayersTest, PreparingAPlayerOpensItStopsTheOthersAndAppliesItsRange) {
  TPlayerForm* one = window->GetPlayer(1);
  TPlayerForm* two = window->GetPlayer(2);
  // Nothing is prepared while players are blocked, nor for what has no player.
  CollectionSettings.BlockPlayers = true;
  EXPECT_FALSE(Host().PreparePlayer(1, true));
  EXPECT_FALSE(one->MediaPlayer1.IsOpen());
  CollectionSettings.BlockPlayers = false;
  for (int n : {0, 3, 4}) EXPECT_FALSE(Host().PreparePlayer(n, true)) << n;

  ASSERT_TRUE(two->OpenPlayer());
  two->MediaPlayer1.Play();
  ASSERT_TRUE(Host().PreparePlayer(1, true));
  EXPECT_TRUE(one->MediaPlayer1.IsOpen());
  // One component plays at a time: the other is stopped, its device kept for its next play.
  EXPECT_TRUE(two->MediaPlayer1.IsOpen());
  EXPECT_NE(two->MediaPlayer1.Mode(), pmPlaying);
  const std::int64_t start = one->MediaPlayer1.FromMilliseconds(100);
  EXPECT_EQ(one->MediaPlayer1.RangeStart(), start);
  EXPECT_EQ(one->MediaPlayer1.Position(), start);
  EXPECT_EQ(one->TrackBar->minimum(), start);
  EXPECT_EQ(one->TrackBar->maximum(), one->MediaPlayer1.FromMilliseconds(400));

  // The pane's own Play button goes through it: the first player is stopped.
  one->MediaPlayer1.Play();
  two->findChild<QToolButton*>("Play")->setEnabled(true);
  two->findChild<QToolButton*>("Play")->click();
  EXPECT_TRUE(two->MediaPlayer1.IsOpen());
  EXPECT_TRUE(one->MediaPlayer1.IsOpen());
  EXPECT_NE(one->MediaPlayer1.Mode(), pmPlaying);
  window->StopAllPlayers();
}

TEST_F(ElWindPlayersTest, APlayersNotificationRefreshesEveryPane) {
  TPlayerForm* one = window->GetPlayer(1);
  TPlayerForm* two = window->GetPlayer(2);
  ASSERT_TRUE(two->OpenPlayer());
  ASSERT_TRUE(one->OpenPlayer());
  QToolButton* play = two->findChild<QToolButton*>("Play");
  ASSERT_TRUE(play->isEnabled());
  // The second pane's buttons are out of date until the first player reports (its Stop).
  for (QToolButton* b : two->ButtonsPanel->findChildren<QToolButton*>()) b->setEnabled(false);
  one->StopComponent();
  EXPECT_TRUE(Eventually([&] { return play->isEnabled(); }));
  EXPECT_TRUE(two->MediaPlayer1.IsOpen());
}

// A sound's bar has every button but eject; playing, it pauses, stops and moves; stopped, it plays and moves.
// Record is offered but never enabled. A video's bar has no pause, record or eject.
TEST_F(ElWindPlayersTest, ASoundsButtonBarPausesStopsStepsAndSkipsAVideosHasNoPauseOrRecord) {
  const auto bits = [](TPlayerForm& pane, bool enabled) {
    std::vector<int> on;
    for (int i = 0; i < 9; ++i)
      if (!pane.Buttons[i]->isHidden() && (!enabled || pane.Buttons[i]->isEnabled())) on.push_back(i);
    return on;
  };
  // The sound's pane as the element shows it with the buttons panel.
  TPlayerForm* sound = window->GetPlayer(2);
  ASSERT_TRUE(sound->ButtonsPanel->isVisible());
  EXPECT_EQ(bits(*sound, false), (std::vector<int>{pbPlay, pbPause, pbStop, pbNext, pbPrev, pbStep, pbBack, pbRecord}));
  sound->UpdateButtons(pmPlaying);
  EXPECT_EQ(bits(*sound, true), (std::vector<int>{pbPause, pbStop, pbNext, pbPrev, pbStep, pbBack}));
  sound->UpdateButtons(pmStopped);
  EXPECT_EQ(bits(*sound, true), (std::vector<int>{pbPlay, pbNext, pbPrev, pbStep, pbBack}));
  TPlayerForm video(nullptr, true);
  EXPECT_EQ(bits(video, false), (std::vector<int>{pbPlay, pbStop, pbNext, pbPrev, pbStep, pbBack}));
}

// The button bar of a sound whose file is gone says so; a slider pane has no such caption.
TEST_F(ElWindPlayersTest, AButtonBarWhoseFileIsNotFoundSaysSo) {
  const auto caption = [this](int n) { return window->GetPlayer(n)->ButtonsPanel->findChild<QLabel*>("FileNotFound"); };
  TPlayerForm* pane = window->GetPlayer(2);
  ASSERT_TRUE(caption(2));
  EXPECT_TRUE(caption(2)->isHidden());
  const std::string file = pane->MediaFile();
  ASSERT_FALSE(file.empty());
  window->StopAllPlayers();
  pane->ClosePlayer();
  ASSERT_TRUE(std::filesystem::remove(file));
  ASSERT_TRUE(Host().ReloadComponents(true));
  pane = window->GetPlayer(2);
  ASSERT_TRUE(pane && pane->ButtonsPanel->isVisible());
  EXPECT_TRUE(pane->MediaFile().empty());
  ASSERT_TRUE(caption(2));
  EXPECT_TRUE(caption(2)->isVisible());
  EXPECT_EQ(caption(2)->text().toStdString(), "File not found");
  EXPECT_FALSE(caption(1)->isVisible());
}

// A sound pane that cannot be filled says so once, naming its component; the element's other panes stay.
TEST_F(ElWindPlayersTest, ASoundPaneThatCannotBeFilledSaysSoOnce) {
  // The sound of component 2 gone from its registry: the pane lets go of it, and recording that change fails.
  const std::int32_t member = Host().ComponentData().GetSoundMember(2);
  window->StopAllPlayers();
  window->GetPlayer(2)->ClosePlayer();
  SilentRegistryChanges = true;
  db.RegistryOfKind(rkSound)->DeleteMember(member, false);
  SilentRegistryChanges = false;
  ASSERT_TRUE(db.RegistryOfKind(rkSound)->IsDeletedMember(member));
  const auto modified = Host().OnModified;
  Host().OnModified = [](std::uint8_t) { throw std::runtime_error("no room for the change"); };
  sink.Clear();
  Host().ReloadComponents(true);
  Host().OnModified = modified;
  // Besides the registry's warning about the deleted member, one error names the pane.
  std::vector<std::string> errors;
  for (const std::string& t : sink.Texts())
    if (t.rfind("Warning!", 0) != 0) errors.push_back(t);
  ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(errors[0].rfind("Error loading sound object at component #2\r\n", 0), 0u) << errors[0];
  ASSERT_TRUE(window->GetPlayer(1));
  EXPECT_FALSE(window->GetPlayer(1)->MediaFile().empty());
}

TEST_F(ElWindPlayersTest, AnEditedSoundKeepsItsPlayerInTheEditorUnderItsText) {
  TPlayerForm* pane = window->GetPlayer(2);
  Host().SetComponentText(2, "tone 1");
  const QRect box = pane->geometry();
  Host().EditComponent(2);
  TComponentEditor* editor = Host().Editor(2);
  ASSERT_TRUE(editor && editor->Memo);
  EXPECT_EQ(pane->parentWidget(), editor);
  EXPECT_EQ(pane->geometry(), editor->contentsRect());
  EXPECT_TRUE(pane->isVisible());
  EXPECT_TRUE(pane->ButtonsPanel->isVisible());
  EXPECT_EQ(editor->Memo->parentWidget(), pane) << "the memo stands in the pane's text";
  EXPECT_TRUE(editor->Memo->isVisible());
  EXPECT_FALSE(pane->Caption->isVisible());
  editor->Memo->moveCursor(QTextCursor::End);
  QTest::keyClicks(editor->Memo, " edited");

  Host().SetComponentState(2, emDisplay);
  EXPECT_EQ(pane->parentWidget(), Host().Canvas());
  EXPECT_EQ(pane->geometry(), box);
  EXPECT_EQ(editor->Memo->parentWidget(), editor);
  EXPECT_TRUE(pane->Caption->isVisible());
  EXPECT_EQ(pane->Caption->text(), "tone 1 edited");

  // An editor freed while the pane is in it gives the pane back whole.
  Host().EditComponent(2);
  ASSERT_EQ(pane->parentWidget(), Host().Editor(2));
  Host().FreeComponentEditor(2);
  EXPECT_EQ(pane->parentWidget(), Host().Canvas());
  EXPECT_TRUE(pane->findChildren<QPlainTextEdit*>().empty());
  EXPECT_FALSE(pane->Caption->isHidden());
}
