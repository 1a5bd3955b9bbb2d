#pragma once
// The message box without its window: what each kind of box shows (caption, colour, buttons,
// default button, Escape), how the keys move the default button, the box's size and place, and
// the addresses its links open.
#include <cstdint>
#include <string>

#include "foundation/messages.h"

// Bits of TMsgDialog.Buttons.
enum TMsgButton : std::uint16_t {
  mbOk = 1 << 0,
  mbCopy = 1 << 1,
  mbEMail = 1 << 2,
  mbReport = 1 << 3,
  mbHelp = 1 << 4,
  mbInfo = 1 << 5,
  mbYes = 1 << 6,
  mbNo = 1 << 7,
  mbCancel = 1 << 8,
  mbSearch = 1 << 10,
};

// Colours as $00BBGGRR values.
inline constexpr std::uint32_t QuestionColor = 0xFFFFD7;
inline constexpr std::uint32_t ErrorColor = 0x00FFFF;
inline constexpr std::uint32_t FatalColor = 0x0000FF;
inline constexpr std::uint32_t LinkColor = 0xFF0000;
inline constexpr std::uint32_t FatalTextColor = 0xFFFFFF;
inline constexpr std::uint32_t FormColor = 0xFFFFFFFF;  // the system window colour

// Where the Report button sends a fault report.
inline constexpr const char* FaultReportAddress = "bugs@korvantis.org";

// What a builder puts into the box.
struct TMsgBoxSetup {
  std::string caption;
  std::string text;            // with the closing sentence of a link message
  std::uint32_t color = FormColor;
  bool escapeCloses = false;
  std::uint16_t buttons = 0;
  TMsgButton defaultButton = mbOk;
  std::string link;
  bool linkMessage = false;    // underlined, blue, hand cursor
  bool fatal = false;          // white bold text; Continue / &Abort / &Report this error!!!
  std::int32_t requestedLeft = -1, requestedTop = -1;
};

// The box of a message request. YesNoCancelAll is not a TMsgDialog box (the caller uses the
// standard confirmation); it gets the question's setup with All.
TMsgBoxSetup MsgBoxSetupFor(const TMessageRequest& request);

// The order in which ShowButtons makes the buttons visible (and adds their widths).
inline constexpr TMsgButton ShowButtonsOrder[] = {mbOk,     mbInfo,  mbYes,    mbNo,   mbCancel,
                                                  mbCopy,   mbEMail, mbReport, mbHelp, mbSearch};

enum class TMsgArrow { Left, Right };
// The default button after an arrow key; unchanged when the arrow does not move it.
TMsgButton DefaultAfterArrow(TMsgButton current, TMsgArrow arrow, std::uint16_t visible);

// SetDefaultButton's caption of a button that stops being the default: no "[", "]" or blanks.
std::string StripDefaultMarks(const std::string& caption);

// Size and place of the box (FormShow). Heights are outer heights, caption included.
struct TMsgBoxGeometry {
  std::int32_t width = 0, height = 0, left = 0, top = 0, labelLeft = 0, labelTop = 15;
};
TMsgBoxGeometry MsgBoxGeometry(std::int32_t labelWidth, std::int32_t labelHeight, std::int32_t totalButtonWidth,
                               std::int32_t toolBarHeight, std::int32_t captionHeight, std::int32_t screenWidth,
                               std::int32_t screenHeight, std::int32_t requestedLeft, std::int32_t requestedTop);

// The web-search address of MsgDlgErrorSearch for a phrase.
std::string WebSearchAddress(const std::string& phrase);
// Only http, https and mailto addresses are ever opened from a message.
bool IsOpenableLink(const std::string& address);
