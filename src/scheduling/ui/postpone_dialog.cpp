/*
 * Edits one TPostponeData record on three tabbed pages and starts a postpone, a dilution or a
 * simulation from it. The private copy data_ is the state that counts: ShowFields writes it to the
 * controls and ReadDialog brings the typed values back, clamped to their ranges. Handlers that
 * change a flag therefore read first, change the record, then show it again. The scope takes a
 * separate path through ChooseScope and ShowScope. SetData has to run before the dialog is shown,
 * because the list of saved settings is looked up by the record's branch.
 */
#include "scheduling/ui/postpone_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

#include "collection/database.h"
#include "foundation/formats.h"
#include "foundation/help.h"
#include "foundation/messages.h"
#include "foundation/ui/help_key.h"
#include "foundation/ui/ui_helpers.h"
#include "scheduling/scheduling_neighbours.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

bool Real(const QLineEdit* e, double& v) {
  bool ok = false;
  v = QString(e->text()).replace(',', '.').trimmed().toDouble(&ok);
  return ok && std::isfinite(v);
}

// Text that is not a number leaves the field as it was. Clamping comes before the conversion to T,
// so a narrow type cannot overflow: with bounds 1 and 300, "400" is stored as 300 and "7.6" as 8.
template <typename T>
void ReadBounded(const QLineEdit* e, T& field, double lo, double hi) {
  double v = 0;
  if (Real(e, v)) field = T(std::nearbyint(std::clamp(v, lo, hi)));
}

// Buttons get the ids 0, 1, 2 and so on in the order of the texts. These ids are compared in the
// handlers and stored in the record as the scope and the sub-branch use, so reordering the texts
// changes the meaning of saved settings.
QButtonGroup* Radios(QWidget* owner, QGroupBox* box, const char* name, std::initializer_list<const char*> texts) {
  auto* group = new QButtonGroup(owner);
  group->setObjectName(name);
  auto* layout = new QVBoxLayout(box);
  int id = 0;
  for (const char* t : texts) {
    auto* b = new QRadioButton(t, box);
    group->addButton(b, id++);
    layout->addWidget(b);
  }
  return group;
}

}  // namespace

TPostponeDlg::TPostponeDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("PostponeDlg");
  setWindowTitle("Postpone outstanding elements");
  TakeMainWindowFont(this);
  Pages = new QTabWidget(this);
  auto edit = [this](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    return e;
  };
  auto button = [this](const char* name, const char* text) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
  };
  auto check = [this](const char* name, const char* text) {
    auto* c = new QCheckBox(text, this);
    c->setObjectName(name);
    return c;
  };

  // Scope page
  auto* scope = new QWidget;
  scope->setObjectName("Scope");
  auto* scopeBox = new QGroupBox("Scope", scope);
  ScopeGroup = Radios(this, scopeBox, "ScopeGroup", {"&All outstanding elements", "&Branch", "Current b&rowser"});
  BranchScope = edit("BranchScope");
  BranchScope->setReadOnly(true);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName("ComboBox1");
  // Editable because the text need not be in the list: FillCombo writes "Default" here even when
  // no setting of that name was found.
  ComboBox1->setEditable(true);
  Save = button("Save", "&Save");
  Delete = button("Delete", "De&lete");
  Default = button("Default", "Save as &default");
  auto* methodBox = new QGroupBox("Method", scope);
  MethodGroup = Radios(this, methodBox, "MethodGroup", {"&Keep the highest-priority elements", "Use the &parameters"});
  RangeEdit = edit("RangeEdit");
  auto* sl = new QGridLayout(scope);
  sl->addWidget(scopeBox, 0, 0, 1, 3);
  sl->addWidget(BranchScope, 1, 0, 1, 3);
  sl->addWidget(new QLabel("Settings:"), 2, 0);
  sl->addWidget(ComboBox1, 2, 1, 1, 2);
  sl->addWidget(Save, 3, 0);
  sl->addWidget(Delete, 3, 1);
  sl->addWidget(Default, 3, 2);
  sl->addWidget(methodBox, 4, 0, 1, 3);
  sl->addWidget(new QLabel("Priority limit:"), 5, 0);
  sl->addWidget(RangeEdit, 5, 1);
  Pages->addTab(scope, "&Scope");

  // Parameters page
  auto* params = new QWidget;
  params->setObjectName("Parameters");
  ItemDelayEdit = edit("ItemDelayEdit");
  TopicDelayEdit = edit("TopicDelayEdit");
  ItemDelayPercent = new QLabel(this);
  TopicDelayPercent = new QLabel(this);
  ItemMaxIntervalEdit = edit("ItemMaxIntervalEdit");
  TopicMaxIntervalEdit = edit("TopicMaxIntervalEdit");
  ItemMinIntervalEdit = edit("ItemMinIntervalEdit");
  TopicMinIntervalEdit = edit("TopicMinIntervalEdit");
  SkipItemsBox = check("SkipItemsBox", "Skip items");
  SkipTopicsBox = check("SkipTopicsBox", "Skip topics");
  ItemSkipIntervalEdit = edit("ItemSkipIntervalEdit");
  TopicSkipIntervalEdit = edit("TopicSkipIntervalEdit");
  ItemSkipFIEdit = edit("ItemSkipFIEdit");
  TopicSkipAFEdit = edit("TopicSkipAFEdit");
  ItemSkipPostponeEdit = edit("ItemSkipPostponeEdit");
  TopicSkipPostponeEdit = edit("TopicSkipPostponeEdit");
  ItemPriorityEdit = edit("ItemPriorityEdit");
  TopicPriorityEdit = edit("TopicPriorityEdit");
  RestoreDefaultsBtn = button("RestoreDefaultsBtn", "&Restore defaults");
  auto* pl = new QGridLayout(params);
  pl->addWidget(new QLabel("<b>Items</b>"), 0, 1);
  pl->addWidget(new QLabel("<b>Topics</b>"), 0, 3);
  int row = 1;
  // Adds one grid row: label, item control, optional extra, topic control, optional extra in
  // columns 0 to 4. row is captured by reference and moves on with each call; it starts at 1 below
  // the headings, and the eight calls leave it at 9 for the Restore defaults button.
  auto pair = [&](const char* label, QWidget* item, QWidget* topic, QWidget* itemExtra = nullptr,
                  QWidget* topicExtra = nullptr) {
    pl->addWidget(new QLabel(label), row, 0);
    pl->addWidget(item, row, 1);
    if (itemExtra) pl->addWidget(itemExtra, row, 2);
    pl->addWidget(topic, row, 3);
    if (topicExtra) pl->addWidget(topicExtra, row, 4);
    ++row;
  };
  pair("Delay factor", ItemDelayEdit, TopicDelayEdit, ItemDelayPercent, TopicDelayPercent);
  pair("Max interval increase", ItemMaxIntervalEdit, TopicMaxIntervalEdit);
  pair("Min interval increase", ItemMinIntervalEdit, TopicMinIntervalEdit);
  pair("", SkipItemsBox, SkipTopicsBox);
  pair("Skip interval", ItemSkipIntervalEdit, TopicSkipIntervalEdit);
  pair("Skip FI below / A-Factor at most", ItemSkipFIEdit, TopicSkipAFEdit);
  pair("Skip postponed", ItemSkipPostponeEdit, TopicSkipPostponeEdit);
  pair("Skip priority below (%)", ItemPriorityEdit, TopicPriorityEdit);
  pl->addWidget(RestoreDefaultsBtn, row, 3);
  Pages->addTab(params, "&Parameters");

  // Adjust page
  auto* adjust = new QWidget;
  adjust->setObjectName("Adjust");
  ItemModifyByFIBox = check("ItemModifyByFIBox", "Modify item delay by forgetting index");
  TopicModifyByAFBox = check("TopicModifyByAFBox", "Modify topic delay by A-Factor");
  auto* subBox = new QGroupBox("Sub-branch settings", adjust);
  SubBranchPostpones = Radios(this, subBox, "SubBranchPostpones", {"Obey", "Ignore", "Most conservative", "Most liberal"});
  DelayAllBox = check("DelayAllBox", "Include all memorized elements (dilute)");
  List = button("List", "&List branches");
  auto* al = new QVBoxLayout(adjust);
  // The list type is spelled out because the elements are pointers to different classes, from
  // which a plain braced list could not deduce a common type.
  for (QWidget* w : std::initializer_list<QWidget*>{ItemModifyByFIBox, TopicModifyByAFBox, subBox, DelayAllBox, List})
    al->addWidget(w);
  Pages->addTab(adjust, "A&djust");

  Postpone = button("Postpone", "&Postpone");
  Simulate = button("Simulate", "Si&mulate");
  CloseDlg = button("CloseDlg", "&Close");
  HelpBtn = button("HelpBtn", "&Help");
  SetHelpContext(this, kPostponeHelpContext);
  connect(HelpBtn, &QPushButton::clicked, this, [] { ShowHelpTopic(HelpContextToTopic(kPostponeHelpContext)); });
  Postpone->setDefault(true);
  auto* bl = new QHBoxLayout;
  bl->addStretch();
  bl->addWidget(Postpone);
  bl->addWidget(Simulate);
  bl->addWidget(CloseDlg);
  bl->addWidget(HelpBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Pages);
  layout->addLayout(bl);

  // idClicked answers to user clicks and not to setChecked, so ShowScope can move the selection
  // without coming back here.
  connect(ScopeGroup, &QButtonGroup::idClicked, this, [this](int id) {
    ChooseScope(id);
    RangeEdit->setEnabled(MethodGroup->checkedId() == 0);
  });
  connect(MethodGroup, &QButtonGroup::idClicked, this, [this](int) {
    // Kept at once: the fields shown again (restoring the defaults) show the method chosen.
    data_.PriorityMethod = MethodGroup->checkedId() == 0;
    RangeEdit->setEnabled(data_.PriorityMethod);
  });
  auto skip = [this](bool items, bool on) {
    // Reading first saves what was typed but not yet stored; otherwise ShowFields would overwrite
    // it with the old record. Ticking one box clears the other, so that items and topics are not
    // both skipped.
    ReadDialog();
    (items ? data_.SkipItems : data_.SkipTopics) = on;
    if (on) (items ? data_.SkipTopics : data_.SkipItems) = false;
    ShowFields();
  };
  connect(SkipItemsBox, &QCheckBox::clicked, this, [skip](bool on) { skip(true, on); });
  connect(SkipTopicsBox, &QCheckBox::clicked, this, [skip](bool on) { skip(false, on); });
  connect(DelayAllBox, &QCheckBox::clicked, this, [this](bool on) {
    ReadDialog();
    data_.Dilute = on;
    ShowFields();
    if (on) ShowInformation("Warning! This will dilute the learning process!");
  });
  connect(ComboBox1, &QComboBox::activated, this, [this](int) {
    // There is no ReadDialog here on purpose of the order: the loaded setting replaces the record,
    // and edits not saved before are dropped when the fields are shown.
    LoadPostponeData(data_, data_.Branch, ComboBox1->currentText().toStdString());
    ShowFields();
    Pages->setCurrentIndex(0);
  });
  connect(Save, &QPushButton::clicked, this, [this] {
    std::string name = ComboBox1->currentText().toStdString();
    if (!InputText("Postpone branch settings", "Name", name) || name.empty()) return;
    SaveBranchSettings(name, true);
  });
  connect(Default, &QPushButton::clicked, this, [this] {
    SaveBranchSettings("Default", true);
    ShowInformation("Current settings saved as default settings");
  });
  connect(Delete, &QPushButton::clicked, this, [this] {
    const std::string name = ComboBox1->currentText().toStdString();
    if (AskYesNo("Delete setting \"" + name + "\"?") != mrYes) return;
    DeleteBranchSettings(name);
    // Rereads the names and puts "Default" in the box, while the record and the fields keep the
    // values they had.
    FillCombo();
  });
  connect(RestoreDefaultsBtn, &QPushButton::clicked, this, [this] {
    ResetPostponeData(data_);
    ShowFields();
  });
  connect(List, &QPushButton::clicked, this, [] {
    const auto list = ReadPostponeBranchList();
    if (list.empty()) {
      ShowInformation("No settings defined");
      return;
    }
    std::string text = "Settings found for branches:\r\n\r\n";
    for (const auto& entry : list) text += entry + "\r\n";
    ShowInformation(text);
  });
  connect(Postpone, &QPushButton::clicked, this, [this] { Run(false); });
  connect(Simulate, &QPushButton::clicked, this, [this] { Run(true); });
  connect(CloseDlg, &QPushButton::clicked, this, &QDialog::reject);
}

// Works on a copy, so the caller's record stays unchanged; the edited one is available through
// Data().
void TPostponeDlg::SetData(const TPostponeData& data) {
  data_ = data;
  ShowScope();
  ShowFields();
}

void TPostponeDlg::ShowScope() {
  ScopeGroup->button(std::min<int>(data_.Scope, 2))->setChecked(true);
  std::string title = "Global scope";
  if (data_.Scope == 1 && CollectionExists()) TheCollection().GetDisplayTitle(data_.Branch, title);
  if (data_.Scope == 2) title = "Current browser";
  BranchScope->setText(Q(title));
}

void TPostponeDlg::ChooseScope(int scope) {
  // The scope shown is the one the run takes: the current browser's elements become its set.
  if (scope == 2 && data_.SubsetFile.empty()) {
    // The browser is asked only while the record has no subset file. A false result means there is
    // no browser to use, and the scope falls back to 0, all outstanding elements.
    std::string file;
    if (!SchedulingNeighbours().CurrentBrowserSet(file)) {
      data_.Scope = 0;
      ShowScope();
      ShowInformation("No open browser in use");
      return;
    }
    if (file.empty()) {
      // The click has already moved the radio button, so the unchanged scope must be shown again
      // to bring the selection back.
      ShowScope();
      return;
    }
    // Kept in the record: choosing another scope and then the browser again reuses this file
    // without a new request.
    data_.SubsetFile = file;
  }
  data_.Scope = std::uint8_t(scope);
  ShowScope();
}

void TPostponeDlg::FillCombo() {
  ComboBox1->clear();
  for (const auto& name : ReadPostponeSettingNames(data_.Branch)) ComboBox1->addItem(Q(name));
  // Sets only the text. It does not emit activated, so no setting is loaded by filling the list.
  ComboBox1->setCurrentText("Default");
}

void TPostponeDlg::showEvent(QShowEvent* e) {
  Pages->setCurrentIndex(0);
  FillCombo();
  ShowFields();
  QDialog::showEvent(e);
}

void TPostponeDlg::ShowFields() {
  // While this is set ReadDialog returns at once, so a half-filled set of controls cannot be read
  // back into the record.
  updating_ = true;
  // A record that arrives with both flags set keeps SkipTopics only.
  if (data_.SkipItems && data_.SkipTopics) data_.SkipItems = false;
  const TPostponeData& d = data_;
  // The method is one of the values a setting brings: a setting chosen in the list shows its own.
  MethodGroup->button(d.PriorityMethod ? 0 : 1)->setChecked(true);
  RangeEdit->setText(QString::number(d.PriorityLimit));
  RangeEdit->setEnabled(MethodGroup->checkedId() == 0);
  // The record holds the delay as a percentage added to the interval factor: 50 is shown as the
  // factor 1.5 with "50%" beside it. ReadDialog does the reverse.
  ItemDelayEdit->setText(Q(FormatFloat("0.##", 1 + d.ItemDelay / 100.0)));
  TopicDelayEdit->setText(Q(FormatFloat("0.##", 1 + d.TopicDelay / 100.0)));
  ItemDelayPercent->setText(QString::number(d.ItemDelay) + "%");
  TopicDelayPercent->setText(QString::number(d.TopicDelay) + "%");
  ItemMaxIntervalEdit->setText(QString::number(d.ItemMaxInterval));
  TopicMaxIntervalEdit->setText(QString::number(d.TopicMaxInterval));
  ItemMinIntervalEdit->setText(QString::number(d.ItemMinInterval));
  TopicMinIntervalEdit->setText(QString::number(d.TopicMinInterval));
  SkipItemsBox->setChecked(d.SkipItems);
  SkipTopicsBox->setChecked(d.SkipTopics);
  ItemSkipIntervalEdit->setText(QString::number(d.ItemSkipInterval));
  TopicSkipIntervalEdit->setText(QString::number(d.TopicSkipInterval));
  ItemSkipFIEdit->setText(QString::number(d.ItemSkipFI));
  TopicSkipAFEdit->setText(Q(FormatFloat("0.###", d.TopicSkipAF)));
  ItemSkipPostponeEdit->setText(QString::number(d.ItemSkipPostpone));
  TopicSkipPostponeEdit->setText(QString::number(d.TopicSkipPostpone));
  ItemPriorityEdit->setText(Q(FormatFloat("0.####", d.ItemPriority)));
  TopicPriorityEdit->setText(Q(FormatFloat("0.####", d.TopicPriority)));
  // Disabling only blocks editing; ReadDialog still reads these fields, so the values of a skipped
  // kind survive a save.
  for (QWidget* w : std::initializer_list<QWidget*>{ItemDelayEdit, ItemMaxIntervalEdit, ItemMinIntervalEdit,
                                                    ItemSkipIntervalEdit, ItemSkipFIEdit, ItemSkipPostponeEdit, ItemPriorityEdit})
    w->setEnabled(!d.SkipItems);
  for (QWidget* w : std::initializer_list<QWidget*>{TopicDelayEdit, TopicMaxIntervalEdit, TopicMinIntervalEdit,
                                                    TopicSkipIntervalEdit, TopicSkipAFEdit, TopicSkipPostponeEdit, TopicPriorityEdit})
    w->setEnabled(!d.SkipTopics);
  ItemModifyByFIBox->setChecked(d.ItemModifyByFI);
  TopicModifyByAFBox->setChecked(d.TopicModifyByAF);
  if (auto* b = SubBranchPostpones->button(std::min<int>(d.SubBranchUse, 3))) b->setChecked(true);
  DelayAllBox->setChecked(d.Dilute);
  if (d.Dilute) {
    setWindowTitle("Dilute the learning process");
    Postpone->setText("Dilute");
    Postpone->setToolTip("Increase the current interval for all memorized elements");
  } else {
    setWindowTitle("Postpone outstanding elements");
    Postpone->setText("Postpone");
    Postpone->setToolTip("Delay all outstanding repetitions");
  }
  updating_ = false;
}

// Collects the typed values and the plain check boxes. Scope, SkipItems, SkipTopics and Dilute are
// not read here, since their click handlers write them to the record directly; a new control of
// that sort needs the same care. Apart from the priority limit, unreadable text leaves the
// previous value standing.
void TPostponeDlg::ReadDialog() {
  if (updating_) return;
  TPostponeData& d = data_;
  d.PriorityMethod = MethodGroup->checkedId() == 0;
  // Without the priority method the limit goes back to 50, whatever the edit shows.
  d.PriorityLimit = 50;
  if (d.PriorityMethod) {
    bool ok = false;
    const int v = RangeEdit->text().trimmed().toInt(&ok);
    // Unreadable text, "12.5" included, gives 50 instead of the previous value; 0 and negative
    // numbers give 1, and 30000 gives 20000.
    d.PriorityLimit = std::uint16_t(ok ? std::clamp(v == 0 ? 1 : v, 1, 20000) : 50);
  }
  double f = 0;
  // Turns the factor back into a percentage: 1.5 becomes (1.5 - 1) * 100 = 50, and 7 is first cut
  // to 5, giving 400. The lower bound 1.01 keeps the delay at 1 or more. Rounding is needed
  // because the subtraction rarely comes out exact in binary.
  if (Real(ItemDelayEdit, f)) d.ItemDelay = std::uint16_t(std::nearbyint((std::clamp(f, 1.01, 5.0) - 1) * 100));
  if (Real(TopicDelayEdit, f)) d.TopicDelay = std::uint16_t(std::nearbyint((std::clamp(f, 1.01, 20.0) - 1) * 100));
  ReadBounded(ItemMaxIntervalEdit, d.ItemMaxInterval, 1, 300);
  ReadBounded(TopicMaxIntervalEdit, d.TopicMaxInterval, 1, 500);
  ReadBounded(ItemMinIntervalEdit, d.ItemMinInterval, 1, 30);
  ReadBounded(TopicMinIntervalEdit, d.TopicMinInterval, 1, 100);
  ReadBounded(ItemSkipIntervalEdit, d.ItemSkipInterval, 2, 4000);
  ReadBounded(TopicSkipIntervalEdit, d.TopicSkipInterval, 2, 4000);
  ReadBounded(ItemSkipFIEdit, d.ItemSkipFI, 3, 20);
  if (Real(TopicSkipAFEdit, f)) d.TopicSkipAF = std::clamp(f, 1.01, 6.0);
  ReadBounded(ItemSkipPostponeEdit, d.ItemSkipPostpone, 1, 255);
  ReadBounded(TopicSkipPostponeEdit, d.TopicSkipPostpone, 1, 255);
  if (Real(ItemPriorityEdit, f)) d.ItemPriority = std::clamp(f, 0.01, 100.0);
  if (Real(TopicPriorityEdit, f)) d.TopicPriority = std::clamp(f, 0.0001, 100.0);
  d.ItemModifyByFI = ItemModifyByFIBox->isChecked();
  d.TopicModifyByAF = TopicModifyByAFBox->isChecked();
  // checkedId() is -1 when no button is selected; the cast would turn that into 255, so the old
  // value is kept.
  if (SubBranchPostpones->checkedId() >= 0) d.SubBranchUse = std::uint8_t(SubBranchPostpones->checkedId());
}

// Saves what is on the screen, not the record as last shown, and then displays the clamped values.
// An error is reported and ends the method with the combo text and fields untouched. Run passes
// showName as false so that its automatic save does not rename the chosen setting.
void TPostponeDlg::SaveBranchSettings(const std::string& name, bool showName) {
  ReadDialog();
  try {
    SavePostponeSettings(data_, name);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error saving postpone settings", &e);
    return;
  }
  if (showName) ComboBox1->setCurrentText(Q(name));
  ShowFields();
}

void TPostponeDlg::DeleteBranchSettings(const std::string& name) {
  try {
    DeletePostponeSettings(data_.Branch, name);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error deleting postpone settings", &e);
  }
}

// Reads and redisplays first, so the user sees corrected values, such as 300 for a typed 400,
// before confirming. A simulation skips both the refusal check and the questions. The Simulate
// flag is written on each run, so one left from an earlier simulation cannot carry over.
void TPostponeDlg::Run(bool simulate) {
  ReadDialog();
  ShowFields();
  data_.Simulate = simulate;
  if (!simulate && TheCollection().RefusesChange("postpone repetitions")) return;
  if (!simulate) {
    if (data_.Dilute) {
      // Diluting needs two confirmations in a row; the first answer other than yes ends the run.
      if (AskYesNo("Are you sure you want to dilute the learning process?") != mrYes || AskYesNo("Sure?") != mrYes) return;
    } else if (AskYesNoCancel("Postpone outstanding elements?") != mrYes) {
      return;
    }
  }
  const QString kept = ComboBox1->currentText();
  // Records the settings of this run, simulations included. If saving fails, SaveBranchSettings
  // reports it and the run still goes on.
  if (PostponeMayWrite()) SaveBranchSettings("Last used", false);
  ComboBox1->setCurrentText(kept);
  // A false result stops before anything is postponed and leaves the dialog open; "Last used" may
  // already have been written by then.
  if (!SchedulingNeighbours().ExecuteUncommittedRepetition()) return;
  RunPostpone(data_);
  // After a simulation the dialog stays open, so the values can be adjusted and tried again.
  if (!simulate) accept();
}

void ShowPostponeDialog(QWidget* parent, const TPostponeData& data) {
  {
    // The inner block destroys the dialog before the workload is refreshed, and the refresh
    // happens however the dialog was closed.
    TPostponeDlg dlg(parent);
    dlg.SetData(data);
    dlg.exec();
  }
  SchedulingNeighbours().RefreshWorkload();
}

void PostponeFromMainWindow(QWidget* parent, int kind) {
  if (!CollectionIsOpen()) return;
  if (TheCollection().RefusesChange("postpone repetitions")) return;
  // Built in layers: the built-in defaults, then the "Default" setting of branch 1 on top, then
  // the values fixed below.
  TPostponeData d = DefaultPostponeData;
  LoadPostponeData(d, 1, "Default");
  // These have to follow the load, or a saved setting could bring back its own method or dilution.
  // The skip flags are set for kinds 1 and 2 and otherwise stay as loaded.
  d.Scope = 0;
  d.PriorityMethod = false;
  d.Dilute = false;
  if (kind == 1) d.SkipItems = true;
  if (kind == 2) d.SkipTopics = true;
  ShowPostponeDialog(parent, d);
}
