#pragma once
// The pages open in the user's web browser, as the web import sees them: listed, read (the selection or
// the whole body), their pictures described and saved, and the pages activated, closed or opened. The
// browser is reached by a back end installed at start-up; without one nothing is listed.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TOpenPage {
  std::string Id, Title, Address;
};

struct TPagePicture {
  std::string Source, Title;
  int Width = 0, Height = 0;
  std::int64_t FileSize = -1;  // as the page reports it; -1 when unknown
};

struct TPageText {
  std::string Html;            // the selection, else the body's outer HTML
  std::string Styles;          // the page's own <style> blocks and stylesheet links (absolute), outside its body
  bool SelectionOnly = false;
};

class IOpenPages {
 public:
  virtual ~IOpenPages() = default;
  // Asked while a call waits: true gives it up (the progress box's Cancel).
  std::function<bool()> Cancelled;
  virtual bool ListPages(std::vector<TOpenPage>& pages, std::string& error) = 0;
  // What the user selected in the page, else the whole body.
  virtual bool ReadPage(const TOpenPage& page, TPageText& text, std::string& error) = 0;
  // The body's inner HTML (articles).
  virtual bool ReadBody(const TOpenPage& page, std::string& html, std::string& error) = 0;
  virtual bool ListPictures(const TOpenPage& page, std::vector<TPagePicture>& pictures, std::string& error) = 0;
  // Writes the picture's bytes into file: what the page holds, else a bounded download; a "file:///"
  // source only for a page that is itself a local file.
  virtual bool SavePicture(const TOpenPage& page, const TPagePicture& picture, const std::string& file,
                           std::string& error) = 0;
  virtual bool ActivatePage(const TOpenPage& page, std::string& error) = 0;
  virtual bool ClosePage(const TOpenPage& page, std::string& error) = 0;
  virtual bool OpenAddress(const std::string& address, std::string& error) = 0;
};

// The installed back end; null when web import has no browser to talk to.
IOpenPages* OpenPages();
void SetOpenPages(IOpenPages* pages);

// The browser connection settings (main settings, section "Web import"): off until the user turns it on.
struct TBrowserConnection {
  bool Enabled = false;
  int Port = 9222;
};
