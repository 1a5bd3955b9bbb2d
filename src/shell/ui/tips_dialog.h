#pragma once
// The question of the day: steps through the program's tips file, turns a tip into an item of the
// open collection or deletes it, and keeps the "Show tips" option.
#include <QDialog>
#include <functional>
#include <string>

#include "shell/tips.h"

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

// The dialog's help context (the question-of-the-day page).
inline constexpr int kQODHelpContext = 20;

class TQODDlg : public QDialog {
 public:
  // showTips: the main settings' "Show tips".
  TQODDlg(bool& showTips, QWidget* parent = nullptr);

  QPlainTextEdit* Question = nullptr;
  QPlainTextEdit* Answer = nullptr;
  QPushButton *NextQuestion = nullptr, *Remember = nullptr, *DeleteBtn = nullptr, *CloseBtn = nullptr;
  QCheckBox* ShowTipsBox = nullptr;
  TTipList Tips;
  std::string FileName;
  // Remember: the tip becomes an item (question, answer).
  std::function<void(const std::string&, const std::string&)> OnRemember;

  void ShowNextTip();
  void RotateTip();
  void NextQuestionClick();
  void DeleteBtnClick();
  void RememberClick();
  void CloseBtnClick();
  // FormClose: the list written back (or the file deleted).
  void done(int r) override;
  void reject() override;
  bool Closed() const { return saved_; }

 private:
  bool& showTips_;
  bool saved_ = false;
};

// Shows the dialog when the tips file exists. posted: the tips message (start-up posts it only while
// "Show tips" is on; a script's tips command always): it waits while a start-up question or a repair
// runs. Tests take the dialog here instead of running it.
void ShowQuestionOfTheDay(bool posted);
// Raised while the program starts (its questions included): the start-up tip waits for the end.
extern bool StartUpRunning;
extern std::function<void(TQODDlg&)> QODDialogHook;
// A first start (no main settings file yet) finds the shipped tips in the program's "bin" folder.
void InstallShippedTips();
