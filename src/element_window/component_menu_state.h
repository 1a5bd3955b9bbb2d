#pragma once
#include <optional>
// Which items of the component pop-up menu show for the current component's type: the window builds
// the menu, this decides what it offers.
#include <cstdint>

struct TComponentMenuState {
  bool Reading = false;            // MIReading (an element is shown)
  bool IgnoreTextEnabled = false;  // MIIgnoreText (enabled only)
  bool LinksMenu = false;          // MILinksMenu
  bool FontItems = false;          // MILinkFont, MIDefaultFont, MIFontLink
  bool FontItemsEnabled = false;   // ... enabled only with font members
  bool Hyperlink = true;           // MIHyperlink
  bool HTMLItems = false;          // MIOpenHyperlinks, MILinkStyle, MIHTMLMenu, MIOpenInNewWindow
  bool DeleteLink = false;         // MIDeleteLink
  bool CopyCutPaste = false;       // MICopyCutPaste
  bool ViewSource = false;         // MIViewSource
  bool Filter = false;             // MIFilter
  bool DeleteFile = false;         // MIDeleteFile
  bool Import = false;             // MIImport
  bool DownloadFile = false;       // MIDownloadFile
  bool WebSearch = false;          // MIWebSearch
  bool LinkExternal = false;       // MILinkExternal
  bool OLEItems = false;           // MIInsertOLE, MIOLEProperties (an element is shown)
  bool SoundMenu = false;          // MISoundMenu
  const char* SoundMenuCaption = "";  // "&Sound" or "&Video"
  bool PlayAt = false;             // MIPlayAt, MIRecorderPanel (enabled only)
  bool MemberItems = false;        // MILinkMember, MIRenameMember
  bool ColorItems = false;         // MICompColor, MIDefaultColor
  bool DefaultColorChecked = false;
  bool ShapeMenu = false;          // MIShapeMenu
  bool BrushStyle = false;         // MIBrushStyle
  bool LineItems = false;          // MILineStyle, MILineThickness
  bool Script = false;             // MIScript, MIStopButtonText (enabled only)
  bool ButtonText = false;         // MIButtonText
  bool Test = false;               // MITest
  bool AnswerChecked = false;      // MIAnswer
  bool ClickPlay = false;          // MIClickPlay
};

// type: the component type 0..14; elementShown: the window shows an element; fonts: the font registry
// has members; defaultColor: the component's colour is -1; answer: it is an answer component.
TComponentMenuState ComponentMenuStateOf(std::uint8_t type, bool elementShown, bool fonts, bool defaultColor,
                                         bool answer);

// What the clipboard submenu offers for the current component (type 255 without one).
struct TClipboardMenuState {
  std::uint8_t Type = 255;
  bool HasText = false;
  bool HasImage = false;
  // Paste: a picture needs a bitmap, HTML always takes one, texts need text; other types leave the
  // item as it was (nullopt).
  std::optional<bool> PasteEnabled() const {
    if (Type == 2) return HasImage;
    if (Type == 13) return true;
    if (Type == 0 || Type == 1 || Type == 3 || Type == 12) return HasText;
    return std::nullopt;
  }
  bool CopyEnabled() const { return Type <= 3 || Type == 12 || Type == 13; }
  bool SelectAllEnabled() const { return Type == 0 || Type == 1 || Type == 3 || Type == 12 || Type == 13; }
};
