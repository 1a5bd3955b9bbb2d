// Loading text members into HTML controls and saving their pages.
#include "registries/html_browser.h"

#include <stdexcept>

#include "components/video_markup.h"
#include "foundation/html_text.h"
#include "foundation/messages.h"
#include "foundation/text_files.h"
#include "platform/paths.h"
#include "registries/collection_link.h"
#include "registries/files_scope.h"
#include "registries/references.h"
#include "registries/registry.h"

namespace {

// Routes a registry member into an HTML control by its format, and stores the control's page back
// into the registry. Loading first settles the position (validity, redirection), then shows a page
// from the member's file, its plain words, or a generated player page when those words are a video
// markup. The two directions share the control's Member and NavigatedPage: loading sets them, and
// saving reads them to decide whether and where to store.
void ShowYouTubeMarkup(IHTMLBrowser& browser, const std::string& markup) {
  const std::string page = JoinPath(RegistryCollection().TempFolder(), "YouTubeVideo.htm");
  if (!WriteYouTubePlayerPage(page, markup)) {
    browser.ShowPlainText(markup);
    return;
  }
  browser.ShowVideoPage(page);
  // Makes SaveHTMLFromBrowser return the current member without storing, so the player page cannot
  // replace the markup.
  browser.NavigatedPage = true;
}

// The member's words, or the player page when they are a video markup.
void ShowMemberText(TRegistry& texts, IHTMLBrowser& browser, std::int32_t position) {
  std::string text;
  std::int32_t p = position;
  texts.GetMemberText(p, text);
  if (IsYouTubeMarkup(text))
    ShowYouTubeMarkup(browser, text);
  else
    browser.ShowPlainText(text);
}

void LoadHTMLFile(TRegistry& texts, IHTMLBrowser& browser, std::int32_t position) {
  std::string file;
  int status = sfMissing;
  std::int32_t p = position;
  texts.GetMemberFile(p, 2, file, false, status);
  if (status == sfFound && !file.empty()) {
    browser.ShowPage(ReadStringFromTextFile(file), file);
    return;
  }
  // An empty file name skips the error and goes straight to the member's words.
  if (!file.empty())
    ShowErrorWithWebSearch("HTML file not found!\r\nLoading plain text instead\r\n" + texts.GetMemberCaption(position) +
                               "\r\n" + "Lost file: " + file,
                           "\"HTML file not found\"");
  ShowMemberText(texts, browser, position);
}

}  // namespace

void LoadHTMLIntoBrowser(TRegistry& texts, IHTMLBrowser& browser, std::int32_t& position) {
  try {
    // Cleared before anything else, or the flag left by an earlier video would block saving the
    // next page.
    browser.NavigatedPage = false;
    if (position != 0) {
      TFilesScope files(texts);
      files.Require();
      // The caller sees this 0 too, and it leads into the clearing branch below.
      if (texts.IsInvalidPosition(position)) position = 0;
      else texts.CheckRedirection(position, 0);
    }
    if (position == 0) {
      browser.ClearDocument();
      browser.Member = 0;
      return;
    }
    if (!UnattendedRun) ShowWaitHint("Loading HTML file");
    switch (texts.GetMemberFormat(position)) {
      case tfRTF:
        // Shown as a page, the document becomes one; a text that could not be upgraded shows its words.
        if (const std::int32_t upgraded = browser.UpgradeRTF(position);
            upgraded > 0 && texts.GetMemberFormat(upgraded) == tfHTML) {
          // If member 12 is upgraded to 40, both the caller's position and Member end as 40.
          position = upgraded;
          LoadHTMLFile(texts, browser, position);
        } else {
          ShowMemberText(texts, browser, position);
        }
        break;
      case tfHTML: LoadHTMLFile(texts, browser, position); break;
      case tfAnsiText:
      case tfUTF8Text: ShowMemberText(texts, browser, position); break;
      default: break;
    }
    browser.Member = position;
    ShowWaitHint("");
  } catch (const std::exception& e) {
    // A throw skips the normal clearing above, so the wait hint is removed here, before the error
    // is shown.
    ShowWaitHint("");
    ShowErrorWithException("Error loading HTML text to browser object", &e);
  }
}

std::int32_t SaveHTMLFromBrowser(TRegistry& texts, IHTMLPageSource& browser) {
  if (browser.NavigatedPage) return browser.Member;
  std::string html, words;
  if (!browser.PageText(html, words)) return browser.Member;
  // The result can differ from Member: if member 5 is shown but its words and page match member 9,
  // which is in use, 9 comes back.
  const std::int32_t position = texts.SaveHTMLPage(html, words, browser.Member, browser.Element);
  browser.Member = position;
  return position;
}
