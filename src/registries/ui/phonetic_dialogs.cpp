/*
 * Builds and runs two modal dialogs for phonetic text. TFontForm offers one set of ASCII
 * characters in two lists that keep the same row selected, and TAddTranscription takes a word with
 * its transcription and opens the first dialog from its CharMap button. PickPhoneticCharacter and
 * ShowAddPronunciation create a dialog, run it through Run, and then read its public fields
 * without looking at the dialog's result code. A cancelled dialog therefore answers with the
 * values its fields had at the start.
 */
#include "registries/ui/phonetic_dialogs.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "collection/database.h"
#include "foundation/messages.h"
#include "foundation/text_helpers.h"
#include "foundation/ui/ui_helpers.h"
#include "foundation/ui/window_placement_ui.h"
#include "registries/registry.h"

std::function<int(QDialog& dialog)> PhoneticDialogRunner;

namespace {
int Run(QDialog& d) { return PhoneticDialogRunner ? PhoneticDialogRunner(d) : d.exec(); }
}  // namespace

const char* const TFontForm::kCharacters[18] = {"&", "A", "i", "I", "e", "0", "O", "U", "u",
                                                "V", "3", "@", "N", "R", "S", "Z", "T", "D"};

TFontForm::TFontForm(const std::string& transcriptionFont, QWidget* parent) : QDialog(parent) {
  setObjectName("FontForm");
  setWindowTitle(tr("Character"));
  TakeMainWindowFont(this);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setToolTip(tr("ASCII character used to insert a phonetic character from keyboard"));
  ListBox2 = new QListWidget(this);
  ListBox2->setObjectName("ListBox2");
  ListBox2->setToolTip(tr("The inserted phonetic character"));
  QFont phonetic = ListBox2->font();
  // An empty font name keeps the list's own font, and both lists then show plain ASCII.
  if (!transcriptionFont.empty()) phonetic.setFamily(QString::fromStdString(transcriptionFont));
  ListBox2->setFont(phonetic);
  for (const char* c : kCharacters) {
    ListBox1->addItem(QString::fromLatin1(c));
    ListBox2->addItem(QString::fromLatin1(c));
  }
  for (QListWidget* list : {ListBox1, ListBox2}) {
    connect(list, &QListWidget::currentRowChanged, this, [this, list] { SyncLists(list); });
    // The rows are matched before the choice is taken, because TakeCharacter reads ListBox1 even
    // when the double click was in ListBox2.
    connect(list, &QListWidget::itemDoubleClicked, this, [this, list] {
      SyncLists(list);
      ListBox1DblClick();
    });
  }
  OK = new QPushButton(tr("OK"), this);
  OK->setObjectName("OK");
  OK->setDefault(true);
  Cancel = new QPushButton(tr("Cancel"), this);
  Cancel->setObjectName("Cancel");
  connect(OK, &QPushButton::clicked, this, &TFontForm::OKClick);
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* lists = new QHBoxLayout;
  lists->addWidget(ListBox1);
  lists->addWidget(ListBox2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OK);
  buttons->addWidget(Cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(lists);
  layout->addLayout(buttons);
  resize(220, 420);
}

// Centring and the selection reset are done on each show, so a dialog shown again starts at the
// first character.
void TFontForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  CenterForm(this);
  FormShow();
}

void TFontForm::FormShow() {
  ListBox1->setCurrentRow(0);
  ListBox2->setCurrentRow(0);
  // Both lists in the larger of their two sizes.
  const qreal size = std::max(ListBox1->font().pointSizeF(), ListBox2->font().pointSizeF());
  for (QListWidget* list : {ListBox1, ListBox2}) {
    QFont f = list->font();
    if (size > 0) f.setPointSizeF(size);
    list->setFont(f);
  }
}

// Moving the other list makes it emit currentRowChanged, which calls this again with the roles
// swapped. The rows are equal by then, so the comparison ends the exchange.
void TFontForm::SyncLists(QListWidget* from) {
  QListWidget* other = from == ListBox1 ? ListBox2 : ListBox1;
  if (other->currentRow() != from->currentRow()) other->setCurrentRow(from->currentRow());
}

// The answer is the plain ASCII character of ListBox1; the transcription font merely changes how
// it looks. Without a current item the answer is a blank.
void TFontForm::TakeCharacter() {
  const QListWidgetItem* item = ListBox1->currentItem();
  Chosen = item && !item->text().isEmpty() ? char(item->text().at(0).toLatin1()) : ' ';
}

void TFontForm::OKClick() {
  TakeCharacter();
  accept();
}

void TFontForm::ListBox1DblClick() {
  TakeCharacter();
  accept();
}

TAddTranscription::TAddTranscription(TDatabase& db, QWidget* parent) : QDialog(parent), db_(db) {
  setObjectName("AddTranscription");
  setWindowTitle(tr("Add pronunciation"));
  TakeMainWindowFont(this);
  Word = new QLineEdit(this);
  Word->setObjectName("Word");
  Word->setToolTip(tr("The word to be added to the transcription registry"));
  Transcription = new QLineEdit(this);
  Transcription->setObjectName("Transcription");
  Transcription->setToolTip(tr("The word's transcription"));
  QFont big = Word->font();
  big.setPointSize(14);
  Word->setFont(big);
  QFont phonetic = big;
  // Word and Transcription share the 14 point size; the family differs only when the collection
  // names a phonetic font.
  if (!db.PhoneticFontName.empty()) phonetic.setFamily(QString::fromStdString(db.PhoneticFontName));
  Transcription->setFont(phonetic);
  CharMap = new QToolButton(this);
  CharMap->setObjectName("CharMap");
  CharMap->setText(tr("IPA"));
  CharMap->setToolTip(tr("Insert the selected phonetic character"));
  OK = new QPushButton(tr("OK"), this);
  OK->setObjectName("OK");
  OK->setDefault(true);
  Cancel = new QPushButton(tr("Cancel"), this);
  Cancel->setObjectName("Cancel");
  connect(CharMap, &QToolButton::clicked, this, &TAddTranscription::CharMapClick);
  connect(OK, &QPushButton::clicked, this, &TAddTranscription::OKClick);
  connect(Cancel, &QPushButton::clicked, this, &TAddTranscription::CancelClick);
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(tr("&Word:"), this), 0, 0);
  grid->addWidget(Word, 0, 1, 1, 2);
  grid->addWidget(new QLabel(tr("&Transcription:"), this), 1, 0);
  grid->addWidget(Transcription, 1, 1);
  grid->addWidget(CharMap, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OK);
  buttons->addWidget(Cancel);
  grid->addLayout(buttons, 2, 0, 1, 3);
  resize(420, 150);
}

void TAddTranscription::CharMapClick() {
  // A cancelled pick gives a blank, which replaces the selection like any other character.
  Transcription->insert(QString(QChar::fromLatin1(PickPhoneticCharacter(db_, this))));
}

// The texts are stored before they are checked, and the dialog closes in either case. With "cat"
// and an empty transcription nothing is added and a message appears, yet the caller still receives
// "cat" as the word.
void TAddTranscription::OKClick() {
  WordText = Word->text().toStdString();
  TranscriptionText = Transcription->text().toStdString();
  if (!WordText.empty() && !TranscriptionText.empty()) {
    if (db_.PhoneticRegistries) db_.PhoneticRegistries->AddPair(WordText, TranscriptionText);
  } else {
    ShowInformation("Empty name ignored");
  }
  accept();
}

void TAddTranscription::CancelClick() { reject(); }

char PickPhoneticCharacter(TDatabase& db, QWidget* owner) {
  // The picker belongs to the main window, whichever window asks for it.
  QWidget* main = owner;
  // Falls back to owner when no top-level window has this name.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "KRMain") main = w;
  TFontForm form(db.PhoneticFontName, main);
  form.Chosen = ' ';
  Run(form);
  return form.Chosen;
}

void ShowAddPronunciation(TDatabase& db, QWidget* owner, const std::string& selected, std::string& word,
                          std::string& transcription) {
  // NextToken works on a copy because selected is const; the token taken up to the first blank
  // fills the Word field.
  std::string rest = selected, first;
  NextToken(rest, ' ', first);
  TAddTranscription dialog(db, owner);
  dialog.Word->setText(QString::fromStdString(first));
  Run(dialog);
  // Both outputs are overwritten after Cancel too: the dialog's texts start empty, and its OK
  // handler is what fills them.
  word = dialog.WordText;
  transcription = dialog.TranscriptionText;
}
