// TRegistryForm: phonetic characters typed into the twin and lexicon windows through the picker.
#include <QComboBox>
#include <QLineEdit>
#include <QTextEdit>

#include "collection/database.h"
#include "foundation/messages.h"
#include "registries/registry.h"
#include "registries/ui/phonetic_dialogs.h"
#include "registries/ui/registry_form.h"

void TRegistryForm::TranscrButtonClick() {
  if (Kind != rkLexicon && Kind != rkFirstTwin && Kind != rkSecondTwin) {
    ShowInternalError("Wrong registry type in TranscrButtonClick");
    return;
  }
  if (!CollectionExists()) return;
  const char c = PickPhoneticCharacter(TheCollection(), this);
  // A blank: nothing was chosen, and nothing is typed.
  if (c == ' ') return;
  const QString character(QChar::fromLatin1(c));
  if (Kind == rkSecondTwin) {
    QLineEdit* name = ComboBox1 ? ComboBox1->lineEdit() : nullptr;
    if (!name) return;
    if (name->cursorPosition() == 0 && !name->hasSelectedText()) name->end(false);
    name->insert(character);
  } else if (TextEdit && !TextEdit->isReadOnly()) {
    TextEdit->insertPlainText(character);
  }
}
