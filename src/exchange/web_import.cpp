/*
 * Turns pages open in the browser into collection elements: as links, a link list, full text,
 * pictures, or a block that names a live address. CollectIEWindows fills the shared list returned
 * by IEs(), and the import methods receive row indexes into that list, so it must not be refilled
 * while an import runs. PrepareImportLocation picks the parent and placement first; Run then
 * dispatches on the mode, and Window() copies the placement into the database before the window
 * appends. Text and pictures come through OpenPages(), pass through temporary files, and end in
 * the registries. Loops check WritesStopped so that one refused write ends the batch, and elements
 * that are created are recorded in Added.
 */
#include "exchange/web_import.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "collection/algorithm_services.h"
#include "collection/bulk_add.h"
#include "collection/database.h"
#include "collection/priority_queue.h"
#include "collection/templates.h"
#include "components/component_data.h"
#include "components/element_window_link.h"
#include "components/video_markup.h"
#include "exchange/encyclopedia_cleanup.h"
#include "exchange/import_category.h"
#include "foundation/downloads.h"
#include "foundation/file_utils.h"
#include "foundation/folder_utils.h"
#include "foundation/formats.h"
#include "foundation/html_text.h"
#include "foundation/messages.h"
#include "foundation/numeric.h"
#include "foundation/open_external.h"
#include "foundation/text_blocks.h"
#include "foundation/text_helpers.h"
#include "foundation/text_utf8.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "registries/category_tasklist.h"
#include "registries/page_pictures.h"
#include "registries/references.h"
#include "registries/registry.h"

namespace fs = std::filesystem;

// Compared with PictureSize, not with the real file size alone. A 100 by 100 picture counts at
// most 2500 and is dropped; 110 by 110 can reach 3025 and pass. Values below 1 turn the filter
// off.
int URLMinPicSize = 3000;
// Limits the pictures accepted from one page, not the number looked at. Zero or less means no
// limit.
int URLMaxPictures = 25;
// AddImportedPage draws a new element's priority at random between these two bounds.
double URLMinPriority = 1.0;
double URLMaxPriority = 33.0;

// The last hint is two adjacent literals joined into one. A comma lost between two other entries
// would join them as well and leave the last pointer null.
const char* const ImportModeHints[7] = {
    "Import only addresses of individual web pages to separate elements in Korvantis",
    "Import all links to imported pages into a single Korvantis element",
    "Import all full web pages into separate Korvantis elements",
    "Import all pages into separate elements and import all pictures to display on the left of imported pages",
    "Import only pictures from individual web pages with pictures from a single page going into a single element",
    "Import all pictures into a single page (new element or the currently displayed element)",
    "Import addresses of web pages so that they automatically open the live page from the web when you enter "
    "the element"};

namespace {

// LinkPageHTML writes this text and LiveLinkAddress searches for it character by character, so a
// changed marker would no longer be found in elements already stored.
constexpr const char* LiveMarker = "<script type=\"application/json\" id=\"korvantis-live\">";

std::string Esc(std::string_view s) { return EscapeHTML(s); }

// A JSON string that cannot end the block it stands in.
std::string JsonString(std::string_view s) {
  std::string out = "\"";
  // Read as unsigned so that UTF-8 bytes from 0x80 up are not negative and do not fall into the
  // control character branch below.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      // LiveLinkAddress cuts the block at the first closing script tag; with the angle brackets
      // escaped, an address cannot contain one.
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default:
        if (c < 0x20) {
          static const char hex[] = "0123456789abcdef";
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += char(c);
        }
    }
  }
  return out + "\"";
}

// The four hex digits of a \u escape at s[at].
bool HexUnit(std::string_view s, std::size_t at, unsigned& code) {
  // Fewer than four characters left is a failure, which also keeps the loop inside the text.
  if (at + 4 > s.size()) return false;
  code = 0;
  for (std::size_t k = at; k < at + 4; ++k) {
    const char c = s[k];
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return false;
    // Shifts in one digit at a time: 00e9 runs through 0, 0, 14 and ends at 14 * 16 + 9 = 233.
    code = code * 16 + unsigned(digit);
  }
  return true;
}

// Reads one quoted string after optional white space and ignores whatever follows the closing
// quote. On false, value may hold the part read so far, so callers must test the result before
// using it.
bool ParseJsonString(std::string_view s, std::string& value) {
  value.clear();
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\r' || s[i] == '\n' || s[i] == '\t')) ++i;
  if (i >= s.size() || s[i] != '"') return false;
  for (++i; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"') return true;
    if (c != '\\') {
      value += c;
      continue;
    }
    if (++i >= s.size()) return false;
    switch (s[i]) {
      case 'u': {
        // Exactly four hex digits; a pair of surrogates is one character, a lone one is no text.
        unsigned code = 0;
        if (!HexUnit(s, i + 1, code)) return false;
        // Leaves i on the last hex digit; the loop's own increment then steps past it.
        i += 4;
        // A low surrogate is valid only after a high one, and that pair is consumed together
        // below.
        if (code >= 0xDC00 && code <= 0xDFFF) return false;
        if (code >= 0xD800 && code <= 0xDBFF) {
          unsigned low = 0;
          if (i + 2 >= s.size() || s[i + 1] != '\\' || s[i + 2] != 'u' || !HexUnit(s, i + 3, low) || low < 0xDC00 ||
              low > 0xDFFF)
            return false;
          i += 6;
          // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        text_utf8::Append(value, char32_t(code));
        break;
      }
      case 'n': value += '\n'; break;
      case 't': value += '\t'; break;
      case 'r': value += '\r'; break;
      // An escaped quote or backslash, as JsonString writes them, stands for itself.
      default: value += s[i];
    }
  }
  // The text ran out before a closing quote.
  return false;
}

bool IsWebAddress(std::string_view a) { return StartsWithNoCase(a, "http://") || StartsWithNoCase(a, "https://"); }

std::string NowText(const char* pattern) { return FormatDateTime(pattern, Now()); }

// Rounds to the nearest KB from 1024 bytes on: 1535 bytes give 1 KB and 1536 give 2 KB.
std::string SizeText(std::int64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  return std::to_string((bytes + 512) / 1024) + " KB";
}

// Components are numbered from 1, which leaves 0 free to mean that none has this type.
int FirstComponentOfType(TComponentData& cd, std::uint8_t type) {
  for (int n = 1; n <= cd.ComponentNo; ++n)
    if (cd.GetComponentType(n) == type) return n;
  return 0;
}

TCategoryRecord CurrentCategoryRecord(TDatabase& db) {
  TCategoryRecord record;
  std::int32_t position = RecordRegistryNeighbours().CurrentCategory();
  if (position > 0 && db.CategoryRegistry) GetCategory(*db.CategoryRegistry, position, record);
  // Root is settled before Hook because Hook falls back to it. Element 1 is the last resort for
  // both.
  if (!db.ElementExists(record.Root)) record.Root = 1;
  if (!db.ElementExists(record.Hook)) record.Hook = record.Root;
  return record;
}

void ScheduleTomorrow(TDatabase& db, std::int32_t element) {
  db.RescheduleElement(element, db.Today() + 1);
  db.SaveOutstandingQueues();
}

// Takes the reference by value so that the element and a missing date can be filled in without
// changing the caller's copy. Without a reference registry nothing is attached and nothing is
// reported.
void AttachReference(TDatabase& db, std::int32_t element, TReference ref) {
  auto* references = dynamic_cast<TReferenceRegistry*>(db.ReferenceRegistry.get());
  if (!references) return;
  ref.Element = element;
  if (ref.Date.empty()) ref.Date = NowText("mmm dd, yyyy - hh:mm");
  references->AddReference(element, ref);
}

// 1 to 5 letters or digits after the last dot of the address's path; empty otherwise.
std::string PictureExtension(const std::string& source) {
  // The query and fragment go first, so a dot in something like ?v=1.2 is not taken for an
  // extension.
  std::string path = source.substr(0, source.find_first_of("?#"));
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a host or folder name: a/b.c/photo has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  const std::string ext = path.substr(dot + 1);
  if (ext.empty() || ext.size() > 5) return {};
  for (char c : ext)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return {};
  return ext;
}

// Estimates a picture's weight in bytes, with a quarter byte per pixel as the ceiling. For 200 by
// 100 pixels the ceiling is 5000: a reported 1200 is kept, while 8000 or an unknown size becomes
// 5000. The area is computed in 64 bits so large dimensions do not overflow.
std::int64_t PictureSize(const TPagePicture& p) {
  const std::int64_t area = std::int64_t(p.Width) * p.Height;
  std::int64_t size = p.FileSize;
  if (size < 1 || size > area / 4) size = std::int64_t(std::nearbyint(area / 4.0));
  return size;
}

// Puts a picture file into the first empty image component, or a new one at the bounds.
bool AddImageFromFile(TDatabase& db, TComponentData& cd, const std::string& file, const std::string& title,
                      int left, int top, int width, int height) {
  if (!db.ImageRegistry) return false;
  // A batch import names its pictures itself.
  const bool silent = SilentRegistryChanges;
  // The previous setting is put back after the call, so a caller that already silenced the
  // registry stays silenced.
  SilentRegistryChanges = true;
  const std::int32_t member = AddRegistryObject(*db.ImageRegistry, file, title, true, 0);
  SilentRegistryChanges = silent;
  std::error_code ec;
  fs::remove(file, ec);  // our own download in the temporary folder
  // Tested only after the file has been removed, so a picture the registry refuses does not stay
  // in the temporary folder.
  if (member == 0) return false;
  int n = 0;
  // An image component whose member is 0 is an empty slot, and it is filled before the layout
  // grows. Its own position is kept; the bounds passed in apply only to a new component.
  for (int k = 1; k <= cd.ComponentNo && n == 0; ++k)
    if (cd.GetComponentType(k) == ctImage && cd.GetImageMember(k) == 0) n = k;
  if (n == 0) {
    if (cd.ComponentNo >= kMaxComponents) return false;
    n = cd.ComponentNo + 1;
    cd.AddComponent(n, ctImage);
    cd.SetCoordinates(n, left, top, width, height);
  }
  cd.SetImageMember(n, member);
  return true;
}

// Not owned here. It is null until SetWebImportWindow is called, and users either test for that or
// go through Window(), which throws.
IWebImportWindow* importWindow = nullptr;

}  // namespace

// Rewrites relative src and href values in one pass from left to right; only double-quoted
// attributes are matched. For a page at /a/b.html, c.png becomes the origin plus /a/c.png, and
// /c.png becomes the origin plus /c.png. Pages with another kind of address come back unchanged.
std::string AbsoluteAddresses(const std::string& html, const std::string& address) {
  // A page opened from this computer names its files beside it as a page on the net does.
  if (!IsWebAddress(address) && !StartsWithNoCase(address, "file:///")) return html;
  const std::size_t schemeEnd = address.find("://");
  const std::string scheme = address.substr(0, schemeEnd);
  const std::size_t hostEnd = address.find('/', schemeEnd + 3);
  const std::string origin = address.substr(0, hostEnd);
  std::string folder = hostEnd == std::string::npos ? address + "/" : address.substr(0, address.rfind('/') + 1);
  if (const std::size_t q = folder.find_first_of("?#"); q != std::string::npos) folder.erase(q);
  std::string out;
  out.reserve(html.size() + html.size() / 16);
  std::size_t i = 0;
  while (i < html.size()) {
    // The nearer of the two attributes wins. An attribute that is not found gives npos, the
    // largest value, and so never replaces a real position.
    std::size_t best = std::string::npos, len = 0;
    for (const char* attr : {"src=\"", "href=\""}) {
      const std::size_t p = FindNoCase(html, attr, i);
      if (p < best) best = p, len = std::char_traits<char>::length(attr);
    }
    if (best == std::string::npos) break;
    const std::size_t v = best + len;
    const std::size_t e = html.find('"', v);
    // A value with no closing quote ends the rewriting; the rest of the page is copied as it
    // stands after the loop.
    if (e == std::string::npos) break;
    out.append(html, i, v - i);
    std::string value = html.substr(v, e - v);
    // The double slash has to be tested before the single one, or an address that names its own
    // host would be put under this page's origin. Values that start with # or contain a colon are
    // left alone, since they point into the page or already carry a scheme.
    if (value.rfind("//", 0) == 0)
      value = scheme + ":" + value;
    else if (!value.empty() && value[0] == '/')
      value = origin + value;
    else if (!value.empty() && value[0] != '#' && value.find(':') == std::string::npos)
      value = folder + value;
    out += value;
    // Resumes on the closing quote, which is then copied with the next piece.
    i = e;
  }
  out.append(html, std::min(i, html.size()), std::string::npos);
  return out;
}

IWebImportWindow* WebImportWindow() { return importWindow; }

// Makes the same AddElement call that PrepareImportLocation makes when no window is set, so both
// routes create the same kind of node.
std::int32_t IWebImportWindow::AddChild(TDatabase& db, std::int32_t category, std::int32_t parent) {
  return db.AddElement(category, parent, ElementType::Topic, 2);
}
void SetWebImportWindow(IWebImportWindow* window) { importWindow = window; }

// Writes an article into an existing element and then sets its A-factor. For a video, html holds
// the page address, from which YouTubeElementText builds the content. If the element has no
// components or the save fails, the A-factor is left untouched.
void FillArticleElement(TDatabase& db, IWebImportWindow& window, std::int32_t element, const std::string& html,
                        const std::string& title, const std::string& description, std::uint8_t kind) {
  bool filled = false;
  window.WriteElement(element, [&] {
    TComponentData cd(&db);
    cd.Load(element);
    if (cd.ComponentNo < 1) return;
    cd.SetComponentText(1, kind == pkVideo ? YouTubeElementText(html, title) : html);
    if (kind == pkVideo) {
      // The description needs a second component; an element with only one drops it.
      if (cd.ComponentNo >= 2 && !description.empty()) cd.SetComponentText(2, description);
      cd.SetReadOnly(1, 1);
    }
    filled = cd.Save(element);
  });
  if (!filled) return;
  // Read back from the window after the save, so the length is that of the text the window reports
  // and not of the HTML with its tags.
  const std::size_t length = text_utf8::Length(window.GetArticleText());
  // A video gets a fixed 1.3, other kinds a value from their length. The length is capped at
  // INT32_MAX so the cast cannot turn negative.
  db.SetAFactor(element,
                kind == pkVideo ? 1.3 : NewTopicAFactor(std::int32_t(std::min<std::size_t>(length, INT32_MAX))));
}

// One list for the whole program, created on first use. Import methods keep references to its
// records while they work, and clearing or growing it would leave those dangling.
std::vector<TIERecord>& IEs() {
  static std::vector<TIERecord> records;
  return records;
}

std::string PageRowCaption(const std::string& title, std::uint8_t kind, const std::string& address) {
  std::string text = title;
  if (kind == pkEncyclopedia) {
    std::string rest = title, before;
    TakeBefore(rest, " - Wikipedia", true, before);
    text = "Wiki - " + before;
  }
  // Only the title part is cut to 40; the address is added whole afterwards.
  ShortenAnsiString(text, 40);
  return text + " (" + address + ")";
}

// Clears the list before anything can fail, so a false result leaves no stale rows. The error text
// is set only when listing the pages failed; false without it means there is no browser access or
// no open page.
bool CollectIEWindows(std::string* error) {
  IEs().clear();
  IOpenPages* pages = OpenPages();
  if (!pages) return false;
  std::vector<TOpenPage> list;
  std::string e;
  if (!pages->ListPages(list, e)) {
    if (error) *error = e;
    return false;
  }
  for (const TOpenPage& p : list) {
    TIERecord r;
    r.Page = p;
    r.Title = p.Title;
    r.Kind = PageKind(p.Address, p.Title);
    r.Caption = PageRowCaption(p.Title, r.Kind, p.Address);
    IEs().push_back(std::move(r));
  }
  return !IEs().empty();
}

int CountIEPages(std::uint8_t kind) {
  // Kind 0 stands for pages of every kind.
  if (kind == 0) return int(IEs().size());
  return int(std::count_if(IEs().begin(), IEs().end(), [kind](const TIERecord& r) { return r.Kind == kind; }));
}

// Builds the body of a link element. The live form also stores the address in a script block that
// LiveLinkAddress reads back; the visible link is HTML-escaped and the stored copy JSON-escaped,
// because they are read by different rules.
std::string LinkPageHTML(const std::string& address, const std::string& title, bool live) {
  const std::string link = "<a href=\"" + Esc(address) + "\">" + Esc(address) + "</a>";
  if (!live) return Esc(title) + "<p>\r\n" + link;
  return "<center><p><p>\r\nLoading a live web page: <br>\r\nName: " + Esc(title.empty() ? address : title) +
         "<br>\r\nAddress: " + link + "\r\n</center>\r\n" + LiveMarker + JsonString(address) + "</script>";
}

// Gives the address stored by LinkPageHTML, or an empty string when the marker, the closing tag, a
// well-formed string or an http or https scheme is lacking.
std::string LiveLinkAddress(const std::string& html) {
  const std::size_t p = html.find(LiveMarker);
  if (p == std::string::npos) return {};
  const std::size_t start = p + std::char_traits<char>::length(LiveMarker);
  const std::size_t end = html.find("</script>", start);
  if (end == std::string::npos) return {};
  std::string address;
  if (!ParseJsonString(std::string_view(html).substr(start, end - start), address) || !IsWebAddress(address))
    return {};
  return address;
}

// Has to run before Run, since Window() reads the AppendMode and AppendHook set here. It returns
// false only when pictures go to one page and location1 is 0.
bool TWebImport::PrepareImportLocation(int mode, int location, int location1) {
  const TCategoryRecord category = CurrentCategoryRecord(Db);
  // Element 1 stands in when the displayed element no longer exists.
  const std::int32_t shown = Db.ElementExists(DisplayedElement) ? DisplayedElement : 1;
  if (mode == imPicturesToOnePage) {
    if (location1 == 0) return false;
    if (location1 == 1) {
      AppendMode = 2;
      AppendHook = shown;
    } else {
      AppendMode = 1;
      AppendHook = category.Root;
    }
    return true;
  }
  switch (location) {
    case 0: {
      AppendMode = 0;
      IWebImportWindow* window = WebImportWindow();
      const std::int32_t current = CurrentImportCategory(Db);
      const std::int32_t node = window ? window->AddChild(Db, current, category.Root)
                                       : Db.AddElement(current, category.Root, ElementType::Topic, 2);
      if (node == 0) return true;
      Db.DismissElement(node);
      // The node made for this import carries the import title and the time, which tells apart
      // repeated imports with the same title.
      TitleElement(node, ImportTitle + " (" + NowText("mmm dd, yyyy, ddd, hh:mm") + ")");
      AppendHook = node;
      Added.push_back(node);
      break;
    }
    case 1:
      AppendMode = 1;
      AppendHook = category.Root;
      break;
    default:
      AppendMode = 2;
      AppendHook = shown;
      break;
  }
  return true;
}

// The two flags given to ImportCheckedPages are text first, then pictures. A mode that is not
// listed does nothing.
void TWebImport::Run(int mode, const std::vector<int>& rows, bool newElement) {
  switch (mode) {
    case imLinks: ImportLinks(rows, false); break;
    case imLinkList: ImportLinkList(rows); break;
    case imPages: ImportCheckedPages(rows, true, false); break;
    case imPagesWithPictures: ImportCheckedPages(rows, true, true); break;
    case imPictures: ImportCheckedPages(rows, false, true); break;
    case imPicturesToOnePage: ImportPicturesToOnePage(rows, newElement); break;
    case imLiveLinks: ImportLinks(rows, true); break;
  }
}

void TWebImport::TitleElement(std::int32_t element, const std::string& title) {
  if (IWebImportWindow* window = WebImportWindow())
    window->SetElementTitle(element, title);
  else
    Db.SetElementTitle(element, title);
}

// Callers pass lambdas that fill local variables by reference and read them right after, so the
// write has to be finished when this returns.
void TWebImport::WriteElement(std::int32_t element, const std::function<void()>& write) {
  if (IWebImportWindow* window = WebImportWindow())
    window->WriteElement(element, write);
  else
    write();
}

// Throws instead of returning null, so calls belong under a try block; ImportArticleFromBrowser
// relies on the ones in ImportLink and ImportPage. The placement is set again on each call, just
// before the window uses it.
IWebImportWindow& TWebImport::Window() {
  IWebImportWindow* window = WebImportWindow();
  if (!window) throw std::runtime_error("The element window is not open");
  // The window appends under the collection's import placement.
  Db.ImportTargetNode = AppendHook;
  Db.ImportPlacement = AppendMode;
  return *window;
}

// Returns the new element, or 0 when the window adds none or an exception was shown. Callers treat
// 0 as a reason to stop with this page.
std::int32_t TWebImport::AddImportedPage(const std::string& html, int layout) {
  try {
    IWebImportWindow& window = Window();
    const std::int32_t n = window.AddHTMLPage(html, AppendMode == 1 ? 0 : 2, false, std::uint8_t(layout));
    if (n == 0) return 0;
    // With the default bounds, a RandomReal of 0.5 gives 1 + 0.5 * 32 = 17.
    SetPriority(n, URLMinPriority + RandomReal() * (URLMaxPriority - URLMinPriority));
    Added.push_back(n);
    return n;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error importing web page", &e);
    return 0;
  }
}

// The error text is dropped: a page that will not close does not undo or interrupt its import.
void TWebImport::ClosePage(const TIERecord& record) {
  std::string error;
  if (OpenPages()) OpenPages()->ClosePage(record.Page, error);
}

void TWebImport::Finish(std::int32_t element, const std::string& title, const std::string& address, bool) {
  Db.AttachWebReference(element, title, ImportTitle, address);
  ScheduleTomorrow(Db, element);
}

void TWebImport::ImportLinks(const std::vector<int>& rows, bool live) {
  for (int row : rows) {
    if (WritesStopped(Db)) break;
    ImportLink(row, live);
  }
}

void TWebImport::ImportLink(int row, bool live) {
  // Stands before the try block, so a row outside the list throws to the caller and is not
  // reported as a failed link.
  const TIERecord& record = IEs().at(std::size_t(row));
  try {
    const std::string address = record.Page.Address;
    std::string title = (record.Title.empty() ? address : record.Title) + ":";
    const std::string html = LinkPageHTML(address, title, live);
    // A live video is filled as an article. It is given the plain record title, not the one with a
    // colon added above.
    if (live && record.Kind == pkVideo) {
      const std::int32_t n = AddImportedPage(html, 14);
      if (n) ImportArticleFromBrowser(n, record, record.Title);
      return;
    }
    const std::int32_t n = AddImportedPage(html, 11);
    if (n == 0 || WritesStopped(Db)) return;
    // Stays 0 when the element has no HTML component.
    int k = 0;
    WriteElement(n, [&] {
      TComponentData cd(&Db);
      cd.Load(n);
      k = FirstComponentOfType(cd, ctHTML);
      if (k > 0 && live) {
        // Read-only, because LiveLinkAddress depends on the stored block staying as it was
        // written.
        cd.SetReadOnly(k, 1);
        cd.Save(n);
      }
    });
    // Tested before k, so that a stopped write is not reported as a template without an HTML
    // component.
    if (WritesStopped(Db)) return;
    if (k == 0) {
      ShowError("Import template must include an HTML component");
      return;
    }
    title = (live ? "Live: " : "Link to: ") + title;
    TitleElement(n, title);
    Finish(n, title, address, false);
    if (CloseBrowsers) ClosePage(record);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error importing a link\r\n" + record.Caption + "\r\n", &e);
  }
}

// Builds one HTML list from the chosen rows and adds it as a single topic. A row that fails is
// reported by its position, and the others still go in.
void TWebImport::ImportLinkList(const std::vector<int>& rows) {
  std::string html;
  int number = 0;
  for (int row : rows) {
    ++number;
    try {
      const TIERecord& record = IEs().at(std::size_t(row));
      // An empty string marks the first usable row. The heading is written only then, so a
      // selection without rows creates no element.
      if (html.empty())
        html = "Korvantis Link List: <b>" + Esc(ImportTitle) + "</b><br><small>(imported: " +
               NowText("mmm dd, yyyy, hh:mm") + ")</small><ol>";
      const std::string& a = record.Page.Address;
      html += "<li>" + Esc(record.Title.empty() ? "Page without a title" : record.Title) + ":<br><a href=\"" +
              Esc(a) + "\">" + Esc(a) + "</a></li>\r\n";
      if (CloseBrowsers) ClosePage(record);
    } catch (const std::exception& e) {
      ShowErrorWithException("Cannot import article #" + std::to_string(number), &e);
    }
  }
  if (html.empty()) return;
  html += "\r\n</ol>";
  std::int32_t n = 0;
  try {
    // Window() throws when no window is open, so it is called inside the try; n then stays 0 and
    // the method ends below.
    n = Window().AddHTMLTopic(html, std::uint8_t(ElementType::Topic), 2);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error importing web page", &e);
  }
  if (n == 0) return;
  Added.push_back(n);
  TitleElement(n, "Link list: " + ImportTitle);
  ScheduleTomorrow(Db, n);
}

void TWebImport::ImportCheckedPages(const std::vector<int>& rows, bool text, bool pictures) {
  const int count = int(rows.size());
  for (int j = 0; j < count; ++j) {
    // After a refused write the rest would only fail again, each page with its own message.
    if (WritesStopped(Db)) break;
    if (Status) Status("Importing document #" + std::to_string(j + 1) + " of " + std::to_string(count));
    ImportPage(rows[std::size_t(j)], text, pictures);
    if (Status) Status("");
    // Asked only between pages, so Escape never leaves a page half imported.
    if (EscapePressed && EscapePressed()) break;
  }
}

// Imports one page as text, pictures or both. The text is read before the element is created, so a
// page that cannot be read leaves nothing behind. After that the order is title, pictures shown in
// the text, separate pictures, and last the reference and schedule.
void TWebImport::ImportPage(int row, bool text, bool pictures) {
  if (!text && !pictures) {
    ShowInformation("Neither text nor picture import selected");
    return;
  }
  const TIERecord& record = IEs().at(std::size_t(row));
  try {
    const std::string& address = record.Page.Address;
    if (record.Title.find("Web page unavailable while offline") != std::string::npos) {
      ShowError("Cannot import articles while offline");
      // An offline notice has no article to import, so only the link is kept.
      ImportLink(row, false);
      return;
    }
    // Checked before an element exists, so a page without pictures creates no empty one.
    // ImportPagePictures collects the list again, but answers about local files are remembered in
    // LocalPictures and not asked for twice.
    if (!text && CollectPageImages(record, true).empty()) return;
    if (text && (record.Kind == pkEncyclopedia || record.Kind == pkVideo || record.Kind == pkHelpWiki)) {
      // The escaped title is only a first body; ImportArticleFromBrowser replaces it, and it
      // remains if the browser text cannot be read.
      const std::int32_t n = AddImportedPage(Esc(record.Title), record.Kind == pkVideo ? 14 : 11);
      if (n && !WritesStopped(Db)) ImportArticleFromBrowser(n, record, record.Title);
      if (CloseBrowsers) ClosePage(record);
      return;
    }
    std::string html;
    bool selection = false;
    if (text) {
      TPageText page;
      std::string error;
      if (!OpenPages() || !OpenPages()->ReadPage(record.Page, page, error)) {
        ShowError("Cannot retrieve browser text\r\nAddress=" + address + "\r\n" + error);
        return;
      }
      selection = page.SelectionOnly;
      html = page.Html;
      // A frameset holds no text of its own to keep, so it is reduced to plain text, escaped again
      // and given br tags for its line ends. A selection is taken as it is.
      if (FindNoCase(html, "<FRAME") != std::string::npos && !selection) {
        std::string plain;
        HTMLToAnsiText(html, plain);
        ShowInformation("Frameset articles are best imported manually\r\nYou can also import a single frame by "
                        "first clicking on it\r\nArticle: \"" + record.Title + "\"");
        html = Esc(plain);
        ReplaceAll(html, "\r\n", "<br>");
      }
      if (html.empty()) html = "No content collected from: " + Esc(address);
      // The page keeps its own look: its stylesheets go into the head of the stored page.
      else if (!page.Styles.empty())
        html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\">" + page.Styles + "</head>" +
               (selection ? "<body>" + html + "</body>" : html) + "</html>";
      // Done last, so that links inside the added stylesheet markup become absolute too and can be
      // fetched by KeepTextPictures.
      html = AbsoluteAddresses(html, address);
    }
    const std::int32_t n = AddImportedPage(html, pictures ? 12 : 11);
    if (n == 0 || WritesStopped(Db)) return;
    // Untitled: the last part of the address ("" for one that ends in "/": the element is then titled
    // as any untitled element is).
    const std::string title = record.Title.empty() ? ExtractFileName(address) : record.Title;
    TitleElement(n, title);
    if (WritesStopped(Db)) return;
    // The pictures and stylesheets the text shows come with it: a page shown from the collection reaches
    // nothing outside it.
    if (text) KeepTextPictures(n, record);
    if (WritesStopped(Db)) return;
    if (pictures) {
      std::string report;
      ImportPagePictures(n, record, text, report);
    }
    if (WritesStopped(Db)) return;
    // The prefix goes only into the reference; the element itself keeps the plain title.
    Finish(n, selection ? "Selected portion of: " + title : title, address, selection);
    // ImportPagePictures sets KeepBrowserOpen when an address held no valid image. It applies to
    // this page alone and is cleared for the next.
    if (CloseBrowsers && !KeepBrowserOpen) ClosePage(record);
    KeepBrowserOpen = false;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error importing web document\r\n" + record.Caption + "\r\n", &e);
  }
}

// Selects the pictures worth importing. With largestWhenNone set, a page whose pictures are all
// too small still gives its largest one.
std::vector<TPagePicture> TWebImport::CollectPageImages(const TIERecord& record, bool largestWhenNone) {
  std::vector<TPagePicture> list, all;
  try {
    std::string error;
    if (!OpenPages() || !OpenPages()->ListPictures(record.Page, all, error)) {
      if (!error.empty()) ShowError("Error scanning image list\r\n" + error);
      return list;
    }
    std::size_t largest = 0;
    std::int64_t largestSize = -1;
    for (std::size_t i = 0; i < all.size(); ++i) {
      // The limit counts accepted pictures, so it cannot stop the loop while the list is empty.
      // When the fallback below is needed, the whole page has therefore been searched for the
      // largest.
      if (URLMaxPictures > 0 && int(list.size()) >= URLMaxPictures) break;
      const std::int64_t size = PictureSize(all[i]);
      // Starting from -1 lets even a picture of size 0 become the largest; among equals the
      // earlier one stays.
      if (size > largestSize) largestSize = size, largest = i;
      if (URLMinPicSize < 1 || size >= URLMinPicSize) list.push_back(all[i]);
    }
    if (list.empty() && largestWhenNone && !all.empty()) list.push_back(all[largest]);
    // Runs after the selection, so questions concern only files that would really be imported.
    CheckLocalPictures(record, list);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error scanning image list", &e);
  }
  return list;
}

// Decides which local files a page may bring along and removes the others from the list.
// LocalPictures maps page address and source to the resolved path; an empty path means refused,
// and a decision once made is reused.
void TWebImport::CheckLocalPictures(const TIERecord& record, std::vector<TPagePicture>& pictures) {
  const std::string page = FileAddressToPath(record.Page.Address);
  std::error_code ec;
  // The folder is empty for a page from the web, which leaves every file source of that page
  // without a path.
  const fs::path folder = page.empty() ? fs::path() : fs::weakly_canonical(fs::path(page).parent_path(), ec);
  std::vector<TNamedFile> files;
  for (const TPagePicture& p : pictures) {
    if (!StartsWithNoCase(p.Source, "file:")) continue;
    const auto key = std::make_pair(record.Page.Address, p.Source);
    if (LocalPictures.count(key)) continue;
    // A web page never hands over a local file; a local page's file is resolved once, and that path is
    // both what is checked and what is copied.
    // A version query (style.css?v=3) names the same file.
    const std::string path = folder.empty() ? std::string() : FileAddressToPath(p.Source.substr(0, p.Source.find_first_of("?#")));
    // Resolving links and parent steps first means the question is about the file that would
    // actually be read.
    fs::path real = path.empty() ? fs::path() : fs::weakly_canonical(fs::path(path), ec);
    if (ec || !fs::is_regular_file(real, ec)) real.clear();
    LocalPictures[key] = real.string();
    if (!real.empty()) files.push_back({p.Source, real.string()});
  }
  const TOutsideFiles outside = AskAboutOutsideFiles("The page to import", files, {folder.string()}, "the page");
  if (!outside.Agreed)
    for (const std::string& source : outside.Keys) LocalPictures[{record.Page.Address, source}].clear();
  // Sources without an entry are not file addresses and stay in the list.
  std::erase_if(pictures, [&](const TPagePicture& p) {
    const auto it = LocalPictures.find({record.Page.Address, p.Source});
    return it != LocalPictures.end() && it->second.empty();
  });
}

// Fetches a picture into the temporary folder and returns its path, or an empty string on failure.
// The caller then owns the file and has to move or remove it.
std::string TWebImport::DownloadPicture(const TIERecord& record, const TPagePicture& picture, std::int32_t element,
                                        int index) {
  if (!OpenPages()) return {};
  TPagePicture source = picture;
  if (StartsWithNoCase(picture.Source, "file:")) {
    // CheckLocalPictures must have seen a file source first; one that is unknown or refused is not
    // read.
    const auto it = LocalPictures.find({record.Page.Address, picture.Source});
    if (it == LocalPictures.end() || it->second.empty()) return {};
    std::string escaped;
    // The resolved path is put back into address form, where a bare percent sign would start an
    // escape: 100%.png becomes 100%25.png.
    for (char c : it->second) escaped += c == '%' ? std::string("%25") : std::string(1, c);
    source.Source = "file://" + escaped;
  }
  std::string ext = PictureExtension(picture.Source);
  if (ext.empty()) ext = "img";
  const std::string folder = Db.TempFolder();
  std::error_code ec;
  fs::create_directories(folder, ec);
  // Element and index together name the file, so pictures of one import do not overwrite each
  // other.
  std::string file = JoinPath(folder, "ImageDownload-" + std::to_string(element) + "-" + std::to_string(index) +
                                          "." + ext);
  std::string error;
  if (!OpenPages()->SavePicture(record.Page, source, file, error)) return {};
  // The path returned is the one left in file by this call, since the extension may change here.
  CorrectFileExtension(file);
  return file;
}

// Finds the pictures and stylesheets that the stored text shows and has them kept with it. Without
// an HTML component, a text registry member or a text registry, nothing happens.
void TWebImport::KeepTextPictures(std::int32_t element, const TIERecord& record) {
  TComponentData cd(&Db);
  cd.Load(element);
  const int k = FirstComponentOfType(cd, ctHTML);
  const std::int32_t page = k ? cd.GetTextItem(k) : 0;
  if (page <= 0 || !Db.TextRegistry) return;
  std::string html;
  cd.GetComponentHTML(k, html);
  const std::vector<std::string> shown = PagePictureSources(html);
  const std::vector<std::string> sheets = PageStylesheetSources(html);
  // The browser is asked for the pictures only when the page shows some.
  std::vector<TPagePicture> all;
  std::string error;
  // A failed listing leaves the page as it is, stylesheets included.
  if (!shown.empty() && (!OpenPages() || !OpenPages()->ListPictures(record.Page, all, error))) return;
  std::vector<TPagePicture> wanted;
  for (const TPagePicture& p : all) {
    if (wanted.size() >= 100) break;
    // Matched by exact source text, which works because the addresses in the stored page were made
    // absolute beforehand.
    if (std::find(shown.begin(), shown.end(), p.Source) == shown.end()) continue;
    if (std::any_of(wanted.begin(), wanted.end(), [&](const TPagePicture& w) { return w.Source == p.Source; })) continue;
    wanted.push_back(p);
  }
  // The page's stylesheets come the same way; a sheet is a sheet whatever its address ends in.
  for (const std::string& sheet : sheets) {
    // The limit covers pictures and sheets together: after 100 pictures there is room for 20
    // sheets, and for more when there are fewer pictures.
    if (wanted.size() >= 120) break;
    if (std::any_of(wanted.begin(), wanted.end(), [&](const TPagePicture& w) { return w.Source == sheet; })) continue;
    wanted.push_back({sheet, "", 0, 0, -1});
  }
  // A page with nothing to keep is left as the window shows it.
  if (wanted.empty()) return;
  WriteElement(element, [&] { KeepPagePictures(element, page, record, wanted, sheets); });
}

// Takes the list by value because CheckLocalPictures removes refused entries from it.
void TWebImport::KeepPagePictures(std::int32_t element, std::int32_t page, const TIERecord& record,
                                  std::vector<TPagePicture> wanted, const std::vector<std::string>& sheets) {
  CheckLocalPictures(record, wanted);
  std::vector<TLocalPicture> local;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    const TPagePicture& p = wanted[i];
    // Numbers start at 1000 here and at 0 in ImportPagePictures, which keeps their download names
    // apart.
    const std::string file = DownloadPicture(record, p, element, 1000 + int(i));
    if (file.empty()) continue;
    // The copy is named as the address names the picture.
    std::string name = p.Source.substr(0, p.Source.find_first_of("?#"));
    // Without a slash, rfind gives npos, and adding 1 wraps to 0, so the whole name is used.
    name = ExtractNameWithoutExt(name.substr(name.rfind('/') + 1));
    if (name.empty()) name = "picture";
    // A folder for each picture lets two files with the same name keep it.
    const fs::path folder = fs::path(Db.TempFolder()) / ("Page picture " + std::to_string(i + 1));
    std::error_code ec;
    fs::create_directories(folder, ec);
    const bool sheet = std::find(sheets.begin(), sheets.end(), p.Source) != sheets.end();
    const fs::path named = folder / (name + (sheet ? std::string(".css") : ExtractFileExt(file)));
    fs::rename(file, named, ec);
    // A file that cannot be moved is deleted and skipped; the other pictures still go on.
    if (ec) {
      fs::remove(file, ec);
      continue;
    }
    local.push_back({p.Source, named.string()});
  }
  KeepPicturesWithPage(*Db.TextRegistry, page, local);
  for (const TLocalPicture& l : local) {
    std::error_code ec;
    // Only after KeepPicturesWithPage has had the files. The parent is that picture's own folder,
    // so nothing else is removed with it.
    fs::remove_all(fs::path(l.File).parent_path(), ec);
  }
}

// Both callers detach before loading component data, so what they load and later save is already
// the element's own layout.
void TWebImport::DetachTemplate(std::int32_t element) {
  // Imposed without a question: the element keeps the look the template gave it, as its own data.
  if (Db.GetElementTemplate(element) != 0) Db.ApplyTemplateOperation(element, 0, toImpose);
}

// Adds a page's pictures to an element and returns how many went in. The report collects names,
// sizes and failures as HTML and becomes the element's text only when no page text was imported.
int TWebImport::ImportPagePictures(std::int32_t element, const TIERecord& record, bool textImported,
                                   std::string& report) {
  int added = 0;
  std::string failed;
  WriteElement(element, [&] {
    // The pictures go into the element's own layout: a template would lay its own over them.
    DetachTemplate(element);
    // With text already present, a page with only small pictures adds none; without text, the
    // largest one is taken.
    const std::vector<TPagePicture> images = CollectPageImages(record, !textImported);
    if (images.empty()) return;
    TComponentData cd(&Db);
    cd.Load(element);
    std::uint16_t columns = 1, rows = 1;
    GridForCount(std::uint16_t(std::min<std::size_t>(images.size(), 100)), columns, rows);
    int left = 0, top = 0, width = 0, height = 0;
    // An existing image area is divided among the pictures. Otherwise the present components are
    // shrunk and an area is computed: a box 1000 wide gives left 210 and width 780, ending 10
    // short of the edge.
    if (FirstComponentOfType(cd, ctImage)) {
      cd.GetTypedComponentArea({ctImage}, left, top, width, height);
    } else {
      cd.DownScale(0.8);
      const TViewport box = ElementWindowLink().ScrollBoxSize();
      left = int(std::nearbyint(0.2 * box.Width)) + 10;
      top = 5;
      width = int(std::nearbyint(0.8 * box.Width)) - 20;
      height = box.Height - 15;
    }
    for (std::size_t i = 0; i < images.size(); ++i) {
      const TPagePicture& p = images[i];
      const std::string title = !p.Title.empty()                ? p.Title
                                : !record.Page.Address.empty() ? record.Page.Address
                                                               : "Image #" + std::to_string(i + 1);
      const std::string item = images.size() > 1 ? "<li>" : "";
      const std::string file = DownloadPicture(record, p, element, int(i));
      std::error_code ec;
      if (file.empty() || !fs::is_regular_file(file, ec)) {
        report += "<li>File could not be retrieved: " + Esc(p.Source);
        continue;
      }
      // Measured now, because AddImageFromFile deletes the file.
      const std::int64_t bytes = std::int64_t(fs::file_size(file, ec));
      std::string ext = ExtractFileExt(file);
      if (!ext.empty()) ext.erase(0, 1);
      if (IsImageExtension(ext)) {
        int ch = 0, cw = 0, ct = 0, cl = 0;
        // Cells count from 1, hence the added one. A picture that fails leaves its cell empty
        // until the tiling after the loop.
        TileCellPosition(int(i) + 1, columns, rows, ch, cw, ct, cl, height, width, top, left);
        if (AddImageFromFile(Db, cd, file, title, cl, ct, cw, ch)) ++added;
        report += item + "<b>Name</b>: " + Esc(title) + "<p><b>Size</b>: " + SizeText(bytes);
      } else {
        fs::remove(file, ec);
        failed += "\r\n" + p.Source;
        report += item + Esc(p.Source) + "<p><b>The URL does not hold a valid image file</b>";
        KeepBrowserOpen = true;
      }
    }
    if (images.size() > 1) report = "Pictures: <ol>" + report + "</ol>";
    // With imported text, the HTML component holds the page itself, and the report must not
    // replace it.
    if (!textImported)
      if (const int k = FirstComponentOfType(cd, ctHTML)) cd.SetComponentText(k, report);
    if (added > 0) cd.TileTypedComponents(ctImage, false);
    cd.Save(element);
  });
  // One message for all failures, shown after the element has been written.
  if (!failed.empty()) ShowError("Cannot retrieve image from:" + failed);
  return added;
}

// Gathers the pictures of several pages in one element, either new or the displayed one. Only a
// new element receives the report, a title and a schedule; an existing one keeps its text.
void TWebImport::ImportPicturesToOnePage(const std::vector<int>& rows, bool newElement) {
  // The share of the width given to pictures. In a box 1000 wide, 0.6 gives left 410 and width
  // 580, and 0.5 gives left 510 and width 480; both end at 990.
  const double f = newElement ? 0.6 : 0.5;
  std::int32_t element = DisplayedElement;
  std::string report;
  if (newElement) {
    element = AddImportedPage("", 12);
    report = "<b>Picture import<p>Date</b>: <font size=\"2\">" + NowText("mmm dd, yyyy, ddd, hh:mm") +
             "</font><p><ol>";
  }
  if (!Db.ElementExists(element) || WritesStopped(Db)) return;
  WriteElement(element, [&] {
    DetachTemplate(element);
    TComponentData cd(&Db);
    cd.Load(element);
    cd.DownScale(f);
    const TViewport box = ElementWindowLink().ScrollBoxSize();
    const int left = int(std::nearbyint((1 - f) * box.Width)) + 10, top = 5;
    const int width = int(std::nearbyint(f * box.Width)) - 20, height = box.Height - 15;
    int added = 0;
    std::int64_t total = 0;
    for (int row : rows) {
      const TIERecord& record = IEs().at(std::size_t(row));
      const std::vector<TPagePicture> images = CollectPageImages(record, true);
      if (images.empty()) continue;
      const std::string& a = record.Page.Address;
      report += "<li><b>Document</b>:<a href=\"" + Esc(a) + "\">" + Esc(a) + "</a><ul>";
      for (std::size_t i = 0; i < images.size(); ++i) {
        // The count already added shifts the index, since i starts again at 0 for each page.
        const std::string file = DownloadPicture(record, images[i], element, added + int(i));
        std::error_code ec;
        const std::int64_t bytes = file.empty() ? 0 : std::int64_t(fs::file_size(file, ec));
        report += "<li><b>Image</b>: " + Esc(images[i].Source) + "<br><b>Size</b>: " + SizeText(bytes) + "</li>";
        // A picture that could not be fetched is still listed, with 0 bytes, but adds nothing to
        // the total.
        if (file.empty() || bytes == 0) continue;
        total += bytes;
        // New components all start at the same bounds; the tiling after the loop spreads them out.
        if (AddImageFromFile(Db, cd, file, images[i].Title.empty() ? a : images[i].Title, left, top, width, height))
          ++added;
      }
      if (CloseBrowsers && !KeepBrowserOpen) ClosePage(record);
      KeepBrowserOpen = false;
      report += "</ul></li>";
    }
    if (added > 0) cd.TileTypedComponents(ctImage, false);
    report += "</ol><p><b>Total size:</b> " + SizeText(total);
    if (newElement)
      if (const int k = FirstComponentOfType(cd, ctHTML)) cd.SetComponentText(k, report);
    cd.Save(element);
  });
  if (newElement && !WritesStopped(Db)) {
    std::string plain;
    HTMLToAnsiText(report, plain);
    ToSingleLine(plain);
    // The title is the start of the report itself, stripped of tags, put on one line and cut to
    // 60.
    ShortenAnsiString(plain, 60);
    TitleElement(element, plain);
    ScheduleTomorrow(Db, element);
  }
}

// Fills an element that already exists from the browser's page body. It builds its own reference
// instead of calling Finish, because author, comment and source can be known here. The title is a
// copy, since cleaning changes it.
void TWebImport::ImportArticleFromBrowser(std::int32_t element, const TIERecord& record, std::string title) {
  if (element == 0) return;
  const std::uint8_t kind = record.Kind;
  CleanArticleTitle(title, kind);
  std::string body, error;
  // On failure the element keeps the body it was created with and gets no reference.
  if (!OpenPages() || !OpenPages()->ReadBody(record.Page, body, error)) {
    ShowError("Cannot retrieve browser text\r\nAddress=" + record.Page.Address + "\r\n" + error);
    return;
  }
  std::string html;
  WideToNumericEntities(body, html);
  TReference ref;
  std::string description;
  if (kind == pkVideo) {
    // What an older page layout offered about the video; absent markers leave the fields empty.
    html = NormaliseArticleHTML(html);
    ReadYouTubePageDetails(html, record.Page.Address, ref.Author, ref.Comment, description);
    // The page text was needed only for its details; from here html carries the address, as
    // FillArticleElement expects for a video.
    html = record.Page.Address;
  } else {
    html = CleanArticleByKind(NormaliseArticleHTML(html), kind);
  }
  ref.Title = title;
  ref.Date = NowText("mmm dd, yyyy - hh:mm");
  ref.Source = ArticleSource(kind, ImportTitle);
  ref.Link = record.Page.Address;
  AttachReference(Db, element, ref);
  FillArticleElement(Db, Window(), element, html, title, description, kind);
  TitleElement(element, title);
  ScheduleTomorrow(Db, element);
}
