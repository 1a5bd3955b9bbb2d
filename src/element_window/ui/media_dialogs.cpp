/*
 * Lets the user mark the stretch of a sound or video to play, scale and crop a picture, and turn
 * clicks on a picture into coordinate text, with one dialog for each. The extracter keeps its
 * range both in StartPos and EndPos and in two text fields, and Test and OK read the fields back
 * first. The scaler copies its bars into Core, recomputes into the output file and shows what was
 * written there. The hit areas editor draws on its own copy of the picture with an inverting pen,
 * so the figures must be erased by a second Redraw before Areas, the mode or the colour changes.
 */
#include "element_window/ui/media_dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "element_window/ui/component_controls.h"
#include "foundation/messages.h"
#include "foundation/ui/ui_helpers.h"
#include "foundation/ui/window_placement_ui.h"
#include "platform/images_qt.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
QImage ToQImage(const TPicture& picture, const std::string& file) {
  // The picture was just written to file; reading it back shows exactly what will be stored.
  return picture.IsNull() ? QImage() : ReadPictureFile(file);
}
// The extracter's scroll bar reaches the first 32 seconds of the media (positions in milliseconds).
constexpr std::int64_t kExtracterScrollLimit = 32000;
}  // namespace

// ---------------------------------------------------------------------------------------------
// the fragment extracter

TExtracter::TExtracter(QWidget* parent, const std::string& file, std::int32_t start, std::int32_t end)
    : QDialog(parent), StartPos(start), EndPos(end) {
  setWindowTitle(tr("Extract a fragment"));
  setObjectName("Extracter");
  TakeMainWindowFont(this);
  auto* grid = new QGridLayout(this);
  Posit = new QLabel(this);
  Posit->setObjectName("Posit");
  ScrollBar1 = new QScrollBar(Qt::Horizontal, this);
  ScrollBar1->setObjectName("ScrollBar1");
  ScrollBar1->setToolTip(tr("Set the track position"));
  PlayBtn = new QPushButton(tr("&Play"), this);
  PauseBtn = new QPushButton(tr("Pa&use"), this);
  StartButton = new QPushButton(tr("&Start"), this);
  EndButton = new QPushButton(tr("&End"), this);
  TestButton = new QPushButton(tr("&Test"), this);
  Button1 = new QPushButton(tr("&Reset"), this);
  Start = new QLineEdit(this);
  Start->setObjectName("Start");
  End_ = new QLineEdit(this);
  End_->setObjectName("End_");
  OK = new QPushButton(tr("OK"), this);
  Cancel = new QPushButton(tr("Cancel"), this);
  OK->setDefault(true);
  grid->addWidget(Posit, 0, 0, 1, 4);
  grid->addWidget(ScrollBar1, 1, 0, 1, 4);
  grid->addWidget(PlayBtn, 2, 0);
  grid->addWidget(PauseBtn, 2, 1);
  grid->addWidget(TestButton, 2, 2);
  grid->addWidget(Button1, 2, 3);
  grid->addWidget(StartButton, 3, 0);
  grid->addWidget(Start, 3, 1);
  grid->addWidget(EndButton, 3, 2);
  grid->addWidget(End_, 3, 3);
  grid->addWidget(OK, 4, 2);
  grid->addWidget(Cancel, 4, 3);
  connect(StartButton, &QPushButton::clicked, this, [this] { StartButtonClick(); });
  connect(EndButton, &QPushButton::clicked, this, [this] { EndButtonClick(); });
  connect(TestButton, &QPushButton::clicked, this, [this] { TestButtonClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(PlayBtn, &QPushButton::clicked, this, [this] {
    MediaPlayer1.Play();
    Timer1.start();
  });
  connect(PauseBtn, &QPushButton::clicked, this, [this] {
    MediaPlayer1.Pause();
    Timer1.stop();
  });
  connect(OK, &QPushButton::clicked, this, [this] { OKClick(); });
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Seeks the player to the bar's value, except while Timer1Timer holds ScrollSync false to move
  // the bar itself.
  connect(ScrollBar1, &QScrollBar::valueChanged, this, [this](int value) {
    if (!ScrollSync || !MediaPlayer1.IsOpen()) return;
    MediaPlayer1.SetPosition(value);
    Posit->setText(Q(ExtractTimeText(value)));
  });
  // Ten updates a second keep the label and the bar close to the playing position.
  Timer1.setInterval(100);
  connect(&Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  // Runs until a player button other than Play is pressed.
  Timer1.start();

  MediaPlayer1.Open(file);
  // The length is asked for after Open. A medium of 5000 ms gives the range 1 to 5000, one of
  // 60000 ms gives 1 to 32000, and a length of 0 still gives the valid range 1 to 1.
  ScrollBar1->setRange(1, int(std::clamp<std::int64_t>(MediaPlayer1.Length(), 1, kExtracterScrollLimit)));
  Start->setText(QString::number(StartPos));
  End_->setText(QString::number(EndPos));
}

// The test play waits for the show event instead of running in the constructor, which leaves the
// caller time to clear PlayOnShow.
void TExtracter::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (PlayOnShow) TestButtonClick();
}

// Both the member and the field take the position, because Test and OK read the field back and
// would otherwise restore the older start.
void TExtracter::StartButtonClick() {
  StartPos = std::int32_t(MediaPlayer1.Position());
  Start->setText(QString::number(StartPos));
}

void TExtracter::EndButtonClick() {
  EndPos = std::int32_t(MediaPlayer1.Position());
  End_->setText(QString::number(EndPos));
}

// Plays the stretch as it is typed now, so an edit of the fields can be heard without closing the
// dialog.
void TExtracter::TestButtonClick() {
  MediaPlayer1.Pause();
  // A wrong field has been reported and keeps its previous value.
  ReadPositions();
  MediaPlayer1.SetRange(StartPos, EndPos);
  MediaPlayer1.Play();
}

// The end field shows the full length while the device gets the range 0 to 0, which lifts the
// limits of an earlier Test. The next Test or OK reads the positions from the fields again.
void TExtracter::Button1Click() {
  Start->setText("0");
  StartPos = 0;
  End_->setText(QString::number(MediaPlayer1.Length()));
  EndPos = 0;
  MediaPlayer1.SetRange(0, 0);
  MediaPlayer1.SetPosition(0);
}

bool TExtracter::ReadPositions() {
  return ReadExtractPositions(Start->text().toStdString(), End_->text().toStdString(), StartPos, EndPos);
}

void TExtracter::OKClick() {
  // A wrong field is reported and keeps its previous value; the dialog closes with OK either way.
  ReadPositions();
  accept();
}

void TExtracter::Timer1Timer() {
  const std::int64_t p = MediaPlayer1.Position();
  Posit->setText(Q(ExtractTimeText(p)));
  // Without the flag the bar would seek the player. At 32050 ms the bar is clamped to 32000, and
  // its signal would pull the playing position back there.
  ScrollSync = false;
  ScrollBar1->setValue(int(p));
  ScrollSync = true;
}

// Accepting and rejecting both end here, so the file is let go whichever way the dialog closes.
// The timer stops first, so no tick asks a closed player for its position.
void TExtracter::done(int r) {
  Timer1.stop();
  MediaPlayer1.Close();
  QDialog::done(r);
}

// ---------------------------------------------------------------------------------------------
// the image scaling dialog

TImgScaler::TImgScaler(QWidget* parent, const std::string& originalFile, const std::string& outputFile)
    : QDialog(parent), OriginalFile(originalFile), OutputFile(outputFile) {
  setWindowTitle(tr("Scale the image"));
  setObjectName("Scaler");
  TakeMainWindowFont(this);
  Original.Load(originalFile);
  auto* grid = new QGridLayout(this);
  // Makes a named bar. The range is set before the value because a new slider ends at 99 and would
  // cut a value of 100.
  auto bar = [this](const char* name, int min, int max, int value) {
    auto* s = new QSlider(Qt::Horizontal, this);
    s->setObjectName(name);
    s->setRange(min, max);
    s->setValue(value);
    return s;
  };
  ScaleBar = bar("ScaleBar", 3, 100, Core.ScaleBar);
  QualityBar = bar("QualityBar", 5, 100, Core.QualityBar);
  SizeBar = bar("SizeBar", 0, 100, 0);
  // This bar only displays the resulting size, so the user cannot move it and it is left out of
  // the connections below.
  SizeBar->setEnabled(false);
  LeftBar = bar("LeftBar", 0, 100, Core.LeftBar);
  RightBar = bar("RightBar", 5, 100, Core.RightBar);
  TopBar = bar("TopBar", 0, 100, Core.TopBar);
  BottomBar = bar("BottomBar", 5, 100, Core.BottomBar);
  Scale = new QLabel(this);
  Scale->setBuddy(ScaleBar);  // its "&S" is the bar's key, not a shown ampersand
  Quality = new QLabel(this);
  Size = new QLabel(this);
  // Hidden until it is placed.
  ScaledImage = new TImageView(this);
  ScaledImage->setObjectName("ScaledImage");
  ScaledImage->hide();
  OriginalBtn = new QPushButton(tr("Original"), this);
  OK = new QPushButton(tr("OK"), this);
  Cancel = new QPushButton(tr("Cancel"), this);
  int row = 0;
  for (auto [label, slider] : {std::pair<QWidget*, QSlider*>{Scale, ScaleBar}, {Quality, QualityBar}, {Size, SizeBar}}) {
    grid->addWidget(label, row, 0);
    grid->addWidget(slider, row++, 1, 1, 2);
  }
  for (auto [text, slider] : {std::pair<const char*, QSlider*>{"Left", LeftBar}, {"Right", RightBar}, {"Top", TopBar},
                              {"Bottom", BottomBar}}) {
    grid->addWidget(new QLabel(tr(text), this), row, 0);
    grid->addWidget(slider, row++, 1, 1, 2);
  }
  grid->addWidget(OriginalBtn, row, 0);
  grid->addWidget(OK, row, 1);
  grid->addWidget(Cancel, row, 2);
  // A dragged bar recomputes once, on release, since each recompute writes and reads a picture
  // file. Changes made without dragging, as with the keyboard, recompute at once.
  for (QSlider* s : {ScaleBar, QualityBar, LeftBar, RightBar, TopBar, BottomBar}) {
    connect(s, &QSlider::valueChanged, this, [this, s] {
      if (!s->isSliderDown()) ScaleBarChange();
    });
    connect(s, &QSlider::sliderReleased, this, [this] { ScaleBarChange(); });
  }
  connect(OriginalBtn, &QPushButton::clicked, this, [this] { OriginalClick(); });
  connect(OK, &QPushButton::clicked, this, &QDialog::accept);
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  ScaleBar->setValue(100);
  // Called explicitly because setValue sends no signal when the bar already stands at 100, and the
  // dialog needs a first result in any case.
  ScaleBarChange();
}

void TImgScaler::ScaleBarChange() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  Core.ScaleBar = ScaleBar->value();
  Core.QualityBar = QualityBar->value();
  Core.LeftBar = LeftBar->value();
  Core.RightBar = RightBar->value();
  Core.TopBar = TopBar->value();
  Core.BottomBar = BottomBar->value();
  // The constraint may change the left and top values, so those two bars are set again from Core.
  Core.ConstrainBars();
  for (auto [slider, value] : {std::pair<QSlider*, int>{LeftBar, Core.LeftBar}, {TopBar, Core.TopBar}}) {
    // With its signals on, a corrected bar would call ScaleBarChange again from within itself.
    QSignalBlocker block(slider);
    slider->setValue(value);
  }
  Scale->setText(Q(Core.ScaleText()));
  Quality->setText(Q(Core.QualityText()));
  std::error_code ec;
  const auto size = std::filesystem::file_size(OriginalFile, ec);
  // When the size cannot be read, file_size returns the largest unsigned value, so 0 is passed
  // instead.
  Core.Recompute(Original, OutputFile, ec ? 0 : std::int64_t(size));
  ++Recomputes;
  // The view may have been destroyed together with the component it was placed in; the QPointer is
  // null then. Its stretch setting is carried over to the new picture.
  if (ScaledImage) ScaledImage->SetPicture(ToQImage(Core.Result, OutputFile), ScaledImage->Stretch(), {});
  Size->setText(Q(Core.SizeText));
  SizeBar->setValue(Core.SizeBar);
  // A button reading "Scaled" means that the original is on show. Switching back lets the user see
  // the effect of the bar just moved.
  if (OriginalBtn->text() == tr("Scaled")) OriginalClick();
  QApplication::restoreOverrideCursor();
}

void TImgScaler::changeEvent(QEvent* event) {
  FollowActivationPlacement(this, event, "Scaler");
  QDialog::changeEvent(event);
}

// While the view is still a child of the dialog, Qt deletes it. Once placed under another parent
// it would outlive the dialog, so it is deleted here unless that parent has already taken it
// along.
TImgScaler::~TImgScaler() {
  if (ScaledImage && ScaledImage->parent() != this) delete ScaledImage.data();
}

// The button's text is the only record of which picture is shown: it names the one the next click
// brings. Either picture control may be gone, so each is checked.
void TImgScaler::OriginalClick() {
  const bool showOriginal = OriginalBtn->text() == tr("Original");
  OriginalBtn->setText(showOriginal ? tr("Scaled") : tr("Original"));
  if (PictureControl) PictureControl->setVisible(showOriginal);
  if (ScaledImage) ScaledImage->setVisible(!showOriginal);
}

// ---------------------------------------------------------------------------------------------
// the hit areas editor

THitEditor::THitEditor(QWidget* parent, const QImage& image)
    : QDialog(parent), Picture(image.convertToFormat(QImage::Format_RGB32)) {
  setWindowTitle(tr("Hit areas"));
  setObjectName("HitEditor");
  TakeMainWindowFont(this);
  auto* v = new QVBoxLayout(this);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setMaximumHeight(60);
  auto* label = new QLabel(tr("Choose the mode, click points to define an area, copy the coordinates, close, "
                              "and paste them into the script editor"),
                           this);
  label->setObjectName("Label1");
  label->setWordWrap(true);
  // Created without a parent because the scroll area takes ownership in setWidget.
  Image1 = new QLabel;
  Image1->setObjectName("Image1");
  Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Image1->installEventFilter(this);
  auto* scroll = new QScrollArea(this);
  scroll->setWidget(Image1);
  // The label keeps the size of the picture, so a mouse position in it is a pixel of the picture
  // even when the view is scrolled.
  scroll->setWidgetResizable(false);
  auto* bottom = new QHBoxLayout;
  Paste = new QPushButton(tr("&Paste"), this);
  Clone = new QPushButton(tr("C&lone"), this);
  Copy = new QPushButton(tr("&Copy"), this);
  Clear = new QPushButton(tr("Clea&r"), this);
  Close_ = new QPushButton(tr("Close"), this);
  ComboBox1 = new QComboBox(this);
  // Filled before the signal is connected, so choosing the first item does not run ComboBox1Change
  // during construction.
  ComboBox1->addItems({"HitTest", "DragMatch"});
  ColorPanel = new QWidget(this);
  ColorPanel->setToolTip(tr("Color of the hit area border xored with the image"));
  ColorPanel->setFixedSize(24, 24);
  ColorPanel->setAutoFillBackground(true);
  Color = new QPushButton(tr("Colo&r..."), this);
  for (QWidget* w : std::initializer_list<QWidget*>{Paste, Clone, Copy, Clear, ComboBox1, ColorPanel, Color, Close_})
    bottom->addWidget(w);
  v->addWidget(Memo1);
  v->addWidget(label);
  v->addWidget(scroll, 1);
  v->addLayout(bottom);
  connect(Paste, &QPushButton::clicked, this, [this] { PasteClick(); });
  connect(Clone, &QPushButton::clicked, this, [this] { CloneClick(); });
  connect(Copy, &QPushButton::clicked, this, [this] { CopyClick(); });
  connect(Clear, &QPushButton::clicked, this, [this] { ClearClick(); });
  connect(Close_, &QPushButton::clicked, this, &QDialog::reject);
  connect(ComboBox1, &QComboBox::currentTextChanged, this, [this] { ComboBox1Change(); });
  connect(Color, &QPushButton::clicked, this, [this] {
    const QColor c = QColorDialog::getColor(BorderColor, this);
    // A cancelled colour dialog returns an invalid colour, which leaves the border as it was.
    if (c.isValid()) SetBorderColor(c);
  });
  SetBorderColor(BorderColor);
  ShowPicture();
  // Leaves room for the controls around the picture, up to a limit: 600 by 400 opens at 640 by
  // 560, while 2000 by 1500 opens at 900 by 700.
  resize(std::min(900, Picture.width() + 40), std::min(700, Picture.height() + 160));
}

// The pixmap is a copy, so drawing on Picture becomes visible only after this call.
void THitEditor::ShowPicture() {
  Image1->setPixmap(QPixmap::fromImage(Picture));
  Image1->resize(Picture.size());
}

bool THitEditor::eventFilter(QObject* watched, QEvent* e) {
  if (watched == Image1 && e->type() == QEvent::MouseButtonPress) {
    const QPoint p = static_cast<QMouseEvent*>(e)->position().toPoint();
    Image1MouseDown(p.x(), p.y());
    return true;
  }
  return QDialog::eventFilter(watched, e);
}

// Toggles the figures of Areas on the picture: one call draws them, the next with the same points,
// mode and colour removes them. The text is updated even when there are too few points to draw.
void THitEditor::Redraw(bool updateText) {
  if (updateText) Memo1->setPlainText(Q(Areas.Text()));
  if (Areas.Points.size() < 2) return;
  QPainter painter(&Picture);
  // The inverting pen: drawing the same figure again erases it.
  painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
  // The result is the inverted pen colour xored with the pixel. The starting colour 0, 128, 128
  // inverts to 255, 127, 127, so a white pixel becomes 0, 128, 128, and the same step again gives
  // white.
  painter.setPen(QPen(BorderColor, 4));
  for (const auto& [a, b] : Areas.Lines()) painter.drawLine(a.x, a.y, b.x, b.y);
  // The two corners may come in any order; normalizing gives the rectangle a positive width and
  // height.
  for (const auto& [a, b] : Areas.Rectangles()) painter.drawRect(QRect(QPoint(a.x, a.y), QPoint(b.x, b.y)).normalized());
  painter.end();
  ShowPicture();
}

void THitEditor::Image1MouseDown(int x, int y) {
  const TPoint p{x, y};
  // A click on a pixel that already is a point changes nothing.
  if (std::find(Areas.Points.begin(), Areas.Points.end(), p) != Areas.Points.end()) return;
  // The old figures are erased before the click changes the points they were drawn from.
  Redraw(false);
  Areas.Click(x, y);
  Redraw(true);
}

// Hands the memo's text, typed or pasted, to Areas and then replaces it with the text Areas gives
// back.
void THitEditor::CloneClick() {
  Redraw(false);
  Areas.Clone(Memo1->toPlainText().toStdString());
  Redraw(true);
}

void THitEditor::CopyClick() { QApplication::clipboard()->setText(Memo1->toPlainText()); }

// Changes only the memo; Areas and the drawing stay as they are until Clone is pressed. A
// clipboard without text is ignored.
void THitEditor::PasteClick() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (data && data->hasText()) Memo1->setPlainText(data->text());
}

// Erasing comes first, because after Areas.Clear there is nothing left to tell which lines to take
// off the picture.
void THitEditor::ClearClick() {
  Redraw(false);
  Areas.Clear();
  Memo1->clear();
  ShowPicture();
}

void THitEditor::ComboBox1Change() {
  // Clears while the old mode is still set, so the figures are erased in the form in which they
  // were drawn.
  ClearClick();
  Areas.Mode = ComboBox1->currentText() == "DragMatch" ? hmDragMatch : hmHitTest;
}

void THitEditor::SetBorderColor(const QColor& color) {
  // Erased in the old colour and drawn again in the new one; xoring with a different colour would
  // leave marks on the picture.
  Redraw(false);
  BorderColor = color;
  QPalette pal = ColorPanel->palette();
  pal.setColor(QPalette::Window, color);
  ColorPanel->setPalette(pal);
  Redraw(false);
}
