/*
 * Paints a desktop-like window in two layers: the palette's window colour fills it, and the
 * picture, when one loads, is drawn on top. ShowBackground sets both layers; ShowPicture and
 * SetBackgroundColor each change one and leave the other. The constructor registers the window for
 * BackWindow and the destructor withdraws it.
 */
#include "shell/ui/background_window.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <filesystem>

#include "components/picture_helpers.h"
#include "foundation/pictures.h"
#include "platform/images.h"
#include "platform/images_qt.h"
#include "platform/paths.h"

namespace {
TBack* theBack = nullptr;
}

TBack* BackWindow() { return theBack; }

std::string BackgroundPicturePath() { return ProgramPicturePath(ppBackground); }

TBack::TBack(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnBottomHint) {
  theBack = this;
  setObjectName("Back");
  setWindowTitle("Background");
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_X11NetWmWindowTypeDesktop);
  setFocusPolicy(Qt::NoFocus);
  // It never takes input.
  setEnabled(false);
  ShowBackground();
}

TBack::~TBack() {
  if (theBack == this) theBack = nullptr;
}

// Puts the colour back to the palette's highlight, replacing one set through SetBackgroundColor.
// The Active group is named because this window is disabled and would otherwise answer with its
// disabled colours.
void TBack::ShowBackground() {
  SetBackgroundColor(palette().color(QPalette::Active, QPalette::Highlight));
  ShowPicture(BackgroundPicturePath());
}

// Only the picture: a colour the user chose for the background stays under it.
void TBack::ShowPicture(const std::string& path) {
  picturePath_ = path;
  // The old picture goes first, so a failed load does not leave it on screen under a new path.
  image_ = QImage();
  // The program's picture loader: a file that is no picture is reported once, and the colour stays.
  TPicture picture;
  if (!picturePath_.empty() && LoadImage(picture, picturePath_)) image_ = ToQImage(picture);
  // Keeps the rule that the path is empty exactly when no picture is held.
  if (image_.isNull()) picturePath_.clear();
  update();
}

void TBack::SetBackgroundColor(const QColor& color) {
  QPalette p = palette();
  p.setColor(QPalette::Window, color);
  // The window is disabled, so this is the group its background is painted from.
  p.setColor(QPalette::Disabled, QPalette::Window, color);
  setPalette(p);
  setAutoFillBackground(true);
}

// Without a primary screen the geometry stays as it is.
void TBack::FillWorkArea() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->availableGeometry());
}

// Qt has filled the colour before this runs, so it shows in the margins. A 400 x 300 picture in a
// 1920 x 1080 window becomes 1440 x 1080 and starts at x = 240.
void TBack::paintEvent(QPaintEvent*) {
  if (image_.isNull()) return;
  QPainter painter(this);
  // Centred, stretched and proportional.
  const QSize size = image_.size().scaled(this->size(), Qt::KeepAspectRatio);
  const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, image_);
}
