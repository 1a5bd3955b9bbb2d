// The category editor pane.
#include "registries/ui/category_editor.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <charconv>
#include <cstdlib>

#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/ui/ui_helpers.h"
#include "registries/registry.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// Cuts spaces and tabs from both ends. Text made of blanks alone must leave early, because substr
// would throw on the npos start. For " 12 " the first kept index is 1 and the last is 2, so substr
// takes 2 characters from index 1.
std::string Trim(const std::string& s) {
  const std::size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// A number in the program's decimal notation; false when the text is not one.
bool ReadNumber(const std::string& text, double& value) {
  std::string t = Trim(text);
  const std::string separator = FormatSettings().DecimalSeparator;
  // Only a one-character separator is exchanged. With a comma set, "2,5" becomes "2.5"; text
  // already typed with a point passes through unchanged, so both spellings are read.
  for (char& c : t)
    if (separator.size() == 1 && c == separator[0]) c = '.';
  if (t.empty()) return false;
  // std::from_chars takes a leading minus but no plus, so one plus is dropped here. A lone "+"
  // then leaves empty text, which from_chars refuses.
  if (t[0] == '+') t.erase(0, 1);
  // Not through the C library: its reading follows the desktop's locale.
  const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
  // The whole text has to be used up. "12x" stops at the x and gives false although value already
  // holds 12, so callers must look at the result before they use value.
  return error == std::errc() && end == t.data() + t.size();
}

QToolButton* LinkButton(QWidget* parent, const char* name, const char* hint) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText("...");
  b->setToolTip(hint);
  return b;
}
}  // namespace

// Replaces the order of QCheckBox, which would go from unchecked to grayed first. Counted in
// AutoMerge values, the clicks run 0, 2, 1 and then 0 again.
void TThreeStateBox::nextCheckState() {
  switch (checkState()) {
    case Qt::Unchecked: setCheckState(Qt::Checked); break;
    case Qt::Checked: setCheckState(Qt::PartiallyChecked); break;
    default: setCheckState(Qt::Unchecked); break;
  }
}

TCategoryEditor::TCategoryEditor(TRegistry& categories, TRegistry* templates, QWidget* parent)
    : QWidget(parent), categories_(categories), templates_(templates) {
  setObjectName("CategoryEditor");
  TakeMainWindowFont(this);
  auto* grid = new QGridLayout(this);
  // Each field gets the event filter because the pane learns through eventFilter that a field was
  // left. The read-only root and hook fields get it too, but eventFilter has no action for them.
  const auto edit = [this](const char* name, bool readOnly) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    e->setReadOnly(readOnly);
    e->installEventFilter(this);
    return e;
  };
  TemplateEdit = edit("TemplateEdit", false);
  RootEdit = edit("RootEdit", true);
  HookEdit = edit("HookEdit", true);
  OrdinalEdit = edit("OrdinalEdit", false);
  FIEdit = edit("FIEdit", false);
  LinkTemplate = LinkButton(this, "LinkTemplate", "Choose the template of new items");
  LinkTopicTemplate = LinkButton(this, "LinkTopicTemplate", "Choose the template of new topics");
  LinkTaskTemplate = LinkButton(this, "LinkTaskTemplate", "Choose the template of new tasks");
  LinkRoot = LinkButton(this, "LinkRoot", "Choose the root branch of the category");
  LinkHook = LinkButton(this, "LinkHook", "Choose the branch that receives new elements");
  AutoMergeBox = new TThreeStateBox("Apply the template automatically", this);
  AutoMergeBox->setObjectName("AutoMergeBox");
  AutoMergeBox->setTristate(true);

  int row = 0;
  // Captures row by reference and advances it, so the order of the calls below is the order on the
  // pane. A null button leaves the third column empty.
  const auto line = [&](const char* label, QWidget* field, QWidget* button) {
    grid->addWidget(new QLabel(label, this), row, 0);
    grid->addWidget(field, row, 1);
    if (button) grid->addWidget(button, row, 2);
    ++row;
  };
  line("Item template:", TemplateEdit, LinkTemplate);
  auto* otherTemplates = new QWidget(this);
  auto* others = new QHBoxLayout(otherTemplates);
  others->setContentsMargins(0, 0, 0, 0);
  others->addWidget(new QLabel("Topic template", otherTemplates));
  // The link buttons were created as children of the pane; adding them to this layout moves them
  // into otherTemplates.
  others->addWidget(LinkTopicTemplate);
  others->addWidget(new QLabel("Task template", otherTemplates));
  others->addWidget(LinkTaskTemplate);
  others->addStretch();
  grid->addWidget(otherTemplates, row++, 1, 1, 2);
  line("Root:", RootEdit, LinkRoot);
  line("Hook:", HookEdit, LinkHook);
  line("Forgetting index:", FIEdit, nullptr);
  line("Ordinal:", OrdinalEdit, nullptr);
  grid->addWidget(AutoMergeBox, row++, 1, 1, 2);
  // By now row is one past the last used row, so the spare height gathers below the fields and
  // does not spread them apart.
  grid->setRowStretch(row, 1);

  PopupMenu = new QMenu(this);
  MIQuit = PopupMenu->addAction("&Quit", this, [this] { MIQuitClick(); });
  MIQuit->setObjectName("MIQuit");
  setContextMenuPolicy(Qt::CustomContextMenu);
  // The signal gives the point in the pane's own coordinates, while popup wants a screen position.
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu->popup(mapToGlobal(at)); });

  connect(LinkTemplate, &QToolButton::clicked, this, [this] { LinkTemplateClick(); });
  connect(LinkTopicTemplate, &QToolButton::clicked, this, [this] { LinkTopicTemplateClick(); });
  connect(LinkTaskTemplate, &QToolButton::clicked, this, [this] { LinkTaskTemplateClick(); });
  connect(LinkRoot, &QToolButton::clicked, this, [this] { LinkRootClick(); });
  connect(LinkHook, &QToolButton::clicked, this, [this] { LinkHookClick(); });
  // Listens to clicked, which setCheckState does not emit, so filling the box in ShowCategoryData
  // does not write the record back.
  connect(AutoMergeBox, &QCheckBox::clicked, this, [this] { AutoMergeBoxClick(); });
  // PickTemplate and PickBranch are still empty during construction, so this disables all five
  // buttons. Whoever sets the choosers has to call UpdateLinkButtons again.
  UpdateLinkButtons();
}

// Ends a picking that may still be under way, so that its answer does not come back to a pane that
// is gone.
TCategoryEditor::~TCategoryEditor() {
  if (EndPicking) EndPicking();
}

// Leaving one of the three editable fields reads, corrects and stores it. The event is passed on
// afterwards, so the line edit still does its own focus handling.
bool TCategoryEditor::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    if (watched == TemplateEdit) TemplateEditExit();
    if (watched == OrdinalEdit) OrdinalEditExit();
    if (watched == FIEdit) FIEditExit();
  }
  return QWidget::eventFilter(watched, event);
}

void TCategoryEditor::UpdateLinkButtons() {
  for (QToolButton* b : {LinkTemplate, LinkTopicTemplate, LinkTaskTemplate}) b->setEnabled(bool(PickTemplate));
  for (QToolButton* b : {LinkRoot, LinkHook}) b->setEnabled(bool(PickBranch));
}

std::string TCategoryEditor::TemplateName(std::int32_t position) {
  if (position == 0) return "Classic";
  if (!templates_) return std::to_string(position);
  std::string name;
  std::int32_t p = position;
  templates_->GetMemberText(p, name);
  return name;
}

void TCategoryEditor::Write() { WriteCategory(categories_, Member, Record); }

// Copies Record into the controls without writing anything. Topic and task templates have no field
// here; they can be seen only by opening their choosers. An exception ends in a message and may
// leave the later fields unfilled.
void TCategoryEditor::ShowCategoryData() {
  try {
    TemplateEdit->setText(Q(TemplateName(Record.ItemTemplate)));
    const auto title = [this](std::int32_t e) { return ElementTitle ? ElementTitle(e) : "#" + std::to_string(e); };
    RootEdit->setText(Q(title(Record.Root)));
    HookEdit->setText(Q(title(Record.Hook)));
    // The inverse of AutoMergeBoxClick: 0 is unchecked, 1 grayed, and 2 or a higher value checked.
    AutoMergeBox->setCheckState(Record.AutoMerge == 0   ? Qt::Unchecked
                                : Record.AutoMerge == 1 ? Qt::PartiallyChecked
                                                        : Qt::Checked);
    FIEdit->setText(Record.ForgettingIndex == 0 ? "Default" : QString::number(Record.ForgettingIndex));
    OrdinalEdit->setText(Q(FormatFloat("0.#", Record.Ordinal)));
  } catch (const std::exception&) {
    ShowError("Error displaying category data");
  }
}

// Receives the chooser's answer. The code selects the record field; an unknown code returns before
// anything is written or redrawn.
void TCategoryEditor::SetTemplate(std::int32_t member, int code) {
  switch (code) {
    case ceItemTemplate: Record.ItemTemplate = member; break;
    case ceTopicTemplate: Record.TopicTemplate = member; break;
    case ceTaskTemplate: Record.TaskTemplate = member; break;
    default: return;
  }
  Write();
  ShowCategoryData();
}

void TCategoryEditor::SetBranch(std::int32_t element, int code) {
  try {
    if (code == ceRoot)
      Record.Root = element;
    else if (code == ceHook)
      Record.Hook = element;
    else
      return;
    Write();
    ShowCategoryData();
    // The branch was picked in another window, so the pane's window is brought back in front.
    if (QWidget* w = window()) w->raise();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot select a new branch into a category", &e);
  }
}

void TCategoryEditor::PickTemplateBelow(QToolButton* button, int code, std::int32_t current) {
  if (!PickTemplate) return;
  // Has to be set before the call, since the chooser may read it while opening. For a button 24
  // pixels high, the point (0, 24) inside the button is turned into a screen position.
  ChooserPlace = button->mapToGlobal(QPoint(0, button->height()));
  PickTemplate(code, current);
}
void TCategoryEditor::LinkTemplateClick() { PickTemplateBelow(LinkTemplate, ceItemTemplate, Record.ItemTemplate); }
void TCategoryEditor::LinkTopicTemplateClick() {
  PickTemplateBelow(LinkTopicTemplate, ceTopicTemplate, Record.TopicTemplate);
}
void TCategoryEditor::LinkTaskTemplateClick() {
  PickTemplateBelow(LinkTaskTemplate, ceTaskTemplate, Record.TaskTemplate);
}
void TCategoryEditor::LinkRootClick() {
  if (PickBranch) PickBranch(ceRoot, Record.Root);
}
void TCategoryEditor::LinkHookClick() {
  if (PickBranch) PickBranch(ceHook, Record.Hook);
}

// Turns the typed name into a template number. "Classic" stands for 0 and is matched exactly. A
// name that is not found gives a message and also ends as 0, so the field then shows "Classic".
// The record is written only when the number differs.
void TCategoryEditor::TemplateEditExit() {
  const std::string text = Trim(S(TemplateEdit->text()));
  std::int32_t chosen = 0;
  if (text != "Classic") {
    chosen = templates_ ? templates_->FindTemplate(text) : 0;
    if (chosen == 0) ShowInformation("No template found: " + text);
  }
  if (chosen != Record.ItemTemplate) {
    Record.ItemTemplate = chosen;
    Write();
  }
  TemplateEdit->setText(Q(TemplateName(Record.ItemTemplate)));
}

// Keeps the ordinal between 0 and 1000000: "-3" is stored as 0 and "2000000" as 1000000.
// Unreadable text leaves the record alone, and the last line puts the old value back into the
// field.
void TCategoryEditor::OrdinalEditExit() {
  double value = 0;
  if (ReadNumber(S(OrdinalEdit->text()), value)) {
    if (value < 0) value = 0;
    if (value > 1000000) value = 1000000;
    Record.Ordinal = value;
    Write();
  }
  OrdinalEdit->setText(Q(FormatFloat("0.###", Record.Ordinal)));
}

void TCategoryEditor::FIEditExit() {
  const std::string text = Trim(S(FIEdit->text()));
  char* end = nullptr;
  long value = text.empty() ? 0 : std::strtol(text.c_str(), &end, 10);
  // Anything that is not wholly a number counts as 0, the default; this is also how the word
  // "Default" itself is read back. "12%" gives 0 as well, because strtol stops at the percent
  // sign.
  if (text.empty() || !end || *end != 0) value = 0;
  // Values other than 0 are forced into 3 to 20: 1 becomes 3, -5 becomes 3 and 25 becomes 20. The
  // result therefore fits the one-byte field.
  if (value != 0 && value < 3) value = 3;
  if (value > 20) value = 20;
  Record.ForgettingIndex = static_cast<std::uint8_t>(value);
  Write();
  FIEdit->setText(value == 0 ? "Default" : QString::number(value));
}

void TCategoryEditor::AutoMergeBoxClick() {
  const Qt::CheckState s = AutoMergeBox->checkState();
  // The box has already moved to its new state when clicked arrives. Checked is stored as 2 and
  // grayed as 1, matching what ShowCategoryData reads.
  const std::uint8_t value = s == Qt::Unchecked ? 0 : s == Qt::Checked ? 2 : 1;
  if (value == Record.AutoMerge) return;
  Record.AutoMerge = value;
  Write();
}

void TCategoryEditor::MIQuitClick() {
  if (FocusMemberList) FocusMemberList();
}
