#pragma once
// The message layer: the one way the program reports, asks and records that it had to stop.
// Messages go into the log of the registered progress box while there is one, otherwise to
// the installed message sink (the message box on screen, a scripted recorder in tests).
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

// Result codes of the dialogs.
enum : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrYes = 6, mrNo = 7, mrAll = 8 };

// The boxes the layer shows.
enum class TMsgDlgKind {
  Error,             // MsgDlgError
  Information,       // MsgDlgInformation
  ErrorLink,         // MsgDlgErrorLink
  ErrorSearch,       // MsgDlgErrorSearch
  Fatal,             // MsgDlgFatal: Yes "Continue", No "&Abort"
  InformationAt,     // MsgDlgInformationAt
  InformationLink,   // MsgDlgInformationLink
  YesNo,             // MsgDlgYesNo: default Yes, Esc ignored
  Question,          // MsgDlgQuestion: Yes/No/Cancel, default Yes
  QuestionDefaultNo, // MsgDlgQuestionDefaultNo: Yes/No/Cancel, default No
  YesNoCancelAll,    // the standard confirmation with Yes, No, Cancel and All
  ErrorOkCancel,     // an error box with OK (go on) and Cancel
};

struct TMessageRequest {
  TMsgDlgKind kind = TMsgDlgKind::Error;
  std::string text;
  std::string extra;   // address of a link box, phrase of a web-search box
  int x = 0, y = 0;    // screen point of ShowInfoAt
};

// The requests of the shared small dialogs (see small_dialogs.h for the routines that make them).

// ChooseOption: the message and one text per key ('&' marks a text's accelerator). The sink
// answers the index of the option taken with OK, or -1 when cancelled.
struct TChoiceRequest {
  std::string message;
  std::vector<std::string> keys;
  std::vector<std::string> texts;
  int defaultIndex = 0;  // the option selected when the dialog opens
};

// ChooseCheckedLetters: one letter per text, upper case = ticked. The sink answers the letters
// after the user's choice (upper case where ticked), or an empty text when cancelled.
struct TChecksRequest {
  std::string message;
  std::string letters;
  std::vector<std::string> texts;
};

// GetInterval / GetDate: an interval in days from today, already limited to [min, max]; the sink
// updates interval and answers true when the user accepted.
struct TIntervalRequest {
  std::int32_t interval = 0;
  std::int32_t min = 0;
  std::int32_t max = 0;
  bool dateActive = false;  // GetDate: the date field has the focus
};

// AskPassword: the dialog closes with OK only when tryClose accepts the typed text (it reports a
// wrong password itself); Cancel always closes. The sink answers mrOk or mrCancel.
struct TPasswordRequest {
  std::string prompt;
  std::function<bool(const std::string& typed)> tryClose;
  // Told every change of the typed text (may be empty).
  std::function<void(const std::string& text)> changed;
};

// Where boxes are shown. Show may throw when the box cannot be shown; the layer then falls
// back to SystemMessage so that a message is never lost.
class IMessageSink {
public:
  virtual ~IMessageSink() = default;
  virtual int Show(const TMessageRequest& request) = 0;
  // The input query box; false when cancelled. value holds the starting text on entry.
  virtual bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) = 0;
  // The memo input dialog (multi-line text); false when cancelled.
  virtual bool InputMemo(const std::string& caption, const std::string& prompt, std::string& value) = 0;
  virtual int ChooseOption(const TChoiceRequest& request) = 0;
  // The other small dialogs; without a display they answer as Enter would (Cancel for a password).
  virtual std::string ChooseCheckedLetters(const TChecksRequest& request) { return request.letters; }
  virtual bool GetInterval(TIntervalRequest& request) { return true; }
  virtual int AskPassword(const TPasswordRequest& request) { return mrCancel; }
  // The plain system message of last resort; an empty caption is the program's name.
  virtual void SystemMessage(const std::string& text, const std::string& caption) = 0;
};

// The progress box that receives messages while it is registered (see TProgressBox).
class IMessageTarget {
public:
  virtual ~IMessageTarget() = default;
  virtual void LogMessage(const std::string& text, bool isError) = 0;
  // Whether what is logged reaches a report the user is shown after the run.
  virtual bool HoldsReport() { return false; }
};

IMessageSink& MessageSink();
// Installs a sink; null restores the stand-in that writes to standard error and answers
// every question with its default.
void SetMessageSink(IMessageSink* sink);
// Whether a box of the message layer is on the screen.
bool MessageBoxOnScreen();

extern IMessageTarget* ActiveProgressBox;
// Set while a collection opens (the tip of the day waits for its end).
extern bool CollectionOpening;
extern bool ChildrenLimitOverride;
extern std::uint16_t ChildrenPerBranchLimit;  // from the collection settings, default 100

// The line every message of a refused write ends with. After a write the system refused in the open
// collection (see the write gate, platform/file_calls.h) the user hears of it once: the first error report
// after it ends with this line (unless it has it already), and the reports that follow writes the closed
// gate refused, or that name the refusal, are not shown while it stays closed.
inline constexpr const char* kWritesStoppedLine = "\r\nNothing more is written to the collection until it is opened again";

// Reporting
void ShowError(const std::string& text);
void ShowInformation(const std::string& text);
void ShowErrorWithLink(const std::string& text, const std::string& address);
void ShowErrorWithWebSearch(const std::string& text, const std::string& phrase);
void FatalError(const std::string& text, const std::exception* e = nullptr);
void ShowInfoAt(int x, int y, const std::string& text);
void ShowInformationWithLink(const std::string& text, const std::string& address);

void ShowErrorWithException(const std::string& text, const std::exception* e);
// The failure that ends a run, told once. While the target is a progress box whose report holds it, it is
// counted there, so the report says so and is opened; otherwise it is shown in a box, since a report that
// cannot be written (a full disk) would swallow it and the run would end without a word.
void ReportRunFailure(const std::string& text, const std::exception* e = nullptr);
void ShowExceptionWithWebSearch(const std::string& text, const std::string& phrase, const std::exception* e);
void ShowInternalError(const std::string& text);
void ShowCorruptionError(const std::string& text);
void ShowWrongCount(const std::string& what, long long expected, long long found);
void ShowDosError(std::uint8_t code, const std::string& fileName);
void ShowUpgradeNotice(const std::string& text);

std::string DataLossInstructions();
std::string DosErrorText(std::uint8_t code, const std::string& fileName);

// Questions: 6 yes, 7 no, 2 cancel, 8 all.
int AskYesNo(const std::string& text);
int AskYesNoCancel(const std::string& text);
int AskYesNoCancelDefaultNo(const std::string& text);
int AskYesNoCancelAll(const std::string& text);
bool AskImposeTemplate();
// An error box with OK and Cancel: mrOk or mrCancel.
int AskErrorOkCancel(const std::string& text);

// Number and text input
bool GetValue(const std::string& prompt, double& value, std::uint8_t decimals, double min, double max);
bool GetIntValue(const std::string& prompt, std::int32_t& value, double min, double max);
bool GetRange(double& low, double& high, std::uint8_t decimals, double min, double max);
bool GetCardinalRange(std::uint32_t& low, std::uint32_t& high, std::uint32_t min, std::uint32_t max);
bool ParseRange(std::string text, double& low, double& high, double min, double max);
bool InputText(const std::string& caption, const std::string& prompt, std::string& text);
// An empty address takes the source when the source holds no at sign (the reference reader's sender).
void GuessEMailAddress(std::string& address, const std::string& source);

// Termination record in the main settings file
void SaveTerminationRecord(const std::string& message);
bool ReadTerminationRecord(std::string& collection, std::string& message);

bool ChildrenLimitExceeded(long long count);
void ShowWaitHint(const std::string& text);

// The on-line page on recovering collections that ShowCorruptionError links to.
std::string RecoveryPageAddress();
