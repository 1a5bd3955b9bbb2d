// TElWind: an element carried to another collection as element text.
#include <QCoreApplication>
#include <exception>

#include "collection/database.h"
#include "components/naming.h"
#include "element_window/ui/el_wind.h"
#include "foundation/access_level.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "platform/clock.h"

void TElWind::MITransferElementClick() {
  const std::int32_t source = core_->ElementNo;
  if (source == 0 || CurrentAccessLevel() != alFullAccess || !OnChooseTransferTarget || !OnOpenCollection) return;
  try {
    core_->SetElementMode(emDisplay);
    const std::string text = ElementToText();
    if (text.empty()) return;
    const std::string sourcePath = db_.KnoFileName();
    const ElementType type = db_.GetElementType(source);
    const std::string target = OnChooseTransferTarget();
    if (target.empty()) return;
    const auto backToSource = [&] {
      if (!OnOpenCollection(sourcePath)) ShowError("Cannot open the source collection again\r\n" + sourcePath);
    };
    if (!OnOpenCollection(target)) {
      backToSource();
      return;
    }
    const std::int32_t added = AppendElement(std::uint8_t(type), bkCategory, false, false);
    QCoreApplication::processEvents();
    // The pending opening shows the target's root: the text goes into the new element only, so it is
    // shown again before the read, and the read is never done into whatever else the window shows.
    if (added != 0 && ElementNo() != added) GoToElement(added);
    if (added == 0 || ElementNo() != added || !ReadElementText(text)) {
      // A blank element left behind would be a half-done transfer.
      if (added != 0) ConfirmAndDeleteElement(added, false);
      ShowError("The element could not be transferred to\r\n" + target);
      backToSource();
      return;
    }
    ReloadElement();
    // Only now that the element is in the target does the source record where it went.
    const std::string comment =
        "Transferred on " + FormatDateTime("mmm dd, yyyy, hh:mm", Now()) + "\r\nTo collection: " + target;
    const bool back = AskYesNoCancel("Return to the source collection\r\n" + sourcePath) == mrYes;
    if (!OnOpenCollection(sourcePath)) {
      ShowError("Cannot open the source collection again\r\n" + sourcePath);
      return;
    }
    db_.AddComment(source, comment);
    if (back) {
      GoToElement(source);
    } else if (OnOpenCollection(target)) {
      GoToElement(added);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error transferring element", &e);
  }
}
