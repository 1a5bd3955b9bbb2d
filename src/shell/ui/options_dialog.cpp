/*
 * Builds and runs the modal options dialog. Most controls come from a table of rows, each with a
 * kind, a caption, a range and a Get and Set: the constructor makes a widget for each row, loads
 * it through Get, and OK writes the clamped value back through Set. What does not fit the table,
 * such as the password, access, languages and fonts, is built by hand and stored by separate steps
 * of OK. Some controls act as soon as they are clicked, and Cancel does not take those changes
 * back. The map controls_ finds widgets by object name, so names in the table and in the code must
 * agree. Accepting and rejecting both pass through done, which ends element picking and saves the
 * open tab.
 */
#include "shell/ui/options_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <filesystem>

#include "exchange/file_choosers.h"
#include "foundation/ui/help_key.h"
#include "foundation/ui/ui_helpers.h"
#include "collection/database.h"
#include "collection/settings.h"
#include "collection/ui/qt_fonts.h"
#include "components/naming.h"
#include "element_window/ui/el_wind.h"
#include "foundation/access_level.h"
#include "foundation/file_utils.h"
#include "foundation/messages.h"
#include "foundation/small_dialogs.h"
#include "navigation/contents_editing.h"
#include "navigation/ui/ancestors_window.h"
#include "navigation/ui/contents_window.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "registries/registry.h"
#include "registries/ui/stylesheet_editor.h"
#include "scheduling/ui/element_data_window.h"
#include "shell/collection_shell.h"
#include "shell/localization.h"
#include "shell/shell_commands.h"
#include "shell/ui/kr_main.h"
#include "shell/ui/localization_ui.h"
#include "shell/ui/status_bar_window.h"
#include "shell/ui/toolbar_dock.h"
#include "statistics/ui/statistics_window.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// Set by the constructor and emptied by the destructor. OpenOptionsDialog uses it to avoid a
// second dialog, and the pick handler uses it to check that the asking dialog still exists.
QPointer<TOptions> openDialog;

// The name of a registry member at a position; empty when there is none.
std::string MemberName(const std::shared_ptr<TRegistry>& registry, std::int32_t position) {
  // Positions count from 1; 0 or less means that no member is chosen. A member that cannot be read
  // counts as nameless, so that one bad entry does not stop the dialog from opening.
  if (!registry || position <= 0) return {};
  std::string text;
  try {
    registry->GetMemberAnsiText(position, text);
  } catch (const std::exception&) {
    return {};
  }
  return text;
}

// The reverse of MemberName: 0 stands for an empty name, an unknown name or no registry at all,
// and callers test for it before they store a position.
std::int32_t MemberPosition(const std::shared_ptr<TRegistry>& registry, const std::string& name) {
  std::int32_t position = 0;
  if (!registry || name.empty() || !registry->FindMemberPosition(name, position)) return 0;
  return position;
}

// A font's sample: its face, size, style and colour.
void ShowSample(QLabel* sample, const TFont& font, const QFont& base) {
  sample->setFont(ToQFont(font, base));
  const std::int32_t rgb = ColorToRGB(font.Color);
  // Red sits in the low byte and blue in the third, the reverse of the usual web order. The value
  // 0x204080 gives red 128, green 64 and blue 32.
  sample->setStyleSheet(QString("color: rgb(%1,%2,%3)").arg(rgb & 0xFF).arg((rgb >> 8) & 0xFF).arg((rgb >> 16) & 0xFF));
}
}  // namespace

TOptions* OptionsDialog() { return openDialog.data(); }

TOptions::TOptions(TKRMain& main, QWidget* parent) : QDialog(parent), main_(main) {
  setObjectName("Options");
  setWindowTitle("Options");
  SetHelpContext(this, 3);
  setFont(main.font());
  openDialog = this;
  // The targets are addresses of the live settings, so a row's Set writes straight into them. They
  // must be filled before OptionTable is called. Header stays null without an open collection, and
  // OKBtnClick tests it for that reason.
  targets_.Collection = &CollectionSettings;
  targets_.Main = &main.Settings;
  targets_.Header = CollectionIsOpen() ? &TheCollection().Header : nullptr;
  targets_.ChildrenLimit = &ChildrenPerBranchLimit;
  rows_ = OptionTable(targets_);
  // Opening: what shows the collection's state closes, and the shown element is saved.
  main.CloseBrowsers();
  main.CloseRegistryWindows();
  // The matching activation is in OpenOptionsDialog, after the dialog has closed.
  if (ElWind) ElWind->DeactivateElement();

  auto* top = new QVBoxLayout(this);
  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");
  top->addWidget(PageControl, 1);
  // The order here is the order of the tabs, and the index of the open tab is what done stores as
  // "Options page". Inserting a page in the middle shifts the meaning of an index already saved.
  for (TOptionPage page : {TOptionPage::Learning, TOptionPage::DataAccess, TOptionPage::Language, TOptionPage::Program,
                           TOptionPage::Mouse, TOptionPage::Leeches, TOptionPage::Fonts}) {
    auto* w = new QWidget(PageControl);
    new QVBoxLayout(w);
    PageControl->addTab(w, OptionPageCaption(page));
    pages_[page] = w;
  }
  // The table's rows come first on each page and the extras are added below them. BuildExtras
  // relies on the pages having their layouts.
  BuildFromTable();
  BuildExtras();
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  OKBtn = new QPushButton("OK", this);
  OKBtn->setObjectName("OKBtn");
  // Enter presses OK. The buttons made by the Button helper give up autoDefault, so that none of
  // them takes Enter over when it has the focus.
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton("Cancel", this);
  CancelBtn->setObjectName("CancelBtn");
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  top->addLayout(buttons);
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // The stretch comes last on each page, once the contents are complete, so that the controls stay
  // together at the top.
  for (auto& [key, page] : pages_) static_cast<QVBoxLayout*>(page->layout())->addStretch();

  setMinimumWidth(640);
  // Values are loaded before the immediate handlers are connected, so filling the controls cannot
  // set off actions meant for the user's clicks. The bars' labels were connected earlier, in
  // BuildFromTable, because loading has to fill them.
  LoadControls();
  ConnectImmediate();
  // The stored index may come from a different set of tabs or an edited file. With seven tabs, 9
  // becomes 6 and -1 becomes 0.
  PageControl->setCurrentIndex(std::clamp(main.MainIni ? main.MainIni->ReadInteger("Windows", "Options page", 0) : 0, 0,
                                          PageControl->count() - 1));
  // From here on the handlers made by the clicked helper of ConnectImmediate are allowed to act.
  loading_ = false;
}

TOptions::~TOptions() {
  // Done here as well as in done, for a dialog destroyed without being closed; a second call finds
  // picking_ false and returns.
  EndPicking();
  if (openDialog == this) openDialog = nullptr;
}

QWidget* TOptions::Page(TOptionPage page) { return pages_.at(page); }

// Null for an unknown name. Most callers cast and use the result directly, so a control renamed in
// the table must be renamed in this code too.
QWidget* TOptions::Control(const std::string& name) const {
  auto found = controls_.find(name);
  return found == controls_.end() ? nullptr : found->second;
}

// Makes the widgets for each row by its kind and enters them in controls_ under the row's control
// name. A bar adds a second entry with "Label" appended, and a choice adds one entry per radio
// button and one for the group box. RowValue and SetRowValue later cast by the same kind, so the
// widget type made here and the casts there must change together.
void TOptions::BuildFromTable() {
  for (const TOptionSpec& row : rows_) {
    QWidget* page = Page(row.Page);
    auto* layout = static_cast<QVBoxLayout*>(page->layout());
    switch (row.Kind) {
      case TOptionKind::Check: {
        auto* box = new QCheckBox(Q(row.Caption), page);
        box->setObjectName(Q(row.Control));
        layout->addWidget(box);
        controls_[row.Control] = box;
        break;
      }
      case TOptionKind::Bar: {
        auto* line = new QHBoxLayout();
        line->addWidget(new QLabel(Q(row.Caption), page));
        auto* bar = new QSlider(Qt::Horizontal, page);
        bar->setObjectName(Q(row.Control));
        bar->setRange(row.Min, row.Max);
        if (row.Control == "MidnightShiftBar") {
          bar->setTickPosition(QSlider::TicksBelow);
          bar->setTickInterval(4);
        }
        auto* label = new QLabel(page);
        label->setObjectName(Q(row.Control + "Label"));
        label->setMinimumWidth(40);
        if (row.Control == "MidnightShiftBar") {
          // The hours under the bar's marks.
          auto* column = new QVBoxLayout();
          column->setSpacing(0);
          column->addWidget(bar);
          auto* hours = new QHBoxLayout();
          // One label for each fourth hour, with a stretch before each but the first, which
          // spreads them under the marks set above. A range from 0 to 12 gives 0, 4, 8 and 12.
          for (int h = row.Min; h <= row.Max; h += 4) {
            if (h > row.Min) hours->addStretch();
            hours->addWidget(new QLabel(QString::number(h), page));
          }
          column->addLayout(hours);
          line->addLayout(column, 1);
        } else {
          line->addWidget(bar, 1);
        }
        line->addWidget(label);
        layout->addLayout(line);
        controls_[row.Control] = bar;
        controls_[row.Control + "Label"] = label;
        // Two bars have handlers of their own: FI shows a percent sign, and both can be reached as
        // public steps. The other bars write the plain number into their label.
        if (row.Control == "FI")
          connect(bar, &QSlider::valueChanged, this, [this] { FIChange(); });
        else if (row.Control == "ChildrenLimit")
          connect(bar, &QSlider::valueChanged, this, [this] { ChildrenLimitChange(); });
        else
          connect(bar, &QSlider::valueChanged, label, [label](int v) { label->setText(QString::number(v)); });
        break;
      }
      case TOptionKind::Choice: {
        auto* box = new QWidget(page);
        box->setObjectName(Q(row.Control + "Group"));
        auto* line = new QVBoxLayout(box);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(new QLabel(Q(row.Caption), box));
        // A button group per row keeps the choices exclusive within the row, and the id of a
        // button is its index in Choices, which is also the value that RowValue returns.
        auto* group = new QButtonGroup(box);
        for (std::size_t i = 0; i < row.Choices.size(); ++i) {
          auto* b = new QRadioButton(Q(row.Choices[i]), box);
          b->setObjectName(Q(row.ChoiceControls[i]));
          group->addButton(b, int(i));
          line->addWidget(b);
          controls_[row.ChoiceControls[i]] = b;
        }
        layout->addWidget(box);
        controls_[row.Control + "Group"] = box;
        break;
      }
      case TOptionKind::List: {
        auto* line = new QHBoxLayout();
        line->addWidget(new QLabel(Q(row.Caption), page));
        auto* combo = new QComboBox(page);
        combo->setObjectName(Q(row.Control));
        for (const std::string& c : row.Choices) combo->addItem(Q(c));
        line->addWidget(combo, 1);
        layout->addLayout(line);
        controls_[row.Control] = combo;
        break;
      }
    }
  }
  // Kept as members for the handlers and for OK. Control gives null for a row missing from the
  // table, and the bar handlers test for that.
  FI = static_cast<QSlider*>(Control("FI"));
  FILabel = static_cast<QLabel*>(Control("FILabel"));
  ChildrenLimit = static_cast<QSlider*>(Control("ChildrenLimit"));
  ChildrenLimitLabel = static_cast<QLabel*>(Control("ChildrenLimitLabel"));
  // Lets eventFilter see Enter while this bar has the focus.
  if (ChildrenLimit) ChildrenLimit->installEventFilter(this);
}

void TOptions::FIChange() {
  // The label was made together with the bar, so testing the bar covers both.
  if (FI) FILabel->setText(QString::number(FI->value()) + " %");
}

void TOptions::ChildrenLimitChange() {
  if (ChildrenLimit) ChildrenLimitLabel->setText(QString::number(ChildrenLimit->value()));
}

// Enter on the bar acts as OK. The result true makes eventFilter swallow the key, so it does not
// travel on to the default button and run OKBtnClick a second time.
bool TOptions::ChildrenLimitKeyDown(int key) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  OKBtnClick();
  return true;
}

namespace {
constexpr const char* NewPasswordsDifferMessage =
    "The two entries of the new password differ.\r\nPlease type the new password again.";
}  // namespace

// Watches two controls: the children limit bar for Enter, and the password field until the old
// password is confirmed. Once it is confirmed, or when the collection has no password, the field
// behaves like a plain one.
bool TOptions::eventFilter(QObject* watched, QEvent* e) {
  if (watched == ChildrenLimit && e->type() == QEvent::KeyPress &&
      ChildrenLimitKeyDown(static_cast<QKeyEvent*>(e)->key()))
    return true;
  if (watched == PasswordEdit && !oldPasswordConfirmed_) {
    if (e->type() == QEvent::FocusIn) {
      // Asked as the field is entered, before any typing, so that no keystroke meant for the new password
      // lands in the question; focus coming back from the question itself does not ask again.
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
      // The question waits for a zero timer, so that it opens after the focus change is complete
      // and not in the middle of it. If it is refused, the focus moves on, unless it has already
      // left the field.
      if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::MouseFocusReason ||
          reason == Qt::ShortcutFocusReason)
        QTimer::singleShot(0, this, [this] {
          if (!ConfirmOldPassword() && PasswordEdit->hasFocus()) focusNextChild();
        });
    } else if (e->type() == QEvent::KeyPress) {
      // A key that would edit the field while the old password is still unconfirmed asks before it lands.
      auto* key = static_cast<QKeyEvent*>(e);
      // Letters and digits carry text, while Backspace, Delete, paste and cut are named in case
      // they carry none. Arrow keys have no text and pass without a question.
      const bool edits = !key->text().isEmpty() || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete ||
                         key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Cut);
      // A refusal drops the key. After a confirmation the same key goes on to the field, so the
      // first character typed is not lost.
      if (edits && !ConfirmOldPassword()) return true;
    }
  }
  return QDialog::eventFilter(watched, e);
}

namespace {
QPushButton* Button(QWidget* page, QLayout* layout, const char* name, const char* caption) {
  auto* b = new QPushButton(caption, page);
  b->setObjectName(name);
  // Otherwise a focused or nearby button in the dialog could take Enter from OK.
  b->setAutoDefault(false);
  layout->addWidget(b);
  return b;
}
// Builds a caption and an edit on one row, and hands the row back through line so that the caller
// can add a button beside the edit. The caption is item 0 of that row.
QLineEdit* Edit(QWidget* page, QVBoxLayout* layout, const char* name, const char* caption, QHBoxLayout** line) {
  *line = new QHBoxLayout();
  (*line)->addWidget(new QLabel(caption, page));
  auto* e = new QLineEdit(page);
  e->setObjectName(name);
  (*line)->addWidget(e, 1);
  layout->addLayout(*line);
  return e;
}
}  // namespace

// Builds the controls that the table does not describe. The variable line holds the row being
// filled: the helpers point it at a new row, and the Button calls that follow add to it, so the
// order of the calls decides which button stands beside which control.
void TOptions::BuildExtras() {
  QHBoxLayout* line = nullptr;
  // Learning: the custom sounds.
  QWidget* learning = Page(TOptionPage::Learning);
  auto* l = static_cast<QVBoxLayout*>(learning->layout());
  SuccessSoundEdit = Edit(learning, l, "SuccessSoundEdit", "Success sound", &line);
  // The caption gets an object name because UpdateSoundControls looks it up by name to enable or
  // disable it with its edit.
  line->itemAt(0)->widget()->setObjectName("SuccessSoundLabel");
  QPushButton* playSuccess = Button(learning, line, "PlaySuccess", "Play");
  FailureSoundEdit = Edit(learning, l, "FailureSoundEdit", "Failure sound", &line);
  line->itemAt(0)->widget()->setObjectName("FailureSoundLabel");
  QPushButton* playFailure = Button(learning, line, "PlayFailure", "Play");
  for (auto [button, success] : {std::pair{playSuccess, true}, std::pair{playFailure, false}})
    connect(button, &QPushButton::clicked, this, [this, success] {
      if (!CollectionIsOpen()) return;
      const std::string name = S((success ? SuccessSoundEdit : FailureSoundEdit)->text());
      // The name is looked up at the click, so text just typed can be tried out. A member that is
      // found becomes the collection's sound at once, before OK, and is then played.
      const std::int32_t member = MemberPosition(TheCollection().SoundRegistry, name);
      if (member == 0) {
        ShowInformation("Item not found in sound registry\r\n" + name);
        return;
      }
      (success ? CollectionSettings.SuccessSound : CollectionSettings.FailureSound) = member;
      if (TToolbarDock* dock = ToolbarDock()) dock->PlaySoundMember(member);
    });

  // Data access.
  QWidget* access = Page(TOptionPage::DataAccess);
  auto* a = static_cast<QVBoxLayout*>(access->layout());
  SecondaryStorageEdit = Edit(access, a, "SecondaryStorageEdit", "Secondary storage", &line);
  SecondaryStorageBtn = Button(access, line, "SecondaryStorageBtn", "Browse...");
  connect(SecondaryStorageBtn, &QPushButton::clicked, this, [this] {
    const std::string start = S(SecondaryStorageEdit->text());
    std::string folder = start;
    // The hook, when set, answers in place of the folder chooser. Otherwise ChooseFolder starts
    // from the current text and puts the choice into folder. A cancelled choice comes out empty
    // and leaves the edit as it was.
    const std::string chosen = ChooseFolderHook ? ChooseFolderHook(start) : ChooseFolder(folder) ? folder : "";
    if (!chosen.empty()) SecondaryStorageEdit->setText(Q(chosen));
  });
  PasswordEdit = Edit(access, a, "PasswordEdit", "Collection password", &line);
  PasswordEdit->setEchoMode(QLineEdit::Password);
  // Without this filter the old password would be asked for only after a change had reached the
  // field, in PasswordEditChange.
  PasswordEdit->installEventFilter(this);
  PasswordEdit->setMaxLength(10);
  // An untouched field means no change: ApplyPassword goes by passwordChanged_ and not by the
  // text.
  PasswordEdit->setPlaceholderText("(unchanged)");
  PasswordEdit->setToolTip(CollectionPasswordNote);
  auto* passwordNote = new QLabel(CollectionPasswordNote, access);
  passwordNote->setObjectName("PasswordNote");
  passwordNote->setWordWrap(true);
  a->addWidget(passwordNote);
  line = new QHBoxLayout();
  line->addWidget(new QLabel("Default element:", access));
  DefaultElement = new QLabel(access);
  DefaultElement->setObjectName("DefaultElement");
  line->addWidget(DefaultElement, 1);
  SelectDefaultElement = Button(access, line, "SelectDefaultElement", "Select...");
  SelectDefaultElement->setToolTip(
      "Pick in the contents window the element shown after opening the collection (until then: the last used)");
  connect(SelectDefaultElement, &QPushButton::clicked, this, [this] { SelectDefaultElementClick(); });
  a->addLayout(line);
  // Builds a captioned group of radio buttons and stores each in the member whose address is in
  // the list. Each call has its own button group, so choosing an access does not clear the level.
  const auto radios = [&](const char* caption, std::initializer_list<std::pair<QRadioButton**, const char*>> list) {
    auto* box = new QWidget(access);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(new QLabel(caption, box));
    auto* group = new QButtonGroup(box);
    for (auto [button, name] : list) {
      *button = new QRadioButton(name, box);
      (*button)->setObjectName(QString(name).remove(' ').remove('-') + "Button");
      group->addButton(*button);
      v->addWidget(*button);
    }
    a->addWidget(box);
  };
  radios("Access", {{&ReadOnlyButton, "Read-only"}, {&LearnOnlyButton, "Learn-only"}, {&FullAccessButton, "Full access"}});
  radios("Level", {{&BeginnerBtn, "Beginner"}, {&BasicBtn, "Basic"}, {&MiddleBtn, "Middle"}, {&ProfessionalBtn, "Professional"}});
  // The names derived from the captions do not fit: "Read-only" gives "ReadonlyButton" and
  // "Beginner" gives "BeginnerButton". The final names must be in place before the loop at the
  // end, which uses them as keys of controls_.
  ReadOnlyButton->setObjectName("ReadOnlyButton");
  LearnOnlyButton->setObjectName("LearnOnlyButton");
  FullAccessButton->setObjectName("FullAccessButton");
  BeginnerBtn->setObjectName("BeginnerBtn");
  BasicBtn->setObjectName("BasicBtn");
  MiddleBtn->setObjectName("MiddleBtn");
  ProfessionalBtn->setObjectName("ProfessionalBtn");

  // Languages.
  QWidget* language = Page(TOptionPage::Language);
  auto* g = static_cast<QVBoxLayout*>(language->layout());
  // Leaves line on the new row, which is how the buttons made right after a call come to stand
  // beside its combo box.
  const auto combo = [&](QComboBox*& c, const char* name, const char* caption) {
    line = new QHBoxLayout();
    line->addWidget(new QLabel(caption, language));
    c = new QComboBox(language);
    c->setObjectName(name);
    line->addWidget(c, 1);
    g->addLayout(line);
  };
  combo(TranslationCombo, "TranslationCombo", "Translation");
  // Editable, so that the name of a new translation can be typed; ApplyLanguageOptions then
  // creates its registry. It also lets the current name show when no file of that name is in the
  // list.
  TranslationCombo->setEditable(true);
  DeleteTranslation = Button(language, line, "DeleteTranslation", "Delete");
  line = new QHBoxLayout();
  line->addWidget(new QLabel("Translation font:", language));
  TransFontName = new QLabel(language);
  TransFontName->setObjectName("TransFontName");
  line->addWidget(TransFontName, 1);
  ChooseTransFont = Button(language, line, "ChooseTransFont", "Font...");
  g->addLayout(line);
  combo(PhoneticCombo, "PhoneticCombo", "Phonetic transcription");
  PhoneticFontName = new QLabel(language);
  PhoneticFontName->setObjectName("PhoneticFontName");
  line->addWidget(PhoneticFontName);
  ChoosePhoneticFont = Button(language, line, "ChoosePhoneticFont", "Font...");
  connect(ChooseTransFont, &QPushButton::clicked, this, [this] { ChooseTransFontClick(); });
  connect(ChoosePhoneticFont, &QPushButton::clicked, this, [this] { ChoosePhoneticFontClick(); });
  combo(LocalizationCombo, "LocalizationCombo", "Interface language");
  Localization = Button(language, line, "Localization", "Translation table...");
  connect(DeleteTranslation, &QPushButton::clicked, this, [this] { DeleteTranslationClick(); });
  connect(Localization, &QPushButton::clicked, this, [this] { LocalizationClick(); });

  // Program.
  QWidget* program = Page(TOptionPage::Program);
  BackgroundEdit = Edit(program, static_cast<QVBoxLayout*>(program->layout()), "BackgroundEdit", "Background picture", &line);

  // Fonts.
  QWidget* fonts = Page(TOptionPage::Fonts);
  auto* f = static_cast<QVBoxLayout*>(fonts->layout());
  line = new QHBoxLayout();
  InterfaceFontButton = Button(fonts, line, "InterfaceFontButton", "Interface font...");
  InterfaceFontButton->setMinimumWidth(150);
  InterfaceSample = new QLabel("Interface", fonts);
  InterfaceSample->setObjectName("InterfaceSample");
  line->addWidget(InterfaceSample, 1);
  f->addLayout(line);
  // Like combo, for a font button with a sample text beside it; ShowFontSamples later gives the
  // sample its font and colour.
  const auto sampled = [&](QPushButton*& button, QLabel*& sample, const char* name, const char* caption,
                           const char* sampleName, const char* text) {
    line = new QHBoxLayout();
    button = Button(fonts, line, name, caption);
    button->setMinimumWidth(150);
    sample = new QLabel(text, fonts);
    sample->setObjectName(sampleName);
    line->addWidget(sample, 1);
    f->addLayout(line);
  };
  sampled(QuestionFontButton, QuestionSample, "QuestionFontButton", "Question font...", "QuestionSample", "Question");
  sampled(AnswerFontButton, AnswerSample, "AnswerFontButton", "Answer font...", "AnswerSample", "Answer");
  sampled(ContentsFontButton, ContentsSample, "ContentsFontButton", "Contents font...", "ContentsSample", "Contents");
  sampled(HighlightFontButton, HighlightSample, "HighlightFontButton", "Highlighter font...", "HighlightSample",
          "Highlighted text");
  line = new QHBoxLayout();
  StylesheetBtn = Button(fonts, line, "StylesheetBtn", "Stylesheet...");
  StylesheetBtn->setMinimumWidth(150);
  line->addStretch();
  f->addLayout(line);
  StylesheetBtn->setToolTip("Edit the text style of the default stylesheet of HTML components");
  connect(StylesheetBtn, &QPushButton::clicked, this, [this] { StylesheetBtnClick(); });
  connect(InterfaceFontButton, &QPushButton::clicked, this, [this] { InterfaceFontButtonClick(); });
  for (auto [button, question] : {std::pair{QuestionFontButton, true}, std::pair{AnswerFontButton, false}})
    connect(button, &QPushButton::clicked, this, [this, question] {
      if (!CollectionIsOpen()) return;
      // A reference into the collection: ChooseFontFor changes the collection's font directly, so
      // the change does not wait for OK. The element is reloaded only when a font was really
      // chosen.
      TFont& font = question ? TheCollection().QuestionFont : TheCollection().AnswerFont;
      if (ChooseFontFor(main_, font, question ? "Question font" : "Answer font") && ElWind) ElWind->ReloadElement();
      ShowFontSamples();
    });
  connect(ContentsFontButton, &QPushButton::clicked, this, [this] {
    if (CollectionIsOpen()) EnsureContentsWindow(TheCollection()).ChooseFont();
    ShowFontSamples();
  });
  connect(HighlightFontButton, &QPushButton::clicked, this, [this] {
    if (CollectionIsOpen()) main_.ChooseHighlightFont();
    ShowFontSamples();
  });
  // Enters the extras in controls_ under their object names, so Control finds them like the
  // table's controls. Each pointer here is used at once, so the widgets must all have been created
  // above.
  for (QWidget* w : std::initializer_list<QWidget*>{
           SuccessSoundEdit, FailureSoundEdit, SecondaryStorageEdit, SecondaryStorageBtn, PasswordEdit, DefaultElement,
           SelectDefaultElement, ReadOnlyButton, LearnOnlyButton, FullAccessButton, BeginnerBtn, BasicBtn, MiddleBtn,
           ProfessionalBtn, TranslationCombo, DeleteTranslation, TransFontName, PhoneticCombo, LocalizationCombo,
           Localization, BackgroundEdit, InterfaceFontButton, QuestionFontButton, AnswerFontButton, ContentsFontButton,
           HighlightFontButton, StylesheetBtn, ChooseTransFont, ChoosePhoneticFont, PhoneticFontName})
    controls_[S(w->objectName())] = w;
}

// Reads a control as the number that the row's Set takes: 0 or 1 for a check, the position of a
// bar, the index of a list entry or of the checked radio button. With no button checked, the row's
// default is returned.
int TOptions::RowValue(const TOptionSpec& row) const {
  QWidget* w = Control(row.Control);
  switch (row.Kind) {
    case TOptionKind::Check: return static_cast<QCheckBox*>(w)->isChecked() ? 1 : 0;
    case TOptionKind::Bar: return static_cast<QSlider*>(w)->value();
    case TOptionKind::List: return static_cast<QComboBox*>(w)->currentIndex();
    case TOptionKind::Choice:
      for (std::size_t i = 0; i < row.ChoiceControls.size(); ++i)
        if (static_cast<QRadioButton*>(Control(row.ChoiceControls[i]))->isChecked()) return int(i);
      return row.Default;
  }
  return row.Default;
}

void TOptions::SetRowValue(const TOptionSpec& row, int value) {
  QWidget* w = Control(row.Control);
  switch (row.Kind) {
    case TOptionKind::Check: static_cast<QCheckBox*>(w)->setChecked(value != 0); break;
    case TOptionKind::Bar:
      static_cast<QSlider*>(w)->setValue(value);
      // setValue signals only a real change. A bar that already stands at the value being loaded,
      // say 0 in a range starting at 0, would keep an empty label without this extra signal.
      emit static_cast<QSlider*>(w)->valueChanged(static_cast<QSlider*>(w)->value());
      break;
    case TOptionKind::List: static_cast<QComboBox*>(w)->setCurrentIndex(value); break;
    case TOptionKind::Choice:
      // An index outside the choices leaves the buttons as they are, and RowValue then falls back
      // on the default if none is checked.
      if (value >= 0 && std::size_t(value) < row.ChoiceControls.size())
        static_cast<QRadioButton*>(Control(row.ChoiceControls[std::size_t(value)]))->setChecked(true);
      break;
  }
}

// Fills the controls from the settings and the open collection. It works without a collection too:
// the parts that belong to one are then blank or at their defaults, and the loop at the end
// disables their controls.
void TOptions::LoadControls() {
  for (const TOptionSpec& row : rows_) SetRowValue(row, row.Get());
  const bool open = CollectionIsOpen();
  // Needs the rows loaded first, because it reads the sound mode from the smCustomButton radio
  // button.
  UpdateSoundControls();
  SecondaryStorageEdit->setText(open ? Q(TheCollection().SecondaryPath) : QString());
  storedHash_ = open ? TheCollection().PasswordHash() : std::string();
  // A collection without a password has nothing to confirm, so the access buttons and the password
  // field work without a question.
  oldPasswordConfirmed_ = storedHash_.empty();
  SetPlainText(DefaultElement, CollectionSettings.DefaultElement > 0 && open
                                   ? Q(ElementCaption(CollectionSettings.DefaultElement))
                                   : QString("Last used"));
  CheckAccessButton(CurrentAccessLevel());
  // When the collection itself is read-only, its access cannot be changed here, so the buttons
  // only show it.
  const bool readOnlyHeader = open && TheCollection().IsKnoReadOnly();
  for (QRadioButton* b : {ReadOnlyButton, LearnOnlyButton, FullAccessButton}) b->setEnabled(!readOnlyHeader);
  CheckLevelButton(main_.UserLevel());
  FillTranslationList();
  transFont_ = open ? TheCollection().TranslationFontName : std::string();
  ShowTransFont();
  transCharset_ = open ? TheCollection().TranslationCharset : 1;
  FillPhoneticList();
  SetPlainText(PhoneticFontName, open ? Q(TheCollection().PhoneticFontName) : QString());
  FillLocalizationList();
  ShowFontSamples();
  // Remembered so that OKBtnClick looks up and loads the background only if the text was changed.
  backgroundShown_ = open ? MemberName(TheCollection().ImageRegistry, CollectionSettings.Background) : std::string();
  BackgroundEdit->setText(Q(backgroundShown_));
  for (QWidget* w : std::initializer_list<QWidget*>{
           PasswordEdit, SecondaryStorageEdit, SecondaryStorageBtn, BackgroundEdit, SelectDefaultElement, ChooseTransFont,
           ChoosePhoneticFont, QuestionFontButton, AnswerFontButton, ContentsFontButton, HighlightFontButton, StylesheetBtn})
    w->setEnabled(open);
}

void TOptions::UpdateSoundControls() {
  // Goes by the button and not by the stored mode, since a click on a mode is stored only with OK.
  // On a change to custom the names come back from the settings.
  const bool custom = static_cast<QRadioButton*>(Control("smCustomButton"))->isChecked();
  for (const char* name :
       {"SuccessSoundEdit", "FailureSoundEdit", "PlaySuccess", "PlayFailure", "SuccessSoundLabel", "FailureSoundLabel"})
    if (QWidget* w = findChild<QWidget*>(name)) w->setEnabled(custom && CollectionIsOpen());
  if (custom && CollectionIsOpen()) {
    SuccessSoundEdit->setText(Q(MemberName(TheCollection().SoundRegistry, CollectionSettings.SuccessSound)));
    FailureSoundEdit->setText(Q(MemberName(TheCollection().SoundRegistry, CollectionSettings.FailureSound)));
  } else {
    // Clearing the fields does not lose the chosen sounds: OKBtnClick gets position 0 for an empty
    // name and skips it, leaving the stored members in place.
    SuccessSoundEdit->clear();
    FailureSoundEdit->clear();
  }
}

// A level other than the two named ones shows as full access. setChecked does not send clicked, so
// this can correct the buttons without running AccessButtonClick again.
void TOptions::CheckAccessButton(int level) {
  (level == alReadOnly ? ReadOnlyButton : level == alLearnOnly ? LearnOnlyButton : FullAccessButton)->setChecked(true);
}

void TOptions::CheckLevelButton(int level) {
  QRadioButton* buttons[] = {BeginnerBtn, BasicBtn, MiddleBtn, ProfessionalBtn};
  // An out-of-range level is shown as the nearest one: 5 as Professional, -1 as Beginner.
  buttons[std::clamp(level, 0, 3)]->setChecked(true);
}

void TOptions::BringToFront() {
  raise();
  activateWindow();
}

// Connects the controls that act or adjust each other without waiting for OK. The signals used
// here come from user action and not from values set in code, so the handlers can set controls
// themselves without calling each other in a loop.
void TOptions::ConnectImmediate() {
  const auto check = [this](const char* name) { return static_cast<QCheckBox*>(Control(name)); };
  const auto clicked = [this, &check](const char* name, std::function<void(bool)> run) {
    connect(check(name), &QCheckBox::clicked, this, [this, run](bool on) {
      if (!loading_) run(on);
    });
  };
  clicked("HideNavigation", [this](bool hide) {
    // Showing or hiding the navigation can bring the element window forward, so the dialog is
    // raised again afterwards.
    if (ElWind) hide ? ElWind->HideNavigation() : ElWind->ShowNavigation();
    BringToFront();
  });
  clicked("DebugBox", [this](bool on) { main_.Settings.DebuggingVersion = on; });
  clicked("RemoveFormattingBox", [this](bool on) { main_.Settings.RemoveFormatting = on; });
  clicked("StatusBordersBox", [](bool on) {
    CollectionSettings.MarkStatusBorders = on;
    if (ElWind) ElWind->ReloadElement();
  });
  clicked("DefaultFontInHTML", [](bool on) { CollectionSettings.UseHTMLFont = on; });
  // The mode itself is stored by OK; the click only switches the sound fields on or off.
  for (const char* name : {"smNoneButton", "smDefaultButton", "smCustomButton"})
    connect(static_cast<QRadioButton*>(Control(name)), &QRadioButton::clicked, this, [this] { UpdateSoundControls(); });

  // The mouse switches exclude each other.
  for (const char* name : {"TranslationOnMiddleClick", "TranscriptionOnMiddleClick", "TranslationOnMouseMove",
                           "TranscriptionOnMouseMove"})
    connect(check(name), &QCheckBox::clicked, this, [this, name, check] {
      // All four states are gathered, ApplyMouseExclusions changes them according to the switch
      // just clicked, and all four are written back. The rule itself is thus kept in one place and
      // not in the handlers.
      TMouseSwitches s{check("TranslationOnMiddleClick")->isChecked(), check("TranscriptionOnMiddleClick")->isChecked(),
                       check("TranslationOnMouseMove")->isChecked(), check("TranscriptionOnMouseMove")->isChecked()};
      ApplyMouseExclusions(name, s);
      check("TranslationOnMiddleClick")->setChecked(s.TranslationOnMiddleClick);
      check("TranscriptionOnMiddleClick")->setChecked(s.TranscriptionOnMiddleClick);
      check("TranslationOnMouseMove")->setChecked(s.TranslationOnMouseMove);
      check("TranscriptionOnMouseMove")->setChecked(s.TranscriptionOnMouseMove);
    });
  // Semi-leeches go with the wizard.
  const TOptionSpec* leech = nullptr;
  // The handlers below keep this pointer into rows_, so rows_ must not be changed or refilled
  // while the dialog lives. The table must have a "LeechChoices" row, as the pointer is used
  // without a test.
  for (const TOptionSpec& r : rows_)
    if (r.Control == "LeechChoices") leech = &r;
  connect(check("UseSemiLeechesBox"), &QCheckBox::clicked, this, [this, leech](bool on) {
    // The mode goes in as currently shown, may be changed by SemiLeechesTicked, and is put back
    // into the buttons.
    int mode = RowValue(*leech);
    SemiLeechesTicked(on, mode);
    SetRowValue(*leech, mode);
  });
  // The opposite direction: choosing a mode may tick or clear the semi-leech box. The index i of
  // the button is the mode.
  for (std::size_t i = 0; i < leech->ChoiceControls.size(); ++i)
    connect(static_cast<QRadioButton*>(Control(leech->ChoiceControls[i])), &QRadioButton::clicked, this, [this, i, check] {
      bool semi = check("UseSemiLeechesBox")->isChecked();
      LeechModeChosen(int(i), semi);
      check("UseSemiLeechesBox")->setChecked(semi);
    });

  const std::pair<QRadioButton*, int> access[] = {{ReadOnlyButton, alReadOnly}, {LearnOnlyButton, alLearnOnly},
                                                  {FullAccessButton, alFullAccess}};
  for (auto [button, level] : access)
    connect(button, &QRadioButton::clicked, this, [this, level] { AccessButtonClick(level); });
  const std::pair<QRadioButton*, int> levels[] = {{BeginnerBtn, 0}, {BasicBtn, 1}, {MiddleBtn, 2}, {ProfessionalBtn, 3}};
  for (auto [button, level] : levels)
    connect(button, &QRadioButton::clicked, this, [this, level] { SetLevelClick(level); });
  // textEdited is sent for the user's changes but not for text set in code, so loading or clearing
  // the field does not ask for a password.
  connect(PasswordEdit, &QLineEdit::textEdited, this, [this] { PasswordEditChange(); });
  connect(LocalizationCombo, &QComboBox::activated, this, [this] { LocalizationComboClick(); });
}

// Changes the access at once. It also serves OKBtnClick, where it normally returns straight away,
// because the click on the button has already applied the level.
void TOptions::AccessButtonClick(int level) {
  if (level == CurrentAccessLevel()) return;
  // A collection guarded by a password lets its access be changed only by whom knows it.
  if (!oldPasswordConfirmed_) {
    if (AskPassword("Enter collection password:", storedHash_) != mrOk) {
      // The click has already moved the mark, so after a refusal it is put back on the level still
      // in force.
      CheckAccessButton(CurrentAccessLevel());
      return;
    }
    // One right answer lasts for as long as the dialog is open, and it serves the password field
    // as well.
    oldPasswordConfirmed_ = true;
  }
  SetAccessLevel(static_cast<TAccessLevel>(level));
  main_.ApplyAccessMode();
  BringToFront();
}

void TOptions::SetLevelClick(int level) {
  try {
    if (level == main_.UserLevel()) return;
    main_.SetLevel(std::uint8_t(level));
    // The access buttons are read again, so that they show the access level in force after the
    // change of user level.
    CheckAccessButton(CurrentAccessLevel());
    BringToFront();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot change the level", &e);
  }
}

bool TOptions::ConfirmOldPassword() {
  if (oldPasswordConfirmed_) return true;
  // While the question is open, focus and key events can lead back here. The flag answers them
  // with a refusal instead of opening a second question on top of the first.
  if (askingOldPassword_) return false;
  askingOldPassword_ = true;
  oldPasswordConfirmed_ = AskPassword("Enter old password:", storedHash_) == mrOk;
  askingOldPassword_ = false;
  return oldPasswordConfirmed_;
}

void TOptions::PasswordEditChange() {
  passwordChanged_ = true;
  if (ConfirmOldPassword()) return;
  // A change that came without a keystroke (the context menu's paste) is taken back.
  const QSignalBlocker quiet(PasswordEdit);
  PasswordEdit->clear();
  // With the flag down again, VerifyNewPassword and ApplyPassword treat the field as untouched.
  passwordChanged_ = false;
}

// Asks for the new password a second time before OK stores anything. An unchanged or emptied field
// needs no second entry. False means that the user gave up, and OKBtnClick then leaves the dialog
// open.
bool TOptions::VerifyNewPassword() {
  const std::string typed = S(PasswordEdit->text());
  if (!passwordChanged_ || typed.empty()) return true;
  TPasswordRequest request;
  request.prompt = "Verify new password:";
  // Runs for each attempt: a differing entry is refused with a message, and the user can try
  // again. The typed text is captured by value, so the comparison does not depend on the field.
  request.tryClose = [typed](const std::string& again) {
    if (again == typed) return true;
    // Not a failure of the program, and not the old password being wrong: the two entries differ.
    ShowInformation(NewPasswordsDifferMessage);
    return false;
  };
  return MessageSink().AskPassword(request) == mrOk;
}

void TOptions::ApplyPassword() {
  // Runs after the access change in OKBtnClick, so the level tested here is the new one: a switch
  // to read-only in the same OK leaves the password as it was.
  if (!passwordChanged_ || !CollectionIsOpen() || CurrentAccessLevel() == alReadOnly) return;
  TDatabase& db = TheCollection();
  db.SetPassword(S(PasswordEdit->text()));
  // Later questions in this dialog must compare with the new password, not with the one read at
  // opening.
  storedHash_ = db.PasswordHash();
  passwordChanged_ = false;
}

void TOptions::FillTranslationList() {
  TranslationCombo->clear();
  TranslationCombo->addItem("None");
  if (!CollectionIsOpen()) return;
  std::error_code ec;
  std::vector<QString> names;
  // With the error code form, a missing folder gives an empty loop instead of an exception, and
  // the list then holds just "None".
  for (const auto& entry : std::filesystem::directory_iterator(JoinPath(TheCollection().BasePath, "translat"), ec))
    if (SameText(entry.path().extension().string(), ".ptr")) names.push_back(Q(entry.path().stem().string()));
  // The order in which a directory is read is not defined, so the names are sorted before they are
  // added.
  std::sort(names.begin(), names.end());
  for (const QString& n : names) TranslationCombo->addItem(n);
  // In an editable box this sets the text even if no entry matches.
  TranslationCombo->setCurrentText(Q(TheCollection().TranslationName));
}

void TOptions::FillLocalizationList() {
  // Refilling must not look like a choice of language.
  const QSignalBlocker quiet(LocalizationCombo);
  LocalizationCombo->clear();
  LocalizationCombo->addItems({"English", "None"});
  std::error_code ec;
  std::vector<QString> names;
  for (const auto& entry : std::filesystem::directory_iterator(TranslationFolder(), ec)) {
    const std::string stem = entry.path().stem().string();
    if (SameText(entry.path().extension().string(), ".tra") && !IsNoLanguage(stem)) names.push_back(Q(stem));
  }
  std::sort(names.begin(), names.end());
  for (const QString& n : names) LocalizationCombo->addItem(n);
  // This box is not editable, so a language without an entry changes nothing and the first one,
  // "English", stays shown.
  LocalizationCombo->setCurrentText(Q(InterfaceTranslation().Language()));
}

void TOptions::LocalizationComboClick() {
  const std::string chosen = S(LocalizationCombo->currentText());
  // Choosing the language already in use would only reload the same labels.
  if (SameText(chosen, InterfaceTranslation().Language())) return;
  SetLanguage(main_, chosen, true, false);
  BringToFront();
}

// Opens the translation table for the chosen language, or for a new one whose name is asked for
// first. The chosen language is in force only while the table is open; afterwards the previous
// language and the user's level return.
void TOptions::LocalizationClick() {
  try {
    std::string language = S(LocalizationCombo->currentText());
    if (IsNoLanguage(language)) {
      std::string typed;
      if (!MessageSink().InputQuery("Localization language", "Language name", typed)) return;
      if (UpperCaseAscii(typed) == "NONE") return;
      // An empty answer still gives a usable name. "None" was turned away just above, because it
      // stands for having no language.
      if (typed.empty()) typed = "New";
      // The name becomes a file in the translation folder: nothing else.
      if (!IsPlainFileName(typed)) {
        ShowError("Invalid file name: " + typed);
        return;
      }
      language = typed;
    }
    // A new language has no file yet and so no entry; without one, setCurrentText would find
    // nothing to select.
    if (LocalizationCombo->findText(Q(language)) < 0) LocalizationCombo->addItem(Q(language));
    LocalizationCombo->setCurrentText(Q(language));
    const std::string previous = InterfaceTranslation().Language();
    const std::uint8_t level = std::uint8_t(main_.UserLevel());
    // Translated labels show only below the Middle level, so the level is put to 0 while the table
    // is open to let the user see the translation at work. The former level is held in a local
    // variable.
    main_.Settings.Level = 0;
    CollectionSettings.UserLevel = 0;
    // The last argument lets the file be created, which a new language needs. The other calls in
    // this dialog pass false.
    SetLanguage(main_, language, true, true);
    TTranslationTable table(main_, this);
    table.OnDeleted = [this] { FillLocalizationList(); };
    if (RunDialog)
      RunDialog(table);
    else
      table.exec();
    BringToFront();
    // The level goes back before the language, so that the labels are applied for the user's own
    // level.
    main_.Settings.Level = level;
    CollectionSettings.UserLevel = level;
    SetLanguage(main_, previous, true, false);
    FillLocalizationList();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot create localization file", &e);
  }
}

void TOptions::DeleteTranslationClick() {
  if (!CollectionIsOpen()) return;
  try {
    const std::string name = S(TranslationCombo->currentText());
    // The name becomes part of the path of files to be deleted, so one that is not a plain file
    // name, for example with a folder in it, is turned away before any path is built.
    if (!IsPlainFileName(name)) {
      ShowError("Invalid file name: " + name);
      return;
    }
    const std::string folder = JoinPath(TheCollection().BasePath, "translat");
    const std::string path = JoinPath(folder, name);
    // Used both when the file is missing and after the deletion, so the collection does not go on
    // naming a translation that has no files.
    const auto reset = [this] {
      TheCollection().TranslationName = "NONE";
      FillTranslationList();
      TranslationCombo->setCurrentText("NONE");
    };
    std::error_code ec;
    if (UpperCaseAscii(name) != "NONE") {
      if (!std::filesystem::is_regular_file(ResolveCaseInsensitive(path + ".ptr"), ec)) {
        ShowInformation("Warning! File not found:\r\n" + path + ".PTR");
        reset();
        return;
      }
      // Both questions need a yes; any other answer to either leaves the files and the collection
      // as they were.
      if (AskYesNo("Do you want to delete all translation files of " + name + "\r\n" + path + ".*") != mrYes ||
          AskYesNo("Sure?") != mrYes)
        return;
    }
    // The open registry is let go before its files are removed.
    TheCollection().TranslationRegistry.reset();
    // Only the files of this name: "<name>.<extension>", the name matched as written, not as a pattern.
    std::vector<std::filesystem::path> doomed;
    // The files are collected first and removed afterwards, because deleting while a directory is
    // being read leaves it undefined what the iterator still returns. For the name Polish,
    // Polish.ptr is taken; Polish2.ptr and Polish.old.ptr stay, as their stems are Polish2 and
    // Polish.old.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
      if (entry.is_regular_file(ec) && SameText(entry.path().stem().string(), name) && entry.path().has_extension())
        doomed.push_back(entry.path());
    for (const auto& file : doomed) std::filesystem::remove(file, ec);
    reset();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot delete translation registry", &e);
  }
}

void TOptions::InterfaceFontButtonClick() {
  TFont font;
  FromQFont(main_.font(), font);
  if (!ChooseFontFor(main_, font, "Interface font")) return;
  // The size is limited before it is stored, so the settings and the windows get the same size.
  font.SetSize(ClampInterfaceFontSize(font.Size()));
  const QFont chosen = ToInterfaceQFont(font, main_.font());
  main_.Settings.Font = font;
  // Windows that are not open are null here and are skipped. The font takes effect at once,
  // without OK.
  for (QWidget* w : std::initializer_list<QWidget*>{this, PageControl, &main_, ElWind, ContentsWindow(),
                                                   StatisticsWindow(), ElementDataWindow(), main_.StatusBarWindow,
                                                   AncestorsWindow()})
    if (w) w->setFont(chosen);
  // The sample was given a font of its own by ShowFontSamples, so it does not simply follow the
  // dialog's new font.
  InterfaceSample->setFont(chosen);
}

// Starts a pick in the contents window. The answer comes back later through the pick handler,
// which calls SetDefaultElement; if the dialog closes first, EndPicking calls the pick off.
void TOptions::SelectDefaultElementClick() {
  if (!CollectionIsOpen()) return;
  try {
    const std::int32_t previous = CollectionSettings.DefaultElement;
    // The setting is cleared as picking starts, so a pick that is never finished leaves "Last
    // used". The former element is handed to StartPicking.
    CollectionSettings.DefaultElement = 0;
    DefaultElement->setText("Last used");
    TContentsWindow::SetPickHandler(PickMode::DefaultElement, [](QObject* caller, const TPickState&, std::int32_t picked) {
      // Only the dialog that asked, and only while it is open, takes the answer.
      if (TOptions* dialog = OptionsDialog(); dialog && caller == dialog) dialog->SetDefaultElement(picked);
    });
    TContentsWindow& contents = EnsureContentsWindow(TheCollection());
    contents.StartPicking(PickMode::DefaultElement, this, 0, 0, previous > 0 ? previous : 0);
    picking_ = true;
    // Done after StartPicking and before the window is activated: without the link the modal
    // dialog would block the clicks in the contents window.
    LinkPicker(true);
    contents.raise();
    contents.activateWindow();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot select a new default element", &e);
  }
}

void TOptions::SetDefaultElement(std::int32_t element) {
  try {
    CollectionSettings.DefaultElement = element;
    SetPlainText(DefaultElement, element > 0 ? Q(ElementCaption(element)) : QString("Last used"));
    // The link is undone while the contents window still exists, and picking_ then tells
    // EndPicking that nothing is left to call off.
    LinkPicker(false);
    picking_ = false;
    if (TContentsWindow* contents = ContentsWindow()) contents->showMinimized();
    BringToFront();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot select a new default element", &e);
  }
}

void TOptions::LinkPicker(bool on) {
  TContentsWindow* contents = ContentsWindow();
  QWindow* window = contents ? contents->windowHandle() : nullptr;
  if (!window) return;
  // A modal dialog blocks every window but its own: while it picks, the contents window is one of them.
  if (on) {
    // A widget has no window handle until its native window exists; winId creates it, so that the
    // next line has a parent to set.
    if (!windowHandle()) winId();
    window->setTransientParent(windowHandle());
  } else if (window->transientParent() == windowHandle()) {
    window->setTransientParent(nullptr);
  }
}

void TOptions::EndPicking() {
  if (!picking_) return;
  // Lowered first, so that a further call, from the destructor after done, returns at once.
  picking_ = false;
  LinkPicker(false);
  TContentsWindow* contents = ContentsWindow();
  // The contents window may be picking for someone else by now, so the pick is ended only if both
  // its mode and its caller are this dialog's.
  if (contents && contents->Pick.Picking() && contents->Pick.Mode == PickMode::DefaultElement &&
      contents->Pick.Caller == static_cast<QObject*>(this))
    contents->EndPicking();
}

void TOptions::StylesheetBtnClick() {
  if (!CollectionIsOpen()) return;
  std::int32_t member = 0;  // the default stylesheet
  EditStylesheet(TheCollection().RegistryOfKind(rkStyle), member, "Text", this, [] {
    if (ElWind) ElWind->ReloadElement();
  });
  BringToFront();
}

void TOptions::ChooseTransFontClick() {
  if (!CollectionIsOpen()) return;
  TFont font;
  FromQFont(main_.font(), font);
  if (!transFont_.empty()) font.Name = transFont_;
  font.Charset = transCharset_;
  if (!ChooseFontFor(main_, font, "Translation font")) return;
  // Font name and charset are held in the dialog until ApplyLanguageOptions stores them, so Cancel
  // drops them.
  transFont_ = font.Name;
  ShowTransFont();
  transCharset_ = font.Charset;
}

void TOptions::ShowTransFont() {
  // Without a font of their own, translations show in the component's font.
  SetPlainText(TransFontName, transFont_.empty() ? QString("(the component's font)") : Q(transFont_));
}

void TOptions::ChoosePhoneticFontClick() {
  if (!CollectionIsOpen()) return;
  TDatabase& db = TheCollection();
  TFont font;
  FromQFont(main_.font(), font);
  if (!db.PhoneticFontName.empty()) font.Name = db.PhoneticFontName;
  if (!ChooseFontFor(main_, font, "Phonetic transcription font")) return;
  // Unlike the translation font, this one goes into the collection at once.
  db.PhoneticFontName = font.Name;
  SetPlainText(PhoneticFontName, Q(font.Name));
}

void TOptions::FillPhoneticList() {
  PhoneticCombo->clear();
  PhoneticCombo->addItem("NONE");
  // A transcription is a pair of registries "<name>1" and "<name>2"; the list names each pair once.
  std::error_code ec;
  std::vector<QString> names;
  const std::string folder = ResolveCaseInsensitive(JoinPath(ProgramFolder(), "phonetic"));
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string file = UpperCaseAscii(entry.path().filename().string());
    // Only the first file of a pair is used: English1.ptr passes and loses its last character to
    // become English, while English2.ptr is skipped.
    if (!SameText(entry.path().extension().string(), ".ptr") || file.find("2.PTR") != std::string::npos) continue;
    std::string stem = entry.path().stem().string();
    // A stem of one character would leave an empty name once the digit is cut off.
    if (stem.size() < 2) continue;
    stem.pop_back();
    names.push_back(Q(stem));
  }
  std::sort(names.begin(), names.end());
  for (const QString& n : names) PhoneticCombo->addItem(n);
  // A transcription whose files are gone stays chosen until the user chooses otherwise.
  const QString current = CollectionIsOpen() ? Q(TheCollection().PhoneticName) : QString("NONE");
  if (!current.isEmpty() && PhoneticCombo->findText(current, Qt::MatchFixedString) < 0) PhoneticCombo->addItem(current);
  // MatchFixedString compares without regard to case. An empty name matches nothing, and the
  // result -1 is raised to 0, the "NONE" entry.
  PhoneticCombo->setCurrentIndex(std::max(0, PhoneticCombo->findText(current, Qt::MatchFixedString)));
}

void TOptions::ShowFontSamples() {
  InterfaceSample->setFont(main_.font());
  // The interface font belongs to the program and is shown in any case; the samples below need a
  // collection.
  if (!CollectionIsOpen()) return;
  const TDatabase& db = TheCollection();
  ShowSample(QuestionSample, db.QuestionFont, font());
  ShowSample(AnswerSample, db.AnswerFont, font());
  ShowSample(ContentsSample, CollectionSettings.ContentsFont, font());
  ShowSample(HighlightSample, db.HighlighterFont, font());
}

void TOptions::ApplySecondaryStorage() {
  if (CurrentAccessLevel() == alReadOnly || !CollectionIsOpen()) return;
  TDatabase& db = TheCollection();
  // Trailing slashes are cut so that the comparisons with BasePath hold: "/data/second/" becomes
  // "/data/second". The root "/" alone is kept.
  std::string folder = S(SecondaryStorageEdit->text());
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::error_code ec;
  if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
    const int answer = AskYesNoCancel("Warning! Secondary storage path does not exist:\r\n" + folder + "\r\n" +
                                      "Invalidate the choice?");
    // Cancel keeps the former setting, Yes drops the typed path, and No stores it although the
    // folder does not exist, which suits a drive that is not connected at the moment.
    if (answer == mrCancel) return;
    if (answer == mrYes) {
      folder.clear();
      SecondaryStorageEdit->clear();
    }
  } else if (!folder.empty() && !SameText(folder, db.BasePath) &&
             !std::filesystem::is_directory(ResolveCaseInsensitive(JoinPath(folder, "elements")), ec)) {
    // The folder exists but has no elements folder in it. The collection's own folder is not
    // questioned. Any answer but Yes leaves the former setting.
    if (AskYesNo("Warning! Secondary storage Elements directory does not exist:\r\n" + JoinPath(folder, "elements") +
                 "\r\n" + "Keep the setting?") != mrYes)
      return;
  }
  // An empty choice means the collection's own folder. In the settings file that case is written
  // as an empty value, so the path itself is not recorded.
  db.SecondaryPath = folder.empty() ? db.BasePath : folder;
  if (db.Settings)
    db.Settings->WriteString("Storage", "Secondary", db.SecondaryPath == db.BasePath ? std::string() : folder);
}

void TOptions::ApplyLanguageOptions() {
  if (!CollectionIsOpen()) return;
  TDatabase& db = TheCollection();
  try {
    // A folder or an extension typed with the name is dropped before it is compared with the
    // current one.
    const std::string name = ExtractNameWithoutExt(S(TranslationCombo->currentText()));
    if (!SameText(name, db.TranslationName)) {
      if (!IsPlainFileName(name)) {
        ShowError("Invalid file name: " + name);
      } else {
        db.TranslationName = name;
        // In read-only access the name changes, but the registry in use is neither released nor
        // created anew.
        if (CurrentAccessLevel() != alReadOnly) {
          db.TranslationRegistry.reset();
          if (UpperCaseAscii(name) != "NONE") db.CreateTranslationRegistry();
        }
      }
    }
    db.TranslationFontName = transFont_;
    db.TranslationCharset = transCharset_;
    // Both sides are put in capitals, so a difference in case alone does not reload the
    // registries.
    const std::string phonetic = UpperCaseAscii(S(PhoneticCombo->currentText()));
    if (!phonetic.empty() && phonetic != UpperCaseAscii(db.PhoneticName) && IsPlainFileName(phonetic)) {
      db.PhoneticName = phonetic;
      // The old pair is released before the new one is made; "NONE" stops there and leaves no
      // registries.
      db.PhoneticRegistries.reset();
      if (phonetic != "NONE") db.CreatePhoneticRegistries();
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot set language options", &e);
  }
}

void TOptions::OKBtnClick() {
  // First of all, so that a refused password leaves the dialog open with nothing written.
  if (!VerifyNewPassword()) return;
  // The old value is taken before the rows overwrite it; the comparison below decides whether the
  // collection's current day has to be worked out again.
  const int shift = main_.Settings.MidnightShift;
  for (const TOptionSpec& row : rows_) row.Set(ClampOption(row, RowValue(row)));
  if (targets_.Header) targets_.Header->DefaultForgettingIndex = std::uint8_t(ClampForgettingIndex(FI->value()));
  const bool open = CollectionIsOpen();
  // Worked out once, before the access can change below, so the settings written directly in this
  // method go by the level in force when OK was pressed.
  const bool writable = open && TheCollection().Settings && CurrentAccessLevel() != alReadOnly;
  if (open) {
    for (auto [edit, success] : {std::pair{SuccessSoundEdit, true}, std::pair{FailureSoundEdit, false}}) {
      const std::int32_t member = MemberPosition(TheCollection().SoundRegistry, S(edit->text()));
      // An empty or unknown name keeps the sound chosen before instead of clearing it.
      if (member == 0) continue;
      (success ? CollectionSettings.SuccessSound : CollectionSettings.FailureSound) = member;
      if (writable)
        TheCollection().Settings->WriteInteger("Learning", success ? "Success sound" : "Failure sound", member);
    }
    if (writable) TheCollection().Settings->WriteInteger("Learning", "Sound mode", CollectionSettings.SoundMode);
    if (main_.Settings.MidnightShift != shift) TheCollection().RecomputeToday();
  }
  ApplySecondaryStorage();
  int access = alFullAccess;
  if (ReadOnlyButton->isChecked()) access = alReadOnly;
  if (LearnOnlyButton->isChecked()) access = alLearnOnly;
  // The access comes before the password and the languages, which test the level themselves, and
  // after the secondary storage, which therefore still goes by the old level. The call may ask for
  // the password and may be refused.
  if (access != CurrentAccessLevel()) AccessButtonClick(access);
  ApplyPassword();
  ApplyLanguageOptions();
  if (writable)
    TheCollection().Settings->WriteBool("Access", "Activate on mouse move", CollectionSettings.ActivateOnMouseMove);
  if (open && S(BackgroundEdit->text()) != backgroundShown_) {
    const std::string name = S(BackgroundEdit->text());
    // An emptied field removes the background, and a name that is not in the registry does the
    // same, as MemberPosition gives 0 for it.
    CollectionSettings.Background = name.empty() ? 0 : MemberPosition(TheCollection().ImageRegistry, name);
    if (ElWind) ElWind->LoadBackgroundImage();
  }
  if (TStatisticsWindow* stats = StatisticsWindow()) stats->RefreshStatistics();
  // The collection's options reach its file now, not only when it closes; the main settings file is
  // written when the program ends.
  if (open) TheCollection().WriteSettings();
  accept();
}

// Both OK and Cancel end here. The base call stands outside the try block, so the dialog closes
// even if storing the tab failed.
void TOptions::done(int result) {
  try {
    EndPicking();
    if (main_.MainIni && !main_.IniReadOnly)
      main_.MainIni->WriteInteger("Windows", "Options page", PageControl->currentIndex());
  } catch (const std::exception& e) {
    ShowErrorWithException("Error closing Options dialog", &e);
  }
  QDialog::done(result);
}

void OpenOptionsDialog(TKRMain& main) {
  // A dialog that is already open is brought forward instead, as openDialog can hold only one.
  if (TOptions* open = OptionsDialog()) {
    open->raise();
    open->activateWindow();
    return;
  }
  try {
    if (TContentsWindow* contents = ContentsWindow()) contents->close();
    TOptions dialog(main, ElWind ? static_cast<QWidget*>(ElWind) : &main);
    dialog.exec();
    // Tested again after the dialog. The constructor deactivated the shown element, and this
    // brings it back whichever way the dialog was closed.
    if (ElWind) {
      ElWind->ActivateWindow();
      ElWind->ActivateElement(false);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error creating modal dialog box Options", &e);
  }
}
