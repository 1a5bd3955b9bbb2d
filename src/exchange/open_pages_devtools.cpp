/*
 * Lets the web import work on a running browser's open pages by asking its debugging endpoint for
 * the targets and running small scripts inside a chosen page. Listing comes first: ListPages
 * stores each page's socket address in sockets_, and Target turns a page back into something the
 * scripts can run on, so reading text or pictures fails for a page that was not listed. Activating
 * and closing need just the page's id. Saving a picture tries the bytes the page already holds
 * before it downloads them.
 */
#include "exchange/open_pages_devtools.h"

#include <filesystem>
#include <fstream>

#include "foundation/file_copy.h"
#include "foundation/html_file_refs.h"
#include "foundation/text_helpers.h"
#include "platform/devtools_client.h"
#include "platform/http_download.h"
#include "platform/file_streams.h"

namespace fs = std::filesystem;

namespace {

// Borrowed, not owned: SetOpenPages just stores the pointer, so whoever installs a back end keeps
// it alive and sets null here before destroying it.
IOpenPages* installed = nullptr;

// Caps both the bytes taken from the page and the download, but not the copy of a local file.
constexpr std::int64_t PictureMaxBytes = 20ll * 1024 * 1024;
constexpr int PictureTimeoutMs = 30000;

// What the user selected (as HTML), the body's outer HTML; read by value, the clipboard stays untouched.
constexpr const char* ReadPageScript = R"JS((function(){
var s = window.getSelection(), h = '';
if (s && s.rangeCount > 0 && !s.isCollapsed) {
  var d = document.createElement('div');
  for (var i = 0; i < s.rangeCount; i++) d.appendChild(s.getRangeAt(i).cloneContents());
  h = d.innerHTML;
}
var st = '';
Array.prototype.forEach.call(document.querySelectorAll('style, link[rel~="stylesheet" i]'), function (e) {
  if (document.body && document.body.contains(e)) return;
  if (e.localName === 'style') { st += e.outerHTML; return; }
  if (/alternate/i.test(e.rel) || !e.href) return;
  var l = document.createElement('link');
  l.rel = 'stylesheet';
  l.href = e.href;
  if (e.media) l.media = e.media;
  st += l.outerHTML;
});
return [h, document.body ? document.body.outerHTML : '', st];
})())JS";

constexpr const char* ReadBodyScript = "(document.body ? document.body.innerHTML : '')";

// Five strings per picture: source, title, width, height, transferred size (-1 unknown).
constexpr const char* PicturesScript = R"JS((function(){
var r = [], im = document.images;
for (var i = 0; i < im.length; i++) {
  var e = im[i], src = e.currentSrc || e.src, size = -1;
  try {
    var p = performance.getEntriesByName(src);
    if (p.length) size = p[0].encodedBodySize || p[0].transferSize || -1;
  } catch (x) {}
  r.push(src, e.alt || e.title || '', String(e.naturalWidth || e.width || 0),
         String(e.naturalHeight || e.height || 0), String(size));
}
return r;
})())JS";

// The endpoint's list gives titles HTML-escaped.
std::string UnescapeTitle(std::string s) {
  // "&amp;" has to come last: "&amp;lt;" then ends as the literal text "&lt;", whereas unescaping
  // it first would go on to make "<".
  static const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&#x27;", "'"}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities) ReplaceAllEx(s, from, to, frMatchCase);
  return s;
}

bool WriteFile(const std::string& file, const std::string& bytes) {
  // The bytes go to a ".part" neighbour first, so a write that fails the check below leaves
  // whatever stood under the final name untouched.
  const std::string part = file + ".part";
  {
    TOutputFile f(part, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    if (!f) return false;
  }
  // The inner block has ended by now, so the stream is closed before its file is renamed.
  std::error_code ec;
  RenamePath(part, file, ec);
  return !ec;
}

}  // namespace

IOpenPages* OpenPages() { return installed; }
void SetOpenPages(IOpenPages* pages) { installed = pages; }

TDevToolsOpenPages::TDevToolsOpenPages(int port, int timeoutMs)
    : client_(std::make_unique<TDevToolsClient>(port, timeoutMs)) {
  // Cancelled is looked up at each call, not copied, because the caller sets it after
  // construction; an unset one counts as not cancelled. The lambda holds this, so the object must
  // stay at its address.
  client_->Cancelled = [this] { return Cancelled && Cancelled(); };
}

TDevToolsOpenPages::~TDevToolsOpenPages() = default;

bool TDevToolsOpenPages::ListPages(std::vector<TOpenPage>& pages, std::string& error) {
  pages.clear();
  std::vector<TDevToolsTarget> targets;
  if (!client_->ListTargets(targets, error)) return false;
  for (const TDevToolsTarget& t : targets) {
    // The prefix "chrome" is tested without a colon so that it covers "chrome-extension:"
    // addresses as well as "chrome:" ones.
    if (t.Type != "page") continue;
    // The browser's own pages (settings, new tab, developer tools) are not material.
    if (StartsWithNoCase(t.Url, "devtools:") || StartsWithNoCase(t.Url, "chrome") || t.Url == "about:blank")
      continue;
    sockets_[t.Id] = t.WebSocketUrl;
    pages.push_back({t.Id, UnescapeTitle(t.Title), t.Url});
  }
  return true;
}

// Looks only at what ListPages remembered and does not ask the browser; an id never listed, one
// dropped by ClosePage or one with an empty socket address fails.
bool TDevToolsOpenPages::Target(const TOpenPage& page, TDevToolsTarget& target, std::string& error) {
  const auto it = sockets_.find(page.Id);
  if (it == sockets_.end() || it->second.empty()) {
    error = "The page is no longer open";
    return false;
  }
  target.Id = page.Id;
  target.Url = page.Address;
  target.WebSocketUrl = it->second;
  return true;
}

bool TDevToolsOpenPages::ReadPage(const TOpenPage& page, TPageText& text, std::string& error) {
  TDevToolsTarget t;
  std::vector<std::string> parts;
  if (!Target(page, t, error) || !client_->EvaluateStrings(t, ReadPageScript, parts, error)) return false;
  // Pads a short answer with empty strings so the three indexes below stay in range; the order is
  // that of the script's array: selection, body, styles.
  parts.resize(3);
  text.SelectionOnly = !parts[0].empty();
  text.Html = text.SelectionOnly ? parts[0] : parts[1];
  text.Styles = parts[2];
  return true;
}

bool TDevToolsOpenPages::ReadBody(const TOpenPage& page, std::string& html, std::string& error) {
  TDevToolsTarget t;
  return Target(page, t, error) && client_->EvaluateString(t, ReadBodyScript, html, error);
}

bool TDevToolsOpenPages::ListPictures(const TOpenPage& page, std::vector<TPagePicture>& pictures,
                                      std::string& error) {
  pictures.clear();
  TDevToolsTarget t;
  std::vector<std::string> v;
  if (!Target(page, t, error) || !client_->EvaluateStrings(t, PicturesScript, v, error)) return false;
  // An incomplete last group is dropped: with 12 strings, i = 0 and 5 pass, but at i = 10 the test
  // 14 < 12 ends the loop, giving two pictures.
  for (std::size_t i = 0; i + 4 < v.size(); i += 5) {
    TPagePicture p;
    p.Source = v[i];
    p.Title = v[i + 1];
    p.Width = std::atoi(v[i + 2].c_str());
    p.Height = std::atoi(v[i + 3].c_str());
    p.FileSize = std::atoll(v[i + 4].c_str());
    pictures.push_back(std::move(p));
  }
  return true;
}

bool TDevToolsOpenPages::SavePicture(const TOpenPage& page, const TPagePicture& picture, const std::string& file,
                                     std::string& error) {
  if (StartsWithNoCase(picture.Source, "file:///")) {
    // A page from the net never reaches into this computer's files.
    if (!StartsWithNoCase(page.Address, "file:///")) {
      error = "A web page cannot hand over a local file";
      return false;
    }
    std::error_code ec;
    const fs::path source = fs::canonical(PercentDecoded(picture.Source.substr(7)), ec);
    if (ec || !fs::is_regular_file(source, ec)) {
      error = "File not found";
      return false;
    }
    // Through the collection's gated writes, whole or not at all.
    if (!CopyFileWhole(source.string(), file, ec, true)) error = ec.message();
    return !ec;
  }
  // Other schemes, such as "data:" or "blob:", stop here, before the page is asked for the bytes.
  if (!StartsWithNoCase(picture.Source, "http://") && !StartsWithNoCase(picture.Source, "https://")) {
    error = "Only pictures from http and https addresses are taken";
    return false;
  }
  TDevToolsTarget t;
  // Failing to get the bytes from the page is not an error, so its message is discarded: a closed
  // page, an empty answer or one above the limit falls through to the download. Once usable bytes
  // are there, a failed write is final and is reported.
  std::string bytes, ignored;
  if (Target(page, t, ignored) && client_->ResourceContent(t, picture.Source, bytes, ignored) && !bytes.empty() &&
      std::int64_t(bytes.size()) <= PictureMaxBytes)
    return WriteFile(file, bytes) || (error = "Cannot write " + file, false);
  TDownloadLimits limits;
  limits.timeoutMs = PictureTimeoutMs;
  limits.maxBytes = PictureMaxBytes;
  // A copy, unlike the client's lambda: this download keeps the callback that was set when it
  // began.
  limits.cancelled = Cancelled;
  return HttpDownloadToFile(picture.Source, file, limits, {}, error);
}

bool TDevToolsOpenPages::ActivatePage(const TOpenPage& page, std::string& error) {
  return client_->Activate(page.Id, error);
}

bool TDevToolsOpenPages::ClosePage(const TOpenPage& page, std::string& error) {
  // Forgotten before the browser answers, so even if closing fails the page must be listed again
  // before it can be read.
  sockets_.erase(page.Id);
  return client_->Close(page.Id, error);
}

bool TDevToolsOpenPages::OpenAddress(const std::string& address, std::string& error) {
  // Schemes such as "file:" or "javascript:" are refused before the browser is contacted.
  if (!StartsWithNoCase(address, "http://") && !StartsWithNoCase(address, "https://")) {
    error = "Only web addresses can be opened";
    return false;
  }
  return client_->Open(address, error);
}
