// The stylesheet editor.
#include "registries/ui/stylesheet_editor.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>

#include <optional>

#include "foundation/access_level.h"
#include "foundation/file_utils.h"
#include "foundation/messages.h"
#include "foundation/open_external.h"
#include "foundation/text_files.h"
#include "foundation/ui/ui_helpers.h"
#include "platform/file_calls.h"
#include "platform/paths.h"
#include "registries/registry.h"
#include "registries/stylesheets.h"

namespace {

// The stylesheet's text (empty when there is none yet); false when it is larger than a stylesheet may be
// or cannot be read, told when tell is set: such a file is not written over with one rule.
bool ReadEditedStylesheet(const std::string& file, std::string& css, bool tell) {
  // The result tells an unreadable or oversized file apart from one that yields empty text, which
  // css alone cannot do. A caller about to write must stop on false, or it would replace the whole
  // file with a single rule.
  std::string refusal;
  std::optional<std::string> text = ReadStylesheetFile(ResolvePath(file), file, "changed", refusal);
  // On refusal css is emptied, so a caller that ignores the result parses it as if the class had
  // no rule.
  css = text ? std::move(*text) : std::string();
  if (!text && tell) ShowError(refusal);
  return text.has_value();
}
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// The red byte is lowest: 0x0000FF is pure red, and 0xFF8000 gives red 0, green 128, blue 255.
// FromQColor must keep the same byte order, or red and blue would swap on each pass through the
// colour dialog.
QColor ToQColor(std::uint32_t bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }
std::uint32_t FromQColor(const QColor& c) {
  return std::uint32_t(c.red()) | (std::uint32_t(c.green()) << 8) | (std::uint32_t(c.blue()) << 16);
}

// The parent owns the button and deletes it, so callers only keep the pointer.
QPushButton* Button(QWidget* parent, const char* name, const char* text) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  return b;
}
}  // namespace

TStylesheetEditor::TStylesheetEditor(TRegistry* styles, std::int32_t member, const std::string& className,
                                     QWidget* parent)
    : QDialog(parent), Member(member), styles_(styles), className_(className) {
  setObjectName("StylesheetEditor");
  setWindowTitle("Stylesheet");
  TakeMainWindowFont(this);
  auto* grid = new QGridLayout(this);
  MemberName = new QLabel(this);
  MemberName->setObjectName("MemberName");
  StyleFilename = new QLabel(this);
  StyleFilename->setObjectName("StyleFilename");
  StyleFilename->setTextInteractionFlags(Qt::TextSelectableByMouse);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName("ComboBox1");
  for (const char* item : StylesheetClasses) ComboBox1->addItem(item);
  Sample = new QPlainTextEdit(this);
  Sample->setObjectName("Sample");
  Sample->setReadOnly(true);
  Sample->setMinimumSize(320, 90);
  QuestionFontButton = Button(this, "QuestionFontButton", "&Font...");
  Color = Button(this, "Color", "&Background...");
  FontColor = Button(this, "FontColor", "&Text colour...");
  View = Button(this, "View", "&View");
  Edit = Button(this, "Edit", "&Edit");
  OK = Button(this, "OK", "&Save");
  Default = Button(this, "Default", "&Default");
  Default->setToolTip("Remove the class's own rule");
  CloseBtn = Button(this, "CloseBtn", "&Close");

  grid->addWidget(MemberName, 0, 0, 1, 4);
  grid->addWidget(StyleFilename, 1, 0, 1, 4);
  grid->addWidget(new QLabel("Class:", this), 2, 0);
  grid->addWidget(ComboBox1, 2, 1, 1, 3);
  grid->addWidget(Sample, 3, 0, 1, 4);
  auto* row1 = new QHBoxLayout;
  for (QPushButton* b : {QuestionFontButton, Color, FontColor}) row1->addWidget(b);
  grid->addLayout(row1, 4, 0, 1, 4);
  auto* row2 = new QHBoxLayout;
  for (QPushButton* b : {View, Edit, Default, OK, CloseBtn}) row2->addWidget(b);
  grid->addLayout(row2, 5, 0, 1, 4);

  // QComboBox emits activated only when the user picks an item, not on setCurrentIndex, so code
  // that sets the index must call ComboBox1Change itself.
  connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
  connect(QuestionFontButton, &QPushButton::clicked, this, [this] { QuestionFontButtonClick(); });
  connect(Color, &QPushButton::clicked, this, [this] { ColorClick(); });
  connect(FontColor, &QPushButton::clicked, this, [this] { FontColorClick(); });
  connect(OK, &QPushButton::clicked, this, [this] { OKClick(); });
  connect(Default, &QPushButton::clicked, this, [this] { DefaultClick(); });
  connect(View, &QPushButton::clicked, this, [this] { ViewClick(); });
  connect(Edit, &QPushButton::clicked, this, [this] { EditClick(); });
  connect(CloseBtn, &QPushButton::clicked, this, [this] { CloseBtnClick(); });

  // The font dialog starts from the sample's present style. On cancel it returns false before s is
  // touched, so the caller can drop the change.
  ChooseFont = [this](TStyleSample& s) {
    QFont font(Q(s.Family), s.Size);
    font.setBold(s.Bold);
    font.setItalic(s.Italic);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font, this);
    if (!ok) return false;
    s.Family = S(chosen.family());
    // QFont gives a point size of -1 when its size was set in pixels; the old size is kept then,
    // so no negative size reaches the rule.
    s.Size = chosen.pointSize() > 0 ? chosen.pointSize() : s.Size;
    s.Bold = chosen.bold();
    s.Italic = chosen.italic();
    return true;
  };
  ChooseColor = [this](std::uint32_t& color) {
    const QColor chosen = QColorDialog::getColor(ToQColor(color), this);
    // QColorDialog returns an invalid colour on cancel; color then keeps its old value.
    if (!chosen.isValid()) return false;
    color = FromQColor(chosen);
    return true;
  };
}

void TStylesheetEditor::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A show event comes again whenever the dialog is hidden and reshown. Only the first one loads,
  // so the class the user picked later is not reset.
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

void TStylesheetEditor::FormShow() {
  // Without a registry only the default stylesheet can be edited, and CreateDefaultStylesheet is
  // called before ComboBox1Change below reads the file.
  FileName = styles_ ? styles_->GetStylesheetFile(Member) : DefaultStylesheetFile();
  if (!styles_) CreateDefaultStylesheet();
  Selector = "BODY";
  std::string name = "Default stylesheet";
  if (Member != 0 && styles_) {
    // A copy is passed, so Member stays as it is whatever the call does with its argument.
    std::int32_t p = Member;
    styles_->GetMemberText(p, name);
  }
  SetPlainText(MemberName, Q(name));
  SetPlainText(StyleFilename, Q(FileName));
  // The second class is the fallback. findText returns -1 when className_ is not in the list, and
  // this choice then stands.
  ComboBox1->setCurrentIndex(1);
  const int asked = ComboBox1->findText(Q(className_));
  if (asked >= 0) ComboBox1->setCurrentIndex(asked);
  ComboBox1Change();
}

void TStylesheetEditor::ComboBox1Change() {
  // The selector must be set before ShowClass, which uses it to find the rule in the file.
  Selector = StylesheetSelector(S(ComboBox1->currentText()));
  ShowClass();
  QuestionFontButton->setFocus();
}

void TStylesheetEditor::ShowClass() {
  // Shown as the defaults when unreadable; told when a change would be written.
  std::string css;
  ReadEditedStylesheet(FileName, css, false);
  // StyleRuleText takes the selector's rule out of the text and ParseStyleRule turns it into a
  // style. SampleStyle is replaced as a whole, so nothing carries over from the class shown
  // before.
  SampleStyle = ParseStyleRule(StyleRuleText(css, Selector), Selector);
  ShowSample();
}

// Draws from SampleStyle alone and reads no file, so a new choice can be shown before it is saved.
void TStylesheetEditor::ShowSample() {
  Sample->setPlainText(Q(StyleSampleText(Selector, S(ComboBox1->currentText()))));
  QFont font(Q(SampleStyle.Family), SampleStyle.Size);
  font.setBold(SampleStyle.Bold);
  font.setItalic(SampleStyle.Italic);
  Sample->setFont(font);
  QPalette palette = Sample->palette();
  // In a text edit, Base is the colour behind the text and Text the colour of the letters. The
  // palette is changed as a copy and takes effect only through setPalette.
  palette.setColor(QPalette::Base, ToQColor(SampleStyle.Background));
  palette.setColor(QPalette::Text, ToQColor(SampleStyle.Color));
  Sample->setPalette(palette);
}

bool TStylesheetEditor::WriteFile(const std::string& text) {
  // A collection's stylesheet is shared by its texts: only full access may change it. The program's own
  // default stylesheet belongs to no collection.
  if (FileName != DefaultStylesheetFile() && CurrentAccessLevel() != alFullAccess) {
    ShowError("Cannot change the stylesheet: the collection is not open with full access");
    return false;
  }
  if (!WriteStringToTextFile(FileName, text)) {
    ShowError("Cannot write stylesheet " + FileName);
    return false;
  }
  // Reached only after a successful write, so a refused or failed one triggers no reload here.
  if (ReloadElement) ReloadElement();
  return true;
}

// The file is read afresh for each save instead of being kept in memory, so changes made to other
// rules in the meantime survive; only the rule for Selector is replaced.
void TStylesheetEditor::SaveClass() {
  std::string css;
  if (!ReadEditedStylesheet(FileName, css, true)) return;
  WriteFile(PutStyleRule(css, Selector, BuildStyleRule(Selector, SampleStyle)));
}

void TStylesheetEditor::QuestionFontButtonClick() {
  // The dialog works on a copy, so SampleStyle changes only when the user accepts.
  TStyleSample s = SampleStyle;
  if (!ChooseFont || !ChooseFont(s)) return;
  SampleStyle = s;
  // The sample is updated before the save. If the save is refused, the sample keeps the new font
  // and OKClick can try again with it.
  ShowSample();
  SaveClass();
  raise();
}

void TStylesheetEditor::ColorClick() {
  std::uint32_t c = SampleStyle.Background;
  if (!ChooseColor || !ChooseColor(c)) return;
  SampleStyle.Background = c;
  ShowSample();
  SaveClass();
  raise();
}

void TStylesheetEditor::FontColorClick() {
  std::uint32_t c = SampleStyle.Color;
  if (!ChooseColor || !ChooseColor(c)) return;
  SampleStyle.Color = c;
  ShowSample();
  SaveClass();
  raise();
}

// Saves the style as shown, even when nothing was changed, and leaves the dialog open.
void TStylesheetEditor::OKClick() { SaveClass(); }

void TStylesheetEditor::DefaultClick() {
  std::string css;
  if (!ReadEditedStylesheet(FileName, css, true)) return;
  // Here the write comes first, unlike in the font and colour handlers: if it fails, the sample
  // goes on showing the rule that is still in the file.
  if (!WriteFile(RemoveStyleRule(css, Selector))) return;
  // An empty rule text gives the selector's default style, so the file need not be read again.
  SampleStyle = ParseStyleRule("", Selector);
  ShowSample();
  raise();
}

void TStylesheetEditor::ViewClick() { ShellOpenFile(FileName); }
// The sample does not follow edits made outside. Picking a class in the list reads the file again;
// until then a save puts SampleStyle over that class's rule.
void TStylesheetEditor::EditClick() { ShellEditFile(FileName); }
void TStylesheetEditor::CloseBtnClick() { reject(); }

void EditStylesheet(TRegistry* styles, std::int32_t& member, const std::string& className, QWidget* owner,
                    const std::function<void()>& reloadElement) {
  try {
    TStylesheetEditor editor(styles, member, className, owner);
    editor.ReloadElement = reloadElement;
    editor.exec();
    member = editor.Member;
    // Runs once more after the dialog closes, even if nothing was written, so reloadElement must
    // bear repeated calls.
    if (reloadElement) reloadElement();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot edit stylesheet", &e);
  }
}
