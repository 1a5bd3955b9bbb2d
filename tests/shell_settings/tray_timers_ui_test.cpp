/*
 * Drives the alarm, stopwatch, tray and hidden-mode logic through fakes, so no sound is played and
 * the outcome is read from recorded fields. TMainTimers hands its sound to TFakePlayer and its
 * display texts and window requests to TFakeView, whose string of calls lets tests compare the
 * order of requests. Time comes from the fixture's clock.now, counted in days, which tests move by
 * hand before calling a tick method directly. Results that are posted, such as a cancelled alarm
 * or a wake from a second start, arrive only once the event loop runs, so those tests wait with
 * ProcessUntil.
 */
#include <unistd.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QWidget>
#include <fstream>

#include "components/ui/web_control.h"
#include "exchange/web_import.h"
#include "platform/ini.h"
#include "foundation/stopwatch.h"
#include "platform/single_instance.h"
#include "shell/ui/main_timers.h"
#include "shell/ui/tray.h"
#include "shell_settings_support.h"
#include "support/local_http_server.h"
#include "support/open_watch.h"

namespace {

// The clock and the stored alarm times count in days, so a second is 1/86400 of one.
constexpr double Second = 1.0 / 86400;

// Runs the event loop in slices of at most 20 ms until done() holds or the deadline passes. The
// result is asked once more at the end, so a condition met in the last slice still counts; done()
// is therefore called repeatedly and must have no side effects.
template <class F>
bool ProcessUntil(F done, int ms = 60000) {
  QDeadlineTimer deadline(ms);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// Stands in for a sound that repeats without end: playing stays true until Stop is called, and the
// last file asked for remains readable afterwards.
class TFakePlayer : public IAlarmPlayer {
 public:
  void PlayRepeating(const std::string& file) override {
    played = file;
    playing = true;
  }
  void Stop() override { playing = false; }
  bool Playing() const override { return playing; }
  std::string played;
  bool playing = false;
};

// Display setters keep just the latest text, while window requests are appended to calls in the
// order they arrive. A new request that should take part in order checks has to append its own
// word there.
class TFakeView : public IMainTimersView {
 public:
  void SetTimerDisplay(const QString& text) override { timerDisplay = text; }
  void SetAlarmDisplay(const QString& text, bool white) override {
    alarmDisplay = text;
    alarmWhite = white;
  }
  void SetMemoryLabel(const QString& text) override { memory = text; }
  void SetTrayHint(const QString& hint) override { trayHint = hint; }
  bool InTray() override { return inTray; }
  void ShowTrayBalloon(const QString& title, const QString& text) override { balloon = title + "|" + text; }
  // The lock is granted in each test, so the path where it is refused is not exercised here.
  bool LockDeactivation(bool lock) override {
    calls += "lock;";
    return true;
  }
  void UnlockDeactivation(bool changed) override { calls += "unlock;"; }
  bool ElementWindowExists() override { return elWindExists; }
  std::int32_t ShownElement() override { return element; }
  void SetReadPointSuppressed(bool value) override { calls += value ? "suppress;" : "unsuppress;"; }
  bool OutsideEdit() override { return outsideEdit; }
  // Clearing the flag makes the outside edit count as handled, so a later activation does not
  // reload again.
  void ReloadAfterOutsideEdit() override {
    calls += "reload;";
    outsideEdit = false;
  }
  void ReleaseForOutsideEdit() override { calls += "release;"; }
  void PostElementFocus(std::int32_t e) override { calls += "focus" + std::to_string(e) + ";"; }
  void ShowToolbars() override { calls += "toolbars;"; }
  void HideUndockedToolbars() override { calls += "hidetoolbars;"; }

  QString timerDisplay, alarmDisplay, memory, trayHint, balloon;
  bool alarmWhite = true, inTray = false, elWindExists = true, outsideEdit = false;
  // Any number but 0 stands for a shown element; ActivationOrder sets 0 for none.
  std::int32_t element = 7;
  std::string calls;
};

class MainTimersTest : public ShellSettingsTest {
 protected:
  // The raw pointer is taken before the move, because the timers own the player afterwards; it is
  // valid only while they keep it. view is declared before timers, so it exists when they are
  // built and outlives them.
  MainTimersTest() : ini(dir.File("korvantis.ini")), timers(view) {
    auto p = std::make_unique<TFakePlayer>();
    player = p.get();
    timers.SetPlayer(std::move(p));
    timers.SetIni(&ini);
    // The temporary stream closes at the end of the statement, so the file is on disk before a
    // test starts. One byte is enough, since the fake player does not open it.
    std::ofstream(dir.File("alarm.mp3")) << "x";
  }
  TIniFile ini;
  TFakeView view;
  TMainTimers timers;
  TFakePlayer* player = nullptr;
};

}  // namespace

TEST(Tray, FallbackWithoutATrayKeepsItsState) {
  TTrayIcon tray(nullptr, true);
  EXPECT_FALSE(tray.Available());
  EXPECT_FALSE(tray.Visible());
  tray.Show();
  EXPECT_TRUE(tray.Visible());
  tray.SetHint("Korvantis 00:01:00");
  EXPECT_EQ(tray.Hint(), "Korvantis 00:01:00");
  tray.ShowBalloon("t", "x");
  tray.Hide();
  EXPECT_FALSE(tray.Visible());
  // The menu's Restore reaches the activation handler.
  int activated = 0;
  tray.OnActivate = [&] { ++activated; };
  ASSERT_FALSE(tray.Menu()->actions().isEmpty());
  tray.Menu()->actions().first()->trigger();
  EXPECT_EQ(activated, 1);
}

// The tray's hint is shown as it is on every desktop: Qt's own tray draws a tooltip that looks like a page
// as one (reading the pictures it names), a desktop's tray shows escaped text as it is written. A plain
// hint is handed on unchanged.
TEST_F(ShellSettingsTest, TheTrayHintIsShownAsItIsAndReadsNoFile) {
  const std::string secret = dir.File("secret.png");
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(QString::fromStdString(secret), "PNG"));
  const QString img = "<img src=" + QString::fromStdString(secret) + ">";
  // Whether Qt's own tray, showing text as its tooltip, reads the picture.
  QWidget anchor;
  anchor.show();
  // The watch starts before the tooltip is shown, and events run before it is asked, so a picture
  // loaded during painting is noticed too. Hiding the tooltip afterwards keeps one text from
  // affecting the next check.
  const auto readsFile = [&](const QString& text) {
    TOpenWatch watch(secret);
    EXPECT_TRUE(watch.Watching());
    QToolTip::showText(anchor.mapToGlobal(QPoint(2, 2)), text, &anchor);
    QCoreApplication::processEvents();
    QToolTip::hideText();
    QCoreApplication::processEvents();
    return watch.Opened();
  };
  // Proves first that the watch does notice a read; without this the EXPECT_FALSE checks below
  // could pass for the wrong reason.
  ASSERT_TRUE(readsFile("Korvantis " + img)) << "the check would not see a picture being read";

  TTrayIcon tray(nullptr, true);
  tray.SetHint("Korvantis 00:01:00 & <5 min");
  EXPECT_EQ(tray.ToolTip(), "Korvantis 00:01:00 & <5 min");
  // Each hint takes another route by which Qt::mightBeRichText can see markup: a tag after plain
  // text, an escaped entity, a doctype, and an XML declaration behind a space.
  for (const QString& hint : {"Korvantis " + img, "&lt;b&gt; " + img, "<!DOCTYPE html>" + img, " <?xml?>" + img}) {
    SCOPED_TRACE(hint.toStdString());
    tray.SetHint(hint);
    EXPECT_EQ(tray.Hint(), hint);
    const QString shown = tray.ToolTip();
    EXPECT_FALSE(Qt::mightBeRichText(shown));
    EXPECT_EQ(QString(shown).remove(QChar(0x2060)), hint) << "only invisible joiners are added";
    EXPECT_FALSE(readsFile(shown));
  }
}

TEST_F(ShellSettingsTest, HiddenModeWithoutATrayMinimizesAndANewStartRestores) {
  // The process id keeps test runs going on at the same time from waking each other's instance.
  const std::string name = "KvHidden" + std::to_string(::getpid());
  TSingleInstance instance(name, dir.str());
  // False means that no earlier instance was found, so this one goes on running.
  ASSERT_FALSE(instance.CheckSingleInstance({}));
  TTrayIcon tray(nullptr, true);
  // hiddenAlready is never shown, and the window list below also holds a null: hiding must leave
  // the first hidden and pass over the second.
  QWidget mainForm, elWind, hiddenAlready;
  mainForm.show();
  elWind.show();
  QDialog alarmDlg;
  alarmDlg.show();
  int layouts = 0, titles = 0, toolbars = 0;
  THiddenMode::THooks hooks;
  hooks.mainForm = &mainForm;
  hooks.windows = [&] { return std::vector<QWidget*>{&elWind, &hiddenAlready, nullptr}; };
  hooks.hideUndockedToolbars = [&] { ++toolbars; };
  hooks.updateTitles = [&] { ++titles; };
  hooks.applyDefaultLayout = [&] {
    ++layouts;
    mainForm.showNormal();
    elWind.showNormal();
  };
  hooks.alarmDialog = [&]() -> QWidget* { return &alarmDlg; };
  THiddenMode hidden(tray, &instance, hooks);
  instance.SetWakeHandler([&](const std::vector<std::string>&) { hidden.Restore(); });

  hidden.Hide();
  EXPECT_TRUE(hidden.Hidden());
  EXPECT_TRUE(tray.Visible());
  EXPECT_FALSE(hidden.InTray());  // no tray: the alarm dialog would still show
  EXPECT_TRUE(instance.Hidden());
  EXPECT_EQ(mainForm.windowTitle(), "Korvantis 2008 Hidden");
  EXPECT_TRUE(mainForm.isMinimized());
  EXPECT_TRUE(elWind.isMinimized());
  EXPECT_FALSE(hiddenAlready.isVisible());
  EXPECT_FALSE(alarmDlg.isVisible());
  EXPECT_EQ(toolbars, 1);

  // A new start of the program wakes this one and ends.
  TSingleInstance newStart(name, dir.str());
  EXPECT_TRUE(newStart.CheckSingleInstance({}));
  // The wake message reaches the first instance through the event loop, so Restore has not run yet
  // when CheckSingleInstance returns.
  ASSERT_TRUE(ProcessUntil([&] { return !hidden.Hidden(); }));
  EXPECT_FALSE(instance.Hidden());
  EXPECT_FALSE(tray.Visible());
  EXPECT_EQ(layouts, 1);
  EXPECT_EQ(titles, 1);
  EXPECT_TRUE(alarmDlg.isVisible());
  EXPECT_FALSE(elWind.isMinimized());
  hidden.Restore();  // a second restore does nothing
  EXPECT_EQ(layouts, 1);
}

TEST_F(MainTimersTest, SetRingAndCancelTheAlarm) {
  timers.SetAlarmSoundPath(dir.File("alarm.mp3"));
  // The delay is in minutes: 0.001 would be 60 ms, yet the timer gets 600 ms and the stored due
  // time lies 0.6 s ahead, so so short a delay is lengthened.
  timers.SetAlarm(0.001);
  EXPECT_TRUE(timers.PlanTimer.isActive());
  EXPECT_EQ(timers.PlanTimer.interval(), 600);
  EXPECT_FALSE(view.alarmWhite);
  EXPECT_NEAR(ini.ReadFloat("Alarm", "Time", 0), clock.now + 0.6 * Second, 1e-9);

  timers.TimeUpdateTimer();
  EXPECT_EQ(view.trayHint, "Korvantis 00:00:00");
  EXPECT_TRUE(view.memory.startsWith("  Memory Use: "));
  // Two seconds on, the alarm due at 0.6 s is 1.4 s late, which the dialog's Delay label later
  // shows as 00:00:01.
  clock.now += 2 * Second;
  timers.TimeUpdateTimer();  // due: rings
  ASSERT_NE(timers.AlarmDialog(), nullptr);
  EXPECT_TRUE(timers.AlarmDialog()->isVisible());
  EXPECT_TRUE(timers.AlarmDialog()->findChild<QPushButton*>("Stop")->isEnabled());
  EXPECT_TRUE(player->playing);
  EXPECT_EQ(player->played, dir.File("alarm.mp3"));
  EXPECT_FALSE(timers.PlanTimer.isActive());
  timers.RingAlarm();  // a second ring while the dialog is up changes nothing
  timers.TimeUpdateTimer();
  EXPECT_EQ(timers.AlarmDialog()->findChild<QLabel*>("Delay")->text(), "00:00:01");

  // Stop: the alarm is cancelled and the dialog freed.
  timers.AlarmDialog()->findChild<QPushButton*>("Stop")->click();
  ASSERT_TRUE(ProcessUntil([&] { return timers.AlarmDialog() == nullptr; }));
  EXPECT_FALSE(player->playing);
  EXPECT_EQ(timers.AlarmTime(), 0);
  // The default of -1 tells a stored 0 from a key that is absent.
  EXPECT_EQ(ini.ReadFloat("Alarm", "Time", -1), 0);
  timers.TimeUpdateTimer();
  EXPECT_EQ(view.alarmDisplay, "00:00");
  EXPECT_TRUE(view.alarmWhite);
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(MainTimersTest, HiddenAlarmShowsOnlyTheBalloon) {
  timers.SetAlarmSoundPath(dir.File("alarm.mp3"));
  // With the program in the tray, the dialog is created but stays invisible until ShowAlarmDialog.
  view.inTray = true;
  timers.RingAlarm();
  ASSERT_NE(timers.AlarmDialog(), nullptr);
  EXPECT_FALSE(timers.AlarmDialog()->isVisible());
  EXPECT_EQ(view.balloon, "Alarm sounded in Korvantis|Click Korvantis tray icon to reactivate Korvantis");
  timers.ShowAlarmDialog();  // on restoring
  EXPECT_TRUE(timers.AlarmDialog()->isVisible());
  timers.PostCancelAlarm();
  EXPECT_TRUE(ProcessUntil([&] { return timers.AlarmDialog() == nullptr; }));
}

TEST_F(MainTimersTest, MissingSoundBeepsCancelsAndTells) {
  timers.SetAlarmSoundPath(dir.File("nothing.mp3"));
  // Gives a due time other than 0 and a running timer, so the checks at the end can only pass
  // through the cancellation.
  timers.SetAlarm(1);
  timers.RingAlarm();
  EXPECT_EQ(timers.AlarmDialog(), nullptr);
  ASSERT_EQ(sink.Texts(TMsgDlgKind::Information).size(), 1u);
  EXPECT_EQ(sink.Texts(TMsgDlgKind::Information)[0], NoAlarmSoundText);
  EXPECT_TRUE(ProcessUntil([&] { return timers.AlarmTime() == 0; }));
  EXPECT_FALSE(timers.PlanTimer.isActive());
}

TEST_F(MainTimersTest, AskAlarmSetsOrOnlyCancels) {
  timers.SetAlarmSoundPath(dir.File("alarm.mp3"));
  timers.SetAlarm(10);
  // The answer is scripted before the call, because AskAlarm asks for it while it runs. An answer
  // of 0 removes the old alarm and sets no new one.
  sink.AnswerInput("0");
  timers.AskAlarm();
  EXPECT_EQ(timers.AlarmTime(), 0);
  EXPECT_FALSE(timers.PlanTimer.isActive());
  ASSERT_FALSE(sink.prompts.empty());
  EXPECT_NE(sink.prompts.back().find("When should the next alarm be raised (in minutes)? Current time is 12:00:00"),
            std::string::npos);

  sink.AnswerInput("5");
  timers.AskAlarm();
  EXPECT_NEAR(timers.AlarmTime(), clock.now + 5.0 / 1440, 1e-9);
  EXPECT_EQ(timers.PlanTimer.interval(), 300000);

  sink.CancelInput();
  timers.AskAlarm();  // cancelled: the alarm stays
  EXPECT_NEAR(timers.AlarmTime(), clock.now + 5.0 / 1440, 1e-9);
}

TEST_F(MainTimersTest, RearmAfterOpening) {
  timers.SetAlarmSoundPath(dir.File("alarm.mp3"));
  // An alarm 3 s ahead is rearmed with 6000 ms, not 3000, so a short rest is lengthened here as
  // well.
  timers.LoadAlarmTime(clock.now + 3 * Second);
  timers.RearmAlarm();
  EXPECT_EQ(timers.PlanTimer.interval(), 6000);
  // One whole day overdue: rearming rings at once instead of starting the timer.
  timers.LoadAlarmTime(clock.now - 1);
  timers.RearmAlarm();
  EXPECT_NE(timers.AlarmDialog(), nullptr);
  timers.PostCancelAlarm();
  EXPECT_TRUE(ProcessUntil([&] { return timers.AlarmDialog() == nullptr; }));
}

TEST_F(MainTimersTest, StopwatchDisplay) {
  TStopWatch stopwatch;
  timers.StartStopwatchDisplay(&stopwatch);
  EXPECT_TRUE(timers.RepetitionTimer.isActive());
  EXPECT_EQ(timers.RepetitionTimer.interval(), 250);
  // The tick is called directly, so the test need not wait 250 ms; the stopwatch was not started
  // and shows zero.
  timers.RepetitionTimerTimer();
  EXPECT_EQ(view.timerDisplay, " 00:00.000");
  timers.StopStopwatchDisplay();
  EXPECT_FALSE(timers.RepetitionTimer.isActive());
}

// The program is left (and its element let go for an outside edit) while an HTML page is awaited: that
// change is dropped, so nothing saves or reloads the element halfway through the load; once the page is
// in, the same change is handled.
TEST_F(MainTimersTest, AnActivationChangeWhileAPageIsAwaitedIsDropped) {
  timers.InstallActivationHandler();
  view.outsideEdit = true;
  TLocalHttpServer server;
  server.answers["/held"] = {"<html><body><p>Held page</p></body></html>", -1, false, true};
  TWeb page(nullptr);
  page.resize(300, 200);
  page.show();
  page.SetStoredText(LinkPageHTML(server.Url("/held"), "Held", true));
  // Queued before the wait begins, so it runs inside WaitForDocument's own event loop. The state
  // change is sent before the page is released, which guarantees that it arrives while the page is
  // still awaited.
  QTimer::singleShot(0, &page, [&] {
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    server.Release("/held");
  });
  ASSERT_TRUE(page.WaitForDocument());
  EXPECT_EQ(view.calls, "");
  EXPECT_TRUE(timers.ApplicationActive());
  // The same signal now has its effect, which also proves that the handler was connected during
  // the load.
  emit qApp->applicationStateChanged(Qt::ApplicationInactive);
  EXPECT_EQ(view.calls, "hidetoolbars;suppress;release;");
  EXPECT_FALSE(timers.ApplicationActive());
}

TEST_F(MainTimersTest, ActivationOrder) {
  timers.ActivateApp(false);
  EXPECT_EQ(view.calls, "hidetoolbars;suppress;");
  EXPECT_FALSE(timers.ApplicationActive());

  view.calls.clear();
  view.outsideEdit = true;
  timers.ActivateApp(false);
  EXPECT_EQ(view.calls, "hidetoolbars;suppress;release;");

  view.calls.clear();
  timers.ActivateApp(true);
  // The toolbars are shown between lock and unlock, and the reload comes last, after the focus
  // request.
  EXPECT_EQ(view.calls, "unsuppress;lock;toolbars;unlock;focus7;reload;");
  EXPECT_TRUE(timers.ApplicationActive());

  // No element shown: only the read-point flag.
  view.calls.clear();
  view.element = 0;
  timers.ActivateApp(true);
  EXPECT_EQ(view.calls, "unsuppress;");

  // No element window: nothing at all.
  view.calls.clear();
  view.elWindExists = false;
  timers.ActivateApp(false);
  EXPECT_EQ(view.calls, "");
  // The flag keeps its earlier value, although a deactivation was asked for.
  EXPECT_TRUE(timers.ApplicationActive());
}
