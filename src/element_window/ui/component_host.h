#pragma once
// The component controls of the shown element: one display control per component on the element
// window's scroll box, their states, rectangles, colours, the current component and the focus, and the
// registry members brought into them. The element window owns one host and delegates to it.
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/component_data.h"
#include "components/element_window_link.h"
#include "element_window/component_menu_state.h"

class QKeyEvent;
class QMediaPlayer;
class QScrollArea;
class QWidget;
class TDatabase;
class TComponentEditor;
struct TSaveRoute;
struct TFont;
struct TAlignChoices;

class TTwinRegistries;
// A phonetic transcription under way in one component: the text still to do, what is done, the
// element it belongs to, and the twin registries it holds open until it ends.
struct TTranscriptionJob {
  std::string rest, result, font;
  std::int32_t element = 0;
  std::shared_ptr<TTwinRegistries> twins;
  bool opened1 = false, opened2 = false;
  void Close();
  ~TTranscriptionJob();
};

class QTimer;

class TComponentHost : public QObject {
  Q_OBJECT
 public:
  // The controls are laid on the scroll area's widget (ScrollBox1). With unitOfScale, that scroll box is
  // the one against which every component set measures scaled coordinates; the template pane passes
  // false, so that a template shown there keeps the element window's scale.
  TComponentHost(TDatabase& db, QScrollArea* scrollBox, QObject* parent = nullptr, bool unitOfScale = true);
  ~TComponentHost() override;

  // The window's ComponentData.
  TComponentData& ComponentData();

  // LoadComponents: reads the element's components merged with its template (its own block only in
  // source view) and creates their controls; LoadedElement follows.
  // templateOverride >= 0 merges with that template instead of the element's own (the preview).
  void LoadComponents(std::int32_t element, bool sourceView, std::int32_t templateOverride = -1);
  // The shown element merged with another template, nothing recorded (the template preview).
  void PreviewTemplate(std::int32_t templ);
  // False when the reload failed (it said why): the members are still to be taken again.
  bool ReloadComponents(bool force);
  void DestroyComponents();
  // Every component takes the state of the element mode (0..7).
  void ApplyElementModeToComponents(int mode);
  // Whether a component of the question side (of the answer side, by its DisplayAt) has one of the
  // types; bit t of types stands for component type t.
  bool HasQuestionComponents(std::uint16_t types = 0xFFFF) const;
  bool HasAnswerComponents(std::uint16_t types = 0xFFFF) const;
  // Writes the component number into its control, its editor and all their children.
  void TagComponent(int n);
  // Pulls the contents of edited controls back into ComponentData and the registries, once the keys
  // typed before still waiting for its pages have reached them.
  void SaveEditors();
  // Writes ComponentData where the save route says (own block, template member). Throws when a block
  // could not be written, so that the caller keeps the element marked modified.
  void WriteComponentData(const TSaveRoute& route);
  void SetDefaultFocus();
  void RefitComponents();

  std::uint8_t CurrentComponent = 0;

  // The element window's side: modification kinds, links and element hyperlinks clicked.
  std::function<void(std::uint8_t kinds)> OnModified;
  // A clicked link that holds one of the collection's own link keys ("Korvantis...=("); every other
  // address goes through the program's opening policy (FollowLink) and never reaches the window.
  std::function<void(const std::string& url)> OnLinkClicked;
  std::function<void(std::int32_t element)> OnHyperlink;

  // ---- more of the window's side (all optional) ----
  // The element mode the window is in (components go back to it); 2 when not set.
  std::function<int()> ElementMode;
  // TElWind.SetElementMode, TElWind.SaveElement, TElWind.ReloadElement.
  std::function<void(int mode)> OnSetElementMode;
  std::function<void()> OnSaveElement;
  std::function<void()> OnReloadElement;
  // The element's template changed here (dropped when its merged data became its own).
  std::function<void(std::int32_t templateMember)> OnTemplateChanged;
  // A sound, video or script component is to be started by the window's players or script runner;
  // without it the host plays sounds itself and opens videos in the desktop's player.
  std::function<void(int compNo)> OnPlayComponent;
  // A click on a Script component: its script starts, or stops when it is the one running.
  std::function<void(int compNo)> OnToggleScript;
  // A Script component's button pressed from the keyboard: a running script stops, else this one starts.
  std::function<void(int compNo)> OnScriptButton;
  // A component's player is about to play: the main window's own player is closed.
  std::function<void()> OnCloseMainPlayer;
  // Every player of the element stops (a sound or video member is about to change).
  std::function<void()> OnStopAllPlayers;
  // The last component was deleted from the shown element: the window asks whether to dismiss it.
  std::function<void()> OnElementEmptied;
  // The tiling dialog for count components; without it the proposed grid is taken.
  std::function<bool(int count, std::uint16_t& rows, std::uint16_t& columns)> OnComputeTiling;
  // A text of the element was stored from its editor: the window lets the title follow the texts.
  std::function<void()> OnTextStored;
  // The window replaces a selection and marks the inserted text with a processed-text style; without it
  // the text is put in unmarked.
  std::function<bool(int n, const std::string& text, int style)> OnReplaceSelection;
  // The editors are saved while component n shows a video player page: its positions are read.
  std::function<void(int n)> OnSaveVideoPage;
  // The window is the active form (focus moves only then); true when not set.
  std::function<bool()> IsActiveForm;
  // The colour dialog: the colour chosen from a starting one (0x00BBGGRR); false when cancelled.
  // QColorDialog when not set; tests answer it directly.
  std::function<bool(std::int32_t& color)> AskColor;
  // The display-time dialog (ShowDisplayTimeDialog when not set); tests answer it directly.
  std::function<std::uint8_t(std::uint8_t flags, const std::string& caption)> AskDisplayTime;

  // ---- data and objects ----
  std::int32_t LoadedElement() const { return loadedElement_; }
  std::int32_t TemplateUsed() const { return templateUsed_; }
  int TitleComponent = 0;
  QWidget* Canvas() const;
  QScrollArea* ScrollBox() const { return scrollBox_; }
  // Objects[100 + n] and Objects[n].
  QWidget* Control(int n) const;
  TComponentEditor* Editor(int n) const;
  // 15 (none) for 0 and, after an error, above the count.
  std::uint8_t GetType(int n);
  std::string DescribeComponent(int n);
  int ComponentCount() const;

  // ---- component editors (component_host_editors.cpp) ----
  // The frame with handles laid over component n when it leaves display state.
  void CreateComponentEditor(int n);
  // A display control moved into n's editor (into) or back onto the canvas.
  void TransferImageObject(int n, bool into);
  void TransferBinaryButton(int n, bool into);
  void TransferScriptButton(int n, bool into);
  void TransferShapeObject(int n, bool into);
  void TransferLineObject(int n, bool into);
  void TransferSpellPadObject(int n, bool into);
  // A sound's player pane moved into n's editor, where the editor's memo takes the place of its text,
  // so that the sound plays while its text is edited; or back onto the canvas.
  void DockSoundPlayer(int n, bool into);
  void DockVideo(int n, bool into);
  // The transfer that n's type takes (nothing for types edited in the editor's memo).
  void TransferComponentObject(int n, bool into);
  // A page into the editor window or back onto the canvas, its edit mode following and its scroll
  // position kept (starting to edit puts the caret at the top).
  void DockHTML(int n, bool docked);
  // What n's editor shows after member (of the registry kind) changed; unless force, only when n
  // still holds that member.
  void ReloadEditor(int n, std::int32_t& member, bool force, std::uint8_t kind);
  void UpdateEditorState(int n);
  // "X=.., Y=.., W=.., H=.." of n's editor box on the status line while it is edited or dragged,
  // else the status line is cleared.
  void ShowComponentSize(int n);
  // Fills n's display control from its record and members (the test mark is cleared first).
  void LoadComponentObject(int n);
  // The status line of the window (TopicStatus).
  std::function<void(const std::string& text)> OnShowStatus;
  // The number overlay went on or off: the window's caption follows.
  std::function<void(bool on)> OnComponentNumbers;
  // The focus goes to the main button of the shown page.
  std::function<void()> OnFocusPageButton;
  // A rich text box got the keyboard focus.
  std::function<void(int compNo)> OnRichEditEnter;
  // The window's painting lock with the wait cursor (true: this call changed the lock).
  std::function<bool(bool lock)> OnLockWindowPainting;
  // The window's mouse handling of a press on an editor (point in editor coordinates) and of a move
  // (point in canvas coordinates); without it a press makes the component current.
  std::function<void(int compNo, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint at)>
      OnEditorMouseDown;
  std::function<void(int compNo, Qt::KeyboardModifiers modifiers, QPoint at)> OnEditorMouseMove;
  // The window: Enter and Tab typed into an editor are posted to it.
  QPointer<QObject> KeyTarget;
  // What the editors report (called by TComponentEditor).
  void EditorMouseDown(int n, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint at);
  void EditorMouseMove(int n, Qt::KeyboardModifiers modifiers, QPoint at);
  void EditorTrackingStarted(int n);
  void EditorBoxChanged(int n);
  void EditorTrackingEnded(int n);

  // ---- spelling (component_host_spelling.cpp) ----
  // Text, Spell, Sound and RTF components at full access.
  bool CanSpellCheck(int n);
  // Checks n's text word by word; each unknown word is put to the user in the spelling dialog.
  void SpellCheckComponent(int n);
  // The dictionary to check against (the installed one when not set or null); tests give their own.
  std::function<class ISpellDictionary*()> SpellDictionary;
  // Runs a modal dialog of the host (exec when not set); tests answer the dialogs through it.
  std::function<int(class QDialog& dialog)> RunDialog;

  // ---- the spell pad and fonts of texts shown in place (component_host_language.cpp) ----
  // A Spell component's memo takes the component's font and colour.
  void UpdateSpellPadObject(int n);
  // The font name, or the whole font, of a displayed Text or Sound component (SetDisplayFont also
  // marks it as showing a substitute).
  void SetDisplayFontName(int n, const std::string& name);
  void SetDisplayFont(int n, const TFont& font);
  // Case sensitivity of the current Spell component's answer check.
  void MICaseSensitiveClick();
  // The release of Enter in a spell pad: the pad stays one line with the caret at its end. True when
  // the pad's text changed.
  bool Memo1KeyUp(QObject* sender, int key);
  // Enter in a spell pad that shows (not edited, not dragged): the typed text is checked against the
  // answer, graded through OnSpellGrade and the answer shown below the pad in SpellResult; a second
  // Enter hides the answer. True when the key was the pad's.
  bool Memo1KeyDown(QObject* sender, int key);
  std::function<void(int grade)> OnSpellGrade;
  // The answer box below a spell pad (made on first use); hidden with the components and page changes.
  QPointer<class QPlainTextEdit> SpellResult;
  void HideSpellResult();

  // ---- control life and states ----
  void CreateComponentControl(int n);
  // The controls by component type, each on the canvas and playing or opening its component when clicked.
  QWidget* CreateImageControl(int n);
  QWidget* CreateSoundControl(int n);
  QWidget* CreateVideoComponent(int n);
  QWidget* CreateScriptButton(int n);
  QWidget* CreateShapeControl(int n);
  QWidget* CreateLinePaintBox(int n);
  QWidget* CreatePlayerPane(bool video);
  // Filling a control from its component's members; a video's pane takes its file, range, looping
  // and panel.
  void UpdateImage(int n);
  void UpdateRichText(int n);
  void LoadVideoComponent(int n);
  void LoadOLEComponent(int n);
  void LoadSoundObject(int n);
  // Caption, file, range, looping and panel of a sound's or a video's pane; throws on failure.
  void FillPlayerPane(int n);
  void UpdateScriptButton(int n);
  void UpdateHTML(int n);
  void FillHTMLControl(int n);  // UpdateHTML without its failure report
  void SetComponentState(int n, int state);
  void StartEditing(int n) { SetComponentState(n, 0); }
  void SetEditing(int n, bool on);
  void ShowComponent(int n, bool show);
  void ShowRichText(int n, class TRtfView& rtf);
  void ShowObject(int n);
  void ShowEditor(int n, bool show);
  void ShowEditorWindow(int n);
  void HideEditor(int n);
  void SaveEditor(int n);
  // Keys typed before a command that still wait for the pages are typed into them first (a Tab among them
  // hands the keys after it to the next page, which then takes them in turn); bounded by the pages' waits.
  void TypeWaitingKeys();
  bool typingWaitingKeys_ = false;
  void FreeComponentControl(int n);
  void FreeComponentEditor(int n);
  void HideComponent(int n);
  void BringComponentToFront(int n);
  // n's control, then its editor over it.
  void RaiseComponent(int n);
  void RaiseLaterComponents(int n);
  // While every component changes mode, the raising of later components waits for one pass from the
  // first component asked for (0: none asked), instead of one pass per component.
  bool holdRaising_ = false;
  int heldRaiseFrom_ = 0;
  // A shape or line control takes the component's brush, pen width and pen style.
  void UpdateShapeObject(int n);
  // The component's content was loaded into its control (text, picture, ...).
  void LoadComponentContent(int n);
  // Arrow, or the pointing hand where a click starts something or follows a hyperlink.
  void SetComponentCursors(int n);
  bool IsTextEditing(int n);
  int FindAnswerComponent(int except);

  // ---- rectangles ----
  // The pixel rectangle of the component on the canvas (scroll positions not applied).
  void ComponentRect(int n, int& left, int& top, int& width, int& height) const;
  bool SyncControlBounds(int n);
  void PlaceEditor(int n);
  void SaveEditorCoordinates(int n);
  void RefitComponent(int n);
  // Stores the component's box and places its control (and editor frame) there; the store's result.
  bool SetComponentBounds(int n, int left, int top, int width, int height);
  bool IsScaled() const;
  void SetScaled(bool on);
  void MIScaleableClick() { SetScaled(!IsScaled()); }
  // Outer size of the scroll box, the unit of scaled coordinates.
  int CanvasWidth() const;
  int CanvasHeight() const;

  // ---- current component and focus ----
  bool HasCurrentComponent();
  void SetCurrentComponent(int n);
  void SelectComponent(int step);
  void SelectNextComponent() { SelectComponent(1); }
  void SelectPreviousComponent() { SelectComponent(255); }
  static int StepComponentNo(int n, int step, int count);
  // The text of an edited page as it is stored: the element's reference block goes into block (empty
  // when the page has none), and what the editing engine leaves around the page is peeled off.
  static void PageTextToStore(std::string& text, std::string& block);
  bool FocusComponent(int n);
  void FocusCurrentComponent();
  void EditComponent(int n);
  bool TerminateEditing();
  // The current component leaves editing (an HTML page keeps its selection and scroll position); then
  // the default focus, or with move the next (forward) or previous edited Text, Spell or Sound component
  // becomes current. True when a component left editing.
  bool SwitchEditingFocus(bool forward, bool move);

  // ---- colours, marks, attributes ----
  std::int32_t GetComponentColor(int n);
  void ApplyComponentColor(int n);
  void ApplyTransparency(int n);
  void SetComponentColor(int n, std::int32_t color, std::uint8_t kinds);
  void SetComponentTransparent(int n, bool on);
  void SetElementColor(std::int32_t color);
  void ChooseComponentColor();
  void ChooseElementColor();

  // ---- fonts of the text components (Text, Spell, Sound caption, RTF, HTML) ----
  // Asks for a font (the font dialog when not set); tests answer it directly.
  std::function<bool(TFont& font)> AskFont;
  // Text, Spell, Sound: the font member, else the answer or question font; RTF and HTML: the font
  // of the selection. False for other types.
  bool GetComponentFont(int n, TFont& font);
  // kind 0 all attributes, 1 size, 2 style, 3 colour. Text, Spell and Sound change their font member
  // (every component that uses it) or the collection's question or answer font.
  void ApplyFont(int n, const TFont& font, int kind);
  // Whether a font command may run on n; RTF and HTML go into editing with all text selected when
  // nothing is.
  bool PrepareFontTarget(int n, bool onlyIfEditing);
  // The current component is a rich text in the editing state.
  bool EditingRichText();
  // Steps the current component's font size by step.
  void SetFontSize(int step);
  // Fills font from n and asks for a new one: true when confirmed. prepared: n takes fonts at all.
  bool ChooseComponentFont(int n, TFont& font, bool* prepared = nullptr);
  void SetFontMember(int n, std::uint16_t member);
  void MINewFontClick();
  void MIEditFontClick();
  void MIDefaultFontClick();
  // Toggles bold (0), italic (1) or underline (2) of the current component's font.
  void SetFontStyle(int style);
  // The colour dialog on the current component's font colour; the chosen colour becomes its font's.
  void ChooseFontColor();
  // HTML components: editing state, then subscript (or superscript) on the selection.
  void SubscriptHTML(int n, bool superscript);
  // Every visible text component: size stepped, respectively bold toggled, then display state; a rich
  // text being edited takes the change alone and keeps its caret.
  void StepVisibleFontSizes(int step);
  void ToggleVisibleBold();
  // A format key in a rich text being edited: Ctrl+B, Ctrl+I and Ctrl+U act on its selection, or on
  // the whole text when nothing is selected; Ctrl+] and Ctrl+[ size it; the editing and the caret stay.
  // False for other keys.
  bool RichTextFormatKey(QObject* watched, QKeyEvent* event);
  void MITransparentClick();
  // The component menu is about to open: false (after telling how to add components) without a
  // current component; otherwise the items to show for it.
  bool ComponentMenuPopup(TComponentMenuState& state);
  // 0 none, 1 red, 2 blue, 3 status border, 4 green (zoom); drawn around the current component.
  int ComponentMark = 0;
  void SetComponentMark(int mark);
  // The mark as drawn: the status border (3) only with the option of state borders.
  int ShownMark() const;
  // Mouse presses, moves and releases over an image control go to the window first (zoom mode, the
  // picture hint); true when the window used the event.
  std::function<bool(int compNo, QEvent* event)> OnImageMouse;
  // An image component was filled again: the picture hint starts over.
  std::function<void()> OnResetPictureHint;
  // A sound member is about to be linked to a sound component (its text may follow the new name).
  std::function<void(int compNo, std::int32_t member)> OnSoundLinked;
  // A key pressed in a component control goes to the window first; true when the window used it.
  std::function<bool(int key, Qt::KeyboardModifiers modifiers)> OnControlKey;
  // A text box that takes what is typed into it: a spell pad, or a text, rich text or page being edited.
  // It keeps every key but Esc, on every page of the window: the keys of the learning pages act only
  // where no text takes them.
  static bool TakesTyping(const QObject* box);
  // A key pressed in box goes to the window (OnControlKey) unless the box takes it; true when used.
  bool ControlKey(const QObject* box, int key, Qt::KeyboardModifiers modifiers);
  // Keys typed into an HTML page being edited: OnPageShortcut before the window's shortcuts may take the
  // key, OnPageKey for a key they left to the page (true when the window used it).
  std::function<void(int compNo, int key, Qt::KeyboardModifiers modifiers)> OnPageShortcut;
  std::function<bool(int compNo, int key, Qt::KeyboardModifiers modifiers)> OnPageKey;
  // ---- multiple-choice tests ----
  // A click on a component in a display state goes to the window first; true when it answered a test.
  std::function<bool(int compNo)> OnTestClick;
  // The window's default focus (a component, else the page's button).
  std::function<void()> OnDefaultFocus;
  // The test frame around a component: 0 none, 1 red (a wrong choice), 2 blue (a correct or chosen one).
  void SetTestMark(int n, int mark);
  int TestMark(int n) const;
  void ClearTestMarks();
  // The element's background picture is read again and painted under the components.
  void UpdateBackground();
  // A centred background picture (the element's or the collection's default) is painted again; false when
  // the canvas shows none.
  bool RepaintCentredBackground();
  // The canvas in the element colour, and every component without its own colour with it.
  void PaintElementColor();
  // The number overlay of the main window's number button: on, every component shows in display state
  // under a white canvas labelled with texts, types and numbers; off, the element mode returns.
  // Off with restoreStates false only drops the numbers: the caller sets the components' states.
  void ShowComponentNumbers(bool on, bool restoreStates = true);
  bool ComponentNumbersShown() const { return numbersShown_; }
  // What new components take: the last linked font (Text) and the collection's display set of new sounds
  // (the last one chosen for a sound).
  void ApplyNewComponentDefaults(int n, std::uint8_t type);
  std::uint16_t LastFontMember = 0;

  // ---- menu handlers of the component states and display settings ----
  void MIEditClick();
  void MIDragClick();
  void MIDisplayClick();
  // Which item of a mode submenu is checked: 0 edit, 1 drag, 2 display; -1 none.
  int MICompModeChecked();
  static int ModeMenuChecked(int mode);
  void MIAutoPlayClick();
  void SetAutoPlay(bool on);
  void MIClickPlayClick();
  void SetClickPlay(int n, std::uint8_t target);
  // MIClickPlay: offered for the type; its caption.
  static bool ClickPlayOffered(std::uint8_t type);
  std::string ClickPlayCaption(int n);
  void MIDefaultColorClick();
  void MIDeleteComponentClick();
  void MISendToBackClick();
  void MIAnswerClick();
  void MIDisplayAtClick();
  void ChangeDisplayTime(int n);
  void ChangePlayTime(int n);
  void SetDisplayAt(int n, std::uint8_t value);
  void SetPlayAt(int n, std::uint8_t value);
  // The element mode an Alt+click moves to (display -> editing -> dragging -> display).
  static int ToggledElementMode(int mode);

  // ---- registry members of the components ----
  std::string GetComponentText(int n);
  bool SetComponentText(int n, const std::string& text);
  bool SetComponentMember(int n, std::int32_t member, bool reload);
  void LinkRegistryMember(int n, std::int32_t member, std::uint8_t kind);
  void ReloadMember(int n, std::uint8_t kind);
  // Every member the component's type shows, read again.
  void ReloadComponentMembers(int n);
  // The other components holding the same member of the kind as component n show it again.
  void ReloadMemberElsewhere(int n, std::uint8_t kind);
  // An outside file becomes a member of the component's registry and the component's member; false
  // when nothing was linked.
  bool LinkExternalFile(int n, const std::string& file);
  void ShowComponentMember(int n, std::int32_t member, bool force, std::uint8_t kind);
  void ReloadComponentTexts(int n);
  // A text handed to an outside editor comes back: the working file element + "-" + n + ".rtf" (else
  // ".txt") in the collection's temporary folder goes into the text member, and the file goes.
  void IntegrateExternalEdit(std::int32_t member, std::int32_t element, int n);
  void MIDeleteLinkClick();
  void SetRegistryLink(int n, std::uint8_t kind, std::int32_t data);
  void LinkSelectedComponents(std::uint8_t kind, std::int32_t data);
  void MIRenameMemberClick();
  void RenameComponentMember();
  // The text of a Text, Sound, RTF or HTML component, else the window caption (useCaption, unless it is
  // the automatic title), else the first such component with a text (n becomes that component).
  std::string GetTitleText(int& n, bool useCaption);
  int FindComponentOfKind(int start, const std::vector<std::uint8_t>& kinds, std::int32_t& member);
  int FindEmptyComponent(int start, const std::vector<std::uint8_t>& kinds);
  int FindEmptyComponentWrapped(int start, const std::vector<std::uint8_t>& kinds);

  // ---- adding and deleting components ----
  bool AddComponentRecord(int left, int top, int width, int height, std::uint8_t type);
  bool AddNewComponent(std::uint8_t type, int state, double fraction);
  // The steps of AddNewComponent:
  // CanAddComponent (full access, an element shown, fewer than 100 components; says why not);
  // AskTileMode (0 cascaded, 1 beside the others, 2 tiled with the components of the type, -1 cancelled);
  // PlaceNewComponent (adds and places the component in that mode, then gives it the state).
  bool CanAddComponent();
  int AskTileMode(std::uint8_t type);
  bool PlaceNewComponent(std::uint8_t type, int state, double fraction, int mode);
  // A component dropped from the clipbox: its record bytes placed at the point with the given size;
  // the new CompNo, 0 when refused.
  // The component to receive new data of the type (0 none); created tells whether it was added, and
  // caption is the name the new data may take.
  int AskHowToAddData(int n, std::uint8_t type, double fraction, std::string& caption, bool& created);
  // Before a picture is added the window offers the picture template of the element's category (its
  // answer: mrYes, mrNo, or mrCancel, which gives the picture up).
  std::function<int()> OnMatchPictureTemplate;
  int DropComponent(std::uint8_t type, const std::vector<std::uint8_t>& record, int left, int top, int width,
                    int height);
  void DeleteComponent(int n, bool ask);
  void RemoveComponent(int n);
  void DeleteComponents();
  bool ChooseComponents(const std::string& prompt, std::vector<bool>& flags);
  void MIDeleteAllClick();
  void MITileComponentsClick();
  // Lines up the components in editing or dragging state and stores their new boxes.
  void AlignSelectedComponents(const TAlignChoices& choices);
  // The ModifyStatus kinds of a layout change (asks about the template's other elements).
  std::uint8_t LayoutChangeKind(bool templateMark, bool secondFlag);
  // The element window's question whether a layout change is for this element only (false: for all
  // elements using the template); without a window the change is the element's own.
  std::function<bool()> AskTemplateChangeScope;
  // A component is about to be deleted: the window stops its scripts and the main window's clipbox
  // lets go of it.
  std::function<void(int compNo)> OnDeletingComponent;
  // A deletion kept for the template's other elements keeps the element on its template: kind 8
  // comes out of the window's ModifyStatus again when kind 16 is in it.
  std::function<void()> OnKeepTemplateLink;
  // The element's merged data becomes its own data; its template is dropped.
  void ImposeTemplateData();
  // Puts the components in the order given (old numbers, top first), saves and reloads the element.
  bool ApplyComponentOrder(const std::vector<int>& order);

  // ---- text selection, clipboard, case and text tools (component_host_text.cpp) ----
  bool GetTextSelection(int n, int& start, int& length);
  void RestoreTextSelection(int n, int start, bool oneBefore, int length);
  void SelectText(int n, int start, int length) { RestoreTextSelection(n, start, false, length); }
  // The selected text (markup for HTML when asHTML) of the current component, else of the first that
  // has one; from receives the component (0 none).
  std::string ReadSelection(bool asHTML, int* from = nullptr);
  bool PutSelectedText(int n, const std::string& text);
  // A plain text in place of the selection, marked with the processed-text style where the window can.
  bool ReplaceSelection(int n, const std::string& text, int style);
  // The whole text of a rich or HTML component, in the editing state, with the focus.
  void SelectAllText(int n);
  // The menu's Select all: every text-bearing type of the current component.
  void MISelectAllClick();
  // Extends the selection of a Text, Spell, Sound, RTF or HTML component to the end of the word
  // that follows it.
  bool SelectWord(int n);
  // Clears the selections of every RTF and HTML component (an HTML page also scrolls to its top);
  // true when any component had one.
  bool RemoveTextSelections();
  // Scrolls an HTML component to scrollTop and selects length characters from start; true when
  // anything differed from what was there.
  bool RestoreHTMLSelection(int n, int start, int scrollTop, int length);
  bool GetHTMLSelection(int n, int& start, int& scrollTop, int& length);
  // The component whose text is being edited: the current one when it is a Text, RTF or HTML
  // component in editing state, else the first such component; 0 none.
  int LocateEditedText();
  // Undo in the current text without changing its state (a Text component only while edited).
  void UndoComponentEdit();
  TClipboardMenuState ClipboardMenuState();
  void MIUndoClick();
  bool MICopyClick();
  void MICutClick();
  void MIDeleteContentClick();
  void PasteIntoComponent();
  // 0 upper, 1 lower, 2 capitalized.
  void ChangeCase(int mode);
  void ConvertUnits(int unit);
  void MITimeToSpeedClick();

  // ---- formatting of HTML and RTF components (component_host_html.cpp) ----
  bool CheckRichTextType(int n, const std::string& word);
  bool IsFullHTML(int n);
  void SetFullHTML(int n, bool full);
  bool IsRTL(int n);
  void MIRTLClick();
  // 0 left, 1 right, 2 centre.
  void SetHTMLAlignment(int n, int alignment);
  // A Text's or Sound caption's alignment, kept as the collection's default for new texts.
  void SetTXTAlignment(int n, int alignment);
  void SetRichAlignment(int n, int alignment);
  // The current font of a component by its kind: plain texts, rich texts, pages.
  void GetTextFont(int n, TFont& font);
  void GetRichTextFont(int n, TFont& font);
  void GetHTMLFont(int n, TFont& font);
  // Kind 0 the whole font, 1 size, 2 style, 3 colour, on a rich text's selection.
  void SetRichSelectionFont(int n, const TFont& font, int kind);
  // Any text component: Text and Sound captions store it (and it becomes the default for new texts),
  // RTF and HTML align the selected paragraphs.
  void SetAlignment(int n, int alignment);
  bool IsReadOnly(int n);
  void SetReadOnly(int n, bool on);
  void ToggleBullets(int n) { ToggleList(n, false); }
  void ToggleNumbering(int n) { ToggleList(n, true); }
  void IndentText(int n, bool indent);
  void MISplitMarkClick();
  void MIdeHTMLizeClick();
  // With no selection: "sp" typed before the caret becomes the split mark; otherwise the caret stays.
  void CheckSplitMarkShortcut(class TWeb& web);
  void ApplyStyleClass(const std::string& className);
  // The selection of RTF or HTML component n becomes the element's read-point; false for other types.
  bool StoreReadPoint(int n);
  void MIPasteHTMLClick();
  // The current HTML component's right click: the engine's own menu, or the component menu again.
  void MIHTMLMenuClick();
  void MIKorvantisMenuClick();
  // Whether the (current) HTML component's right click gives the component menu.
  bool UsesOwnMenu() { return HasCurrentComponent() && UsesOwnMenuOf(CurrentComponent); }
  bool UsesOwnMenuOf(int n) const;
  // Wraps the HTML selection (or the word "Link") in a link to target.
  void InsertLink(int n, const std::string& target);

  // ---- links ----
  // A link clicked in a control: the collection's own go to OnLinkClicked, others are opened through
  // the program's opening policy.
  void FollowLink(const std::string& url);
  // Plays, follows or answers what a click on component n asks; false when the click did none of it.
  bool ClickComponent(int n);
  // A click on the shown text, rich text or page starts editing it (the collection's option, full access).
  bool EditsOnClick(int n);
  // Starts a sound, video, script or program component here (OnPlayComponent takes over when set).
  void PlayComponent(int n);
  // Runs the program member of a Binary component (asked first unless the user confirmed that file).
  void OpenProgramMember(int n);
  // The file of a registry member; empty when it has none.
  std::string MemberFile(std::uint8_t kind, std::int32_t member);
  // Stores a sound's or video's play range (ms) and gives it to its pane.
  void SetExtract(int n, std::int32_t start, std::int32_t end);
  // Closes every player pane of the element (but except), from the last component to the first.
  void CloseAllPlayers(QWidget* except = nullptr);
  // Stops every sound and video pane of the element but except's (0: all); their devices stay open,
  // so a stopped sound plays again at once.
  void StopOtherPlayers(int except);
  // Before n's pane plays: its device opened when it is not, the other players stopped, its range
  // applied (from the range's start when rewind), the slider's range set. False when players are
  // blocked, n has no pane or its device does not open.
  bool PreparePlayer(int n, bool rewind);
  // Every sound and video pane is posted a refresh of its controls (after any player's notification).
  void NotifyPlayerPanes();

  // ---- what HTML components carry beside their text (component_host_content.cpp) ----
  // The element's reference block added to the page shown by component n (not on the answer side).
  void AddReferenceBlock(int n, std::string& html);
  // The element's reference follows the block saved with n's page; a block the user removed unlinks it.
  void UpdateHTMLReferences(int n, const std::string& block);
  // The stylesheet member of an HTML component (0: the default stylesheet).
  std::int32_t GetStylesheet(int n);
  void SetStylesheet(int n, std::int32_t member);
  void MINewStyleClick();
  void MIEditStyleClick();
  void Defaultstyle1Click();
  void MILinkStyleClick();
  // A formatted text (RTF, HTML member) becomes a plain text member; true when converted.
  bool ConvertToPlainText(int n, bool ask);
  bool HasUnformattedText();
  void MIPlainTextClick();
  // The current component's text: UTF-8 bytes shown as 8-bit characters, such characters read back as
  // UTF-8, or (HTML components) read in a code page the user gives.
  void MIEncodeUTF8Click();
  void MIDecodeUTF8Click();
  void MIUnicodeClick();
  // A font member given to the selection of an RTF or HTML component.
  void ApplyFontMemberToRTF(int n, std::int32_t member);
  void ApplyFontMemberToHTML(int n, std::int32_t member);
  void MILinkFontClick();
  // The member chooser of a registry kind, starting at member; false when cancelled.
  std::function<bool(std::uint8_t kind, std::int32_t& member)> ChooseMember;
  // The stylesheet editor on a member and class; the member may come back changed.
  std::function<void(std::int32_t& member, const std::string& className)> EditStyle;
  // The window's making of a new registry member of an object kind (it asks for the name).
  std::function<bool(std::uint8_t kind, std::int32_t& member)> AddNewSlot;
  // Edits the class of component n's stylesheet; a member chosen in the editor becomes the component's.
  void EditComponentStylesheet(int n, const std::string& className);

  // ---- phonetic transcription (component_host_transcription.cpp) ----
  // Whether n shows a translation or transcription instead of its member's text.
  bool IsTextSubstituted(int n) const;
  // The member's text shown again in place of a substitute.
  void RestoreMemberText(int n);
  // Shows a text in n (display states only) without touching its member; fontName: the font to show it in.
  void DisplayComponentText(int n, const std::string& text, const std::string& fontName = {});
  bool TransliterateComponent(int n);
  // The component's translation in place of its text (force: also a test component); true when shown.
  bool TranslateComponent(int n, bool force);
  // Instant translation as the mouse enters a component; the text comes back once it has left.
  bool TranslateOnHover(int n);
  // The mouse entered a shown component: its translation, else its transcription, while the mouse stays.
  bool SubstituteOnHover(int n);
  bool IsMouseOverComponent(int n);
  // The component's own text again: at once when forced, else once the mouse has left it.
  void Untranslate(int n, bool force);
  void UntranslateAll(bool force);
  // The 50 ms check: every translated component the mouse has left gets its text back.
  void UntranslateTimerTimer();
  // The middle button restores a translated text, or translates or transcribes as the settings say.
  bool MiddleButtonClick(int n);
  // Translate all: every Text component shows its translation, or its own text again when it shows one.
  void MITranslateClick();
  // Whether n takes part in the drag-and-match exercise a script runs (the window installs it).
  std::function<bool(int n)> InDragTest;
  // The next words of n's transcription; the rest follows through the event queue.
  void TransliterateStep(int n);
  void MITransliterateClick();
  void MICopyTranscriptionClick();
  static constexpr int kTranscriptionWords = 25;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // A press on a shown picture or shape that a drag turns into moving it (0: none).
  int pressedComponent_ = 0;
  QPoint pressedAt_;
  // A click puts component n into dragging: a picture or shape, with edit-on-click and full access.
  bool ClickDrags(int n);
  bool DragsOnPress(int n);

 private:
  void Modify(std::uint8_t kinds);
  // The text of an edited component back into its member (SaveEditor without the box).
  void SaveEditorContent(int n);
  // An edited page that changed is stored as the component's text member.
  void SaveTextEditor(int n);
  void SaveRTFEditor(int n);
  void SaveHTMLIfModified(int n);
  // Stores a text as component n's text member without reloading its control.
  bool StoreComponentText(int n, const std::string& text);
  void ReloadComponentFonts(int n);
  void AlignEditorMemo(int n);
  // Runs change on every visible text component once per shared font, then shows it.
  void ForEachVisibleFontTarget(const std::function<void(int n)>& change);
  class QPlainTextEdit* Memo(int n) const;
  void SelectWholeText(int n);
  class TWeb* Web(int n) const;
  int TextType(int n);
  // The HTML control of component n put into the editing state; null where it cannot edit.
  class TWeb* EditedWeb(int n);
  void SetTextDirection(int n, const char* direction);
  void ToggleList(int n, bool numbered);
  void UpgradeRTFToHTML(int n);
  std::string StylesheetText(int n);
  void ApplyStylesheet(int n);
  bool HTMLCurrent(int& n);
  bool FontOfMember(std::int32_t member, TFont& font);
  void PlaySound(const std::string& file);
  void LoadPlayerPane(int n, class TPlayerForm& pane);
  int Mode() const;
  bool FullAccess() const;
  void ClearObjects();
  // Lets the canvas grow to hold every component, so that the scroll box scrolls to all of them.
  void UpdateCanvasExtent();
  void LockPainting(bool lock);

  TDatabase& db_;
  QScrollArea* scrollBox_ = nullptr;
  std::unique_ptr<TComponentData> data_;
  std::array<QPointer<QWidget>, kMaxComponents + 1> controls_{};
  std::array<QPointer<QWidget>, kMaxComponents + 1> editors_{};  // TComponentEditor
  std::int32_t loadedElement_ = 0;
  // The background picture's file and what it gave: read again only when the file changes.
  std::string backgroundPath_;
  QImage backgroundPicture_;
  std::int32_t templateUsed_ = 0;
  bool sourceView_ = false;
  bool numbersShown_ = false;
  std::array<std::uint8_t, kMaxComponents + 1> testMarks_{};
  std::array<TTranscriptionJob, kMaxComponents + 1> jobs_{};
  QTimer* UntranslateTimer();
  void UpdateTestFrames();
  QMediaPlayer* player_ = nullptr;
  // The components measure scaled coordinates against this scroll box.
  class TScrollBoxLink : public IElementWindowLink {
   public:
    explicit TScrollBoxLink(TComponentHost& host) : host_(host) {}
    TViewport ScrollBoxSize() override;
    // The collection's "Text Align": the alignment last set on a text.
    std::uint8_t DefaultTextAlignment() override;
    bool ComputeTiling(int count, std::uint16_t& rows, std::uint16_t& columns) override;

   private:
    TComponentHost& host_;
  } link_{*this};
};
