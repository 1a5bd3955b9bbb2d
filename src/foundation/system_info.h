#pragma once
// What the program knows about the machine it runs on, as texts for error reports, the feedback
// and mail dialogs and the help window, and the small interface services that many windows share
// (cursors, polling for Escape, the main window to the front, opening an address, keeping the
// clipboard aside).
//
// What needs the window system goes through ISystemUi, which the user interface installs; the
// stand-in answers as a system without a display would.
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/open_external.h"  // OpenURL and the opening policy

// The identity of the HTML engine (its navigator object).
struct TBrowserData {
  std::string AppCodeName;
  std::string AppMinorVersion;
  std::string AppName;
  std::string AppVersion = "0";
  std::string UserAgent;
  std::string BrowserLanguage;
  std::string SystemLanguage;
  std::string UserLanguage;
};

class ISystemUi {
public:
  virtual ~ISystemUi() = default;
  virtual void ScreenSize(int& width, int& height) { width = 1024; height = 768; }
  virtual bool ClipboardHasText() { return false; }
  virtual std::string ClipboardText() { return {}; }
  virtual void SetClipboardText(const std::string& text) {}
  // Keeps a copy of the clipboard's picture (replacing one kept before); false when it holds none.
  virtual bool KeepClipboardPicture() { return false; }
  // Puts the kept picture back on the clipboard and frees it.
  virtual void RestoreClipboardPicture() {}
  // The bytes of a wave sound on the clipboard; false when it holds none.
  virtual bool ClipboardWave(std::string& bytes) { return false; }
  virtual void SetWaitCursor(bool wait) {}
  // Takes the waiting keyboard input out up to the first Escape key-down (the keys after it and other
  // input stay); true when it met one.
  virtual bool EscapePressed() { return false; }
  virtual void ActivateMainForm() {}
  // Opens a checked address or document in the desktop's program for it; false when that failed.
  virtual bool OpenDocument(const std::string& address) { return false; }
  // Opens a local file as text in the desktop's text editor, whatever its type; false when that failed.
  virtual bool OpenInTextEditor(const std::string& file) { return false; }
  virtual std::string ApplicationTitle() { return "Korvantis"; }
  // The HTML engine's identity; false when the engine cannot tell.
  virtual bool ReadBrowserIdentity(TBrowserData& data) { return false; }
};

ISystemUi& SystemUi();
// Installs the window system's implementation; null restores the stand-in.
void SetSystemUi(ISystemUi* ui);

// Screen size in pixels, read once at start-up by RecordScreenSize.
extern int ScreenWidth;
extern int ScreenHeight;
void RecordScreenSize();

extern TBrowserData BrowserData;
// The HTML engine's version as a number; 0 until IEVersionText has run.
extern double IEVersion;

void WindowsVersionText(std::string& text);
bool IsWindowsNT();
void WindowsUserName(std::string& text);
void WindowsComputerName(std::string& text);
void HostNameAndAddress(std::string& host, std::string& address);
// "XXXX-XXXX" from the id of the file system that holds path; "-" when it cannot be read.
std::string VolumeSerialText(const std::string& path);
void RegisteredOwnerText(std::string& text);
bool IsNetworkInstalled();
void ReadBrowserData(TBrowserData& data);
void IEVersionText(std::string& text);
std::string LanguageName(const std::string& code);
void SystemDataReport(std::string& text);

void SaveClipboard();
void RestoreClipboard();
// Writes the clipboard's wave sound to the file; false when it holds none. File errors throw.
bool SaveClipboardWave(const std::string& fileName);

void ShowHourglass();
void ShowArrow();
// The hourglass for as long as it lives, the arrow again however the work ends.
struct THourglassScope {
  THourglassScope() { ShowHourglass(); }
  ~THourglassScope() { ShowArrow(); }
  THourglassScope(const THourglassScope&) = delete;
  THourglassScope& operator=(const THourglassScope&) = delete;
};
bool EscapePressed();
void ActivateMainForm();
bool TitleHasProgramName();

// ---- pieces of the above on given values ----
// The engine version from an application-version text: the part after "MSIE " up to ";", or for
// engines that do not name themselves so, the major and minor number after "Chrome/"; 0 when none.
double BrowserVersionOf(const std::string& appVersion);
// "XXXX-XXXX" of a 32-bit id, high word first.
std::string SerialText(std::uint32_t id);
// Owner and organization joined by " : "; empty when both are empty.
std::string OwnerText(const std::string& owner, const std::string& organization);

// The facts that the system data report is made of.
struct TSystemFacts {
  std::string windowsVersion;
  TBrowserData browser;
  std::string ieVersionText;
  double ieVersion = 0;
  std::string user, computer;
  std::string memoryStatus;                       // SystemMemoryText
  std::string heapUsed, heapFree, heapLoad;       // UsedMemoryText, FreeHeapText, MemoryLoadText
  int ansiCodePage = 65001, oemCodePage = 65001;  // the system code page is UTF-8
  std::string host, hostSerial, address;
  std::string owner;
  bool network = false;
};
// The report on facts given.
std::string SystemDataReportOf(const TSystemFacts& facts);
// Gathers into the facts what step (1 to 9, the report's groups of lines in order) shows.
using TSystemFactsGatherer = std::function<void(int step, TSystemFacts& facts)>;
// The report with each step's facts gathered as it comes to them: a step that fails ends the lines
// built so far with the error.
std::string SystemDataReportOf(TSystemFacts facts, const TSystemFactsGatherer& gather);
