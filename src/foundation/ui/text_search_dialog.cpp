/*
 * Builds a non-modal find dialog that does no searching itself. ShowForKind stores the kind, sets
 * which options can be changed and shows the window; Find then calls OnFind, and the accessors
 * report the settings for the stored kind. Cancel goes through CloseSearch, which hands the
 * closing to OnClose when one is set.
 */
#include "foundation/ui/text_search_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TTextSearchDlg::TTextSearchDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("TextSearchDlg");
  setWindowTitle(tr("Find"));
  setModal(false);
  auto* grid = new QGridLayout(this);
  auto* label = new QLabel(tr("Fi&nd what:"), this);
  FindEdit = new QLineEdit(this);
  FindEdit->setObjectName("FindEdit");
  label->setBuddy(FindEdit);
  grid->addWidget(label, 0, 0);
  grid->addWidget(FindEdit, 0, 1, 1, 2);
  MatchCaseBox = new QCheckBox(tr("Match &case"), this);
  MatchCaseBox->setObjectName("MatchCase");
  WholeWordBox = new QCheckBox(tr("&Whole word only"), this);
  WholeWordBox->setObjectName("WholeWord");
  auto* options = new QVBoxLayout;
  options->addWidget(WholeWordBox);
  options->addWidget(MatchCaseBox);
  grid->addLayout(options, 1, 0, 1, 2);
  auto* direction = new QGroupBox(tr("Direction"), this);
  auto* directionLayout = new QHBoxLayout(direction);
  UpButton = new QRadioButton(tr("&Up"), direction);
  DownButton = new QRadioButton(tr("&Down"), direction);
  DownButton->setChecked(true);
  directionLayout->addWidget(UpButton);
  directionLayout->addWidget(DownButton);
  grid->addWidget(direction, 1, 2);
  FindNextBtn = new QPushButton(tr("&Find"), this);
  FindNextBtn->setObjectName("FindNextBtn");
  FindNextBtn->setDefault(true);
  CancelBtn = new QPushButton(tr("Cancel"), this);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(FindNextBtn);
  buttons->addWidget(CancelBtn);
  buttons->addStretch();
  grid->addLayout(buttons, 0, 3, 2, 1);
  connect(FindEdit, &QLineEdit::textChanged, this, [this](const QString& t) { FindNextBtn->setEnabled(!t.isEmpty()); });
  connect(FindNextBtn, &QPushButton::clicked, this, [this] {
    // OnFind is tested first because calling an empty std::function throws.
    if (OnFind && !FindEdit->text().isEmpty()) OnFind();
  });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { CloseSearch(); });
  // The field starts empty without a textChanged signal, so the button's first state is set by
  // hand.
  FindNextBtn->setEnabled(false);
}

void TTextSearchDlg::ShowForKind(int kind, const QString& text) {
  // Must come first: FixedDirection() below reads kind_, not the argument.
  kind_ = kind;
  const bool html = kind == 10;
  // The tree's title search (kind 4) starts downwards but lets the user turn it round.
  if (FixedDirection() || kind == 4) DownButton->setChecked(true);
  UpButton->setEnabled(!FixedDirection());
  DownButton->setEnabled(!FixedDirection());
  MatchCaseBox->setEnabled(!html);
  WholeWordBox->setEnabled(!html);
  // The suggested text only fills an empty field, so an earlier search text survives reopening;
  // setText also enables Find through textChanged.
  if (!text.isEmpty() && FindEdit->text().isEmpty()) FindEdit->setText(text);
  FindEdit->selectAll();
  show();
  raise();
  activateWindow();
  FindEdit->setFocus();
}

bool TTextSearchDlg::CloseSearch() {
  if (!isVisible()) return false;
  // With OnClose set, hiding the dialog is left to it, and its result is returned.
  if (OnClose) return OnClose();
  hide();
  return true;
}

QString TTextSearchDlg::FindText() const { return FindEdit->text(); }
// The box keeps its tick while disabled: ticked under kind 9, it reads false under kind 10 and
// true again back under 9.
bool TTextSearchDlg::MatchCase() const { return kind_ != 10 && MatchCaseBox->isChecked(); }
bool TTextSearchDlg::WholeWord() const { return kind_ != 10 && WholeWordBox->isChecked(); }
bool TTextSearchDlg::Down() const { return FixedDirection() || DownButton->isChecked(); }
