/*
 * Builds the strip of counters, workload bar and hint line and registers itself as the one
 * instance that StatBar() hands out. Texts sent through ShowHintText pass on to ClearHint, which
 * hands over to WMShowElementSummary once the line is empty. The show/hide choice lives outside
 * the window, so it can be stored and read without a bar, but constructing a bar sets it back to
 * "show". Painting of the workload bar and double clicks on the hint line arrive through an event
 * filter.
 */
#include "shell/ui/status_bar_window.h"
#include "foundation/ui/ui_helpers.h"
#include "shell/ui/program_state.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>

#include "collection/database.h"
#include "collection/settings.h"
#include "foundation/downloads.h"
#include "foundation/messages.h"
#include "scheduling/element_data.h"

namespace {
// Does not own the bar: the constructor sets it and the destructor clears it.
TStatBar* theBar = nullptr;
bool statusBarOption = true;

const QColor kHintYellow(0xFF, 0xFF, 0x00);

QLabel* LoweredPanel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setFrameShape(QFrame::Panel);
  label->setFrameShadow(QFrame::Sunken);
  label->setAutoFillBackground(true);
  return label;
}
}  // namespace

TStatBar* StatBar() { return theBar; }

bool StatusBarOption() { return statusBarOption; }

void ResetStatusBarState() { statusBarOption = true; }

void SetStatusBarVisible(bool show) {
  try {
    statusBarOption = show;
    TStatBar* bar = StatBar();
    if (!bar) return;
    // The callback has priority over the collection's setting. At level 0 the bar stays hidden
    // even for show = true, yet StatusBarOption() still returns true, because the choice was
    // stored first.
    const int level = bar->UserLevel ? bar->UserLevel() : CollectionSettings.UserLevel;
    if (show && level != 0) {
      bar->Arrange();
      bar->show();
    } else {
      bar->hide();
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error setting the status bar", &e);
  }
}

TStatBar::TStatBar(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
  theBar = this;
  // The user's choice starts as "show" with each run.
  statusBarOption = true;
  setObjectName("StatBar");
  TakeMainWindowFont(this);
  setWindowTitle("Status");
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_X11NetWmWindowTypeDock);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  StatusPanel = new QFrame(this);
  StatusPanel->setObjectName("StatusPanel");
  outer->addWidget(StatusPanel);
  auto* row = new QHBoxLayout(StatusPanel);
  row->setContentsMargins(1, 1, 1, 1);
  row->setSpacing(2);
  MemorizedLabel = LoweredPanel(StatusPanel, "MemorizedLabel");
  MemorizedLabel->setToolTip(tr("Memorized elements / all elements in the learning process"));
  OutstandingLabel = LoweredPanel(StatusPanel, "OutstandingLabel");
  OutstandingLabel->setToolTip(tr("Outstanding repetitions left today / all of today"));
  OutstandingBar = new QWidget(StatusPanel);
  OutstandingBar->setObjectName("OutstandingBar");
  OutstandingBar->setFixedWidth(120);
  // A plain QWidget draws nothing useful here; the filter turns its paint events into
  // OutstandingBarPaint.
  OutstandingBar->installEventFilter(this);
  HintBar = LoweredPanel(StatusPanel, "HintBar");
  // The line shows hints, web links and element titles: text, never a page.
  HintBar->setTextFormat(Qt::PlainText);
  HintBar->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Ignored width lets the line shrink below its text; otherwise a long hint would raise the
  // minimum width of the whole strip.
  HintBar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  HintBar->installEventFilter(this);
  for (QLabel* l : {MemorizedLabel, OutstandingLabel}) l->setMinimumWidth(90);
  row->addWidget(MemorizedLabel);
  row->addWidget(OutstandingLabel);
  row->addWidget(OutstandingBar);
  row->addWidget(HintBar, 1);
  setFixedHeight(fontMetrics().height() + 8);
}

TStatBar::~TStatBar() {
  // A newer bar may have registered itself meanwhile; its pointer must survive this one's end.
  if (theBar == this) theBar = nullptr;
}

void TStatBar::Arrange() {
  try {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // QRect::bottom() is the last row inside the area, hence the + 1. With rows 0 to 1039 and a
    // height of 24 the top is 1039 + 1 - 24 = 1016, so the strip ends on row 1039.
    setGeometry(area.left(), area.bottom() + 1 - height(), area.width(), height());
  } catch (const std::exception&) {
    ShowError("Cannot resize status bar");
  }
}

void TStatBar::SetCounters(const std::string& memorized, const std::string& outstanding) {
  MemorizedLabel->setText(QString::fromStdString(memorized));
  OutstandingLabel->setText(QString::fromStdString(outstanding));
  // A count that is not 0 sets the bar's font to the size at which it fits its panel.
  if (outstanding != "0")
    if (const int size = FitFontSize(outstanding, OutstandingLabel->width() - 4); size > 0) {
      // The font goes to the strip itself and reaches the labels by inheritance. A size of 0 or
      // less leaves it as it is.
      QFont f = font();
      f.setPointSize(size);
      setFont(f);
    }
  // The parts are computed from the collection while painting, so new counts need a repaint to
  // show.
  OutstandingBar->update();
}

void TStatBar::SetHintText(const QString& text) { HintBar->setText(text); }

std::string TStatBar::HintText() const { return HintBar->text().toStdString(); }

QColor TStatBar::HintColor() const { return HintBar->palette().color(QPalette::Window); }

void TStatBar::ShowHintText(const std::string& text, bool yellow) {
  if (yellow) {
    // Without yellow the colours stay as they are; WMShowElementSummary sets the background anew.
    QPalette p = HintBar->palette();
    p.setColor(QPalette::Window, kHintYellow);
    p.setColor(QPalette::WindowText, Qt::black);
    HintBar->setPalette(p);
  }
  HintBar->setText(QString::fromStdString(text));
  // Has to follow setText, because ClearHint reads the text back from the label.
  ClearHint();
}

void TStatBar::ClearHint() {
  if (BatchMode) return;
  const std::string normal = NormalizedIdleHint(HintText());
  if (normal != HintText()) HintBar->setText(QString::fromStdString(normal));
  if (!normal.empty()) return;
  WMShowElementSummary();
  Throttle.Reset();
}

void TStatBar::WMShowElementSummary() {
  if (BatchMode) return;
  const int level = UserLevel ? UserLevel() : CollectionSettings.UserLevel;
  QPalette p = HintBar->palette();
  if (level == 3) {
    p.setColor(QPalette::Window, Qt::white);
    HintBar->setText(QString::fromStdString(ElementSummaryText()));
  } else {
    p.setColor(QPalette::Window, palette().color(QPalette::Button));
    HintBar->setText(QString());
  }
  HintBar->setPalette(p);
  Throttle.Reset();
}

void TStatBar::DownloadProgress(std::int64_t totalSize, std::int64_t received) {
  // Reports that come before the throttle is due are dropped, not queued.
  if (!Throttle.Due()) return;
  ShowWaitHint(DownloadProgressText(DownloadCaption(), totalSize, received));
}

void TStatBar::DownloadDone() { Throttle.Reset(); }

void TStatBar::HintBarDblClick() {
  if (OnToggleHints) OnToggleHints();
}

void TStatBar::DownloadError(const std::string& address) { ShowError("Download error\r\n" + address); }

void TStatBar::OutstandingBarPaint() {
  QPainter painter(OutstandingBar);
  const int W = OutstandingBar->width(), H = OutstandingBar->height();
  try {
    if (!CollectionIsOpen()) return;
    const TOutstandingBarParts parts = OutstandingBarParts(TheCollection(), W);
    painter.setPen(Qt::black);
    // A QRect made from two points includes both, hence the - 1 at the right edges. With W = 120,
    // M = 30 and L = 80, red covers columns 30 to 79, white 80 to 119 and the last fill 0 to 29.
    if (parts.L > parts.M) painter.fillRect(QRect(QPoint(parts.M, 0), QPoint(parts.L - 1, H - 1)), Qt::red);
    if (W > parts.L) painter.fillRect(QRect(QPoint(std::max(parts.L, 0), 0), QPoint(W - 1, H - 1)), Qt::white);
    if (parts.M > 0)
      painter.fillRect(QRect(QPoint(0, 0), QPoint(parts.M - 1, H - 1)),
                       parts.planned ? QColor(Qt::blue) : palette().color(QPalette::Button));
  } catch (const std::exception&) {
    // A failed paint leaves the bar as it was.
  }
}

bool TStatBar::eventFilter(QObject* watched, QEvent* event) {
  // Painting on the widget is allowed here because its own paint event is being delivered;
  // returning true keeps the widget from handling it again.
  if (watched == OutstandingBar && event->type() == QEvent::Paint) {
    OutstandingBarPaint();
    return true;
  }
  if (watched == HintBar && event->type() == QEvent::MouseButtonDblClick) {
    HintBarDblClick();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}
