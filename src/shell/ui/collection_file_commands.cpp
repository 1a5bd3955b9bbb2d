#include "shell/ui/collection_file_commands.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <memory>

#include "collection/database.h"
#include "element_window/ui/el_wind.h"
#include "foundation/messages.h"
#include "platform/paths.h"
#include "platform/posted_messages.h"
#include "shell/collection_files.h"
#include "shell/shell_commands.h"
#include "shell/ui/about_box.h"
#include "shell/ui/kr_main.h"

std::function<std::string(const std::string&, bool)> ChooseCollectionPathHook;
std::function<std::string(const std::string&)> ChooseFolderHook;

namespace {

constexpr int kTransferMessage = 17;  // WM_KRMAIN_TRANSFER

QString Q(const std::string& s) { return QString::fromStdString(s); }

QWidget* Owner(TKRMain& main) { return ElWind ? static_cast<QWidget*>(ElWind) : &main; }

class TFilesUi : public ICollectionFilesUi {
 public:
  explicit TFilesUi(TKRMain& main) : main_(main) {}
  std::string ChooseCollectionFile(const std::string& proposed, bool save) override {
    if (ChooseCollectionPathHook) return ChooseCollectionPathHook(proposed, save);
    const QString filter = "Collections (*.kno)";
    const QString chosen =
        save ? QFileDialog::getSaveFileName(Owner(main_), "Collection", Q(proposed), filter, nullptr,
                                            QFileDialog::DontConfirmOverwrite)
             : QFileDialog::getOpenFileName(Owner(main_), "Collection", Q(proposed), filter);
    return chosen.toStdString();
  }
  std::string ChooseFolder(const std::string& start) override {
    if (ChooseFolderHook) return ChooseFolderHook(start);
    return QFileDialog::getExistingDirectory(Owner(main_), "Back-up location", Q(start)).toStdString();
  }
  std::string ChooseSubsetFile(const std::string&) override { return main_.ChooseSubsetFileToOpen(); }
  void DisplayMode() override {
    if (ElWind) ElWind->Core().StopLearning(false);
  }
  void DefaultFocus() override { main_.PostElementFocus(main_.ShownElement()); }
  void PostTransfer() override { PostPrivateMessage(&main_, kTransferMessage); }
  void ShowElement(std::int32_t element) override {
    if (ElWind) ElWind->GoToElement(element);
  }
  std::string ProgramVersionTitle() override { return ::ProgramVersionTitle(); }
  void UpdatePickListMenu() override { main_.UpdatePickListMenu(); }

 private:
  TKRMain& main_;
};

// Lives as long as the main window; catches the transfer and tips messages posted to it.
class TFileCommands : public QObject {
 public:
  explicit TFileCommands(TKRMain& main)
      : QObject(&main), ui(main), files(*Database, main.Shell(), *main.MainIni, main.IniReadOnly, ui) {
    main.installEventFilter(this);
  }
  ~TFileCommands() override {
    for (const std::string& name : names) RegisterShellCommand(name, {});
  }
  void Register(const std::string& name, TShellCommand run) {
    RegisterShellCommand(name, std::move(run));
    names.push_back(name);
  }
  std::vector<std::string> names;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == TPostedMessageEvent::TypeOf(kTransferMessage)) {
      files.ImportTransferredElements();
      return true;
    }
    return false;
  }
  TFilesUi ui;
  TCollectionFiles files;
};

TFileCommands* commands = nullptr;

// The item of that name anywhere in the main window's menus.
QAction* FindItem(TKRMain& main, const char* name) {
  for (QAction* a : main.findChildren<QAction*>(name)) return a;
  for (QMenu* m : main.findChildren<QMenu*>(name)) return m->menuAction();
  return nullptr;
}

}  // namespace

void AttachMenuItem(TKRMain& main, QMenu* menu, const char* name, const QString& caption, const QString& adopt,
                    const QKeySequence& key) {
  QAction* item = FindItem(main, name);
  if (!item && !adopt.isEmpty())
    for (QAction* a : menu->actions())
      if (a->text() == adopt) item = a;
  if (item) {
    if (item->objectName().isEmpty()) {
      item->setObjectName(name);
      QObject::connect(item, &QAction::triggered, &main, [n = std::string(name)] { RunShellCommand(n); });
    }
    item->setEnabled(true);
    return;
  }
  item = menu->addAction(caption);
  item->setObjectName(name);
  if (!key.isEmpty()) item->setShortcut(key);
  QObject::connect(item, &QAction::triggered, &main, [n = std::string(name)] { RunShellCommand(n); });
}

namespace {

QMenu* FileToolsMenu(TKRMain& main) {
  if (QMenu* m = main.findChild<QMenu*>("MIFileTools")) return m;
  QMenu* tools = new QMenu("File &tools", main.FileMenu);
  tools->setObjectName("MIFileTools");
  QAction* before = nullptr;
  for (QAction* a : main.FileMenu->actions())
    if (a->objectName() == "MILevel" || (a->menu() && a->menu()->objectName() == "MILevel")) before = a;
  main.FileMenu->insertMenu(before, tools);
  return tools;
}

}  // namespace

TCollectionFiles* CollectionFiles() { return commands ? &commands->files : nullptr; }

void TransferElementsToCollection(int scope, std::int32_t root, const std::string& browserSubset) {
  if (commands) commands->files.TransferElements(scope, root, browserSubset);
}

void RegisterCollectionFileCommands(TKRMain& main) {
  commands = new TFileCommands(main);
  QObject::connect(commands, &QObject::destroyed, [] { commands = nullptr; });
  TCollectionFiles& f = commands->files;
  const auto open = [] { return Database && Database->IsOpen; };
  const auto deactivate = [] {
    if (ElWind) ElWind->DeactivateElement();
  };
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
    deactivate();
    f.DeleteCollection(Database->KnoFileName());
  });
  commands->Register("MIQuickBackup", [&f, open] {
    if (open()) f.QuickBackup();
  });
  commands->Register("MIMerge", [&f, open] {
    if (open()) f.TransferElements(0, 1);
  });
  commands->Register("MITransferSubset", [&f, open] {
    if (open()) f.TransferElements(1, 0);
  });
  commands->Register("MIGarbage", [&f, open] {
    if (open()) f.CleanUp();
  });
  commands->Register("MIProperties", [&f, open] {
    if (open()) f.Properties();
  });

  // Items the menus do not carry yet.
  QMenu* file = main.FileMenu;
  AttachMenuItem(main, file, "MICopy", "&Copy collection...", {}, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
  AttachMenuItem(main, file, "MIDelete", "&Delete collection...");
  AttachMenuItem(main, file, "MIMerge", "&Merge into another collection...");
  if (QMenu* exportMenu = main.findChild<QMenu*>("MIExport"))
    AttachMenuItem(main, exportMenu, "MITransferSubset", "Transfer &subset...");
  QMenu* tools = FileToolsMenu(main);
  AttachMenuItem(main, tools, "MISemiCopy", "&Semi-copy...");
  AttachMenuItem(main, tools, "MIMove", "&Move...");
  AttachMenuItem(main, tools, "MIRename", "&Rename...");
  AttachMenuItem(main, tools, "MIQuickBackup", "Quick &backup...", {}, QKeySequence(Qt::SHIFT | Qt::Key_F12));
  AttachMenuItem(main, tools, "MIGarbage", "&Clean up...");
  AttachMenuItem(main, file, "MIProperties", "P&roperties");
}
