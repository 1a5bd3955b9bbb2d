#pragma once
// The program's own modal message box: one form that the builders configure as a question, an
// information, an error or a fatal-error box, show modally and free. Which buttons, colours and
// keys each kind has is decided in foundation/msg_dialog_logic.h.
#include <QDialog>
#include <cstdint>
#include <string>

#include "foundation/msg_dialog_logic.h"

class QFrame;
class QLabel;
class QToolBar;
class QToolButton;

class TMsgDialog final : public QDialog {
  Q_OBJECT
public:
  explicit TMsgDialog(QWidget* owner = nullptr);
  ~TMsgDialog() override;

  // What a builder does before showing the box: caption, message, colour, Escape, buttons, default.
  void Configure(const TMsgBoxSetup& setup);
  void ShowButtons();
  void SetDefaultButton(QToolButton* button);
  void OpenLink(const std::string& address);
  void MailReport(const std::string& address);

  void OkClick();
  void YesClick();
  void NoClick();
  void CancelClick();
  void CopyClick();
  void EMailBtnClick();
  void ReportClick();
  void HelpClick();
  void InfoClick();
  void SearchClick();

  QToolButton* ButtonOf(TMsgButton bit) const;

  QFrame* Bevel1 = nullptr;
  QLabel* MsgLabel = nullptr;
  QToolBar* ToolBar1 = nullptr;
  QToolButton* Ok = nullptr;
  QToolButton* Yes = nullptr;
  QToolButton* No = nullptr;
  QToolButton* All = nullptr;
  QToolButton* Copy = nullptr;
  QToolButton* Search = nullptr;
  QToolButton* Help = nullptr;
  QToolButton* Info = nullptr;
  QToolButton* Report = nullptr;
  QToolButton* EMailBtn = nullptr;
  QToolButton* Cancel = nullptr;

  std::int32_t TotalButtonWidth = 0;
  std::int32_t RequestedLeft = -1;
  std::int32_t RequestedTop = -1;
  bool EscapeCloses = false;
  int Result = mrCancel;
  std::uint16_t Buttons = 0;
  QToolButton* DefaultButton = nullptr;
  std::string Link;

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void FormShow();
  void FormKeyDown(QKeyEvent* event);
  void MsgLabelMouseDown();
  void SetColor(std::uint32_t color);
  void CloseWith(int result);
  QString MessageText() const;
};

// The box being shown, or null; the main window adjusts its stacking on (de)activation.
extern TMsgDialog* CurrentMsgDialog;

// The window a message box or question belongs to: the active modal window, else the active one; while a
// window that stays on top is up (the progress box of a running operation), that window, so that the box
// never opens under it.
QWidget* MessageOwner();

// The builders; each shows a box modally and returns its Result (6 Yes, 7 No, 2 Cancel or closed).
int MsgDlgQuestion(const std::string& text);
int MsgDlgQuestionDefaultNo(const std::string& text);
int MsgDlgYesNo(const std::string& text);
int MsgDlgInformation(const std::string& text);
int MsgDlgInformationAt(std::int32_t x, std::int32_t y, const std::string& text);
int MsgDlgInformationLink(const std::string& text, const std::string& address);
int MsgDlgError(const std::string& text);
int MsgDlgErrorLink(const std::string& text, const std::string& address);
int MsgDlgErrorSearch(const std::string& text, const std::string& phrase);
int MsgDlgFatal(const std::string& text);
// Shows the box a message request asks for (YesNoCancelAll not included).
int ShowMsgDialog(const TMessageRequest& request);
