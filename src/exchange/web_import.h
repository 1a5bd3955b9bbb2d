#pragma once
// Web import: the pages open in the user's browser (OpenPages()) become elements of the open collection
// as links, one list of links, whole pages with or without their pictures, pictures only, pictures of
// all pages in one element, or live links that show the page from the net when the element is shown.
// Encyclopedia, help-wiki and video pages arrive cleaned, with a reference to where they came from.
// New elements get a random priority between the two limits and are due tomorrow.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "exchange/open_pages.h"

class TDatabase;

struct TIERecord {
  TOpenPage Page;
  std::uint8_t Kind = 0;
  bool Selected = false;
  std::string Caption;  // the row text
  std::string Title;
};

// The program-wide list of collected pages (rebuilt, never updated).
std::vector<TIERecord>& IEs();

// Import limits, with their values at start.
extern int URLMinPicSize;       // bytes; smaller pictures are ignored
extern int URLMaxPictures;      // pictures per page
extern double URLMinPriority;   // percent
extern double URLMaxPriority;

// Import modes.
enum : int {
  imLinks = 0, imLinkList = 1, imPages = 2, imPagesWithPictures = 3, imPictures = 4, imPicturesToOnePage = 5,
  imLiveLinks = 6
};
extern const char* const ImportModeHints[7];

// Root-relative and page-relative addresses of the src and href attributes of a page from address made
// absolute, so that the page kept in the collection still finds its pictures and links; in-page links
// ("#...") stay. A page from neither the net nor a local file is returned as it is.
std::string AbsoluteAddresses(const std::string& html, const std::string& address);

// Fills IEs() from the back end; true when at least one page was found. A failing back end is reported
// in error and lists nothing.
bool CollectIEWindows(std::string* error = nullptr);
// Pages of a kind; every page for kind 0.
int CountIEPages(std::uint8_t kind);
// The row text: the title (encyclopedia pages as "Wiki - " + the article's name) shortened to about 40
// characters, then " (" + address + ")".
std::string PageRowCaption(const std::string& title, std::uint8_t kind, const std::string& address);

// The page of a link element. Titles and addresses are escaped; a live page carries its address as a
// JSON string in a data block that the HTML control reads to load the page itself (page scripts stay off).
std::string LinkPageHTML(const std::string& address, const std::string& title, bool live);
// The address of a live link page; empty when html is none, or the address is not http(s).
std::string LiveLinkAddress(const std::string& html);

// What the import asks of the element window: it adds each page or topic element (placement 0 the
// current category, 2 under the collection's import node) and shows it, gives the article text of the
// shown element, and lets go of an element while the import writes its files.
class IWebImportWindow {
 public:
  virtual ~IWebImportWindow() = default;
  // A new topic with the layout (11 article, 12 with pictures, 14 video) and html in its first HTML
  // component; 0 when none was added.
  virtual std::int32_t AddHTMLPage(const std::string& html, std::uint8_t placement, bool commitFlag,
                                   std::uint8_t layout) = 0;
  // A new topic from an HTML text; the element added, 0 when none.
  virtual std::int32_t AddHTMLTopic(const std::string& html, std::uint8_t type, std::uint8_t placement) = 0;
  virtual std::string GetArticleText() = 0;
  // Runs write while the window has saved and let go of element; the window then shows it from its files.
  virtual void WriteElement(std::int32_t element, const std::function<void()>& write) = 0;
  // Titles the element as the main window does, so the contents, the browsers and this window follow.
  virtual void SetElementTitle(std::int32_t element, const std::string& title) = 0;
  // A new topic of category (0 none) as the last child of parent, added by the contents window so that
  // its tree shows it; 0 when none was added.
  virtual std::int32_t AddChild(TDatabase& db, std::int32_t category, std::int32_t parent);
};
// Null until the element window installs itself.
IWebImportWindow* WebImportWindow();
void SetWebImportWindow(IWebImportWindow* window);

// Puts an article into the element's first component (a video page: its player markup for the address
// in html, the description in component 2, read-only) and sets the A-Factor from the length of the
// shown article's text.
void FillArticleElement(TDatabase& db, IWebImportWindow& window, std::int32_t element, const std::string& html,
                        const std::string& title, const std::string& description, std::uint8_t kind);

// The import's run state: where new elements go and what the window chose.
struct TWebImport {
  explicit TWebImport(TDatabase& db) : Db(db) {}
  TDatabase& Db;
  std::string ImportTitle = "Web import";
  bool CloseBrowsers = false;
  std::int32_t AppendHook = 1;
  std::uint8_t AppendMode = 0;  // 0 under a new node, 1 into the current category, 2 children of the shown element
  std::int32_t DisplayedElement = 0;
  // Asked between pages: true stops the import.
  std::function<bool()> EscapePressed;
  // "Importing document #j of n" while a page is imported, empty afterwards.
  std::function<void(const std::string&)> Status;
  std::vector<std::int32_t> Added;  // new elements in order
  bool KeepBrowserOpen = false;
  // Pictures of local pages that are local files, as checked: page address and source -> the file to
  // copy, empty when it stays out. Each is checked (and asked about) once per run.
  std::map<std::pair<std::string, std::string>, std::string> LocalPictures;

  // Sets AppendMode and AppendHook for the mode and location choices; false when the pictures go into
  // the displayed element (mode 5, location1 0).
  bool PrepareImportLocation(int mode, int location, int location1);
  // Runs the mode's procedure over the rows of IEs() (0-based indexes in list order).
  void Run(int mode, const std::vector<int>& rows, bool newElement);

  std::int32_t AddImportedPage(const std::string& html, int layout);
  void ImportLinks(const std::vector<int>& rows, bool live);
  void ImportLink(int row, bool live);
  void ImportLinkList(const std::vector<int>& rows);
  void ImportCheckedPages(const std::vector<int>& rows, bool text, bool pictures);
  void ImportPage(int row, bool text, bool pictures);
  void ImportPicturesToOnePage(const std::vector<int>& rows, bool newElement);
  // An encyclopedia, help-wiki or video page into the element just added for it.
  void ImportArticleFromBrowser(std::int32_t element, const TIERecord& record, std::string title);

 private:
  // The element window; throws when it is not open.
  IWebImportWindow& Window();
  // Titles through the element window when it is open, so that its caption and the contents follow.
  void TitleElement(std::int32_t element, const std::string& title);
  // Runs write on the element's files while the element window has let go of it.
  void WriteElement(std::int32_t element, const std::function<void()>& write);
  void Finish(std::int32_t element, const std::string& title, const std::string& address, bool selection);
  void ClosePage(const TIERecord& record);
  // Pictures of the page chosen by the limits (the largest alone when none passes, for pictures-only modes).
  std::vector<TPagePicture> CollectPageImages(const TIERecord& record, bool largestWhenNone);
  // Keeps out the pictures that are local files, unless the page is itself a local file and the picture
  // lies in the page's folder or the user agreed: one question names those outside it.
  void CheckLocalPictures(const TIERecord& record, std::vector<TPagePicture>& pictures);
  // Saves one picture into the temporary folder; the file, empty when it could not be retrieved (a
  // local file only as the check resolved and let it in).
  std::string DownloadPicture(const TIERecord& record, const TPagePicture& picture, std::int32_t element,
                              int index);
  // The pictures the imported text shows are kept with its page, which then shows them from the collection.
  void KeepTextPictures(std::int32_t element, const TIERecord& record);
  // Copies the wanted pictures and sheets (of the page's text item page) into the collection.
  void KeepPagePictures(std::int32_t element, std::int32_t page, const TIERecord& record,
                        std::vector<TPagePicture> wanted, const std::vector<std::string>& sheets);
  // Imposes the element's template on its own data and detaches it (no question).
  void DetachTemplate(std::int32_t element);
  // Adds the pictures to the element; the report's HTML; count of pictures added.
  int ImportPagePictures(std::int32_t element, const TIERecord& record, bool textImported, std::string& report);
};
