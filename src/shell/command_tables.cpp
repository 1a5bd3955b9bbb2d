/*
 * Holds the program's menu items and shortcut keys as flat rows, the access rules that hide or
 * disable them, and the lookups that combine the two. A row names its menu by string, so the tree
 * exists only through lookups: a walk goes from a row to the row of its menu until the menu name
 * is empty. Rows and rules are built once on first use and stay unchanged, which lets the lookups
 * hand out references and pointers into them. ItemAccess starts from an item's name, applies its
 * own rules, then its command's, then the access demands of the menus above it. Key resolution and
 * the two level functions at the end work only on their arguments and keep no state.
 */
#include "shell/command_tables.h"

#include <set>

namespace {

// Shorthands for the rows.
TCommandRow M(const char* menu, const char* name, const char* caption) { return {menu, name, "", caption, "", true}; }
// An ordinary item. Command stays empty unless the item runs something other than its own name,
// and CommandOf turns an empty one back into Name. So MIOpen runs "MIOpen", while MINew runs
// "ActNew". The default must remain an empty string and not become null, because the lookups read
// its first character to see whether a command was given.
TCommandRow I(const char* menu, const char* name, const char* key, const char* caption, const char* command = "") {
  return {menu, name, key, caption, command};
}
// Every separator has the name "-", so names are not unique across the whole table. A lookup of
// "-" finds only the first separator, the one in MIFile, and separators can therefore be told
// apart only by going through the rows in order.
TCommandRow Sep(const char* menu) { return {menu, "-", "", "", ""}; }
// A row that gives a command one more place for its key and has no caption. It names the command
// it stands for, as WebSearch1 does with Websearch2 for Ctrl+F3; since both rows lead to one
// command, they do not compete for the key. ParentOf passes over these rows, so the menu an alias
// is listed under puts no access demand on it.
TCommandRow Alias(const char* menu, const char* name, const char* key, const char* command) {
  return {menu, name, key, "", command, false, true};
}

// The order of rows matters. FindCommandRow returns the first match, so two items must not share a
// name, and when several rows run one command the first of them answers for it. A child is tied to
// its menu only by the menu's name, which has to be spelled exactly as in the row made by M; with
// a misspelling the walks up the tree stop early and the demands of the menus above are lost.
std::vector<TCommandRow> BuildRows() {
  // The third argument of an item is its real key. A key written into a caption after a tab, as in
  // "First &question\tQ", is only text: the Key field of that row stays empty, so ResolveKeys
  // gives it nothing and the key remains free for other rows. Several rows may carry the same key
  // if they run the same command, as MIAddItem and MIAddNewItem do with Alt+A.
  return {
      // The menu bar.
      M("", "MIFile", "&File"),
      M("", "MIEdit", "&Edit"),
      M("", "MISearch", "&Search"),
      M("", "MILearn", "&Learn"),
      M("", "MIView", "&View"),
      M("", "MITools", "T&ools"),
      M("", "MIWindow", "&Window"),
      M("", "MIHelpMenu", "&Help"),
      M("", "MIElementShortcuts", "Element shortcuts"),
      M("", "MIGlobalShortcuts", "Global shortcuts"),

      // File
      I("MIFile", "MIOpen", "", "&Open collection..."),
      I("MIFile", "MIReopenCollection", "Ctrl+O", "&Reopen..."),
      I("MIFile", "MINew", "", "&New collection...", "ActNew"),
      I("MIFile", "MICopy", "Ctrl+Shift+C", "Cop&y collection..."),
      I("MIFile", "MIDelete", "", "&Delete collection...", "ActDelete"),
      I("MIFile", "MIRecover", "Ctrl+F12", "Re&pair collection..."),
      I("MIFile", "MIMerge", "", "Mer&ge into..."),
      Sep("MIFile"),
      M("MIFile", "MIImport", "I&mport"),
      I("MIImport", "MIFolders", "", "&Folder..."),
      I("MIImport", "MIMCTText", "", "&Questions and answers (text)..."),
      I("MIImport", "ImportQA_XML", "", "Questions and answers (&XML)..."),
      M("MIImport", "Learningprocess1", "&Learning process"),
      I("Learningprocess1", "MIImportXMLLearningProcess", "", "From &XML..."),
      I("Learningprocess1", "MIImportLearning", "", "From &text backup..."),
      I("MIImport", "MIImportText", "", "&Element text..."),
      I("MIImport", "MITranslationImport", "", "&Translations..."),
      I("MIImport", "MIImportRepHistory", "", "&Repetition history..."),
      M("MIFile", "MIExport", "&Export"),
      I("MIExport", "MIExportDocument", "", "&Document (HTML)..."),
      I("MIExport", "MIExportQA", "", "&Questions and answers..."),
      I("MIExport", "MIExportAsXML", "", "&XML..."),
      I("MIExport", "MIHTMLExport", "", "&HTML pages..."),
      I("MIExport", "MIExportLearning", "", "&Learning process..."),
      I("MIExport", "MIExportRepHistory", "", "&Repetition history..."),
      I("MIExport", "MIExportText", "", "&Element text..."),
      I("MIExport", "MITransferSubset", "", "Transfer &subset..."),
      I("MIExport", "MIExportTranslation", "", "&Translation..."),
      I("MIExport", "Lexicon1", "", "Lexi&con..."),
      M("MIFile", "MIFileTools", "&Tools"),
      I("MIFileTools", "MIViewHTML", "", "View &HTML"),
      I("MIFileTools", "MIReport", "", "&Reports..."),
      I("MIFileTools", "MIViewFAQ", "", "View &FAQ"),
      I("MIFileTools", "MIReset", "", "Re&set learning process..."),
      I("MIFileTools", "MISemiCopy", "", "Se&mi-copy..."),
      I("MIFileTools", "MIMove", "", "M&ove..."),
      I("MIFileTools", "MIRename", "", "Re&name..."),
      I("MIFileTools", "MIQuickBackup", "Shift+F12", "&Quick backup"),
      I("MIFileTools", "MIGarbage", "", "&Delete temporary files..."),
      I("MIFile", "MIProperties", "", "Propertie&s..."),
      M("MIFile", "MIInstallation", "Install&ation"),
      I("MIInstallation", "MIInstallIcons", "", "Install &icons..."),
      M("MIFile", "MILevel", "&Level"),
      I("MILevel", "MIBeginner", "", "&Beginner", "ActBeginner"),
      I("MILevel", "MIBasic", "", "B&asic", "ActBasic"),
      I("MILevel", "MIMiddle", "", "&Middle", "ActMiddle"),
      I("MILevel", "MIProfessional", "", "&Professional", "ActProfessional"),
      Sep("MILevel"),
      I("MILevel", "MIWarrior", "", "&Reading layout"),
      // The level keys belong to window actions of their own: they work at every level, while these
      // items show only at Professional.
      I("MILevel", "MINextLevel", "", "&Next level\tCtrl+Alt+F12", "ActNextLevel"),
      I("MILevel", "MIPreviousLevel", "", "Pre&vious level\tCtrl+Shift+Alt+F12", "ActPrevLevel"),
      Alias("MILevel", "MIInvisibleWorkload", "Ctrl+W", "MIWorkload"),
      I("MIFile", "MIProcessCollection", "", "Process collect&ion..."),
      Sep("MIFile"),
      I("MIFile", "MI1", "", ""), I("MIFile", "MI2", "", ""), I("MIFile", "MI3", "", ""),
      I("MIFile", "MI4", "", ""), I("MIFile", "MI5", "", ""), I("MIFile", "MI6", "", ""),
      I("MIFile", "MI7", "", ""), I("MIFile", "MI8", "", ""), I("MIFile", "MI9", "", ""),
      I("MIFile", "MI10", "", ""), I("MIFile", "MI11", "", ""),
      Sep("MIFile"),
      I("MIFile", "MIExit", "Alt+F4", "E&xit"),

      // Edit
      I("MIEdit", "MIAddItem", "Alt+A", "Add a new &item"),
      I("MIEdit", "MIPasteArticle", "Ctrl+Alt+N", "&Paste article", "MIAddArticle"),
      I("MIEdit", "MIAddNewTask", "Ctrl+Alt+A", "Add a new &task...", "ActAddTask"),
      I("MIEdit", "MIOpenWebLinks", "", "Open web lin&ks..."),
      M("MIEdit", "MIImportWebPages", "Import &web pages"),
      I("MIImportWebPages", "ImportWebPages", "Ctrl+Shift+A", "&All web pages..."),
      I("MIImportWebPages", "MIWikipedia", "Ctrl+Shift+W", "&Encyclopedia article..."),
      I("MIImportWebPages", "MIYouTube", "Ctrl+Shift+Y", "&Video search..."),
      I("MIEdit", "MIImportMail", "Shift+F4", "Import &mail..."),
      M("MIEdit", "MIAddPage", "&Add"),
      I("MIAddPage", "MIAddNewItem", "Alt+A", "&Item", "MIAddItem"),
      I("MIAddPage", "MIAddNote", "Alt+N", "&Topic"),
      I("MIAddPage", "MIAddHTMLNote", "Ctrl+H", "&HTML topic"),
      I("MIAddPage", "MIAddArticle", "Ctrl+Alt+N", "&Article", "MIAddArticle"),
      I("MIAddPage", "MIHTMLFile", "Ctrl+Alt+H", "HTML &file..."),
      I("MIAddPage", "MIEMailCat", "Ctrl+Alt+E", "Article from &clipboard"),
      M("MIEdit", "MIAddToTasklist", "Add to task&list"),
      I("MIAddToTasklist", "Task1", "Ctrl+Alt+A", "&Task...", "ActAddTask"),
      I("MIAddToTasklist", "MIAddReadlistArticle", "Ctrl+Alt+R", "&Article"),
      I("MIAddToTasklist", "MIAddHTMLFile", "", "&HTML file..."),
      I("MIAddToTasklist", "MIEMailTask", "", "Article from &clipboard"),
      I("MIEdit", "MICreateCategory", "", "New &category..."),
      I("MIEdit", "MICreateTasklist", "", "New task li&st..."),
      M("MIEdit", "MIAddComponents", "Add c&omponent"),
      I("MIAddComponents", "MIAddImage", "", "&Image"),
      I("MIAddComponents", "MIAddSound", "", "&Sound"),
      I("MIAddComponents", "MIAddHTML", "", "&HTML"),
      I("MIAddComponents", "MIAddRTF", "", "&Rich text"),
      I("MIAddComponents", "MIAddText", "", "&Text"),
      I("MIAddComponents", "MIAddSpell", "", "Spe&lling"),
      I("MIAddComponents", "MIAddScript", "", "Scri&pt"),
      I("MIAddComponents", "MIShowComposeToolbar", "", "&Compose toolbar"),
      M("MIEdit", "MIEditText", "Edit te&xt"),
      I("MIEditText", "Title1", "Alt+T", "&Title..."),
      I("MIEditText", "MIEditFirstQ", "", "First &question\tQ"),
      I("MIEditText", "MIEditFirstA", "", "First &answer\tA"),
      I("MIEditText", "MIEditTexts", "", "T&exts\tE"),
      I("MIEditText", "MIAddPronunciation", "Ctrl+Alt+Q", "Add &pronunciation..."),
      I("MIEditText", "MIApplyFilter", "", "Apply &filter..."),
      I("MIEdit", "MIDeleteElement", "Ctrl+Shift+Del", "D&elete element"),
      I("MIEdit", "MIDeleteComponents", "", "Delete all compo&nents"),
      M("MIEdit", "MIMenus", "Men&us"),
      I("MIMenus", "MIElementMenu", "", "&Element menu"),
      I("MIMenus", "MIComponentMenu", "Alt+F12", "&Component menu"),
      I("MIMenus", "MIContentsMenu", "", "C&ontents menu"),
      I("MIMenus", "MIBrowserMenu", "", "&Browser menu"),
      I("MIMenus", "MIRegistryMenu", "", "&Registry menu"),

      // Search
      I("MISearch", "MIFindElements", "Ctrl+F", "&Find elements...", "ActFindString"),
      I("MISearch", "MIFindSubstring", "Ctrl+S", "Fi&nd texts..."),
      I("MISearch", "MIFindInText", "F3", "Find in te&xt..."),
      I("MISearch", "MIFindSelection", "", "Fin&d selection"),
      I("MISearch", "MIFindUnicode", "", "Find &Unicode text..."),
      I("MISearch", "MIFindAndReplace", "", "Find and re&place..."),
      I("MISearch", "Websearch2", "Ctrl+F3", "&Web search..."),
      Sep("MISearch"),
      I("MISearch", "MIText", "Ctrl+Alt+X", "&Texts", "ActTextRegistry"),
      I("MISearch", "MILexicon", "", "&Lexicon", "ActFindWord"),
      I("MISearch", "MIImage", "", "&Images"),
      I("MISearch", "MISound", "", "&Sounds"),
      I("MISearch", "MITemplate", "", "T&emplates"),
      I("MISearch", "MICategories", "", "&Categories", "ActCategoryRegistry"),
      I("MISearch", "MITasklists", "", "Tas&klists"),
      I("MISearch", "MIReference", "", "&References"),
      M("MISearch", "MIOtherRegistries", "&Other registries"),
      I("MIOtherRegistries", "MIFont", "", "&Fonts"),
      I("MIOtherRegistries", "MITranslation", "", "&Translation"),
      I("MIOtherRegistries", "MIPronunciation", "", "&Pronunciation"),
      I("MIOtherRegistries", "MIPronunciationBySound", "", "Pronunciation by &sound"),
      I("MIOtherRegistries", "MIComment", "", "&Comments"),
      I("MIOtherRegistries", "MIVideo", "", "&Videos"),
      I("MIOtherRegistries", "MIBinary", "", "Progra&ms"),
      I("MIOtherRegistries", "MIStyle", "", "St&ylesheets"),
      I("MIOtherRegistries", "MIScript", "", "Sc&ripts"),
      I("MIOtherRegistries", "MIOLE", "", "&Objects"),
      Sep("MISearch"),
      I("MISearch", "MIAncestors", "Ctrl+Shift+X", "&Ancestors"),
      I("MISearch", "MIGoTo", "Ctrl+G", "&Go to element..."),

      // Learn
      I("MILearn", "MILearnAll", "Ctrl+L", "&Learn"),
      M("MILearn", "Stages1", "&Stages"),
      I("Stages1", "MILearnOutstanding", "", "&Outstanding"),
      I("Stages1", "MILearnNew", "", "&New material"),
      I("Stages1", "MILearnDrill", "Ctrl+F2", "Final &drill"),
      M("MILearn", "MISortOptions", "S&orting"),
      I("MISortOptions", "MIAutoSort", "", "&Auto-sort repetitions"),
      I("MISortOptions", "MISortingCriteria", "", "Sorting &criteria..."),
      I("MISortOptions", "MISortReps", "", "&Sort repetitions"),
      M("MILearn", "MIPostponeOptions", "&Postpone"),
      I("MIPostponeOptions", "MIAutoPostpone", "", "&Auto-postpone"),
      I("MIPostponeOptions", "MIPostponeTopics", "", "&Topics..."),
      I("MIPostponeOptions", "MIPostponeItems", "", "&Items..."),
      I("MIPostponeOptions", "MIPostponeAll", "", "A&ll..."),
      M("MILearn", "Random1", "&Random"),
      I("Random1", "MIRandomizeRepetitions", "Ctrl+Shift+F11", "Randomize &repetitions"),
      I("Random1", "MIRandomLearning", "Ctrl+F11", "Random &learning"),
      I("MILearn", "MICutDrills", "", "&Cut drills"),

      // View
      I("MIView", "MIBrowseAll", "", "&All elements"),
      I("MIView", "MIBrowseOutstanding", "", "&Outstanding"),
      I("MIView", "MIPriorityBrowser", "", "P&riority queue"),
      I("MIView", "MIBrowseMemorized", "", "&Memorized"),
      I("MIView", "MIBrowsePending", "", "&Pending"),
      I("MIView", "MIBrowseDismissed", "", "&Dismissed"),
      I("MIView", "MIBrowseTopics", "", "&Topics"),
      I("MIView", "MIBrowseItems", "", "&Items"),
      I("MIView", "MIAllTasks", "", "Tas&ks"),
      Sep("MIView"),
      I("MIView", "MILast", "", "&Last browser"),
      I("MIView", "MIBrowseSearched", "", "Searc&hed"),
      I("MIView", "MIBrowseSubset", "", "&Subset..."),
      I("MIView", "MIBrowseFilter", "", "&Filter..."),
      M("MIView", "MIRecentBrowser", "R&ecent"),
      I("MIRecentBrowser", "MILearned", "", "&Learned"),
      I("MIRecentBrowser", "MIReview", "", "&Reviewed"),
      I("MIRecentBrowser", "MIElementsToPostpone", "", "Elements to &postpone"),
      I("MIRecentBrowser", "MIPostponedElements", "", "Postponed &elements"),
      I("MIRecentBrowser", "Advanced1", "", "&Advanced"),
      I("MIRecentBrowser", "MIPreviousBrowser", "", "Pre&vious browser"),
      M("MIView", "MIOtherBrowsers", "Other bro&wsers"),
      I("MIOtherBrowsers", "MIBrowseLeeches", "Shift+F3", "&Leeches"),
      I("MIOtherBrowsers", "MISemiLeeches", "", "&Semi-leeches"),
      I("MIOtherBrowsers", "MIBrowseDrill", "", "Final &drill"),
      I("MIOtherBrowsers", "MIBrowseRange", "", "Element &range..."),
      I("MIOtherBrowsers", "MIHistory", "", "&History"),
      I("MIOtherBrowsers", "MIBrowseNode", "", "&Branch"),

      // Tools
      I("MITools", "MIWorkload", "Ctrl+W", "&Workload"),
      I("MITools", "MIPlan", "Ctrl+P", "&Plan"),
      I("MITools", "MITime", "F12", "S&leep timeline"),
      I("MITools", "MIMercy", "Shift+Alt+M", "&Mercy..."),
      I("MITools", "MITasklist", "F4", "Tas&k list"),
      M("MITools", "MIStatisticsMenu", "&Statistics"),
      I("MIStatisticsMenu", "MIStatistics", "", "&Statistics"),
      I("MIStatisticsMenu", "MIElementStatistics", "", "&Element data"),
      I("MIStatisticsMenu", "MIAnalysis", "Shift+Alt+A", "&Analysis"),
      I("MIStatisticsMenu", "MISimulation", "", "Si&mulation..."),
      I("MIStatisticsMenu", "MIGenerateReport", "", "&Report"),
      M("MITools", "MIResetOptimization", "Reset op&timization"),
      I("MIResetOptimization", "MIResetFI", "", "Measured &forgetting index..."),
      I("MIResetOptimization", "MIResetFIPriority", "", "Forgetting index by &priority..."),
      I("MIResetOptimization", "MIResetFirstGradeVsAF", "", "First grades vs &A-Factors..."),
      I("MIResetOptimization", "MIResetAvgRepetitionTime", "", "Average response &time..."),
      I("MIResetOptimization", "MIResetRepetitionHistory", "", "Repetition &history..."),
      I("MIResetOptimization", "MIResetMatrices", "", "&Memory matrices..."),
      M("MITools", "MIRandomize", "Ra&ndomize"),
      I("MIRandomize", "MIRandomizeDrill", "", "Final &drill"),
      I("MIRandomize", "MIRandomizePending", "", "&Pending queue"),
      M("MITools", "MIRandomTests", "&Random tests"),
      I("MIRandomTests", "MIResumeTest", "", "&Resume test"),
      I("MIRandomTests", "MIRandomAll", "Alt+F11", "&All elements"),
      I("MIRandomTests", "MIRandomPending", "", "&Pending"),
      I("MIRandomTests", "MIRandomMemorized", "", "&Memorized"),
      I("MIRandomTests", "MIRandomDismissed", "", "&Dismissed"),
      I("MIRandomTests", "MIRandomTopics", "", "&Topics"),
      I("MIRandomTests", "MIRandomItems", "", "&Items"),
      I("MIRandomTests", "MIRandomFilter", "", "&Filter..."),
      I("MIRandomTests", "MIRandomLeeches", "", "&Leeches"),
      I("MIRandomTests", "MIRandomSubset", "", "&Subset..."),
      I("MIRandomTests", "MIRandomNode", "", "&Branch"),
      I("MITools", "MIRandomReview", "F11", "Next random &element"),
      Sep("MITools"),
      I("MITools", "MIOptions", "Ctrl+Alt+O", "&Options..."),

      // Window
      I("MIWindow", "MIToolbars", "Ctrl+Alt+F11", "&Toolbars", "ActShowDock"),
      M("MIWindow", "MIToolbarMenu", "Tool&bar"),
      I("MIToolbarMenu", "MIReadToolbar", "", "&Read"),
      I("MIToolbarMenu", "MIComposeToolbar", "", "&Compose"),
      I("MIToolbarMenu", "MIFormatToolbar", "", "&Format"),
      I("MIToolbarMenu", "MIToolsToolbar", "", "&Tools"),
      I("MIToolbarMenu", "MITimeToolbar", "", "T&ime"),
      I("MIToolbarMenu", "MIActionsToolbar", "", "&Actions"),
      I("MIToolbarMenu", "MIDockToolbars", "Alt+F5", "&Dock all"),
      I("MIWindow", "MIStatusBar", "", "&Status bar"),
      I("MIWindow", "MIBackground", "Ctrl+Alt+F10", "Backgro&und", "ActBackground"),
      I("MIWindow", "MIHints", "", "&Hints"),
      M("MIWindow", "MISelect", "S&elect"),
      I("MISelect", "MISelectCategory", "Ctrl+Alt+C", "C&ategory"),
      I("MISelect", "MISelectTasklist", "Ctrl+Alt+T", "&Task list"),
      I("MISelect", "MIOpenContents", "Alt+C", "&Contents"),
      I("MISelect", "MINextWindow", "Ctrl+F6", "&Next window"),
      M("MIWindow", "MILayout", "&Layout"),
      I("MILayout", "MILayouts", "Ctrl+Alt+Y", "&Layouts..."),
      I("MILayout", "Defaultlayout1", "Ctrl+F5", "&Default layout", "ActApplyDefaultLayout"),
      I("MILayout", "MIWarriorLayout", "F5", "&Reading layout"),
      I("MILayout", "Classic1", "", "&Classic layout"),
      I("MILayout", "MISaveLayout", "", "&Save layout..."),
      I("MILayout", "Savelayout1", "Ctrl+Shift+F5", "Save as d&efault", "ActSaveDefaultLayout"),
      I("MILayout", "MIBackColor", "", "Background c&olour..."),
      I("MILayout", "MIBackgroundPicture", "", "Background &picture..."),
      I("MILayout", "MIAboutPicture", "", "&About picture..."),
      I("MIWindow", "MIHideKorvantis", "Ctrl+Shift+G", "Hide &Korvantis"),
      Sep("MIWindow"),
      I("MIWindow", "AL1", "", ""), I("MIWindow", "AL2", "", ""),
      I("MIWindow", "AL3", "", ""), I("MIWindow", "AL4", "", ""),
      I("MIWindow", "AL5", "", ""), I("MIWindow", "AL6", "", ""),
      I("MIWindow", "AL7", "", ""), I("MIWindow", "AL8", "", ""),
      I("MIWindow", "AL9", "", ""),

      // Help
      I("MIHelpMenu", "MIFrontPage", "", "&Front page"),
      I("MIHelpMenu", "MIHelpGuide", "", "&Guide"),
      I("MIHelpMenu", "MIHelpContents", "", "&Contents"),
      I("MIHelpMenu", "MITroubleshooter", "", "&Troubleshooter"),
      I("MIHelpMenu", "MIFAQHelp", "", "FA&Q"),
      I("MIHelpMenu", "MIHintsAndTips", "", "&Hints and tips"),
      I("MIHelpMenu", "MIHelpContext", "", "Help o&n help"),
      I("MIHelpMenu", "MILocalizedHelp", "F2", "&Localized help"),
      M("MIHelpMenu", "MIHelpWeb", "&Web"),
      I("MIHelpWeb", "MIInternetHelp", "", "Help &downloads"),
      I("MIHelpWeb", "MIVideos", "", "&Videos"),
      I("MIHelpWeb", "MISearchWiki", "Shift+F2", "Search the &wiki..."),
      I("MIHelpWeb", "MISearchHelp", "", "Search &help..."),
      I("MIHelpWeb", "MISearchViriraduredezi", "", "Search the w&iki site..."),
      I("MIHelpWeb", "MIGoogleSearch", "", "Search the w&eb..."),
      I("MIHelpWeb", "MISearchForum", "", "Search the &forum..."),
      I("MIHelpWeb", "MISearchGroups", "", "Search news &groups..."),
      I("MIHelpWeb", "MIFAQ", "", "F&AQ"),
      M("MIHelpMenu", "MIHelpEMail", "&E-mail"),
      I("MIHelpEMail", "MIEmailSupport", "", "&Support"),
      I("MIHelpEMail", "MIBugReport", "", "&Bug report"),
      I("MIHelpEMail", "MIFeedback", "Alt+F2", "&Feedback"),
      I("MIHelpMenu", "MITipOfTheDay", "", "Tip of the &day"),
      Sep("MIHelpMenu"),
      I("MIHelpMenu", "MIAbout", "", "&About Korvantis"),

      // Element shortcuts (never shown)
      M("MIElementShortcuts", "Link1", "Link"),
      I("Link1", "Registrymember1", "Ctrl+Shift+K", "Registry member"),
      I("Link1", "Renamemember1", "Alt+R", "Rename member"),
      I("Link1", "MILinkExternal", "Ctrl+Shift+K", "External file"),
      I("Link1", "MIImportFile", "Ctrl+Q", "Import file"),
      I("Link1", "MIHyperlink", "Ctrl+K", "Hyperlink", "Hyperlink1"),
      M("MIElementShortcuts", "Component1", "Component"),
      I("Component1", "Deletecurrentcomponent1", "Ctrl+Del", "Delete component"),
      I("Component1", "Componentorder1", "Ctrl+Shift+O", "Component order"),
      I("Component1", "Hyperlink1", "", "Hyperlink", "Hyperlink1"),
      I("Component1", "Setreadingpoint1", "Ctrl+F7", "Set read-point"),
      I("Component1", "Clearreadpoint1", "Ctrl+Shift+F7", "Clear read-point"),
      I("Component1", "Gotoreadpoint1", "Alt+F7", "Go to read-point"),
      I("Component1", "Viewsource1", "", "View source", "Viewsource2"),
      I("Component1", "MISaveLocally", "Ctrl+Alt+S", "Save file"),
      I("Component1", "Undo1", "Alt+Backspace", "Undo"),
      I("Component1", "Nextcomponent1", "Tab", "Next component"),
      M("MIElementShortcuts", "Dragging1", "Dragging"),
      I("Dragging1", "Dragup1", "Ctrl+Alt+Up", "Drag up"),
      I("Dragging1", "Dragdown1", "Ctrl+Alt+Down", "Drag down"),
      I("Dragging1", "Dragleft1", "Ctrl+Alt+Left", "Drag left"),
      I("Dragging1", "Dragright1", "Ctrl+Alt+Right", "Drag right"),
      M("MIElementShortcuts", "Newelement1", "New element"),
      I("Newelement1", "MIShortcutAhead", "Alt+Right", "Ahead"),
      I("Newelement1", "Back1", "Alt+Left", "Back"),
      I("Newelement1", "FirstElement1", "Alt+Home", "First element"),
      I("Newelement1", "LastElement1", "Alt+End", "Last element"),
      I("Newelement1", "Nextelement1", "Alt+PgDown", "Next element"),
      I("Newelement1", "Previouselement1", "Alt+PgUp", "Previous element"),
      I("Newelement1", "Parentelement1", "Ctrl+Alt+Up", "Parent element"),
      I("MIElementShortcuts", "MIPostpone1", "Ctrl+Alt+P", "Postpone"),
      I("MIElementShortcuts", "MILearnBranch", "Ctrl+Alt+L", "Learn branch"),
      I("MIElementShortcuts", "Extract1", "Alt+X", "Extract"),
      I("MIElementShortcuts", "ScheduleExtract1", "Shift+Alt+X", "Schedule extract"),
      I("MIElementShortcuts", "Cloze1", "Alt+Z", "Cloze"),
      I("MIElementShortcuts", "Reference1", "Alt+Q", "Reference"),
      I("MIElementShortcuts", "MICapitalize", "Ctrl+Alt+Z", "Capitalize"),
      I("MIElementShortcuts", "EMail1", "Ctrl+Shift+E", "Mail"),

      // Global shortcuts (never shown)
      M("MIGlobalShortcuts", "Edit2", "Edit"),
      I("Edit2", "MINextComponent", "Ctrl+T", "Next component"),
      I("Edit2", "MIElementParameters", "Ctrl+Shift+P", "Element parameters"),
      I("Edit2", "Prioritydialog1", "Alt+P", "Priority"),
      I("Edit2", "MIDuplicate", "Ctrl+Alt+D", "Duplicate"),
      I("Edit2", "Swap1", "Ctrl+Shift+S", "Swap"),
      I("Edit2", "Translateall1", "Alt+U", "Translate all"),
      I("Edit2", "Transliterateall1", "Alt+Y", "Transliterate all"),
      I("Edit2", "MIEditingMode", "Ctrl+E", "Editing mode"),
      I("Edit2", "Viewfile1", "F9", "View file"),
      I("Edit2", "MIEditFile", "Ctrl+F9", "Edit file"),
      I("Edit2", "Viewsource2", "Ctrl+Shift+F6", "View source", "Viewsource2"),
      I("Edit2", "Switchimagestretch1", "Ctrl+Shift+Q", "Switch image stretch"),
      I("Edit2", "FilterRTF1", "F6", "Filter"),
      I("Edit2", "Plaintext1", "Ctrl+Shift+F12", "Plain text"),
      M("MIGlobalShortcuts", "Classify1", "Classify"),
      I("Classify1", "Memorize1", "Ctrl+M", "Memorize"),
      I("Classify1", "Reset1", "Ctrl+R", "Forget"),
      I("Classify1", "Dismiss1", "Ctrl+D", "Dismiss"),
      I("Classify1", "Drill1", "Ctrl+Shift+D", "Drill"),
      I("Classify1", "Jumpinterval1", "Ctrl+J", "Jump interval"),
      I("Classify1", "Shifttolater1", "Ctrl+Shift+J", "Later today"),
      I("Classify1", "Forcerepetition1", "Ctrl+Shift+R", "Force repetition"),
      I("Classify1", "Done1", "Ctrl+Shift+Return", "Done"),
      I("Classify1", "Repetitionhistory2", "Ctrl+Shift+H", "Repetition history"),
      M("MIGlobalShortcuts", "Font1", "Font"),
      I("Font1", "MINewFont", "Ctrl+Shift+F", "New font"),
      I("Font1", "MIBoldFont", "Ctrl+B", "Bold"),
      I("Font1", "Italicfont1", "Ctrl+I", "Italic"),
      I("Font1", "Underlinefont1", "Ctrl+U", "Underline"),
      I("Font1", "Increasefontsize1", "Ctrl+]", "Larger font"),
      I("Font1", "Decreasefontsize1", "Ctrl+[", "Smaller font"),
      M("MIGlobalShortcuts", "Template1", "Template"),
      I("Template1", "ElWindApplyTemplate", "Ctrl+Shift+M", "Apply template"),
      I("Template1", "MISaveDefaultTemplate", "Ctrl+Alt+M", "Save as default template"),
      I("MIGlobalShortcuts", "MIEscape", "Esc", "Escape"),
      I("MIGlobalShortcuts", "Repeatautoplay1", "Ctrl+F10", "Repeat autoplay"),
      I("MIGlobalShortcuts", "MITestRepetition", "Ctrl+Shift+L", "Test repetition"),
      I("MIGlobalShortcuts", "Popupmenu1", "Alt+F10", "Element menu"),
      I("MIGlobalShortcuts", "MIShowReference", "Ctrl+Shift+F3", "Show reference"),
      I("MIGlobalShortcuts", "deHTMLize1", "Ctrl+Shift+1", "Plain HTML"),
      I("MIGlobalShortcuts", "Downloadimages1", "Ctrl+F8", "Download images"),
      I("MIGlobalShortcuts", "Spellcheck1", "F7", "Spell check"),
      I("MIGlobalShortcuts", "MIProcessImageOptions", "Ctrl+Shift+F8", "Image options"),
      Alias("MIGlobalShortcuts", "WebSearch1", "Ctrl+F3", "Websearch2"),
  };
}

// Rules: visible and enabled conditions. "Available" items carry one condition in both.
constexpr TCondition kAlways{0, 0};
// Level 4 lies one above the 3 that stands for Professional, so no level the menus offer reaches
// it. Used as the visible condition with kAlways as the enabled one, as for MIElementShortcuts, it
// hides a menu while its items keep their keys.
constexpr TCondition kNever{4, 0};
// Asks for a level and leaves access at 0, which demands nothing. L(3) is what limits an item to
// Professional.
constexpr TCondition L(int level) { return {level, 0}; }
// Asks for an access and leaves the level at 0. The value 2 is full access, and ItemAccess looks
// for exactly this number when it passes a menu's demand down to its items.
constexpr TCondition A(int access) { return {0, access}; }
// Both demands must be met: LA(2, 1) fails at level 1 with access 2 just as it does at level 3
// with access 0.
constexpr TCondition LA(int level, int access) { return {level, access}; }

// Each rule gives a name, the condition to be visible, the condition to be enabled and, where true
// is added, the mark that it counts only for a menu being shown. With {"MICopy", L(1), A(2)}, a
// user at level 1 with access 1 sees the item but cannot use it. The name may be a row's Name or
// its Command and must match exactly, since a rule whose name fits nothing simply has no effect.
std::vector<TAccessRule> BuildRules() {
  // A name may appear more than once, and then all its rules have to hold. MITasklist has one rule
  // asking for access 2 and another, for shown menus only, asking for level 3. Adding a rule can
  // therefore only restrict an item further; to loosen one, the existing rule has to be changed.
  // Where the enabled condition is kAlways, a level that is too low hides the item but does not
  // disable it, so MIGarbage at level 2 with access 2 is invisible and still enabled.
  std::vector<TAccessRule> r = {
      // The menu bar.
      {"MIEdit", LA(2, 2), kAlways},
      {"MISearch", LA(2, 1), kAlways},
      {"MILearn", LA(2, 1), kAlways},
      {"MIView", L(2), kAlways},
      {"MITools", L(2), L(2)},
      {"MIWindow", L(2), kAlways},
      {"MIElementShortcuts", kNever, kAlways},
      {"MIGlobalShortcuts", kNever, kAlways},
      // File menu.
      {"MIFileTools", LA(2, 2), LA(2, 2)},
      {"MIDelete", L(2), A(2)},
      {"MIMerge", L(2), kAlways},
      {"MICopy", L(1), A(2)},
      {"MIReset", LA(2, 1), LA(2, 1)},
      {"MIProperties", L(2), L(2)},
      {"MIProcessCollection", L(3), L(3)},
      {"MIImport", LA(3, 2), LA(3, 2)},
      {"MIExport", LA(3, 2), LA(3, 2)},
      {"MITranslationImport", A(2), A(2)},
      {"MIResetOptimization", LA(3, 1), kAlways},
      {"MISemiCopy", L(3), kAlways},
      {"MIReport", L(3), kAlways},
      {"MINextLevel", L(3), kAlways},
      {"MIPreviousLevel", L(3), kAlways},
      {"MIGarbage", LA(3, 2), kAlways},
      {"MIExit", L(2), kAlways},
      {"MIRecover", L(2), A(2)},
      // Help menu.
      {"MIHelpGuide", L(1), kAlways},
      {"MIFAQHelp", L(1), kAlways},
      {"MIHelpContents", L(1), kAlways},
      {"MITroubleshooter", L(1), kAlways},
      {"MIHintsAndTips", L(1), kAlways},
      {"MIHelpContext", L(1), kAlways},
      {"MILocalizedHelp", L(3), kAlways},
      {"MIHelpWeb", L(2), kAlways},
      {"MIHelpEMail", L(3), kAlways},
      // The remaining items by access.
      {"MIFindSubstring", A(1), A(1)},
      {"MIMercy", A(1), A(1)},
      {"MIRandomTests", A(1), A(1)},
      {"MIRandomReview", A(1), A(1)},
      {"Memorize1", A(1), A(1)},
      {"MIApplyFilter", A(2), A(2)},
      {"MITasklist", A(2), A(2)},
      {"MIStatisticsMenu", A(2), A(2)},
      {"MIRandomize", A(2), A(2)},
      {"MINextComponent", A(2), A(2)},
      {"Repetitionhistory2", A(2), A(2)},
      {"Plaintext1", A(2), A(2)},
      // Items the menus show by the level when they open.
      {"MIAddNote", L(2), kAlways, true},
      {"MIPasteArticle", L(2), kAlways, true},
      {"MIAddNewTask", L(3), kAlways, true},
      {"MIAddToTasklist", L(3), kAlways, true},
      {"MICreateTasklist", L(3), kAlways, true},
      {"MIEditText", L(3), kAlways, true},
      {"MIMenus", L(3), kAlways, true},
      {"MIDeleteComponents", L(3), kAlways, true},
      {"MIShowComposeToolbar", L(3), kAlways, true},
      {"MIEMailCat", L(3), kAlways, true},
      {"MIAddHTMLNote", L(3), kAlways, true},
      {"MICategories", L(3), kAlways, true},
      {"MITasklists", L(3), kAlways, true},
      {"MIReference", L(3), kAlways, true},
      {"MIStyle", L(3), kAlways, true},
      {"MIOtherRegistries", L(3), kAlways, true},
      {"MIOtherBrowsers", L(3), kAlways, true},
      {"MIHints", L(3), kAlways, true},
      {"MISelect", L(3), kAlways, true},
      {"MITasklist", L(3), kAlways, true},
      {"MIStatisticsMenu", L(3), kAlways, true},
      {"MIRandomize", L(3), kAlways, true},
      {"MIRandomTests", L(3), kAlways, true},
      {"MIResetRepetitionHistory", kNever, kAlways},
      // Writers that sit in menus the access hides anyway; their keys obey the access too.
      {"ActDelete", kAlways, A(2)},
  };
  return r;
}

}  // namespace

// The rows are built on the first call, so code that runs during static initialization can ask for
// them too. The vector never changes afterwards, and this is what keeps the pointers from
// FindCommandRow valid for the rest of the run. Making the table changeable would break every
// holder of such a pointer.
const std::vector<TCommandRow>& MainCommandRows() {
  static const std::vector<TCommandRow> rows = BuildRows();
  return rows;
}

// What a row runs, as a string of its own. MIDelete gives "ActDelete", MIOpen gives "MIOpen", and
// the alias MIInvisibleWorkload gives "MIWorkload". Rows that run the same thing give equal
// strings, which is the comparison ResolveKeys needs to let them share a key.
std::string CommandOf(const TCommandRow& row) { return *row.Command ? row.Command : row.Name; }

// Finds a row by its name or, failing that, by the command it runs. The comparison is exact,
// including case: "Websearch2" and "WebSearch1" are different rows with different spelling. The
// result points into the shared table and is null for an unknown name, so callers have to test it.
const TCommandRow* FindCommandRow(std::string_view name) {
  // Names go through the whole table before any command is looked at. In a single pass,
  // "MIWorkload" would find the alias MIInvisibleWorkload, which stands earlier in the table and
  // runs that command, instead of the item in the Tools menu that bears the name.
  for (const TCommandRow& row : MainCommandRows())
    if (name == row.Name) return &row;
  // Reached only when no row has this name. "ActAddTask" is run by both MIAddNewTask and Task1,
  // and the earlier MIAddNewTask is returned. Rows without a command are skipped, as otherwise an
  // empty name would match the first of them.
  for (const TCommandRow& row : MainCommandRows())
    if (*row.Command && name == row.Command) return &row;
  return nullptr;
}

// The match is on the whole key text, so a combination that merely contains one of these keys,
// such as a Tab with a modifier, does not count. In the table they belong to Nextcomponent1 and
// MIEscape.
bool IsEventKey(std::string_view key) { return key == "Tab" || key == "Esc"; }

// Tells whether a row sits anywhere below the element shortcuts menu, however deep. Undo1 has the
// menu Component1, whose own row has the menu MIElementShortcuts, so the answer is true on the
// second step. Viewsource2 climbs through Edit2 to MIGlobalShortcuts, whose menu is empty, and
// gives false. The row of MIElementShortcuts itself also gives false, because only the menus above
// a row are compared.
bool UnderElementShortcuts(const TCommandRow& row) {
  // The climb ends at a menu bar row, whose Menu is empty, or at a menu name that no row has. It
  // keeps no record of the menus it passed, so the table must never make a menu its own ancestor,
  // or this loop would not end.
  for (const TCommandRow* r = &row; r && *r->Menu; r = FindCommandRow(r->Menu))
    if (std::string_view(r->Menu) == "MIElementShortcuts") return true;
  return false;
}

// Built on first use and then constant, as the rows are. The rules come back in table order, but
// nothing depends on that order, because Apply combines them with a logical and.
const std::vector<TAccessRule>& AccessRules() {
  static const std::vector<TAccessRule> rules = BuildRules();
  return rules;
}

namespace {

// The menu that holds a (non-alias) row of the name.
const char* ParentOf(std::string_view name) {
  // Only Name is compared, not Command, so a command name such as "ActDelete" has no parent here
  // even though MIDelete runs it. The returned text belongs to the table, which is why ItemAccess
  // can keep views of it in a set while it climbs.
  for (const TCommandRow& row : MainCommandRows())
    if (!row.Alias && name == row.Name) return row.Menu;
  // Unknown names and names borne only by an alias end here. A menu bar row returns the same empty
  // string from its Menu field, so the caller's climb needs just one test to stop.
  return "";
}

// Narrows state by every rule for the name. A flag can go from true to false but never back, so
// the function may be called several times on one state and in any order, as ItemAccess does for
// an item and then its command. A name without rules leaves state as it was.
void Apply(std::string_view name, int level, int access, bool shown, TItemAccess& state) {
  for (const TAccessRule& rule : AccessRules()) {
    // Rules marked for shown menus are left out unless the caller is showing the menu. At level 2
    // with access 2, MITasklist is visible when shown is false, since only its access rule counts;
    // with shown true its level 3 rule applies as well and hides it.
    if (name != rule.Name || (rule.OnShow && !shown)) continue;
    state.Visible = state.Visible && rule.Visible.Holds(level, access);
    state.Enabled = state.Enabled && rule.Enabled.Holds(level, access);
  }
}

}  // namespace

// Works out whether an item is visible and enabled for a level and an access. For MIDelete at
// level 2 with access 1, its own rule leaves it visible but disables it, and the rule for
// ActDelete agrees. A name that is itself a command, such as "ActDelete", gets just its own rules:
// the row found runs that very name, so the second step is skipped, and it has no parent to climb
// to.
TItemAccess ItemAccess(std::string_view name, int level, int access, bool shown) {
  TItemAccess state;
  Apply(name, level, access, shown, state);
  // A command's own rule (ActDelete for MIDelete).
  if (const TCommandRow* row = FindCommandRow(name); row && *row->Command && name != row->Command)
    Apply(row->Command, level, access, shown, state);
  // What a menu above withholds from writers (it needs full access), its items withhold too, keys
  // included.
  std::set<std::string_view> seen;
  // For MIFolders with access 1, the climb reaches MIImport, whose visible condition asks for
  // access 2, and the item is disabled; it then passes MIFile, which has no rule, and ends. Only
  // Enabled changes, so Visible still speaks for the item alone and not for the menus around it. A
  // menu's level demand is not passed down: at level 1 with access 2 MIFolders stays enabled.
  // Inserting each menu into seen ends the loop should a menu ever come up twice.
  for (std::string_view menu = ParentOf(name); !menu.empty() && seen.insert(menu).second; menu = ParentOf(menu))
    for (const TAccessRule& rule : AccessRules())
      if (menu == rule.Name && !rule.OnShow && rule.Visible.MinAccess == 2 && access < 2) state.Enabled = false;
  return state;
}

// The option hides the level menu only at levels 0 and 1. With the option set, level 1 gives false
// and level 2 gives true; without it the menu is visible at every level. This stands apart from
// the rules table, so a caller has to ask for it in addition to ItemAccess.
bool LevelMenuVisible(bool hideLevelOption, int level) { return !(hideLevelOption && level < 2); }

// Decides which rows really get the key they ask for: the first command to claim a key keeps it.
// If the table's rows are passed in order with their CommandOf names and taken is empty,
// Ctrl+Alt+Up goes to Dragup1, and the later Parentelement1 gets an empty string. The result has
// one entry for each row at the same index. Keys are compared as plain text, so they must all be
// spelled in the same way.
std::vector<std::string> ResolveKeys(const std::vector<TKeyRow>& rows, const std::map<std::string, std::string>& taken) {
  // Keys in taken already have an owner before the first row is looked at, so they win over every
  // row that runs a different command. Working on a copy leaves the caller's map without the
  // claims made here.
  std::map<std::string, std::string> owner = taken;
  std::vector<std::string> keys;
  keys.reserve(rows.size());
  for (const TKeyRow& row : rows) {
    if (row.Key.empty()) {
      // A row without a key still gets an entry, because callers match keys to rows by index;
      // skipping it would move every later key to the wrong row. It also must not reach the map,
      // where the empty text would be claimed like a real key.
      keys.emplace_back();
      continue;
    }
    // An existing entry is not overwritten by emplace, and this is what makes the first claim win.
    // In both cases the iterator points at the owner of the key, so the next line can compare
    // commands without a second lookup.
    auto [it, inserted] = owner.emplace(row.Key, row.Command);
    // A key that is already owned is still granted when the owner is the same command.
    // MIInvisibleWorkload and MIWorkload both run "MIWorkload", so both keep Ctrl+W, whereas
    // MILinkExternal loses Ctrl+Shift+K to Registrymember1.
    keys.push_back(inserted || it->second == row.Command ? row.Key : std::string());
  }
  return keys;
}

// Returns the access to use after a level change and stores nothing itself, so the caller has to
// put the result into effect. Going from level 2 to 3 with access 1 gives 2, provided that no
// password is set and the change does not come from a script.
int AccessAfterLevelChange(int oldLevel, int newLevel, int access, bool passwordSet, bool byScript) {
  // Only the step up to level 3 raises the access. Choosing level 3 again while already there
  // changes nothing, so an access lowered at that level stays lowered. With a password set, the
  // level can change but the access stays as it was.
  if (oldLevel < 3 && newLevel == 3 && !passwordSet && !byScript) return 2;
  // Going down a level does not take access away: from level 3 to 2 with access 2, the result is
  // still 2.
  return access;
}
