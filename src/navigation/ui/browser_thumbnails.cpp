// The browser's thumbnail view: every element shown in the element window, its display area captured,
// and the pictures tiled over the browser a row of the set per cell. While the element window flips
// through the elements, a still picture of the screen covers it.
#include <QApplication>
#include <functional>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>
#include <map>

#include "collection/database.h"
#include "foundation/messages.h"
#include "components/ui/web_control.h"
#include "foundation/ui/ui_helpers.h"
#include "foundation/ui/window_placement_ui.h"
#include "navigation/ui/browser.h"

struct TBrowser::TThumbCache {
  std::map<int, QPixmap> images;  // by grid row
  QPixmap canvas;
  bool building = false;
  bool cancelled = false;
};

// The picture area: paints the canvas; a click picks a row, a double click closes the browser.
class TThumbArea : public QWidget {
 public:
  explicit TThumbArea(TBrowser& b) : QWidget(&b), b_(b) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Base));
    if (b_.thumbs_) p.drawPixmap(0, 0, b_.thumbs_->canvas);
  }
  void mousePressEvent(QMouseEvent* e) override {
    const int row = b_.ThumbnailRowAt(int(e->position().x()), int(e->position().y()));
    if (row >= 1 && row <= b_.ElementCount()) b_.SetCurrentRow(row);
  }
  void mouseDoubleClickEvent(QMouseEvent*) override { b_.close(); }
  // The wheel over the pictures scrolls them as over the scroll bar.
  void wheelEvent(QWheelEvent* e) override {
    if (b_.ScrollBar1 && b_.ScrollBar1->isVisible()) QCoreApplication::sendEvent(b_.ScrollBar1, e);
  }

 private:
  TBrowser& b_;
};

namespace {

// Swallows the user's input while an element is being shown (its page may wait in a loop of its own);
// Esc asks to stop. Between the elements the pump holds the input back itself.
class TInputGuard : public QObject {
 public:
  explicit TInputGuard(bool& cancelled) : cancelled_(cancelled) { qApp->installEventFilter(this); }
  ~TInputGuard() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) cancelled_ = true;
        return true;
      case QEvent::KeyRelease:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::Close:
        return true;
      default: return false;
    }
  }

 private:
  bool& cancelled_;
};

// A still picture of the screen over everything while the element window changes under it. It takes no
// input, yet its picture is drawn as it was taken, never washed as a disabled control's.
class TVBrowser : public QWidget {
 public:
  explicit TVBrowser(std::function<void(bool)> showStatusBar)
      : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool),
        showStatusBar_(std::move(showStatusBar)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("VisualBrowser");
  }
  bool ShowCapture() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return false;
    Image1 = screen->grabWindow(0);
    if (Image1.isNull()) return false;
    // The picture stands for the screen: the status bar would show through it.
    if (showStatusBar_) {
      showStatusBar_(false);
      statusBarHidden_ = true;
    }
    setGeometry(screen->geometry());
    show();
    repaint();
    setEnabled(false);
    return true;
  }
  void RestoreStatusBar() {
    if (statusBarHidden_ && showStatusBar_) showStatusBar_(true);
    statusBarHidden_ = false;
  }
  QPixmap Image1;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::yellow);
    p.drawPixmap(0, 0, Image1);
  }

 private:
  std::function<void(bool)> showStatusBar_;
  bool statusBarHidden_ = false;
};

// The element's pages are waited for until they are on screen: a picture taken earlier shows a blank
// page or the element before.
void WaitForPagesDrawn(QWidget& display) {
  QList<QPointer<TWeb>> pages;
  for (TWeb* page : display.findChildren<TWeb*>())
    if (page->isVisible()) pages.append(page);
  for (const QPointer<TWeb>& page : pages)
    if (page) page->WaitUntilDrawn();
}

}  // namespace

bool TBrowser::ThumbnailsShown() const { return Thumbs && Thumbs->isVisible(); }

int TBrowser::ThumbnailRowAt(int x, int y) const {
  if (Thumb.Width <= 0 || Thumb.Height <= 0) return 0;
  return ThumbTop + (y / Thumb.Height) * Thumb.Cols + x / Thumb.Width;
}

void TBrowser::DropThumbnails() {
  if (!thumbs_) return;
  thumbs_->images.clear();
  thumbs_->building = false;
}

void TBrowser::ToggleThumbnails() {
  QWidget* display = links_.ElementDisplay ? links_.ElementDisplay() : nullptr;
  // Offered where the element window's display can be captured.
  if (!display || display->width() <= 0 || display->grab().isNull()) {
    ShowInformation("Thumbnails cannot be made: the element window's display cannot be captured");
    return;
  }
  if (ElementCount() == 0) return;
  if (!Thumbs) {
    Thumbs = new TThumbArea(*this);
    ScrollBar1 = new QScrollBar(Qt::Vertical, this);
    auto* box = static_cast<QVBoxLayout*>(layout());
    auto* row = new QHBoxLayout;
    row->addWidget(Thumbs, 1);
    row->addWidget(ScrollBar1);
    box->addLayout(row, 1);
    connect(ScrollBar1, &QScrollBar::valueChanged, this, [this] { ThumbnailScroll(); });
    // A drag of the thumb, or a click held on the arrows or the track, scrolls once the button is up.
    ScrollBar1->installEventFilter(this);
  }
  if (Grid->isVisible()) {
    Grid->hide();
    Thumbs->show();
    ScrollBar1->hide();
    const int top = Grid->rowAt(0);
    ThumbTop = top >= 0 ? top + 1 : 1;
    QApplication::processEvents();
    BuildThumbnails();
  } else {
    Grid->show();
    Thumbs->hide();
    ScrollBar1->hide();
  }
}

void TBrowser::ThumbnailScroll() {
  if (!ScrollBar1 || (QApplication::mouseButtons() & Qt::LeftButton)) return;
  const int value = ScrollBar1->value();
  if (value == ThumbTop) return;
  ThumbTop = value;
  SetCurrentRow(value);
  BuildThumbnails();
}

void TBrowser::BuildThumbnails() {
  QWidget* display = links_.ElementDisplay ? links_.ElementDisplay() : nullptr;
  if (!display || !Thumbs || !links_.GoToElement) return;
  if (!thumbs_) thumbs_ = std::make_shared<TThumbCache>();
  TThumbCache& cache = *thumbs_;
  if (cache.building) return;
  cache.building = true;
  cache.cancelled = false;
  QPointer<TBrowser> alive(this);
  TVBrowser* still = nullptr;
  try {
    SaveBrowserLayout();
    if (!isMaximized()) {
      still = new TVBrowser(links_.ShowStatusBar);
      if (!still->ShowCapture()) {
        still->close();
        still = nullptr;
      }
    }
    // The browser stays in front of the still picture while it builds: each picture shows as it is made.
    SetWindowZOrder(this, TZOrder::Topmost);
    raise();
    activateWindow();
    Speedbar->setEnabled(false);
    // Every picture is taken at the element window's size in the default layout.
    if (links_.PlaceElementWindowByDefaultLayout) links_.PlaceElementWindowByDefaultLayout();
    const double aspect = display->width() > 0 ? double(display->height()) / display->width() : 0.75;
    const bool fits = ThumbnailLayout(Thumbs->width(), Thumbs->height(), aspect, ElementCount(), Thumb);
    ScrollBar1->setVisible(!fits);
    if (!fits) {
      QSignalBlocker quiet(ScrollBar1);
      ScrollBar1->setRange(1, ElementCount());
      ScrollBar1->setSingleStep(Thumb.Cols);
      ScrollBar1->setPageStep(std::max((Thumb.Rows - 1) * Thumb.Cols, Thumb.Cols + 1));
      ScrollBar1->setValue(ThumbTop);
    }
    cache.canvas = QPixmap(Thumbs->size());
    cache.canvas.fill(palette().color(QPalette::Base));
    TInputGuard guard(cache.cancelled);
    for (int r = 1; r <= Thumb.Rows && alive && ThumbnailsShown(); ++r) {
      for (int c = 1; c <= Thumb.Cols; ++c) {
        const int row = ThumbTop + (r - 1) * Thumb.Cols + (c - 1);
        if (row > ElementCount()) break;
        const std::int32_t e = RowElement(row);
        if (e <= 0 || e > db_.ElementCount() || db_.IsDeleted(e)) continue;
        if (cache.cancelled) {
          Grid->show();
          Thumbs->hide();
          ScrollBar1->hide();
          break;
        }
        auto cached = cache.images.find(row);
        if (cached == cache.images.end()) {
          links_.GoToElement(e);
          // What the showing posted runs now, the user's input and the windows' own posted messages taken
          // out (the element window's autoplay never acts on a picture); then the picture waits for the
          // element's pages to be drawn, and what they posted meanwhile is taken out too.
          ProcessMessagesDeferringInput(0);
          display->repaint();
          if (alive && ThumbnailsShown()) WaitForPagesDrawn(*display);
          if (!alive || !ThumbnailsShown()) break;
          ProcessMessagesDeferringInput(0);
          if (TakeHeldEscape()) cache.cancelled = true;
          if (!alive || !ThumbnailsShown()) break;
          // The capture is shrunk by 30 pixels each way into a picture of the display area's own size: a
          // blank margin stays along its right and bottom edges.
          QPixmap picture(display->size());
          picture.fill(Qt::white);
          {
            QPainter shrunk(&picture);
            shrunk.setRenderHint(QPainter::SmoothPixmapTransform);
            shrunk.drawPixmap(QRect(0, 0, std::max(1, display->width() - 30), std::max(1, display->height() - 30)),
                              display->grab());
          }
          cached = cache.images.emplace(row, picture).first;
        }
        QPainter p(&cache.canvas);
        const QRect frame((c - 1) * Thumb.Width, (r - 1) * Thumb.Height, Thumb.Width, Thumb.Height);
        p.setPen(Qt::blue);
        p.drawRect(frame.adjusted(0, 0, -1, -1));
        p.drawPixmap(frame.adjusted(3, 3, -3, -3), cached->second);
        Thumbs->update();
      }
      if (!alive || !ThumbnailsShown()) break;
      ProcessMessagesDeferringInput(0);
      if (TakeHeldEscape()) cache.cancelled = true;
    }
  } catch (const std::exception& ex) {
    ShowErrorWithException("Cannot build thumbnails", &ex);
  }
  if (still) {
    still->RestoreStatusBar();
    still->close();
  }
  if (!alive) return;
  SetWindowZOrder(this, TZOrder::NotTopmost);
  if (links_.PlaceElementWindowByDefaultLayout) links_.PlaceElementWindowByDefaultLayout();
  Speedbar->setEnabled(true);
  cache.building = false;
  ShowRowElement(CurrentRow(), true);
  if (ScrollBar1->isVisible()) ScrollBar1->setFocus();
}
