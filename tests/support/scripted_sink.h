#pragma once
// A message sink for tests: records every box and answers from a script, never blocking.
#include <deque>
#include <utility>
#include <string>
#include <vector>

#include "foundation/messages.h"

class ScriptedSink : public IMessageSink {
public:
  struct Entry {
    TMsgDlgKind kind;
    std::string text;
    std::string extra;
    int x = 0, y = 0;  // the screen point of an information shown at a place
  };

  ScriptedSink() { SetMessageSink(this); }
  ~ScriptedSink() override { SetMessageSink(nullptr); }

  // Answers for the coming questions, in order; when none is left a question gets its default.
  void Answer(int result) { answers.push_back(result); }
  void AnswerInput(const std::string& text) { inputs.push_back(text); inputCancels.push_back(false); }
  void CancelInput() { inputs.push_back(""); inputCancels.push_back(true); }
  // The index of the option taken with OK; -1 cancels.
  void AnswerChoice(int index) { choices.push_back(index); }
  // The check list's answer (upper case = ticked); an empty text cancels.
  void AnswerChecks(const std::string& letters) { checks.push_back(letters); }
  // The interval dialog: the interval accepted, or a cancel.
  void AnswerInterval(int interval) { intervals.push_back({interval, false}); }
  void CancelInterval() { intervals.push_back({0, true}); }
  // Texts typed into the password dialog, one per attempt to close it with OK; when none is
  // left, the dialog is cancelled.
  void TypePassword(const std::string& text) { passwords.push_back(text); }

  int Show(const TMessageRequest& r) override;
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
  bool InputMemo(const std::string& caption, const std::string& prompt, std::string& value) override;
  int ChooseOption(const TChoiceRequest& r) override;
  std::string ChooseCheckedLetters(const TChecksRequest& r) override;
  bool GetInterval(TIntervalRequest& r) override;
  int AskPassword(const TPasswordRequest& r) override;
  void SystemMessage(const std::string& text, const std::string& caption) override {
    systemMessages.push_back(text);
    systemCaptions.push_back(caption);
  }

  // Texts of the shown boxes of one kind (all kinds when none is given).
  std::vector<std::string> Texts() const;
  std::vector<std::string> Texts(TMsgDlgKind kind) const;
  std::string Last() const { return shown.empty() ? std::string() : shown.back().text; }
  void Clear() {
    shown.clear();
    prompts.clear();
    systemMessages.clear();
    systemCaptions.clear();
    optionTexts.clear();
    memoInputs = 0;
  }

  std::vector<Entry> shown;
  std::vector<std::string> prompts;         // "caption|prompt|starting text" of input boxes; the
                                            // message of choices and check lists, the password prompt
  int memoInputs = 0;                       // how many of the input boxes were the multi-line memo dialog
  std::vector<std::string> systemMessages;
  std::vector<std::string> systemCaptions;  // as given: empty for the program's name
  std::vector<std::vector<std::string>> optionTexts;  // the texts of each choice window, as asked
  std::deque<int> answers;
  std::deque<std::string> inputs;
  std::deque<bool> inputCancels;
  std::deque<int> choices;
  std::deque<std::string> checks;
  std::deque<std::pair<int, bool>> intervals;  // (interval, cancelled)
  std::deque<std::string> passwords;
  std::vector<TIntervalRequest> intervalRequests;  // as the dialogs were opened
  bool throwOnShow = false;                 // simulates a box that cannot be shown
};
