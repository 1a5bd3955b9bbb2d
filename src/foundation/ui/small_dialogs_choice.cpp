/*
 * Asks the user to pick one option (TChoicesDlg) or to tick several (TChecksDlg). A caller
 * constructs the dialog, calls Setup once, runs exec and then reads ItemIndex or Chosen. Setup
 * only creates the options; FormShow lays everything out by hand when the dialog is shown, because
 * the sizes depend on the font and the texts. Closing passes through done, which empties Chosen
 * unless the dialog was accepted and stores the window's place in ChoiceX and ChoiceY. Both
 * dialogs share that place, so the next one opens where the last was left.
 */
#include "foundation/ui/small_dialogs_choice.h"
#include "foundation/ui/ui_helpers.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include "foundation/small_dialogs.h"
#include "foundation/system_info.h"
#include "foundation/ui/window_placement_ui.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

QString WithLineBreaks(QString s) {
  // Pairs go first, then the carriage returns left over: "a\r\nb" becomes two lines and "a\rb"
  // becomes "ab". DialogWidth relies on "\n" being the only line break.
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.remove(QLatin1Char('\r'));
  return s;
}

// A message has no accelerator: "&&" shows as "&" and a single "&" (a name such as "Q&A") as itself.
QString MessageText(const std::string& text) {
  QString s = Q(text);
  s.replace(QStringLiteral("&&"), QStringLiteral("&"));
  return WithLineBreaks(s);
}

// An option's caption as it reads: "&&" shows as "&" and the accelerator mark of a single "&" goes.
QString LabelText(const std::string& text) {
  QString out;
  const QString s = Q(text);
  for (int i = 0; i < s.size(); ++i) {
    // Skips the "&" and copies whatever follows it, so "&&Co" gives "&Co" and "&Impose" gives
    // "Impose". A "&" at the very end has nothing to mark and is kept.
    if (s[i] == QLatin1Char('&') && i + 1 < s.size()) ++i;
    out += s[i];
  }
  return WithLineBreaks(out);
}

// The accelerator letter of an option text ("&Impose" -> 'I'); empty when none.
QString Accelerator(const QString& text) {
  for (int i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != QLatin1Char('&')) continue;
    if (text[i + 1] == QLatin1Char('&')) {
      // Steps over the second "&" of a pair so that it is not taken for a mark: in "R&&D &Plan"
      // the pair is passed and the result is "P".
      ++i;
      continue;
    }
    return text.mid(i + 1, 1).toUpper();
  }
  return {};
}

const int LabelTop = 10;
const int Margin = 10;

// Client width that fits the message and the widest option, within the screen.
int DialogWidth(const QFontMetrics& fm, const QString& message, const QStringList& options) {
  int widest = 0;
  for (const QString& line : message.split(QLatin1Char('\n'))) widest = std::max(widest, fm.horizontalAdvance(line));
  for (const QString& o : options) widest = std::max(widest, fm.horizontalAdvance(o) + 40);
  // An option 500 pixels wide counts as 540, which gives a width of 580. The inner max keeps the
  // upper limit from falling below 320 on a screen narrower than 420, since std::clamp needs its
  // limits in order.
  return std::clamp(widest + 2 * Margin + 20, 320, std::max(320, ScreenWidth - 100));
}

int WrappedHeight(const QFontMetrics& fm, int width, const QString& text) {
  // The height of 100000 is just ample room, so the text wraps at the width and grows downwards
  // freely.
  return fm.boundingRect(QRect(0, 0, width, 100000), int(Qt::TextWordWrap), text).height();
}

void PlaceButtons(QDialog* dialog, QPushButton* ok, QPushButton* cancel, int top) {
  // Both buttons get the wider one's width and stand 10 pixels apart around the centre: in a
  // dialog 400 wide with buttons of 80, OK starts at 115 and Cancel at 205.
  const int w = std::max(ok->sizeHint().width(), cancel->sizeHint().width());
  const int h = ok->sizeHint().height();
  const int centre = dialog->width() / 2;
  ok->setGeometry(centre - w - 5, top, w, h);
  cancel->setGeometry(centre + 5, top, w, h);
}

}  // namespace

void PlaceChoiceDialog(QDialog* dialog) {
  // 0, 0 stands for no remembered place; one coordinate other than zero is enough to use the pair.
  if (ChoiceX != 0 || ChoiceY != 0)
    dialog->move(ChoiceX, ChoiceY);
  else
    CenterForm(dialog);
  SetStayOnTop(dialog, true);
}

void RememberChoicePosition(const QDialog* dialog) {
  // The frame's corner is stored because move also counts from the frame; the client corner would
  // shift the dialog at each showing.
  ChoiceX = dialog->frameGeometry().left();
  ChoiceY = dialog->frameGeometry().top();
}

// ---- TChoicesDlg ----

TChoicesDlg::TChoicesDlg(QWidget* owner) : QDialog(owner) {
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QApplication::applicationDisplayName());
  TakeMainWindowFont(this);
  MessageLabel = new QLabel(this);
  MessageLabel->setWordWrap(true);
  MessageLabel->setTextFormat(Qt::PlainText);
  RadioGroup1 = new QGroupBox(this);
  // Created with the group box as parent, the layout installs itself there; Setup reaches it
  // through layout().
  new QVBoxLayout(RadioGroup1);
  radios_ = new QButtonGroup(this);
  OK = new QPushButton(QStringLiteral("OK"), this);
  OK->setDefault(true);
  Cancel = new QPushButton(QStringLiteral("Cancel"), this);
  connect(OK, &QPushButton::clicked, this, &TChoicesDlg::OKClick);
  connect(Cancel, &QPushButton::clicked, this, &TChoicesDlg::CancelClick);
}

void TChoicesDlg::Setup(const std::string& message, const std::vector<std::string>& keys,
                        const std::vector<std::string>& texts, int preselected) {
  MessageLabel->setText(MessageText(message));
  // An index outside the texts falls back to the first option: 5 with three texts becomes 0.
  preselected_ = preselected >= 0 && std::size_t(preselected) < texts.size() ? preselected : 0;
  Keys = keys;
  Texts = texts;
  Chosen.clear();
  for (std::size_t i = 0; i < Texts.size(); ++i) {
    auto* b = new QRadioButton(Q(Texts[i]), RadioGroup1);
    RadioGroup1->layout()->addWidget(b);
    // The button's id is its index in Texts, which is what ItemIndex returns and OKClick uses to
    // look up the key.
    radios_->addButton(b, int(i));
  }
}

int TChoicesDlg::ItemIndex() const { return radios_->checkedId(); }

void TChoicesDlg::showEvent(QShowEvent* event) {
  // Done before the base class sees the event, because QDialog places a dialog itself if it has
  // not been moved yet.
  FormShow();
  QDialog::showEvent(event);
}

void TChoicesDlg::FormShow() {
  const QFontMetrics fm(font());
  QStringList options;
  // Measured without the accelerator marks, as the radio buttons do not show them.
  for (const auto& t : Texts) options << LabelText(t);
  const int width = DialogWidth(fm, MessageLabel->text(), options);
  const int labelHeight = WrappedHeight(fm, width - 2 * Margin, MessageLabel->text());
  MessageLabel->setGeometry(Margin, LabelTop, width - 2 * Margin, labelHeight);
  const int n = int(Texts.size());
  // Three options give 3 * 19 + 50 = 107 pixels, or more if the layout asks for it with a large
  // font.
  const int groupHeight = std::max(n * 19 + 50, RadioGroup1->sizeHint().height());
  const int groupTop = LabelTop + labelHeight + 15;
  RadioGroup1->setGeometry(Margin, groupTop, width - 2 * Margin, groupHeight);
  const int buttonTop = groupTop + groupHeight + 10;
  // Has to come before PlaceButtons, which centres on the dialog's width.
  setFixedSize(width, buttonTop + OK->sizeHint().height() + 10 + 10);
  PlaceButtons(this, OK, Cancel, buttonTop);
  // Null when there are no options; OK then yields an empty key.
  if (QAbstractButton* chosen = radios_->button(preselected_)) {
    chosen->setChecked(true);
    chosen->setFocus();
  }
  PlaceChoiceDialog(this);
}

void TChoicesDlg::OKClick() {
  const int i = ItemIndex();
  // Keys may be shorter than Texts; an option without a key gives an empty string.
  Chosen = i >= 0 && std::size_t(i) < Keys.size() ? Keys[std::size_t(i)] : std::string();
  accept();
}

void TChoicesDlg::CancelClick() {
  Chosen.clear();
  reject();
}

void TChoicesDlg::done(int result) {
  // Esc and the title bar come here through reject without passing CancelClick, so the key is
  // cleared here as well.
  if (result != QDialog::Accepted) Chosen.clear();
  RememberChoicePosition(this);
  QDialog::done(result);
}

void TChoicesDlg::keyPressEvent(QKeyEvent* event) {
  // An option's accelerator letter selects it without Alt, as in a radio group.
  const QString typed = event->text().toUpper();
  // Arrow keys carry no text, and Enter and Esc are neither letter nor number, so they go on to
  // QDialog as Ctrl combinations do.
  if (!typed.isEmpty() && typed[0].isLetterOrNumber() && !(event->modifiers() & (Qt::ControlModifier))) {
    for (QAbstractButton* b : radios_->buttons()) {
      // Both sides are upper case, so "i" selects "&Impose". An option without a mark gives an
      // empty string, which cannot match here.
      if (Accelerator(b->text()) == typed) {
        b->setChecked(true);
        b->setFocus();
        return;
      }
    }
  }
  QDialog::keyPressEvent(event);
}

// ---- TChecksDlg ----

TChecksDlg::TChecksDlg(QWidget* owner) : QDialog(owner) {
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QApplication::applicationDisplayName());
  TakeMainWindowFont(this);
  MessageLabel = new QLabel(this);
  MessageLabel->setWordWrap(true);
  MessageLabel->setTextFormat(Qt::PlainText);
  CheckListBox1 = new QListWidget(this);
  QPalette p = CheckListBox1->palette();
  p.setColor(QPalette::Base, p.color(QPalette::Button));
  CheckListBox1->setPalette(p);
  // The list has the focus and would use typed letters for its own search, so the dialog looks at
  // its keys first.
  CheckListBox1->installEventFilter(this);
  OK = new QPushButton(QStringLiteral("OK"), this);
  OK->setDefault(true);
  Cancel = new QPushButton(QStringLiteral("Cancel"), this);
  connect(OK, &QPushButton::clicked, this, &TChecksDlg::OKClick);
  connect(Cancel, &QPushButton::clicked, this, &TChecksDlg::CancelClick);
}

void TChecksDlg::Setup(const std::string& message, const std::string& letters,
                       const std::vector<std::string>& texts) {
  MessageLabel->setText(MessageText(message));
  Letters = letters;
  Texts = texts;
  Chosen.clear();
  for (std::size_t i = 0; i < Texts.size(); ++i) {
    auto* item = new QListWidgetItem(Q(Texts[i]), CheckListBox1);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    // Letters and Texts run in parallel: the letter at the same index decides the first tick, and
    // a text without a letter starts unticked.
    item->setCheckState(i < Letters.size() && LetterTicked(Letters[i]) ? Qt::Checked : Qt::Unchecked);
  }
}

bool TChecksDlg::Ticked(int index) const {
  const QListWidgetItem* item = CheckListBox1->item(index);
  // An index outside the list has no item and counts as not ticked.
  return item && item->checkState() == Qt::Checked;
}

void TChecksDlg::showEvent(QShowEvent* event) {
  FormShow();
  QDialog::showEvent(event);
}

void TChecksDlg::FormShow() {
  const QFontMetrics fm(font());
  QStringList options;
  // Measured with each "&" in place, because a list shows it as an ordinary character.
  for (const auto& t : Texts) options << Q(t);
  const int width = DialogWidth(fm, MessageLabel->text(), options);
  const int labelHeight = WrappedHeight(fm, width - 2 * Margin, MessageLabel->text());
  MessageLabel->setGeometry(Margin, LabelTop, width - 2 * Margin, labelHeight);
  // An empty list has no row to measure, so the font's height stands in.
  const int itemHeight = Texts.empty() ? fm.height() : CheckListBox1->sizeHintForRow(0);
  const int listHeight = itemHeight * int(Letters.size()) + 5 + 2 * CheckListBox1->frameWidth();
  const int listTop = LabelTop + labelHeight + 15;
  CheckListBox1->setGeometry(Margin, listTop, width - 2 * Margin, listHeight);
  const int buttonTop = listTop + listHeight + 10;
  setFixedSize(width, buttonTop + OK->sizeHint().height() + 10 + 10);
  PlaceButtons(this, OK, Cancel, buttonTop);
  // With a current row and the focus, the arrow keys and Space work at once.
  if (CheckListBox1->count() > 0) CheckListBox1->setCurrentRow(0);
  CheckListBox1->setFocus();
  PlaceChoiceDialog(this);
}

void TChecksDlg::OKClick() {
  std::vector<bool> ticked;
  // One flag per row in list order, so the flag at i belongs to the letter at i.
  for (int i = 0; i < CheckListBox1->count(); ++i) ticked.push_back(Ticked(i));
  Chosen = CheckedLettersOf(Letters, ticked);
  accept();
}

void TChecksDlg::CancelClick() {
  Chosen.clear();
  reject();
}

void TChecksDlg::done(int result) {
  // TMsgDialogSink reads Chosen without looking at the result of exec, so a cancelled dialog must
  // leave it empty here.
  if (result != QDialog::Accepted) Chosen.clear();
  RememberChoicePosition(this);
  QDialog::done(result);
}

bool TChecksDlg::FormKeyPress(QKeyEvent* event) {
  const QString text = event->text();
  // Codes below 0x21 are Space and control characters: Space is left to the list, which toggles
  // the current row, and Enter and Esc to the dialog.
  if (text.isEmpty() || text[0].unicode() < 0x21 || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
    return false;
  const int i = OptionOfKey(Texts, text.toStdString());
  if (i < 0) return false;
  // The rows were made from Texts in the same order, so an index found there has its item.
  QListWidgetItem* item = CheckListBox1->item(i);
  item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  return true;
}

bool TChecksDlg::eventFilter(QObject* watched, QEvent* event) {
  // True stops the key here, so the list does not act on it and it cannot reach keyPressEvent and
  // toggle the option back.
  if (watched == CheckListBox1 && event->type() == QEvent::KeyPress && FormKeyPress(static_cast<QKeyEvent*>(event)))
    return true;
  return QDialog::eventFilter(watched, event);
}

void TChecksDlg::keyPressEvent(QKeyEvent* event) {
  // Covers keys typed while a button has the focus, which the filter on the list does not see.
  if (FormKeyPress(event)) return;
  QDialog::keyPressEvent(event);
}
