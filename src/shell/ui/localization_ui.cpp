/*
 * Carries the texts and font of one shared TInterfaceTranslation into the open windows and lets
 * the user edit them in a table. SetLanguage picks the language and, when told to apply it, loads
 * its texts and calls TranslateInterface, which writes them by label number into the main, element
 * and contents windows. The table dialog works on the same shared object: FillGrids copies the
 * texts into the grid, and TakeGrid copies them back just before a file is written. Typed edits
 * therefore stay in the grid until OK or Export, while an import or a new font changes the shared
 * object at once.
 */
#include "shell/ui/localization_ui.h"

#include <QAbstractButton>
#include <QApplication>
#include <QToolButton>
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "exchange/file_choosers.h"
#include "collection/database.h"
#include "collection/ui/qt_fonts.h"
#include "element_window/ui/el_wind.h"
#include "foundation/file_copy.h"
#include "foundation/messages.h"
#include "foundation/ui/ui_helpers.h"
#include "navigation/ui/contents_window.h"
#include "platform/paths.h"
#include "shell/localization.h"
#include "shell/ui/kr_main.h"
#include "shell/ui/toolbar_dock.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }

// A menu, menu item, action or button of the window by its form name.
void SetCaption(QObject* root, const char* name, const std::string& text) {
  if (!root) return;
  // The first kind that matches wins: menu, then action, then button. A name found as none of them
  // is ignored, so callers needn't know what a window contains.
  if (auto* menu = root->findChild<QMenu*>(name)) {
    menu->setTitle(Q(text));
    return;
  }
  if (auto* action = root->findChild<QAction*>(name)) {
    action->setText(Q(text));
    return;
  }
  if (auto* button = root->findChild<QAbstractButton*>(name)) button->setText(Q(text));
}
}  // namespace

TInterfaceTranslation& InterfaceTranslation() {
  // Built at the first call and kept to the end of the program; every function here works on this
  // one object.
  static TInterfaceTranslation translation;
  return translation;
}

// A level of 2 or more gives false even with a language set.
bool InterfaceTranslated(TKRMain& main) { return main.UserLevel() < 2 && InterfaceTranslation().LanguageIsSet(); }

// With apply false only the language name and the hints box change; no texts are loaded and the
// windows keep their captions.
void SetLanguage(TKRMain& main, const std::string& name, bool apply, bool create) {
  TInterfaceTranslation& t = InterfaceTranslation();
  FromQFont(main.font(), t.FormFont);
  t.SetLanguageName(name);
  main.Language = t.Language();
  // A translated interface shows no hints.
  if (main.Dock) main.Dock->UpdateHintsBox();
  if (!apply) return;
  // An empty name loads the language that SetLanguageName has just settled on.
  t.LoadInterfaceTranslation(name.empty() ? t.Language() : name, create);
  // Read again because the load comes after the first assignment, so main.Language matches the
  // name the translation now holds.
  main.Language = t.Language();
  TranslateInterface(main);
}

// Windows that don't exist are skipped. An exception ends the whole pass with a message, and
// captions set before it stay as they are.
void TranslateInterface(TKRMain& main) {
  try {
    const TInterfaceTranslation& t = InterfaceTranslation();
    auto text = [&t](int n) { return t.InterfaceText(n); };
    const QFont font = ToQFont(t.Font, main.font());
    if (auto* compose = main.findChild<QToolBar*>("Compose")) compose->setWindowTitle(Q(text(15)));
    // Pairs of form name and label number; the number alone picks the text, so the rows may stand
    // in any order (MIExit is last but takes label 3).
    const struct {
      const char* name;
      int label;
    } menus[] = {{"MIFile", 0},  {"MINew", 1},    {"MIOpen", 2},         {"MILevel", 4}, {"MIBeginner", 5},
                 {"MIBasic", 6}, {"MIMiddle", 7}, {"MIProfessional", 8}, {"MIExit", 3}};
    for (const auto& m : menus) SetCaption(&main, m.name, text(m.label));
    if (TElWind* el = ElWind) {
      el->NavigationBar->setFont(font);
      el->ContentsButton->setText(Q(text(9)));
      el->SearchButton->setText(Q(text(10)));
      el->HistoryButton->setText(Q(text(13)));
      el->setFont(font);
      // Label 26 serves two buttons, ShowAnswerCancel and CancelAtGrade, so one translated text
      // changes both.
      const std::pair<QPushButton*, int> buttons[] = {
          {el->Learn, 19},        {el->AddNew, 20},        {el->Commit, 22},       {el->ResetButton, 23},
          {el->Dismiss, 24},      {el->ShowAnswer, 25},    {el->ShowAnswerCancel, 26}, {el->Bright, 28},
          {el->Good, 29},         {el->Pass, 30},          {el->Fail, 31},         {el->Bad, 32},
          {el->Null, 33},         {el->CancelAtGrade, 26}, {el->StopButton, 42},   {el->NextRepetition, 27},
          {el->RepetitionCancel, 43}};
      for (const auto& [button, label] : buttons) {
        button->setText(Q(text(label)));
        button->setFont(font);
      }
      // Clearing and refilling the combo would otherwise signal index changes as if the user had
      // picked a grade; signals stay blocked to the end of this block.
      const QSignalBlocker quiet(el->GradeCombo);
      // The choice is kept by position: with index 2 selected, label 30 is shown again in the new
      // language. An index of -1 is restored too, since the first added item would otherwise
      // become current.
      const int current = el->GradeCombo->currentIndex();
      el->GradeCombo->clear();
      el->GradeCombo->setFont(font);
      for (int n = 28; n <= 33; ++n) el->GradeCombo->addItem(Q(text(n)));
      el->GradeCombo->setCurrentIndex(current);
      el->DatePanel->setFont(font);
    }
    if (TContentsWindow* contents = ContentsWindow()) {
      // Label 9 also captions ContentsButton, so its accelerator mark is removed for the title.
      // Without an open collection there is no name to show and the title stays.
      if (CollectionIsOpen())
        contents->setWindowTitle(Q(WithoutAccelerator(text(9)) + " [" + TheCollection().CollectionName + "]"));
      // The buttons of the bottom bar, the one the lower levels see.
      SetCaption(contents, "ViewBtn", text(34));
      if (auto* bar = contents->findChild<QToolBar*>("EditBar")) bar->setFont(font);
      const struct {
        const char* name;
        int label;
      } buttons[] = {{"LearnBtn", 19}, {"AddBtn", 35}, {"InsertBtn", 37}, {"DeleteBtn", 38}};
      for (const auto& b : buttons) SetCaption(contents, b.name, text(b.label));
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error updating interface translation", &e);
  }
}

// A hook, when set, replaces the dialog and its result is returned as it is. Otherwise the font is
// written only after OK, so a cancelled dialog leaves the caller's font unchanged.
bool ChooseFontFor(TKRMain& main, TFont& font, const char* caption) {
  if (main.FontDialogHook) return main.FontDialogHook(font);
  bool ok = false;
  // Held while the font dialog takes the activation; the returned value has to go back to
  // UnlockDeactivation once the dialog is closed.
  const bool locked = main.LockDeactivation(true);
  const QFont chosen = QFontDialog::getFont(&ok, ToQFont(font, main.font()), QApplication::activeWindow(), caption);
  main.UnlockDeactivation(locked);
  if (ok) FromQFont(chosen, font);
  return ok;
}

// ---- the translation table ----

TTranslationTable::TTranslationTable(TKRMain& main, QWidget* parent) : QDialog(parent), main_(main) {
  setObjectName("TranslationTable");
  const std::string language = InterfaceTranslation().Language();
  setWindowTitle(Q("Translation table " + language + " (" + TranslationFileName(language) + ")"));
  setFont(main.font());
  auto* top = new QVBoxLayout(this);
  StringGrid = new QTableWidget(InterfaceLabelCount, 2, this);
  StringGrid->setObjectName("StringGrid");
  StringGrid->setHorizontalHeaderLabels({"Original", "Translation"});
  StringGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  StringGrid->verticalHeader()->setVisible(false);
  top->addWidget(StringGrid, 1);
  auto* bottom = new QHBoxLayout();
  top->addLayout(bottom);
  const auto button = [&](QPushButton*& b, const char* name, const char* caption) {
    b = new QPushButton(caption, this);
    b->setObjectName(name);
    // Buttons in a QDialog are auto-default, so without this Enter in the grid could press one of
    // them.
    b->setAutoDefault(false);
    bottom->addWidget(b);
  };
  button(FontButton, "FontButton", "&Font...");
  FontName = new QLabel(this);
  FontName->setObjectName("FontName");
  bottom->addWidget(FontName, 1);
  button(Export, "Export", "&Export...");
  button(Import, "Import", "&Import...");
  button(Delete, "Delete", "&Delete");
  button(OK, "OK", "OK");
  button(Cancel, "Cancel", "Cancel");
  connect(FontButton, &QPushButton::clicked, this, [this] { FontButtonClick(); });
  connect(Export, &QPushButton::clicked, this, [this] { ExportClick(); });
  connect(Import, &QPushButton::clicked, this, [this] { ImportClick(); });
  connect(Delete, &QPushButton::clicked, this, [this] { DeleteClick(); });
  connect(OK, &QPushButton::clicked, this, [this] { OKClick(); });
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(620, 520);
  FillGrids();
  StringGrid->setCurrentCell(0, 1);
}

// On each activation the focus returns to the grid and the current cell to the translation column,
// in the same row; with no current row, -1 becomes 0. Title and font changes during construction
// return early, before StringGrid exists.
void TTranslationTable::changeEvent(QEvent* e) {
  QDialog::changeEvent(e);
  if (e->type() != QEvent::ActivationChange || !isActiveWindow()) return;
  StringGrid->setFocus();
  if (StringGrid->currentColumn() != 1) StringGrid->setCurrentCell(std::max(0, StringGrid->currentRow()), 1);
}

// Can be called again at any time: setItem deletes the item it replaces. Edits not yet taken from
// the grid are lost.
void TTranslationTable::FillGrids() {
  const TInterfaceTranslation& t = InterfaceTranslation();
  SetPlainText(FontName, Q(t.Font.Name));
  for (int n = 0; n < InterfaceLabelCount; ++n) {
    auto* english = new QTableWidgetItem(EnglishInterfaceLabel(n));
    // Only the translation column can be edited; TakeGrid reads nothing else.
    english->setFlags(english->flags() & ~Qt::ItemIsEditable);
    StringGrid->setItem(n, 0, english);
    auto* translated = new QTableWidgetItem(Q(t.Translated[std::size_t(n)]));
    translated->setFont(ToQFont(t.Font, font()));
    StringGrid->setItem(n, 1, translated);
  }
}

void TTranslationTable::TakeGrid() {
  TInterfaceTranslation& t = InterfaceTranslation();
  for (int n = 0; n < InterfaceLabelCount; ++n) {
    const QTableWidgetItem* item = StringGrid->item(n, 1);
    t.Translated[std::size_t(n)] = CutLabel(item ? item->text().toStdString() : std::string());
  }
}

// The shared texts take over the grid before the write, so they keep the edits even if the write
// fails. False comes from a refused write or an exception, and only the exception is reported
// here.
bool TTranslationTable::SaveTo(const std::string& path) {
  try {
    TakeGrid();
    return InterfaceTranslation().WriteTranslationFile(path);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot save translation to " + path, &e);
    return false;
  }
}

void TTranslationTable::OKClick() {
  // A failed save leaves the dialog open with the edits still in the grid.
  if (SaveTo(TranslationFileName(InterfaceTranslation().Language()))) accept();
}

void TTranslationTable::ExportClick() {
  const std::string folder = TranslationFolder();
  std::error_code ec;
  // The error code form doesn't throw; if the folder can't be made, the chooser opens all the
  // same.
  std::filesystem::create_directories(folder, ec);
  const std::string name = InterfaceTranslation().Language();
  std::string path = ChooseFileWithFilter(folder, name + ".tra", "Translation|*.TRA", "Save translation table", false);
  if (path.empty()) return;
  // Done before the replace question, so that it asks about the file really written: "german"
  // becomes "german.tra".
  if (ExtractFileExt(path).empty()) path += ".tra";
  if (!ConfirmReplaceFile(path, path, "translation table")) return;
  SaveTo(path);
}

void TTranslationTable::ImportClick() {
  const std::string folder = TranslationFolder();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::string path = ChooseFileWithFilter(folder, "*.TRA", "Translation|*.TRA", "Load translation table", true);
  if (path.empty()) return;
  // Replaces the shared texts at once, and FillGrids then shows them; the captions of the open
  // windows aren't rewritten here.
  InterfaceTranslation().LoadInterfaceTranslation(path, true);
  main_.Language = InterfaceTranslation().Language();
  FillGrids();
}

void TTranslationTable::DeleteClick() {
  // Worked out first, because SetLanguage below changes the language the file name is made from.
  const std::string path = TranslationFileName(InterfaceTranslation().Language());
  if (AskYesNo("Do you want to delete " + path) == mrYes) {
    std::error_code ec;
    // A file that is missing or can't be removed raises no exception; the language is switched in
    // either case.
    std::filesystem::remove(ResolveCaseInsensitive(path), ec);
    SetLanguage(main_, "NONE", true, false);
    if (OnDeleted) OnDeleted();
  }
  reject();
}

void TTranslationTable::FontButtonClick() {
  // A copy is edited, so a cancelled choice leaves the shared font as it was.
  TFont font = InterfaceTranslation().Font;
  if (!ChooseFontFor(main_, font, "Interface font")) return;
  font.Color = 0;  // the window text's colour
  InterfaceTranslation().Font = font;
  SetPlainText(FontName, Q(font.Name));
  // Only the item fonts change, not their texts, so edits typed but not yet saved survive, which a
  // call of FillGrids would not allow.
  for (int n = 0; n < InterfaceLabelCount; ++n)
    if (QTableWidgetItem* item = StringGrid->item(n, 1)) item->setFont(ToQFont(font, this->font()));
}
