#include "shell/ui/kr_main.h"

#include "collection/timeline_services.h"
#include "collection/ui/qt_fonts.h"

#include "navigation/ui/browser.h"
#include "exchange/file_choosers.h"
#include "exchange/ui/web_import_dialog.h"
#include "registries/registry.h"
#include "registries/ui/registry_form.h"
#include "shell/ui/scheduling_tools.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <filesystem>
#include <system_error>

#include "collection/collection_neighbours.h"
#include "collection/database.h"
#include "collection/learning_queues.h"
#include "collection/open_close.h"
#include "collection/settings.h"
#include "components/naming.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "element_window/ui/el_wind_scripts.h"
#include "exchange/element_text_export.h"
#include "exchange/element_text_import.h"
#include "exchange/ui/html_export_dialog.h"
#include "foundation/desktop_files.h"
#include "foundation/file_browser_rules.h"
#include "foundation/file_copy.h"
#include "foundation/file_utils.h"
#include "foundation/text_files.h"
#include "foundation/access_level.h"
#include "foundation/element_history.h"
#include "foundation/folder_utils.h"
#include "foundation/ui/window_placement_ui.h"
#include "foundation/messages.h"
#include "foundation/shell_services.h"
#include "foundation/small_dialogs.h"
#include "foundation/system_info.h"
#include "foundation/text_blocks.h"
#include "foundation/ui/ui_helpers.h"
#include "foundation/ui/screen_cursors.h"
#include "navigation/ui/ancestors_window.h"
#include "navigation/ui/contents_window.h"
#include "plan_sleep/ui/plan_window.h"
#include "plan_sleep/ui/sleep_window.h"
#include "platform/clock.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/posted_messages.h"
#include "platform/single_instance.h"
#include "scheduling/ui/element_data_window.h"
#include "shell/command_tables.h"
#include "shell/desktop_integration.h"
#include "shell/ui/tips_dialog.h"
#include "shell/sample_collection.h"
#include "shell/startup.h"
#include "shell/statistics_link.h"
#include "shell/ui/about_box.h"
#include "shell/ui/faq_dialog.h"
#include "shell/ui/background_window.h"
#include "navigation/ui/find_dialog.h"
#include "element_window/ui/translation_dialog.h"
#include "foundation/ui/text_search_dialog.h"
#include "foundation/pictures.h"
#include "shell/ui/status_bar_window.h"
#include "shell/ui/toolbar_dock.h"
#include "shell/ui/collection_chooser_dialog.h"
#include "shell/layouts.h"
#include "shell/localization.h"
#include "shell/ui/layout_commands.h"
#include "shell/collection_files.h"
#include "shell/ui/collection_file_commands.h"
#include "shell/shell_commands.h"
#include "shell/ui/localization_ui.h"
#include "shell/ui/options_dialog.h"
#include "shell/ui/sample_resource.h"
#include "shell/ui/tray.h"
#include "statistics/ui/analysis_window.h"
#include "statistics/ui/workload_window.h"
#include "shell/ui/window_links.h"
#include "statistics/ui/statistics_window.h"

TKRMain* KRMain = nullptr;

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }
}  // namespace

// What the foundation asks of the shell.
class TKRMain::TServices : public IShellServices {
 public:
  explicit TServices(TKRMain& main) : main_(main) {}
  void RepaintSplash() override { ::RepaintSplash(); }
  void HaltProgram() override { main_.HaltProgram(); }
  std::string ProgramVersionTitle() override { return ::ProgramVersionTitle(); }
  std::string ProgramBuild() override { return ::ProgramBuild(); }
  std::string ProgramReleaseDate() override { return ::ProgramReleaseDate(); }
  std::string MainSettingsFileName() override { return ::MainSettingsFileName(); }
  bool MainSettingsReadOnly() override { return main_.IniReadOnly; }
  bool DebuggingVersion() override { return main_.Settings.DebuggingVersion; }
  std::string OpenCollectionBasePath() override {
    return CollectionIsOpen() ? TheCollection().BasePath : std::string();
  }
  bool MainWindowExists() override { return true; }
  // A wait hint comes before work that holds the event loop: the line is drawn now, not when the work ends.
  void SetHintLine(const std::string& text) override {
    main_.ShowStatusText(text);
    if (main_.StatusBarWindow && main_.StatusBarWindow->HintBar->isVisible()) main_.StatusBarWindow->HintBar->repaint();
  }
  void DownloadProgress(std::int64_t total, std::int64_t received) override {
    if (main_.StatusBarWindow) main_.StatusBarWindow->DownloadProgress(total, received);
  }
  void DownloadDone() override {
    if (main_.StatusBarWindow) main_.StatusBarWindow->DownloadDone();
  }
  void DownloadError(const std::string& address) override {
    if (main_.StatusBarWindow)
      main_.StatusBarWindow->DownloadError(address);
    else
      IShellServices::DownloadError(address);
  }
  bool LockElementWindowDeactivation(bool value) override { return main_.LockDeactivation(value); }
  void UnlockElementWindowDeactivation(bool changed) override { main_.UnlockDeactivation(changed); }
  void SetElementWindowDefaultFocus() override {
    if (ElWind) ElWind->SetDefaultFocus();
  }
  std::int32_t ShownElement() override { return ElWind ? ElWind->ElementNo() : -1; }
  std::string ElementCaption(std::int32_t element) override { return ::ElementCaption(element); }

 private:
  TKRMain& main_;
};

// What opening a collection asks of the shell: the titles and the find dialog's short form.
class TKRMain::TOpening : public IOpeningNeighbours {
 public:
  explicit TOpening(TKRMain& main) : main_(main) {}
  void SetTitles(const std::string& application, const std::string& statistics) override {
    IOpeningNeighbours::SetTitles(application, statistics);
    main_.setWindowTitle(Q(application));
    if (TStatisticsWindow* stats = StatisticsWindow()) stats->setWindowTitle(Q(statistics));
  }
  // The lists of a search in the collection before make no sense in the next one.
  void HideFindDetails() override { FindDlg(&main_).HideDetails(); }

 private:
  TKRMain& main_;
};

// What the collection asks of the windows above it.
class TKRMain::TCollectionLink : public TStandInNeighbours {
 public:
  explicit TCollectionLink(TKRMain& main) : main_(main) {}
  // The collection's questions and reports name an element by its type, number and title.
  std::string ElementCaption(std::int32_t element) override { return ::ElementCaption(element); }
  int MidnightShift() override { return main_.Settings.MidnightShift; }
  TFont MainWindowFont() override { return main_.Settings.Font; }
  int ScreenWidth() override {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size().width() : 1024;
  }
  int ScreenHeight() override {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size().height() : 768;
  }
  void PostClockWarning() override { PostPrivateMessage(&main_, TPrivateMessage::MainClockWarning); }
  void StopLearning() override {
    if (ElWind) ElWind->Core().StopLearning(false);
  }
  void RefreshStatistics() override {
    if (TStatisticsWindow* stats = StatisticsWindow()) stats->RefreshStatistics();
  }
  void RefreshElementData(std::int32_t element) override {
    if (TElementDataWindow* data = ElementDataWindow(); data && data->ShownElement == element) data->ShowElement(element);
  }
  void ShowCollectionReset(std::int32_t shown) override {
    for (TContentsWindow* contents : {ContentsWindow(), SecondContents()})
      if (contents) contents->UpdateCaption();
    main_.RefreshBrowsers();
    if (TElementDataWindow* data = ElementDataWindow()) {
      if (shown > 0) data->ShowElement(shown);
      data->ClearRepetitionData();
    }
    if (ElWind && ElWind->ElementNo() != 0) ElWind->Core().SetElementMode(emDisplay);
  }
  void ReadFilters() override { ReadCollectionFilters(); }
  void FillCategoryCombo() override {
    if (!main_.Dock || !CollectionIsOpen()) return;
    std::int32_t category = CollectionSettings.CurrentCategory;
    main_.FillCategoryCombo(main_.Dock->CategoryCombo, category);
  }
  void FillTasklistCombo() override { main_.FillTasklistCombo(); }
  // The application's hint display is the dock's hints switch.
  bool HintsShown() override { return main_.Dock ? main_.Dock->HintsOn() : hints; }
  void SetHintsShown(bool shown) override {
    hints = shown;
    main_.SetHints(shown);
  }
  bool InterfaceTranslated() override { return ::InterfaceTranslated(main_); }
  void SetDefaultLayout(const std::string& name) override {
    if (TWindowLayouts* layouts = Layouts()) layouts->SetDefaultLayout(name);
  }
  bool CopyCollection(const std::string& sourceBase, const std::string& targetBase, bool move) override {
    TCollectionFiles* files = CollectionFiles();
    return files && files->CopyCollectionFiles(sourceBase, targetBase, move, false);
  }

 private:
  TKRMain& main_;
};

// What the collection's learning routines ask of the main window (the element window puts its own
// link in front of this one).
class TKRMain::TLearningLink : public TStandInLearningNeighbours {
 public:
  explicit TLearningLink(TKRMain& main) : main_(main) {}
  void PostElementChanged(std::int32_t element) override { main_.PostElementChanged(element); }
  std::string InterfaceText(int n) override { return InterfaceTranslation().InterfaceText(n); }
  bool InterfaceTranslated() override { return ::InterfaceTranslated(main_); }

 private:
  TKRMain& main_;
};

// ---- creation ----

TKRMain::TKRMain(TSingleInstance* instance, QWidget* parent)
    : QMainWindow(parent),
      services_(std::make_unique<TServices>(*this)),
      opening_(std::make_unique<TOpening>(*this)),
      collectionLink_(std::make_unique<TCollectionLink>(*this)),
      learningLink_(std::make_unique<TLearningLink>(*this)),
      links_(std::make_unique<TWindowLinks>(*this)),
      instance_(instance) {
  KRMain = this;
  ExitProcess = [](int code) { std::_Exit(code); };
  setWindowTitle("Korvantis 2008");
  setObjectName("KRMain");  // the windows that take the main window's font find it by this name
  QFont font = this->font();
  font.setPointSize(9);
  setFont(font);
  Language = "None";
  Halted = false;

  // The collection object lives as long as the main window.
  collection_ = std::make_unique<TDatabase>();
  SetCollectionObject(collection_.get());

  TScreenMetrics metrics;
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    metrics.Width = screen->size().width();
    metrics.Height = screen->size().height();
  }
  const QFontMetrics fm(font);
  metrics.FontHeight = fm.height() + fm.leading();
  const std::string path = ::MainSettingsFileName();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) MigrateOldIniFile(metrics);
  MainIni = std::make_unique<TIniFile>(path);
  IniReadOnly = MainIniReadOnly(*MainIni);
  // The form's own font is the default of the one stored; the stored one is the main form's from now on
  // (the toolbars on it take it along).
  FromQFont(font, Settings.Font);
  Settings.Load(*MainIni, metrics, IniReadOnly);
  setFont(ToInterfaceQFont(Settings.Font, font));
  Language = Settings.Language;
  CollectionSettings.UserLevel = Settings.Level;
  ChoiceX = Settings.ChoiceX;
  ChoiceY = Settings.ChoiceY;
  RTFFilterLetters = Settings.RTFFilter;
  LoadHelpSettings();
  LoadCursorResource("ROCKET", crRocket);
  LoadCursorResource("SOUND", crSound);
  RegisterArticleCommands();
  RegisterFirstEditCommands();

  SetShellServices(services_.get());
  SetOpeningNeighbours(opening_.get());
  SetCollectionNeighbours(collectionLink_.get());
  SetLearningNeighbours(learningLink_.get());
  statisticsLink_ = std::make_unique<TProgramStatisticsNeighbours>();
  SetStatisticsNeighbours(statisticsLink_.get());
  InstallExchange();
  // Before the element window exists: it keeps what is installed at its creation behind its own links.
  links_->Install();
  shell_ = std::make_unique<TCollectionShell>(TheCollection(), *MainIni, IniReadOnly, *this);

  timers_ = std::make_unique<TMainTimers>(*this, this);
  timers_->SetIni(MainIni.get());
  timers_->LoadAlarmTime(Settings.AlarmTime);
  InstallShippedAlarmSound();
  timers_->SetAlarmSoundPath(Settings.AlarmFile);

  TrayIcon1 = new TTrayIcon(this);
  TrayIcon1->SetIcon(ProgramIcon());
  TrayIcon1->OnActivate = [this] { RestoreFromHidden(); };
  TrayIcon1->OnExit = [this] { close(); };
  THiddenMode::THooks hooks;
  hooks.mainForm = this;
  hooks.windows = [this] { return ShellWindows(); };
  hooks.updateTitles = [] {
    if (CollectionIsOpen()) TheCollection().UpdateApplicationTitle();
  };
  hooks.applyDefaultLayout = [this] { ApplyDefaultLayout(); };
  hooks.hideUndockedToolbars = [this] { HideUndockedToolbars(); };
  hooks.alarmDialog = [this]() -> QWidget* { return timers_->AlarmDialog(); };
  hidden_ = std::make_unique<THiddenMode>(*TrayIcon1, instance_, hooks, this);
  if (instance_) instance_->SetWakeHandler([this](const std::vector<std::string>&) { RestoreFromHidden(); });

  // Until the dock exists (tests without the start-up forms).
  MemoryLabel = new QLabel(this);
  AlarmDisplay = new QLabel("00:00", this);
  MemoryLabel->hide();
  AlarmDisplay->hide();
  StatusBarWindow = new TStatBar();
  Background = new TBack();
  // A new background picture shows at once.
  ProgramPictureChanged = [this](int which) {
    if (which == ppBackground && Background) Background->ShowPicture(ProgramPicturePath(ppBackground));
  };
  setWindowIcon(ProgramIcon());
  BuildMenus();
  resize(640, 120);
  InstallLayoutCommands(*this);
  RegisterCollectionFileCommands(*this);
  RegisterWebExchangeCommands(this, MainIni.get());
  ApplyMenuRulesBeforeKeys();
}

TKRMain::~TKRMain() {
  SetContentsWindowSetup(nullptr);
  // FormDestroy: nothing is written after a halt. A run that ended without the close query (the
  // session ended) still closes its collection in order first.
  if (!Halted) {
    try {
      if (CollectionIsOpen()) CloseCollection();
      SaveSettingsNow();
    } catch (const std::exception& e) {
      ShowErrorWithException("Error destroying the main window", &e);
    }
  }
  FormClose();
  UninstallLayoutCommands();
  UninstallSchedulingTools();
  ::CloseRegistryWindows();
  for (auto& form : RegistryForms) delete form.data();
  RegistryFormLinks() = {};
  HideTranslationEditorHook = nullptr;
  RegistryWindowOwner = nullptr;
  delete ContentsWindow();
  delete StatisticsWindow();
  delete ElementDataWindow();
  delete AnalysisDlg();
  delete WorkloadWindow();
  delete StatusBarWindow;
  StatusBarWindow = nullptr;
  ProgramPictureChanged = nullptr;
  delete Background;
  Background = nullptr;
  hidden_.reset();
  timers_.reset();
  shell_.reset();
  if (!Halted && CollectionIsOpen()) TheCollection().CloseCollection();
  SetCollectionObject(nullptr);
  collection_.reset();
  SetOpeningNeighbours(nullptr);
  SetShellServices(nullptr);
  SetCollectionNeighbours(nullptr);
  SetLearningNeighbours(nullptr);
  SetStatisticsNeighbours(nullptr);
  UninstallExchange();
  links_->Uninstall();
  MainIni.reset();
  if (KRMain == this) KRMain = nullptr;
}

void TKRMain::SaveSettingsNow() {
  if (settingsSaved_ || !MainIni) return;
  settingsSaved_ = true;
  SaveSettings();
}

void TKRMain::LogonEnding() { WriteRunOnceEntry(QCoreApplication::applicationFilePath().toStdString()); }

void TKRMain::SaveSettings() {
  // A halted run writes nothing.
  if (!MainIni || Halted) return;
  Settings.Language = Language;
  Settings.Level = std::uint8_t(UserLevel());
  Settings.ChoiceX = ChoiceX;
  Settings.ChoiceY = ChoiceY;
  Settings.RTFFilter = RTFFilterLetters;
  KeepHelpSettings();
  SaveBrowserColumns();
  Settings.AlarmFile = timers_ ? timers_->AlarmSoundPath() : Settings.AlarmFile;
  Settings.Save(*MainIni, IniReadOnly);
}

void TKRMain::BuildMenus() {
  FileMenu = menuBar()->addMenu("&File");
  FileMenu->setObjectName("MIFile");
  FileMenu->addAction("&Open collection...", this, [this] { MIOpenClick(); })->setObjectName("MIOpen");
  FileMenu->addAction("&Reopen...", this, [this] { MIReopenCollectionClick(); })->setObjectName("MIReopenCollection");
  FileMenu->addAction("Re&pair collection...", this, [this] { MIRecoverClick(); })->setObjectName("MIRecover");
  QMenu* exportMenu = FileMenu->addMenu("&Export");
  exportMenu->setObjectName("MIExport");
  exportMenu->addAction("&Translation...", this, [this] { MIExportTranslationClick(); })
      ->setObjectName("MIExportTranslation");
  BuildExchangeMenus(exportMenu);
  exportMenu->addAction("&Repetition history...", this, [this] { MIExportRepHistoryClick(); })
      ->setObjectName("MIExportRepHistory");
  if (QMenu* importMenu = FileMenu->findChild<QMenu*>("MIImport"))
    importMenu->addAction("&Repetition history...", this, [this] { MIImportRepHistoryClick(); })
        ->setObjectName("MIImportRepHistory");
  BuildLevelMenu();
  pickSeparator_ = FileMenu->addSeparator();
  for (int n = 1; n <= 11; ++n) {
    QAction* item = FileMenu->addAction(QString());
    item->setObjectName(QString("MI%1").arg(n));
    item->setVisible(false);
    connect(item, &QAction::triggered, this, [this, n] { ChooseFromPickList(n); });
    pickItems_[std::size_t(n - 1)] = item;
  }
  FileMenu->addSeparator();
  FileMenu->addAction("E&xit", this, [this] { MIExitClick(); })->setObjectName("MIExit");
  // The level stays within reach unless the collection hides it from beginners.
  connect(FileMenu, &QMenu::aboutToShow, this, [this] {
    LevelMenu->menuAction()->setVisible(!(CollectionSettings.HideLevel && UserLevel() < 2));
  });

  LearnMenu = menuBar()->addMenu("&Learn");
  LearnMenu->setObjectName("MILearn");
  LearnMenu->addAction("&Learn", this, [this] { MILearnClick(); })->setObjectName("MILearnAll");

  BuildViewMenu();

  ToolsMenu = menuBar()->addMenu("T&ools");
  ToolsMenu->setObjectName("MITools");
  ToolsMenu->addAction("&Workload", this, [] { OpenWorkload(); })->setObjectName("MIWorkload");
  ToolsMenu->addAction("&Plan", this, [this] { MIPlanClick(); })->setObjectName("MIPlan");
  ToolsMenu->addAction("S&leep timeline", this, [this] { ShowSleepTimeline(this); })->setObjectName("MITime");
  QMenu* statistics = ToolsMenu->addMenu("&Statistics");
  statistics->setObjectName("MIStatisticsMenu");
  statistics->addAction("&Statistics", this, [this] { MIStatisticsClick(); })->setObjectName("MIStatistics");
  statistics->addAction("&Element data", this, [this] { MIElementDataClick(); })->setObjectName("MIElementStatistics");
  statistics->addAction("&Analysis", this, [] { OpenAnalysisWindow(TheCollection()); })->setObjectName("MIAnalysis");
  statistics->addAction("&Report", this, [this] { GenerateStatisticsReport(); })->setObjectName("MIGenerateReport");
  ToolsMenu->addAction("Tas&k list", this, [this] { MITaskManagerClick(); })->setObjectName("MITasklist");
  ToolsMenu->addAction("New &category...", this, [this] { MINewCategoryClick(false); })->setObjectName("MICreateCategory");
  ToolsMenu->addAction("New task&list...", this, [this] { MINewCategoryClick(true); })->setObjectName("MICreateTasklist");

  WindowMenu = menuBar()->addMenu("&Window");
  WindowMenu->setObjectName("MIWindow");
  WindowMenu->addAction("&Contents", this, [this] { MIContentsClick(); })->setObjectName("MIOpenContents");
  WindowMenu->addAction("&Ancestors", this, [this] {
    TAncestors& path = EnsureAncestorsWindow(TheCollection(), this);
    if (ElWind) path.PathElement = ElWind->ElementNo();
    if (path.isMinimized()) path.showNormal();
    path.show();
    path.raise();
    path.activateWindow();
  })->setObjectName("MIAncestors");
  WindowMenu->addAction("&Hide Korvantis", this, [this] { MIHideKorvantisClick(); })->setObjectName("MIHideKorvantis");

  BuildRegistryMenu();
  BuildHelpMenu();
  InstallRegistryLinks();
  InstallCategoryWizardLinks();
}

void TKRMain::BuildLevelMenu() {
  LevelMenu = FileMenu->addMenu("&Level");
  LevelMenu->setObjectName("MILevel");
  static const char* const names[4] = {"MIBeginner", "MIBasic", "MIMiddle", "MIProfessional"};
  static const char* const captions[4] = {"&Beginner", "B&asic", "&Middle", "&Professional"};
  auto* group = new QActionGroup(this);
  for (std::uint8_t level = 0; level < 4; ++level) {
    QAction* item = LevelMenu->addAction(captions[level], this, [this, level] { SetLevel(level); });
    item->setObjectName(names[level]);
    item->setCheckable(true);
    group->addAction(item);
    levelItems_[level] = item;
  }
  // The two items show only at Professional, but their keys step the level at every level: the keys
  // belong to window actions and the items only name them.
  const struct {
    const char* name;
    const char* text;
    QKeySequence key;
    int step;
  } steps[] = {{"MINextLevel", "&Next level", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F12), 1},
               {"MIPreviousLevel", "P&revious level", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_F12), 3}};
  for (std::size_t i = 0; i < 2; ++i) {
    const int step = steps[i].step;
    const auto change = [this, step] { SetLevel(std::uint8_t((UserLevel() + step) % 4)); };
    const QString key = steps[i].key.toString(QKeySequence::NativeText);
    LevelMenu->addAction(QString(steps[i].text) + "\t" + key, this, change)->setObjectName(steps[i].name);
    QAction* shortcut = new QAction(this);
    shortcut->setShortcut(steps[i].key);
    connect(shortcut, &QAction::triggered, this, change);
    addAction(shortcut);
    levelKeys_[i] = shortcut;
  }
}

void TKRMain::CreateStartUpForms() {
  TElWind* el = new TElWind(TheCollection());
  ElWind = el;
  for (QAction* key : levelKeys_) el->addAction(key);
  el->OnUpdateContextMenuShortcuts = [this] { UpdateContextMenuShortcuts(); };
  el->OnQuit = [this] { QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); };
  el->MainWindowVisible = [this] { return isVisible(); };
  el->OnGiveMainMenu = [this] { GiveMenusToElementWindow(true); };
  // The number button stays down exactly while the numbers show.
  el->OnComponentNumbersChanged = [this](bool on) {
    QToolBar* compose = Dock ? Dock->Compose : nullptr;
    if (QToolButton* numbers = compose ? compose->findChild<QToolButton*>("NumberButton") : nullptr) {
      const QSignalBlocker quiet(numbers);
      numbers->setChecked(on);
    }
  };
  el->MainMenuItem = [this](const std::string& name) -> QAction* {
    if (QMenu* menu = CommandMenu(name)) return menu->menuAction();
    return CommandAction(name);
  };
  // The script goes on first: the level change closes and rearranges windows, the script's own among them.
  TElWindScripts::OnSetUserLevel = [this](int level) { PostPrivateMessage(this, TPrivateMessage::MainLevel, level); };
  TElWindScripts::OnAccessLevelChanged = [this] { ApplyAccessMode(); };
  TElWindScripts::OnShowStatusBar = [](bool on) { SetStatusBarVisible(on); };
  TElWindScripts::OnShowTips = [this] { PostPrivateMessage(this, TPrivateMessage::MainShowTips); };
  // Called only while the element window's SynchButton is down; the element data window follows
  // every element through OnShowElementData instead.
  el->OnElementShown = [](std::int32_t element) {
    if (TContentsWindow* contents = ContentsWindow()) contents->SynchronizeTo(element);
  };
  el->OnShowElementData = [](std::int32_t element) {
    if (TElementDataWindow* data = ElementDataWindow()) data->ShowElement(element);
    if (PathWindowFollows == 1) UpdatePathWindow(element, false);
  };
  const auto refresh = [] {
    if (TStatisticsWindow* stats = StatisticsWindow()) stats->RefreshStatistics();
    if (TElementDataWindow* data = ElementDataWindow()) data->Refresh();
  };
  el->OnShowTopicRepetitionData = [](const TElementInfo& info) {
    if (TElementDataWindow* data = ElementDataWindow()) data->ShowTopicRepetitionData(info);
  };
  el->OnRefreshStatistics = refresh;
  el->OnPlaySoundMember = [](std::int32_t member) {
    if (TToolbarDock* dock = ToolbarDock()) dock->PlaySoundMember(member);
  };
  el->OnCloseMainPlayer = [] {
    if (TToolbarDock* dock = ToolbarDock(); dock && dock->MediaPlayer1.IsOpen()) dock->MediaPlayer1.Close();
  };
  el->OnRepetitionCommitted = [refresh] {
    refresh();
    RefreshAnalysisWindow();
    RefreshWorkloadWindow();
  };
  el->OnOpenContents = [this](bool select) { OpenContents(select); };
  el->OnPushContentsLayout = PushContentsLayout;
  TElWind::OnChooseTemplateFileToSave = &TKRMain::ChooseTemplateFileToSave;
  TElWind::OnAskElementNumber = [](std::int32_t start) { return KRMain ? KRMain->AskElementNumber(start) : 0; };
  el->OnApplyDefaultLayout = [this] { ApplyDefaultLayout(); };
  el->OnComponentDeleting = [this](std::int32_t element, int compNo) {
    if (Dock && !Dock->ClipBox.Empty() && Dock->ClipBox.ElementNo() == element && Dock->ClipBox.ComponentNo() == compNo)
      Dock->ClearClipBox();
  };
  el->OnChooseHighlightFont = [this] { ChooseHighlightFont(); };
  el->OnEscapeToWindows = [] { return EscapeToWindows(); };
  el->OnEscapeCloseWorkload = [] {
    TWorkload* workload = WorkloadWindow();
    if (!workload || !workload->isVisible()) return false;
    workload->close();
    return true;
  };
  el->OnHistoryBrowser = [this] { OpenBrowser(ikHistory, CurrentBrowserParameters); };
  el->OnSearchCollectionText = [this](const std::string& text) { SearchCollectionText(text); };
  // A picture just made the about box's shows it at once.
  el->OnShowAboutBox = [this] { ShowAboutBox(this); };
  el->OnShowBackground = [this] { SetBackgroundVisible(true); };
  // The Search button searches the collection.
  el->SearchButton->setEnabled(true);
  el->OnSearchSubstring = [this] { ActFindStringExecute(); };
  el->OnSearchLexicon = [this] { OpenReg(rkLexicon); };
  el->OnSetElementTitle = [this](std::int32_t element, const std::string& title) { SetElementTitle(element, title); };
  // Transfer targets are the collections listed in the open collection's own settings, which also keep
  // the chooser's pane widths.
  // The component menu's move to the ClipBox stores the component as a drop on the ClipBox does.
  el->OnMoveToClipBox = [this](const QMimeData& data) { return Dock && Dock->StoreComponentInClipBox(data, ElWind); };
  el->OnChooseTransferTarget = [this]() -> std::string {
    if (!CollectionIsOpen() || !TheCollection().Settings) return {};
    return ChooseCollection(*TheCollection().Settings, TheCollection().Settings.get(), ElWind, ChooseCollectionFileHook);
  };
  el->OnOpenCollection = [this](const std::string& target) {
    std::string path = target;
    return OpenCollection(path, true) && CollectionIsOpen();
  };
  // The element window's answer form of mailed questions.
  el->SetFAQDialog([](std::string& question, TReference& reference) { return ShowFAQDialog(question, reference); });
  // Both contents windows (the second one is made on demand) are linked the same way.
  SetContentsWindowSetup([this](TContentsWindow& contents) {
    contents.UpdateContextMenuShortcuts = [this] { UpdateContextMenuShortcuts(); };
    contents.InterfaceTranslated = [] { return InterfaceTranslation().LanguageIsSet(); };
    // Blend ordinals picks its subset with the main window's subset chooser.
    contents.ChooseSubsetFile = [this](std::string& file) {
      file = ChooseSubsetFileToOpen();
      return !file.empty();
    };
    contents.ExecuteUncommittedRepetition = [] {
      if (ElWind) ElWind->Core().ExecuteUncommittedRepetition(true);
    };
    contents.RecordInHistory = [](std::int32_t element) {
      if (ElWind) ElWind->Core().AddToHistory(element);
    };
    contents.AskPictureTemplate = [](std::int32_t element, std::int32_t& templ) {
      return ElWind ? ElWind->AskPictureTemplate(element, templ, true) : int(mrNo);
    };
    contents.ReloadShownElement = [] {
      if (ElWind) ElWind->ReloadElement();
    };
    contents.OnElementChosen = [](std::int32_t element) {
      if (ElWind) ElWind->GoToElement(element);
    };
    contents.ActivateElementWindow = [] {
      if (ElWind) {
        ElWind->raise();
        ElWind->activateWindow();
      }
    };
    contents.ShownElement = []() -> std::int32_t { return ElWind ? ElWind->ElementNo() : 0; };
    // Only on the new element: a window that kept its element (a question answered No) keeps its layout.
    contents.ApplyBuiltInLayout = [](std::int32_t element, std::uint8_t layout) {
      if (ElWind && ElWind->ElementNo() == element) ElWind->ApplyBuiltInLayout(layout);
    };
    contents.NextWindow = [this] { NextWindow(); };
    contents.OpenOptions = [this] { OpenOptionsDialog(*this); };
    contents.OnEditElement = [](std::int32_t element, int key) {
      if (ElWind && ElWind->ElementNo() == element) ElWind->EditFirst(char(key));
    };
    // Copy, paste and duplicate act on the element the element window shows.
    contents.CopyElementText = [] {
      if (ElWind) ElWind->CopyElementTextToClipboard();
    };
    contents.PasteElementData = [] {
      if (ElWind) ElWind->PasteElementData();
    };
    contents.DuplicateShownElement = [] {
      if (ElWind) ElWind->MIDuplicateClick();
    };
    contents.OnElementChanged = [this](std::int32_t element) { PostElementChanged(element); };
    // The branch exports of the contents window run the main window's exports on the selected branch.
    contents.ExportBranchHTML = [](std::int32_t element) { ShowHTMLExport(element); };
    contents.ExportBranchLearning = [](std::int32_t element) { ExportLearningProcess(element); };
    contents.ExportBranchSource = [this](std::int32_t element) { ExportBranchText(element); };
    contents.TransferBranch = [](std::int32_t element) { TransferElementsToCollection(0, element); };
    contents.OnLastChildRemoved = [](std::int32_t parent) {
      if (ElWind) ElWind->PostMessageToSelf(int(TPrivateMessage::ElChildRemoved), 0, parent);
    };
    contents.OnElementDataChosen = [](std::int32_t element) {
      if (TElementDataWindow* data = ElementDataWindow()) data->ShowElement(element);
    };
    contents.RestoreElementDataWindow = [] {
      TElementDataWindow* data = ElementDataWindow();
      if (data && data->isMinimized()) data->showNormal();
    };
    contents.SetElementTitle = [this](std::int32_t element, const std::string& title) { SetElementTitle(element, title); };
    contents.StartBranchLearning = [](int mode) {
      if (!ElWind) return;
      if (mode == 4)
        ElWind->Core().StartMaterialReview();
      else if (mode == 5)
        ElWind->Core().StartTopicReview();
      else
        ElWind->Core().StartSubsetLearning();
    };
    contents.DismissShownElement = [] {
      if (ElWind) ElWind->Core().DismissCurrentElement();
    };
    contents.SaveContentsLayout = SaveContentsWindowLayout;
    contents.PushDoubleContentsLayout = PushDoubleContentsLayout;
    contents.LeaveContentsLayout = LeaveContentsWindowLayout;
    contents.PlaceElementWindows = PlaceElementWindowsBeside;
    contents.FollowContentsEdge = KeepElementWindowsOnContentsEdge;
  });
  EnsureContentsWindow(TheCollection());
  TAncestors& path = EnsureAncestorsWindow(TheCollection(), this);
  path.GoToElement = [](std::int32_t element) {
    if (ElWind) ElWind->GoToElement(element);
  };
  path.OpenContents = [] {
    if (ElWind) ElWind->OpenContents(true);
  };
  EnsureStatisticsWindow(TheCollection());
  EnsureElementDataWindow(TheCollection());
  InstallSchedulingTools(*this, LearnMenu);
  BuildRandomMenus();
  SetHelpContexts();
  BuildCommandSurface();
  AdoptElementWindowActions();
  CreateDock();
}

std::vector<QWidget*> TKRMain::ShellWindows() {
  return {this,       ElWind, ContentsWindow(), StatisticsWindow(), ElementDataWindow(), StatusBarWindow,
          Background, AncestorsWindow()};
}

// ---- start-up ----

void TKRMain::StartUp(const std::vector<std::string>& arguments) {
  TheCollection().CreateWithoutAsking = true;
  struct TRunning {
    TRunning() { StartUpRunning = true; }
    ~TRunning() { StartUpRunning = false; }
  } running;
  try {
    RemoveRunOnceEntry();
    RegisterKnoAssociation(S(QCoreApplication::applicationFilePath()));
    const TStartArgument start = ParseStartArgument(arguments);
    shell_->FinishInterruptedFileCommands();
    std::string collection, message;
    if (ReadTerminationRecord(collection, message))
      ShowCorruptionError(TerminationReportText(collection, message, shell_->LastCollectionName()));

    // A first start finds the sample collection ready to learn.
    if (!SampleCollectionExists())
      BuildSampleCollection(TheCollection(), TutorialCollectionPath(), ShippedSampleContent());

    if (start.Kind == TStartKind::Address) {
      OpenURL(start.Text);
      HaltProgram();
      return;
    }
    if (start.Kind == TStartKind::SleepLog) TimelineArgument = start.Text;
    if (start.Kind == TStartKind::Collection) {
      std::string path = start.Text;
      OpenCollection(path, true);
    } else {
      OpenLastCollection();
    }
    if (Halted) return;
    // Behind the opened collection's own message: the tip comes once its first element is shown.
    if (Settings.ShowTips) PostPrivateMessage(this, TPrivateMessage::MainShowTips);
    timers_->StartTimeUpdate();
    timers_->InstallActivationHandler();
    ShowDock(false);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error entering Korvantis", &e);
  }
}

// ---- opening and closing ----

bool TKRMain::OpenCollection(std::string& path, bool verify) { return shell_->OpenCollection(path, verify); }

void TKRMain::OpenLastCollection() { shell_->OpenLastCollection(); }

void TKRMain::CloseCollection() { shell_->CloseCollection(); }

void TKRMain::BeforeCollectionCloses() {
  // They show the closing collection's figures.
  if (TAnalysisDlg* analysis = AnalysisDlg()) analysis->close();
  if (ElWind) {
    // A graded repetition is kept, as when the program ends.
    ElWind->Core().ExecuteUncommittedRepetition(false);
    // The element shown last is the first one shown at the next opening.
    const std::int32_t shown = ElWind->ElementNo();
    if (shown > 0 && TheCollection().History) TheCollection().History->Add(shown);
    // The layout is taken while the collection's windows still stand.
    SaveLastUsedLayout();
  }
  CloseChildWindows();
  HideTranslationEditor();
  if (ElWind) {
    ElWind->DeactivateElement();
    ElWind->FreeElement();
  }
  if (Dock) Dock->ClearClipBox();
  ClearPathWindow();
}

void TKRMain::AfterCollectionClosed() {
  if (ElWind) ElWind->CollectionClosed();
  if (TContentsWindow* contents = ContentsWindow()) contents->ReloadTree();
  if (TStatisticsWindow* stats = StatisticsWindow()) stats->RefreshStatistics();
  if (TElementDataWindow* data = ElementDataWindow()) data->ShowElement(0);
  setWindowTitle("Korvantis 2008");
  setObjectName("KRMain");  // the windows that take the main window's font find it by this name
}

void TKRMain::CollectionOpened() {
  if (TContentsWindow* contents = ContentsWindow()) contents->ReloadTree();
  // The collection's settings may bring the level it was last used at; the windows then follow that
  // level as they do when the user changes it (a Beginner sees no Professional toolbars).
  const int old = UserLevel();
  if (CollectionSettings.UserLevel <= 3) Settings.Level = CollectionSettings.UserLevel;
  if (UserLevel() != old) {
    ArrangeWindowsForLevel(old, UserLevel());
    if (Dock) Dock->SizeDock();
  }
  ApplyAccessMode();
  SetLanguage(*this, Language, true, false);
}

void TKRMain::CloseChildWindows() {
  try {
    // A search left open would run against whatever collection is open next.
    CloseSearchDialog();
    if (ElWind && ElWind->TextSearchDlg) ElWind->TextSearchDlg->hide();
    if (TWorkload* workload = WorkloadWindow()) workload->close();
    // The registry windows and browsers show the closing collection's registries and elements.
    CloseRegistryWindows();
    CloseBrowsers();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error closing child windows", &e);
  }
}

void TKRMain::ApplyAccessMode() {
  try {
    if (CollectionIsOpen() && TheCollection().IsKnoReadOnly()) SetAccessLevel(alReadOnly);
    CloseChildWindows();
    // The element window reads the level where the collection keeps it.
    CollectionSettings.UserLevel = Settings.Level;
    if (ElWind) ElWind->ApplyUserLevel();
    if (TContentsWindow* contents = ContentsWindow()) contents->UpdateAccess();
    ApplyTranslationEditorAccess();
    ApplyMenuAccess();
    ApplyDockAccess();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error setting access mode for main window", &e);
  }
}

void TKRMain::ApplyMenuAccess() {
  // Every item by the level and access table first; then what the pick list, the level group and the
  // repair item decide themselves.
  ApplyCommandStates(nullptr);
  // The browser and registry menu items are enabled only while such a window is open.
  UpdateContextMenuShortcuts();
  ApplyFileMenuAccess();
  ApplyHelpMenuAccess();
  ApplyRepairItemAccess();
}

void TKRMain::ApplyFileMenuAccess() {
  const int level = UserLevel();
  UpdatePickListMenu();
  // The level items are a radio group; the current one cannot be chosen again.
  for (int n = 0; n < 4; ++n) {
    levelItems_[std::size_t(n)]->setChecked(n == level);
    levelItems_[std::size_t(n)]->setEnabled(n != level);
  }
}

void TKRMain::ApplyHelpMenuAccess() {
  // The Help menu's items are rows of the access table; the localized help decides again on opening.
}

void TKRMain::SetLevel(std::uint8_t level, bool byScript) {
  if (level > 3 || level == UserLevel()) return;
  bool locked = false;
  try {
    CloseBrowsers();
    const int old = UserLevel();
    CloseContentsMirror();
    locked = LockDeactivation(true);
    SaveLastUsedLayout();
    Settings.Level = level;
    CollectionSettings.UserLevel = level;
    if (old < 3 && level == 3)
      // A guarded access stays as it is: neither a script nor the level may lift it.
      SetAccessLevel(TAccessLevel(AccessAfterLevelChange(old, level, CurrentAccessLevel(),
                                                         AccessPasswordSet && AccessPasswordSet(), byScript)));
    if (ElWind) ElWind->setUpdatesEnabled(false);
    ArrangeWindowsForLevel(old, level);
    SetLanguage(*this, Language, true, false);
    ApplyAccessMode();
    // The dock takes its own height again, whatever the user stretched it to.
    if (Dock) Dock->SizeDock();
    if (TContentsWindow* contents = ContentsWindow()) contents->UpdateCaption();
    if (ElWind) {
      ElWind->setUpdatesEnabled(true);
      ElWind->raise();
      ElWind->activateWindow();
    }
  } catch (const std::exception& e) {
    if (ElWind) ElWind->setUpdatesEnabled(true);
    ShowErrorWithException("Cannot set level", &e);
  }
  UnlockDeactivation(locked);
}

void TKRMain::CloseContentsMirror() {
  TContentsWindow* mirror = SecondContents();
  if (!mirror) return;
  // Asked as a close asks it; the window then goes with the first window's own step, which frees it
  // without passing the focus around while the level changes.
  QCloseEvent request;
  bool closed = false;
  try {
    QCoreApplication::sendEvent(mirror, &request);
    closed = request.isAccepted();
  } catch (const std::exception&) {
  }
  // A window that refuses to close is reported; the level changes all the same.
  if (!closed) {
    ShowError("Cannot close Contents mirror");
    return;
  }
  if (TContentsWindow* contents = ContentsWindow()) contents->CloseSecondWindow();
}

void TKRMain::ArrangeWindowsForLevel(int old, int level) {
  if (old < 3 && level == 3 && ElWind) ElWind->ShowNavigation();
  if (level < 2) {
    HideUndockedToolbars();
    SetBackgroundVisible(false);
    ShowDock(false);
    for (QWidget* w : {static_cast<QWidget*>(StatisticsWindow()), static_cast<QWidget*>(ElementDataWindow()),
                       static_cast<QWidget*>(AncestorsWindow())})
      if (w && w->isVisible()) w->showMinimized();
  } else if (old < 2) {
    HideUndockedToolbars();
  }
}

void TKRMain::PostCollectionOpened() { PostPrivateMessage(this, TPrivateMessage::MainCollectionOpened); }

void TKRMain::AfterCollectionOpened() {
  if (!CollectionIsOpen() || RepairInProgress) return;
  try {
    ShowWaitHint("Loading element");
    if (ElWind) ElWind->SetViewSource(false);
    if (TStatisticsWindow* stats = StatisticsWindow()) stats->RefreshStatistics();
    TheCollection().InspectFinalDrill();
    const std::int32_t first = shell_->FirstElement();
    ApplyDefaultLayout();
    // The element data window follows the element window's element by itself.
    if (ElWind)
      ElWind->GoToElement(first);
    else if (TElementDataWindow* data = ElementDataWindow())
      data->ShowElement(first);
    ShowWaitHint("");
    CompleteUpgrade();
    if (!CollectionIsOpen()) return;
    if (ElWind) {
      PostPrivateMessage(ElWind, TPrivateMessage::ElAutoplay, 3, ElWind->ElementNo());
      ElWind->raise();
      ElWind->activateWindow();
    }
    // After a pending upgrade's repair: the day's repetitions are postponed and sorted on a repaired
    // collection (once a day, when the collection's options ask for it).
    TheCollection().AutoPostponeAndSort(false);
    timers_->RearmAlarm();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error displaying the first element", &e);
  }
}

void TKRMain::ApplyDefaultLayout() {
  if (!ElWind) return;
  ApplyCollectionDefaultLayout();
  if (!ElWind->isVisible() || ElWind->isMinimized()) ElWind->showNormal();
}

QAction* TKRMain::SystemMenuItem(int n) const { return n >= 1 && n <= 11 ? pickItems_[std::size_t(n - 1)] : nullptr; }

void TKRMain::UpdatePickListMenu() {
  try {
    const std::vector<std::string> list = ReadPickList(*MainIni);
    const bool beginner = UserLevel() == 0;
    bool any = false;
    for (int n = 1; n <= 11; ++n) {
      QAction* item = SystemMenuItem(n);
      const std::string entry = std::size_t(n - 1) < list.size() ? list[std::size_t(n - 1)] : std::string();
      if (entry.empty() || beginner) {
        item->setVisible(false);
        continue;
      }
      item->setStatusTip(Q("Open collection " + entry + ".kno"));
      item->setData(Q(entry));
      const std::string caption = PickListCaption(entry);
      // The name is the user's: its "&" shows as itself.
      const QString shown = Q(LiteralAmpersands(caption));
      item->setText(n <= 9 ? QString(" &%1 ").arg(n) + shown : "1&0 " + shown);
      item->setVisible(true);
      any = true;
    }
    pickSeparator_->setVisible(any);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error updating file menu pick-list", &e);
  }
}

void TKRMain::ChooseFromPickList(int n) {
  QAction* item = SystemMenuItem(n);
  if (!item) return;
  // The entry itself, not the shortened caption: a long name or folder stays whole.
  std::string path = S(item->data().toString());
  if (path.empty()) {
    const std::vector<std::string> list = ReadPickList(*MainIni);
    if (std::size_t(n - 1) < list.size()) path = list[std::size_t(n - 1)];
  }
  if (path.empty()) return;
  std::error_code ec;
  const std::string header = ResolveCaseInsensitive(path + ".kno");
  if (!std::filesystem::is_regular_file(header, ec)) {
    const std::string match = FileOrFirstFileIn(path);
    if (!match.empty() && std::filesystem::is_regular_file(match, ec) &&
        AskYesNo("The selected collection does not exist\r\nDo you want to use the nearest match?\r\n\r\n"
                 "Substituting: \r\n" + path + ".kno" + "\r\n\r\nWith: \r\n" + match) == mrYes)
      path = match;
    else
      path += ".kno";
  } else {
    path = header;
  }
  OpenCollection(path, true);
}

// ---- commands ----

void TKRMain::MIOpenClick() {
  const std::string path = ChooseCollectionFileHook ? ChooseCollectionFileHook() : ChooseCollectionFile(this);
  if (path.empty()) return;
  std::string p = path;
  OpenCollection(p, true);
}

void TKRMain::MINewClick() { RunShellCommand("MINew"); }

std::string TKRMain::LocateCollection(const std::string& missingHeader) {
  if (ChooseCollectionFileHook) return ChooseCollectionFileHook();
  // From the nearest folder still there: a collection moved within its folder tree is a few clicks away.
  std::string folder = ExtractFileDir(missingHeader);
  while (!folder.empty() && folder != "/" && !IsExistingDirectory(folder)) folder = ExtractFileDir(folder);
  std::string found = ChooseFileToOpen(folder, ExtractFileName(missingHeader), fkCollection);
  ForceKnoExtension(found);
  return found;
}

void TKRMain::MIReopenCollectionClick() {
  std::string path = ChooseCollection(*MainIni, CollectionIsOpen() ? TheCollection().Settings.get() : nullptr, ElWind,
                                      ChooseCollectionFileHook);
  if (!path.empty()) OpenCollection(path, true);
}

void TKRMain::MILearnClick() {
  if (!ElWind) return;
  if (!CollectionIsOpen()) {
    ShowInformation("No collection is open");
    return;
  }
  if (!ElWind->isVisible() || ElWind->isMinimized()) ElWind->showNormal();
  ElWind->LearnClick();
  ElWind->raise();
  ElWind->activateWindow();
}

void TKRMain::MIContentsClick() {
  // The element window commits a graded repetition before the contents window opens.
  if (ElWind)
    ElWind->OpenContents(true);
  else
    OpenContents(false);
}

void TKRMain::OpenContents(bool select) {
  try {
    TContentsWindow& contents = EnsureContentsWindow(TheCollection());
    EnterContentsWindowLayout(!contents.isVisible() || contents.isMinimized());
    const std::int32_t shown = ElWind ? ElWind->ElementNo() : 0;
    if (select && shown != 0 && CollectionIsOpen()) contents.MakeVisible(shown, true);
    contents.ShowContents(true);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error executing ContentsClick", &e);
  }
}

void TKRMain::MIStatisticsClick() {
  TStatisticsWindow& stats = EnsureStatisticsWindow(TheCollection());
  stats.RefreshStatistics();
  BringWindowToFront(&stats);
}

void TKRMain::MIElementDataClick() {
  TElementDataWindow& data = EnsureElementDataWindow(TheCollection());
  if (ElWind) data.ShowElement(ElWind->ElementNo());
  BringWindowToFront(&data);
}

void TKRMain::MIPlanClick() {
  TPlanDlg* plan = OpenPlanWindow();
  plan->OnClosed = [this] {
    if (ElWind) PostPrivateMessage(ElWind, TPrivateMessage::ElDefaultFocus, 0, ElWind->ElementNo());
  };
}

void TKRMain::MIAboutClick() { ShowAboutBox(ElWind ? static_cast<QWidget*>(ElWind) : this); }

void TKRMain::MIExitClick() { close(); }

void TKRMain::MIHideKorvantisClick() { hidden_->Hide(); }

void TKRMain::RestoreFromHidden() {
  hidden_->Restore();
  if (ElWind) {
    // A new start asked for this run: it comes to the front as it was left, not minimized.
    if (ElWind->isMinimized()) ElWind->showNormal();
    ElWind->raise();
    ElWind->activateWindow();
  }
}

// ---- main window services ----

int TKRMain::SetElementTitle(std::int32_t element, const std::string& title) {
  try {
    TDatabase& db = TheCollection();
    if (!CollectionIsOpen() || !db.ElementExists(element)) {
      ShowError("Cannot set title in Element #" + std::to_string(element) + "\r\nTitle: " + title +
                "\r\nCollection: " + db.BasePath);
      return 0;
    }
    std::string line;
    ToSingleLineWide(title, line);
    if (line.empty()) {
      db.SetChildTitle(element, db.CollectionName);
      db.GetDisplayTitle(element, line);
    } else {
      db.SetElementTitle(element, line);
    }
    SetContentsTitle(element, line);
    RefreshBrowsersAtElement(element);
    const std::int32_t shown = ElWind ? ElWind->ElementNo() : 0;
    if (ElWind && shown == element) {
      ElWind->setWindowTitle(Q(line));
      if (TElementDataWindow* data = ElementDataWindow()) data->ShowElement(element);
      // A title from elsewhere names the component it came from, if any: a text that no longer gives the
      // title no longer renames the element.
      if (!ElWind->AdjustingTitle())
        ElWind->Components().TitleComponent = ElWind->Components().ComponentData().FindTitleComponent();
    }
    // The path window lists the shown element's ancestors.
    if (shown != 0 && (shown == element || db.IsDescendant(shown, element))) RefreshPathWindow();
    return 1;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error setting a new title\r\nTitle: " + title, &e);
    return 0;
  }
}

void TKRMain::ShowStatusText(const std::string& text) {
  if (StatusBarWindow) StatusBarWindow->ShowHintText(text == "Done" ? std::string() : text);
}

bool TKRMain::ChooseFileToSave(std::string folder, std::string name, std::string& path, const std::string& title,
                               const std::string& replacing) {
  return ChooseSaveFile(IncludeTrailingSeparator(folder), name, path, title, replacing);
}

std::string TKRMain::ChooseTextFileToOpen(const std::string& folder) { return ::ChooseTextFileToOpen(folder); }

void TKRMain::PostElementChanged(std::int32_t element) {
  // A message still waiting for this element refreshes the windows with its latest state anyway.
  if (!pendingElementChanges_.insert(element).second) return;
  PostPrivateMessage(this, TPrivateMessage::MainElementChanged, 0, element);
}

void TKRMain::ElementChanged(std::int32_t element) {
  if (!ElWind) return;
  try {
    // A rename or a new child of the element must not fold away a branch the user opened.
    RefreshContentsNode(element, true);
    RefreshBrowsersAtElement(element);
    if (TStatisticsWindow* stats = StatisticsWindow()) stats->RefreshStatistics();
    if (element != 0 && ElWind->ElementNo() == element) {
      if (TElementDataWindow* data = ElementDataWindow()) data->ShowElement(element);
      // Memorize, Forget and Dismiss follow the element's new status.
      ElWind->UpdateDisplayButtons();
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error updating element parameters", &e);
  }
}

void TKRMain::CheckDateChange() {
  if (::InterfaceTranslated(*this) || !CollectionIsOpen()) return;
  const std::string text = DateChangeWarning(Now(), TheCollection().KnoFileDate, TheCollection().CollectionName);
  if (text.empty()) return;
  if (ElWind) {
    ElWind->raise();
    ElWind->activateWindow();
  }
  if (AskYesNoCancel(text) != mrYes) HaltProgram();
}

// ---- messages ----

bool TKRMain::event(QEvent* e) {
  if (TPostedMessageEvent::IsPrivate(e)) {
    auto* m = static_cast<TPostedMessageEvent*>(e);
    switch (TPrivateMessage(m->number)) {
      case TPrivateMessage::MainLevel:
        // Posted only by a component script's level command.
        SetLevel(std::uint8_t(m->wParam), true);
        return true;
      case TPrivateMessage::MainCollectionOpened:
        AfterCollectionOpened();
        return true;
      case TPrivateMessage::MainClockWarning:
        CheckDateChange();
        return true;
      case TPrivateMessage::MainElementChanged:
        pendingElementChanges_.erase(std::int32_t(m->lParam));
        ElementChanged(std::int32_t(m->lParam));
        return true;
      case TPrivateMessage::MainReopenCollection:
        MIReopenCollectionClick();
        return true;
      case TPrivateMessage::MainWakeHidden:
        RestoreFromHidden();
        return true;
      default:
        break;
    }
  }
  return QMainWindow::event(e);
}

// ---- shutdown ----

void TKRMain::closeEvent(QCloseEvent* e) {
  // FormCloseQuery: an open options dialog or plan window is closed instead of the program (the user
  // closes the program again afterwards); then what is pending, then the collection.
  if (TOptions* options = OptionsDialog()) {
    options->reject();
    e->ignore();
    return;
  }
  if (PlanDlg && PlanDlg->isVisible()) {
    PlanDlg->close();
    e->ignore();
    return;
  }
  try {
    if (ElWind) ElWind->Core().ExecuteUncommittedRepetition(false);
    timers_->PlanTimer.stop();
    CloseCollection();
    if (ElWind) ElWind->Core().LockDeactivation(true);
  } catch (const std::exception& ex) {
    ShowErrorWithException("Error closing Korvantis", &ex);
  }
  e->accept();
  FormClose();
  // The windows of the run close with the main window.
  for (QWidget* w : {static_cast<QWidget*>(ContentsWindow()), static_cast<QWidget*>(StatisticsWindow()),
                     static_cast<QWidget*>(ElementDataWindow())})
    if (w) w->hide();
  TrayIcon1->Hide();
  QCoreApplication::quit();
}

void TKRMain::FormClose() {
  if (!ElWind) return;
  TElWind* el = ElWind;
  ElWind = nullptr;
  if (menusGiven_) {
    // The menus belong to the main form; the element window's bar lets go of them first.
    for (QAction* menu : menuBar()->actions()) el->menuBar()->removeAction(menu);
    menusGiven_ = false;
  }
  if (Dock) UnregisterDockCommands();
  // The display timer shows the dock's stopwatch.
  if (timers_) timers_->ForgetStopwatch();
  delete Dock;
  Dock = nullptr;
  delete el;
}

void TKRMain::HaltProgram() {
  Halted = true;
  shell_->Halting();
  if (ElWind) {
    ElWind->Core().LockDeactivation(true);
    // The element window saves nothing from here on. It is not freed: a halt may come from inside
    // one of its own operations, and the process ends at once anyway.
    ElWind->Core().ElementNo = 0;
    ElWind->hide();
  }
  if (instance_) instance_->LeaveHidden();
  ExitProcess(0);
}

// ---- IMainTimersView ----

void TKRMain::SetTimerDisplay(const QString& text) {
  if (Dock) Dock->TimerDisplay->setText(text);
}

void TKRMain::SetAlarmDisplay(const QString& text, bool white) {
  AlarmDisplay->setText(text);
  AlarmDisplay->setStyleSheet(white ? "background: white; color: black;" : "background: yellow; color: black;");
}

void TKRMain::SetMemoryLabel(const QString& text) { MemoryLabel->setText(text); }

void TKRMain::SetTrayHint(const QString& hint) { TrayIcon1->SetHint(hint); }

void TKRMain::FollowDayChange() {
  if (CollectionExists()) TheCollection().FollowDayChange();
}

void TKRMain::UpdateStatisticsTimeRows() {
  if (TStatisticsWindow* stats = StatisticsWindow()) stats->UpdateTimeRows(false);
}

bool TKRMain::InTray() { return hidden_ && hidden_->InTray(); }

void TKRMain::ShowTrayBalloon(const QString& title, const QString& text) { TrayIcon1->ShowBalloon(title, text); }

bool TKRMain::LockDeactivation(bool lock) { return ElWind ? ElWind->Core().LockDeactivation(lock) : false; }

void TKRMain::UnlockDeactivation(bool changed) {
  if (ElWind) ElWind->Core().UnlockDeactivation(changed);
}

bool TKRMain::ElementWindowExists() { return ElWind != nullptr; }

std::int32_t TKRMain::ShownElement() { return ElWind ? ElWind->ElementNo() : 0; }

void TKRMain::SetReadPointSuppressed(bool value) {
  if (ElWind) ElWind->Core().ReadPointSuppressed = value;
}

bool TKRMain::OutsideEdit() { return ElWind && ElWind->Core().OutsideEdit; }

void TKRMain::ReloadAfterOutsideEdit() {
  if (!ElWind) return;
  ElWind->ActivateElement(false);
  // Texts edited outside come back into their members before the element is shown again.
  TComponentHost& host = ElWind->Components();
  for (int n = 1; n <= host.ComponentCount(); ++n) host.ReloadComponentTexts(n);
  ElWind->ReloadElement();
  ElWind->Core().OutsideEdit = false;
  ElWind->Core().Modified = false;
}

void TKRMain::ReleaseForOutsideEdit() {
  if (!ElWind) return;
  ElWind->DeactivateElement();
  ElWind->Core().Modified = false;
}

void TKRMain::PostElementFocus(std::int32_t element) {
  if (ElWind) PostPrivateMessage(ElWind, TPrivateMessage::ElDefaultFocus, 0, element);
}

QWidget* TKRMain::ElementWindow() { return ElWind; }

void TKRMain::ReloadPlanWindow() {
  if (PlanDlg && PlanDlg->isVisible()) PlanDlg->FormActivate();
}

void TKRMain::FocusForm(QWidget* form, bool defaultFocus) {
  IMainTimersView::FocusForm(form, defaultFocus);
  if (defaultFocus && form && form == ElWind) ElWind->SetDefaultFocus();
}
