#pragma once
// HTML controls as the text registry loads members into them and saves their pages: the element
// window's page components and the registry window's page pane wrap their controls in these.
#include <cstdint>
#include <string>

class TRegistry;

// What a page is saved from.
class IHTMLPageSource {
 public:
  virtual ~IHTMLPageSource() = default;
  // The page and its words; false when the control cannot tell (a page not loaded).
  virtual bool PageText(std::string& html, std::string& words) = 0;
  // The member shown (0: none).
  std::int32_t Member = 0;
  // The element whose page it is (0: none): a page other elements share is never rewritten for it.
  std::int32_t Element = 0;
  // Set while the control shows a page that is no member's own (the player page of a video).
  bool NavigatedPage = false;
};

// A page held as its text (a page set by the program, not typed into a control).
class THTMLPageText : public IHTMLPageSource {
 public:
  THTMLPageText(std::string html, std::string words) : html_(std::move(html)), words_(std::move(words)) {}
  bool PageText(std::string& html, std::string& words) override {
    html = html_;
    words = words_;
    return true;
  }

 private:
  std::string html_, words_;
};

class IHTMLBrowser : public IHTMLPageSource {
 public:
  virtual void ClearDocument() = 0;
  // A member's page; file: where it lies (the pictures it refers to lie beside it).
  virtual void ShowPage(const std::string& html, const std::string& file) = 0;
  virtual void ShowPlainText(const std::string& text) = 0;
  // The player page written for a video markup.
  virtual void ShowVideoPage(const std::string& file) = 0;
  // An RTF member shown here becomes an HTML member: the member to show, 0 when it did not.
  virtual std::int32_t UpgradeRTF(std::int32_t /*position*/) { return 0; }
};

// Shows the text member at position in the control: a page from its file (its words, after an error,
// when the file is lost), a plain text, or the player page of a video markup. Redirections are followed,
// so position may come back changed; it becomes the control's member.
void LoadHTMLIntoBrowser(TRegistry& texts, IHTMLBrowser& browser, std::int32_t& position);
// Stores the control's page in the member of its words (see TRegistry::SaveHTMLPage); the member, which
// also becomes the control's. A player page is never saved, nor a page the control cannot tell.
std::int32_t SaveHTMLFromBrowser(TRegistry& texts, IHTMLPageSource& browser);
