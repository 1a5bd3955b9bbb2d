// The sleep and learning timeline window, its pages, and the sleep propensity window.
#include "plan_sleep/ui/sleep_window.h"
#include "exchange/file_choosers.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

#include "collection/database.h"
#include "collection/timeline_services.h"
#include "foundation/access_level.h"
#include "foundation/dates.h"
#include "foundation/file_copy.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/open_external.h"
#include "foundation/rounding.h"
#include "foundation/small_dialogs.h"
#include "foundation/ui/help_key.h"
#include "foundation/ui/window_placement_ui.h"
#include "platform/paths.h"
#include "statistics/ui/graph_painter.h"
#include "foundation/ui/ui_helpers.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }

const QColor kMoneyGreen(192, 220, 192);
const QColor kSkyBlue(166, 202, 240);
const QColor kGrey(128, 128, 128);
const QColor kSilver(192, 192, 192);
const QColor kNavy(0, 0, 128);
const QColor kGreen(0, 128, 0);  // the system's green; Qt's green is lime

QFont SampleFont(int size) {
  QFont f("Sans Serif");
  f.setPointSize(size);
  return f;
}

// Turns hours into clock text for painting and messages. A negative hour is moved up by one day,
// so -1.5 is shown as 22.5 would be. An hour the formatter throws on becomes "--:--", so one bad
// value does not stop a whole paint.
std::string Clock(double hours) {
  try {
    return HoursToClockText(hours < 0 ? hours + 24 : hours);
  } catch (const std::exception&) {
    return "--:--";
  }
}

// Leaves its pen and brush set on the painter, so a caller that draws a line or a polygon next
// must set its own first.
void Dot(QPainter& p, double x, double y, QColor fill, QColor pen) {
  p.setPen(QPen(pen, 1));
  p.setBrush(fill);
  p.drawEllipse(QPointF(x, y), 3, 3);
}

// The white plot area with a line and a label for every hour, as the day pages share it.
QFontMetrics PaintHourFrame(QPainter& p, QSize size, const QColor& background) {
  const int PW = size.width(), PH = size.height();
  // Hours 0 to 24 are spread between two margins of 40 pixels: with a width of 880, hour 12 falls
  // at 12 / 24 * 800 + 40 = 440. PaintCircadian and PaintPhaseShift repeat this formula for their
  // points, so a change here must be made there too, or the points leave the hour lines.
  const auto X = [&](double h) { return RoundNearest(h / 24 * (PW - 80) + 40); };
  p.fillRect(QRect(QPoint(0, 0), size), background);
  p.setPen(Qt::black);
  p.setBrush(Qt::white);
  p.drawRect(40, 20, PW - 80, PH - 60);
  p.setFont(SampleFont(8));
  const QFontMetrics fm(p.font());
  for (int h = 0; h <= 24; ++h) {
    p.setPen(kSilver);
    p.drawLine(X(h), 20, X(h), PH - 40);
    p.setPen(Qt::black);
    // drawText takes the baseline and not the top of the text; adding the ascent turns a top
    // position into a baseline. The other labels do the same.
    p.drawText(X(h) - 6, PH - 35 + fm.ascent(), QString::number(h));
  }
  return fm;
}

// The left scale of a day page: `steps` lines from the top, each labelled with the steps left, and a bold title
// over the top one; `right` may give a label for the right margin of each line.
void PaintLevelScale(QPainter& p, QSize size, const QFontMetrics& fm, int steps, const QString& title,
                     const QString& topRight, const std::function<QString(int)>& right) {
  const int PW = size.width(), PH = size.height();
  for (int c = 0; c <= steps; ++c) {
    const int y = RoundNearest(double(c) / steps * (PH - 60) + 20);
    p.setPen(kSilver);
    if (c > 0) p.drawLine(PW - 40, y, 37, y);
    p.setPen(Qt::black);
    p.drawText(5, y - 8 + fm.ascent(), QString::number(steps - c));
    if (right) {
      const QString label = right(c);
      if (!label.isEmpty()) p.drawText(PW - 39, y - 8 + fm.ascent(), label);
    }
    // The title comes after the first label, and the plain font is set again at once, so the bold
    // font does not reach the labels of the lines below.
    if (c == 0) {
      QFont bold = p.font();
      bold.setBold(true);
      p.setFont(bold);
      p.drawText(2, 2 + fm.ascent(), title);
      if (!topRight.isEmpty()) p.drawText(PW - 39, 2 + fm.ascent(), topRight);
      p.setFont(SampleFont(8));
    }
  }
}
}  // namespace

// ---- the window ----

TSleepForm::TSleepForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Sleep & Learning Timeline");
  SetHelpTopic(this, "sleep");
  TakeMainWindowFont(this);
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  if (!SleepTimeline) {
    // No collection open: the window works on the program folder's sleep log alone.
    ownSleep_ = std::make_unique<TSleepClass>();
    const std::string path = JoinPath(SleepFolder(), "sleep.tim");
    if (SleepTimelinePath.empty()) SleepTimelinePath = path;
    ownSleep_->LoadFromFile(SleepTimelinePath);
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  BuildMenus();
  layout->setMenuBar(findChild<QMenuBar*>());
  Pages = new QTabWidget(this);
  layout->addWidget(Pages);

  // For a checkable button, clicked comes after the button has changed, so a handler may read
  // isChecked() as the new state, as Info and Trace do. The page is the context of the connection,
  // which therefore ends when the page is destroyed.
  const auto toolButton = [](QWidget* parent, QBoxLayout* row, const char* text, bool checkable,
                             const std::function<void()>& f) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setCheckable(checkable);
    b->setAutoRaise(true);
    row->addWidget(b);
    QObject::connect(b, &QToolButton::clicked, parent, [f] { f(); });
    return b;
  };

  // Timeline page.
  auto* timeline = new QWidget;
  auto* tl = new QVBoxLayout(timeline);
  tl->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QHBoxLayout;
  tl->addLayout(bar);
  toolButton(timeline, bar, "Save", false, [this] { Save(); });
  toolButton(timeline, bar, "Go to", false, [this] { GoToDay(); });
  auto* consolidate = toolButton(timeline, bar, "Consolidate", true, [this] {
    Consolidate = !Consolidate;
    RepaintPages();
  });
  // PaintTimeline draws the approximations only while TData holds a model, so the model is
  // computed before the repaint.
  toolButton(timeline, bar, "Approximations", true, [this] {
    Approximations = !Approximations;
    ComputeSleepModelNow();
    RepaintPages();
  });
  InfoBtn = toolButton(timeline, bar, "Info", true, [this] {
    Info = InfoBtn->isChecked();
    RepaintPages();
  });
  TraceBtn = toolButton(timeline, bar, "Trace", true, [this] { Trace = TraceBtn->isChecked(); });
  toolButton(timeline, bar, "Mail", false, [this] { MailData(); });
  bar->addStretch();
  auto* row = new QHBoxLayout;
  tl->addLayout(row, 1);
  TimelineBox = new TGraphBox(timeline);
  TimelineBox->setMouseTracking(true);
  TimelineBox->setContextMenuPolicy(Qt::CustomContextMenu);
  row->addWidget(TimelineBox, 1);
  ScrollBar1 = new QScrollBar(Qt::Vertical, timeline);
  row->addWidget(ScrollBar1);
  TimelineBox->OnPaint = [this](QPainter& p) { PaintTimeline(p); };
  TimelineBox->OnMouseDown = [this](QMouseEvent* e) {
    TimelineMouseDown(RoundNearest(e->position().x()), RoundNearest(e->position().y()), e->button(), e->modifiers());
  };
  TimelineBox->OnMouseMove = [this](QMouseEvent* e) {
    TimelineMouseMove(RoundNearest(e->position().x()), RoundNearest(e->position().y()));
  };
  connect(TimelineBox, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu->popup(TimelineBox->mapToGlobal(at)); });
  // The bar's value is the number of the day in the top row. SetTopDay and RefreshScrollRange
  // block this signal, because they set Geo.TopDay themselves or must leave it alone.
  connect(ScrollBar1, &QScrollBar::valueChanged, this, [this](int v) {
    Geo.TopDay = v;
    TimelineBox->update();
  });
  Pages->addTab(timeline, "Timeline");

  // Circadian page.
  auto* circadian = new QWidget;
  auto* cl = new QVBoxLayout(circadian);
  cl->setContentsMargins(0, 0, 0, 0);
  auto* cbar = new QHBoxLayout;
  cl->addLayout(cbar);
  std::vector<QToolButton*> consolidates{consolidate};
  auto* c2 = toolButton(circadian, cbar, "Consolidate", true, [] {});
  AbsoluteBtn = toolButton(circadian, cbar, "Clock time", true, [this] { CircadianBox->update(); });
  toolButton(circadian, cbar, "Start day", false, [this] {
    Pages->setCurrentIndex(0);
    TimelineBox->setCursor(Qt::PointingHandCursor);
    // While Picking is set, the next plain click on the timeline names a day: 1 fills
    // Settings.From and 2 fills Settings.To. TimelineMouseDown takes the day and EndPicking comes
    // back to this page. CloseCommand ends the picking with an open range instead.
    Picking = 1;
  });
  toolButton(circadian, cbar, "End day", false, [this] {
    Pages->setCurrentIndex(0);
    TimelineBox->setCursor(Qt::PointingHandCursor);
    Picking = 2;
  });
  FromLabel = new QLabel(circadian);
  ToLabel = new QLabel(circadian);
  cbar->addWidget(FromLabel);
  cbar->addWidget(ToLabel);
  cbar->addStretch();
  CircadianBox = new TGraphBox(circadian);
  CircadianBox->OnPaint = [this](QPainter& p) { PaintCircadian(p, CircadianBox->size()); };
  cl->addWidget(CircadianBox, 1);
  Pages->addTab(circadian, "Circadian");

  // Phase shift page.
  auto* phase = new QWidget;
  auto* pl = new QVBoxLayout(phase);
  pl->setContentsMargins(0, 0, 0, 0);
  auto* pbar = new QHBoxLayout;
  pl->addLayout(pbar);
  auto* c3 = toolButton(phase, pbar, "Consolidate", true, [] {});
  QToolButton* clearStart = nullptr;
  QToolButton* clearFinish = nullptr;
  clearStart = toolButton(phase, pbar, "Clear start", true, [] {});
  clearFinish = toolButton(phase, pbar, "Clear finish", true, [] {});
  // The two clear buttons exclude each other, though both may be off. They are connected here and
  // not in toolButton because each handler needs the pointer to the other button. setChecked does
  // not emit clicked, so switching the other one off does not run its handler.
  connect(clearStart, &QToolButton::clicked, this, [this, clearFinish](bool on) {
    ClearStart = on;
    if (on) {
      ClearFinish = false;
      clearFinish->setChecked(false);
    }
    PhaseBox->update();
  });
  connect(clearFinish, &QToolButton::clicked, this, [this, clearStart](bool on) {
    ClearFinish = on;
    if (on) {
      ClearStart = false;
      clearStart->setChecked(false);
    }
    PhaseBox->update();
  });
  toolButton(phase, pbar, "Relative", true, [this] {
    RelativeHours = !RelativeHours;
    PhaseBox->update();
  });
  pbar->addStretch();
  PhaseBox = new TGraphBox(phase);
  PhaseBox->OnPaint = [this](QPainter& p) { PaintPhaseShift(p, PhaseBox->size()); };
  pl->addWidget(PhaseBox, 1);
  Pages->addTab(phase, "Phase shift");
  for (QToolButton* b : {c2, c3}) consolidates.push_back(b);
  ConsolidateButtons = consolidates;
  // Three buttons show the one flag Consolidate. The timeline's button was connected to its own
  // handler earlier, and that has already turned the flag by the time this one runs, so here the
  // flag is turned for the other two buttons only. Turning it for all three would cancel the
  // timeline's click. Then every button is set to the flag, which emits no further clicked.
  for (QToolButton* b : consolidates)
    connect(b, &QToolButton::clicked, this, [this, consolidates, b] {
      if (b != consolidates[0]) Consolidate = !Consolidate;
      for (QToolButton* other : consolidates) other->setChecked(Consolidate);
      RepaintPages();
    });

  // Alertness page.
  auto* alertness = new QWidget;
  auto* al = new QVBoxLayout(alertness);
  al->setContentsMargins(0, 0, 0, 0);
  auto* abar = new QHBoxLayout;
  al->addLayout(abar);
  abar->addWidget(new QLabel("Minimum sleep block [h]:", alertness));
  MinLengthE = new QLineEdit(alertness);
  MinLengthE->setMaximumWidth(60);
  abar->addWidget(MinLengthE);
  connect(MinLengthE, &QLineEdit::returnPressed, this, [this] {
    bool ok = false;
    const double v = MinLengthE->text().toDouble(&ok);
    // Only a number recomputes; anything else keeps the minimum.
    if (ok && v >= 0 && v <= 24) MinimumSleep = v;
    // Also writes MinimumSleep back into the box, so a refused entry such as 30 or a word is
    // replaced by the minimum still in force.
    ShowAlertnessPage();
  });
  CasesLabel = new QLabel(alertness);
  FormulaLabel = new QLabel(alertness);
  abar->addWidget(CasesLabel);
  abar->addWidget(FormulaLabel);
  abar->addStretch();
  toolButton(alertness, abar, "Save as CSV", false, [this] { SaveAlertnessFile(); });
  AlertnessBox = new TGraphBox(alertness);
  AlertnessBox->OnPaint = [this](QPainter& p) { DrawGraph(p, Graph, AlertnessBox->size()); };
  AlertnessBox->OnMouseDown = [this](QMouseEvent*) { AlertnessBox->update(); };
  al->addWidget(AlertnessBox, 1);
  Pages->addTab(alertness, "Alertness");

  // Distribution page.
  DistributionBox = new TGraphBox;
  // Graph is shared with the Alertness page. PageChanged fills it again when either page comes up,
  // so what is drawn belongs to the page in front.
  DistributionBox->OnPaint = [this](QPainter& p) { DrawGraph(p, Graph, DistributionBox->size()); };
  Pages->addTab(DistributionBox, "Distribution");

  // Connected after all the tabs are added: adding the first tab to an empty tab widget already
  // changes the current page, and PageChanged would then run while the later pages are still being
  // built.
  connect(Pages, &QTabWidget::currentChanged, this, [this](int i) { PageChanged(i); });
  AddingTimer.setInterval(100);
  connect(&AddingTimer, &QTimer::timeout, this, [this] { AddingTick(); });
  resize(900, 600);
}

TSleepForm::~TSleepForm() = default;

// The collection's log comes before the window's own. The result is a borrowed pointer that
// ImportTimelineFile makes stale when it replaces the log, so methods ask for it afresh on each
// call and do not keep it. It is null when neither log exists.
TSleepClass* TSleepForm::Sleep() const { return SleepTimeline ? SleepTimeline.get() : ownSleep_.get(); }

void TSleepForm::BuildMenus() {
  auto* bar = new QMenuBar(this);
  QMenu* file = bar->addMenu("&File");
  file->addAction("&Save", QKeySequence(Qt::CTRL | Qt::Key_S), this, [this] { Save(); });
  file->addAction("Save &as...", this, [this] { SaveAs(); });
  file->addAction("&Import timeline file...", this, [this] { ImportTimelineFile(); });
  QMenu* edit = bar->addMenu("&Edit");
  edit->addAction("&Go to day...", QKeySequence(Qt::CTRL | Qt::Key_G), this, [this] { GoToDay(); });
  edit->addAction("&Test for overlaps", this, [this] { TestForOverlaps(); });
  PopupMenu = new QMenu(this);
  // The action is added to the window as well as to the menu, so that its key works while the
  // popup menu is closed.
  const auto item = [this](const char* text, QKeySequence key, const std::function<void()>& f) {
    QAction* a = PopupMenu->addAction(text, this, [f] { f(); });
    a->setShortcut(key);
    a->setShortcutContext(Qt::WindowShortcut);
    addAction(a);
    return a;
  };
  // The Edit menu already holds Ctrl+G for the same command. Two actions of one window with the
  // same key are ambiguous to Qt, which would then run neither, so this one gives its key up
  // again.
  item("&Go to...", QKeySequence(Qt::CTRL | Qt::Key_G), [this] { GoToDay(); })->setShortcut({});
  item("&Delete", QKeySequence(Qt::Key_Delete), [this] { DeleteSelectedBlock(); });
  item("&Next", QKeySequence(), [this] { StepSelection(true); });
  item("&Previous", QKeySequence(), [this] { StepSelection(false); });
  MIForcedAwakening = item("Forced &awakening", QKeySequence(Qt::CTRL | Qt::Key_A), [this] { ToggleFlag(true); });
  MIDelayedRetirement =
      item("&Delayed retirement", QKeySequence(Qt::CTRL | Qt::Key_D), [this] { ToggleFlag(false); });
  MIForcedAwakening->setCheckable(true);
  MIDelayedRetirement->setCheckable(true);
  item("Sleep &propensity", QKeySequence(Qt::CTRL | Qt::Key_P), [this] {
    TSleepClass* log = Sleep();
    // Opens on the day of the selected block, or on the last day of the log when nothing is
    // selected.
    OpenPropensity(Selection.Block > 0 ? Selection.Day : (log ? log->DayCount() : 0));
  });
  item("&Close", QKeySequence(), [this] { CloseCommand(); });
  // The check marks are brought up to date each time the menu opens. The block stores whether the
  // awakening and the retirement were natural, so a stored 0 is what shows as checked. Days and
  // blocks are numbered from 1, while the vectors start at 0, hence the two subtractions.
  connect(PopupMenu, &QMenu::aboutToShow, this, [this] {
    TSleepClass* log = Sleep();
    const bool selected = log && !log->NoSuchBlock(Selection.Day, Selection.Block);
    MIForcedAwakening->setEnabled(selected);
    MIDelayedRetirement->setEnabled(selected);
    if (selected) {
      const TTimeBlock& b = log->Days[std::size_t(Selection.Day - 1)][std::size_t(Selection.Block - 1)];
      MIForcedAwakening->setChecked(b.NaturalAwakening == 0);
      MIDelayedRetirement->setChecked(b.NaturalRetirement == 0);
    }
  });
}

void TSleepForm::Beep() {
  if (OnBeep)
    OnBeep();
  else
    QApplication::beep();
}

// Takes the smaller first day of the two logs and passes over a log that has no days. With sleep
// starting on day 40 and learning on day 12 the result is 12; with both empty it is 1, so callers
// can use it as a day number without a test.
std::int32_t TSleepForm::FirstVisibleDay() const {
  std::int32_t first = 0;
  for (const TSleepClass* t : {static_cast<const TSleepClass*>(Sleep()), static_cast<const TSleepClass*>(LearningTimeline.get())})
    if (t && t->FirstDay > 0 && t->DayCount() > 0) first = first == 0 ? t->FirstDay : std::min(first, t->FirstDay);
  return std::max(first, 1);
}

// Days are stored from day 1 on, so the day count is also the number of the last day. The result
// is 0 when there is no day at all.
std::int32_t TSleepForm::LastDayOfBoth() const {
  std::int32_t last = 0;
  if (Sleep()) last = Sleep()->DayCount();
  if (LearningTimeline) last = std::max(last, LearningTimeline->DayCount());
  return last;
}

// Measures with the 6-point font that PaintTimeline sets for its rows; both must use the same size
// for the text to fit. The top day is kept over the computation, so resizing the window does not
// scroll it.
void TSleepForm::ComputeGeometry() {
  const QFontMetrics m(SampleFont(6));
  const std::int32_t top = Geo.TopDay;
  Geo.Compute(TimelineBox->width(), TimelineBox->height(), m.horizontalAdvance(kSleepSampleText), m.height());
  Geo.TopDay = top;
}

void TSleepForm::RefreshScrollRange() {
  // A week before the first day stays reachable, so that the nights before it can still be entered.
  const std::int32_t first = std::max(FirstVisibleDay() - 7, 1);
  const std::int32_t last = LastDayOfBoth();
  // Changing the range can move the bar's value, and the signal for that would overwrite
  // Geo.TopDay. With the signal blocked, the bar follows the view and never the reverse.
  QSignalBlocker block(ScrollBar1);
  ScrollBar1->setPageStep(28);
  // With a first day of 40 and a last day of 200 the bar runs from 33 to 200. With no days it
  // stands still on its lower end, and the upper end is never below the lower one.
  ScrollBar1->setRange(first, last > 0 ? std::max(last, first) : first);
  ScrollBar1->setValue(std::clamp(Geo.TopDay, ScrollBar1->minimum(), ScrollBar1->maximum()));
}

// Keeps the top day at 1 or later. The bar limits the value to its own range, but Geo.TopDay is
// not limited by that, so the view may stand on a day the bar cannot show. As the signal is
// blocked, the repaint has to be asked for here.
void TSleepForm::SetTopDay(std::int32_t d) {
  Geo.TopDay = std::max(d, 1);
  QSignalBlocker block(ScrollBar1);
  ScrollBar1->setValue(Geo.TopDay);
  TimelineBox->update();
}

void TSleepForm::ScrollToEnd() {
  RefreshScrollRange();
  // Leaves three empty rows under the last day, where new blocks can be entered. With a last day
  // of 200 and 30 rows the top day is 174, and the rows run to 203. The range is refreshed first
  // because its minimum is a lower limit here.
  SetTopDay(std::max({LastDayOfBoth() - Geo.R + 4, 1, ScrollBar1->minimum()}));
}

// Sets the window up for its first showing. The geometry has to come before ScrollToEnd, which
// needs the number of rows, and the settings have to be read before their captions are written at
// the end.
void TSleepForm::FormShow() {
  setWindowTitle("Sleep & Learning Timeline");
  Pages->setTabText(0, "Timeline");
  ComputeGeometry();
  Selection = {};
  Info = Trace = false;
  for (QToolButton* b : {InfoBtn, TraceBtn}) b->setChecked(false);
  Picking = 0;
  RelativeHours = ClearStart = ClearFinish = false;
  Settings = ReadSleepSettings();
  // The mail program has long read what an earlier mailing left.
  if (CollectionIsOpen()) RemoveMailedSleepCopies(TheCollection(), Settings.User);
  ScrollToEnd();
  Pages->setCurrentIndex(0);
  ScrollBar1->setFocus();
  ShowRangeCaptions();
}

// The setup runs on the first show alone; a later show of the same window keeps its selection, day
// range and scroll position. The placement comes before FormShow, which computes the geometry from
// the size of the box.
void TSleepForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (shown_) return;
  shown_ = true;
  RestoreFormPlacement(this, "Timeline");
  FormShow();
}

void TSleepForm::hideEvent(QHideEvent* e) {
  // A placement that cannot be saved is reported and goes no further, so the sleep log below is
  // still written.
  try {
    SaveFormPlacement(this, "Timeline");
  } catch (const std::exception& ex) {
    ShowErrorWithException("Cannot save the window placement", &ex);
  }
  TSleepClass* log = Sleep();
  // Only a user with write access changes the sleep log on disk.
  if (log && log->Modified && CurrentAccessLevel() != alReadOnly) log->SaveToFile(SleepTimelinePath);
  QDialog::hideEvent(e);
}

void TSleepForm::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  if (TimelineBox) ComputeGeometry();
}

// Escape and the window's close button reach a dialog through reject, so they too first end a
// half-entered block or a day pick before they close the window.
void TSleepForm::reject() { CloseCommand(); }

// On the timeline page, Tab and Shift+Tab go to the next and the previous block. Returning true
// tells Qt that the key is dealt with, so the focus stays where it is. On the other pages Tab
// moves the focus as usual.
bool TSleepForm::focusNextPrevChild(bool next) {
  if (Pages && Pages->currentIndex() == 0) {
    StepSelection(next);
    return true;
  }
  return QDialog::focusNextPrevChild(next);
}

namespace {
// The wait cursor goes with the work, also when the work throws.
struct TSleepWaitCursor {
  TSleepWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TSleepWaitCursor() { QApplication::restoreOverrideCursor(); }
  // Override cursors form a stack. A copied object would restore twice and take away a cursor that
  // belongs to someone else.
  TSleepWaitCursor(const TSleepWaitCursor&) = delete;
  TSleepWaitCursor& operator=(const TSleepWaitCursor&) = delete;
};
}  // namespace

// Brings TData up to date with the present log. TData is shared by the pages and the propensity
// window, which treat an empty one as no model computed yet.
void TSleepForm::ComputeSleepModelNow() {
  TSleepWaitCursor wait;
  ComputeSleepModel(Sleep());
}

// Covers the three pages that are painted straight from the log. The Alertness and Distribution
// pages draw from Graph, which needs filling again and not just repainting, and PageChanged sees
// to that.
void TSleepForm::RepaintPages() {
  for (QWidget* w : {static_cast<QWidget*>(TimelineBox), static_cast<QWidget*>(CircadianBox),
                     static_cast<QWidget*>(PhaseBox)})
    w->update();
}

// The numbers are the order in which the constructor adds the tabs: 0 Timeline, 1 Circadian, 3
// Alertness, 4 Distribution. focusNextPrevChild, FormShow, EndPicking and the day buttons rely on
// the same order. The model is renewed first if the log has changed or no model exists, so the
// page that comes up draws from current values.
void TSleepForm::PageChanged(int index) {
  TSleepClass* log = Sleep();
  if (log && (log->Modified || TData.empty())) ComputeSleepModelNow();
  TimelineBox->setContextMenuPolicy(index == 0 ? Qt::CustomContextMenu : Qt::NoContextMenu);
  if (index == 4) FillDistribution();
  if (index == 3) ShowAlertnessPage();
}

// A negative day stands for an open end of the range; PaintCircadian then takes the first or the
// last day of the log.
void TSleepForm::ShowRangeCaptions() {
  FromLabel->setText(Settings.From < 0 ? "From the first day"
                                       : Q("From: " + FormatDateTime("mmm d, yyyy", DayToDate(Settings.From))));
  ToLabel->setText(Settings.To < 0 ? "To the last day"
                                   : Q("To: " + FormatDateTime("mmm d, yyyy", DayToDate(Settings.To))));
}

// ---- mouse and selection ----

void TSleepForm::TimelineMouseDown(int x, int y, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  // The order of the cases decides what a click means: with Shift or Ctrl it opens the propensity
  // window, then it ends the consolidated view, then it answers a day pick, then it selects a
  // block, and last it starts or finishes a new block. Each case returns, so one click does one
  // thing.
  TSleepClass* log = Sleep();
  if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier)) {
    if (TData.empty()) ComputeSleepModelNow();
    OpenPropensity(Geo.DayAt(y));
    return;
  }
  // The consolidated view shows joined blocks that are not stored as such in the log. A click
  // there just goes back to the stored blocks, and the next click can select one.
  if (Consolidate) {
    Consolidate = false;
    for (QToolButton* b : ConsolidateButtons) b->setChecked(false);
    RepaintPages();
    return;
  }
  // Comes before the test for the graph area, so a click on the date label beside a row picks that
  // day as well.
  if (Picking) {
    (Picking == 1 ? Settings.From : Settings.To) = Geo.DayAt(y);
    EndPicking();
    return;
  }
  if (!Geo.Inside(x, y) || !log) return;
  const std::int32_t day = Geo.DayAt(y);
  const double hour = Geo.HourAt(x);
  // A block under the mouse is selected, also while another is half entered (the entry goes on).
  const TBlockFound found = log->FindBlockAt(day, hour, false);
  if (found.Found) {
    // The whole part of a block's start is its day and the fraction its time: 12.9375 is day 12 at
    // 22:30. The day is taken from the block and not from the clicked row, because a block that
    // runs past midnight is also drawn on the next row. The start is compared as a float, since
    // the exact comparison would fail against a value of higher precision.
    const std::int32_t d = WholePart<std::int32_t>(found.Start);
    for (std::int32_t b = 1; !log->NoSuchDay(d) && b <= log->BlockCount(d); ++b)
      if (log->Days[std::size_t(d - 1)][std::size_t(b - 1)].Start == float(found.Start)) Selection = {d, b};
    RepaintPages();
    return;
  }
  // The other buttons can select a block but do not start one, so a right click on an empty place
  // just opens the menu.
  if (button != Qt::LeftButton) return;
  // A new block takes two clicks. AddDay 0 means that none is being entered; the first click
  // stores the day, the hour and the mouse position, and the timer makes a mark blink there until
  // the second click.
  if (AddDay == 0) {
    AddDay = day;
    AddHour = hour;
    AddX = x;
    AddingTimer.start();
    return;
  }
  // Remembered because the new block may add days to the log, and only then does the scroll bar
  // need another range.
  const std::int32_t before = log->DayCount();
  // When the two clicks do not give a block, the entry is dropped with a beep, and the user starts
  // again from the first click.
  if (!AddClickedBlock(*log, AddDay, AddHour, day, hour)) {
    CancelAdding();
    return;
  }
  AddingTimer.stop();
  AddDay = 0;
  TimelineBox->setCursor(Qt::CrossCursor);
  if (log->DayCount() != before) RefreshScrollRange();
  RepaintPages();
}

void TSleepForm::AddingTick() {
  Blink = !Blink;
  TimelineBox->update();
}

void TSleepForm::CancelAdding() {
  Beep();
  TimelineBox->setCursor(Qt::CrossCursor);
  AddingTimer.stop();
  AddDay = 0;
  TimelineBox->update();
}

void TSleepForm::TimelineMouseMove(int x, int y) {
  TSleepClass* log = Sleep();
  if (!Geo.Inside(x, y) || !log) return;
  const std::int32_t day = Geo.DayAt(y);
  const double hour = Geo.HourAt(x);
  StatusText = Clock(hour) + " on " + DayDateText(day);
  // The search follows the Consolidate flag, so the length told is that of the block as it is
  // drawn. Start and end are in days: a difference of 0.3125 is 7.5 hours. With Trace on, the
  // selection follows the mouse, and the data panel with it.
  const TBlockFound found = log->FindBlockAt(day, hour, Consolidate);
  if (found.Found) {
    StatusText += " (length=" + Clock((found.End - found.Start) * 24) + ")";
    if (Trace) {
      const std::int32_t d = WholePart<std::int32_t>(found.Start);
      for (std::int32_t b = 1; !log->NoSuchDay(d) && b <= log->BlockCount(d); ++b)
        if (log->Days[std::size_t(d - 1)][std::size_t(b - 1)].Start == float(found.Start)) Selection = {d, b};
    }
  }
  TimelineBox->update();
}

// The callers have already stored the picked day or -1. A day outside the log is turned into -1,
// the open end: with a first day of 40, picking day 35 gives "From the first day". This must come
// before the captions are shown and the range is written, so that both get the corrected values.
void TSleepForm::EndPicking() {
  TSleepClass* log = Sleep();
  Pages->setCurrentIndex(1);
  Picking = 0;
  TimelineBox->setCursor(Qt::CrossCursor);
  if (log && Settings.From < log->FirstDay) Settings.From = -1;
  if (log && Settings.To > log->DayCount()) Settings.To = -1;
  ShowRangeCaptions();
  WriteSleepRange(Settings);
  CircadianBox->update();
}

void TSleepForm::StepSelection(bool forward) {
  TSleepClass* log = Sleep();
  if (!log || log->DayCount() == 0) return;
  const auto firstBlock = [&] {
    TBlockCursor c = log->StepBlock(true, 0, 0);
    // A result with a day but block 0 names no block yet, so one more step from that day looks for
    // its first one.
    return c.Block == 0 && c.Day > 0 ? log->StepBlock(true, c.Day, 0) : c;
  };
  const auto lastBlock = [&] {
    // Goes back over days without blocks. If none is found, the empty cursor is caught by the last
    // NoSuchBlock test below, and the selection stays as it was.
    for (std::int32_t d = log->DayCount(); d >= std::max(log->FirstDay, 1); --d)
      if (log->BlockCount(d) > 0) return TBlockCursor{d, log->BlockCount(d)};
    return TBlockCursor{};
  };
  TBlockCursor c;
  if (Selection.Block == 0 || log->NoSuchBlock(Selection.Day, Selection.Block)) {
    // Without a valid selection, Next begins at the last block, near which the window opens, and
    // Previous begins at the first.
    c = forward ? lastBlock() : firstBlock();
  } else {
    c = log->StepBlock(forward, Selection.Day, Selection.Block);
    // Past either end the selection wraps round.
    if (log->NoSuchBlock(c.Day, c.Block)) c = forward ? firstBlock() : lastBlock();
  }
  if (log->NoSuchBlock(c.Day, c.Block)) return;
  Selection = {c.Day, c.Block};
  // The view moves only when the new selection lies outside it. With top day 100 and 30 rows, the
  // rows end at 129; selecting day 130 makes 102 the top day, which leaves one row below the
  // selection. Going up, the selected day becomes the top row.
  if (Selection.Day > Geo.TopDay + Geo.R - 1)
    SetTopDay(Selection.Day - Geo.R + 2);
  else if (Selection.Day < Geo.TopDay)
    SetTopDay(Selection.Day);
  RepaintPages();
}

void TSleepForm::ToggleFlag(bool awakening) {
  TSleepClass* log = Sleep();
  if (!log || log->NoSuchBlock(Selection.Day, Selection.Block)) return;
  TTimeBlock& b = log->Days[std::size_t(Selection.Day - 1)][std::size_t(Selection.Block - 1)];
  std::uint8_t& flag = awakening ? b.NaturalAwakening : b.NaturalRetirement;
  // Any value other than 0 counts as natural and turns to 0, and 0 turns to 0xFF. Setting Modified
  // is what makes hideEvent save the log and PageChanged compute the model again.
  flag = flag == 0 ? 0xFF : 0;
  log->Modified = true;
  RepaintPages();
}

void TSleepForm::DeleteSelectedBlock() {
  TSleepClass* log = Sleep();
  if (!log || log->NoSuchBlock(Selection.Day, Selection.Block)) return;
  const TTimeBlock& b = log->Days[std::size_t(Selection.Day - 1)][std::size_t(Selection.Block - 1)];
  if (AskYesNoCancel("Delete selected block?\r\nDate=" + DayDateText(Selection.Day) + "\r\nStart=" +
                     Clock(HourOfDay(b.Start))) != mrYes)
    return;
  log->DeleteBlock(Selection.Day, Selection.Block);
  // The selection is a position and not a block. If it were kept, it could name the block that
  // moved into the deleted one's place.
  Selection = {};
  RepaintPages();
}

// Ends one thing at a time: a half-entered block first, then a day pick, and the window itself
// only when neither is going on. A pick ended this way leaves that end of the range open.
void TSleepForm::CloseCommand() {
  if (AddDay != 0) {
    CancelAdding();
    return;
  }
  if (Picking) {
    (Picking == 1 ? Settings.From : Settings.To) = -1;
    EndPicking();
    return;
  }
  // Calls the base class by name, because the window's own reject leads back to this method and
  // would never end.
  QDialog::reject();
}

// ---- commands ----

void TSleepForm::Save() {
  TSleepClass* log = Sleep();
  if (log && CurrentAccessLevel() != alReadOnly) log->SaveToFile(SleepTimelinePath);
}

void TSleepForm::SaveAs() {
  TSleepClass* log = Sleep();
  if (!log) return;
  const auto choose = ChooseSaveAsFile ? ChooseSaveAsFile : [](const std::string& folder, const std::string& proposed) {
    return ChooseFileAt(JoinPath(folder, ExtractFileName(proposed)), true, "*.tim");
  };
  std::string name = choose(SleepFolder(), SleepTimelinePath);
  if (name.empty()) return;
  // The extension is settled before the question about replacing, so the question is about the
  // file that will really be written.
  name = ChangeFileExt(name, ".tim");
  if (!ConfirmReplaceFile(name, SleepTimelinePath, "sleep data file")) return;
  // From here on Save and the saving at hide write to the new file too.
  SleepTimelinePath = name;
  log->SaveToFile(SleepTimelinePath);
  setWindowTitle(Q("Sleep schedule [" + SleepTimelinePath + "]"));
}

void TSleepForm::ImportTimelineFile() {
  const auto choose = ChooseImportFile ? ChooseImportFile : [](const std::string& folder, const std::string& proposed) {
    return ChooseFileWithFilter(folder, ExtractFileName(proposed), "Time block file|*.tim", {}, true);
  };
  const std::string chosen = choose(SleepFolder(), SleepTimelinePath);
  // Nothing chosen: the sleep log stays as it was.
  if (chosen.empty()) return;
  // The file is loaded into a new log first. If loading throws, the present log has not been
  // touched.
  auto imported = std::make_unique<TSleepClass>();
  imported->LoadFromFile(chosen);
  // The imported log goes where Sleep() looks, so that all pages see it at once.
  if (SleepTimeline)
    SleepTimeline = std::move(imported);
  else
    ownSleep_ = std::move(imported);
  Selection = {};
  Info = Trace = false;
  for (QToolButton* b : {InfoBtn, TraceBtn}) b->setChecked(false);
  // The caption names the file that Save writes to.
  const auto showPath = [this] { setWindowTitle(Q("Sleep schedule [" + SleepTimelinePath + "]")); };
  showPath();
  // TData still describes the replaced log until this has run.
  ComputeSleepModelNow();
  ScrollToEnd();
  RepaintPages();
  // After an import the log's file is "sleep.tim" if that was the file chosen, or if the user
  // agreed to replace it and the copy succeeded. If the user declines or the copy fails, it is the
  // chosen file. Later saves therefore go to a file that holds the imported log.
  const std::string home = JoinPath(SleepFolder(), "sleep.tim");
  // Declining keeps "sleep.tim" as it is: the imported log then stays with its own file.
  if (chosen == home || (AskReplaceFile(home, chosen, "Noctaris file", true, false, true) == mrYes && CopyFileTo(chosen, home)))
    SleepTimelinePath = home;
  else
    SleepTimelinePath = chosen;
  showPath();
}

void TSleepForm::GoToDay() {
  TDateTime date = DayToDate(Geo.TopDay);
  if (!GetDate(date)) return;
  try {
    // The lower limit is the one RefreshScrollRange uses: with a first day of 40, an earlier date
    // leads to day 33. If the date cannot be turned into a day number, the view stays where it is.
    SetTopDay(std::max<std::int32_t>(DayNumber(date), std::max(FirstVisibleDay() - 7, 1)));
  } catch (const std::exception&) {
  }
  RefreshScrollRange();
}

void TSleepForm::TestForOverlaps() {
  const std::string folder = CollectionIsOpen() ? TheCollection().ReportsFolder() : SleepFolder();
  const std::string path = JoinPath(folder, "sleepoverlaps.txt");
  try {
    // A result of zero or less ends the command without a message; the question about the report
    // is asked only when there is something to read.
    if (WriteOverlapReport(Sleep(), LearningTimeline.get(), path, Now()) <= 0) return;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot write the overlap report\r\n" + path, &e);
    return;
  }
  if (AskYesNoCancel("Some blocks overlap\r\nDo you want to see the report?") == mrYes) ShellOpenFile(path);
}

void TSleepForm::MailData() {
  if (!CollectionIsOpen()) {
    ShowInformation("Open a collection first");
    return;
  }
  // A log never saved has no file yet: the shown log is what goes out.
  std::error_code ec;
  // With an error code, exists does not throw; a path that cannot be checked counts as a missing
  // file, and the log is saved.
  if (!std::filesystem::exists(SleepTimelinePath, ec)) Save();
  MailSleepFiles(TheCollection(), SleepTimelinePath, Settings.User, Now());
}

void TSleepForm::ShowAlertnessPage() {
  MinLengthE->setText(Q(FormatFloat("0.#", MinimumSleep)));
  TSleepClass* log = Sleep();
  if (log) ComputeSleepModel(log);
  // Emptied first, so that without a collection, or after a failed analysis, the page shows no
  // cases rather than those of an earlier run. The steps below run on the empty result as well.
  // The line is fitted before the graph is filled and the formula is written, because both use
  // Slope and Intercept.
  Homeostatic = {};
  if (CollectionIsOpen() && log) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
      Homeostatic = AnalyseHomeostaticDecline(TheCollection(), *log, MinimumSleep, {});
    } catch (const std::exception& e) {
      ShowErrorWithException("Cannot compute homeostatic alertness decay", &e);
    }
    QApplication::restoreOverrideCursor();
  }
  FitHomeostaticDecline(Homeostatic, Slope, Intercept);
  FillAlertnessGraph(Homeostatic, Slope, Intercept, Graph);
  CasesLabel->setText(Q("   Repetition Cases: " + std::to_string(Homeostatic.Cases)));
  FormulaLabel->setText(Q(AlertnessFormulaText(Slope, Intercept)));
  AlertnessBox->update();
}

void TSleepForm::SaveAlertnessFile() {
  TSleepClass* log = Sleep();
  if (!CollectionIsOpen() || !log) {
    ShowInformation("Open a collection first");
    return;
  }
  const std::string path = JoinPath(SleepFolder(), "HomeostaticDeclineInAlertness.csv");
  ComputeSleepModel(log);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    // The same analysis as on the page, but with a path, which makes it write the table. The wait
    // cursor is taken away before a message or the file is shown.
    Homeostatic = AnalyseHomeostaticDecline(TheCollection(), *log, MinimumSleep, path);
  } catch (const std::exception& e) {
    QApplication::restoreOverrideCursor();
    ShowErrorWithException("Cannot write " + path, &e);
    return;
  }
  QApplication::restoreOverrideCursor();
  ShellOpenFile(path);
}

void TSleepForm::FillDistribution() {
  if (TSleepClass* log = Sleep()) FillLengthDistribution(*log, Graph);
  DistributionBox->update();
}

void TSleepForm::OpenPropensity(std::int32_t day) {
  TSleepClass* log = Sleep();
  if (!log) return;
  if (TData.empty()) ComputeSleepModelNow();
  // A day is as wide as the timeline's graph, as far as three fit on the screen.
  const QRect screen = TimelineBox->screen() ? TimelineBox->screen()->availableGeometry() : QRect(0, 0, 1200, 800);
  // With a screen 1200 wide and a graph 700 wide, a day gets 400 pixels and the three days fill
  // the screen. A day never gets less than 60.
  const int w = std::max(60, std::min(Geo.W, screen.width() / 3));
  TSleepGraph graph(*log, day, w, this);
  graph.OnBeep = OnBeep;
  // The window stands on the day's row with its middle day over the graph.
  const QPoint row = TimelineBox->mapToGlobal(QPoint(20, Geo.RowTop(day)));
  int height = graph.height();
  int top = row.y() - height;
  // If the window does not fit above the row, it is made lower and starts at the top of the
  // screen. For a row at 250 and a height of 360 on a screen starting at 0, the height becomes
  // 250. It is not made lower than 80, even if it then covers the row.
  if (top < screen.top()) {
    height = std::max(row.y() - screen.top(), 80);
    top = screen.top();
  }
  // Moving left by one day's width puts the middle day over the timeline's graph. The upper limit
  // is held at or above the left edge, because std::clamp needs its limits in order, even when
  // three days are wider than the screen.
  const int left = std::clamp(row.x() - w, screen.left(), std::max(screen.left(), screen.right() - 3 * w));
  graph.setGeometry(left, top, 3 * w, height);
  graph.exec();
}

// ---- painting the timeline ----

void TSleepForm::PaintBlock(QPainter& p, const TTimeBlock& b, std::int32_t day, QColor c) {
  const int y = Geo.RowTop(day);
  QColor s = c, e = c;
  // Red and yellow, used for learning blocks and the selected block, are drawn plain. Other blocks
  // carry their flags in the colour: a delayed retirement makes the start black and a forced
  // awakening makes the end magenta, with a gradient between them.
  if (c != Qt::red && c != Qt::yellow) {
    e = b.NaturalAwakening != 0 ? c : QColor(Qt::magenta);
    s = b.NaturalRetirement != 0 ? c : QColor(Qt::black);
  }
  const auto part = [&](int x1, int x2, int top, QColor from, QColor to) {
    if (top < 0 || top > Geo.G + 15) return;
    p.setPen(QPen(Qt::black, 1));
    // A block too short for one pixel of width still gets a line, so it does not vanish from the
    // row.
    if (x2 <= x1) {
      p.setPen(QPen(from, 1));
      p.drawLine(x1, top + 1, x1, top + Geo.rh - 1);
      return;
    }
    if (from == to) {
      p.setBrush(from);
    } else {
      QLinearGradient g(x1, 0, x2, 0);
      g.setColorAt(0, from);
      g.setColorAt(1, to);
      p.setBrush(g);
    }
    p.drawRect(x1, top + 1, x2 - x1, Geo.rh - 2);
  };
  const int x1 = Geo.HourX(HourOfDay(b.Start)), x2 = Geo.HourX(HourOfDay(b.End));
  // A block that ends at an earlier hour than it starts has passed midnight. One from 23:00 to
  // 7:00 is drawn from 23 to the right edge of its own row and from the left edge to 7 on the
  // next. If the ends differ in colour, both parts meet in blue at midnight, and the second part
  // is left out when its row lies below the view.
  if (x2 >= x1) {
    part(x1, x2, y, s, e);
  } else {
    const QColor m = s == e ? s : QColor(Qt::blue);
    part(x1, 20 + Geo.W, y, s, m);
    if (day + 1 <= Geo.TopDay + Geo.R - 1) part(20, x2, y + Geo.rh, m, e);
  }
}

std::string TSleepForm::BlockDataText() const {
  const TSleepClass* log = Sleep();
  if (!log || log->NoSuchBlock(Selection.Day, Selection.Block)) return {};
  const std::int32_t d = Selection.Day;
  try {
    const TTimeBlock& b = log->Days[std::size_t(d - 1)][std::size_t(Selection.Block - 1)];
    // The day is counted from the first day of the log, so that day is shown as 1, unlike the day
    // numbers beside the rows. The date uses the plain day number.
    std::string t = "BLOCK DATA\r\nDay=" + std::to_string(d - log->FirstDay + 1) + "\r\nDate=" + DayDateText(d) +
                    "\r\nBlock=[" + Clock(HourOfDay(b.Start)) + " - " + Clock(HourOfDay(b.End)) + "]\r\nLength=" +
                    Clock((double(b.End) - double(b.Start)) * 24) + "\r\n";
    double r1, w1, r2, w2;
    OptimumHours(d, r1, w1);
    OptimumHours(d + 1, r2, w2);
    // A negative hour means that there is none for that day. The optimum part needs both today and
    // tomorrow, so it is left out when any of the four hours is missing.
    if (r1 >= 0 && w1 >= 0 && r2 >= 0 && w2 >= 0) {
      t += "\r\nOPTIMUM HOURS\r\nToday=[" + Clock(r1) + " - " + Clock(w1) + "]\r\nTomorrow=[" + Clock(r2) + " - " +
           Clock(w2) + "]";
      double a = r1, b1 = w1, c = r2, e = w2;
      WrapHourPair(a, b1);
      WrapHourPair(c, e);
      const double today = NormalizeHour(b1 - a), tomorrow = NormalizeHour(e - c);
      t += "\r\nSleep length=" + Clock(today);
      // 1/720 of an hour is five seconds. Tomorrow's length is added only when it differs from
      // today's by more than that.
      if (std::fabs(today - tomorrow) > 1.0 / 720) t += " -> " + Clock(tomorrow);
      if (const TSleepDayModel* m = ModelDay(d)) t += "\r\nShift=" + Clock(m->Drift);
    }
    return t;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot get block data on Day #" + std::to_string(d), &e);
    return {};
  }
}

void TSleepForm::PaintTimeline(QPainter& p) {
  const QSize size = TimelineBox->size();
  p.fillRect(QRect(QPoint(0, 0), size), palette().color(QPalette::Button));
  p.setPen(QPen(Qt::blue, 1));
  p.setBrush(Qt::white);
  p.drawRect(20, 15, Geo.W, Geo.G);
  p.setFont(SampleFont(7));
  const QFontMetrics fm(p.font());
  for (int i = 0; i <= 24; ++i) {
    const int x = 20 + RoundNearest(double(Geo.W) / 24 * i);
    p.setPen(QPen(kMoneyGreen, 1));
    if (i > 0) p.drawLine(x, 16, x, Geo.G + 14);
    p.setPen(Qt::black);
    const QString label = QString::number(i);
    p.drawText(x - fm.horizontalAdvance(label) / 2, 13 - fm.height() + fm.ascent(), label);
  }
  const TSleepClass* log = Sleep();
  const TSleepClass* learning = LearningTimeline.get();
  p.setFont(SampleFont(6));
  const QFontMetrics small(p.font());
  std::array<QPoint, 3> previous{};
  std::array<bool, 3> has{};
  TSleepForm* self = const_cast<TSleepForm*>(this);
  // With Info on and nothing selected, the first block of the top day is selected, so that the
  // panel has a block to describe.
  if (Info && Selection.Block == 0 && log && !log->NoSuchDay(Geo.TopDay) && log->BlockCount(Geo.TopDay) > 0)
    self->Selection = {Geo.TopDay, 1};
  const bool modelled = !TData.empty();
  bool panelDrawn = false;
  TWrongHourReportOnce once;
  // Starts one row above the top day, because a block begun on that evening continues on the top
  // row. Within a row the order is learning, sleep, selection and then the approximations, so the
  // later ones lie on top.
  for (std::int32_t d = Geo.TopDay - 1; d <= Geo.TopDay + Geo.R - 1; ++d) {
    if (d < 1) continue;
    const int y = Geo.RowTop(d);
    // The row above the top day shows as far as it lies on the box, as its blocks do.
    const bool visible = y >= 0;
    if (visible) {
      // The Info panel takes the place of the day labels, so they are not drawn under it.
      if (!Info) {
        const double minutes = learning ? learning->GetUseTime(d) : 0;
        const std::string label = std::to_string(d) + ". " + FormatDateTime("mmm dd, yyyy, ddd", DayToDate(d)) +
                                  ": " + FormatFloat("0.#", minutes) + " min.";
        p.setPen(Qt::black);
        p.drawText(Geo.W + 35, y + 2 + small.ascent(), Q(label));
      }
      p.setPen(QPen(kGrey, 1));
      p.drawLine(20, y + Geo.rh, Geo.W + 20, y + Geo.rh);
    }
    if (learning && !learning->NoSuchDay(d))
      for (const TTimeBlock& b : learning->Days[std::size_t(d - 1)]) PaintBlock(p, b, d, Qt::red);
    if (log && !log->NoSuchDay(d)) {
      const TSleepDay blocks = Consolidate ? log->ConsolidateBlocks(d, sleep_model::JoinGap) : log->Days[std::size_t(d - 1)];
      for (const TTimeBlock& b : blocks) PaintBlock(p, b, d, Qt::blue);
      // The selection is drawn from the stored block even in the consolidated view, so it may
      // cover just a part of a joined block.
      if (Selection.Day == d && !log->NoSuchBlock(d, Selection.Block))
        PaintBlock(p, log->Days[std::size_t(d - 1)][std::size_t(Selection.Block - 1)], d, Qt::yellow);
    }
    if (Approximations && visible && modelled) {
      double r = -1, w = -1;
      OptimumHours(d, r, w);
      const TSleepDayModel* m = ModelDay(d);
      const double values[3] = {w, r, m ? m->Mid : -1};
      const QPen pens[3] = {QPen(Qt::red, 4), QPen(Qt::blue, 4), QPen(Qt::yellow, 3)};
      for (int k = 0; k < 3; ++k) {
        if (values[k] < 0) continue;
        const QPoint pt(Geo.HourX(values[k]), y + RoundNearest(Geo.rh * 0.5001));
        // Each curve joins a day to the last one that had a value, unless the point jumps by half
        // the width or more. On a graph 480 wide, going from 23.5 to 0.5 is a jump of 460 pixels:
        // the curve has passed midnight, and a line would cross the whole graph.
        if (has[std::size_t(k)] && std::abs(pt.x() - previous[std::size_t(k)].x()) < Geo.W / 2) {
          p.setPen(pens[k]);
          p.drawLine(previous[std::size_t(k)], pt);
        }
        previous[std::size_t(k)] = pt;
        has[std::size_t(k)] = true;
      }
      // The yellow disc marks mid-sleep and the cyan one the hour twelve hours later, brought back
      // into the day: a middle of 15 gives 3.
      if (m && m->Mid >= 0) {
        p.setPen(QPen(Qt::red, 2));
        p.setBrush(Qt::yellow);
        p.drawEllipse(QPoint(Geo.HourX(m->Mid), y + RoundNearest(Geo.rh * 0.5001)), 7, 7);
        p.setBrush(Qt::cyan);
        p.drawEllipse(QPoint(Geo.HourX(NormalizeHour(m->Mid + 12)), y + RoundNearest(Geo.rh * 0.5001)), 7, 7);
      }
      if (Info && m) {
        for (const auto& [hour, colour] : {std::pair{m->Retire, QColor(Qt::green)}, std::pair{m->Wake, QColor(Qt::yellow)}})
          if (hour >= 0) {
            p.setPen(QPen(colour, 4));
            const int x = Geo.HourX(hour);
            p.drawLine(x, y, x, y + Geo.rh);
          }
      }
    }
    if (visible && Info && !panelDrawn) panelDrawn = true;
  }
  if (Info || (Trace && Selection.Block > 0)) {
    // With Trace alone, the day labels have already been drawn here, so the area is filled before
    // the block data is written over it.
    p.fillRect(QRect(20 + Geo.W + 1, 15, size.width() - Geo.W - 21, Geo.G), palette().color(QPalette::Button));
    p.setPen(Qt::black);
    const QStringList lines = Q(BlockDataText()).split("\r\n");
    int y = 15;
    for (const QString& line : lines) {
      p.drawText(Geo.W + 30, y + small.ascent(), line);
      y += Geo.rh;
    }
  }
  if (AddDay != 0 && Blink) {
    p.setPen(QPen(Qt::blue, 2));
    const int y = Geo.RowTop(AddDay);
    p.drawLine(AddX, y, AddX, y + Geo.rh);
  }
  p.setPen(Qt::black);
  p.setFont(SampleFont(8));
  p.drawText(20, Geo.G + 18 + QFontMetrics(p.font()).ascent(), Q(StatusText));
}

// ---- painting the circadian and phase shift pages ----

void TSleepForm::PaintCircadian(QPainter& p, QSize size) {
  const int PW = size.width(), PH = size.height();
  const auto X = [&](double h) { return RoundNearest(h / 24 * (PW - 80) + 40); };
  // The scale ends at 10 hours: with a height of 460, 10 hours lie at 20, 5 at 220 and 0 at 420. A
  // block of 12 hours is drawn at the top line but enters the average with its full length.
  const auto Y = [&](double l) { return RoundNearest((10 - std::min(l, 10.0)) / 10 * (PH - 60) + 20); };
  const QFontMetrics fm = PaintHourFrame(p, size, palette().color(QPalette::Button));
  const bool clock = AbsoluteBtn->isChecked();
  if (clock)
    p.drawText(X(22), PH - 35 + fm.height() + fm.ascent(), "Clock time");
  else
    p.drawText(X(20), PH - 35 + fm.height() + fm.ascent(), "Hours from arising");
  const TSleepClass* log = Sleep();
  std::array<double, 26> sum{};
  std::array<int, 26> count{};
  int N = 0;
  if (log && !TData.empty() && log->DayCount() > 0) {
    // An open end takes the end of the log. The picked days may be in the wrong order and are then
    // exchanged, and the loop keeps to the days that the log holds.
    std::int32_t from = Settings.From < 1 ? log->FirstDay : Settings.From;
    std::int32_t to = Settings.To < 1 ? log->DayCount() : Settings.To;
    if (from > to) std::swap(from, to);
    TWrongHourReportOnce once;
    for (std::int32_t d = std::max(from, 1); d <= std::min(to, log->DayCount()); ++d) {
      const TSleepDay blocks = Consolidate ? log->ConsolidateBlocks(d, sleep_model::JoinGap) : log->Days[std::size_t(d - 1)];
      const TSleepDayModel* m = ModelDay(d);
      for (const TTimeBlock& b : blocks) {
        const double l = (double(b.End) - double(b.Start)) * 24;
        // By the clock, this is the hour at which the block starts; otherwise it is the hours
        // since the predicted awakening. A start at 23 after waking at 7 gives 16. Without a model
        // for the day nothing is subtracted, and the clock hour is used.
        const double h = NormalizeHour(clock ? HourOfDay(b.Start) : HourOfDay(b.Start) - (m ? m->PredictedWake : 0));
        Dot(p, X(h), Y(l), kSkyBlue, kGrey);
        // There are 25 slots, numbered from 1, and element 0 is not used. Hour 12 gives 12.5 and
        // so slot 13, and the limit keeps an hour of 24 in the last slot.
        const int j = std::min(1 + int(h / 24 * 25), 25);
        sum[std::size_t(j)] += l;
        ++count[std::size_t(j)];
        ++N;
      }
    }
  }
  QPolygon red, blue;
  double S = 0;
  // S is the largest share of blocks that any slot has. The blue curve is scaled to it, so its
  // peak touches the top line; for S = 0.25 and a height of 460, a share of 0.1 lies at 0.6 * 400
  // + 20 = 260. Without blocks S is 0, and the curve runs along the bottom.
  for (int j = 1; j <= 25; ++j) S = std::max(S, N > 0 ? double(count[std::size_t(j)]) / N : 0.0);
  for (int j = 1; j <= 25; ++j) {
    const double average = count[std::size_t(j)] > 0 ? sum[std::size_t(j)] / count[std::size_t(j)] : 0;
    red << QPoint(X(j - 1), Y(average));
    const double share = N > 0 ? double(count[std::size_t(j)]) / N : 0;
    blue << QPoint(X(j - 1), S > 0 ? RoundNearest((S - share) / S * (PH - 60) + 20) : PH - 40);
  }
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Qt::red, 5));
  p.drawPolyline(red);
  p.setPen(QPen(Qt::blue, 5));
  p.drawPolyline(blue);
  // The right margin belongs to the blue curve: each line is labelled with its part of S, so for S
  // = 0.25 the middle line reads 12.5%.
  PaintLevelScale(p, size, fm, 10, "10 hours", Q(FormatFloat("0.#", S * 100) + "%"), [&](int c) {
    return c < 10 ? Q(FormatFloat("0.0", S * 100 * (10 - c) / 10) + "%") : QString();
  });
}

void TSleepForm::PaintPhaseShift(QPainter& p, QSize size) {
  const int PW = size.width(), PH = size.height();
  const auto X = [&](double h) { return RoundNearest(h / 24 * (PW - 80) + 40); };
  const auto Y = [&](double h) { return RoundNearest((24 - h) / 24 * (PH - 60) + 20); };
  const QFontMetrics fm = PaintHourFrame(p, size, palette().color(QPalette::Button));
  p.drawText(X(21), PH - 35 + fm.height() + fm.ascent(), "Waking time");
  struct TSlot {
    double nightStart = 0, nightEnd = 0, napStart = 0, napEnd = 0;
    int nights = 0, naps = 0;
  };
  std::array<TSlot, 16> slotTable{};
  const TSleepClass* log = Sleep();
  if (log && !TData.empty()) {
    TWrongHourReportOnce once;
    for (std::int32_t d = std::max(log->FirstDay, 1); d <= log->DayCount(); ++d) {
      const TSleepDayModel* m = ModelDay(d);
      const double w = m ? m->Wake : -1;
      TSleepDay blocks = log->GetBlocksIn24Hours(d, w);
      if (Consolidate) MergeCloseBlocks(blocks, sleep_model::JoinGap);
      // A day without an observed awakening (-1) keeps its column just left of hour 0, apart from the rest.
      for (const TTimeBlock& b : blocks) {
        const double s = HourOfDay(b.Start), e = HourOfDay(b.End);
        double rs = NormalizeHour(s - w), re = NormalizeHour(e - w);
        double ws = s, we = e;
        WrapHourPair(ws, we);
        const bool shortBlock = std::fabs(we - ws) < 3.2;
        // Days are grouped into 15 slots by waking hour: 7 gives 4.375 and so slot 5. The -1 of a
        // day without an awakening comes to slot 1.
        const std::size_t k = std::size_t(std::clamp(1 + int(w / 24 * 15), 1, 15));
        WrapHourPair(rs, re);
        const double length = (double(b.End) - double(b.Start)) * 24;
        // For the averages, a nap is a block under 2.5 hours that starts 3 to 10 hours after
        // waking, and a night is one over 3.5 hours that starts more than 14 hours after waking.
        // Other blocks get their dots but enter no average.
        if (length < 2.5 && rs > 3 && rs < 10) {
          slotTable[k].napStart += rs;
          slotTable[k].napEnd += re;
          ++slotTable[k].naps;
        } else if (length > 3.5 && rs > 14) {
          slotTable[k].nightStart += rs;
          slotTable[k].nightEnd += re;
          ++slotTable[k].nights;
        }
        if (!ClearStart) Dot(p, X(w), Y(RelativeHours ? NormalizeHour(rs) : s), shortBlock ? kSkyBlue : kNavy, kNavy);
        if (!ClearFinish) Dot(p, X(w), Y(RelativeHours ? NormalizeHour(re) : e), shortBlock ? QColor(Qt::magenta) : QColor(Qt::red), Qt::red);
      }
    }
  }
  // Draws one average over the slots. A slot without values breaks the line, so the next point
  // begins a new one and no line bridges the gap.
  const auto line = [&](auto value, QPen pen, bool normalize) {
    bool had = false;
    QPointF last;
    for (int j = 1; j <= 15; ++j) {
      double v = 0;
      if (!value(slotTable[std::size_t(j)], v)) {
        had = false;
        continue;
      }
      // The slots are spread over the whole width: slot 1 stands at hour 0, slot 8 at 12 and slot
      // 15 at 24. The averages are hours after waking, so the clock view adds the slot's hour: 16
      // hours after waking at 12 is 28, shown as 4.
      const double slotHour = (j - 1) / 14.0 * 24;
      if (normalize) v = NormalizeHour(v);
      if (!RelativeHours) v = NormalizeHour(v + slotHour);
      const QPointF pt(X(slotHour), Y(v));
      // Two points more than ten hours apart on the scale are not joined, as the value has then
      // most likely passed midnight.
      if (had && std::fabs(pt.y() - last.y()) <= double(PH - 60) * 10 / 24) {
        p.setPen(pen);
        p.drawLine(last, pt);
      }
      Dot(p, pt.x(), pt.y(), pen.color(), pen.color());
      last = pt;
      had = true;
    }
  };
  // The count is tested first, so an empty slot never divides by zero; the comma then stores the
  // average and yields true.
  line([](const TSlot& s, double& v) { return s.nights > 0 && (v = s.nightStart / s.nights, true); }, QPen(Qt::blue, 5), false);
  line([](const TSlot& s, double& v) { return s.nights > 0 && (v = s.nightEnd / s.nights, true); }, QPen(Qt::red, 5), true);
  line([](const TSlot& s, double& v) { return s.naps > 0 && (v = s.napEnd / s.naps, true); }, QPen(Qt::magenta, 4), true);
  line([](const TSlot& s, double& v) { return s.naps > 0 && (v = s.napStart / s.naps, true); }, QPen(kSkyBlue, 4), true);
  PaintLevelScale(p, size, fm, 24, RelativeHours ? "24 hours (from arising)" : "24 hours (on the clock)", {}, {});
}

// ---- the sleep propensity window ----

TSleepGraph::TSleepGraph(const TSleepClass& log, std::int32_t center, int dayWidth, QWidget* parent)
    : QDialog(parent), Center(center), DayWidth(std::max(dayWidth, 60)), log_(log) {
  setWindowTitle("Sleep propensity");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  Upper = new TGraphBox(this);
  Upper->setMouseTracking(true);
  Bottom = new TGraphBox(this);
  Bottom->setFixedHeight(40);
  layout->addWidget(Upper, 1);
  layout->addWidget(Bottom);
  Upper->OnPaint = [this](QPainter& p) { PaintUpper(p, Upper->size()); };
  Bottom->OnPaint = [this](QPainter& p) { PaintBottom(p, Bottom->size()); };
  Upper->OnMouseMove = [this](QMouseEvent* e) {
    // The cursor's time and alertness are shown in the lower strip, so a mouse move leaves the
    // costly upper graph unpainted.
    CursorX = RoundNearest(e->position().x());
    Bottom->update();
  };
  auto* menu = new QMenu(this);
  const auto item = [&](const char* text, QKeySequence key, const std::function<void()>& f) {
    QAction* a = menu->addAction(text, this, [f] { f(); });
    a->setShortcut(key);
    addAction(a);
  };
  item("&Next day", QKeySequence(Qt::Key_PageDown), [this] { NextDay(); });
  item("&Previous day", QKeySequence(Qt::Key_PageUp), [this] { PreviousDay(); });
  item("&Close", QKeySequence(Qt::Key_Escape), [this] { close(); });
  Upper->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Upper, &QWidget::customContextMenuRequested, this,
          [this, menu](const QPoint& at) { menu->popup(Upper->mapToGlobal(at)); });
  resize(3 * DayWidth, 360);
}

void TSleepGraph::NextDay() {
  Center = std::uint16_t(Center + 1);
  Upper->update();
  Bottom->update();
}

void TSleepGraph::PreviousDay() {
  // Going back from day 1 gives 0, which PaintUpper turns into 1 again.
  Center = std::uint16_t(Center - 1);
  Upper->update();
  Bottom->update();
}

void TSleepGraph::PaintUpper(QPainter& p, QSize size) {
  p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  if (TData.empty()) return;
  if (Center == 0) Center = 1;
  const int w = DayWidth, H = size.height();
  // The three days are columns, with k = -1, 0 and 1 for the day before, the center day and the
  // day after. At 400 pixels a day, noon of the center day lies at 600. Values from 0 to 1 run
  // from the bottom to the top.
  const auto X = [&](int k, double h) { return RoundNearest((k + 1 + h / 24) * w); };
  const auto Yv = [&](double v) { return RoundNearest((1 - v) * H); };
  // Sleep blocks by their flags.
  for (std::int32_t d = Center - 2; d <= Center + 1; ++d) {
    if (log_.NoSuchDay(d)) continue;
    const int k = d - Center;
    for (const TTimeBlock& b : log_.Days[std::size_t(d - 1)]) {
      const int x1 = X(k, HourOfDay(b.Start));
      // The end is measured from the day on which the block is stored and not as an hour of its
      // own day. A block of day 12 that ends at 13.25 gives 30 hours, so it runs on into the next
      // column.
      const int x2 = X(k, (double(b.End) - d) * 24);
      QColor fill = Qt::blue;
      if (b.NaturalAwakening == 0 && b.NaturalRetirement == 0)
        fill = Qt::red;
      else if (b.NaturalAwakening == 0)
        fill = Qt::magenta;
      else if (b.NaturalRetirement == 0)
        fill = Qt::black;
      p.setPen(QPen(Qt::black, 1));
      p.setBrush(fill);
      p.drawRect(x1, 0, std::max(x2 - x1, 1), H - 1);
      // A block overlapped by an earlier day's longer one shows only up to that block's end.
      if (x2 + 1 < size.width()) p.fillRect(QRect(x2 + 1, 0, size.width() - x2 - 1, H), Qt::white);
    }
  }
  // The predicted sleep band.
  p.setPen(QPen(Qt::cyan, 1));
  // Each state of the band depends on the one before, so it needs a start, which comes from the
  // log at the left edge, and the pixels have to be taken from left to right. At 400 pixels a day,
  // pixel 600 is 1.5 days after the left edge, which is noon of the center day.
  bool asleep = log_.BlockConflict(Center - 1, Center - 1);
  for (int i = 0; i <= 3 * w; ++i) {
    const double t = Center - 1 + double(i) / w;
    const std::int32_t day = std::int32_t(std::floor(t));
    asleep = NextBandState(asleep, SleepPropensity(log_, day, (t - day) * 24));
    if (asleep) p.drawLine(i, RoundNearest(0.6 * H), i, RoundNearest(0.7 * H));
  }
  // Mid-sleep lines.
  const std::int32_t first = std::max(SleepModelFirstDay, 1), last = std::int32_t(TData.size());
  for (int k = -1; k <= 1; ++k) {
    const std::int32_t d = Center + k;
    // A day outside the model uses the nearest day inside it, so TData is not read past its ends.
    const std::int32_t at = std::clamp(d, first, last);
    double g = TData[std::size_t(at - 1)].Mid;
    // c is the middle of the day before, and it stands in when the day has none. If the two differ
    // by more than 8 hours, as 4 and 13 do, the day gets a beep and no line. At the ends of the
    // model the day is compared with itself.
    double c = (d > first && d < last) ? TData[std::size_t(d - 2)].Mid : g;
    if (g < 0 && c >= 0) g = c;
    if (std::fabs(g - c) > 8) {
      if (OnBeep)
        OnBeep();
      else
        QApplication::beep();
      continue;
    }
    p.setPen(QPen(Qt::yellow, 4));
    const int x = X(k, NormalizeHour(g));
    p.drawLine(x, 0, x, H);
  }
  p.setPen(QPen(Qt::magenta, 4));
  for (int i = 0; i <= 3; ++i) p.drawLine(i * w, 0, i * w, H);
  p.setFont(SampleFont(8));
  for (int k = -1; k <= 1; ++k) {
    const QString date = Q(FormatDateTime("mmm dd, yyyy", DayToDate(Center + k)));
    const QRect r = QFontMetrics(p.font()).boundingRect(date).translated((k + 1) * w + 5, H - 18 + QFontMetrics(p.font()).ascent());
    p.fillRect(r, Qt::white);
    p.setPen(Qt::black);
    p.drawText((k + 1) * w + 5, H - 18 + QFontMetrics(p.font()).ascent(), date);
  }
  QPolygon circadian, alert, sleepy;
  // Steps of 0.1 add up with a small error; the tolerance keeps the last point at 72 hours, so the
  // curves reach the right edge.
  for (double h = 0; h <= 72 + 1e-9; h += 0.1) {
    // Hour 72 would otherwise belong to a fourth day. With the limit it counts as hour 24 of the
    // third.
    const std::int32_t d = Center - 1 + std::int32_t(std::min(h, 71.99) / 24);
    const double x = h - (d - (Center - 1)) * 24;
    const int px = RoundNearest(h / 24 * w);
    circadian << QPoint(px, Yv(CircadianPropensity(d, x) + SiestaPropensity(d, x)));
    alert << QPoint(px, Yv(Alertness(log_, d, x)));
    // The red curve is one minus the sleep propensity, the same value that PaintBottom writes as a
    // percentage under the cursor.
    sleepy << QPoint(px, Yv(1 - SleepPropensity(log_, d, x)));
  }
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Qt::cyan, 3));
  p.drawPolyline(circadian);
  p.setPen(QPen(kGreen, 3));
  p.drawPolyline(alert);
  p.setPen(QPen(Qt::red, 10));
  p.drawPolyline(sleepy);
}

void TSleepGraph::PaintBottom(QPainter& p, QSize size) {
  p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  const int w = DayWidth, middle = size.height() / 2;
  p.setFont(SampleFont(7));
  for (int i = 0; i <= 3; ++i) {
    p.setPen(QPen(Qt::magenta, 4));
    p.drawLine(i * w, middle, i * w, size.height());
    // The fourth line closes the third day, and no hours follow it.
    if (i == 3) break;
    for (int j = 1; j <= 23; ++j) {
      const int x = i * w + RoundNearest(double(j) * w / 24);
      p.setPen(Qt::blue);
      p.drawLine(x, middle, x, middle + 5);
      p.drawText(x - 5, middle + 4 + QFontMetrics(p.font()).ascent(), QString::number(j));
    }
  }
  const int x = CursorX;
  p.setPen(Qt::black);
  p.drawLine(x, 0, x, middle);
  // The column gives the day and the rest the hour: at 400 pixels a day, position 500 is column 1
  // with a quarter of the day gone, which is 6 hours into the center day.
  const int k = w > 0 ? x / w : 0;
  const double fraction = w > 0 ? double(x % w) / w : 0;
  std::string text = Clock(fraction * 24);
  if (!TData.empty()) text += " Alertness=" + FormatFloat("0", (1 - SleepPropensity(log_, Center + k - 1, fraction * 24)) * 100) + "%";
  p.drawText(x + 5, 1 + QFontMetrics(p.font()).ascent(), Q(text));
}

void ShowSleepTimeline(QWidget* parent) {
  // The learning block still open is flushed before the window reads the learning timeline. Each
  // call makes a new window, so the setup for the first show runs at each opening.
  if (LearningTimeline) FlushOpenLearningBlock();
  TSleepForm form(parent);
  form.exec();
}
