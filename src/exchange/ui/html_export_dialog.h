#pragma once
// THTMLForm: the collection's publishing data (title, author, contact, status, price, download and
// information addresses, template) for the HTML export of a branch.
#include <QDialog>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class THTMLForm : public QDialog {
  Q_OBJECT
 public:
  THTMLForm(std::int32_t root, QWidget* parent = nullptr);
  void FormShow();
  void OKClick();
  void FindTemplateClick();
  void PriceEditClick();

  QLineEdit *TitleEdit = nullptr, *AuthorEdit = nullptr, *EMailEdit = nullptr, *WebsiteEdit = nullptr,
            *AddressEdit = nullptr, *TemplateEdit = nullptr, *DownloadEdit = nullptr, *InfoEdit = nullptr,
            *PriceEdit = nullptr;
  QCheckBox* TemplateBox = nullptr;
  QComboBox* StatusBox = nullptr;
  QPushButton *OKBtn = nullptr, *CancelBtn = nullptr, *FindTemplate = nullptr;
  // Pages counted by the last OK (-1: nothing exported).
  int Pages = 0;

 private:
  bool eventFilter(QObject* watched, QEvent* event) override;
  std::int32_t root_;
};

// ShowHTMLExport: the form over the element window for the branch below root.
void ShowHTMLExport(std::int32_t root);
// Opens the collection's "html/index.htm", offering the export first when it is missing.
void ViewHTMLExport();
