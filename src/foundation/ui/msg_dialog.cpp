/*
 * Shows the program's message boxes and returns the user's answer. Each MsgDlg function builds a
 * request, and RunBox turns it into a setup, configures a TMsgDialog on the stack, runs it modally
 * and reads its Result. The dialog creates every button hidden; Configure sets texts and colours,
 * marks the default button and reveals the wanted ones, and FormShow measures all this to size and
 * place the window. The buttons take no focus, so the dialog handles the keys itself and keeps its
 * own default button.
 */
#include "foundation/ui/msg_dialog.h"
#include "foundation/ui/ui_helpers.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include "foundation/mail.h"
#include "foundation/system_info.h"
#include "foundation/ui/window_placement_ui.h"

// The box shown last, not owned. It is cleared when that box hides or is destroyed, so it does not
// outlive the box.
TMsgDialog* CurrentMsgDialog = nullptr;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Red is in the lowest byte: 0xFF8000 gives red 0, green 128 and blue 255.
QColor ColorOf(std::uint32_t bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }

// Message texts carry CR LF line breaks (and the odd LF CR); the label wants plain line feeds.
QString DisplayText(const std::string& text) {
  QString s = Q(text);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // An LF CR pair keeps its line feed here. A CR standing alone is dropped without leaving a
  // break.
  s.remove(QLatin1Char('\r'));
  return s;
}

// One row of the tool bar. The bit links a button to the Buttons mask; the row with bit 0 can
// match no mask, so that button stays hidden.
struct ButtonInfo {
  TMsgButton bit;
  const char* caption;
  QStyle::StandardPixmap icon;
};

// Left to right on the tool bar; All (never shown) sits between No and Copy.
const ButtonInfo ToolBarButtons[] = {
    {mbOk, "OK", QStyle::SP_DialogOkButton},
    {mbYes, "&Yes", QStyle::SP_DialogYesButton},
    {mbNo, "&No", QStyle::SP_DialogNoButton},
    {TMsgButton(0), "&All", QStyle::SP_DialogYesButton},
    {mbCopy, "Copy &message", QStyle::SP_FileDialogDetailedView},
    {mbSearch, "&Search", QStyle::SP_FileDialogContentsView},
    {mbHelp, "&Help", QStyle::SP_DialogHelpButton},
    {mbInfo, "&Info", QStyle::SP_MessageBoxInformation},
    {mbReport, "&Report", QStyle::SP_MessageBoxWarning},
    {mbEMail, "&E-mail", QStyle::SP_DialogSaveButton},
    {mbCancel, "&Cancel", QStyle::SP_DialogCancelButton},
};

// The window type is compared because popups, tool tips and splash screens may carry the same hint
// but cannot sensibly own a box.
bool StaysOnTop(const QWidget* w) {
  return w->isWindow() && (w->windowFlags() & Qt::WindowStaysOnTopHint) &&
         (w->windowType() == Qt::Dialog || w->windowType() == Qt::Window);
}

}  // namespace

// Picks the owner in steps: the modal dialog, or the active window if it descends from that
// dialog; without a modal dialog, the active window. If the pick does not stay on top but another
// visible window does, that one is taken, as it would otherwise cover the box. The result is null
// when the program has no suitable window.
QWidget* MessageOwner() {
  QWidget* owner = QApplication::activeModalWidget();
  QWidget* active = QApplication::activeWindow();
  // A window opened from the modal dialog (a chooser) owns the boxes it asks: owned by the dialog, a box
  // would bring the dialog and its owners over that window, and they would keep the activation after it.
  if (owner && active && active != owner)
    for (const QWidget* w = active->parentWidget(); w; w = w->parentWidget())
      if (w == owner) {
        owner = active;
        break;
      }
  if (!owner) owner = active;
  if (owner && StaysOnTop(owner)) return owner;
  // The box is that window's own: the window manager keeps an owned window above its owner.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != owner && w->isVisible() && !w->isMinimized() && StaysOnTop(w)) return w;
  return owner;
}

namespace {
QWidget* Owner() { return MessageOwner(); }
}  // namespace

TMsgDialog::TMsgDialog(QWidget* owner) : QDialog(owner) {
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // RunBox keeps the box on the stack and reads Result after it closes, so Qt must not delete it.
  setAttribute(Qt::WA_DeleteOnClose, false);

  Bevel1 = new QFrame(this);
  Bevel1->setFrameShape(QFrame::StyledPanel);
  Bevel1->setFrameShadow(QFrame::Sunken);
  Bevel1->hide();

  MsgLabel = new QLabel(this);
  MsgLabel->setTextFormat(Qt::PlainText);  // ampersands shown as they are
  MsgLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  MsgLabel->setWordWrap(true);
  MsgLabel->setFocusPolicy(Qt::NoFocus);
  // A plain label has no click signal; the filter catches the press for MsgLabelMouseDown.
  MsgLabel->installEventFilter(this);

  ToolBar1 = new QToolBar(this);
  ToolBar1->setFloatable(false);
  ToolBar1->setMovable(false);
  ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // One stretching spacer before the buttons and one after them keep the visible buttons centred.
  auto spacer = [this] {
    auto* w = new QWidget(ToolBar1);
    w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    ToolBar1->addWidget(w);
  };
  spacer();
  // The members, the handlers and ToolBarButtons are matched by position: index 4 is Copy in all
  // three. A button added to or moved in one must be changed in the others at the same place.
  QToolButton** members[] = {&Ok, &Yes, &No, &All, &Copy, &Search, &Help, &Info, &Report, &EMailBtn, &Cancel};
  void (TMsgDialog::*handlers[])() = {&TMsgDialog::OkClick,     &TMsgDialog::YesClick,    &TMsgDialog::NoClick,
                                      nullptr,                  &TMsgDialog::CopyClick,   &TMsgDialog::SearchClick,
                                      &TMsgDialog::HelpClick,   &TMsgDialog::InfoClick,   &TMsgDialog::ReportClick,
                                      &TMsgDialog::EMailBtnClick, &TMsgDialog::CancelClick};
  for (std::size_t i = 0; i < std::size(ToolBarButtons); ++i) {
    auto* b = new QToolButton(ToolBar1);
    b->setText(QString::fromLatin1(ToolBarButtons[i].caption));
    b->setIcon(style()->standardIcon(ToolBarButtons[i].icon));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);  // the keys belong to the box (FormKeyDown)
    // A widget on a tool bar is shown and hidden through the action that addWidget returns, not by
    // its own visibility. ShowButtons therefore looks for that action.
    ToolBar1->addWidget(b)->setVisible(false);
    if (handlers[i]) connect(b, &QToolButton::clicked, this, handlers[i]);
    *members[i] = b;
  }
  // Beside Yes and No a bare "Copy" reads as an answer (copy the file?); it copies this box's text.
  Copy->setToolTip(QStringLiteral("Copy the text of this message to the clipboard"));
  spacer();

  // FormCreate
  TakeMainWindowFont(this);
  DefaultButton = nullptr;
  // The answer when the box closes without Yes, No or Cancel, for instance by its title bar.
  Result = mrCancel;
  EscapeCloses = false;
  RequestedLeft = RequestedTop = -1;
  Link.clear();
}

TMsgDialog::~TMsgDialog() {
  if (CurrentMsgDialog == this) CurrentMsgDialog = nullptr;
}

// Null for a value that is no single known button. SetDefaultButton accepts this as no default.
QToolButton* TMsgDialog::ButtonOf(TMsgButton bit) const {
  switch (bit) {
    case mbOk: return Ok;
    case mbCopy: return Copy;
    case mbEMail: return EMailBtn;
    case mbReport: return Report;
    case mbHelp: return Help;
    case mbInfo: return Info;
    case mbYes: return Yes;
    case mbNo: return No;
    case mbCancel: return Cancel;
    case mbSearch: return Search;
  }
  return nullptr;
}

// Runs once, before the box is shown: FormShow measures the text, font and button widths that are
// set here.
void TMsgDialog::Configure(const TMsgBoxSetup& s) {
  setWindowTitle(Q(s.caption));
  MsgLabel->setText(DisplayText(s.text));
  SetColor(s.color);
  EscapeCloses = s.escapeCloses;
  Buttons = s.buttons;
  Link = s.link;
  RequestedLeft = s.requestedLeft;
  RequestedTop = s.requestedTop;
  if (s.linkMessage) {
    QPalette p = MsgLabel->palette();
    p.setColor(QPalette::WindowText, ColorOf(LinkColor));
    MsgLabel->setPalette(p);
    QFont f = MsgLabel->font();
    f.setUnderline(true);
    MsgLabel->setFont(f);
    MsgLabel->setCursor(Qt::PointingHandCursor);
  }
  if (s.fatal) {
    QPalette p = MsgLabel->palette();
    p.setColor(QPalette::WindowText, ColorOf(FatalTextColor));
    MsgLabel->setPalette(p);
    QFont f = MsgLabel->font();
    f.setBold(true);
    MsgLabel->setFont(f);
    Yes->setText(QStringLiteral("Continue"));
    No->setText(QStringLiteral("&Abort"));
    Report->setText(QStringLiteral("&Report this error!!!   "));
  }
  // Comes after the captions are replaced, as it puts brackets round the caption of the moment:
  // "Continue" becomes "[Continue]". A later setText would lose them.
  SetDefaultButton(ButtonOf(s.defaultButton));
  // Comes last, because brackets and bold type widen the default button and the widths are summed
  // here.
  ShowButtons();
}

void TMsgDialog::SetColor(std::uint32_t color) {
  // The standard colour leaves the palette alone, so the box keeps the desktop's own background.
  if (color == FormColor) return;
  QPalette p = palette();
  p.setColor(QPalette::Window, ColorOf(color));
  setPalette(p);
  setAutoFillBackground(true);
}

// Reveals the buttons in the mask and sums their widths from zero. It hides none, so it counts on
// the constructor having hidden them all.
void TMsgDialog::ShowButtons() {
  TotalButtonWidth = 0;
  for (TMsgButton bit : ShowButtonsOrder) {
    if (!(Buttons & bit)) continue;
    QToolButton* b = ButtonOf(bit);
    for (QAction* a : ToolBar1->actions())
      if (ToolBar1->widgetForAction(a) == b) a->setVisible(true);
    TotalButtonWidth += b->sizeHint().width();
  }
}

// The former default gets its plain caption and weight back before the new one is marked, so at
// most one button is marked. Null only removes the mark.
void TMsgDialog::SetDefaultButton(QToolButton* button) {
  if (DefaultButton) {
    DefaultButton->setText(Q(StripDefaultMarks(DefaultButton->text().toStdString())));
    QFont f = DefaultButton->font();
    f.setBold(false);
    DefaultButton->setFont(f);
  }
  DefaultButton = button;
  // "&Yes" becomes "[&Yes]" in bold, with its Alt letter still working. Ok can be the default too
  // but is never marked.
  if (button && button != Ok) {
    button->setText(QLatin1Char('[') + button->text() + QLatin1Char(']'));
    QFont f = button->font();
    f.setBold(true);
    button->setFont(f);
  }
}

void TMsgDialog::OpenLink(const std::string& address) {
  if (address.empty()) return;
  // An address that cannot be opened is reported with its text, and this box stays open.
  if (!IsOpenableLink(address)) {
    ShowError("Cannot access this URL:\r\n" + address);
    return;
  }
  OpenURL(address);
}

// Mails the text as the label holds it, with plain line feeds. ReportClick gives a fixed address,
// EMailBtnClick an empty one.
void TMsgDialog::MailReport(const std::string& address) { MailErrorReport(MsgLabel->text().toStdString(), address); }

void TMsgDialog::CloseWith(int result) {
  // Result is set before done, which ends exec; RunBox reads this field, not the value exec
  // returns.
  Result = result;
  done(result);
}

// Closes with Result as it stands, unlike the three answers below.
void TMsgDialog::OkClick() { done(Result); }
void TMsgDialog::YesClick() { CloseWith(mrYes); }
void TMsgDialog::NoClick() { CloseWith(mrNo); }
void TMsgDialog::CancelClick() { CloseWith(mrCancel); }
void TMsgDialog::CopyClick() { QApplication::clipboard()->setText(MsgLabel->text()); }
void TMsgDialog::EMailBtnClick() { MailReport(std::string()); }
void TMsgDialog::ReportClick() { MailReport(FaultReportAddress); }
void TMsgDialog::HelpClick() { OpenLink(Link); }
void TMsgDialog::InfoClick() { OpenLink(Link); }
void TMsgDialog::SearchClick() { OpenLink(Link); }

void TMsgDialog::MsgLabelMouseDown() {
  if (!Link.empty()) OpenLink(Link);
}

bool TMsgDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == MsgLabel && event->type() == QEvent::MouseButtonPress) {
    MsgLabelMouseDown();
    // The press is swallowed even when there is no link.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TMsgDialog::showEvent(QShowEvent* event) {
  // Size and position are set before the base class handles the event.
  FormShow();
  QDialog::showEvent(event);
}

// Measures the text, lets MsgBoxGeometry work out the frame, then places the children by hand, as
// the dialog has no layout.
void TMsgDialog::FormShow() {
  CurrentMsgDialog = this;
  const int W = ScreenWidth, H = ScreenHeight;
  const QFontMetrics fm(MsgLabel->font());
  // The text is wrapped to the screen less 100 pixels: 924 on a screen 1024 wide. The bound of 1
  // keeps the rectangle valid on a tiny screen.
  const QRect text = fm.boundingRect(QRect(0, 0, std::max(1, W - 100), std::max(1, H - 100)),
                                     int(Qt::TextWordWrap | Qt::AlignHCenter), MsgLabel->text());
  // A long word without a break can exceed the wrapping width, so the measured size is capped
  // again. Text beyond the cap is cut off.
  const int labelWidth = std::min(text.width(), W - 100);
  const int labelHeight = std::min(text.height(), H - 100);
  const int toolBarHeight = ToolBar1->sizeHint().height();
  const int captionHeight = style()->pixelMetric(QStyle::PM_TitleBarHeight);
  // The tool bar's own margins and spacing come on top of the buttons' widths.
  const int buttonsWidth = std::max(TotalButtonWidth, ToolBar1->sizeHint().width());
  const TMsgBoxGeometry g = MsgBoxGeometry(labelWidth, labelHeight, buttonsWidth, toolBarHeight, captionHeight, W,
                                           H, RequestedLeft, RequestedTop);
  // The computed height includes the title bar, but Qt's size does not: 200 with a title bar of 30
  // leaves 170. A tool bar of 36 then starts at 134.
  const int clientHeight = g.height - captionHeight;
  setFixedSize(g.width, clientHeight);
  MsgLabel->setGeometry(g.labelLeft, g.labelTop, labelWidth, labelHeight);
  ToolBar1->setGeometry(0, clientHeight - toolBarHeight, g.width, toolBarHeight);
  Bevel1->setGeometry(rect());
  // The frame covers the whole client area, so it must lie beneath the label and the tool bar.
  Bevel1->lower();
  Bevel1->show();
  move(g.left, g.top);
}

void TMsgDialog::hideEvent(QHideEvent* event) {
  // The test keeps a box from clearing the pointer when another box has taken it over since.
  if (CurrentMsgDialog == this) CurrentMsgDialog = nullptr;
  QDialog::hideEvent(event);
}

void TMsgDialog::keyPressEvent(QKeyEvent* event) { FormKeyDown(event); }

void TMsgDialog::FormKeyDown(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      // When Esc may not close the box the key is still consumed; QDialog would otherwise reject
      // the box.
      if (EscapeCloses) done(Result);
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // Goes through click, so the key does just what the mouse does, including for buttons that
      // leave the box open, such as Copy.
      if (DefaultButton) DefaultButton->click();
      return;
    case Qt::Key_Right:
    case Qt::Key_Left: {
      // The default is kept as a button, so its bit is looked up again for DefaultAfterArrow,
      // which gets the mask of the box's buttons as well.
      TMsgButton current = mbOk;
      for (TMsgButton bit : ShowButtonsOrder)
        if (ButtonOf(bit) == DefaultButton) current = bit;
      if (!DefaultButton) return;
      const TMsgButton next = DefaultAfterArrow(
          current, event->key() == Qt::Key_Right ? TMsgArrow::Right : TMsgArrow::Left, Buttons);
      if (next != current) SetDefaultButton(ButtonOf(next));
      return;
    }
    default:
      // A button's underlined letter answers with Alt only (the button's own mnemonic): a box that comes
      // up while the user types is not answered by the next letter typed.
      QDialog::keyPressEvent(event);
  }
}

// The box asks to stay on top only while it is active, and gives this up when another window takes
// over, so it does not hang over other programs.
void TMsgDialog::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange) {
    if (isActiveWindow()) {
      if (QGuiApplication::applicationState() == Qt::ApplicationActive) SetStayOnTop(this, true);
    } else {
      SetStayOnTop(this, false);
    }
  }
  QDialog::changeEvent(event);
}

namespace {
int RunBox(const TMessageRequest& r) {
  TMsgDialog box(Owner());
  box.Configure(MsgBoxSetupFor(r));
  box.exec();
  return box.Result;
}

// The extra text is the link address or the search phrase, depending on the kind; kinds that need
// neither leave it empty.
TMessageRequest Request(TMsgDlgKind kind, const std::string& text, const std::string& extra = {}) {
  TMessageRequest r;
  r.kind = kind;
  r.text = text;
  r.extra = extra;
  return r;
}
}  // namespace

int MsgDlgQuestion(const std::string& text) { return RunBox(Request(TMsgDlgKind::Question, text)); }
int MsgDlgQuestionDefaultNo(const std::string& text) {
  return RunBox(Request(TMsgDlgKind::QuestionDefaultNo, text));
}
int MsgDlgYesNo(const std::string& text) { return RunBox(Request(TMsgDlgKind::YesNo, text)); }
int MsgDlgInformation(const std::string& text) { return RunBox(Request(TMsgDlgKind::Information, text)); }
int MsgDlgInformationAt(std::int32_t x, std::int32_t y, const std::string& text) {
  TMessageRequest r = Request(TMsgDlgKind::InformationAt, text);
  r.x = x;
  r.y = y;
  return RunBox(r);
}
int MsgDlgInformationLink(const std::string& text, const std::string& address) {
  return RunBox(Request(TMsgDlgKind::InformationLink, text, address));
}
int MsgDlgError(const std::string& text) { return RunBox(Request(TMsgDlgKind::Error, text)); }
int MsgDlgErrorLink(const std::string& text, const std::string& address) {
  return RunBox(Request(TMsgDlgKind::ErrorLink, text, address));
}
int MsgDlgErrorSearch(const std::string& text, const std::string& phrase) {
  return RunBox(Request(TMsgDlgKind::ErrorSearch, text, phrase));
}
int MsgDlgFatal(const std::string& text) { return RunBox(Request(TMsgDlgKind::Fatal, text)); }

// The message layer's requests reach the box through the builder of their kind.
int ShowMsgDialog(const TMessageRequest& r) {
  // The named kinds are built anew from the text, and where needed the extra text or the position;
  // nothing else in the request is carried over. Other kinds go to RunBox unchanged.
  switch (r.kind) {
    case TMsgDlgKind::Question: return MsgDlgQuestion(r.text);
    case TMsgDlgKind::QuestionDefaultNo: return MsgDlgQuestionDefaultNo(r.text);
    case TMsgDlgKind::YesNo: return MsgDlgYesNo(r.text);
    case TMsgDlgKind::Information: return MsgDlgInformation(r.text);
    case TMsgDlgKind::InformationAt: return MsgDlgInformationAt(r.x, r.y, r.text);
    case TMsgDlgKind::InformationLink: return MsgDlgInformationLink(r.text, r.extra);
    case TMsgDlgKind::Error: return MsgDlgError(r.text);
    case TMsgDlgKind::ErrorLink: return MsgDlgErrorLink(r.text, r.extra);
    case TMsgDlgKind::ErrorSearch: return MsgDlgErrorSearch(r.text, r.extra);
    case TMsgDlgKind::Fatal: return MsgDlgFatal(r.text);
    default: return RunBox(r);
  }
}
