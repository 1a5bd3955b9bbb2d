#pragma once
// TLayouts: the layouts dialog. The stored layouts (without the contents window's and the browsers'
// own) to apply, save, make the default or delete.
#include <QDialog>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class TWindowLayouts;

class TLayouts : public QDialog {
  Q_OBJECT
 public:
  explicit TLayouts(TWindowLayouts& layouts, QWidget* parent = nullptr);

  void RefreshLayoutList();
  void ApplySelectedLayout();
  void SaveClick();
  void DefaultClick();
  void DeleteSelectedLayout();

  QLabel* DefaultLayout = nullptr;
  QLabel* CurrentLayout = nullptr;
  QCheckBox* UseEsc = nullptr;
  QListWidget* ListBox1 = nullptr;
  QPushButton *Apply = nullptr, *Save = nullptr, *Default = nullptr, *Delete = nullptr, *CloseBtn = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QString Selected() const;
  void RefreshLabels();
  TWindowLayouts& layouts_;
};
