// The Help menu, the help key and the help and mail settings of the main window.
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <filesystem>

#include "collection/database.h"
#include "collection/settings.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "foundation/help.h"
#include "foundation/mail.h"
#include "foundation/msg_dialog_logic.h"
#include "foundation/shell_services.h"
#include "foundation/ui/help_key.h"
#include "navigation/ui/browser.h"
#include "navigation/ui/contents_window.h"
#include "navigation/ui/find_dialog.h"
#include "navigation/ui/task_manager.h"
#include "plan_sleep/ui/plan_window.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "scheduling/ui/element_data_window.h"
#include "shell/ui/kr_main.h"
#include "statistics/ui/analysis_window.h"
#include "statistics/statistics_report.h"
#include "statistics/ui/statistics_window.h"
#include "statistics/ui/workload_window.h"

namespace {

// Help contexts of the start-up windows.
constexpr int kMainContext = 6, kElementContext = 18, kContentsContext = 4, kStatisticsContext = 19,
              kElementDataContext = 15, kAnalysisContext = 5, kWorkloadContext = 29, kPlanContext = 24,
              kBrowserContext = 2, kTaskListContext = 23, kSearchContext = 34;

// The language goes into the path as written: Polish gives translat/Polish.help/index.htm under
// the program folder. Nothing is checked here; callers test whether the page exists.
std::string LocalizedHelpPage(const std::string& language) {
  return JoinPath(ProgramFolder(), "translat/" + language + ".help/index.htm");
}

}  // namespace

// Needs MainIni, Settings and Language to be loaded already, as it copies from all three. It also
// installs the callbacks through which reports read the windows, so the report code needs no
// knowledge of them.
void TKRMain::LoadHelpSettings() {
  HelpSettings.Language = Language;
  // The on-line sources are ours to set; empty by default, they count as missing.
  HelpSettings.OnlineAddress = MainIni->ReadString("Help", "Online", "");
  HelpSettings.TranslatedAddress = MainIni->ReadString("Help", "Translated", "");
  HelpSettings.DownloadAddress = MainIni->ReadString("Help", "Download", "");
  LastMailAddress = Settings.EMailAddressee;
  LoadWebHelpAddresses(*MainIni, WebHelp);
  TReportSources& sources = ReportSources();
  // This callback and the ones below look their window up on each call instead of keeping it. A
  // report made while the window is closed gets an empty text or 0.
  sources.StatisticsCell = [](const std::string& name) {
    TStatisticsWindow* window = StatisticsWindow();
    return window ? window->CellText(name) : std::string();
  };
  sources.ElementWindowExists = [] { return ElWind != nullptr; };
  sources.ShownElement = [] { return ElWind ? ElWind->ElementNo() : 0; };
  sources.ElementWindowCaption = [] { return ElWind ? ElWind->windowTitle().toStdString() : std::string(); };
  sources.ElementTexts = [] {
    std::string texts;
    if (!ElWind) return texts;
    // Components are numbered from 1, so the last index is the count itself. Empty texts are
    // skipped and the line break goes between texts only: A, an empty text and B give A, one line
    // break, B.
    for (int i = 1; i <= ElWind->Components().ComponentCount(); ++i) {
      const std::string text = ElWind->Components().GetComponentText(i);
      if (!text.empty()) texts += (texts.empty() ? "" : "\r\n") + text;
    }
    return texts;
  };
  DiagnosticDetails = [] {
    std::string details;
    // Without an open collection a null pointer is passed, so TheCollection() is not called and
    // the callee has to cope with null.
    AppendDiagnosticDetails(details, CollectionIsOpen() ? &TheCollection() : nullptr, Now());
    return details;
  };
  InstallHelpPages();
}

// Counterpart of LoadHelpSettings for the mail address: it goes back into Settings here, which has
// to happen before those are saved or a changed address is lost. An empty FAQ path does not
// overwrite the last one kept.
void TKRMain::KeepHelpSettings() {
  Settings.EMailAddressee = LastMailAddress;
  // The FAQ file's path is read from the collection; the main settings only keep the last one used.
  if (!CollectionSettings.FAQFile.empty()) Settings.FAQFile = CollectionSettings.FAQFile;
}

// The help key arrives here with command 0. Apart from the two commands turned away, the command
// makes no difference: data is taken as a context number and translated into a topic.
void TKRMain::HelpRequest(int command, int data) {
  // Commands 13 and 2 are the window system's own (context pop-ups and quitting help).
  if (command == 13 || command == 2) return;
  ShowHelpTopic(HelpContextToTopic(data));
}

// Call it once the start-up windows have been created, because their contexts are attached to the
// window objects themselves.
void TKRMain::SetHelpContexts() {
  SetHelpContext(this, kMainContext);
  SetHelpContext(ElWind, kElementContext);
  SetHelpContext(ContentsWindow(), kContentsContext);
  SetHelpContext(StatisticsWindow(), kStatisticsContext);
  SetHelpContext(ElementDataWindow(), kElementDataContext);
  // Windows opened later are known by their kind.
  InstallHelpKey([this](int context) { HelpRequest(0, context); },
                 [](const QWidget* window) {
                   // The cast also succeeds for classes derived from the one named, so a more
                   // specific window kind must be tested before its base. A window of none of
                   // these kinds yields 0.
                   if (dynamic_cast<const TAnalysisDlg*>(window)) return kAnalysisContext;
                   if (dynamic_cast<const TWorkload*>(window)) return kWorkloadContext;
                   if (dynamic_cast<const TPlanDlg*>(window)) return kPlanContext;
                   if (dynamic_cast<const TBrowser*>(window)) return kBrowserContext;
                   if (dynamic_cast<const TTaskManager*>(window)) return kTaskListContext;
                   if (dynamic_cast<const TFindDlg*>(window)) return kSearchContext;
                   return 0;
                 });
}

void TKRMain::BuildHelpMenu() {
  HelpMenu = menuBar()->addMenu("&Help");
  HelpMenu->setObjectName("MIHelpMenu");
  auto topic = [this](const char* name, const QString& text, const char* page) {
    // The inner handler captures its own copy of the page name, because the locals of topic are
    // gone by the time the item is clicked.
    const std::string p = page;
    QAction* item = HelpMenu->addAction(text, this, [p] { ShowHelpTopic(p); });
    item->setObjectName(name);
    return item;
  };
  topic("MIFrontPage", "&Front page", "help");
  topic("MIHelpGuide", "&Guide", "guide");
  topic("MIHelpContents", "&Contents", "index");
  topic("MIHintsAndTips", "&Hints and tips", "hints");
  topic("MIHelpContext", "Help on &help", "helpmenu");
  QAction* MILocalizedHelp = HelpMenu->addAction("&Localized help", this, [] { ShowLocalizedHelp(); });
  MILocalizedHelp->setObjectName("MILocalizedHelp");
  // Hidden until the menu first opens; the aboutToShow handler then decides.
  MILocalizedHelp->setVisible(false);
  QMenu* MIHelpEMail = HelpMenu->addMenu("&E-mail");
  MIHelpEMail->setObjectName("MIHelpEMail");
  MIHelpEMail->addAction("&Bug report", this, [] { MailErrorReport("", FaultReportAddress); })
      ->setObjectName("MIBugReport");
  HelpMenu->addAction("&About Korvantis", this, [this] { MIAboutClick(); })->setObjectName("MIAbout");
  // The localized help shows when the interface translation brings its own help.
  connect(HelpMenu, &QMenu::aboutToShow, this, [this, MILocalizedHelp] {
    // Read again on each opening, so a change of interface language since LoadHelpSettings takes
    // effect without a restart.
    HelpSettings.Language = Language;
    const bool present = std::filesystem::is_regular_file(LocalizedHelpPage(Language));
    MILocalizedHelp->setVisible(present);
    // The caption is built only for an item that will be seen and a language that has a name:
    // POLISH gives Polish help. Otherwise the earlier caption stays.
    if (present && !Language.empty())
      MILocalizedHelp->setText(QString::fromStdString(CapitalizeLanguage(Language) + " help"));
  });
}

// Lowers the whole name before raising its first letter, so pOLISH becomes Polish, and in a name
// of several words only the first is capitalized. The test for an empty text guards the access to
// text[0]; an empty name comes back empty.
std::string TKRMain::CapitalizeLanguage(const std::string& language) {
  std::string text = LowerCaseAscii(language);
  if (!text.empty()) text[0] = AsciiUpper(text[0]);
  return text;
}
