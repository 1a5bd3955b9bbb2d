// The element's title following its texts.
#include <exception>
#include <string>

#include "collection/database.h"
#include "element_window/extracts.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "foundation/access_level.h"
#include "foundation/html_text.h"
#include "foundation/messages.h"
#include "foundation/text_blocks.h"

void TElWind::AdjustTitle() {
  if (CurrentAccessLevel() != alFullAccess || core_->ElementNo == 0) return;
  try {
    TComponentHost& host = Components();
    const TComponentData& data = host.ComponentData();
    if (host.TitleComponent > data.ComponentNo) host.TitleComponent = 0;
    const std::string caption = windowTitle().toStdString();
    std::string text;
    const bool automatic = db_.IsAutomaticTitle(core_->ElementNo, caption);
    if (automatic) {
      int n = host.TitleComponent;
      text = host.GetTitleText(n, true);
      host.TitleComponent = n;
      if (text.empty() && core_->ElementNo == 1) text = db_.CollectionName;
    } else if (host.TitleComponent != 0) {
      int n = host.TitleComponent;
      text = host.GetTitleText(n, false);
    } else {
      return;
    }
    // The title texts are plain already. A cloze is told apart from its siblings by the sentence it
    // blanks out, wherever in its question that stands: the title text holds only the question's start.
    std::string plain;
    if (db_.IsItem(core_->ElementNo) && host.TitleComponent > 0) {
      TComponentData& data = host.ComponentData();
      std::string question;
      data.GetComponentPlainText(host.TitleComponent, question);
      if (question.find(kClozeMarker) != std::string::npos) {
        // A page is read from its markup, where a definition's term is told from its definition.
        std::string page;
        if (data.GetComponentType(host.TitleComponent) == ctHTML) data.GetComponentHTML(host.TitleComponent, page);
        plain = HasHTMLMarkup(page) ? ClozeTitleOfText(page, true) : ClozeTitleOfText(question, false);
      }
    }
    if (plain.empty()) plain = TitleOfText(text, false);
    // An automatic title with no text to take from stays as it is.
    if (plain.empty() && automatic) return;
    if (plain != caption) {
      adjustingTitle_ = true;
      SetElementTitle(plain);
      adjustingTitle_ = false;
    }
  } catch (const std::exception& e) {
    adjustingTitle_ = false;
    ShowErrorWithException("Cannot adjust title", &e);
  }
}

void TElWind::SetElementTitle(const std::string& title) {
  if (OnSetElementTitle) {
    OnSetElementTitle(core_->ElementNo, title);
    return;
  }
  // Without the main window: the collection keeps the title and this window shows it.
  if (title.empty()) {
    db_.SetChildTitle(core_->ElementNo, db_.CollectionName);
  } else {
    db_.SetElementTitle(core_->ElementNo, title);
  }
  std::string shown;
  db_.GetDisplayTitle(core_->ElementNo, shown);
  setWindowTitle(QString::fromStdString(shown));
}
