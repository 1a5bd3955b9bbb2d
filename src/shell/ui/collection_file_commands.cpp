/*
 * Connects the collection commands of the menus to TCollectionFiles and gives that object the
 * windows and choosers it needs. RegisterCollectionFileCommands creates one TFileCommands as a
 * child of the main window and registers a lambda per command name; most of these check that a
 * collection is open before they call the file operations. Those operations reach back to the user
 * interface through TFilesUi. Work that has to wait for the event loop is posted to the main
 * window and caught by the event filter of TFileCommands.
 */
#include "shell/ui/collection_file_commands.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <filesystem>
#include <memory>

#include "collection/database.h"
#include "element_window/ui/el_wind.h"
#include "exchange/file_choosers.h"
#include "foundation/messages.h"
#include "foundation/file_utils.h"
#include "navigation/ui/contents_window.h"
#include "platform/paths.h"
#include "platform/posted_messages.h"
#include "shell/collection_files.h"
#include "shell/shell_commands.h"
#include "shell/ui/about_box.h"
#include "shell/ui/faq_dialog.h"
#include "shell/ui/kr_main.h"
#include "shell/ui/layout_commands.h"
#include "shell/ui/questionnaire_dialog.h"
#include "shell/ui/tips_dialog.h"
#include "shell/layouts.h"

// While a hook is set, TFilesUi returns its answer and opens no dialog.
std::function<std::string(const std::string&, bool)> ChooseCollectionPathHook;
std::function<std::string(const std::string&)> ChooseFolderHook;

namespace {

constexpr int kTransferMessage = 17;  // WM_KRMAIN_TRANSFER

// Answers the requests of TCollectionFiles with the main window, the element window and the
// layouts. ElWind and Layouts() may be null, so calls that need them do nothing or return an empty
// string.
class TFilesUi : public ICollectionFilesUi {
 public:
  explicit TFilesUi(TKRMain& main) : main_(main) {}
  std::string ChooseCollectionFile(const std::string& proposed, bool save) override {
    if (ChooseCollectionPathHook) return ChooseCollectionPathHook(proposed, save);
    // The chooser's flag is the reverse of save: a path to write (save true) passes false. Without
    // the leading :: the call would find this method again and recurse without end.
    return ::ChooseCollectionFile(proposed, !save);
  }
  std::string ChooseFolder(const std::string& start) override {
    if (ChooseFolderHook) return ChooseFolderHook(start);
    // ChooseFolder takes the start folder and returns its choice in the same string, hence the
    // copy. A false result gives an empty string, whatever path then holds.
    std::string path = start;
    return ::ChooseFolder(path) ? path : std::string();
  }
  std::string ChooseSubsetFile(const std::string&) override { return main_.ChooseSubsetFileToOpen(); }
  void DisplayMode() override {
    if (ElWind) ElWind->Core().StopLearning(false);
  }
  void DefaultFocus() override { main_.PostElementFocus(main_.ShownElement()); }
  void ElementWindowNormal() override {
    if (ElWind && ElWind->isMinimized()) ElWind->showNormal();
  }
  void SetElementTitle(TDatabase&, std::int32_t element, const std::string& title) override {
    main_.SetElementTitle(element, title);
  }
  void SaveLastUsedLayout() override { ::SaveLastUsedLayout(); }
  std::string DefaultLayoutName() override { return Layouts() ? Layouts()->GetDefaultLayoutName() : std::string(); }
  void SetDefaultLayout(const std::string& name) override {
    if (Layouts()) Layouts()->SetDefaultLayout(name);
  }
  // Posted, not called, so that the import starts from the event loop and not inside the caller;
  // TFileCommands::eventFilter receives it.
  void PostTransfer() override { PostPrivateMessage(&main_, kTransferMessage); }
  void ShowElement(std::int32_t element) override {
    if (ElWind) ElWind->GoToElement(element);
    if (TContentsWindow* contents = ContentsWindow()) contents->MakeVisible(element, true);
  }
  std::string ProgramVersionTitle() override { return ::ProgramVersionTitle(); }
  void UpdatePickListMenu() override { main_.UpdatePickListMenu(); }

 private:
  TKRMain& main_;
};

// Lives as long as the main window; catches the transfer and tips messages posted to it.
class TFileCommands : public QObject {
 public:
  // ui must be declared before files: members are built in declaration order, and files receives a
  // reference to ui here.
  explicit TFileCommands(TKRMain& main)
      : QObject(&main), ui(main), files(TheCollection(), main.Shell(), *main.MainIni, main.IniReadOnly, ui) {
    main.installEventFilter(this);
  }
  // Puts an empty command in place of each registered one, since the lambdas hold a reference to
  // files. As a child of the main window this object is deleted after the TKRMain members are
  // gone, so the body uses nothing but names.
  ~TFileCommands() override {
    for (const std::string& name : names) RegisterShellCommand(name, {});
  }
  void Register(const std::string& name, TShellCommand run) {
    RegisterShellCommand(name, std::move(run));
    names.push_back(name);
  }
  std::vector<std::string> names;
  // Sees the main window's events before TKRMain::event does. Returning true ends the delivery;
  // other events go on to the window.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == TPostedMessageEvent::TypeOf(kTransferMessage)) {
      files.ImportTransferredElements();
      return true;
    }
    if (e->type() == TPostedMessageEvent::TypeOf(int(TPrivateMessage::MainShowTips))) {
      ShowQuestionOfTheDay(true);
      return true;
    }
    return false;
  }
  TFilesUi ui;
  TCollectionFiles files;
};

// Null before the registration and again once the object is destroyed; the functions below test
// it.
TFileCommands* commands = nullptr;

}  // namespace

TCollectionFiles* CollectionFiles() { return commands ? &commands->files : nullptr; }

void TransferElementsToCollection(int scope, std::int32_t root, const std::string& browserSubset) {
  if (commands) commands->files.TransferElements(scope, root, browserSubset);
}

void RegisterCollectionFileCommands(TKRMain& main) {
  commands = new TFileCommands(main);
  // The main window deletes the object as its child, so the pointer is cleared from the destroyed
  // signal.
  QObject::connect(commands, &QObject::destroyed, [] { commands = nullptr; });
  TCollectionFiles& f = commands->files;
  // Evaluated each time a command runs, not at registration, because collections open and close in
  // between.
  const auto open = [] { return CollectionIsOpen(); };
  const auto deactivate = [] {
    if (ElWind) ElWind->DeactivateElement();
  };
  // Has no check for an open collection, since a new one can be made without it.
  commands->Register("MINew", [&f] { f.NewCollection(); });
  commands->Register("MICopy", [&f, open] {
    if (open()) f.CopyCollection(false, false);
  });
  commands->Register("MISemiCopy", [&f, open] {
    if (open()) f.CopyCollection(true, false);
  });
  commands->Register("MIMove", [&f, open] {
    if (open()) f.CopyCollection(false, true);
  });
  commands->Register("MIRename", [&f, open] {
    if (open()) f.RenameCollection();
  });
  commands->Register("MIDelete", [&f, open, deactivate] {
    if (!open()) return;
    // The shown element is let go while its collection still exists; after the deletion there
    // would be nothing for it to belong to.
    deactivate();
    f.DeleteCollection(TheCollection().KnoFileName());
  });
  commands->Register("MIQuickBackup", [&f, open] {
    if (open()) f.QuickBackup();
  });
  commands->Register("MIMerge", [&f, open] {
    // Scope 0 with root 1 takes the whole collection.
    if (open()) f.TransferElements(0, 1);
  });
  commands->Register("MITransferSubset", [&f, open] {
    // Scope 1 takes its elements from a subset file the user chooses, so the root is passed as 0.
    if (open()) f.TransferElements(1, 0);
  });
  commands->Register("MIGarbage", [&f, open] {
    if (open()) f.CleanUp();
  });
  commands->Register("MIProperties", [&f, open] {
    if (open()) f.Properties();
  });
  commands->Register("MITipOfTheDay", [] { ShowQuestionOfTheDay(false); });
  commands->Register("MIFeedback", [] { ShowQuestionnaire(); });
}
