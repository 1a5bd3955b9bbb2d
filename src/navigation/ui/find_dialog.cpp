/*
 * Lets the user describe a text search and keeps it in the shared Search state, leaving the search
 * itself to the OnFind hooks. ShowSearchDialog closes the dialog that is open, records the search
 * kind, fills the new dialog from Search and registers it as the active one; CloseSearchDialog
 * hides it and takes its text and options back. Because a dialog's finished signal ends in the
 * same closing code, Cancel and a close from the program have the same effect. FindTextInControl
 * stands apart: it looks for a text inside one edit control and selects the hit.
 */
#include "navigation/ui/find_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

#include "collection/database.h"
#include "collection/settings.h"
#include "platform/ini.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/open_external.h"
#include "foundation/ui/text_search_dialog.h"
#include "foundation/ui/ui_helpers.h"
#include "foundation/ui/window_placement_ui.h"
#include "navigation/text_search.h"
#include "navigation/web_search.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Takes one phrase from each line and trims it. Blank lines are dropped, so " cat ", an empty line
// and "dog" give the two phrases "cat" and "dog".
std::vector<std::string> Lines(const QPlainTextEdit* memo) {
  std::vector<std::string> lines;
  for (const QString& line : memo->toPlainText().split('\n')) {
    const std::string s = line.trimmed().toStdString();
    if (!s.empty()) lines.push_back(s);
  }
  return lines;
}

// The reverse of Lines for showing a list: one phrase a line, and an empty list leaves the memo
// blank.
QString Joined(const std::vector<std::string>& list) {
  QStringList lines;
  for (const std::string& s : list) lines << Q(s);
  return lines.join('\n');
}

// A QPointer turns null when its dialog is destroyed, for example together with its parent window.
// FindDlg and MainFindDialog then build a new dialog instead of returning a dead one.
QPointer<TFindDlg> findDlg;
QPointer<TTextSearchDlg> mainFindDlg;
// The one search dialog open at a time (the element-finding dialog or a window's find dialog).
QPointer<QDialog> activeSearchDialog;
// Set once a dialog has been shown and cleared before it is hidden. CloseSearchDialog acts only
// while this is true and activeSearchDialog is not null.
bool searchDialogOpen = false;

// Closes the dialog through the shared search state when it is the open one, else just hides it.
bool CloseIfActive(QDialog* dialog) {
  if (searchDialogOpen && activeSearchDialog == dialog) return CloseSearchDialog();
  // Read before hiding, because the result tells whether the dialog was on screen when the call
  // came.
  const bool shown = dialog->isVisible();
  dialog->hide();
  return shown;
}

}  // namespace

// Builds the short form (search text, options, buttons) and below it the hidden panel with the
// lists and the saved definitions, then connects the buttons and keys. The values come later, from
// Prepare.
TFindDlg::TFindDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Find elements");
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  auto* top = new QGridLayout;
  auto* textLabel = new QLabel("Te&xt:");
  top->addWidget(textLabel, 0, 0);
  FindText = new QLineEdit;
  textLabel->setBuddy(FindText);
  FindText->setObjectName("FindText");
  top->addWidget(FindText, 0, 1, 1, 2);
  Matchcase = new QCheckBox("Match &case");
  Matchwords = new QCheckBox("&Whole words");
  top->addWidget(Matchcase, 1, 1);
  top->addWidget(Matchwords, 1, 2);
  auto* buttons = new QVBoxLayout;
  FindNextBtn = new QPushButton("&Find");
  FindNextBtn->setDefault(true);
  Cancel = new QPushButton("Cancel");
  Details = new QPushButton("&Details >>");
  Google = new QPushButton("&Web");
  Google->setToolTip("Search the web for these phrases");
  for (QPushButton* b : {FindNextBtn, Cancel, Details, Google}) buttons->addWidget(b);
  auto* head = new QHBoxLayout;
  head->addLayout(top, 1);
  head->addLayout(buttons);
  layout->addLayout(head);
  // Kept because DetailsShown needs this row's size hint to work out where the lists begin.
  head_ = head;

  auto* details = new QWidget;
  // ShowDetails and HideDetails look the panel up by this name and use the result directly, so the
  // name must stay the same in all three places.
  details->setObjectName("DetailsPanel");
  auto* grid = new QGridLayout(details);
  grid->setContentsMargins(0, 0, 0, 0);
  MustFindList = new QPlainTextEdit;
  MayFindList = new QPlainTextEdit;
  MustNotFindList = new QPlainTextEdit;
  // One phrase a line: Tab goes on to the next control instead of entering the phrase.
  for (QPlainTextEdit* list : {MustFindList, MayFindList, MustNotFindList}) list->setTabChangesFocus(true);
  listsLabel_ = new QLabel("Must find");
  grid->addWidget(listsLabel_, 0, 0);
  grid->addWidget(new QLabel("May find"), 0, 1);
  grid->addWidget(new QLabel("Must not find"), 0, 2);
  grid->addWidget(MustFindList, 1, 0);
  grid->addWidget(MayFindList, 1, 1);
  grid->addWidget(MustNotFindList, 1, 2);
  SearchDefinitions = new QComboBox;
  SearchDefinitions->setMinimumContentsLength(16);
  Save = new QPushButton("&Save");
  Delete = new QPushButton("De&lete");
  LastUsed = new QPushButton("Last &used");
  Delete->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
  LastUsed->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  auto* definitions = new QHBoxLayout;
  definitions->addWidget(SearchDefinitions, 1);
  definitions->addWidget(Save);
  definitions->addWidget(Delete);
  definitions->addWidget(LastUsed);
  grid->addLayout(definitions, 2, 0, 1, 3);
  layout->addWidget(details);
  details->hide();

  connect(FindNextBtn, &QPushButton::clicked, this, [this] { FindNextClick(); });
  connect(Cancel, &QPushButton::clicked, this, [this] { close(); });
  connect(Details, &QPushButton::clicked, this, [this] { details_ ? HideDetails() : ShowDetails(); });
  connect(Save, &QPushButton::clicked, this, [this] { SaveClick(); });
  connect(Delete, &QPushButton::clicked, this, [this] { DeleteClick(); });
  connect(LastUsed, &QPushButton::clicked, this, [this] { LastUsedClick(); });
  connect(Google, &QPushButton::clicked, this, [this] { GoogleClick(); });
  // Qt sends activated only for a choice by the user, so filling the combo or setting its text
  // from code loads no definition.
  connect(SearchDefinitions, &QComboBox::activated, this, [this] { DefinitionChosen(); });
  // The shortcuts have Qt's default window context, so they work wherever the focus is in the
  // dialog.
  auto key = [this](QKeySequence k, std::function<void()> run) {
    connect(new QShortcut(k, this), &QShortcut::activated, this, std::move(run));
  };
  key(QKeySequence(Qt::CTRL | Qt::Key_R), [this] { LastUsedClick(); });
  // The panel is opened first, because the combo lies inside it and cannot take the focus while
  // hidden.
  key(QKeySequence(Qt::CTRL | Qt::Key_S), [this] {
    ShowDetails();
    SearchDefinitions->setFocus();
    SearchDefinitions->showPopup();
  });
  // Alt+T, like the label's Alt+X, goes to the search text.
  key(QKeySequence(Qt::ALT | Qt::Key_T), [this] {
    FindText->setFocus();
    FindText->selectAll();
  });
  key(QKeySequence(Qt::ALT | Qt::Key_A), [this] { ShowDetails(), MustFindList->setFocus(); });
  // ShowDetails puts the focus into the Must find list, so the wanted list has to take it
  // afterwards.
  key(QKeySequence(Qt::ALT | Qt::Key_O), [this] { ShowDetails(), MayFindList->setFocus(); });
  key(QKeySequence(Qt::ALT | Qt::Key_N), [this] { ShowDetails(), MustNotFindList->setFocus(); });
  // A replaceable hook: a function assigned after construction gets the address from GoogleClick
  // in place of OpenURL.
  OpenAddress = [](const std::string& url) { OpenURL(url); };
  TakeMainWindowFont(this);
}

// When the dialog becomes active it first takes its kept placement, and the resulting height then
// decides whether the lists show. FollowActivationPlacement must therefore run before DetailsShown
// is asked.
void TFindDlg::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  FollowActivationPlacement(this, event, "Find");
  if (event->type() != QEvent::ActivationChange || !isActiveWindow()) return;
  // A placement kept in the long form brings the lists back; a short one folds them.
  if (DetailsShown()) {
    if (!details_) {
      // ShowDetails calls adjustSize, which would lose the restored size. It is put back
      // afterwards, enlarged only where the layout needs more: a kept 500 by 300 with a minimum of
      // 420 by 340 becomes 500 by 340.
      const QSize kept = size();
      ShowDetails();
      resize(kept.expandedTo(minimumSizeHint()));
    }
  } else if (details_) {
    HideDetails();
  }
}

void TFindUnicodeDlg::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  FollowActivationPlacement(this, event, "SearchUnicode");
}

// Empties the memos only. The lists in Search keep their phrases until ReadDialogLists or the
// loading of a definition replaces them.
void TFindDlg::ClearLists() {
  for (QPlainTextEdit* m : {MustFindList, MayFindList, MustNotFindList}) m->clear();
}

// Fills the text and options from Search but leaves the lists empty, so earlier phrases come back
// only with a definition. The text ends up selected and focused, so typing replaces it.
void TFindDlg::Prepare() {
  ClearLists();
  FindText->setText(Q(Search.SearchText));
  Matchcase->setChecked(Search.CaseSensitive);
  Matchwords->setChecked(Search.MatchWords);
  LoadDefinitionNames();
  FindText->selectAll();
  FindText->setFocus();
}

bool TFindDlg::DetailsShown() const {
  // Where the lists begin below the search text and options, and a little of them: within the window's
  // height, the lists show (a window a few pixels taller than its short form shows none).
  const QLayout* all = layout();
  const int listsTop = all->contentsMargins().top() + head_->sizeHint().height() + all->spacing() +
                       listsLabel_->sizeHint().height();
  return listsTop + 2 * MayFindList->fontMetrics().lineSpacing() < height();
}

// May be called with the panel already open, as the shortcuts do; it then only sets the focus and
// size again.
void TFindDlg::ShowDetails() {
  details_ = true;
  findChild<QWidget*>("DetailsPanel")->show();
  Details->setText("<< &Details");
  if (isVisible()) MustFindList->setFocus();
  adjustSize();
}

// Folding also clears the lists, so phrases that are no longer visible do not reach
// ReadDialogLists.
void TFindDlg::HideDetails() {
  details_ = false;
  findChild<QWidget*>("DetailsPanel")->hide();
  Details->setText("&Details >>");
  ClearLists();
  if (isVisible()) FindText->setFocus();
  adjustSize();
}

// Starts from an empty combo, so repeated calls leave no duplicates. Without an open collection
// the combo offers no names.
void TFindDlg::LoadDefinitionNames() {
  SearchDefinitions->clear();
  if (CollectionIsOpen())
    for (const std::string& name : ReadSearchDefinitionNames()) SearchDefinitions->addItem(Q(name));
  SearchDefinitions->setEditable(true);
  // A caption and not a stored name: SaveClick recognises this exact text and does not propose it
  // as a name.
  SearchDefinitions->setEditText("Recent searches");
}

// Replaces the three lists in Search by the dialog's. The search text counts as a phrase too: it
// goes to MustFind when that memo has phrases, otherwise to MayFind. Text "cat" with the must
// phrase "dog" offers both to MustFind and leaves MayFind empty. The case and whole-word options
// are left to the callers.
void TFindDlg::ReadDialogLists() {
  Search.MustFind.clear();
  Search.MayFind.clear();
  Search.MustNotFind.clear();
  const std::string text = FindText->text().toStdString();
  Search.SearchText = SearchTextOf(text);
  const std::vector<std::string> must = Lines(MustFindList), may = Lines(MayFindList), mustNot = Lines(MustNotFindList);
  if (!must.empty()) {
    AddSearchPhrase(Search.MustFind, Search.SearchText);
    for (const std::string& s : must) AddSearchPhrase(Search.MustFind, s);
    // The May find phrases stay visible in their memo but are not put into Search in this branch,
    // hence the message.
    if (!may.empty())
      ShowInformation("\"May find\" entries are meaningless if \"Must find\" is non-empty");
  } else {
    AddSearchPhrase(Search.MayFind, Search.SearchText);
    for (const std::string& s : may) AddSearchPhrase(Search.MayFind, s);
  }
  // An exclusion wins over a May find phrase, the search text included; only an exactly equal
  // phrase is removed.
  for (const std::string& s : mustNot) std::erase(Search.MayFind, s);
  Search.MustNotFind = mustNot;
}

// Carries Search into the controls after a definition is loaded, options included, so a following
// Find reads back what is shown.
void TFindDlg::ShowDefinition() {
  FindText->setText(Q(Search.SearchText));
  MustFindList->setPlainText(Joined(Search.MustFind));
  MayFindList->setPlainText(Joined(Search.MayFind));
  MustNotFindList->setPlainText(Joined(Search.MustNotFind));
  Matchwords->setChecked(Search.MatchWords);
  Matchcase->setChecked(Search.CaseSensitive);
}

// The lists and options must all be in Search before the save, since SaveSearchDefinition is
// handed nothing but a name.
void TFindDlg::FindNextClick() {
  ReadDialogLists();
  Search.CaseSensitive = Matchcase->isChecked();
  Search.MatchWords = Matchwords->isChecked();
  // Stored under the fixed name that LastUsedClick loads. With read-only access or no open
  // collection the search still runs but is not stored.
  if (CurrentAccessLevel() != alReadOnly && CollectionIsOpen()) SaveSearchDefinition("Last used");
  if (OnFind) OnFind();
}

// The proposed name is the combo's text, else the search text, else "Noname". With the caption
// still in the combo and "cat" as the text, the prompt opens with "cat".
void TFindDlg::SaveClick() {
  std::string name = SearchDefinitions->currentText().trimmed().toStdString();
  if (name == "Recent searches") name.clear();
  if (name.empty()) name = FindText->text().trimmed().toStdString();
  if (name.empty()) name = "Noname";
  // Asked before Search is touched, so cancelling or emptying the name changes nothing.
  if (!InputText("New search definition", "Save as:", name) || name.empty()) return;
  ReadDialogLists();
  Search.CaseSensitive = Matchcase->isChecked();
  Search.MatchWords = Matchwords->isChecked();
  // Saved before the names are read again, so the list offers the new name at once.
  SaveSearchDefinition(name);
  LoadDefinitionNames();
  // LoadDefinitionNames has just put its caption into the edit, so the saved name has to be set
  // after it.
  SearchDefinitions->setEditText(Q(name));
  CollectionSettings.LastSearchDefinition = name;
}

// The name comes from the combo's edit, typed or chosen. The search text and options in the dialog
// stay as they are.
void TFindDlg::DeleteClick() {
  DeleteSearchDefinition(SearchDefinitions->currentText().toStdString());
  ClearLists();
  LoadDefinitionNames();
}

void TFindDlg::LastUsedClick() {
  // Opened first, as the loaded phrases would otherwise sit in hidden lists and still go into the
  // next search.
  ShowDetails();
  ClearLists();
  // Emptied before the load, so no phrase of the present search is left where the load adds none.
  Search.MustFind.clear();
  Search.MayFind.clear();
  Search.MustNotFind.clear();
  LoadSearchDefinition("Last used");
  ShowDefinition();
  SearchDefinitions->setEditText("Last used");
  FindNextBtn->setFocus();
}

// Replaces the lists in Search as soon as a definition is chosen, before Find is pressed.
void TFindDlg::DefinitionChosen() {
  ClearLists();
  Search.MustFind.clear();
  Search.MayFind.clear();
  Search.MustNotFind.clear();
  LoadSearchDefinition(SearchDefinitions->currentText().toStdString());
  ShowDefinition();
}

// Builds the query from the same lists Find would use, so the search text is part of it. The case
// and whole-word boxes are not read here.
void TFindDlg::GoogleClick() {
  ReadDialogLists();
  const std::string query = ListSearchQuery(Search.MustFind, Search.MayFind, Search.MustNotFind);
  // An empty query still opens the search page, where the user can type one.
  if (OpenAddress) OpenAddress(WebSearchURL(query));
}

// Keeps its own copy of the selection; the edit stays empty until showEvent fills it.
TFindUnicodeDlg::TFindUnicodeDlg(const std::string& selected, QWidget* parent) : QDialog(parent), selected_(selected) {
  setWindowTitle("Find text");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Text to find (any script):"));
  FindText1 = new QLineEdit;
  layout->addWidget(FindText1);
  auto* row = new QHBoxLayout;
  GoFind = new QPushButton("&Find");
  GoFind->setDefault(true);
  Button1 = new QPushButton("Cancel");
  row->addStretch();
  row->addWidget(GoFind);
  row->addWidget(Button1);
  layout->addLayout(row);
  connect(GoFind, &QPushButton::clicked, this, [this] { GoFindClick(); });
  connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
  TakeMainWindowFont(this);
}

// Runs at each showing, so text typed earlier gives way to the selection given at construction.
void TFindUnicodeDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The element window's selection is the text to find, and the search text from now on (none: empty).
  FindText1->setText(Q(selected_));
  FindText1->selectAll();
  FindText1->setFocus();
  Search.SearchText = SearchTextOf(selected_);
}

// Sets up a plain case-sensitive text search with empty lists. With an empty edit the state is
// still written and the dialog closes, but OnFind is not called.
void TFindUnicodeDlg::GoFindClick() {
  Search.MustFind.clear();
  Search.MayFind.clear();
  Search.MustNotFind.clear();
  Search.SearchText = SearchTextOf(FindText1->text().toStdString());
  Search.SearchPattern = Search.SearchText;
  Search.MatchWords = false;
  Search.CaseSensitive = true;
  Search.ListSearch = false;
  Search.SearchRegistryKind = 1;
  // Its results are the elements using the texts found, whatever search ran before.
  Search.SearchKind = 3;
  // Accepted before OnFind runs, so the dialog is already closed when the results appear.
  accept();
  if (!Search.SearchText.empty() && OnFind) OnFind();
}

// The parent counts only in the call that creates the dialog; later callers get the same dialog
// whatever they pass.
TFindDlg& FindDlg(QWidget* parent) {
  if (!findDlg) {
    findDlg = new TFindDlg(parent);
    // Cancel and Esc close the search the same way: the dialog's settings are taken and the switch that
    // the open dialog turned off comes back.
    QObject::connect(findDlg, &QDialog::finished, [] { CloseIfActive(findDlg); });
  }
  return *findDlg;
}

// Creates the dialog without any closing hooks; ShowSearchDialog adds those when it first opens
// it.
TTextSearchDlg& MainFindDialog(QWidget* parent) {
  if (!mainFindDlg) {
    mainFindDlg = new TTextSearchDlg(parent);
    mainFindDlg->setObjectName("MainFindDialog");
  }
  return *mainFindDlg;
}

void ShowSearchDialog(int kind, QWidget* parent) {
  // Must come first: it takes the previous dialog's text into Search, which Prepare reads below,
  // and it may switch ActivateOnMouseMove back on, which is turned off below.
  CloseSearchDialog();
  Search.SearchKind = std::uint8_t(kind);
  Search.SearchRegistryKind = 1;
  Search.SearchSubset = 0;
  // Windows do not take the focus from the dialog under the mouse while it is open.
  CollectionSettings.ActivateOnMouseMove = false;
  TFindDlg& dialog = FindDlg(parent);
  dialog.Prepare();
  // Centred over the window the user works in (the main window may be hidden).
  if (QWidget* over = QApplication::activeWindow(); over && over != &dialog) {
    // The size has to be final before it is halved: a 400 by 200 dialog over a window centred on
    // (800, 500) moves to (600, 400).
    dialog.adjustSize();
    dialog.move(over->geometry().center() - QPoint(dialog.width() / 2, dialog.height() / 2));
  }
  // The element window keeps its element as it is while the dialog takes the focus from it.
  const bool locked = TextSearchNeighbours().LockDeactivation();
  dialog.show();
  dialog.raise();
  dialog.activateWindow();
  TextSearchNeighbours().UnlockDeactivation(locked);
  activeSearchDialog = &dialog;
  searchDialogOpen = true;
}

void ShowSearchDialog(TTextSearchDlg& dialog, int kind, const QString& suggested) {
  CloseSearchDialog();
  Search.SearchKind = std::uint8_t(kind);
  CollectionSettings.ActivateOnMouseMove = false;
  // The property marks a dialog whose hooks are in place. Without it each opening would add
  // another connection to finished.
  if (!dialog.property("searchDialogLinked").toBool()) {
    dialog.setProperty("searchDialogLinked", true);
    // Cancel, Esc and a hit close it the same way: its settings become the search state's.
    QDialog* d = &dialog;
    dialog.OnClose = [d] { return CloseIfActive(d); };
    QObject::connect(&dialog, &QDialog::finished, [d] { CloseIfActive(d); });
  }
  // The search text and options of the last search, whichever window ran it; the tree's title search and
  // the search in an HTML component start downwards with no case or whole-word choice set.
  const QString text = Search.SearchText.empty() ? suggested : Q(Search.SearchText);
  // With neither a last search nor a suggestion the edit keeps the text it had.
  if (!text.isEmpty()) dialog.FindEdit->setText(text);
  const std::uint32_t options = kind == 4 || kind == 10 ? frDown : FindDialogOptions();
  dialog.MatchCaseBox->setChecked(options & frMatchCase);
  dialog.WholeWordBox->setChecked(options & frWholeWord);
  const bool locked = TextSearchNeighbours().LockDeactivation();
  dialog.ShowForKind(kind, QString());
  TextSearchNeighbours().UnlockDeactivation(locked);
  activeSearchDialog = &dialog;
  searchDialogOpen = true;
}

bool CloseSearchDialog() {
  QDialog* active = activeSearchDialog;
  if (!active || !searchDialogOpen) return false;
  try {
    // Cleared before the dialog is hidden and read, so a call arriving meanwhile finds nothing
    // open and does not take the settings twice.
    searchDialogOpen = false;
    activeSearchDialog = nullptr;
    active->hide();
    if (auto* d = qobject_cast<TFindDlg*>(active))
      TakeSearchSettings(d->FindText->text().toStdString(), d->Matchcase->isChecked(), d->Matchwords->isChecked(), true);
    else if (auto* t = qobject_cast<TTextSearchDlg*>(active))
      TakeSearchSettings(t->FindText().toStdString(), t->MatchCase(), t->WholeWord(), false);
    // The switch is read from the collection's stored setting, not from its value before the
    // dialog opened. Without an open collection it stays as it is.
    if (CollectionExists() && TheCollection().IsOpen && TheCollection().Settings)
      CollectionSettings.ActivateOnMouseMove =
          TheCollection().Settings->ReadBool("Access", "Activate on mouse move", false);
    TextSearchNeighbours().ElementWindowDefaultFocus();
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error closing the search dialog box", &e);
    return false;
  }
}

namespace {

// UTF-8 offsets of the search routines as positions of the edit's text.
int CharsBefore(const std::string& utf8, std::int64_t bytes) {
  // Limits the offset to the buffer and counts in UTF-16 units, as Qt positions do: in "aéb",
  // where é takes two bytes, byte 3 is position 2.
  return int(QString::fromUtf8(utf8.data(), qsizetype(std::min<std::int64_t>(bytes, std::int64_t(utf8.size())))).size());
}
// The opposite direction: position 2 of "aéb" is byte 3.
std::int64_t BytesBefore(const QString& text, int chars) { return text.left(chars).toUtf8().size(); }

}  // namespace

// Searches a UTF-8 copy of the text and turns the hit's byte offsets back into edit positions.
// Without a hit it returns false and leaves the selection alone.
bool FindTextInControl(QLineEdit* edit, const std::string& text, std::uint32_t options) {
  if (!edit || text.empty() || edit->text().isEmpty()) return false;
  const QString all = edit->text();
  const std::string buffer = all.toStdString();
  const int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
  const int length = edit->hasSelectedText() ? int(edit->selectedText().size()) : 0;
  // The selection is passed as a start and a length in bytes: with é selected in "aéb", from is 1
  // and span is 2.
  const std::int64_t from = BytesBefore(all, start), span = BytesBefore(all, start + length) - from;
  const std::int64_t hit = SearchBuffer(buffer, from, span, text, options);
  if (hit < 0) return false;
  const int at = CharsBefore(buffer, hit);
  // Both ends of the hit are converted separately, because a length in bytes can differ from the
  // length in characters that setSelection wants.
  edit->setSelection(at, CharsBefore(buffer, hit + std::int64_t(text.size())) - at);
  return true;
}

bool FindTextInControl(QPlainTextEdit* memo, const std::string& text, std::uint32_t options) {
  if (!memo || text.empty() || memo->document()->isEmpty()) return false;
  const QString all = memo->toPlainText();
  const std::string buffer = all.toStdString();
  // textCursor returns a copy, so the new selection takes effect only through setTextCursor at the
  // end. Without a selection its start and end are equal and span is 0.
  QTextCursor c = memo->textCursor();
  const std::int64_t from = BytesBefore(all, c.selectionStart());
  const std::int64_t span = BytesBefore(all, c.selectionEnd()) - from;
  const std::int64_t hit = SearchBuffer(buffer, from, span, text, options);
  if (hit < 0) return false;
  c.setPosition(CharsBefore(buffer, hit));
  c.setPosition(CharsBefore(buffer, hit + std::int64_t(text.size())), QTextCursor::KeepAnchor);
  memo->setTextCursor(c);
  return true;
}
