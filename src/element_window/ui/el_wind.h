#pragma once
// TElWind: the element window. Shows one element of the open collection as its component controls,
// with the learning pages at the bottom and the navigation bar on top. The decisions live in
// TElWindCore; a private view object of this window carries them out on screen (IElWindView).
#include <QMainWindow>
#include <QPoint>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "element_window/articles.h"
#include "element_window/element_window_core.h"
#include "element_window/image_crop.h"
#include "foundation/text_lists.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QDialog;
class QEvent;
class QPushButton;
class QRubberBand;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QToolBar;
class QToolButton;
class TComponentHost;
class TDatabase;
struct TReference;

// The HTML component control's flag (web_control.h): set while it waits for its page; the element window
// does not change the element meanwhile without asking.
extern bool HTMLLoading;

class TElWind : public QMainWindow {
  Q_OBJECT
 public:
  explicit TElWind(TDatabase& db, QWidget* parent = nullptr) : TElWind(db, parent, false) {}
  ~TElWind() override;

  TElWindCore& Core();
  TComponentHost& Components();
  std::int32_t ElementNo() const;

  void NewElement(std::int32_t element, int mode, std::int32_t previous);
  void GoToElement(std::int32_t element);
  void ActivateElement(bool resetMode);
  void DeactivateElement();
  // The window's own virtual operations: the template window (TTemplateElWind) makes them refer to the
  // template member it shows. The type is 0 topic, 1 item, 2 task (3 without an element).
  virtual std::int32_t GetElementType();
  virtual void SaveElement();
  // Writes the component data after a text from an editor was stored (the template window keeps its
  // edits for its own save).
  virtual void KeepStoredText();
  virtual void SetElementType(std::uint8_t type, bool ask);
  virtual void UpdateTemplateMenu();
  void FreeElement();
  // No element's components are loaded: drawing ends (the canvas cursor is the default again) and
  // the deactivation lock is released.
  void ResetLoadedElement();
  void InvalidateComponents(bool forget);
  void ReloadElement();
  // Full access only: copies the component data of source to target and shows target.
  void CopyComponents(std::int32_t source, std::int32_t target, int mode);
  // Shows the element and adds an image component showing the picture member (an operation over a set
  // counts it as a change). Full access only.
  bool InsertPictureComponent(std::int32_t element, std::int32_t member);
  // Deletes the shown element with its branch through the contents window (asking with confirm); the
  // window then shows the element's successor. Full access only.
  void DeleteElement(bool confirm);
  // The task manager's delete: asks only about an element that is not empty; true when it went.
  bool ConfirmAndDeleteElement(std::int32_t element, bool checkEmpty);
  // The delete commands: DeleteElement(true), then back to the learning that was interrupted.
  void DeleteCurrentElement();
  // Converts between the window's outer rectangle and the one window layouts store (sign -1 or +1).
  void SaveWindowCoordinates(int& top, int sign, int& height);
  void ApplyUserLevel();
  // The main window's element shortcuts (and its rename item with Alt+R) work only while this window is
  // active: off when it is left, on again when an element is activated.
  void EnableElementShortcuts(bool on);
  // The collection closed: the window drops its element and learning, and its title.
  void CollectionClosed();
  // The template's source view on or off: the shown element is saved and loaded again.
  void SetViewSource(bool on);
  // The Learn button: outstanding material, then new material, then the final drill.
  void LearnClick();

  // What the shell listens to.
  std::function<void()> OnQuit;                        // TElWind.QuitProgram
  std::function<void(std::int32_t)> OnElementShown;    // the contents window follows
  std::function<void()> OnRepetitionCommitted;         // the statistics window refreshes
  std::function<bool()> MainWindowVisible;             // while hidden, ShowNavigation takes its menus
  std::function<void()> OnGiveMainMenu;                // the main window's menu moves into this window
  // A main-window menu item (a menu gives its own item) by name; nullptr where there is none.
  std::function<QAction*(const std::string& name)> MainMenuItem;
  // More of the shell's side (all optional).
  std::function<void(std::int32_t)> OnShowElementData;  // the element data window shows the element
  std::function<void()> OnRefreshStatistics;            // the statistics window shows the preview
  std::function<void(const TElementInfo&)> OnShowTopicRepetitionData;  // the element data window too
  std::function<void()> OnLeechManager;                 // opens the leech manager
  std::function<void()> OnHistoryBrowser;               // opens the history browser
  std::function<void(bool select)> OnOpenContents;      // shows the contents window
  std::function<void()> OnPushContentsLayout;           // "Contents" goes on the layout stack
  std::function<void()> OnApplyDefaultLayout;           // the collection's default layout
  std::function<void()> OnUpdateContextMenuShortcuts;   // Alt+F10 follows the window in front
  // The main window's feedback text after a passing (true) or failing grade.
  std::function<std::string(bool passed)> FeedbackText;
  // The main window plays a member of the sound registry (the grade sounds); 0 plays nothing.
  std::function<void(std::int32_t member)> OnPlaySoundMember;
  // Closes the main window's own player (when a component's player starts).
  std::function<void()> OnCloseMainPlayer;
  // TKRMain.SetElementTitle: stores the title and renews every window that shows it.
  std::function<void(std::int32_t element, const std::string& title)> OnSetElementTitle;
  // The main window's stopwatch shows the repetition's time (running or stopped).
  std::function<void(bool running)> OnRepetitionStopwatch;
  // The main window's source button mirrors the source view.
  std::function<void(bool on)> OnSourceViewChanged;
  // The system beep (tests count it).
  std::function<void()> OnBeep;
  void Beep();

  // The menus and buttons of references, new articles and mail (once, at creation).
  void InstallArticleCommands();

  // ---- references (el_wind_references.cpp) ----
  void CreateReferenceMenu(QMenu* parent);
  // Alt+Q: the label chosen from a list; the labels "Title", "Author", "Date", "Source", "E-mail",
  // "Link" and "Comment" mark the selection of the edited page and enter the page's reference block.
  void MISelectReferenceClick();
  void SetReferenceField(const std::string& label);
  std::string GetReferenceTag(int compNo);
  std::string GetFirstReferenceTag();
  void UpdateReferenceButtonHint();
  // The current reference tag ("#Label: value" lines as HTML): the shown element's reference data that
  // text extracts carry and the reference button shows. Read from its texts on demand, replaced by the
  // last label block written or the last text extract's line, forgotten when another element is shown.
  std::string CurrentReferenceTag;
  // The current tag; when empty it is read from component compNo, or with 0 from the first text that
  // has one.
  const std::string& CurrentReference(int compNo = 0);
  std::string GetCitation();
  std::string GetReferenceText();
  void MIShowCitationClick();
  void MIInsertCitationClick();
  void MIShowReferenceClick();
  void MICopyReferenceClick();

  // ---- new articles and task elements (el_wind_articles.cpp, el_wind_tasks.cpp) ----
  void CreateArticleCommands(QMenu* parent);
  // A new topic (or task) holding the clipboard's article; 0 when none was made.
  std::int32_t AddNewTextTopic(std::uint8_t type, std::uint8_t branch);
  // Ctrl+Alt+N: a new topic from the clipboard, due tomorrow. Full access only.
  void PasteArticleClick();
  std::int32_t AddArticleFromClipboard(std::uint8_t type, std::uint8_t branch);
  std::int32_t AppendArticleElement(std::uint8_t branch, std::uint8_t type);
  // 11 article, 12 article with picture, 14 video page.
  void ApplyBuiltInLayout(std::uint8_t n);
  bool ArticleLayoutNeeded(std::uint8_t layout);
  void EnsureArticleLayout(std::uint8_t layout, bool repeat);
  void ApplyLayoutByType(std::uint8_t layout, bool templateFirst);
  std::int32_t AddHTMLPage(const std::string& html, std::uint8_t branch, bool commitFlag, std::uint8_t layout);
  std::string GetArticleText();
  // mode 0 the HTML given, 1 a file the user chooses; true when the element was completed. appended
  // receives the element this call made (0 when none), so that a caller removes no other element.
  bool ImportHTMLTopic(std::uint8_t mode, std::uint8_t branch, const std::string& html, std::uint8_t type,
                       std::int32_t* appended = nullptr);
  bool ImportHTMLFile(std::uint8_t branch, std::uint8_t type, std::int32_t* appended = nullptr);
  void AddHTMLTopic(const std::string& html, std::uint8_t type, std::uint8_t branch);
  bool CanAddTaskElements();
  // A new task element in the current task list; false (element 0, nothing added) when none was made.
  bool AddTaskElement(std::int32_t& element, std::int32_t& task, const std::string& description, double time,
                      double value);
  // The same with the parameters dialog; cancelled when the user closed it without OK.
  bool AddElementWithParameters(std::int32_t& element, std::int32_t& task, bool& cancelled);
  bool DismissTask(std::int32_t element);
  // The element parameters dialog of a new task (EditElementParameters unless set); tests answer it.
  std::function<bool(std::int32_t element)> ParametersDialog;
  bool RunParametersDialog(std::int32_t element);

  // ---- mailing (el_wind_mail.cpp) ----
  void CreateMailMenu(QMenu* parent);
  void SendElementMail(int form);
  // The element as an HTML page attached to a mail.
  void MailElementAsHTML();
  void MailButtonClick() { SendElementMail(0); }
  // The element's texts of a mail form, without video markup.
  std::string GetMailTexts(int form);
  void CollectAttachments(std::vector<std::string>& files, std::vector<std::string>& names);
  // Deletes the working files the last collection of attachments wrote, and only those.
  void DeleteTemporaryMailFiles();
  // The mailed fragment marked: read-point, style, the addressee and the FAQ texts behind it.
  void MarkMailedFragment(int compNo, std::int32_t element);
  // The element's title from a mailed text's headers.
  void MakeEMailTag(int compNo);
  int FindVideoComponent();
  std::string VideoMailText(int compNo);

  // ---- video fragments (el_wind_video.cpp) ----
  // The positions set on a shown video page go into its markup; its marked fragments are kept.
  void RegisterVideoExtracts(int compNo);
  // The element's video player page has its own prompt open: the next repetition waits for it.
  bool VideoPromptOpen();
  std::vector<TVideoFragment> VideoFragments;
  bool CreatingVideoFragments = false;
  // ---- video fragments as child topics, styled mail marks, the FAQ form (el_wind_video.cpp, el_wind_mail.cpp) ----
  // Every listed fragment (at most 255) becomes a child topic playing it; the list then empties.
  void CreateVideoFragments();
  // A child topic whose video component compNo plays start..stop (seconds); 0 when none stays.
  std::int32_t ExtractVideoFragment(int compNo, const std::string& id, const std::string& title, double start,
                                    double stop);
  // The main window's Extract: the edited text, else the video page's fragments, else the picture.
  void ExtractCurrent();
  void InstallVideoCommands();
  // The selection replaced by a plain text, which stays selected and, in rich texts and pages, shows
  // processed-text style (0: none). False when the component took no text.
  bool ReplaceSelection(int compNo, const std::string& text, int style);
  // The shell's answer form: the question (in and out) and the mail's reference; returns the answer.
  // The FAQ mail form stays disabled while none is set.
  using TFAQDialog = std::function<std::string(std::string& question, TReference& reference)>;
  void SetFAQDialog(TFAQDialog dialog);
  TFAQDialog FAQDialog;

  // ---- learning ----
  void StartLearning(int sequence);
  void ShowAnswerClick();
  // NullClick .. BrightClick.
  void GradeClick(int grade);
  void NextRepetitionClick();
  void StopButtonClick();
  void ShowAnswerCancelClick();
  void CancelAtGradeClick();
  void RepetitionCancelClick();
  void GradeComboChange(int index);
  // A double click on the outcome's date shows the repetition history, on its priority edits the priority.
  void DatePanelDblClick();
  void PriorityPanelDblClick();
  void CommitClick();
  void ResetButtonClick();
  void DismissClick();
  void StartTestRepetition();
  // The caption of the bottom notebook's shown page.
  std::string ActivePage() const;

  // ---- multiple-choice tests ----
  // A click on a choice of the test: a wrong one fails (2), the last correct one chosen passes (4).
  // False when the component is no test choice or the element is past its question.
  bool EvaluateMultipleChoice(int compNo);
  // The test's grade: the outcome (or only the feedback on the page "Display") and the choices framed.
  void GradeByTest(int grade);
  // The component's test role: 0 none, 1 a wrong choice, 2 the correct choice.
  void SetTestElement(int compNo, std::uint8_t value);
  void UpdateTestMenuCaption(int compNo);

  // ---- new elements ----
  // Full access only: a new element of the type (0 topic, 1 item, 2 task) under the branch kind's
  // category, its node shown in the contents tree, the element shown in editing; 0 when none.
  std::int32_t AppendElement(std::uint8_t type, std::uint8_t branch, bool commitFlag, bool applyTemplate);
  std::int32_t AppendNewElement(std::uint8_t type, bool commitFlag);
  // The AddNew button: a new item of the learner's own, at 13 % priority.
  void AddNewClick();
  // The title follows the element's texts while it is automatic, else its title component.
  void AdjustTitle();
  // True while AdjustTitle gives the element the title of its title component.
  bool AdjustingTitle() const { return adjustingTitle_; }
  void SetElementTitle(const std::string& title);

  // ---- navigation ----
  void BackButtonClick();
  void ForwardButtonClick();
  void HistoryButtonClick();
  // A navigation bar button (any other sender moves nowhere); the menu items bound to the same targets.
  void NavigationButtonClick(QToolButton* sender);
  void FirstElement1Click() { NavigationButtonClick(HomeB); }
  void LastElement1Click() { NavigationButtonClick(EndB); }
  void HomeBClick() { NavigationButtonClick(HomeB); }
  void EndBClick() { NavigationButtonClick(EndB); }
  void ExecuteEscProcedure();
  // HTML components that browsed away from their own document step back first; true when one did.
  bool GoBackInWebPages();
  void OpenContents(bool select);
  void MIBrowseBranchClick();
  void MIMoveElementClick();
  void ShowNavigation();
  void HideNavigation();
  void UpdateHistoryButtons(bool back, bool forward);
  void UpdateDisplayButtons();
  // Random learning (true) or a random test (false); F11 steps to the next element of the set.
  void StartBrowserLearning(bool random);
  void GoToNextBrowserItem();

  // ---- window ----
  void ActivateWindow();
  void SetDefaultFocus();
  void FocusPageButton();
  // A rich text box took the focus: a shown one hands it to the page's button.
  void RichEditEnter(int compNo);
  // A component control (not the scroll box itself) has the keyboard focus.
  bool ComponentHasFocus() const;
  void QuitProgram();
  // Painting lock: the outermost caller takes it; changed tells whether this call did.
  bool LockWindowPainting(bool lock);
  void ToggleWindowPainting(bool changed);
  bool PaintingLock() const { return paintingLock_; }
  // Posts the private message WM_USER + n to the window (always posted, never sent).
  void PostMessageToSelf(int n, std::intptr_t wParam, std::intptr_t lParam);
  // FormKeyDown: the window's keys; true when the key was used.
  bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
  // Keys typed into the HTML page of component compNo while it is edited. HTMLPageShortcut comes before
  // the window's shortcuts may take the key; HTMLPageKeyDown gets the keys they left to the page and
  // tells whether the window used it.
  void HTMLPageShortcut(int compNo, int key, Qt::KeyboardModifiers modifiers);
  bool HTMLPageKeyDown(int compNo, int key, Qt::KeyboardModifiers modifiers);

  // ---- components ----
  // The component pop-up menu (also the element menu's "Component" submenu).
  QMenu* ComponentMenu = nullptr;
  // Full access only: makes the component current and pops the component menu up at (x, y) of the
  // canvas; 0, 0 stands for the component's left and top.
  void OpenComponentMenu(int compNo, int x, int y);
  // A player pane's menu: from the middle user level on, at any access, the pane's component becomes
  // current and the component menu pops up at (x, y) of the canvas; below full access the commands that
  // change the component are disabled.
  void PopupPlayerMenu(int compNo, int x, int y);
  // The component menu buttons of the Format and Compose toolbars: the menu of the current component
  // drops below the button; an element without components shows at the mouse how to add some.
  void DropComponentMenu(QWidget* button);
  // An address holding one of the collection's link keys: its effects are posted to the window, so
  // that they run after the click. True when the address held a key.
  bool ProcessInternalHyperlink(const std::string& address);
  // The colour dialog (0x00BBGGRR; false when cancelled) and the display-time dialog the components
  // ask through; the window keeps the shown element in place while they are open. Tests replace them.
  std::function<bool(std::int32_t& color)> ColorDialog;
  std::function<std::uint8_t(std::uint8_t flags, const std::string& caption)> DisplayTimeDialog;
  // The font dialog of the font commands (false when cancelled), under the same guard.
  std::function<bool(struct TFont& font)> FontDialog;

  // ---- element commands (el_wind_commands.cpp) ----
  // The learning commands' items with their keys, and the element commands' items.
  void CreateCommandMenus(QMenu* learning);
  void UpdateCommandMenus();
  // A new last child of the shown element with its components, priority and title ("Duplicate: ").
  // Full access only; the duplicate is shown. 0 when none was made.
  std::int32_t MIDuplicateClick();
  // Alt+T: the title from the element's texts or typed in the title editor.
  void MITitleClick();
  void ChooseTitle();
  // The element parameters dialog over the shown element; true on OK.
  bool EditElementParameters();
  // The title editor of this window (null while none is open).
  class TTitleEdit* TitleEditor() const;
  void ShowTitleEditor(std::int32_t element, const std::string& title);
  bool CloseTitleEditor();
  // The caption flashes: each flash inverts it, then the next waits the pause (50 ms fast, else 90 ms).
  void FlashWindowTimes(int times, bool fast);
  // The flashes of a grade: quicker after a passing grade than after a failing one.
  void FlashFeedback(int count);
  // The contents window runs its branch command; false leaves it to the core's stand-in.
  bool RunBranchCommand(std::int32_t branch, const std::string& verb);
  // The priority dialog over the shown element; true on OK.
  bool EditPriority(std::int32_t element);
  // The repetition history window (the shell may replace it).
  std::function<void(std::int32_t element)> OnShowRepetitionHistory;

  // ---- an element carried to another collection (el_wind_transfer.cpp) ----
  // The shell's collection chooser over the transfer targets (empty: none chosen) and its opening of
  // a collection (false when it did not open). Without them the transfer command stays disabled.
  std::function<std::string()> OnChooseTransferTarget;
  std::function<bool(const std::string& path)> OnOpenCollection;
  void MITransferElementClick();

  // ---- the Template submenu (el_wind_template_menu.cpp) ----
  void CreateTemplateMenu(QMenu* parent);
  void MIFlagsClick();
  void ToggleTemplateFlag(std::uint8_t bit);
  // A template whose type differs from the element's asks which type to keep; false: cancelled.
  bool ConfirmTemplateType(std::int32_t templ);
  // Template 0 detaches; mode 0 imposes the template and keeps it attached, 1 attaches, 3 adds its
  // components to the element's own. False only when the user cancelled the type question.
  bool LoadTemplate(std::int32_t templ, int mode);
  // The element's own data are shown again without a template.
  void DetachTemplate();
  // The merge step of LoadTemplate (modes as there) on the saved element.
  void UseTemplate(std::int32_t templ, int mode);
  // With a template: "What do you want to change?"; false when all elements using it are to change.
  bool AskTemplateChangeScope();
  void ImposeTemplate(bool confirm, bool askDetach);
  void PasteTemplateFromClipboard();

  // ---- the picture extract and picture templates (el_wind_pictures.cpp) ----
  bool ExportImageFile(int compNo, std::uint8_t format, const std::string& target);
  // Alt+X: the element duplicated with a clone of the picture to trim; Esc marks the source picture.
  void ExtractImagePortion();
  bool ImageExtractPending() const { return extract_.source != 0; }
  void FinishImageExtract();
  // Leaving the element while a picture is zoomed gives up a pending extract: the source stays unmarked.
  void DropImageExtract();
  bool ConvertImageFileTo(int compNo, std::uint8_t format, const std::string& file);
  // mrYes (the template becomes the picture template found), mrNo, or mrCancel.
  int AskPictureTemplate(std::int32_t element, std::int32_t& templ, bool checkImage);
  int MatchPictureTemplate();

  // ---- arranging components with mouse and keyboard (el_wind_arranging.cpp) ----
  // The main window's current component type (the Compose toolbar); unset, a dropped tool's own type.
  std::function<std::uint8_t()> CurrentComponentType;
  bool DrawingMode = false;
  QPoint DrawStart, DrawEnd;
  std::uint8_t DrawType = 0;
  QRubberBand* Shadow = nullptr;
  void SetDrawingMode(bool on);
  // The component tool dropped at a canvas point: drawing starts there.
  void StartDrawing(const QPoint& at, std::uint8_t type);
  void TrackDrawing(int x, int y);
  // The drawing band's own mouse events (band coordinates), moved onto the canvas.
  void ShadowMouseMove(Qt::KeyboardModifiers shift, int x, int y);
  bool ShadowMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
  // (x1, y1) the start, (x2, y2) the end of the drag.
  void CreateDrawnComponent(std::uint8_t type, int x1, int y2, int x2, int y1);
  bool DropFromClipbox(const std::string& payload, const QPoint& at);
  // Every component being dragged moves by one pixel (Ctrl+Alt+arrows).
  void NudgeDraggedComponents(int dx, int dy);
  void DragUpClick() { NudgeDraggedComponents(0, -1); }
  void DragDownClick() { NudgeDraggedComponents(0, 1); }
  void DragLeftClick() { NudgeDraggedComponents(-1, 0); }
  void DragRightClick() { NudgeDraggedComponents(1, 0); }
  bool AltClickComponent(int compNo);
  void ComponentMouseEnter(int compNo);
  // The window's part of a press on a component or on the canvas; true when it took the press.
  bool ComponentMouseDown(int compNo, Qt::MouseButton button, int y, int x, Qt::KeyboardModifiers shift);
  bool CanvasMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift);
  bool ComponentCtrlClick(int compNo);
  void BeginComponentDrag(int compNo);
  void BeginElementDrag();
  // The current component handed to the main window's component clip box (false: the box refused it).
  // Without the hook the command stays disabled.
  std::function<bool(const class QMimeData& data)> OnMoveToClipBox;
  void MIMoveToCompClipBoxClick();
  // The Mode menu: every component into editing (Ctrl+E) or dragging, full access only.
  void MIEditingmodeClick();
  void MIDraggingmodeClick();
  // Alt held at full access: editing -> dragging, display -> editing, any other mode -> display.
  bool ToggleElementMode(Qt::KeyboardModifiers shift);
  // Starts a drag out of the window with the data (a QDrag unless replaced; tests replace it).
  std::function<void(class QMimeData* data)> StartDrag;
  void ShowMousePosition(int x, int y);
  // The drag data of a component: its record, size and element.
  class QMimeData* ComponentDragData(int compNo);

  // ---- element data on the clipboard (el_wind_clipboard.cpp) ----
  std::string ElementToText();
  void CopyElementTextToClipboard();
  void CopyElementTexts(bool questionAnswer);
  void GetTexts(std::vector<std::string>& lines, bool questionAnswer);
  void GetTextsAsString(std::string& text);
  // Element text into the shown element (read into a scratch record first); false when it failed.
  bool ReadElementText(const std::string& text);
  void PasteElementData();
  void PasteAsNewItem();
  // Ctrl+V, Shift+Insert, WM_ELWIND_PASTE: by what the clipboard holds.
  void PasteFromClipboard(int compNo);
  // The component menu's Paste: the dispatcher above for the current component.
  void MIComponentPasteClick();
  // Ctrl+A anywhere in the window: the whole text of the current rich or HTML component.
  void InvSelectAll1Click();
  // Enables the Copy submenu's items and gives Ctrl+C to the first enabled of them.
  void MICopyTextsClick();
  void MICopyComponentClick();

  // ---- text search, hyperlinks and sources (el_wind_search.cpp, el_wind_sources.cpp) ----
  // The find dialog (made when first needed).
  class TTextSearchDlg* TextSearchDlg = nullptr;
  class TTextSearchDlg& SearchDialog();
  // F3: a string searched in the current component.
  void MISearchTextClick();
  // Text and RTF: the find dialog; HTML: the next marked hit, else the find dialog. True when a hit
  // was found at once.
  bool StartTextSearch(int compNo, bool noFindNext);
  bool FindNextInHTML(int compNo, bool noFindNext);
  // The find dialog's Find button.
  void TextSearchDlgFind();
  void SearchPopupPopup();
  // The search button and its menu: the main window's collection search and its lexicon.
  void MISearchSubstringClick();
  void MISearchLexiconClick();
  std::function<void()> OnSearchSubstring;
  std::function<void()> OnSearchLexicon;
  // The Find button: the search from the current component on.
  void FindBtnClick();
  int SearchedComponent = 0;
  bool TextSearchRunning = false;
  // The element's hyperlink button (Shift+Ctrl clears the hyperlink).
  void HyperlinkBtnClick(Qt::KeyboardModifiers modifiers);
  // A component's hyperlink to an element (0 none), stored; SetHyperlink shows element first.
  void StoreHyperlink(int compNo, std::int32_t target);
  void SetHyperlink(std::int32_t element, int compNo, std::int32_t target);
  void MIHyperlinkNumberClick();
  // Ctrl+K: the hyperlink chosen in the contents window.
  void MIHyperlinkClick();
  void MIDeleteHyperlinkClick();
  // Links in pages: to a typed web address, to an element number.
  void MILinkToURLClick();
  void MILinkToElementNoClick();
  // Ctrl+Shift+F6: the source of a Text, RTF or HTML component viewed and edited as text.
  bool CanViewSource();
  void MIViewSourceClick();
  // The selected text (or the first text of the element), edited by the user, handed to the web search tools.
  void MIWebSearchClick();
  // The collection's own search, for a search tool that searches the collection.
  std::function<void(const std::string& text)> OnSearchCollectionText;
  // F6: the codes of an RTF text filtered by the chosen options.
  void MIFilterClick();
  // F6: the filter is requested by a posted message, so that requests piling up run it once.
  void InvFilterClick();
  void FilterRTFComponent(int compNo);
  void FilterArticle(int compNo);
  void FilterHTMLComponent(int compNo, bool selectionOnly);
  // The Format toolbar under the navigation bar.
  class TFormatBar* FormatBar = nullptr;
  // Lines up the components being edited or dragged through the alignment dialog.
  void ShowAlignDialog();
  void ComponentOrder1Click();
  void MISelectionLinkClick();
  void MILinkRegistryFontClick();
  void MILinkExternalClick();
  // ---- language commands (el_wind_language.cpp) ----
  // The translation window over a text component (Ctrl+click, the component menu): only with a
  // translation registry, shown with the window's deactivation held; false when it did not open.
  bool OpenTranslationDialog(int compNo);
  // The pane itself, over a shown Text, Spell, Sound or RTF component; false when it did not open (a
  // component being edited or dragged keeps its click).
  bool ShowInstantTranslation(int compNo);
  void InstantTranslationClick();
  void InstantTranscriptionClick();
  // The buttons follow the language settings.
  void UpdateInstantButtons();
  // Ctrl+Alt+Q: the selected word and its transcription added to the phonetic twins.
  void MIAddPronunciationClick();
  // F7: the spell check of the current component.
  void MISpellCheckClick();
  // Links in pages: to a file, to an element picked in the contents, to a text member.
  void LinkToHTMLFileClick();
  void MIInsertElementLinkClick();
  void MILinkToTextRegistryClick();

  // ---- templates and template files (el_wind_templates.cpp) ----
  // Asks for a name (the element's title proposed) and saves the element as that template; the
  // member, 0 when nothing was saved.
  std::int32_t SaveAsNamedTemplate(bool withObjects);
  // Saves the element, stores its components as the template name and attaches the template.
  std::int32_t SaveNamedTemplate(const std::string& name, bool withObjects);
  void MISaveAsTemplateClick() { SaveAsNamedTemplate(false); }
  void Savewithobjects1Click() { SaveAsNamedTemplate(true); }
  // A new named template becomes the current category's default for the element's type.
  void UseTemplateAsDefault();
  // The components into a ".TPL" file; false when the user cancelled the file dialog or the write failed.
  bool SaveToFile();
  void MISaveToFileClick() { SaveToFile(); }
  // The components of a chosen ".TPL" file replace the shown element's.
  void LoadTemplateFromFile();
  void MILoadTemplateFromFileClick() { LoadTemplateFromFile(); }
  bool LoadTemplateFile(const std::string& fileName);
  // The template registry as a chooser for the shown element (the Format bar's Load template).
  void ChooseTemplate();
  // The menu's chooser, from the Middle user level on and with templates to choose: apply (replace:
  // link kind 0, else 1) a template.
  void LinkTemplateFromRegistry(bool replace);
  void MIApplyTemplateClick() { LinkTemplateFromRegistry(false); }
  void MIAddTemplateClick();
  // The first question text and the first answer text change places.
  // The first question text and the first answer text change places (full access only).
  void SwapQuestionAnswer();
  void MISwapClick() { SwapQuestionAnswer(); }
  // The main window's save dialog of template files, shared by this window and the template window: the
  // chosen file, empty when cancelled. Without it nothing can be saved to a file.
  static std::function<std::string()> OnChooseTemplateFileToSave;
  // TKRMain.AskElementNumber: an element number asked with start preset; 0 when cancelled or refused
  // (a deleted element). Without it the commands that ask for an element number do nothing.
  static std::function<std::int32_t(std::int32_t start)> OnAskElementNumber;

  // ---- media (el_wind_media.cpp) ----
  // Runs a modal dialog of this window (exec); tests answer it directly.
  std::function<int(QDialog& dialog)> RunDialog;
  // Picks an outside file to open (tests answer it); empty when cancelled.
  std::function<std::string(const std::string& caption)> ChooseOpenFile;
  void MIExtractClick();
  // Link > Link member: the chooser of the component's registry.
  void MILinkMemberClick();
  void MIFramesClick();
  void MIEditHitAreaClick();
  void MIScaleImageClick();
  // The scaling dialog's preview takes the current image component's place on the canvas: the
  // component's control is hidden, the preview shows in its box and size mode, opaque.
  void PrepareScaledImage(class TImageView* preview);
  // OLE components: a document chosen on disk becomes the component's object; its properties.
  void MIInsertOLEClick();
  void MIOLEPropertiesClick();
  // Shapes and lines: the brush of an Ellipse, Rect or RRect ("Wrong element type" for others), the
  // pen width of a line; both stored and redrawn.
  void SetBrushStyle(int compNo, std::uint8_t style);
  void SetLineWidth(int compNo, std::uint8_t width);
  void UpdateLineObject(int compNo);
  // The player pane of a Sound or Video component (null for others or without a control).
  class TPlayerForm* GetPlayer(int compNo) const;
  bool HasOpenPlayer(int compNo) const;
  // The player plays, records or seeks ("IsBusy called on non-player device" for other types).
  bool IsBusy(int compNo) const;
  void GetExtract(int compNo, std::int32_t& start, std::int32_t& end) const;
  // Opens the players of every Sound and Video component with a member (not while players are
  // blocked), each with its range. It returns at once: each player loads its media in the background.
  void OpenPlayerDevices();
  // Closes the element's other players that hold the file.
  void CloseSameFilePlayers(const class TMediaDevice& player, const std::string& file);
  // The element's sounds and videos that play in the present mode, one after another.
  // The one-shot autoplay after an element is shown: only when the element autoplays.
  void AutoplayTimerTimer();
  // Ctrl+F10: the autoplay sequence again, whether or not the element autoplays.
  void MIRepleatAutoPlayClick();
  // 4 (Good) when the point lies in the hit area of the tested image, else 2.
  int HitAreaGrade(int x, int y) const;
  std::vector<TPoint> HitArea;

  // ---- image components: size modes, crop window and zoom (el_wind_images.cpp) ----
  // 0 normal, 1 fill, 2 proportional.
  void SetImageSizeMode(int compNo, std::uint8_t mode);
  // The crop window in percent; false (with a message for other types) when compNo is no image.
  bool GetImageCrop(int compNo, double& left, double& top, double& right, double& bottom);
  void SetImageCrop(int compNo, double left, double top, double right, double bottom);
  void ComposeImageCrop(int compNo, double pL, double pT, double pR, double pB);
  void ResetFullCrops();
  bool Unzoom(int compNo);
  void StartZoom();
  // Esc in zoom mode: the trim choice, then the zoom ends.
  void EndZoom();
  bool AskTrimOption(int compNo);
  void CropImage(int compNo);
  void UpdatePictureHint(int compNo, int x, int y);
  void ResetPictureHint();
  void SetComponentMarker(int compNo, int marker);
  void MarkTestComponent(int compNo);
  bool PointInImage(int x, int y, int compNo);
  int FirstImageComponent();
  bool HasImage(bool needsMember);
  // The component number of the image in zoom mode; 0 when none.
  int ZoomedImage = 0;
  void MIZoomClick() { StartZoom(); }
  void MIUnzoomClick();
  void MICropClick();
  void MIZoomOptionsClick();
  void MISwitchImageSizeClick();
  // The picture's mouse gestures (zoom mode) and hint; true when the event was used.
  bool ImageMouse(int compNo, QEvent* event);

  // ---- picture files, pasted and background pictures (el_wind_pictures.cpp) ----
  // format: 0 BMP, 1 GIF, 2 JPG, 5 PNG.
  bool ConvertImage(int compNo, std::uint8_t format, bool ask);
  void CloneImage(const std::string& name, bool quiet);
  void MICloneClick() { CloneImage("cloned", false); }
  void MICompressImageClick();
  void MISendPictureClick();
  void MIUseAsAboutBoxClick();
  void MIUseOnDesktopClick();
  void WindowsDesktop1Click();
  // Clipboard pictures: into an image component (new or chosen) or into the current HTML component.
  void PasteImage(int compNo);
  void PasteImageToElement(int compNo, const std::string& file, bool newComponent, const std::string& title);
  void PasteImageToHTML(int compNo, const std::string& file);
  void ImportImageFile(int compNo, const std::string& file, const std::string& title);
  // The file into the first image component without a picture, else into a new one at the bounds; the
  // file is deleted. The component number, 0 when none could be made.
  int AddImageFromFile(const std::string& file, const std::string& title, int left, int top, int width, int height);
  void SetBackgroundImage(std::int32_t oldMember, std::int32_t newMember);
  void LoadBackgroundImage();
  void MIImportBackgroundClick();
  void SetBackgroundStyle(std::uint8_t style);
  void MIBckgDeleteClick();
  // The image registry as a chooser for the element's background.
  void MILinkBackgroundClick();
  // Registry links written into the current HTML component: a picture of the image registry shown in
  // the page, a script of the script registry run from a link.
  void MILinkImageClick();
  void MIInsertRegistryScriptLinkClick();
  void InsertImageLink(int compNo, std::int32_t imageMember);
  // ---- component files (el_wind_files.cpp) ----
  // The file handed to an outside program (toPrimary: a file only in secondary storage is copied into
  // the collection first); texts are written to working files. False without one.
  bool GetComponentFile(int compNo, bool toPrimary, std::string& path, std::string& name);
  std::string GetComponentFile(int compNo);
  // "Open" or "Edit" the current component's file in the desktop's program.
  void OpenComponentFile(const std::string& verb);
  void MIViewFileClick() { OpenComponentFile("Open"); }
  // A page's link pressed last opens outside (or is followed when it is the collection's own); without
  // one, the page's file is viewed.
  void MIOpenInNewWindowClick();
  void MIEditFileClick() { OpenComponentFile("Edit"); }
  void MISaveFileClick();
  void MIDeleteFileClick();
  void MICopyPathClick();
  std::int32_t ImportComponentFile(int compNo, bool link, bool download);
  // A member just imported for component n: linked to it, the other components of its registry read
  // theirs again, a sound or video shown with its player and played.
  void ShowImportedMember(int compNo, std::int32_t member);
  // A new member bound to a fresh filespace slot (HTML 1, script 7, stylesheet 8, OLE 15).
  bool AddNewSlot(std::uint8_t kind, std::int32_t& member);
  void EditScript(int compNo);
  void SetPlayButtonText(int compNo, const std::string& text);
  void SetStopButtonText(int compNo, const std::string& text);
  void MIPlayButtonTextClick();
  void MIStopButtonTextClick();
  void SetLineStyle(int compNo, std::uint8_t style);

  // ---- sound and video components (el_wind_sounds.cpp) ----
  // A wave sound on the clipboard into a sound component (new or chosen).
  void PasteSound(int compNo);
  void PasteSoundToElement(int compNo, const std::string& file, bool newComponent, const std::string& title);
  // False when nothing was imported (the pasted file is then kept).
  bool ImportSoundFile(int compNo, const std::string& file, const std::string& title);
  // 1 none, 2 buttons, 3 recorder, 4 slider.
  void SetPlayerPanel(int compNo, std::uint8_t panel);
  void MIContinuousPlayClick();
  void MIResetExtractClick();
  void StopAllPlayers();
  // The sound's text follows a newly linked sound member (asked when the user wrote his own).
  void AdjustLinkedSoundText(int compNo, std::int32_t newMember);
  // What the element starts on its own (force: the repeat command).
  void AutoPlay(bool force);
  // A sent mail recorded in the element's comment.
  void AddMailComment(const std::string& to, const std::string& subject, const std::string& text);
  // The desktop's wallpaper call; tests replace it. False when the desktop has no way to set it.
  std::function<bool(const std::string& file)> SetDesktopWallpaper;
  // The about box after its picture changed (the shell sets it).
  std::function<void()> OnShowAboutBox;
  // The main window's background window is made visible (a picture just made the background).
  std::function<void()> OnShowBackground;

  // ---- extracts and clozes (el_wind_extracts.cpp) ----
  // type: 0 topic, 2 task. The new element, 0 when none stays.
  std::int32_t ExtractSelection(std::uint8_t type, bool remember, bool schedule);
  std::int32_t ExecuteClozeDeletion(bool remember, bool schedule);
  std::int32_t ExtractHTMLSelection(int compNo, std::uint8_t type, bool remember, bool schedule);
  // The page's own stylesheets of HTML component n as <style> blocks for an extract's page; empty for a
  // page without them or with more than kExtractStylesheetLimit bytes of them (a linked sheet that does
  // not fit is left out).
  std::string SourceStylesheets(int n, const std::string& stored);
  static constexpr std::size_t kExtractStylesheetLimit = 256 * 1024;
  std::int32_t ExtractTextSelection(int compNo, std::uint8_t type, bool remember, bool schedule);
  std::int32_t GenerateClozeDeletion(int compNo, bool remember, bool schedule);
  std::int32_t GenerateHTMLClozeDeletion(int compNo, bool remember, bool schedule);
  // Alt+X: the text extract, or the picture extract of a current image without an edited text.
  void MIRememberExtractClick();
  void MIScheduleExtractClick() { ExtractSelection(0, true, true); }
  void MIQueueExtractionClick() { ExtractSelection(0, false, false); }
  void MIExtractTaskClick() { ExtractSelection(2, false, false); }
  void MIRememberClozeClick() { ExecuteClozeDeletion(true, false); }
  void MIScheduleClozeClick() { ExecuteClozeDeletion(true, true); }
  void MIQueueClozeClick() { ExecuteClozeDeletion(false, false); }
  // An answer component of the type below the question; its number, 0 when none was added.
  // With a copy: added to components edited in the collection (an item made without being shown).
  int AddAnswerComponent(int question, std::uint8_t type, class TComponentData* copy = nullptr);
  // Processed-text styles 1..8 on the selection: fonts in rich texts, backgrounds in pages.
  void SetProcessedFont(int compNo, int style);
  void SetProcessedBackColor(int compNo, int style);
  void ApplyParentCategoryTemplate(std::int32_t element, std::int32_t category);
  // The bottom notebook shows the page again (after a command passed through other elements).
  void RestorePage(const std::string& page);
  // The task list entry a task extract makes (time from its length); tests and the task manager see it.
  std::function<void(std::int32_t element, double time)> OnTaskExtracted;

  // ---- reading tools (el_wind_reading.cpp) ----
  void SetReadPointAtSelection();
  void SelectReadPoint();
  void MIClearReadPointClick();
  // Set when the user acts in a page: selecting the read-point then only focuses the page.
  bool KeepSelection = false;
  void MISplitArticleClick();
  // page: the whole page the part is stored as (the article's head around it); empty: the part alone.
  std::int32_t AutoExtract(int compNo, const std::string& part, const std::string& page = {});
  void MIDecomposeClick();
  void MIDismemberClick();
  // "Highlight" or "Ignore".
  void HighlightText(const std::string& name);
  void MILocateExtractsClick();
  void MIIncreasePriorityClick();
  void MIDecreasePriorityClick();
  // Done's part: the extracted texts leave the element's pages.
  void DeleteExtractedTexts();
  // Thousands of characters left after the read-point.
  double RemainingReadingAmount();
  void CreateReadingMenu();
  void UpdateReadingMenu();
  // Components the keys Q and A pass over: not a text, or a read-only page.
  bool IsNotEditableText(int compNo);
  // A, E, Q (full access): the first text of the answer side, every text, the first text of the question side.
  void EditFirst(char key);
  // Esc after the element's own steps: the main window's contents window, a browser or the collection's
  // default layout; true when one of them acted.
  std::function<bool()> OnEscapeToWindows;
  // Esc closes the workload window when it is open; true when it did.
  std::function<bool()> OnEscapeCloseWorkload;
  // A component of the element is about to be deleted: the main window's clipbox lets go of it.
  std::function<void(std::int32_t element, int compNo)> OnComponentDeleting;
  // The component numbers shown or taken away (the main window's number button follows).
  std::function<void(bool on)> OnComponentNumbersChanged;

  // ---- highlighter choice (el_wind_highlighter.cpp) ----
  // The Read toolbar's highlighter: the stylesheet class of a page, the highlighter font of rich text.
  void ChooseHighlighter();
  std::function<void()> OnChooseHighlightFont;  // the main window's highlighter font choice

  // ---- controls (object names as the window's form names them) ----
  QToolBar* NavigationBar = nullptr;
  QWidget* NavPanel = nullptr;
  QWidget* ButtonPanel = nullptr;
  QToolButton *BackButton = nullptr, *ForwardButton = nullptr, *HistoryButton = nullptr;
  QToolButton *HomeB = nullptr, *PElementB = nullptr, *ParentB = nullptr, *NElementB = nullptr, *EndB = nullptr;
  QToolButton *SynchButton = nullptr, *ContentsButton = nullptr, *SearchButton = nullptr;
  QToolButton *InstantTranslation = nullptr, *InstantTranscription = nullptr, *HyperlinkBtn = nullptr;
  QToolButton *PasteArticle = nullptr, *ExtractButton = nullptr, *ClozeButton = nullptr, *MailButton = nullptr;
  QToolButton* FindBtn = nullptr;
  QMenu* SearchPopup = nullptr;
  QMenu* ElementMenu = nullptr;
  QScrollArea* ScrollBox1 = nullptr;
  QStackedWidget* BottomNotebook = nullptr;
  QLabel* TopicStatus = nullptr;
  QPushButton *Learn = nullptr, *Commit = nullptr, *ResetButton = nullptr, *Dismiss = nullptr, *AddNew = nullptr;
  QPushButton *ShowAnswer = nullptr, *ShowAnswerCancel = nullptr;
  QPushButton *CancelAtGrade = nullptr, *Null = nullptr, *Bad = nullptr, *Fail = nullptr, *Pass = nullptr,
              *Good = nullptr, *Bright = nullptr;
  QPushButton *NextRepetition = nullptr, *StopButton = nullptr, *RepetitionCancel = nullptr;
  QComboBox* GradeCombo = nullptr;
  QLabel *DatePanel = nullptr, *PriorityPanel = nullptr;
  // The grade buttons by grade 0..5.
  QPushButton* GradeButton(int grade) const;

 protected:
  // secondary: an element window embedded elsewhere (the template window): it is not the program's
  // ElWind and does not answer the collection's questions about the shown element.
  TElWind(TDatabase& db, QWidget* parent, bool secondary);
  TComponentHost& Host() { return *host_; }
  TDatabase& Db() { return db_; }
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  bool adjustingTitle_ = false;
  class TView;
  friend class TView;
  void CreateNavigationBar();
  void UpdateNavigationBar();
  void ApplyUserLevelToNavigation();
  void EraseElementData();
  void UpdateClickPlayMenu(int compNo, std::uint8_t type);
  void CreateBottomNotebook();
  void CreateMenus();
  QWidget* CreatePage(const char* caption);
  void ShowPage(const std::string& page);
  void ShowRepetitionOutcome(bool item, int grade, const TRepetitionData& data, int topicInterval);
  void ShowRepetitionFeedback(int count);
  // The first flash now; the sound and the rest once the page is drawn (posted).
  void GiveRepetitionFeedback();
  // The beep or the sound of the grade, by the "Sound Mode" setting.
  void PlayGradeFeedback();
  void ClearOutcome();
  void HandlePrivateMessage(int n, std::intptr_t wParam, std::intptr_t lParam);
  void ChildRemoved(std::int32_t element);
  void OpenSlotFile(std::int32_t slot);
  std::string Label(int n) const;
  void CreateComponentMenu();
  // Sets the component menu's items for the current component; false when there is none.
  bool PrepareComponentMenu();
  void UpdateElementMenu();
  void PlayComponent(int compNo);
  // A Script component: its script runs, stopping any other (blocked players refuse).
  bool IsScriptComponent(int compNo) const;
  void RunScriptComponent(int compNo);
  // A click on a Script component: stops its script when that runs, else runs it.
  void ToggleScript(int compNo);
  // A Script component's button pressed: stops the running script, whichever it is, else runs this one.
  void PlayButtonClick(int compNo);
  void CreateMediaMenuItems(QMenu* componentMenu, QMenu* soundMenu);
  void CreateSoundMenuItems(QMenu* soundMenu);
  void CreateFileMenuItems(QMenu* componentMenu);
  void PrepareFileMenuItems(const struct TComponentMenuState& s, std::uint8_t type);
  void CreateImageMenu(QMenu* componentMenu);
  void CreatePictureMenuItems(QMenu* image);
  void CreateBackgroundMenu();
  // The file shown by an image component and its member (empty without one).
  std::string ImageFile(int compNo, std::int32_t* member = nullptr);
  // The same, telling the user when there is none.
  std::string RequireImageFile(int compNo, std::int32_t& member);
  // A file imported into the registry of the kind under the title, its questions answered by default
  // while quiet; the new member, 0 when none.
  std::int32_t ImportQuietly(std::uint8_t kind, const std::string& file, const std::string& title, bool quiet);
  // Shows a picture file in compNo's control for a question, without changing the member.
  void PreviewPicture(int compNo, const std::string& file);
  void SetupImageMenu(int compNo, std::uint8_t type);
  class TImageView* ImageView(int compNo) const;
  // The crop stored for compNo shown at once, without reading the file again.
  void ShowImageCrop(int compNo);
  void ResetZoomPoints();
  void ZoomAtPoint(int compNo, int x, int y, bool out);
  void DragTrim(int compNo, int x, int y);
  void DrawZoomRectangle(int compNo, int x, int y);
  void ZoomToRectangle(int compNo, int x, int y);
  void PanZoomedImage(int compNo, int x, int y);
  // The release that ends a zoom-mode drag: the pan, the trim (with Ctrl or Alt) or the zoom rectangle.
  void ZoomMouseUp(int compNo, int x, int y, Qt::KeyboardModifiers shift);
  struct TZoomPoints {
    int trimX = 0, trimY = 0;              // Ctrl-drag start; 0, 0 none
    int bandX = -1000, bandY = -1000;      // rubber band start; -1000 none
    int bandEndX = -1000, bandEndY = -1000;
    std::int64_t lastBandMs = 0;
    bool panning = false;                  // a Shift-drag of the picture runs
  } zoom_;
  TPictureHintRange hintRange_;
  void PrepareMediaMenuItems(const struct TComponentMenuState& s);
  void CreateTextMenuItems(QMenu* componentMenu);
  // The clipboard submenu's items for the current component and what the clipboard holds.
  void SetUpClipboardMenu();
  void CreateSearchAndLinkItems(QMenu* componentMenu);
  void PrepareSearchAndLinkItems();
  // The text items of the component menu, then the Texts menu's states; each part reports its own failure.
  void PrepareTextMenuItems();
  void PrepareTextMenuState();
  // Linked fonts, stylesheets and plain text (el_wind_content.cpp).
  void InstallContentHooks();
  void CreateContentMenuItems();
  void PrepareContentMenuItems();
  void InstallLanguageHooks();
  void CreateLanguageMenuItems();
  void PrepareLanguageMenuItems();
  std::string lastSearch_;
  // Mailing: the working files the attachments wrote, and the FAQ texts the marking puts behind.
  std::vector<std::string> mailFiles_;
  std::string mailQuestion_, mailAnswer_;
  int ExecDialog(QDialog& dialog);
  void HandleRegistryLink(int kind, std::int32_t member);
  bool ChooseColor(std::int32_t& color);
  bool ChooseFont(struct TFont& font);
  std::uint8_t ChooseDisplayTime(std::uint8_t flags, const std::string& caption);

  class TArrangeFilter;
  TArrangeFilter* arrange_ = nullptr;
  QWidget* lineBand_ = nullptr;
  void InstallArranging();
  struct TImageExtract {
    int source = 0;
    std::int32_t element = 0;
    std::string file;
    // The part of the copy its crop kept, in percent of the picture.
    double left = 0, top = 0, right = 100, bottom = 100;
  } extract_;

  TDatabase& db_;
  std::unique_ptr<TComponentHost> host_;
  std::unique_ptr<TView> view_;
  std::unique_ptr<TElWindCore> core_;
  bool paintingLock_ = false;
  // The flashes still to come and whether the shown caption is the inverted one.
  QTimer* FlashTimer = nullptr;
  int flashesLeft_ = 0;
  bool captionInverted_ = false;
  void FlashStep();
  bool reloadForced_ = false;
  int pendingContinue_ = 0;
  // Set while the filter drops the filter requests still waiting.
  bool filterDraining_ = false;
};

// The one element window of the run; null before the main block creates it.
extern TElWind* ElWind;
// The windows answer what organising the collection asks of them (once; kept for the program's life).
void InstallWindowOrganising();
// The template registry's chooser applies or adds templates to the element window's element.
void InstallTemplateLinks();
// The image registry's chooser links pictures into the element window's pages and background.
void InstallPictureLinks();
// The main window's commands of new articles and tasks lent to its menus (called once by the main window).
void RegisterArticleCommands();
// The Edit menu's first-question, first-answer and texts items lent to the main window (called once by it).
void RegisterFirstEditCommands();
