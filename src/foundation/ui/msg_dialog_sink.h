#pragma once
// The message sink on screen: the program's message box for every box of the message layer,
// and the shared small dialogs for the questions that need more than buttons.
#include "foundation/messages.h"

class TMsgDialogSink final : public IMessageSink {
public:
  int Show(const TMessageRequest& request) override;
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
  bool InputMemo(const std::string& caption, const std::string& prompt, std::string& value) override;
  int ChooseOption(const TChoiceRequest& request) override;
  std::string ChooseCheckedLetters(const TChecksRequest& request) override;
  bool GetInterval(TIntervalRequest& request) override;
  int AskPassword(const TPasswordRequest& request) override;
  void SystemMessage(const std::string& text, const std::string& caption) override;
};
