#pragma once
// TKRMain: the main window. It owns the collection object and the main settings file, opens and closes
// collections (with the pick list at the end of the File menu), starts the program on its first
// collection, wires the element, contents, statistics and element data windows together and ends the
// program in order. Hidden after start-up: the element window carries its menus.
#include <QDialog>  // the timers keep a guarded pointer to their dialog
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/stopwatch.h"
#include "navigation/element_sets.h"
#include "shell/collection_shell.h"
#include "shell/main_settings.h"
#include "shell/web_help.h"
#include "shell/ui/main_timers.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class TAboutBox;
class TDatabase;
class THiddenMode;
class TIniFile;
class TSingleInstance;
class TTrayIcon;
class TWindowLinks;
class TProgramStatisticsNeighbours;

class TKRMain : public QMainWindow, public IShellWindows, public IMainTimersView {
  Q_OBJECT
 public:
  // Writes the main settings file with what is in effect now (a change reaches the file at once).
  void SaveSettings();
  // The desktop session ends: the program starts once more at the next logon.
  void LogonEnding();
  // FormCreate: the program's collection object, the main settings file, the settings.
  // instance: the single-instance guard of this run (may be null; tests).
  explicit TKRMain(TSingleInstance* instance = nullptr, QWidget* parent = nullptr);
  ~TKRMain() override;  // FormDestroy

  // Creates the other start-up windows that this build has, in the program's order: the element window,
  // the contents window, the statistics window, the element data window; and connects them.
  void CreateStartUpForms();
  // StartUp: file type, termination report, command line (arguments without the program's name), the
  // first collection, the time update; then the dock is hidden.
  void StartUp(const std::vector<std::string>& arguments);

  // ---- collections ----
  bool OpenCollection(std::string& path, bool verify);
  void OpenLastCollection();
  void CloseCollection();
  void AfterCollectionOpened();  // WM_USER+25
  // Closes the windows that belong to the open collection's state (the workload window).
  void CloseChildWindows();
  // Applies the access level and the user level to the windows (after every opening).
  void ApplyAccessMode();
  // The menus by the user level and the access level: the top-level menus, the File and Help menus.
  void ApplyMenuAccess();
  void ApplyFileMenuAccess();
  void ApplyHelpMenuAccess();
  // The program-wide user level, 0 Beginner .. 3 Professional (kept in the main settings).
  int UserLevel() const { return Settings.Level; }
  // Changes the user level and applies it to the windows and menus (byScript: a component script asks).
  void SetLevel(std::uint8_t level, bool byScript = false);
  // The second contents window goes with a level change ("Cannot close Contents mirror" when it stays).
  void CloseContentsMirror();
  // What a change of the user level does to the windows: the navigation bar, the toolbars, background,
  // dock and side windows a lower level does not show.
  void ArrangeWindowsForLevel(int old, int level);
  // Whether the access level is guarded by a password (the options set it; none by default).
  std::function<bool()> AccessPasswordSet;
  void UpdatePickListMenu() override;
  void ChooseFromPickList(int n);
  QAction* SystemMenuItem(int n) const;

  // ---- commands ----
  void MIOpenClick();
  void MINewClick();
  void MIReopenCollectionClick();
  void MILearnClick();
  void MIContentsClick();
  // Shows the contents window; with select, on the element the element window shows.
  void OpenContents(bool select);
  void MIStatisticsClick();
  // The statistics report file (kr_main_tasks.cpp), with the report folder kept in the main settings.
  void GenerateStatisticsReport();
  // The task manager on the current task list (kr_main_tasks.cpp).
  void MITaskManagerClick();
  // The category wizard, with the task list box ticked for a new task list (kr_main_tasks.cpp).
  void MINewCategoryClick(bool tasklist);
  void MIElementDataClick();
  // Opens the plan window, or brings the open one to the front.
  void MIPlanClick();
  // Texts and their translations for a translator (kr_main_translation.cpp).
  void MIExportTranslationClick();
  // ---- import and export (kr_main_exchange.cpp) ----
  void BuildExchangeMenus(QMenu* exportMenu);
  void InstallExchange();
  void UninstallExchange();
  void MIImportTextClick();
  void MIImportLearningClick();
  void MIExportTextClick();
  // The branch as element text in a chosen file, with the options asked first.
  void ExportBranchText(std::int32_t branch);
  void MIExportAsXMLClick();
  // The whole tree through the element-set operation code (34 HTML document, 35 questions and answers).
  void MIExportDocumentClick(int code);
  // A translation registry named by the user (a plain name), merged or replaced, filled from a text file.
  void MITranslationImportClick();
  void ImportTranslationText(const std::string& path);
  void MIAboutClick();
  // ---- help (kr_main_help.cpp) ----
  // The help addresses and the mail settings to and from the main settings (the help source is read and
  // written by the main settings themselves); the shipped help pages installed.
  void LoadHelpSettings();
  void KeepHelpSettings();
  // The application's help event: shows the topic of the help context data.
  void HelpRequest(int command, int data);
  // The start-up windows' help contexts and the F1 key.
  void SetHelpContexts();
  void BuildHelpMenu();
  static std::string CapitalizeLanguage(const std::string& language);
  void MIExitClick();
  // ---- check and repair (kr_main_repair.cpp) ----
  void MIRecoverClick();
  // The options, then the check and repair of the open collection with full access for the duration;
  // upgrade: it completes an upgrade. False when no repair ran.
  bool RepairCollection(bool upgrade);
  // After an upgrade: the notice, then the repair options until a repair has run.
  void CompleteUpgrade();
  void ApplyRepairItemAccess();
  // ---- repetition history (kr_main_rephist.cpp) ----
  void MIShowRepetitionHistoryClick();
  void MIExportRepHistoryClick() { ExportRepetitionHistory(); }
  void MIImportRepHistoryClick() { ImportRepetitionHistory(); }
  // The whole history to a text file the user chooses, announced and opened; and merged back from one.
  void ExportRepetitionHistory();
  void ImportRepetitionHistory();
  void MIHideKorvantisClick();
  void RestoreFromHidden();

  // ---- main window services ----
  // SetElementTitle: an empty title gives the automatic one; returns 0 when the element does not exist.
  int SetElementTitle(std::int32_t element, const std::string& title);
  void ShowStatusText(const std::string& text);
  // The file to save: a name without "." gets ".txt"; a missing folder is offered to be created; an
  // existing file chosen is replaced only after the replace question, which names what it holds (an
  // empty name leaves the question to the caller).
  bool ChooseFileToSave(std::string folder, std::string name, std::string& path, const std::string& title = {},
                        const std::string& replacing = "file");
  // A "*.txt" file to read, chosen in folder (made when missing); empty when cancelled.
  std::string ChooseTextFileToOpen(const std::string& folder);
  void ElementChanged(std::int32_t element);  // WM_USER+28

  // ---- registry windows (kr_main_registries.cpp) ----
  // Opens the registry window of a kind (or brings the open one to the front on that subset); false
  // without an open collection.
  bool OpenRegSubset(int kind, int subset);
  bool OpenReg(int kind);
  void ActivateFirstRegistryWindow();
  void CloseRegistryWindows();
  // WM_USER+39: the registry window of a kind at a member.
  void GoToRegistryMember(int kind, std::int32_t member);
  void MIFindAndReplaceClick();
  // The task-list registry, to choose the current task list.
  void TasklistButtonClick();
  QMenu* SearchMenu = nullptr;

  // ---- browsers (kr_main_browsers.cpp) ----
  void BuildViewMenu();
  // The browser columns' names and widths from and to the main settings.
  void LoadBrowserColumns();
  void SaveBrowserColumns();
  // Opens the browser of a kind (refilling the open one of that kind), after asking what the kind needs.
  void OpenBrowser(std::uint8_t kind, TBrowserParameters parameters);
  bool AskBrowserParameters(std::uint8_t kind, TBrowserParameters& parameters);
  // A subset browser on the file; an empty path lets the user choose one.
  void BrowseSubsetFile(const std::string& path);
  // False (and the file deleted) when the file holds no element.
  bool BrowseFoundElements(const std::string& path);
  void OpenOutstandingBrowser(std::uint16_t first, std::uint16_t last, std::uint8_t queue);
  void MIBrowseOutstandingClick();
  void CloseBrowsers();
  void RefreshBrowsers();
  bool ActivateBrowser();
  // The open browser of the lowest kind shown, if any.
  void ActivateFirstBrowser();
  // A random test over the subset file's elements.
  void RandomTestSubsetFile(const std::string& path);
  // Subset file dialogs in the collection's "subsets" folder; empty when cancelled.
  std::string ChooseSubsetFileToSave();
  // The save dialog of a template file in the collection's "FILES" folder (made when missing); a name
  // without extension gets ".TPL". Empty when cancelled.
  static std::string ChooseTemplateFileToSave();
  std::string ChooseSubsetFileToOpen();
  // Tests answer the subset file dialogs and the filter dialog here.
  std::function<std::string(bool save)> ChooseSubsetFileHook;
  std::function<bool(int mode)> EditElementFilterHook;
  QMenu* ViewMenu = nullptr;
  // ---- random tests ----
  void BuildRandomMenus();
  // The collection's random test becomes a set of the kind (asking what the kind needs), and the element
  // window starts on it: random learning with memorize, a random test without.
  void StartRandomTest(std::uint8_t kind, TBrowserParameters parameters, bool memorize);
  // The same on a set made elsewhere; a browser's set also ends the pass of subset learning there was.
  void StartRandomSet(const TQueue& set, const std::string& caption, bool memorize, bool endSubsetPass);
  void MIRandomizeRepetitionsClick();
  std::string RandomTestCaption;
  std::int32_t RandomTestCount = 0;

  // ---- searching the collection (kr_main_search.cpp) ----
  void BuildSearchCommands();
  // Ctrl+F: the element-finding dialog (not at read-only access).
  void ActFindStringExecute();
  // The dialog's Find: its settings taken, then the search of its kind.
  void FindAction();
  void ExecuteSearch();
  // After a search: the registry window on the hits, or a subset browser of the elements using them.
  void ShowSearchResults();
  void ShowRegistrySearchResults();
  void ShowSearchBrowser();
  // The main window's find dialog (Find texts: the texts found, in the registry window).
  class TTextSearchDlg& FindDialog();
  // The text searched without a dialog; the users of what was found in a subset browser.
  void SearchCollectionText(const std::string& text);
  void MIFindSubstringClick();
  void MIFindSelectionClick();
  void MIFindUnicodeClick();
  void Websearch2Click();
  // Tests drive the Unicode dialog here instead of running it.
  std::function<void(class TFindUnicodeDlg&)> FindUnicodeHook;
  // The parameters the View menu passes on (a range or a file carries over from earlier use).
  TBrowserParameters CurrentBrowserParameters;

  // ---- current category and the choosers (kr_main_categories.cpp) ----
  // Fills a combo with the live categories (each item carries its member number) and selects
  // category; category comes back 0 when that member no longer exists.
  void FillCategoryCombo(QComboBox* combo, std::int32_t& category);
  // Makes the category current and, with go, shows the last element under its hook.
  void SelectCategory(std::int32_t member, bool go = true);
  // The current category checked (a corrected record is stored) and the last element under its hook shown.
  void GoToCategoryElement();
  // An open task manager shows the task list; the element of its top task is shown.
  void GoToTasklistElement(std::int32_t tasklist);
  // Makes the first other live category (task list) current; false when there is none.
  bool SelectOtherCategory(std::int32_t member);
  void SelectTasklist(std::int32_t member);
  bool SelectOtherTasklist(std::int32_t member);
  // The replace filter of exports; false when the user chose none.
  bool ChooseExportFilter();
  void ChooseHighlightFont();
  void MIViewFAQClick();
  // The Tools toolbar's category box, when that toolbar exists.
  QComboBox* CategoryCombo = nullptr;
  // The dialogs of the choosers (tests answer them): a filter file in folder, proposed first (empty
  // when cancelled); the font dialog on a font (false when cancelled).
  std::function<std::string(const std::string& folder, const std::string& proposed)> ChooseFilterFileHook;
  std::function<bool(TFont& font)> FontDialogHook;
  // WM_USER+14: the clock and the collection's last use disagree; any answer but Yes halts.
  void CheckDateChange();
  void PostElementChanged(std::int32_t element);
  // ShowDock(false): hides the main form and gives its menus to the element window.
  void ShowDock(bool show);

  // ---- the toolbar dock, status bar and background window (kr_main_dock.cpp) ----
  class TToolbarDock* Dock = nullptr;
  class TStatBar* StatusBarWindow = nullptr;
  class TBack* Background = nullptr;
  // The dock with its toolbars, once the element window exists.
  void CreateDock();
  void ActShowDockExecute();
  void ActBackgroundExecute();
  void SetBackgroundVisible(bool visible);
  void SetHints(bool on);
  // The hint handler: a control's or menu item's hint into the status bar's hint line.
  void ShowHintInStatusBar(const std::string& hint);
  void FillTasklistCombo();
  // The toolbars' level and access rules, and their combos filled from the open collection.
  void ApplyDockAccess();
  // Gives the main menu to the element window (or takes it back).
  void GiveMenusToElementWindow(bool give);
  // The Window menu's dock, toolbar, status bar, hints and background items.
  void RegisterDockCommands();
  void UnregisterDockCommands();
  // Window > Select: the dock with the Tools toolbar, the combo's list dropped down.
  void DropDownToolsCombo(QComboBox* combo);
  void MIBackColorClick();
  void MIBackgroundPictureClick();
  // The colour dialog of MIBackColorClick (tests answer it; an invalid colour cancels).
  std::function<QColor(const QColor& current)> BackColorDialogHook;
  void ShowToolbars() override;
  void HideUndockedToolbars() override;

  // HaltProgram: ends the run at once, writing nothing (the collection's files stay as they are).
  void HaltProgram() override;

  // ---- state (the form's own fields) ----
  bool StopwatchOn = false;
  TStopWatch Stopwatch;
  std::unique_ptr<TIniFile> MainIni;
  bool IniReadOnly = false;
  std::string TransferFile;
  std::string Language = "None";
  bool Halted = false;
  TMainSettings Settings;

  TCollectionShell& Shell() { return *shell_; }
  TMainTimers& Timers() { return *timers_; }
  TTrayIcon& Tray() { return *TrayIcon1; }
  THiddenMode& Hidden() { return *hidden_; }
  // What the collection, the element data window and the statistics window ask of the windows.
  TWindowLinks& Links() { return *links_; }
  QMenu* FileMenu = nullptr;
  QMenu* LearnMenu = nullptr;
  QMenu* ToolsMenu = nullptr;
  QMenu* WindowMenu = nullptr;
  QMenu* LevelMenu = nullptr;
  QMenu* HelpMenu = nullptr;
  QLabel* MemoryLabel = nullptr;
  QLabel* AlarmDisplay = nullptr;
  TTrayIcon* TrayIcon1 = nullptr;

  // How the process ends after a halt (tests keep the process).
  std::function<void(int)> ExitProcess;
  // The open dialog for collections (tests answer it).
  std::function<std::string()> ChooseCollectionFileHook;

  // ---- IShellWindows ----
  void BeforeCollectionCloses() override;
  void AfterCollectionClosed() override;
  void CollectionOpened() override;
  void PostCollectionOpened() override;
  void OpenCommand() override { MIOpenClick(); }
  void NewCollection() override { MINewClick(); }
  std::string LocateCollection(const std::string& missingHeader) override;

  // ---- IMainTimersView ----
  void SetTimerDisplay(const QString& text) override;
  void SetAlarmDisplay(const QString& text, bool white) override;
  void SetMemoryLabel(const QString& text) override;
  void SetTrayHint(const QString& hint) override;
  void UpdateStatisticsTimeRows() override;
  void FollowDayChange() override;
  bool InTray() override;
  void ShowTrayBalloon(const QString& title, const QString& text) override;
  bool LockDeactivation(bool lock) override;
  void UnlockDeactivation(bool changed) override;
  bool ElementWindowExists() override;
  std::int32_t ShownElement() override;
  void SetReadPointSuppressed(bool value) override;
  bool OutsideEdit() override;
  void ReloadAfterOutsideEdit() override;
  void ReleaseForOutsideEdit() override;
  void PostElementFocus(std::int32_t element) override;
  void ReloadPlanWindow() override;
  void FocusForm(QWidget* form, bool defaultFocus) override;
  QWidget* MainForm() override { return this; }
  QWidget* ElementWindow() override;

  // ---- command surface (kr_main_menus.cpp, kr_main_actions.cpp) ----
  // The action of an item or command name; the menu of a menu name. Null when unknown.
  QAction* CommandAction(const std::string& name) const;
  QMenu* CommandMenu(const std::string& name) const;
  // The menus in table order with one action per command; then the keys.
  void BuildCommandSurface();
  // After the element window exists: its own actions serve the commands they carry, and no key is
  // given twice in either window.
  void AdoptElementWindowActions();
  void AssignCommandKeys();
  // The level and access rules (and lent operations) on every item, or on a menu's items as it opens.
  void ApplyCommandStates(QMenu* shownMenu);
  // Our operation of a command; empty when another window lends it (RunShellCommand).
  std::function<void()> CommandHandler(const std::string& command);
  // The element window's element menu at its left edge, below its bars.
  void PopupElementMenu();
  // Alt+F10 goes to the Edit > Menus item of the window in front (contents, current browser, current
  // registry window, else the element window); run as those windows become active.
  void UpdateContextMenuShortcuts();
  // The menus' own rules by the collection's state, run when they open.
  void ConnectMenuStates();
  // A new element of the type, shown, at a random priority of low .. low + span percent; a topic
  // (tomorrow) comes back the next day.
  void AddElementAtRandomPriority(std::uint8_t type, double low, double span, bool tomorrow);
  // The learning process of the whole collection reset, after two questions.
  void MIResetClick();
  // An element number asked until it is one of the collection's; 0 when cancelled or deleted.
  std::int32_t AskElementNumber(std::int32_t start);
  // Ctrl+F6: the focus to the next of the program's windows.
  void NextWindow();
  // Esc: an open search dialog closes; else the program's windows come to the front and the title
  // editor closes, else the element window's Esc.
  void Escape();
  void BringWindowsToFront();
  // The Help menu's web pages and searches (addresses from the main settings).
  void OpenWebHelp(const std::string& address);
  void AskAndSearch(const std::function<std::string(const std::string&)>& address);
  void SearchSite(const std::string& site);
  TWebHelpAddresses WebHelp;
  QMenu* EditMenu = nullptr;

 protected:
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;  // FormCloseQuery, then FormClose
  void keyPressEvent(QKeyEvent* e) override;  // Esc that no control of the dock took

 private:
  void BuildMenus();
  // A key typed for a command of the menus first runs the opening rules of the menus that hold it.
  void ApplyMenuRulesBeforeKeys();
  void BuildLevelMenu();
  void BuildRegistryMenu();
  // What the registry windows need of the element window and of this window.
  void InstallRegistryLinks();
  // What the category wizard asks of the registry windows, the contents window and the element window.
  void InstallCategoryWizardLinks();
  void FormClose();
  void SaveSettingsNow();
  void ApplyDefaultLayout();
  std::vector<QWidget*> ShellWindows();
  class TServices;
  class TOpening;
  class TCollectionLink;
  class TLearningLink;
  // The program's collection object: made here and handed to the collection layer for the window's life.
  std::unique_ptr<TDatabase> collection_;
  std::unique_ptr<TServices> services_;
  std::unique_ptr<TOpening> opening_;
  std::unique_ptr<TCollectionLink> collectionLink_;
  std::unique_ptr<TLearningLink> learningLink_;
  std::unique_ptr<TProgramStatisticsNeighbours> statisticsLink_;
  std::unique_ptr<TWindowLinks> links_;
  std::unique_ptr<class IImportNeighbours> importNeighbours_;
  std::unique_ptr<class ITextFileServices> textFileServices_;
  std::unique_ptr<TCollectionShell> shell_;
  std::unique_ptr<TMainTimers> timers_;
  std::unique_ptr<THiddenMode> hidden_;
  TSingleInstance* instance_;
  // Elements whose change message is on its way: a commit reports its element more than once.
  std::set<std::int32_t> pendingElementChanges_;
  std::array<QAction*, 11> pickItems_{};
  std::array<QAction*, 4> levelItems_{};
  std::array<QAction*, 2> levelKeys_{};  // next and previous level
  QAction* pickSeparator_ = nullptr;
  QPointer<QWidget> lastActive_;
  bool menusGiven_ = false;
  bool settingsSaved_ = false;
  // ---- command surface ----
  std::set<QAction*> commandActionSet() const;
  std::map<std::string, QAction*> commandActions_;
  std::map<std::string, QMenu*> commandMenus_;
  std::map<QAction*, std::vector<std::string>> lentCommands_;
};

// The one main window of the run.
extern TKRMain* KRMain;
