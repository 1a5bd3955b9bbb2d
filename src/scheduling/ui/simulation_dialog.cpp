/*
 * Runs the learning simulation and draws its workload while the dialog stays usable. StartClick
 * resets Simulation from the controls, then SimulateDay computes a day and posts itself again
 * through the event loop until the run ends, fails or is stopped. UpdateTimer serves two purposes:
 * its tick refreshes the labels once a second, and its being active is what Running reports, so
 * stopping the timer stops the run. The graph widget holds no data and calls back into
 * TSimDlg::Paint.
 */
#include "scheduling/ui/simulation_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include "collection/database.h"
#include "foundation/formats.h"
#include "foundation/memory_status.h"
#include "foundation/messages.h"
#include "foundation/ui/ui_helpers.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Passes its painting to the dialog. The owner is also the parent widget, so the plain pointer
// stays valid as long as the graph exists.
class TGraph : public QWidget {
 public:
  explicit TGraph(TSimDlg* owner) : QWidget(owner), owner_(owner) { setMinimumSize(400, 180); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    owner_->Paint(p);
  }

 private:
  TSimDlg* owner_;
};

}  // namespace

TSimDlg::TSimDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("SimDlg");
  setWindowTitle("Learning simulation");
  TakeMainWindowFont(this);
  auto label = [this](const char* name) {
    auto* l = new QLabel(this);
    l->setObjectName(name);
    return l;
  };
  FIBar = new QSlider(Qt::Horizontal, this);
  FIBar->setObjectName("FIBar");
  // The range also keeps the value within the 8 bits to which StartClick and FIBarChange narrow
  // it.
  FIBar->setRange(3, 90);
  FIBar->setValue(10);
  FILabel = label("FILabel");
  FILabel->setText("10%");
  RepsPerDayEdit = new QLineEdit("200", this);
  RepsPerDayEdit->setObjectName("RepsPerDayEdit");
  OnlyRepeat = new QRadioButton("Only &repeat", this);
  OnlyRepeat->setObjectName("OnlyRepeat");
  LearnNew = new QRadioButton("Learn &new items", this);
  LearnNew->setObjectName("LearnNew");
  LearnNew->setChecked(true);
  ChartType = label("ChartType");
  ChartType->setText("Number of new items memorized");
  OriginalFI = new QCheckBox("Use the items' own &forgetting indexes", this);
  OriginalFI->setObjectName("OriginalFI");
  DayLabel = label("DayLabel");
  DateLabel = label("DateLabel");
  AvgRepetitions = label("AvgRepetitions");
  AvgNewRepetitions = label("AvgNewRepetitions");
  AvgTime = label("AvgTime");
  MemorizedItems = label("MemorizedItems");
  Memory = label("Memory");
  HundredPercent = label("HundredPercent");
  LastDate = label("LastDate");
  PaintBox1 = new TGraph(this);
  PaintBox1->setObjectName("PaintBox1");
  Start = new QPushButton("&Start", this);
  Stop = new QPushButton("S&top", this);
  Resume = new QPushButton("&Resume", this);
  Close = new QPushButton("Close", this);
  Start->setObjectName("Start");
  Stop->setObjectName("Stop");
  Resume->setObjectName("Resume");
  Close->setObjectName("Close");
  auto* g = new QGridLayout;
  g->addWidget(new QLabel("Forgetting index:"), 0, 0);
  g->addWidget(FIBar, 0, 1);
  g->addWidget(FILabel, 0, 2);
  g->addWidget(new QLabel("Planned repetitions per day:"), 1, 0);
  g->addWidget(RepsPerDayEdit, 1, 1);
  g->addWidget(OnlyRepeat, 2, 0);
  g->addWidget(LearnNew, 2, 1);
  g->addWidget(OriginalFI, 3, 0, 1, 2);
  int row = 4;
  // The first pair spells out the type; the braced pairs after it are converted to that type. Each
  // pair takes a row of its own from row 4 on.
  for (auto [text, l] : {std::pair{"Day:", DayLabel}, {"Date:", DateLabel}, {"Repetitions per day:", AvgRepetitions},
                         {"New items per day:", AvgNewRepetitions}, {"Time per day:", AvgTime},
                         {"Memorized items:", MemorizedItems}, {"Memory:", Memory}}) {
    g->addWidget(new QLabel(text), row, 0);
    g->addWidget(l, row++, 1);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  for (QPushButton* b : {Start, Stop, Resume, Close}) buttons->addWidget(b);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(g);
  layout->addWidget(ChartType);
  layout->addWidget(HundredPercent);
  layout->addWidget(PaintBox1, 1);
  layout->addWidget(LastDate);
  layout->addLayout(buttons);
  if (CollectionIsOpen()) {
    TDatabase& db = TheCollection();
    // Today is day 1 of the run, so the last day is today plus the number of days less one.
    LastDate->setText(Q("Last date: " + FormatDateTime("c", db.DayNumberToDate(db.Today() + kSimulationDays - 1))));
  }
  UpdateScaleLabel();
  UpdateTimer.setInterval(1000);
  // Tells the simulation whether a day number falls on 31 December and hands back the year through
  // the reference. Without a collection it answers false and leaves year untouched.
  Simulation.YearEnd = [](std::int32_t day, int& year) {
    if (!CollectionExists()) return false;
    int month = 0, d = 0;
    DecodeDate(TheCollection().DayNumberToDate(day), year, month, d);
    return month == 12 && d == 31;
  };
  connect(&UpdateTimer, &QTimer::timeout, this, &TSimDlg::UpdateTimerTimer);
  // The controls get their first values before these connections are made, so setting them up does
  // not call the handlers.
  connect(FIBar, &QSlider::valueChanged, this, &TSimDlg::FIBarChange);
  // A run going on follows the strategy chosen, as the graph's name does.
  connect(OnlyRepeat, &QRadioButton::toggled, this, [this] {
    ChartType->setText(OnlyRepeat->isChecked() ? "Number of items repeated" : "Number of new items memorized");
    Simulation.SetStrategy(OnlyRepeat->isChecked() ? TLearningSimulation::OnlyRepeat : TLearningSimulation::LearnNew);
  });
  // So does the box: the items due on the days from now on keep their own index or take the bar's.
  connect(OriginalFI, &QCheckBox::toggled, this, [this](bool on) { Simulation.SetOriginalFI(on); });
  connect(Start, &QPushButton::clicked, this, [this] { StartClick(); });
  connect(Stop, &QPushButton::clicked, this, [this] { StopClick(); });
  connect(Resume, &QPushButton::clicked, this, [this] { ResumeClick(); });
  connect(Close, &QPushButton::clicked, this, &QDialog::reject);
}

// The unit follows the strategy button and the number follows the graph's present maximum, so this
// is called again when either may have changed.
void TSimDlg::UpdateScaleLabel() {
  HundredPercent->setText(Q("100% is equivalent to " + FormatFloat("0", Simulation.ScaleMaximum()) + " " +
                            (OnlyRepeat->isChecked() ? "repetitions" : "new items")));
}

// Starts from day one, dropping any earlier run. A refused number of repetitions leaves the timer
// as it was and puts the focus back on the edit.
void TSimDlg::StartClick() {
  int planned = 100;
  if (!ReadPlannedRepetitions(RepsPerDayEdit->text().trimmed().toStdString(), planned)) {
    // A stopped run resumed from here goes on with the number the refusal left.
    Simulation.SetPlanned(planned);
    RepsPerDayEdit->setFocus();
    return;
  }
  UpdateTimer.stop();
  const auto fi = std::uint8_t(FIBar->value());
  // The graph's width in pixels at this moment goes into the run, since Paint draws one column per
  // pixel.
  Simulation.Reset(CollectionSimulationSource(), PaintBox1->width(), planned,
                   OnlyRepeat->isChecked() ? TLearningSimulation::OnlyRepeat : TLearningSimulation::LearnNew, fi,
                   OriginalFI->isChecked());
  UpdateTimer.start();
  UpdateScaleLabel();
  UpdateLabels();
  PaintBox1->update();
  SimulateDay();
}

// A step already posted may still arrive; it finds Running false and returns without simulating.
void TSimDlg::StopClick() { UpdateTimer.stop(); }

// Goes on with the state the stopped run left, with no Reset. Before a first start there is
// nothing to go on with.
void TSimDlg::ResumeClick() {
  if (!Simulation.Started()) return;
  UpdateTimer.start();
  UpdateLabels();
  SimulateDay();
}

// The queued call returns to the event loop between two days, so clicks, repaints and the label
// timer get their turn. Calling SimulateDay directly would block the dialog and nest one call per
// day.
void TSimDlg::PostStep() {
  QMetaObject::invokeMethod(this, [this] { SimulateDay(); }, Qt::QueuedConnection);
}

void TSimDlg::SimulateDay() {
  if (!Running()) return;
  try {
    const bool more = Simulation.SimulateDay();
    if (Simulation.ScaleChanged()) {
      UpdateScaleLabel();
      PaintBox1->update();
    } else {
      PaintBox1->update();
    }
    if (!more) {
      UpdateTimer.stop();
      UpdateLabels();
      return;
    }
    PostStep();
  } catch (const ESimulationStepFailed&) {
    // The step said what failed; going on would say it again every day.
    UpdateTimer.stop();
  } catch (const std::exception&) {
    UpdateTimer.stop();
    ShowError("Error running simulation step");
  }
}

void TSimDlg::UpdateTimerTimer() { UpdateLabels(); }

// A run going on takes the new index for what joins it from now on.
void TSimDlg::FIBarChange(int position) {
  Simulation.SetForgettingIndex(std::uint8_t(position));
  FILabel->setText(QString::number(position) + "%");
}

void TSimDlg::UpdateLabels() {
  Memory->setText(Q(FreeHeapText()));
  DayLabel->setText(QString::number(Simulation.Day()));
  if (CollectionIsOpen())
    DateLabel->setText(
        Q(FormatDateTime("ddddd", TheCollection().DayNumberToDate(Simulation.Today() + Simulation.Day() - 1))));
  AvgRepetitions->setText(Q(FormatFloat("0.00", Simulation.AverageRepetitions())));
  AvgNewRepetitions->setText(Q(FormatFloat("0.00", Simulation.AverageNewItems())));
  AvgTime->setText(Q(FormatFloat("0.0", Simulation.AverageMinutes()) + " min"));
  MemorizedItems->setText(QString::number(Simulation.Memorized()));
}

// Draws the scale lines first and the columns over them. Before the first start only the green
// background is drawn.
void TSimDlg::Paint(QPainter& p) {
  const int w = PaintBox1->width(), h = PaintBox1->height();
  p.fillRect(0, 0, w, h, QColor(0, 255, 0));
  if (!Simulation.Started()) return;
  // At least 1, so the divisions below are never by zero.
  const double scale = std::max(Simulation.ScaleMaximum(), 1.0);
  // Lines are drawn at every multiple of 10, and step picks those that get a number. At a scale of
  // 150 the step is 20, which labels 20, 40 and so on; above 199 it is 25, which among the tens
  // leaves 50, 100, 150.
  const int step = scale <= 29 ? 5 : scale <= 99 ? 10 : scale <= 199 ? 20 : 25;
  for (int v = 10; v <= scale; v += 10) {
    // Heights count from the bottom and leave 3 pixels free at the top: with h = 183 and a scale
    // of 100, the value 50 is 90 pixels high, at y = 93.
    const int y = h - int(std::nearbyint((h - 3) / scale * v));
    p.setPen(Qt::yellow);
    p.drawLine(0, y, w, y);
    if (v % step == 0) {
      p.setPen(Qt::black);
      p.drawText(w - 30, y - 5 + p.fontMetrics().ascent(), QString::number(v));
    }
  }
  const auto& graph = Simulation.Graph();
  const auto& marks = Simulation.YearMarks();
  // Column 0 is not used. The test against w cuts the graph off when the window has become
  // narrower since the start.
  for (int c = 1; c <= Simulation.Column() && c < w; ++c) {
    // A mark other than 0 is the year number to print beside its line.
    if (marks[std::size_t(c)]) {
      p.setPen(Qt::yellow);
      p.drawLine(c, 0, c, h);
      p.setPen(Qt::black);
      p.drawText(c + 3, 3 + p.fontMetrics().ascent(), QString::number(marks[std::size_t(c)]));
    }
    p.setPen(Qt::black);
    p.drawLine(c, h, c, h - int(std::nearbyint((h - 3) / scale * graph[std::size_t(c)])));
  }
}

void ShowSimulation(QWidget* parent) {
  if (!CollectionIsOpen()) return;
  TSimDlg dlg(parent);
  dlg.exec();
}
