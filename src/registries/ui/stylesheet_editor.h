#pragma once
// TStylesheetEditor: edits one class rule of a stylesheet at a time (background and text colour, font
// family, style, weight and size) through a sample text, and writes the rule back into the file.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>

#include "registries/stylesheets.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TRegistry;

class TStylesheetEditor : public QDialog {
  Q_OBJECT
 public:
  // styles: the style registry (null: only the default stylesheet); member 0 is the default stylesheet.
  TStylesheetEditor(TRegistry* styles, std::int32_t member, const std::string& className, QWidget* parent = nullptr);

  // Dialogs, replaced by tests: true when the user accepted.
  std::function<bool(TStyleSample&)> ChooseFont;
  std::function<bool(std::uint32_t&)> ChooseColor;
  // The shown element shows the changed stylesheet.
  std::function<void()> ReloadElement;

  void FormShow();
  void ComboBox1Change();
  void QuestionFontButtonClick();
  void ColorClick();
  void FontColorClick();
  void OKClick();
  void DefaultClick();
  void ViewClick();
  void EditClick();
  void CloseBtnClick();

  std::int32_t Member = 0;
  std::string FileName;     // the stylesheet being edited
  std::string Selector;     // the current class's selector
  TStyleSample SampleStyle;  // what the sample shows

  QLabel *MemberName = nullptr, *StyleFilename = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QPlainTextEdit* Sample = nullptr;
  QPushButton *QuestionFontButton = nullptr, *Color = nullptr, *FontColor = nullptr, *View = nullptr, *Edit = nullptr,
              *OK = nullptr, *Default = nullptr, *CloseBtn = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ShowClass();
  void ShowSample();
  void SaveClass();
  bool WriteFile(const std::string& text);
  TRegistry* styles_;
  std::string className_;
  bool shown_ = false;
};

// Shows the editor modally on the class; member comes back as the editor's member.
void EditStylesheet(TRegistry* styles, std::int32_t& member, const std::string& className, QWidget* owner,
                    const std::function<void()>& reloadElement);
