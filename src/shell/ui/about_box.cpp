/*
 * Draws the program's picture and icon in code and shows the picture in two places, the start-up
 * splash and the about box. Both ask AboutPicturePath for a picture of the user's first and fall
 * back on DrawProgramPicture when there is none or it cannot be read. In the about box, a picture
 * change runs through LoadPicture, which then fits the window to the new picture. The
 * contributions window opens from the about box. Labels that act as links are served by event
 * filters, since a QLabel has no click signal.
 */
#include "shell/ui/about_box.h"
#include "foundation/ui/ui_helpers.h"
#include "shell/ui/questionnaire_dialog.h"

#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "foundation/messages.h"
#include "foundation/pictures.h"
#include "foundation/system_info.h"
#include "platform/paths.h"
#include "platform/images_qt.h"

namespace {

// The build and the date stand here once; the version title, the two getters and the about box's
// labels all take them from these constants.
constexpr const char* kBuild = "14.04";
constexpr const char* kDate = "Vev 18, 2010";
// The distributor named in the about box.
constexpr const char* kDistributor = "The Korvantis project";

// Set by the TSplash constructor and read by RepaintSplash. It does not own the splash, and a
// QPointer turns null when its object is destroyed.
QPointer<TSplash> shownSplash;

}  // namespace

std::string ProgramVersionTitle() { return std::string("Korvantis 2008 (Build ") + kBuild + ", " + kDate + ")"; }
std::string ProgramBuild() { return kBuild; }
std::string ProgramReleaseDate() { return kDate; }

std::string AboutPicturePath() { return ProgramPicturePath(ppAbout); }

// All positions and sizes are fractions of size, so the picture keeps its composition at other
// sizes. At the default height of 240 the curve is 3 pixels thick and the dots have a radius of 6.
QPixmap DrawProgramPicture(const QSize& size) {
  QPixmap pixmap(size);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, size.height());
  sky.setColorAt(0, QColor(24, 44, 86));
  sky.setColorAt(1, QColor(58, 110, 165));
  p.fillRect(pixmap.rect(), sky);
  // Forgetting curves that rise after each review: the picture of spaced repetition.
  const double w = size.width(), h = size.height();
  const double left = w * 0.08, right = w * 0.92, top = h * 0.18, bottom = h * 0.62;
  // Places of the reviews along the curve's width, 0 at the left end and 1 at the right. The gaps
  // widen from 0.12 to 0.42, as the intervals of spaced repetition do.
  const double reviews[] = {0.0, 0.12, 0.30, 0.58, 1.0};
  QPainterPath curve;
  // Five reviews enclose four intervals, hence the bound i + 1 < 5.
  for (int i = 0; i + 1 < 5; ++i) {
    const double x0 = left + (right - left) * reviews[i], x1 = left + (right - left) * reviews[i + 1];
    // The decay falls from 3.5 to 1.75, 1.17 and 0.875, so later curves sink less: the first ends
    // about 87% of the way down to bottom, the last about 52%.
    const double decay = 3.5 / (i + 1);
    for (int k = 0; k <= 40; ++k) {
      const double t = k / 40.0;
      const double y = top + (bottom - top) * (1 - std::exp(-decay * t)) * 0.9;
      const QPointF pt(x0 + (x1 - x0) * t, y);
      if (i == 0 && k == 0) curve.moveTo(pt);
      else if (k == 0) curve.lineTo(pt.x(), top);
      else curve.lineTo(pt);
    }
    // The vertical stroke back to the top is the review itself; the next interval starts from this
    // point.
    curve.lineTo(x1, top);
  }
  p.setPen(QPen(QColor(255, 214, 90), std::max(2.0, h / 80), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(curve);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 220));
  for (double r : reviews) p.drawEllipse(QPointF(left + (right - left) * r, top), h / 60 + 2, h / 60 + 2);
  QFont title("Sans Serif");
  // Sizes in pixels, not points, keep the text in proportion to the picture whatever the screen's
  // resolution: 38 pixels here at a height of 240.
  title.setPixelSize(int(h * 0.16));
  title.setBold(true);
  p.setFont(title);
  p.setPen(Qt::white);
  p.drawText(QRectF(0, h * 0.64, w, h * 0.2), Qt::AlignCenter, "Korvantis");
  QFont sub("Sans Serif");
  sub.setPixelSize(int(h * 0.065));
  p.setFont(sub);
  p.setPen(QColor(220, 230, 245));
  p.drawText(QRectF(0, h * 0.83, w, h * 0.12), Qt::AlignCenter, "Learn once, remember for life");
  return pixmap;
}

QIcon ProgramIcon() {
  QIcon icon;
  // Each size is drawn on its own instead of scaled from one, and QIcon picks the fitting one when
  // it is asked for a picture.
  for (int side : {16, 32, 64}) {
    QPixmap pixmap(side, side);
    // A new pixmap's contents are undefined, and the area outside the rounded corners is not
    // painted over later, so it must be cleared to transparent first.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(36, 70, 128));
    p.drawRoundedRect(QRectF(0, 0, side, side), side / 6.0, side / 6.0);
    // One forgetting curve lifted by a review.
    QPainterPath curve;
    const double m = side * 0.16, top = side * 0.25, bottom = side * 0.8;
    // The curve sinks from the upper left to the middle, jumps straight up there and then falls
    // more gently to the right edge.
    curve.moveTo(m, top);
    curve.cubicTo(side * 0.3, bottom, side * 0.45, bottom, side * 0.5, side * 0.7);
    curve.lineTo(side * 0.5, top);
    curve.cubicTo(side * 0.62, side * 0.6, side * 0.75, side * 0.62, side - m, side * 0.55);
    // The lower limit keeps the line visible in the smallest icon: 16 / 12 would be 1.33 and
    // becomes 1.5, while 32 / 12 gives 2.67.
    p.setPen(QPen(QColor(255, 214, 90), std::max(1.5, side / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(curve);
    icon.addPixmap(pixmap);
  }
  return icon;
}

// ---- splash ----

namespace {
// A null pixmap means that the file could not be read as a picture; the drawn one then takes its
// place, so the splash is not left empty.
QPixmap SplashPixmap() {
  const std::string path = AboutPicturePath();
  if (!path.empty()) {
    const QPixmap user = QPixmap::fromImage(ReadPictureFile(path));
    if (!user.isNull()) return user;
  }
  return DrawProgramPicture();
}
}  // namespace

TSplash::TSplash() : QSplashScreen(SplashPixmap()) {
  setWindowTitle("Korvantis 2008");
  // A message shown during start-up must come in front of the splash, not behind it.
  setWindowFlag(Qt::WindowStaysOnTopHint, false);
  // The splash is see-through, as the framed about box is not.
  setWindowOpacity(180.0 / 255.0);
  shownSplash = this;
}

// The comparison keeps the end of an older splash from clearing the pointer to a newer one.
TSplash::~TSplash() {
  if (shownSplash == this) shownSplash = nullptr;
}

// repaint() paints before it returns, whereas update() would only queue the work for an event loop
// that may not be running during start-up.
void RepaintSplash() {
  if (shownSplash && shownSplash->isVisible()) shownSplash->repaint();
}

// ---- about box ----

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Korvantis 2008");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  AboutPic = new QLabel(this);
  AboutPic->setAlignment(Qt::AlignCenter);
  layout->addWidget(AboutPic, 1);
  // The two labels and the corner button are children of the picture label and in no layout, so
  // they lie over the picture at fixed places.
  Label1 = new QLabel("Korvantis 2008", AboutPic);
  Label1->setStyleSheet("color: #2040c0; background: transparent; font-weight: bold;");
  Label1->move(8, 6);
  Label2 = new QLabel(QString("Build ") + kBuild, AboutPic);
  Label2->setStyleSheet("color: #f0d020; background: transparent;");
  Label2->move(8, 24);
  // A 4 x 4 corner button only the curious find.
  ContributionsButton = new QToolButton(AboutPic);
  ContributionsButton->setObjectName("ContributionsButton");
  ContributionsButton->setGeometry(0, 0, 4, 4);
  ContributionsButton->setCursor(Qt::CrossCursor);
  ContributionsButton->setAutoRaise(true);
  // Without focus the button cannot be reached with Tab; only a mouse click opens the
  // contributions.
  ContributionsButton->setFocusPolicy(Qt::NoFocus);
  connect(ContributionsButton, &QToolButton::clicked, this, [this] { ContributionsButtonClick(); });

  BottomPanel = new QWidget(this);
  BottomPanel->setAutoFillBackground(true);
  BottomPanel->setStyleSheet("background: white; color: black;");
  auto* bottom = new QGridLayout(BottomPanel);
  Version = new QLabel(QString("Build: ") + kBuild, BottomPanel);
  Date = new QLabel(QString("Date: ") + kDate, BottomPanel);
  ChangePictureLabel = new QLabel("Change picture", BottomPanel);
  ChangePictureLabel->setCursor(Qt::PointingHandCursor);
  ChangePictureLabel->setStyleSheet("color: #1a50b0; text-decoration: underline;");
  ChangePictureLabel->installEventFilter(this);
  Reseller = new QLabel(kDistributor, BottomPanel);
  Reseller->setCursor(Qt::PointingHandCursor);
  QFont link = Reseller->font();
  link.setUnderline(true);  // it opens the contact dialog
  Reseller->setFont(link);
  Reseller->setToolTip("Contact");
  Reseller->installEventFilter(this);
  bottom->addWidget(Version, 0, 0);
  bottom->addWidget(Date, 0, 1, Qt::AlignRight);
  SpeedButton1 = new QToolButton(BottomPanel);
  SpeedButton1->setObjectName("SpeedButton1");
  SpeedButton1->setText("...");
  SpeedButton1->setToolTip("Change picture");
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { ChangePictureLabelClick(); });
  // A click anywhere on the panel changes the picture too.
  BottomPanel->installEventFilter(this);
  auto* change = new QHBoxLayout;
  change->addWidget(ChangePictureLabel);
  change->addWidget(SpeedButton1);
  change->addStretch(1);
  bottom->addLayout(change, 1, 0);
  bottom->addWidget(Reseller, 1, 1, Qt::AlignRight);
  layout->addWidget(BottomPanel);
  // Comes last because sizing the box needs the finished bottom panel: its size hint depends on
  // the widgets laid out above.
  LoadPicture();
}

TAboutBox::~TAboutBox() = default;

// Serves both the first display and each later change of picture. The caption labels go with a
// user's picture, as the drawn one already carries the program's name. The box is resized at the
// end because its size is fixed and would not follow the new picture by itself.
void TAboutBox::LoadPicture() {
  const std::string path = AboutPicturePath();
  QPixmap picture;
  if (!path.empty()) picture = QPixmap::fromImage(ReadPictureFile(path));
  if (picture.isNull()) picture = DrawProgramPicture();
  Label1->setVisible(!path.empty());
  Label2->setVisible(!path.empty());
  AboutPic->setPixmap(picture);
  ResizeAboutBox();
}

// With a frame of 1, the drawn 420 x 240 picture asks for 422 in width and for 242 plus the
// panel's height. A 100 x 50 picture falls under the limits, so the width becomes at least 360.
void TAboutBox::ResizeAboutBox() {
  const QPixmap picture = AboutPic->pixmap();
  const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
  // isVisibleTo asks whether the panel would show once the box does. isVisible would be false
  // while the constructor runs, and the panel's height would be left out.
  const bool bottom = BottomPanel->isVisibleTo(this);
  int width = picture.width() + 2 * frame;
  width = std::max(width, bottom ? 360 : 230);
  // The bottom panel's texts are never cut.
  if (bottom) width = std::max(width, BottomPanel->sizeHint().width());
  int height = picture.height() + 2 * frame + (bottom ? BottomPanel->sizeHint().height() : 0);
  height = std::max(height, bottom ? 140 : 90);
  setFixedSize(width, height);
}

// A false result leaves everything as it was. After a change, path is tested again: when it is
// empty the corner button is hidden for as long as this box exists, and the next box creates its
// own.
void TAboutBox::ChangePictureLabelClick() {
  std::string path = AboutPicturePath();
  if (!ChangeProgramPicture(path, ppAbout)) return;
  LoadPicture();
  // Without a picture of the user's the way to the contributions goes with it.
  if (path.empty()) ContributionsButton->hide();
}

// The window hangs on the box's own parent when there is one, else on the box. It lives on the
// stack, so exec must return before it is destroyed.
void TAboutBox::ContributionsButtonClick() {
  TContributions contributions(parentWidget() ? parentWidget() : this);
  contributions.exec();
}

void TAboutBox::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  QDialog::keyPressEvent(e);
}

// Acts on the release of the button and returns true to end the event there. A plain QLabel passes
// mouse events on to its parent, so without that a click on Reseller would reach BottomPanel and
// start the picture change as well. The same passing on makes clicks on Version and Date count as
// clicks on the panel.
bool TAboutBox::eventFilter(QObject* watched, QEvent* e) {
  if ((watched == ChangePictureLabel || watched == BottomPanel) && e->type() == QEvent::MouseButtonRelease) {
    ChangePictureLabelClick();
    return true;
  }
  if (watched == Reseller && e->type() == QEvent::MouseButtonRelease) {
    ShowAddressDialog();
    return true;
  }
  return QDialog::eventFilter(watched, e);
}

// ---- contributions ----

namespace {
constexpr const char* kContributorsPage = "https://korvantis.org/contributors.htm";
constexpr const char* kCredits =
    "Korvantis is designed and built by its founding engineers.\n\n"
    "The repetition algorithm, the element window, the collection format and the incremental\n"
    "reading tools grew out of years of learners' reports and suggestions.\n\n"
    "Thanks to everyone who tested early builds, reported faults and shared their collections\n"
    "and learning material.";
}  // namespace

TContributions::TContributions(QWidget* parent) : QDialog(parent) {
  setObjectName("TContributions");
  setWindowTitle("Contributions");
  TakeMainWindowFont(this);
  auto* layout = new QVBoxLayout(this);
  Label1 = new QLabel("Contributions to Korvantis", this);
  QFont heading = Label1->font();
  heading.setBold(true);
  heading.setPointSize(heading.pointSize() + 2);
  Label1->setFont(heading);
  layout->addWidget(Label1);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setReadOnly(true);
  Memo1->setPlainText(kCredits);
  layout->addWidget(Memo1, 1);
  Label2 = new QLabel("Contributors of learning material", this);
  Label2->setCursor(Qt::PointingHandCursor);
  Label2->setStyleSheet("color: #1a50b0; text-decoration: underline;");
  Label2->installEventFilter(this);
  layout->addWidget(Label2);
  // The 1 x 1 cancel button: Esc closes the window.
  CancelBtn = new QPushButton(this);
  // The button is in no layout, so it takes no room from the other widgets.
  CancelBtn->setFixedSize(1, 1);
  CancelBtn->setFlat(true);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  resize(480, 300);
}

void TContributions::Label2Click() { OpenURL(kContributorsPage); }

bool TContributions::eventFilter(QObject* watched, QEvent* e) {
  if (watched == Label2 && e->type() == QEvent::MouseButtonRelease) {
    Label2Click();
    return true;
  }
  return QDialog::eventFilter(watched, e);
}

// Returns when the box is closed. Each call builds a new box, so the picture set at that moment is
// the one shown.
void ShowAboutBox(QWidget* parent) {
  TAboutBox box(parent);
  box.exec();
}
