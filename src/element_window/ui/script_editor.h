#pragma once
// The script editor: the text of one Script component's script member, with every script command at
// hand as a template in the pop-up menu. When other components share the script, a change is either
// global or gives this component a script of its own.
#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

class QMenu;
class QPlainTextEdit;
class QPushButton;
class TRegistry;

// One command template of the pop-up menu.
struct TScriptTemplate {
  const char* group;  // "" for the top level
  const char* name;
  const char* caption;
  const char* text;
  const char* hint;
  const char* shortcut;
};
const std::vector<TScriptTemplate>& ScriptTemplates();

// "Warning! This script is used by ..." for a member with users (empty when there are fewer than 2).
std::string GlobalChangeQuestion(std::int32_t users);

class TScriptEditor : public QDialog {
  Q_OBJECT
 public:
  TScriptEditor(TRegistry& scripts, std::int32_t member, int compNo, QWidget* parent = nullptr);

  QPlainTextEdit* Memo1 = nullptr;
  QPushButton *OK = nullptr, *Cancel = nullptr, *SaveBtn = nullptr, *Clone = nullptr;
  QMenu* PopupMenu1 = nullptr;

  // The member after editing (Clone or a change for this component alone gives a new one).
  std::int32_t Member() const { return member_; }
  int ComponentNo() const { return compNo_; }
  std::int32_t UserCount() const { return users_; }
  bool Modified() const { return modified_; }

  void FormShow();
  // mrYes (global or nothing to ask), mrNo (this component alone) or mrCancel.
  int AskGlobalChange();
  bool SaveChanges();
  void OKClick();
  void SaveBtnClick();
  void CloneClick();
  // Escape in the memo asks to save a changed script, then closes; Escape on Cancel closes. True when
  // the key was used.
  bool Memo1KeyDown(int key);
  bool CancelKeyDown(int key);
  void InsertTemplate(const std::string& text);

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<std::string> MemoLines() const;
  void ReadUserCount();
  TRegistry& scripts_;
  std::int32_t member_;
  int compNo_;
  std::int32_t users_ = 0;
  bool modified_ = false;
};
