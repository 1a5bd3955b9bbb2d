/*
 * Turns a message request into plain data that a window can be built from, without touching a
 * display. MsgBoxSetupFor first picks caption, colour, buttons and Escape behaviour by kind, then
 * adds the text and, for link kinds, the closing sentence and address. The remaining functions
 * answer what the open box needs: its size and place, where an arrow key moves the default button,
 * and whether a link may be opened. No state is kept, so each result depends on the arguments
 * alone.
 */
#include "foundation/msg_dialog_logic.h"

#include <algorithm>

#include "foundation/text_helpers.h"

namespace {

// Escape is a parameter here because YesNo, which has no Cancel button, must not be closed by it.
TMsgBoxSetup Question(std::uint16_t buttons, TMsgButton def, bool escapeCloses) {
  TMsgBoxSetup s;
  s.caption = "Question";
  s.color = QuestionColor;
  s.escapeCloses = escapeCloses;
  s.buttons = buttons;
  s.defaultButton = def;
  return s;
}

TMsgBoxSetup Box(const char* caption, std::uint32_t color, std::uint16_t buttons, TMsgButton def) {
  TMsgBoxSetup s;
  s.caption = caption;
  s.color = color;
  s.escapeCloses = true;
  s.buttons = buttons;
  s.defaultButton = def;
  return s;
}

// Appends to the text already in the setup, so the request's text has to be there first.
void MakeLinkMessage(TMsgBoxSetup& s, const std::string& link, const char* sentence) {
  s.text += std::string(CRLF) + CRLF + sentence;
  s.link = link;
  s.linkMessage = true;
}

}  // namespace

TMsgBoxSetup MsgBoxSetupFor(const TMessageRequest& r) {
  TMsgBoxSetup s;
  switch (r.kind) {
    case TMsgDlgKind::Question: s = Question(mbCopy | mbYes | mbNo | mbCancel, mbYes, true); break;
    case TMsgDlgKind::QuestionDefaultNo: s = Question(mbYes | mbNo | mbCancel, mbNo, true); break;
    case TMsgDlgKind::YesNo: s = Question(mbYes | mbNo, mbYes, false); break;
    case TMsgDlgKind::YesNoCancelAll: s = Question(mbYes | mbNo | mbCancel, mbYes, true); break;
    case TMsgDlgKind::Information: s = Box("Information", FormColor, mbOk | mbCopy, mbOk); break;
    case TMsgDlgKind::InformationAt:
      s = Box("Information", FormColor, mbOk, mbOk);
      // A coordinate of exactly -1 counts as no request in MsgBoxGeometry, so that axis would be
      // centred instead.
      s.requestedLeft = r.x;
      s.requestedTop = r.y;
      break;
    case TMsgDlgKind::InformationLink: s = Box("Information", FormColor, mbOk | mbInfo, mbInfo); break;
    case TMsgDlgKind::Error: s = Box("Error!", ErrorColor, mbOk | mbCopy | mbEMail | mbReport, mbOk); break;
    case TMsgDlgKind::ErrorOkCancel: s = Box("Error!", ErrorColor, mbOk | mbCopy | mbCancel, mbOk); break;
    case TMsgDlgKind::ErrorLink:
      s = Box("Error!", ErrorColor, mbOk | mbCopy | mbEMail | mbReport | mbHelp, mbOk);
      break;
    case TMsgDlgKind::ErrorSearch:
      s = Box("Error!", ErrorColor, mbOk | mbCopy | mbEMail | mbReport | mbSearch, mbOk);
      break;
    case TMsgDlgKind::Fatal:
      s = Box("Fatal Error!!!", FatalColor, mbCopy | mbEMail | mbReport | mbYes | mbNo, mbNo);
      // Box turned Escape on; it goes off again here so that the user has to choose between Yes
      // and No.
      s.escapeCloses = false;
      s.fatal = true;
      break;
  }
  // This must stay between the two switches: the first replaces the whole setup, and the second
  // appends to the text.
  s.text = r.text;
  switch (r.kind) {
    case TMsgDlgKind::InformationLink:
      MakeLinkMessage(s, r.extra, "Click this text for more information on-line");
      break;
    case TMsgDlgKind::ErrorLink: MakeLinkMessage(s, r.extra, "Click this message for more information on-line"); break;
    case TMsgDlgKind::ErrorSearch:
      MakeLinkMessage(s, WebSearchAddress(r.extra), "Click Search to Google for help");
      break;
    default: break;
  }
  return s;
}

// Yes and No are not looked up in the visible set, since every setup above that has one has the
// other. Cancel steps left to No, or to Ok in a box without No.
TMsgButton DefaultAfterArrow(TMsgButton current, TMsgArrow arrow, std::uint16_t visible) {
  if (arrow == TMsgArrow::Right) {
    if (current == mbYes) return mbNo;
    if (current == mbNo && (visible & mbCancel)) return mbCancel;
  } else {
    if (current == mbNo) return mbYes;
    if (current == mbCancel) {
      if (visible & mbNo) return mbNo;
      if (visible & mbOk) return mbOk;
    }
  }
  return current;
}

// Blanks inside the caption go too, not just those beside the brackets: "[ Yes ]" becomes "Yes".
std::string StripDefaultMarks(const std::string& caption) {
  std::string out;
  for (char c : caption)
    if (c != '[' && c != ']' && c != ' ') out += c;
  return out;
}

TMsgBoxGeometry MsgBoxGeometry(std::int32_t labelWidth, std::int32_t labelHeight, std::int32_t totalButtonWidth,
                               std::int32_t toolBarHeight, std::int32_t captionHeight, std::int32_t screenWidth,
                               std::int32_t screenHeight, std::int32_t requestedLeft, std::int32_t requestedTop) {
  TMsgBoxGeometry g;
  labelWidth = std::min(labelWidth, screenWidth - 100);
  labelHeight = std::min(labelHeight, screenHeight - 100);
  // A label 300 wide with buttons 350 wide gives max(360, 350, 400) = 400, and the label starts at
  // 50.
  g.width = std::max({labelWidth + 60, totalButtonWidth, std::int32_t(400)});
  g.labelLeft = (g.width - labelWidth) / 2;
  // The leading 15 is the same gap as labelTop's default, so the two change together.
  g.height = 15 + captionHeight + 3 + labelHeight + 20 + toolBarHeight;
  g.left = requestedLeft == -1 ? (screenWidth - g.width) / 2 : requestedLeft;
  g.top = requestedTop == -1 ? (screenHeight - g.height) / 2 : requestedTop;
  return g;
}

std::string WebSearchAddress(const std::string& phrase) {
  // Every character outside the unreserved set is escaped, so a phrase cannot add parameters to the
  // address or cut it short.
  const std::string q = "%22" + PercentEncode(phrase) + "%22+Korvantis";
  return "https://www.google.com/search?hl=en&q=" + q + "&aq=f&oq=&aqi=g10";
}

// Only the start is compared, in either case; an empty address or one with a leading blank is
// refused.
bool IsOpenableLink(const std::string& address) {
  return StartsWithNoCase(address, "http://") || StartsWithNoCase(address, "https://") ||
         StartsWithNoCase(address, "mailto:");
}
