/*
 * Turns an editable combo box into a member picker. Edits, activations and keys reach one filter
 * object, which matches the box's text to an item with FindComboMember and hands the item's number
 * to ApplyComboMember; that runs the window's hooks, then writes the text and the tag. These
 * writes raise the box's own change signal again, so they are made under the shared busy flag, at
 * which the change and click handlers return at once. The tag remembers the applied member for
 * MemberComboExit to fall back on.
 */
#include "foundation/ui/member_combo_box.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <vector>

#include "foundation/member_combo.h"

namespace {
constexpr const char* kFilter = "korvantisMemberCombo";
constexpr const char* kTag = "tag";

// Entry i is row i of the box, so an index found in this list can be used directly with itemText
// and itemData.
std::vector<TComboItem> Items(const QComboBox* box) {
  std::vector<TComboItem> items;
  items.reserve(std::size_t(box->count()));
  for (int i = 0; i < box->count(); ++i) items.push_back({box->itemText(i).toStdString(), box->itemData(i).toInt()});
  return items;
}

bool ListDroppedDown(const QComboBox* box) { return box->view() && box->view()->isVisible(); }
}  // namespace

TMemberComboBox::TMemberComboBox(QComboBox* box, THooks hooks) : QObject(box), box_(box), hooks_(std::move(hooks)) {}

TMemberComboBox* TMemberComboBox::Install(QComboBox* box, THooks hooks) {
  auto* filter = new TMemberComboBox(box, std::move(hooks));
  // The line edit exists only once the box is editable, so this comes before the filter is
  // installed on it.
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  box->setProperty(kFilter, QVariant::fromValue<QObject*>(filter));
  box->installEventFilter(filter);
  if (box->lineEdit()) {
    box->lineEdit()->installEventFilter(filter);
    // The edit's own completion would change the text behind the rules' back.
    box->setCompleter(nullptr);
  }
  connect(box, &QComboBox::editTextChanged, filter, [filter] {
    if (filter->hooks_.Change)
      filter->hooks_.Change();
    else
      filter->MemberComboChange();
  });
  // Qt emits activated for the user's choices only, not when the program changes the index.
  connect(box, qOverload<int>(&QComboBox::activated), filter, [filter] { filter->MemberComboClick(); });
  return filter;
}

TMemberComboBox* TMemberComboBox::Of(const QComboBox* box) {
  return box ? dynamic_cast<TMemberComboBox*>(box->property(kFilter).value<QObject*>()) : nullptr;
}

void SetMemberComboTag(QComboBox* box, std::int32_t member) {
  if (box) box->setProperty(kTag, member);
}

std::int32_t TMemberComboBox::Tag() const { return box_->property(kTag).toInt(); }

// The member is 0 when nothing matches. With allowPrefix the box's text is also completed to the
// matched item's full text, so a typed beginning is replaced by the name it stood for.
bool TMemberComboBox::FindComboMember(bool allowPrefix, std::int32_t& member) {
  member = 0;
  const int index = MatchComboItem(Items(box_), box_->currentText().toStdString(), allowPrefix);
  if (index < 0) return false;
  member = box_->itemData(index).toInt();
  if (allowPrefix) {
    TComboBusyScope busy;
    box_->setEditText(box_->itemText(index));
  }
  return true;
}

// The tag is written after the Apply hook, so during the hook Tag() still gives the former member.
void TMemberComboBox::ApplyComboMember(std::int32_t member, bool apply) {
  {
    TComboBusyScope busy;
    std::string text = box_->currentText().toStdString();
    if (hooks_.Apply) {
      const std::string shown = hooks_.Apply(member, apply);
      if (!shown.empty()) text = shown;
    }
    SetComboTextSynced(text);
    SetMemberComboTag(box_, member);
  }
  // A typed name is taken over without leaving the box.
  if (apply && hooks_.AfterApply) hooks_.AfterApply();
}

void TMemberComboBox::SetComboTextSynced(const std::string& text) {
  TComboBusyScope busy;
  box_->setEditText(QString::fromStdString(text));
  if (hooks_.SyncOthers) hooks_.SyncOthers(text);
}

void TMemberComboBox::MemberComboChange() {
  // Three changes are not typing: the program's own, those made while the list is open, and an
  // item's text put in by the box.
  if (ComboBusy || ListDroppedDown(box_) || ChoiceFromTheList()) return;
  std::int32_t member = 0;
  if (FindComboMember(false, member)) ApplyComboMember(member, false);
}

bool TMemberComboBox::ChoiceFromTheList() const {
  // The box itself put an item's text in (mouse, Enter in the list, arrow keys): its activation
  // follows and applies the member, going there.
  const QLineEdit* edit = box_->lineEdit();
  // Typing marks the line edit as modified, while text set by the box clears the mark. So a name
  // typed in full is still taken as typing, even when it equals the current item's text.
  const int index = box_->currentIndex();
  return edit && !edit->isModified() && index >= 0 && edit->text() == box_->itemText(index);
}

void TMemberComboBox::MemberComboClick() {
  if (ComboBusy) return;
  std::int32_t member = 0;
  if (FindComboMember(false, member)) ApplyComboMember(member, true);
}

void TMemberComboBox::MemberComboDropDown() {
  const QScreen* screen = box_->screen();
  if (!screen) return;
  const int bottom = box_->mapToGlobal(QPoint(0, box_->height())).y();
  // The size hint is -1 for an empty list; the lower bound of 1 keeps the division below valid.
  const int itemHeight = std::max(1, box_->view() ? box_->view()->sizeHintForRow(0) : box_->height());
  // The list may fill the space below the box: with the screen's bottom at 1079, the box's at 500
  // and rows of 20, 579 / 20 gives 28 rows. Near the screen's bottom edge it still gets 5.
  box_->setMaxVisibleItems(std::max(5, (screen->geometry().bottom() - bottom) / itemHeight));
}

bool TMemberComboBox::MemberComboKeyPress(int key) {
  if (key == Qt::Key_Tab) {
    MemberComboExit();
    return true;
  }
  if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Escape) return false;
  std::int32_t member = 0;
  bool found = false;
  {
    TComboBusyScope busy;
    box_->hidePopup();
    // Painting is held back while the text is completed and applied, so the steps in between are
    // not seen; the update after the block draws the result.
    box_->setUpdatesEnabled(false);
    found = FindComboMember(true, member);
    if (found) ApplyComboMember(member, true);
    box_->setUpdatesEnabled(true);
  }
  box_->update();
  return true;
}

// The text is taken before the focus moves and put back afterwards, so that what the move does to
// it is undone. With tag 7 and a text matching no item, member 7 is applied again; with tag 0 the
// text stays as typed.
void TMemberComboBox::MemberComboExit() {
  bool saved = false;
  SetComboBusy(true, saved);
  const QString text = box_->currentText();
  if (hooks_.FocusNext) hooks_.FocusNext();
  box_->setEditText(text);
  // A text that names no member gives way to the member applied last.
  if (Tag() != 0 && MatchComboItem(Items(box_), text.toStdString(), false) < 0) ApplyComboMember(Tag(), true);
  SetComboBusy(false, saved);
  if (box_->lineEdit()) box_->lineEdit()->deselect();
}

void TMemberComboBox::DropDown() {
  if (hooks_.DropDown)
    hooks_.DropDown();
  else
    MemberComboDropDown();
}

bool TMemberComboBox::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Only prepares the list: the key is not swallowed, so the box itself then opens it.
    if ((key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier)) || key->key() == Qt::Key_F4) DropDown();
    if (key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) return false;
    // Shift+Tab is left to Qt, as MemberComboExit only moves forward.
    if (key->key() != Qt::Key_Tab || !(key->modifiers() & Qt::ShiftModifier))
      return MemberComboKeyPress(key->key());
  } else if (event->type() == QEvent::MouseButtonPress && watched == box_) {
    // A press in the line edit places the cursor and opens no list, hence the test for the box
    // itself.
    DropDown();
  }
  return false;
}
