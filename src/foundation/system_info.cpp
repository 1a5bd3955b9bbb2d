/*
 * Gathers facts about the machine, the user and the HTML engine, turns them into text, and passes
 * small interface requests on to whichever ISystemUi is installed. The system data report is built
 * in nine numbered steps: before each group of lines a callback fills a TSystemFacts, and the
 * report code then only formats it. Browser facts pass through two globals, BrowserData first and
 * then IEVersion, so they must be filled in that order. Clipboard text set aside lives in
 * file-level variables between a save and its restore, while pictures stay with the ISystemUi.
 */
#include "foundation/system_info.h"
#include "foundation/program_state.h"

#include <sys/stat.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>

#include "foundation/formats.h"
#include "foundation/memory_status.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "foundation/text_helpers.h"
#include "platform/paths.h"
#include "platform/system_info_linux.h"
#include "platform/file_streams.h"

namespace {

// Serves until an interface is installed and again after SetSystemUi(nullptr), so currentUi is
// never null and SystemUi() can return a reference unchecked.
ISystemUi standInUi;
ISystemUi* currentUi = &standInUi;

// The flag, not an empty string, tells whether a text is held, because a kept text may itself be
// empty.
std::string keptClipboardText;
bool clipboardTextKept = false;

}  // namespace

ISystemUi& SystemUi() { return *currentUi; }
// The pointer is only borrowed: nothing here deletes it, so the object must outlive its use or be
// replaced first.
void SetSystemUi(ISystemUi* ui) { currentUi = ui ? ui : &standInUi; }

int ScreenWidth = 1024;
int ScreenHeight = 768;
TBrowserData BrowserData;
double IEVersion = 0;

// Both sizes must be positive to be taken; otherwise the earlier pair stays, 1024 by 768 at the
// start.
void RecordScreenSize() {
  int w = 0, h = 0;
  SystemUi().ScreenSize(w, h);
  if (w > 0 && h > 0) {
    ScreenWidth = w;
    ScreenHeight = h;
  }
}

void WindowsVersionText(std::string& text) {
  TKernelInfo kernel;
  std::string os = ReadOsReleaseName();
  if (os.empty()) os = "Linux";
  text = os;
  if (ReadKernelInfo(kernel)) text += " (" + kernel.sysname + " " + kernel.release + ", " + kernel.machine + ")";
}

// Not a Windows system at all; kept for the callers that ask.
bool IsWindowsNT() { return false; }

void WindowsUserName(std::string& text) {
  text = LoginUserName();
  if (text.size() > 127) text.resize(127);
}

void WindowsComputerName(std::string& text) { text = LocalHostName(127); }

// Fills both or neither: a host name without an IPv4 address leaves the two texts empty.
void HostNameAndAddress(std::string& host, std::string& address) {
  host.clear();
  address.clear();
  const std::string name = LocalHostName();
  const std::string a = FirstIPv4Address(name);
  if (a.empty()) return;
  host = name;
  address = a;
}

// Zero padding keeps the form fixed: 0x1A2B003C gives "1A2B-003C", and 0 gives "0000-0000".
std::string SerialText(std::uint32_t id) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X-%04X", unsigned(id >> 16), unsigned(id & 0xFFFF));
  return buf;
}

// An empty path stands for the root. The failure is thrown to the handler just below, so the
// caller gets "-" after the message and a report goes on.
std::string VolumeSerialText(const std::string& path) {
  try {
    std::uint32_t id = 0;
    if (!FileSystemId(path.empty() ? std::string("/") : path, id))
      throw std::runtime_error("Cannot read the file system of " + path);
    return SerialText(id);
  } catch (const std::exception& e) {
    ShowErrorWithException("HD ID Error", &e);
    return "-";
  }
}

// An owner without an organization keeps the separator: "root" and "" give "root : ".
std::string OwnerText(const std::string& owner, const std::string& organization) {
  const std::string text = owner + " : " + organization;
  return text == " : " ? std::string() : text;
}

// The owner is the user's full name from passwd; the system keeps no organization.
void RegisteredOwnerText(std::string& text) { text = OwnerText(UserFullName(), ""); }

bool IsNetworkInstalled() { return NetworkInterfaceUp(); }

// The engine fills a copy, so a refusal or an exception halfway cannot leave data partly changed.
// AppVersion is reset first and then stays "0", which BrowserVersionOf reads as version 0.
void ReadBrowserData(TBrowserData& data) {
  data.AppVersion = "0";
  TBrowserData read = data;
  try {
    if (SystemUi().ReadBrowserIdentity(read)) data = read;
  } catch (const std::exception&) {
    // Without the engine's identity the other fields keep their values.
  }
}

// "MSIE " is looked for first: "4.0 (compatible; MSIE 6.0; X)" gives 6.0. Otherwise
// "Chrome/120.0.6099.71" is cut at the second dot, leaving "120.0". A part that is no number gives
// 0.
double BrowserVersionOf(const std::string& appVersion) {
  auto numberAt = [](const std::string& s, std::size_t from, std::size_t to) {
    double v = 0;
    int code = 0;
    const std::string part = s.substr(from, to == std::string::npos ? std::string::npos : to - from);
    return TextToReal(part, v, code) ? v : 0.0;
  };
  if (const auto p = appVersion.find("MSIE "); p != std::string::npos)
    return numberAt(appVersion, p + 5, appVersion.find(';', p + 5));
  if (const auto p = appVersion.find("Chrome/"); p != std::string::npos) {
    const std::size_t start = p + 7;
    std::size_t end = appVersion.find('.', start);
    if (end != std::string::npos) end = appVersion.find_first_not_of("0123456789", end + 1);
    return numberAt(appVersion, start, end);
  }
  return 0;
}

// Reads the global BrowserData, so that must be filled before; sets IEVersion as well as the text.
void IEVersionText(std::string& text) {
  IEVersion = BrowserVersionOf(BrowserData.AppVersion);
  text = FormatFloat("0.0", IEVersion);
}

// Later tests override earlier ones: "en-gb" first becomes "English (en-gb)", then "English (UK)".
// An unknown code comes back unchanged.
std::string LanguageName(const std::string& code) {
  std::string name = code;
  if (code.rfind("en-", 0) == 0) name = "English (" + code + ")";
  if (code.rfind("ar", 0) == 0) name = "Arabic (" + code + ")";
  if (code == "pl") name = "Polish";
  else if (code == "cs") name = "Czech";
  else if (code == "sr") name = "Serbian (Latin)";
  if (code == "en-gb") name = "English (UK)";
  if (code == "en-us") name = "English (US)";
  return name;
}

// The facts are taken by value so that gather can fill them without touching the caller's. Each
// step runs before its lines are added, so an exception keeps all lines of the earlier steps.
std::string SystemDataReportOf(TSystemFacts f, const TSystemFactsGatherer& gather) {
  std::string text;
  const auto step = [&](int n) {
    if (gather) gather(n, f);
  };
  try {
    step(1);
    text += f.windowsVersion + CRLF;
    step(2);
    std::string minor = f.browser.AppMinorVersion;
    ReplaceAll(minor, ";", "");
    text += "Internet Explorer " + f.ieVersionText + " (" + minor + ")" + CRLF;
    step(3);
    // An engine whose identity could not be read has version 0, so these lines are left out.
    if (f.ieVersion >= 4) {
      text += f.browser.UserAgent + CRLF;
      text += "User language: " + LanguageName(f.browser.UserLanguage) + CRLF;
      text += "System language: " + LanguageName(f.browser.SystemLanguage) + CRLF;
      text += "Browser language: " + LanguageName(f.browser.BrowserLanguage) + CRLF;
    }
    step(4);
    text += "User: " + f.user + CRLF;
    text += "Computer: " + f.computer + CRLF;
    text += f.memoryStatus + CRLF;
    step(5);
    text += "Heap memory: " + f.heapUsed + CRLF;
    text += "Free heap memory: " + f.heapFree + CRLF;
    text += "Heap memory use: " + f.heapLoad + CRLF;
    step(6);
    text += "Active Code Page: " + std::to_string(f.ansiCodePage) + CRLF;
    text += "OEM Code Page: " + std::to_string(f.oemCodePage) + CRLF;
    step(7);
    text += "Host: " + f.host + CRLF;
    text += "Host HD: " + f.hostSerial + CRLF;
    text += "IP Address: " + f.address + CRLF;
    step(8);
    if (!f.owner.empty()) text += "Owner: " + f.owner + CRLF;
    step(9);
    text += f.network ? "Network installed" : "Network not installed";
  } catch (const std::exception& e) {
    text += std::string(CRLF) + "Error processing system data" + CRLF + "Error: " + e.what();
  }
  return text;
}

// The explicit nullptr selects the two-argument overload; with one argument this would call
// itself.
std::string SystemDataReportOf(const TSystemFacts& facts) { return SystemDataReportOf(facts, nullptr); }

void SystemDataReport(std::string& text) {
  // Steps 3 and 6 need no case: step 3 shows what step 2 gathered, and the code pages keep the
  // defaults of TSystemFacts.
  text = SystemDataReportOf(TSystemFacts(), [](int step, TSystemFacts& f) {
    switch (step) {
      case 1:
        WindowsVersionText(f.windowsVersion);
        break;
      case 2:
        // The page engine's identity is read once, when a report first asks for it: reading it starts
        // the engine, which a session that shows no page never needs.
        if (BrowserData.UserAgent.empty()) ReadBrowserData(BrowserData);
        // After a failed read UserAgent is still empty, so the next report asks the engine again.
        f.browser = BrowserData;
        // Must come before IEVersion is read, since this call computes it.
        IEVersionText(f.ieVersionText);
        f.ieVersion = IEVersion;
        break;
      case 4:
        WindowsUserName(f.user);
        WindowsComputerName(f.computer);
        f.memoryStatus = SystemMemoryText();
        break;
      case 5:
        f.heapUsed = UsedMemoryText();
        f.heapFree = FreeHeapText();
        f.heapLoad = MemoryLoadText();
        break;
      case 7:
        HostNameAndAddress(f.host, f.address);
        f.hostSerial = VolumeSerialText(ExtractFileDir(ExecutablePath()));
        break;
      case 8:
        RegisteredOwnerText(f.owner);
        break;
      case 9:
        f.network = IsNetworkInstalled();
        break;
      default:
        break;
    }
  });
}

void SaveClipboard() {
  ISystemUi& ui = SystemUi();
  if (ui.ClipboardHasText()) {
    keptClipboardText = ui.ClipboardText();
    clipboardTextKept = true;
  }
  ui.KeepClipboardPicture();
}

// Clearing the flag makes the text go back once per save; a second call leaves the clipboard's
// text alone.
void RestoreClipboard() {
  ISystemUi& ui = SystemUi();
  ui.RestoreClipboardPicture();
  if (clipboardTextKept) {
    ui.SetClipboardText(keptClipboardText);
    keptClipboardText.clear();
    clipboardTextKept = false;
  }
}

// Forgets the kept text without touching the clipboard or a picture held by the ISystemUi.
void ResetClipboardKeepingState() {
  keptClipboardText.clear();
  clipboardTextKept = false;
}

// The clipboard is asked before the file is opened, so without a wave sound an existing file is
// not truncated.
bool SaveClipboardWave(const std::string& fileName) {
  std::string bytes;
  if (!SystemUi().ClipboardWave(bytes)) return false;
  TOutputFile out(fileName, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("Cannot create file " + fileName);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  // Closing before the last test lets an error that shows only when buffered bytes are written out
  // be reported too.
  out.close();
  if (!out) throw std::runtime_error("Cannot write file " + fileName);
  return true;
}

// No count of calls is kept here: how nested THourglassScope objects end depends on the installed
// SetWaitCursor.
void ShowHourglass() { SystemUi().SetWaitCursor(true); }
void ShowArrow() { SystemUi().SetWaitCursor(false); }
bool EscapePressed() { return SystemUi().EscapePressed(); }
void ActivateMainForm() { SystemUi().ActivateMainForm(); }

bool TitleHasProgramName() { return SystemUi().ApplicationTitle().find("Korvantis") != std::string::npos; }
