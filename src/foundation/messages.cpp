#include "foundation/messages.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <system_error>

#include "foundation/collection_services.h"
#include "foundation/failure_scope.h"
#include "foundation/numbers.h"
#include "foundation/shell_services.h"
#include "foundation/small_dialogs.h"
#include "foundation/text_helpers.h"
#include "platform/file_calls.h"
#include "foundation/text_blocks.h"
#include "platform/ini.h"

namespace {

// Answers every question with its default and reports to standard error: in force until the
// user interface installs the message box.
class StandInSink final : public IMessageSink {
public:
  int Show(const TMessageRequest& r) override {
    std::cerr << r.text << '\n';
    switch (r.kind) {
      case TMsgDlgKind::YesNo:
      case TMsgDlgKind::Question:
      case TMsgDlgKind::YesNoCancelAll:
      case TMsgDlgKind::Fatal: return mrYes;
      case TMsgDlgKind::QuestionDefaultNo: return mrNo;
      default: return mrOk;
    }
  }
  bool InputQuery(const std::string&, const std::string&, std::string&) override { return false; }
  bool InputMemo(const std::string&, const std::string&, std::string&) override { return false; }
  int ChooseOption(const TChoiceRequest& r) override { return r.defaultIndex; }
  void SystemMessage(const std::string& text, const std::string& caption) override {
    if (!caption.empty()) std::cerr << caption << ": ";
    std::cerr << text << '\n';
  }
};

StandInSink standInSink;
IMessageSink* currentSink = &standInSink;
int boxesOnScreen = 0;

// Shows a box of the sink, counted while it is up.
int ShowOnSink(const TMessageRequest& request) {
  struct TCount {
    TCount() { ++boxesOnScreen; }
    ~TCount() { --boxesOnScreen; }
  } count;
  return MessageSink().Show(request);
}

// Shows a box; when the box cannot be shown, the plain system message carries the text.
int ShowBox(const TMessageRequest& request, const char* fallback) {
  try {
    return ShowOnSink(request);
  } catch (...) {
    if (fallback) {
      try {
        MessageSink().SystemMessage(std::string(fallback) + CRLF + request.text, {});
      } catch (...) {
        std::cerr << fallback << '\n' << request.text << '\n';
      }
    }
    return mrNone;
  }
}

// What was said of the write gate's closing (see kWritesStoppedLine).
struct TWriteStopTold {
  unsigned long generation = 0;  // the closing the user was told of
  long refusals = 0;             // the gate's refusals at the last error report
} writeStop;

// True when an error report only echoes writes the closed gate refused after the user was told.
bool EchoOfStoppedWrites(const std::string& text) {
  if (!WriteGateClosed()) return false;
  const long refusals = WriteGateRefusals();
  const bool fresh = refusals != writeStop.refusals;
  writeStop.refusals = refusals;
  if (writeStop.generation != WriteGateGeneration()) return false;
  if (fresh || text.find(kWritesStoppedLine) != std::string::npos) return true;
  const std::string reason = WriteGateReason();
  const auto colon = reason.rfind(": ");
  return colon != std::string::npos && text.find(reason.substr(colon + 2)) != std::string::npos;
}

// The first report shown after the gate closed says that nothing more is written.
void TellWritesStopped(std::string& text) {
  if (!WriteGateClosed() || writeStop.generation == WriteGateGeneration()) return;
  writeStop.generation = WriteGateGeneration();
  if (text.find(kWritesStoppedLine) != std::string::npos) return;
  // A report that does not name the refusal (a step that failed without the system's error) gets it.
  const std::string reason = WriteGateReason();
  const auto colon = reason.rfind(": ");
  if (colon != std::string::npos && text.find(reason.substr(colon + 2)) == std::string::npos) text += "\r\n" + reason;
  text += kWritesStoppedLine;
}

void Report(TMsgDlgKind kind, const std::string& shownText, const std::string& extra, bool countAsError,
            const char* fallback) {
  const bool error = kind == TMsgDlgKind::Error || kind == TMsgDlgKind::ErrorLink || kind == TMsgDlgKind::ErrorSearch;
  // A progress box's log is no box: what it logs neither tells of the refusal nor is held back.
  const bool box = error && !ActiveProgressBox;
  if (box && EchoOfStoppedWrites(shownText)) return;
  if (error && TFailureScope::Take(shownText, ActiveProgressBox != nullptr)) return;
  std::string text = shownText;
  if (box) TellWritesStopped(text);
  if (ActiveProgressBox) {
    ActiveProgressBox->LogMessage(text, countAsError);
    return;
  }
  TMessageRequest r;
  r.kind = kind;
  r.text = text;
  r.extra = extra;
  ShowBox(r, fallback);
  ShellServices().RepaintSplash();
}

int Ask(TMsgDlgKind kind, const std::string& text) {
  TMessageRequest r;
  r.kind = kind;
  r.text = text;
  const int result = ShowOnSink(r);
  ShellServices().RepaintSplash();
  return result;
}

std::string WithException(const std::string& text, const std::exception* e) {
  return e ? text + CRLF + e->what() : text;
}

std::string FixedText(double value, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return buf;
}

// A number read with the decimal point; blanks around it are not allowed.
bool ReadPointNumber(const std::string& s, double& value) {
  if (s.empty()) return false;
  double v = 0;
  if (ValReal(s, v) != 0) return false;
  value = v;
  return true;
}

// Checks one part of a range answer; returns false when it had to be corrected.
bool CheckRangePart(const std::string& part, double& value, double min, double max, double unreadable) {
  double v = 0;
  if (!ReadPointNumber(part, v)) {
    ShowInformation("Wrong value: " + part);
    value = unreadable;
    return false;
  }
  if (v > max) {
    ShowInformation("Wrong value: " + FormatFloat("0.####", v));
    value = max;
    return false;
  }
  if (v < min) {
    ShowInformation("Wrong value: " + FormatFloat("0.####", v));
    value = min;
    return false;
  }
  value = v;
  return true;
}

}  // namespace

IMessageTarget* ActiveProgressBox = nullptr;
bool CollectionOpening = false;
bool ChildrenLimitOverride = false;
std::uint16_t ChildrenPerBranchLimit = 100;

IMessageSink& MessageSink() { return *currentSink; }
bool MessageBoxOnScreen() { return boxesOnScreen > 0; }
void SetMessageSink(IMessageSink* sink) { currentSink = sink ? sink : &standInSink; }

void ShowError(const std::string& text) {
  Report(TMsgDlgKind::Error, text, {}, false, "Internal display error #3");
}

void ShowInformation(const std::string& text) {
  Report(TMsgDlgKind::Information, text, {}, false, "Internal display error #1");
}

void ShowErrorWithLink(const std::string& text, const std::string& address) {
  Report(TMsgDlgKind::ErrorLink, text, address, true, "Internal display error #2");
}

void ShowErrorWithWebSearch(const std::string& text, const std::string& phrase) {
  Report(TMsgDlgKind::ErrorSearch, text, phrase, true, "Internal display error #2");
}

void FatalError(const std::string& text, const std::exception* e) {
  const std::string message = WithException(text, e);
  // A write the system refused (a full disk, a read-only folder) is no fault to halt for: the caller goes
  // on, and the collection that missed the write is checked at its next opening.
  if (const auto* refused = dynamic_cast<const std::system_error*>(e);
      refused && refused->code().default_error_condition().category() == std::generic_category() &&
      IsRefusedWrite(refused->code().default_error_condition().value())) {
    ShowError(message);
    return;
  }
  // After a refused write closed the collection's writes, a fault is its echo: no fault to halt for.
  if (WriteGateClosed()) {
    ShowError(message);
    return;
  }
  // Under a failing action's scope after its first message: as if Continue was chosen.
  if (TFailureScope::Take(message, ActiveProgressBox != nullptr)) return;
  if (ActiveProgressBox) {
    ActiveProgressBox->LogMessage(message, true);
    return;
  }
  TMessageRequest r;
  r.kind = TMsgDlgKind::Fatal;
  r.text = std::string("Fatal error!") + CRLF + CRLF + message + CRLF + CRLF + "Choose Abort to halt Korvantis" +
           CRLF + CRLF + DataLossInstructions() + "!!!";
  if (ShowOnSink(r) == mrNo) {
    SaveTerminationRecord(message);
    // No orderly close: what is in memory is no longer trusted, and every commit is on disk already. The
    // files stay as they are, and the next opening checks the collection as after a kill.
    ShellServices().HaltProgram();
    return;
  }
  ShellServices().RepaintSplash();
}

void ShowInfoAt(int x, int y, const std::string& text) {
  TMessageRequest r;
  r.kind = TMsgDlgKind::InformationAt;
  r.text = text;
  r.x = x;
  r.y = y;
  ShowOnSink(r);
}

void ShowInformationWithLink(const std::string& text, const std::string& address) {
  TMessageRequest r;
  r.kind = TMsgDlgKind::InformationLink;
  r.text = text;
  r.extra = address;
  ShowOnSink(r);
}

void ShowErrorWithException(const std::string& text, const std::exception* e) {
  ShowError(WithException(text, e));
}

void ReportRunFailure(const std::string& text, const std::exception* e) {
  const std::string full = WithException(text, e);
  IMessageTarget* const target = ActiveProgressBox;
  if (target && target->HoldsReport()) {
    target->LogMessage(full, true);
    // The write of the error itself may be the one refused.
    if (target->HoldsReport()) return;
  }
  // ShowError would log it again where nobody reads it: the box steps aside while it is shown.
  struct TRestoreTarget {
    IMessageTarget* target;
    ~TRestoreTarget() { ActiveProgressBox = target; }
  } restore{target};
  ActiveProgressBox = nullptr;
  ShowError(full);
}

void ShowExceptionWithWebSearch(const std::string& text, const std::string& phrase, const std::exception* e) {
  ShowErrorWithWebSearch(WithException(text, e), phrase);
}

void ShowInternalError(const std::string& text) { ShowError(text); }

std::string DataLossInstructions() {
  // Line feed before carriage return, as the original text has it.
  return "IMPORTANT! To prevent data loss do the following:\n\r"
         "1. Back up your collection (e.g. with Ctrl+Shift+C)\n\r"
         "2. Run File : Repair collection (Ctrl+F12)";
}

void ShowCorruptionError(const std::string& text) {
  ShowErrorWithLink(text + CRLF + CRLF + DataLossInstructions(), RecoveryPageAddress());
}

void ShowWrongCount(const std::string& what, long long expected, long long found) {
  ShowError("Wrong " + what + " count" + CRLF + "Expected=" + std::to_string(expected) + CRLF +
            "Found=" + std::to_string(found));
}

std::string DosErrorText(std::uint8_t code, const std::string& fileName) {
  const char* text = nullptr;
  switch (code) {
    case 1: text = "Invalid function: "; break;
    case 2: text = "File not found: "; break;
    case 3: text = "Path not found: "; break;
    case 4: text = "Too many open files: "; break;
    case 5: text = "Access denied: "; break;
    case 6: text = "Invalid handle: "; break;
    case 7: text = "Storage control blocks were destroyed: "; break;
    case 8: text = "Not enough memory to execute: "; break;
    case 9: text = "Invalid storage control block: "; break;
    case 10: text = "Wrong environment: "; break;
    case 11: text = "Bad format: "; break;
    case 12: text = "Invalid access code: "; break;
    case 13: text = "Invalid data: "; break;
    case 14: text = "Out of memory: "; break;
    case 15: text = "Invalid drive: "; break;
    case 18: text = "No more files: "; break;
    case 21: text = "Drive not ready: "; break;
    case 26: text = "Sharing violation: "; break;
    case 27: text = "Wrong association: "; break;
    case 29: text = "The DDE transaction failed: "; break;
    case 31: text = "No application associated with the given filename extension: "; break;
    case 32: text = "File in use already: "; break;
    case 112: text = "Disk full: "; break;
    case 123: text = "Invalid name: "; break;
    case 145: text = "Folder not empty: "; break;
    case 183: text = "Directory already exists: "; break;
    case 206: text = "Filename too long: "; break;
    default: break;
  }
  if (text) return text + fileName;
  return "Shell Execute Error #" + std::to_string(code) + CRLF + "File: " + fileName;
}

void ShowDosError(std::uint8_t code, const std::string& fileName) { ShowError(DosErrorText(code, fileName)); }

void ShowUpgradeNotice(const std::string& text) {
  ShowInformation("Upgrading to " + ShellServices().ProgramVersionTitle() + CRLF + text);
}

int AskYesNo(const std::string& text) { return Ask(TMsgDlgKind::YesNo, text); }
int AskYesNoCancel(const std::string& text) { return Ask(TMsgDlgKind::Question, text); }
int AskYesNoCancelDefaultNo(const std::string& text) { return Ask(TMsgDlgKind::QuestionDefaultNo, text); }
int AskYesNoCancelAll(const std::string& text) { return Ask(TMsgDlgKind::YesNoCancelAll, text); }
int AskErrorOkCancel(const std::string& text) {
  return Ask(TMsgDlgKind::ErrorOkCancel, text) == mrOk ? mrOk : mrCancel;
}

bool AskImposeTemplate() {
  std::string chosen;
  ChooseOption("How to eliminate the template?", {"I", "D"}, chosen,
               {"&Impose the template on elements that use it", "&Detach the template from elements that use it"});
  return chosen != "D";
}

bool GetValue(const std::string& prompt, double& value, std::uint8_t decimals, double min, double max) {
  if (min > max) {
    ShowError("min>max in GetValue");
    return false;
  }
  try {
    std::string text = FixedText(value, decimals);
    const std::string fullPrompt =
        prompt + CRLF + "[acceptable range: " + FixedText(min, decimals) + ".." + FixedText(max, decimals) + "]";
    for (;;) {
      if (!MessageSink().InputQuery("Input number", fullPrompt, text)) return false;
      double v = 0;
      int code = 0;
      if (TextToReal(text, v, code) && code == 0 && v >= min && v <= max) {
        value = v;
        return true;
      }
    }
  } catch (const std::exception&) {
    ShowError("Cannot receive numeric input");
    return false;
  }
}

bool GetIntValue(const std::string& prompt, std::int32_t& value, double min, double max) {
  double v = value;
  if (!GetValue(prompt, v, 0, min, max)) return false;
  value = std::int32_t(std::nearbyint(v));
  return true;
}

bool ParseRange(std::string text, double& low, double& high, double min, double max) {
  TrimCharSet(text, MakeCharSet(" +,"), true, true);
  bool negative = false;
  if (!text.empty() && text[0] == '-') {
    negative = true;
    text.erase(0, 1);
  }
  std::string lower;
  NextToken(text, '-', lower);
  if (negative) lower = "-" + lower;
  TrimCharSet(lower, MakeCharSet(" "), true, true);
  std::string upper = text;
  TrimCharSet(upper, MakeCharSet(" "), true, true);

  bool ok = CheckRangePart(lower, low, min, max, min);
  ok = CheckRangePart(upper, high, min, max, max) && ok;
  if (low > high) std::swap(low, high);
  if (low < min) low = min;
  if (high > max) high = max;
  return ok;
}

bool GetRange(double& low, double& high, std::uint8_t decimals, double min, double max) {
  try {
    std::string format = decimals == 0 ? "0" : "0." + std::string(decimals, '#');
    const std::string caption = "Range [" + FormatFloat("0.####", min) + ".." + FormatFloat("0.####", max) + "]";
    std::string text = FormatFloat(format, low) + "-" + FormatFloat(format, high);
    for (;;) {
      if (!MessageSink().InputQuery(caption, "Input range", text)) return false;
      double lo = low, hi = high;
      const bool accepted = ParseRange(text, lo, hi, min, max);
      low = lo;
      high = hi;
      if (accepted) return true;
      text = FormatFloat(format, low) + "-" + FormatFloat(format, high);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error choosing range", &e);
    return false;
  }
}

bool GetCardinalRange(std::uint32_t& low, std::uint32_t& high, std::uint32_t min, std::uint32_t max) {
  double lo = low, hi = high;
  if (!GetRange(lo, hi, 0, min, max)) return false;
  low = std::uint32_t(std::nearbyint(lo));
  high = std::uint32_t(std::nearbyint(hi));
  return true;
}

bool InputText(const std::string& caption, const std::string& prompt, std::string& text) {
  return MessageSink().InputMemo(caption, prompt, text);
}

void GuessEMailAddress(std::string& address, const std::string& source) {
  // No caller needs the prompt for an address; only the guess from the source is made.
  if (!address.empty()) return;
  if (source.find('@') == std::string::npos) address = source;
}

void SaveTerminationRecord(const std::string& message) {
  try {
    TIniFile ini(ShellServices().MainSettingsFileName());
    ini.WriteBool("Termination", "Error", true);
    std::string joined = message;
    JoinLines(joined, " | ");
    ini.WriteString("Termination", "Message", joined);
    // The collection that failed: the open one, or the one being opened.
    std::string collection = CollectionServices().BasePath();
    if (collection.empty()) collection = ShellServices().OpenCollectionBasePath();
    if (!collection.empty()) ini.WriteString("Termination", "Collection", collection);
  } catch (...) {
    // The program is about to halt: nothing more can be done.
  }
}

bool ReadTerminationRecord(std::string& collection, std::string& message) {
  bool error = false;
  collection = "Not identified";
  try {
    TIniFile ini(ShellServices().MainSettingsFileName());
    error = ini.ReadBool("Termination", "Error", false);
    message = ini.ReadString("Termination", "Message", "");
    if (error) collection = ini.ReadString("Termination", "Collection", "Not known");
    if (!ShellServices().MainSettingsReadOnly()) {
      ini.WriteBool("Termination", "Error", false);
      ini.WriteString("Termination", "Message", "");
    }
  } catch (...) {
  }
  return error;
}

bool ChildrenLimitExceeded(long long count) {
  try {
    if (count <= ChildrenPerBranchLimit) return false;
    const int answer = AskYesNoCancel(std::string("Import count exceeds your children per branch limit:") + CRLF +
                                      "   Import count: " + std::to_string(count) + CRLF +
                                      "   Children limit: " + std::to_string(ChildrenPerBranchLimit) + CRLF +
                                      "You can change the children limit in Tools : Options : Korvantis." + CRLF +
                                      "Do you want to continue?");
    if (answer == mrYes) {
      ChildrenLimitOverride = true;
      return false;
    }
    return true;
  } catch (...) {
    ShowError("Error on children limit count warning");
    return false;
  }
}

void ShowWaitHint(const std::string& text) {
  if (!ShellServices().MainWindowExists()) return;
  ShellServices().SetHintLine(text.empty() ? text : "Please wait: " + text);
}

std::string RecoveryPageAddress() { return "https://korvantis.org/help/recover.htm"; }
