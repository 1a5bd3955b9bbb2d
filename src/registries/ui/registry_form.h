#pragma once
// TRegistryForm: the window that lists, browses, searches and edits the members of one registry, and
// the program's member chooser. One window per registry kind at most. The member list is virtual: it
// holds only the rows of the visible page, read when the page is drawn.
//   registry_form.cpp           setup, placement, paging, keys, status line, activation, chooser
//   registry_form_commands.cpp  the commands on members (users, rename, delete, add, files, tools)
//   registry_form_search.cpp    subsets, sorting, find and replace
//   registry_form_panes.cpp     the member panes and the saving of edits
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/queue.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QSplitter;
class QTextEdit;
class QToolBar;
class QToolButton;
class QVideoWidget;
class TCategoryEditor;
class TTasklistEditor;
class TTextSearchDlg;
class TMediaDevice;
class TDatabase;
class TRegistry;
class TRegistryForm;
class TWeb;
struct TFont;

// Help contexts of the registry windows: the category registry's window has its own.
inline constexpr int kRegistryHelpContext = 27;
inline constexpr int kCategoryRegistryHelpContext = 11;

// Chooser request types (LinkType).
enum : std::uint8_t {
  ltApplyTemplate = 0, ltApplyTemplate1 = 1, ltAddTemplate = 3, ltInsertPictures = 4, ltLinkSelected = 5,
  ltLinkComponent = 6, ltContentsTemplate = 7, ltMoveToCategory = 9, ltBackground = 10, ltBrowserCategory = 11,
  ltTextLink = 14, ltImageLink = 15, ltScriptLink = 16, ltSelectCategory = 17, ltSelectTasklist = 18,
  ltTransferTasklist = 19, ltTasklistCategory = 20, ltTasklistArchive = 21, ltItemTemplate = 22,
  ltTopicTemplate = 23, ltTaskTemplate = 24, ltImportTemplate = 28,
};
enum TLinkStatus : std::uint8_t { lsActive = 0, lsInactive = 1 };

// The template registry's member pane shows a template as the element window shows an element; the
// element window supplies that view (TRegistryFormLinks::NewTemplateView).
class ITemplateView {
 public:
  virtual ~ITemplateView() = default;
  virtual QWidget* Widget() = 0;
  // Stores the template shown so far, then shows member n in display mode.
  virtual void ShowTemplate(std::int32_t n) = 0;
  // Stores the shown template.
  virtual void SaveElement() = 0;
};

// A window that opened the chooser and takes the chosen member back itself (the task manager's list
// transfer, the tasklist editor's categories, the category wizard's templates).
class IRegistryChooserClient {
 public:
  virtual ~IRegistryChooserClient() = default;
  virtual void RegistryMemberChosen(std::int32_t member, std::uint8_t linkType) = 0;
};

// What the window needs of the windows around it. Each is installed by its owner when it exists; a
// missing one leaves the command that needs it disabled or the request ended without effect.
struct TRegistryFormLinks {
  // The template pane's view inside parent; without it templates are shown as text.
  std::function<ITemplateView*(TDatabase& db, QWidget* parent)> NewTemplateView;
  // The element the element window shows, and going to another.
  std::function<std::int32_t()> ShownElement;
  std::function<void(std::int32_t element)> GoToElement;
  std::function<void()> ActivateElementWindow;
  std::function<void(bool forget)> InvalidateComponents;
  // The contents window builds its tree anew (titles may have changed).
  std::function<void()> ReloadContentsTree;
  // Chooser actions on the element window: (component, kind, member).
  std::function<void(int component, std::uint8_t kind, std::int32_t member)> SetRegistryLink;
  std::function<void(std::uint8_t kind, std::int32_t member)> LinkSelectedComponents;
  std::function<void(int component, const std::string& target)> InsertLink;
  std::function<void(int component, std::int32_t member)> InsertImageLink;
  std::function<void(std::int32_t oldMember, std::int32_t member)> SetBackgroundImage;
  std::function<void(QObject* form, std::int32_t member, int mode)> LoadTemplate;
  // The text import dialog takes a template (choice 1 question-and-answer, 2 multiple-choice).
  std::function<void(QObject* form, std::int32_t member, int choice, const std::string& name)> SetImportTemplate;
  // The component that receives a member (0 when the user declines); new: a new item first.
  std::function<int(std::uint8_t componentType, const std::string& text, bool newElement)> AskHowToAddData;
  // The main window.
  std::function<void(std::int32_t member)> SelectCategory, SelectTasklist;
  // The main window's category box filled anew, the member selected in it.
  std::function<void(std::int32_t member)> FillCategoryCombo;
  std::function<bool(std::int32_t member)> SelectOtherCategory, SelectOtherTasklist;
  std::function<std::int32_t()> CurrentCategory, CurrentTasklist;
  // A new task list of that name in the current category (the collection makes its files).
  std::function<void(const std::string& name)> CreateTasklist;
  std::function<std::string()> CurrentCategoryName;
  // The element's ordinal (the priority sort).
  std::function<double(std::int32_t element)> ElementOrdinal;
  // Opens a browser on the subset file, titled as the users of `what`; false when it did not open (then the
  // file is deleted).
  std::function<bool(const std::string& file, const std::string& what)> BrowseSubsetFile;
  // File choosers (tests answer them): a registry kind's files to import and its file to save or open
  // (filtered by the kind, remembering its folder), a text file to save.
  std::function<std::vector<std::string>(const std::string& folder, std::uint8_t kind)> ChooseFiles;
  std::function<std::string(const std::string& proposed, std::uint8_t kind, bool openMode)> ChooseRegistryFile;
  std::function<std::string(const std::string& proposed)> ChooseSaveFile;
  // An element subset file (the main window's subset chooser).
  std::function<std::string()> ChooseSubsetFile;
  // The font dialog on a font (false when cancelled).
  std::function<bool(TFont& font)> ChooseFont;
  // A category chosen for the window that asked (the contents window moves its selection there).
  std::function<void(QObject* form, std::int32_t category)> MoveToCategory;
  // Opens a document in the desktop's program for it.
  std::function<void(const std::string& file)> OpenDocument;
  // The contents window picks a branch for the category editor (code 25 root, 26 hook), starting at current;
  // the pick comes back through TCategoryEditor::SetBranch.
  std::function<void(QObject* editor, int code, std::int32_t current)> PickBranch;
  // The editor is going: a branch picking it started ends with it.
  std::function<void(QObject* editor)> EndBranchPicking;
  // The window arrangement: kept as "Last used" before the first registry window takes its place, and
  // given back when the last one leaves its place.
  std::function<void()> EnterRegistryLayout, LeaveRegistryLayout;
  // The element window's size: a registry window with no stored size takes it.
  std::function<QSize()> ElementWindowSize;
  // Alt+F10 goes to the registry menu while a registry window is the active one.
  std::function<void()> UpdateContextMenuShortcuts;
  // The main window's floating toolbars step aside while a registry window is active.
  std::function<void()> HideUndockedToolbars, ShowToolbars;
  // The program's one search dialog at a time: the window's find dialog opened for a search kind (0 into a
  // subset, 1 find first) on the last search's text and options, any other search dialog closed first;
  // and the open search dialog closed, its settings kept for the next one.
  std::function<void(TTextSearchDlg& dialog, int kind, const std::string& suggested)> ShowSearchDialog;
  std::function<bool()> CloseSearchDialog;
};
TRegistryFormLinks& RegistryFormLinks();

// The program-wide state of the registry windows.
extern std::array<QPointer<TRegistryForm>, 19> RegistryForms;
extern std::uint32_t OpenRegistryKinds;  // bit k: the window of kind k exists
extern TRegistryForm* ActiveRegistryForm;
extern TRegistryForm* SearchRegistryForm;
extern std::uint8_t RegistryCascadeCount;
extern std::int32_t RegistryLayoutX, RegistryLayoutY;
inline bool RegistryKindOpen(int kind) { return kind > 0 && kind <= 18 && (OpenRegistryKinds >> kind) & 1u; }

// The owner of new registry windows when the caller names none (the main window installs itself).
extern QWidget* RegistryWindowOwner;
// Opens (or brings to the front and switches) the window of a kind; false when the collection has no
// registry of that kind. owner: the main window (null: RegistryWindowOwner). Without show, a new window
// is set up and left hidden (the main window's Find and Replace works through one).
bool OpenRegistryWindow(int kind, int subset, QWidget* owner, bool show = true);
// The window of a kind when it is open.
TRegistryForm* RegistryWindow(int kind);
void CloseRegistryWindows();
// When a registry member list changed outside the window (another window renamed or deleted).
void ReloadRegistryWindows();

class TRegistryForm : public QWidget {
  Q_OBJECT
 public:
  explicit TRegistryForm(QWidget* owner);
  ~TRegistryForm() override;  // FormDestroy

  // ---- setup and list (registry_form.cpp) ----
  void SetupForKind(std::uint8_t kind, int subset);
  void BringToTop();
  void SetSubset(int subset);
  // Puts a subset of the registry in force for this window (hiding the translation window first for a
  // subset other than 0).
  void SelectSubset(int subset);
  void GoToMemberIndex(std::int32_t position, bool fill);
  void LocateByName(const std::string& text);
  void OpenForLink(std::uint8_t type, QObject* form, std::int32_t position, std::uint8_t component,
                   std::int32_t element);
  void AcceptClick();
  void InsertClick();
  bool InsertIntoElement(std::int32_t position, bool newElement);
  std::int32_t GetCurrentIndex();
  std::int32_t CurrentPosition();
  bool NoMemberSelected();
  void ShowPage(std::int32_t top, std::int32_t index, bool fill);
  void ShowMember(std::int32_t index, bool commitFirst, bool fill, bool addToHistory);
  void Redraw();
  void UpdateCaption();
  void ShowMemberStatus(std::int32_t position, const std::string& path);
  void ComputeRows();
  void SetupScrollBar();
  std::int32_t RegistrySize() const;
  void AddNameHistory(const std::string& text);
  void ListKey(int key);
  void ClearClick();
  void FormActivate();
  void FormDeactivate();
  void CheckLinkingElement(std::int32_t shown, std::int32_t expected);
  void ToggleCheck(int row, bool checked);
  void SetAllMarks(bool checked);

  // ---- commands (registry_form_commands.cpp) ----
  void ListUsers(std::int32_t index);
  void ListClick();
  // activate: the element window comes to the front (a click in the user list keeps this window active).
  void ViewUser(int row, bool activate = true);
  // The lexicon window shows the text of the selected user (row 0 when none) in its text pane.
  void PreviewLexiconUser();
  void ViewLexiconUser(int row);
  void ViewTwinMember(int row);
  void GoToUser(int row, bool activate);
  void ViewButtonClick();
  void ElementListBoxDblClick();
  void MIBrowseCurrentClick();
  void BrowseCurrentMember();
  void BrowseMemberUsers(std::int32_t position);
  void MIBrowseSelectedClick();
  void BrowseUsersOfSubset();
  void RenameClick();
  void ReloadList(const std::string& name);
  void DeleteClick();
  void DeleteCurrentMember();
  bool ConfirmDelete(std::int32_t position);
  void DeleteMemberAt(std::int32_t position, bool ask);
  void MIDeleteAllMembersClick();
  void AddClick();
  void AddNamedMember(std::string& name);
  void AddCategoryMember(std::string& name);
  void AddTasklistMember(std::string& name);
  void MIImportFileClick();
  void ImportFiles(std::string& name);
  void MIImportTextClick();
  void MIApplyFilterClick();
  void MIExportTextClick();
  void ExportButtonClick();
  void MIOverwriteClick();
  void PathButtonClick();
  // A phonetic character from the picker into the name box (second twins) or the text pane (first
  // twins, lexicon).
  void TranscrButtonClick();
  void MICopyPathClick();
  void MIUTF8codesClick();
  void RandomButtonClick();
  void MISelectPositionClick();
  void MIRecoverClick();
  void MIDeleteUnusedClick();
  void MIGenerateCollectionClick();
  void MIAddPredefinedClick();
  void MIInternalizeClick();
  void MIComputeSizeClick();
  void SwitchRegistryClick();
  void MIPlayClick();
  void ModeButtonClick();
  void FontButtonClick();

  // ---- subsets, sorting, search (registry_form_search.cpp) ----
  void UpdateSubsetButtons();
  void SuperSetClick();
  void SubSetClick();
  void LeaveSortedView(int subset);
  void MIDeleteSubsetClick();
  void DeleteCurrentSubset();
  void MISelectedSubsetClick();
  void SelectFormat(std::uint8_t kind, std::uint8_t format);
  void MISelectBySizeRangeClick();
  void MISelectUntranslatedClick();
  void MIMatchToSubsetClick();
  void SortRegistry(int type);
  void ShowSortedSubset();
  std::int32_t SortKey(int type, std::int32_t position);
  void MIFindFirstClick();
  void MIFindNextClick();
  void MIFindAllClick();
  // The find dialog's Find: the sequential search or the search into a subset.
  void RunSearch(int searchKind);
  // dialog: the find or replace dialog the search came from, brought to the top afterwards.
  bool FindNextMember(const std::string& text, bool down, bool matchCase, bool wholeWord, QWidget* dialog = nullptr);
  void SelectMatchingIntoSubset(const std::string& text);
  void MIReplaceClick();
  void ReplaceInCurrent();
  void ReplaceAll();
  void ReplaceDialogReplace(bool all);
  void SyncSearchText();

  // ---- panes (registry_form_panes.cpp) ----
  void CreatePanes();
  void ShowKindMember(std::int32_t position);
  void ClearPanes();
  void CommitEdits(std::int32_t position);
  void ShowTextMember(std::int32_t position);
  void ShowFontMember(std::int32_t position);
  void ApplyFontMember(std::int32_t member);
  void ShowFontSample(std::int32_t member);
  void InvertPaneColours();
  void ShowImageMember(std::int32_t position);
  void ShowMediaMember(std::int32_t position);
  void OpenPlayer(const std::string& file);
  void PlayMedia();
  void ClosePlayer();
  void ShowFileTextMember(std::int32_t position);
  void ShowTranslationMember(std::int32_t position);
  void ShowCategoryMember(std::int32_t position);
  void ShowTasklistMember(std::int32_t position);
  void ShowReferenceMember(std::int32_t position);
  void ShowLexiconMember(std::int32_t position);
  void ShowTemplateMember(std::int32_t position);
  void SaveEditedText();
  void SaveRichText(std::int32_t position);
  void SaveHTMLEdit();
  void SaveTranslation();
  // The member's effective file and its status (GetMemberFile following links).
  std::string MemberFile(std::int32_t position, int& status);

  // ---- state ----
  std::uint8_t LinkStatus = lsInactive;
  std::uint8_t LinkType = 0;
  QPointer<QObject> LinkForm;
  std::int32_t LinkElement = 0;
  std::uint8_t LinkComponent = 0;
  std::int32_t LinkPosition = 0;
  std::int32_t TopIndex = 1;
  std::int32_t CurrentIndex = 0;
  std::int32_t ShownTop = -1, ShownIndex = -1;
  std::int32_t ScrollScale = 1;
  std::int32_t EditedPosition = 0;
  std::int32_t UsersIndex = 0;
  bool InLayout = false;
  int NewSubset = 0;
  int SavedSubset = 0;
  int PageRows = 0;
  bool Cascaded = false;
  bool Active = false;
  bool Busy = false;
  std::uint8_t Kind = 0;
  TRegistry* Registry = nullptr;
  QPointer<QWidget> PreviousForm;
  TQueue Selection;
  bool CloseAfterReplace = false;
  std::vector<std::string> NameHistory;
  // Users listed in ElementListBox: element numbers (or partner positions of twins).
  std::vector<std::int32_t> UserNumbers;
  std::int32_t HTMLMember = 0;  // the member the HTML pane was loaded from
  bool HTMLEditable = false;    // the page shown may be edited (full access, an HTML or RTF text member)
  // The find dialog's state (shared by find and replace).
  std::string SearchText, ReplaceText;
  bool SearchDown = true, SearchMatchCase = false, SearchWholeWord = false;
  int SearchKind = 1;  // 0 into a subset, 1 find first
  std::int32_t FoundCount = 0;

  // ---- controls ----
  QToolBar* SpeedBar = nullptr;
  QToolButton *PopUpButton = nullptr, *ListButton = nullptr, *GoToButton = nullptr, *ViewButton = nullptr,
              *FindButton = nullptr, *ReplaceButton = nullptr, *SuperSet = nullptr, *SubSet = nullptr,
              *SpeedButton1 = nullptr, *RandomButton = nullptr, *FontButton = nullptr, *PathButton = nullptr,
              *TranscrButton = nullptr, *SwitchRegistry = nullptr, *BrowseBtn = nullptr, *Import = nullptr,
              *ModeButton = nullptr, *ExportButton = nullptr;
  QWidget* ComboPanel = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QWidget *MemberPanel = nullptr, *RightPanel = nullptr, *PanePanel = nullptr;
  QListWidget* MemberListBox = nullptr;
  QScrollBar* ScrollBar1 = nullptr;
  QSplitter *Splitter1 = nullptr, *Splitter2 = nullptr, *PaneSplitter = nullptr;
  QListWidget* ElementListBox = nullptr;
  QWidget* PathPanel = nullptr;
  QLabel *IndexLabel = nullptr, *UserLabel = nullptr, *PositLabel = nullptr, *SlotLabel = nullptr,
         *PathLabel = nullptr;
  QWidget* ButtonPanel = nullptr;
  QPushButton *List = nullptr, *Go = nullptr, *Browse = nullptr, *Accept = nullptr, *Add = nullptr,
              *Rename = nullptr, *Insert = nullptr;
  QMenu* PopupMenu1 = nullptr;
  // Panes.
  QPlainTextEdit* TranslationMemo = nullptr;
  QTextEdit* TextEdit = nullptr;
  TWeb* HTMLView = nullptr;
  QLabel* ImageView = nullptr;
  QWidget* OLEView = nullptr;
  QLabel* OLELabel = nullptr;
  QVideoWidget* VideoView = nullptr;
  TCategoryEditor* CategoryEditor = nullptr;
  TTasklistEditor* TasklistEditor = nullptr;
  // The template registry's pane: the template shown as an element.
  ITemplateView* TemplateView = nullptr;
  std::unique_ptr<TMediaDevice> MediaPlayer1;
  QWidget* ReplaceDialog1 = nullptr;
  QLineEdit *ReplaceFindEdit = nullptr, *ReplaceWithEdit = nullptr;
  QCheckBox *ReplaceMatchCase = nullptr, *ReplaceDownBox = nullptr;
  TTextSearchDlg* FindDialog = nullptr;
  QLineEdit* FindEdit = nullptr;  // the find dialog's text
  // A menu item of PopupMenu1 by its object name (null when absent).
  QAction* MenuItem(const char* name) const;

  // Whether the web pane is built (tests without web views switch it off).
  static bool UseWebPane;

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void BuildControls();
  void BuildMenu();
  void ApplyAccess();
  void Arrange();
  // The combo panel is as high as the name box's font in points + 26.
  void FitComboPanel();
  void ReleasePlace();
  void FormClose();
  void OpenFindDialog(int kind);
  // Closes the search dialog before the window shows something else.
  void CloseSearchDialog();
  bool closing_ = false;
};

