/*
 * Edits the script of one registry member as plain text and offers command templates from a popup
 * menu built out of a table. Showing the dialog loads the member's file into the memo and counts
 * the script's users; from then on each text change sets modified_. OK, Save and Escape go through
 * SaveChanges, which asks whether a shared script is to change for all its users, while Clone
 * writes a separate copy without asking. FormShow has to run before any of these, because the
 * question and the Clone button depend on the users_ it sets.
 */
#include "element_window/ui/script_editor.h"
#include "foundation/ui/ui_helpers.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <fstream>
#include <sstream>

#include "element_window/script_interpreter.h"
#include "element_window/ui/menu_items.h"
#include "foundation/messages.h"
#include "registries/media_members.h"
#include "registries/registry.h"
#include "foundation/text_files.h"
#include "platform/file_streams.h"

// The columns are group, object name, caption, inserted text, hint and shortcut. Order matters:
// the constructor opens a new submenu whenever the group differs from the last one, so rows of one
// group must stay together or the group appears twice. An empty group puts the command straight
// into the popup menu, and an empty shortcut means none.
const std::vector<TScriptTemplate>& ScriptTemplates() {
  static const std::vector<TScriptTemplate> templates = {
      {"Execution", "MIElement", "&Element", "ELEMENT <Number>", "Go to a selected element in the system", "Ctrl+E"},
      {"Execution", "MIGoto", "&Goto", "GOTO <Label>|<Line>", "Go to a given line in the program script", "Ctrl+G"},
      {"Execution", "MILabel", "&Label", "LABEL <Name>", "Insert a label for Goto statements", ""},
      {"Execution", "MIMessage", "&Message", "MESSAGE <Text>", "Display a message", ""},
      {"Internet", "MIMailto", "&Mail to", "MAILTO <Address> <Subject> <Text> <Name>", "Send an e-mail", ""},
      {"Internet", "MIURL", "&URL", "URL http://<Web address>", "Open a web page", ""},
      {"Learning", "MIDismiss", "&Dismiss", "DISMISS", "Dismiss the current element", ""},
      {"Learning", "MILearn", "&Learn", "LEARN", "Start learning", "Ctrl+L"},
      {"Playing", "MIFrame", "&Frame", "FRAME <Component>|BACKGROUND <Image registry member>",
       "Display an animation frame in an image component or in the background", ""},
      {"Playing", "MIPlay", "&Play", "PLAY <Component> <Registry member>",
       "Play sound or video associated with a given component (wait until it is finished)", "Ctrl+F10"},
      {"Playing", "MIStart", "S&tart", "START <Component>",
       "Start playing a video or sound device and continue execution of the script", "Ctrl+T"},
      {"Playing", "MIStop", "St&op", "STOP", "Stop playing sounds and videos", ""},
      {"Playing", "MIUPlay", "&User play", "UPLAY <Component>", "Play the sound recorded by the user", ""},
      {"Playing", "MIWait", "&Wait", "WAIT <Ms>",
       "Wait a given number of milliseconds (1 second = 1000 milliseconds)", "Ctrl+W"},
      {"Playing", "MIWaitFrame", "Wait f&rame", "WAITFRAME <Component> <Frame>",
       "Wait until a given video frame or sound sample is reached in video/sound components", ""},
      {"Showing", "MIDisplay", "&Display", "DISPLAY <Component> <Image registry member>",
       "Show another picture in an image component", "Ctrl+D"},
      {"Showing", "MIFont", "&Font", "FONT <Component> <Font registry member>",
       "Assign a given registry font to a selected text, spell-pad or sound component", "Ctrl+F"},
      {"Showing", "MIHide", "&Hide", "HIDE <Component>", "Hide a component", "Ctrl+H"},
      {"Showing", "MIMove", "&Move", "MOVE <Component> <X> <Y>", "Move a component to a new location", ""},
      {"Showing", "MIShow", "&Show", "SHOW <Component>", "Show a component (if hidden)", "Ctrl+S"},
      {"Showing", "MITextOut", "&Text out", "TEXTOUT <Component> '<Text>'",
       "Set text in a given text or sound component", "Ctrl+X"},
      {"Showing", "MIToggle", "T&oggle", "TOGGLE <Component>",
       "Hide a visible component or show a hidden component", ""},
      {"Showing", "MITranslate", "T&ranslate", "TRANSLATE <Component>",
       "Show the translation of a text component in place of its text", ""},
      {"Program", "MILevel", "&Level", "LEVEL Beginner|Basic|Middle|Professional",
       "Set programs level (beginner, basic, middle, etc.)", ""},
      {"Program", "MIMode", "&Mode", "MODE READ|LEARN|FULL",
       "Set the access mode to Read-Only, Learn-Only or to Full Access", ""},
      {"Program", "MINavigation", "&Navigation", "NAVIGATION ON|OFF", "Show or hide the navigation toolbar", ""},
      {"Program", "MIStatus", "&Status", "STATUS ON|OFF", "Show or hide the status bar", ""},
      {"Program", "MITips", "&Tips", "TIPS", "Run Question of the Day dialog", ""},
      {"Tests", "MIDragMatchM", "Drag-and-match (&multiple)", "DRAGMATCH [<Label List>] [<Image list>]",
       "Allow drag-and-match exercise for multiple labels and multiple pictures", ""},
      {"Tests", "MIDragMatchS", "Drag-and-match (&single)",
       "DRAGMATCH <Component> [<Label List>] [<Rectangle List>]",
       "Allow drag-and-match exercise for multiple labels and a single picture's match rectangles", ""},
      {"Tests", "MIDragTextMode", "Drag &text mode", "DRAGTEXTMODE OPAQUE|TRANSPARENT",
       "Allow transparent text dragged on an image component", ""},
      {"Tests", "MIHitTest", "&Hit test", "HITTEST <Component> [<list of points: (x1,y1)(x2,y2), etc.>]",
       "Put the element into hit-test mode that expects a grade from clicking the proper hit area", ""},
      {"Tests", "WaitGrade1", "Wait for &grade", "WAITGRADE", "Wait until a grade is determined at repetitions", ""},
      {"", "Comment1", "&Comment", " ;<Comment>", "Put a comment separated by a semicolon", ""},
  };
  return templates;
}

// The count includes the component being edited, so one is taken off: 5 users give "used by 4
// other components". Below 2 nobody else is affected and the text is empty.
std::string GlobalChangeQuestion(std::int32_t users) {
  if (users < 2) return {};
  return "Warning! This script is used by " + std::to_string(users - 1) +
         (users == 2 ? " another component" : " other components") + "\r\nDo you want the changes to be global?";
}

TScriptEditor::TScriptEditor(TRegistry& scripts, std::int32_t member, int compNo, QWidget* parent)
    : QDialog(parent), scripts_(scripts), member_(member), compNo_(compNo) {
  setObjectName("ScriptEditor");
  setWindowTitle(tr("Script editor"));
  setToolTip(tr("Right click to open the commands that control the element's components"));
  // FormCreate: the main window's font.
  TakeMainWindowFont(this);
  resize(560, 420);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Replaces the memo's standard edit menu with the command templates, through the signal
  // connected at the end of the constructor.
  Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
  // The filter sees the memo's keys first; Escape and the template shortcuts depend on it.
  Memo1->installEventFilter(this);
  // Fires for text set by the program too, not just for typing, so FormShow clears the flag after
  // it fills the memo.
  connect(Memo1, &QPlainTextEdit::textChanged, this, [this] { modified_ = true; });

  OK = AddNamedButton(this, "OK", tr("OK"));
  OK->setToolTip(tr("Save the changes and close the script editor"));
  Cancel = AddNamedButton(this, "Cancel", tr("Cancel"));
  Cancel->setToolTip(tr("Drop the changes to the script"));
  SaveBtn = AddNamedButton(this, "SaveBtn", tr("&Save"));
  SaveBtn->setToolTip(tr("Save the script"));
  Clone = AddNamedButton(this, "Clone", tr("C&lone"));
  Clone->setToolTip(tr("Clone the script"));
  // With the focus on this button Escape closes at once, without the question the memo's Escape
  // asks.
  Cancel->installEventFilter(this);
  connect(OK, &QPushButton::clicked, this, [this] { OKClick(); });
  connect(Cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
  connect(Clone, &QPushButton::clicked, this, [this] { CloneClick(); });

  auto* panel = new QHBoxLayout;
  panel->addWidget(OK);
  panel->addWidget(Cancel);
  panel->addStretch();
  panel->addWidget(SaveBtn);
  panel->addWidget(Clone);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Memo1, 1);
  layout->addLayout(panel);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  PopupMenu1->setToolTipsVisible(true);
  // The submenu being filled and its name, carried from row to row; a row without a group leaves
  // both alone.
  QMenu* group = nullptr;
  std::string groupName;
  for (const TScriptTemplate& t : ScriptTemplates()) {
    QMenu* target = PopupMenu1;
    if (*t.group) {
      if (groupName != t.group) {
        groupName = t.group;
        group = PopupMenu1->addMenu(tr(t.group));
      }
      target = group;
    }
    QAction* a = target->addAction(tr(t.caption));
    a->setObjectName(t.name);
    a->setToolTip(tr(t.hint));
    a->setStatusTip(tr(t.hint));
    if (*t.shortcut) {
      a->setShortcut(QKeySequence(QString::fromLatin1(t.shortcut)));
      // The shortcut works while the focus is anywhere in the dialog. That takes the addAction
      // below, which ties the action to the dialog and also puts it in the actions() list that
      // eventFilter searches.
      a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
      addAction(a);
    }
    const std::string text = t.text;
    connect(a, &QAction::triggered, this, [this, text] { InsertTemplate(text); });
  }
  // The command templates are the whole form's menu: the buttons and the panel offer them too.
  connect(Memo1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupMenu1->popup(Memo1->mapToGlobal(p)); });
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupMenu1->popup(mapToGlobal(p)); });
}

// Loading here and not in the constructor means a dialog shown again starts from the file as it is
// then.
void TScriptEditor::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

// A member number of 0 or less has no users to count. The call gets a copy, so member_ stays as it
// is whatever happens to the argument.
void TScriptEditor::ReadUserCount() {
  std::int32_t p = member_;
  users_ = member_ > 0 ? scripts_.GetUserCount(p) : 0;
}

// A member without a file opens as an empty script with 0 users, which means no question on saving
// and Clone disabled.
void TScriptEditor::FormShow() {
  std::string file;
  int status = 0;
  std::int32_t p = member_;
  scripts_.GetMemberFile(p, 0, file, false, status);
  std::string text;
  if (status == sfFound && !file.empty()) {
    // A script from elsewhere costs what it stores: one stating far more, or over the text limit, is told
    // and the editor closes, so that no save can put an empty script in its place.
    std::string why;
    if (!ReadTextFileWithin(file, text, why)) {
      ShowError("Cannot load script\r\nFile: " + file + "\r\n" + why);
      // Queued because this runs inside the show event: the dialog finishes showing first and is
      // closed from the event loop.
      QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
      return;
    }
    ReadUserCount();
  } else {
    users_ = 0;
  }
  // Joins the lines with a single "\n" whatever breaks the file had. The lines A and B become
  // "A\nB\n", and dropping the last character leaves no extra empty line at the end; the check is
  // needed because pop_back on an empty string is undefined.
  std::string shown;
  for (const std::string& line : SplitScriptLines(text)) shown += line + "\n";
  if (!shown.empty()) shown.pop_back();
  Memo1->setPlainText(QString::fromStdString(shown));
  Memo1->setFocus();
  // Must follow setPlainText, whose change signal has just set the flag; otherwise an untouched
  // script would count as changed.
  modified_ = false;
  Clone->setEnabled(users_ > 1);
}

std::vector<std::string> TScriptEditor::MemoLines() const {
  return SplitScriptLines(Memo1->toPlainText().toStdString());
}

// Yes means change the script for all its users, No means save a separate copy, and anything else
// means do not save. With a single user there is nothing to ask and the answer is Yes.
int TScriptEditor::AskGlobalChange() {
  if (users_ <= 1) return mrYes;
  return AskYesNoCancel(GlobalChangeQuestion(users_));
}

// Returns true only when the script was written; OK and Escape keep the dialog open on false.
// Unchanged text is still saved, in place and without a question. With 3 users and changed text,
// No passes true as the last argument, the same value Clone uses, and a cancelled question returns
// before anything is written.
bool TScriptEditor::SaveChanges() {
  const int answer = modified_ ? AskGlobalChange() : mrYes;
  if (answer != mrYes && answer != mrNo) return false;
  const bool saved = SaveScript(scripts_, MemoLines(), member_, answer == mrNo);
  // The save may have changed how many components share the script, so the count and the Clone
  // button are brought up to date.
  ReadUserCount();
  Clone->setEnabled(users_ > 1);
  return saved;
}

void TScriptEditor::OKClick() {
  if (SaveChanges()) accept();
}

void TScriptEditor::SaveBtnClick() { SaveChanges(); }

// Asks nothing, since the copy leaves the other users' script alone. After a failed save the count
// and the button stay as they were.
void TScriptEditor::CloneClick() {
  if (!SaveScript(scripts_, MemoLines(), member_, true)) return;
  // The copy belongs to this component alone, so later saves go ahead without the global-change
  // question.
  users_ = 1;
  Clone->setEnabled(false);
}

// Returns true when the key was dealt with. Unchanged text closes at once. For changed text the &&
// order matters: SaveChanges runs only after a Yes, and if it fails or its own question is
// cancelled the dialog stays open. Any other answer closes and drops the changes.
bool TScriptEditor::Memo1KeyDown(int key) {
  if (key != Qt::Key_Escape) return false;
  if (modified_ && AskYesNo("Script changed\r\nDo you want to save changes?") == mrYes && !SaveChanges())
    return true;  // a failed save keeps the text on screen
  reject();
  return true;
}

bool TScriptEditor::CancelKeyDown(int key) {
  if (key != Qt::Key_Escape) return false;
  reject();
  return true;
}

// Goes in at the cursor in place of any selection, placeholders such as <Component> included, and
// marks the script as changed.
void TScriptEditor::InsertTemplate(const std::string& text) {
  Memo1->insertPlainText(QString::fromStdString(text));
}

bool TScriptEditor::eventFilter(QObject* watched, QEvent* event) {
  // The memo would take Ctrl+X as Cut (and other keys of its own) before the template's key.
  if (watched == Memo1 && event->type() == QEvent::ShortcutOverride) {
    const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
    for (QAction* a : actions())
      if (a->shortcut() == pressed) {
        // An accepted override would hand the key to the memo as ordinary input. Leaving it
        // ignored and returning true, so that the memo never sees it, lets Qt fire the shortcut
        // instead: Ctrl+X then inserts the TEXTOUT template.
        event->ignore();
        return true;
      }
  }
  // Returning true ends the handling here. If Escape went on to QDialog, it would close the dialog
  // even after the user chose to stay; other keys pass through unchanged.
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (watched == Memo1 && Memo1KeyDown(key)) return true;
    if (watched == Cancel && CancelKeyDown(key)) return true;
  }
  return QDialog::eventFilter(watched, event);
}
