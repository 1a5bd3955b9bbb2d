/*
 * Asks the user what to do with one misspelled word and hands the answer back in two fields,
 * Result and Replacement. A caller fills the dialog with Prepare, shows it and then reads both.
 * Moving through the suggestions copies the selected one into ReplaceEdit, which can still be
 * edited, and Change takes its text from there and not from the list.
 */
#include "element_window/ui/spell_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

TSpellDlg::TSpellDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("SpellDlg");
  setWindowTitle(tr("Spelling"));
  // Above the progress box, which stays on top.
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  auto* grid = new QGridLayout(this);
  ErrorEdit = new QLineEdit(this);
  ErrorEdit->setObjectName("ErrorEdit");
  ErrorEdit->setReadOnly(true);
  ReplaceEdit = new QLineEdit(this);
  ReplaceEdit->setObjectName("ReplaceEdit");
  lbSuggestions = new QListWidget(this);
  lbSuggestions->setObjectName("lbSuggestions");
  auto* errorLabel = new QLabel(tr("&Not in dictionary:"), this);
  errorLabel->setBuddy(ErrorEdit);
  auto* replaceLabel = new QLabel(tr("&Replace with:"), this);
  replaceLabel->setBuddy(ReplaceEdit);
  auto* suggestionsLabel = new QLabel(tr("&Suggestions:"), this);
  suggestionsLabel->setBuddy(lbSuggestions);
  grid->addWidget(errorLabel, 0, 0);
  grid->addWidget(ErrorEdit, 0, 1);
  grid->addWidget(replaceLabel, 1, 0);
  grid->addWidget(ReplaceEdit, 1, 1);
  grid->addWidget(suggestionsLabel, 2, 0, Qt::AlignTop);
  grid->addWidget(lbSuggestions, 2, 1);
  auto* buttons = new QHBoxLayout;
  Ignore = new QPushButton(tr("&Ignore"), this);
  Ignore->setObjectName("Ignore");
  Change = new QPushButton(tr("&Change"), this);
  Change->setObjectName("Change");
  Change->setDefault(true);
  Cancel = new QPushButton(tr("Cancel"), this);
  Cancel->setObjectName("Cancel");
  buttons->addStretch();
  buttons->addWidget(Change);
  buttons->addWidget(Ignore);
  buttons->addWidget(Cancel);
  grid->addLayout(buttons, 3, 0, 1, 2);
  connect(lbSuggestions, &QListWidget::itemSelectionChanged, this, &TSpellDlg::lbSuggestionsClick);
  // The click that selects a row has copied it into ReplaceEdit, so a double click can share the
  // Change button's path.
  connect(lbSuggestions, &QListWidget::itemDoubleClicked, this, &TSpellDlg::ChangeClick);
  connect(Ignore, &QPushButton::clicked, this, &TSpellDlg::IgnoreClick);
  connect(Change, &QPushButton::clicked, this, &TSpellDlg::ChangeClick);
  connect(Cancel, &QPushButton::clicked, this, [this] {
    Result = rsCancel;
    reject();
  });
  resize(380, 260);
}

void TSpellDlg::Prepare(const std::string& word, const std::vector<std::string>& suggestions) {
  Replacement.clear();
  ReplaceEdit->clear();
  ErrorEdit->setText(QString::fromStdString(word));
  lbSuggestions->clear();
  for (const std::string& s : suggestions) lbSuggestions->addItem(QString::fromStdString(s));
  if (lbSuggestions->count() > 0) lbSuggestions->setCurrentRow(0);
  // Called directly so that an empty suggestion list also leaves ReplaceEdit in a defined state,
  // here empty.
  lbSuggestionsClick();
  // Closing by Escape or the window frame runs none of the button handlers, so the cancel answer
  // has to stand beforehand.
  Result = rsCancel;
  ReplaceEdit->setFocus();
  ReplaceEdit->selectAll();
}

void TSpellDlg::lbSuggestionsClick() {
  QListWidgetItem* item = lbSuggestions->currentItem();
  // A row can stay current after Ctrl+click deselects it, hence the second test; with no selected
  // row the replacement is emptied.
  ReplaceEdit->setText(item && item->isSelected() ? item->text() : QString());
}

void TSpellDlg::IgnoreClick() {
  Replacement.clear();
  Result = rsIgnore;
  accept();
}

void TSpellDlg::ChangeClick() {
  // An emptied edit still gives rsChange, with an empty Replacement that means no change.
  Replacement = ReplaceEdit->text().toStdString();
  Result = rsChange;
  accept();
}
