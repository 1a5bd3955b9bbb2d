#pragma once
// The element browser: one element set in a grid of 18 columns, sorted by a header click or the sort
// menu, with row marks, a current row the element window can follow, and the operations on the whole
// set or the marked rows (child browsers, subset files, learning, random review, rescheduling).
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "navigation/browser_operations.h"
#include "navigation/element_sets.h"

class QAction;
class QMenu;
class QTableView;
class QToolBar;
class TBrowserModel;
class TDatabase;

// A column's name and width as kept in the main settings ("Browser", "Col<n> Name" / "Col<n> Width"),
// and whether the next header click on it reverses the order.
struct TBrowserColumn {
  std::string Name;
  int Width = 0;
  bool Reversed = false;
};
extern std::array<TBrowserColumn, 18> BrowserColumns;

// What a browser asks of the windows around it; each may stay unset (its commands are then disabled).
struct TBrowserLinks {
  std::function<std::int32_t()> ShownElement;
  // The element window shows the element (as asked by a browser).
  std::function<void(std::int32_t)> GoToElement;
  // The element window follows the row the browser walks to; walking records nothing in its history.
  std::function<void(std::int32_t)> FollowRow;
  std::function<void()> ActivateElementWindow;
  // The element window's delete command on its element.
  std::function<void()> DeleteShownElement;
  // The main window opens a subset browser on the file.
  std::function<void(const std::string&)> BrowseSubsetFile;
  // A subset file to read (empty when cancelled), and one to write.
  std::function<std::string()> ChooseSubsetFile;
  std::function<std::string()> ChooseSubsetFileToSave;
  // The element window starts a pass over the collected subset: 3 subset learning, 4 material review,
  // 5 topic review; and random learning (true) or a random test (false) over a copy of the set.
  std::function<void(int mode)> StartSubsetPass;
  std::function<void(const TQueue& set, const std::string& caption, bool learn)> StartRandomSet;
  // The filter dialog in mode 0; true with OK.
  std::function<bool(int mode)> EditElementFilter;
  // The element window's keys: A, E and Q; M memorizes its element; Ctrl+C copies its texts.
  std::function<void(int key)> PassKeyToElementWindow;
  std::function<void()> MemorizeShownElement;
  // The element window copies its element's texts (questionAnswer: Ctrl+C's question-and-answer form).
  std::function<void(bool questionAnswer)> CopyShownElementTexts;
  std::function<void()> ReloadElement;
  std::function<void()> RefreshStatistics;
  // The outstanding browser again (after postponing).
  std::function<void()> BrowseOutstanding;
  // Exports of the set: element text, XML.
  std::function<void(const TQueue& set)> ExportAsText;
  std::function<void(const TQueue& set)> ExportAsXML;
  // The transfer of the set, written to a subset file, to another collection.
  std::function<void(const std::string& subsetFile)> TransferToCollection;
  // The element window's display area, captured for the thumbnail view.
  std::function<QWidget*()> ElementDisplay;
  // Hides (false) or shows again (true) the status bar window around a capture of the screen.
  std::function<void(bool shown)> ShowStatusBar;
  // The height of the status bar window along the bottom of the work area; 0 while it is hidden.
  std::function<int()> StatusBarHeight;
  // The element-finding dialog over the set written to "searched_browser.sub".
  std::function<void()> SearchBrowser;
  // The window layout named for the browser: applied as it opens (only its name pushed when none is
  // stored), its name pushed by the standard size, saved as the arrangement with the browser, and left
  // as it closes (saved and popped when on top, the layout below it applied).
  std::function<void()> ApplyBrowserLayout;
  std::function<void()> PushBrowserLayout;
  std::function<void()> SaveBrowserLayout;
  std::function<void()> LeaveBrowserLayout;
  // Moves the main window's floating toolbars inside the bounds (screen coordinates, 0 for no bound).
  std::function<void(int left, int right, int top, int bottom)> PlaceFloatingToolbars;
  // The element window at the top and the element data window below it, from left over width; answers the
  // left edge they took, further left when the element window cannot be that narrow.
  std::function<int(int left, int width)> PlaceElementWindows;
  // The open browser was resized: the element window and the element data window keep to its right edge.
  std::function<void(int left)> FollowBrowserEdge;
  // The element window in normal state where the collection's default layout places it (a corrected
  // place written back), around the capture of the thumbnails.
  std::function<void()> PlaceElementWindowByDefaultLayout;
  // Closing the outstanding browser brings the workload window (when open) to the front.
  std::function<void()> BringWorkloadToFront;
  // The main window gives Alt+F10 to the browser menu while a browser is the current one.
  std::function<void()> UpdateContextMenuShortcuts;
};

class TBrowser : public QWidget {
  Q_OBJECT
 public:
  TBrowser(TDatabase& db, TBrowserLinks links, QWidget* parent = nullptr);
  ~TBrowser() override;

  std::uint8_t Kind = 0;
  std::unique_ptr<TItems> Items;
  TBrowserParameters Params;
  std::int32_t BranchRoot = 0;
  bool Filling = false;
  std::int32_t LastClickedRow = -1;
  int DragCount = 0;
  // The user level the columns are laid out for (below 2 only the title shows).
  int UserLevel = 3;
  bool ReadOnlyAccess = false;

  // Takes the set (the window owns it), sets up the caption and the grid and shows the first row.
  void SetItems(std::unique_ptr<TItems> items);
  void SetUp();
  // The window became / stopped being the active browser; ShowBrowser brings it to the front.
  void Activate();
  void Deactivate();
  void ShowBrowser();
  void UpdateCaption();
  void SetUpColumns();
  void SaveColumns();
  double WidthScale() const;
  // Below user level 2 a third of the screen; above, the left half at full height with the floating
  // toolbars moved to the lower right; the browser's layout becomes the current one.
  void StandardLayout();
  // Only the window's own standard place (the base a kept placement overrides).
  void PlaceStandardFrame();
  // The placement under "Browser" and the arrangement as the browser's layout.
  void SaveBrowserLayout();
  std::int32_t ElementCount() const;
  // mode 0 keeps the position, 1 goes to the first row, 2 to the element window's element.
  void Refresh(int mode);

  // ---- rows ----
  std::int32_t RowElement(int row) const;  // 1-based rows; 0 beyond the set
  int CurrentRow() const;                   // 1-based; 0 none
  void SetCurrentRow(int row);
  char Mark(int row) const;
  void SetMark(int row, char mark);
  // Reads the row's element when it has not been read since the last refresh.
  void EnsureRow(int row);
  void ToggleMark(int row);
  std::string RowTitle(int row);
  TRowMarks& Marks() { return marks_; }

  // ---- sorting ----
  // column: the grid column of a header click (-1 for the menu); key as the column table.
  void SortBy(int column, int key);
  // The header text of a column decides the key.
  void SortByColumn(int column);
  int ColumnOfName(const std::string& name) const;

  // ---- selection ----
  void SelectAll(bool select);
  void InvertSelection();
  void MarkRowRange(bool select);
  void MarkElementRange(bool select);
  void SelectElementAndMoveDown();
  void ShiftMarkTo(int row);

  // ---- following the element window ----
  void SelectRow(int row);
  void ShowRowElement(int row, bool force);
  void GoToSelected();
  bool LocateElement(std::int32_t element, bool tell);
  void LocateElWindElement(bool tell);
  void DeleteRowElement();
  bool Synch() const;
  void SetSynch(bool down);

  // ---- operations ----
  void SaveBrowserSubset(const std::string& path, bool selectedOnly);
  // True when the child browser was opened.
  bool OpenChild(std::uint8_t kind);
  // The child of the rows not selected: the selection is inverted, then the subset child opens.
  bool OpenUnselectedChild();
  bool OpenChildBrowser(const std::string& path, std::uint8_t kind);
  void SetBranchChild(std::int32_t root);
  // Move to branch: the set's elements, in set order, become the last children of target (those that
  // cannot go there, the root and target's own ancestors, stay).
  void MoveToBranch(std::int32_t target);
  void OpenSubsetResult(const std::string& path);
  void SaveSubsetClick(bool selectedOnly);
  void DeleteSubsetFileClick();
  void ApplySubsetOperation(int operation);
  void UnselectBySubsetClick(int mode);
  void FindInTitles(const std::string& text, bool down = true, bool matchCase = false, bool wholeWords = false);
  void SelectAllFound(const std::string& text, bool matchCase = false, bool wholeWords = false);
  // Find and Find all open the find dialog (the title search, or marking every hit); F3 searches again
  // in the dialog's direction with its options.
  void FindClick();
  void FindAllClick();
  void FindNext();
  class TTextSearchDlg& FindDialog();
  void SearchBrowserClick();
  void LearnBrowser(int mode);
  void RandomReview();
  void StartRandomLearning(bool learn);
  void Randomize();
  void SavePending();
  void SaveDrill();
  void SaveRepetitions();
  void SortForReview();
  // The postpone dialog on the set; dilute starts it diluting.
  void Postpone(bool dilute = false);
  // The browser's elements written as the set a postpone runs over; the file, empty when it failed
  // (reported).
  std::string WritePostponingSet();
  void Advance(std::uint8_t mode);
  void SwapQA();
  void ExportAsText();
  void ExportAsXML();
  void TransferToCollection();
  // A batch operation over the whole set (the contents window's numbering); the default forgetting index
  // is taken without asking when told so.
  void ProcessOperation(int code, bool defaultForgettingIndex = false);
  // The contents window's batch menu at a place, with this browser as the source.
  void PopupProcessMenu(const QPoint& at);
  // An operation of the batch menu run with this browser as the source.
  void RunBatchOperation(int code);
  void RepetitionsGraph();
  // Moves the set under the hook of a category, into that category (the category editor's transfer).
  void ProcessCategory(std::int32_t category);
  // The category registry window as the chooser of the category the set is transferred to.
  void ChooseTransferCategory();

  // ---- thumbnails ----
  // Switches between the grid and pictures of the elements as the element window shows them.
  void ToggleThumbnails();
  void BuildThumbnails();
  // The scroll bar's position becomes the top row and the current row, and the pictures are made again
  // (never while the left button is held).
  void ThumbnailScroll();
  void DropThumbnails();
  bool ThumbnailsShown() const;
  // The grid row under a point of the thumbnail area.
  int ThumbnailRowAt(int x, int y) const;
  TThumbnailLayout Thumb;
  int ThumbTop = 1;
  QWidget* Thumbs = nullptr;
  class QScrollBar* ScrollBar1 = nullptr;
  QAction* ThumbnailAction = nullptr;

  // The last text searched in the titles (F3 searches it again).
  std::string LastFindText;
  class TTextSearchDlg* FindDlg = nullptr;

  QTableView* Grid = nullptr;
  QToolBar* Speedbar = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* SynchAction = nullptr;
  QAction* RandomLearningAction = nullptr;
  TBrowserModel& Model() { return *model_; }

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void closeEvent(class QCloseEvent* e) override;
  void resizeEvent(class QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void BuildCommands();
  QAction* AddCommand(QMenu* menu, const QString& text, const QKeySequence& key, std::function<void()> run,
                      bool needsLink = true);
  std::string SubsetsFile(const std::string& name) const;
  bool WriteSet(const std::string& path);
  // Tells why a child of that kind cannot open here; true when refused.
  bool ChildRefused(std::uint8_t kind);

  TDatabase& db_;
  TBrowserLinks links_;
  TBrowserModel* model_ = nullptr;
  TRowMarks marks_;
  bool showingRow_ = false;
  struct TThumbCache;
  std::shared_ptr<TThumbCache> thumbs_;  // shared: its type is complete only where it is made
  friend class TThumbArea;
  friend void RestoreBrowserLayout(TBrowser& browser);
};

// What other windows ask of the browsers and the main window: a subset browser on a file, a subset file
// to write, a random test over a subset file, the element-finding dialog of a search kind.
struct TBrowserServices {
  std::function<void(const std::string& path)> BrowseSubsetFile;
  std::function<std::string()> ChooseSubsetFileToSave;
  // A random test over the elements of a subset file.
  std::function<void(const std::string& path)> RandomTestSubsetFile;
  std::function<void(int kind)> OpenSearchDialog;
};
extern TBrowserServices BrowserServices;

// The placement kept under "Browser", or the standard layout the first time.
void RestoreBrowserLayout(TBrowser& browser);
// The set as "last_browser.sub" (the one before kept as "prev_browser.sub"), and for all, pending and
// memorized elements also as "last_all.sub", "last_pending.sub", "last_memorized.sub".
void SaveLastBrowser(TBrowser& browser);
void RefreshBrowser(TBrowser& browser, int mode);

// The open browsers by kind, and the active one.
TBrowser* BrowserOfKind(std::uint8_t kind);
// The caption of a browser of the elements that use something: "12 users of " + what (also for 1).
QString UsersCaption(std::int32_t count, const QString& what);
TBrowser* CurrentBrowser();
// Redraws the element's row in every open browser.
void RefreshBrowsersAtElement(std::int32_t element);
// Reads every row of every open browser again (after a change to many elements).
void RefreshAllBrowsers();
