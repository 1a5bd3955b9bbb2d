/*
 * Answers dialogs from queues that a test fills beforehand and records what was asked. Each call
 * notes its request first, then takes the front entry of its queue; with the queue empty it falls
 * back to a fixed reply. Entries are used up in order, so a test must script them in the order the
 * dialogs come.
 */
#include "support/scripted_sink.h"

#include <stdexcept>

namespace {
int DefaultAnswer(TMsgDlgKind kind) {
  switch (kind) {
    case TMsgDlgKind::YesNo:
    case TMsgDlgKind::Question:
    case TMsgDlgKind::YesNoCancelAll: return mrYes;
    case TMsgDlgKind::QuestionDefaultNo: return mrNo;
    case TMsgDlgKind::Fatal: return mrYes;  // Continue
    default: return mrOk;
  }
}
}  // namespace

int ScriptedSink::Show(const TMessageRequest& r) {
  // Thrown before the message is recorded, so a failed show leaves no trace in shown.
  if (throwOnShow) throw std::runtime_error("cannot show");
  shown.push_back({r.kind, r.text, r.extra, r.x, r.y});
  // Only these kinds use up a scripted answer; a plain message in between gets its default and
  // leaves the queue for the next question.
  const bool question = r.kind == TMsgDlgKind::YesNo || r.kind == TMsgDlgKind::Question ||
                        r.kind == TMsgDlgKind::QuestionDefaultNo || r.kind == TMsgDlgKind::YesNoCancelAll ||
                        r.kind == TMsgDlgKind::Fatal || r.kind == TMsgDlgKind::ErrorOkCancel;
  if (question && !answers.empty()) {
    const int a = answers.front();
    answers.pop_front();
    return a;
  }
  return DefaultAnswer(r.kind);
}

bool ScriptedSink::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  prompts.push_back(caption + "|" + prompt + "|" + value);
  if (inputs.empty()) return false;  // nothing scripted: the user cancels
  // inputs and inputCancels run in step, one entry each per prompt, so both are popped even for a
  // cancel, and value then keeps what it had.
  const bool cancel = inputCancels.front();
  const std::string text = inputs.front();
  inputs.pop_front();
  inputCancels.pop_front();
  if (cancel) return false;
  value = text;
  return true;
}

bool ScriptedSink::InputMemo(const std::string& caption, const std::string& prompt, std::string& value) {
  ++memoInputs;
  // Shares the queue of InputQuery, so single-line and memo prompts draw on one sequence.
  return InputQuery(caption, prompt, value);
}

int ScriptedSink::ChooseOption(const TChoiceRequest& r) {
  prompts.push_back(r.message);
  optionTexts.push_back(r.texts);
  if (choices.empty()) return r.defaultIndex;
  const int c = choices.front();
  choices.pop_front();
  return c;
}

std::string ScriptedSink::ChooseCheckedLetters(const TChecksRequest& r) {
  prompts.push_back(r.message);
  if (checks.empty()) return r.letters;  // nothing scripted: OK with the options as they start
  const std::string answer = checks.front();
  checks.pop_front();
  return answer;
}

bool ScriptedSink::GetInterval(TIntervalRequest& r) {
  // Recorded before the scripted interval overwrites it, so the starting interval can be checked.
  intervalRequests.push_back(r);
  if (intervals.empty()) return true;  // nothing scripted: OK with the starting interval
  const auto [interval, cancelled] = intervals.front();
  intervals.pop_front();
  if (cancelled) return false;
  r.interval = interval;
  return true;
}

int ScriptedSink::AskPassword(const TPasswordRequest& r) {
  prompts.push_back(r.prompt);
  // Types passwords until tryClose accepts one. With "a" and "b" queued and only "b" accepted,
  // both are used up and the result is mrOk; later entries stay for the next call, and running out
  // cancels.
  while (!passwords.empty()) {
    const std::string typed = passwords.front();
    passwords.pop_front();
    if (r.changed) r.changed(typed);  // entered in one change, as by pasting
    if (r.tryClose(typed)) return mrOk;
  }
  return mrCancel;
}

std::vector<std::string> ScriptedSink::Texts() const {
  std::vector<std::string> out;
  for (const auto& e : shown) out.push_back(e.text);
  return out;
}

std::vector<std::string> ScriptedSink::Texts(TMsgDlgKind kind) const {
  std::vector<std::string> out;
  for (const auto& e : shown)
    if (e.kind == kind) out.push_back(e.text);
  return out;
}
