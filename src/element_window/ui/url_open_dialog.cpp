/*
 * Lists the links found in an element's HTML components and opens the checked ones in turn,
 * pausing after each. ShowURLOpenList sets the component number and the follow-up before running
 * the dialog, because showEvent already fills the list through CollectLinks. OpenURLsClick runs a
 * nested event loop for each pause, works from local copies, and finally accepts the dialog and
 * runs the follow-up. Cancelling runs no follow-up.
 */
#include "element_window/ui/url_open_dialog.h"

#include <QCheckBox>
#include <QEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "components/component_records.h"
#include "components/ui/web_control.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/menu_items.h"
#include "element_window/web_links.h"
#include "foundation/messages.h"
#include "foundation/open_external.h"
#include "foundation/ui/ui_helpers.h"
#include "foundation/ui/window_placement_ui.h"

namespace {
// The "href" of every link of the page, resolved against the page (an empty text where it has none).
const char* const kCollectHrefs =
    "Array.from(document.getElementsByTagName('A')).map(a => a.getAttribute('href') ? a.href : '')";

// Throws when the page fails to load or answer, so that this is not mistaken for a page without
// links. Anchors without an address come back as empty strings, which AddWebLinks drops.
std::vector<std::string> PageHrefs(TWeb& web) {
  std::vector<std::string> hrefs;
  if (!web.WaitForDocument()) throw std::runtime_error("the page did not load");
  QVariant result;
  if (!web.Run(QString::fromLatin1(kCollectHrefs), result)) throw std::runtime_error("the page did not answer");
  for (const QVariant& v : result.toList()) hrefs.push_back(v.toString().toStdString());
  return hrefs;
}
}  // namespace

TURLOpenDlg::TURLOpenDlg(TComponentHost& host, QWidget* parent) : QDialog(parent), host_(host) {
  setObjectName("URLOpenDlg");
  setWindowTitle(tr("Web links available"));
  TakeMainWindowFont(this);
  resize(520, 360);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  OpenURLs = AddNamedButton(this, "OpenURLs", tr("&Open"));
  Cancel = AddNamedButton(this, "Cancel", tr("Cancel"));
  SelectAll = AddNamedButton(this, "SelectAll", tr("Select &all"));
  CloseSelected = AddNamedButton(this, "CloseSelected", tr("C&lose selected"));
  CloseBox = new QCheckBox(tr("Close"), this);
  CloseBox->setObjectName("CloseBox");
  // Closing browser pages is not something this desktop lets a program do.
  CloseBox->setEnabled(false);
  CloseSelected->setEnabled(false);
  OpenURLs->setDefault(true);
  connect(OpenURLs, &QPushButton::clicked, this, [this] { OpenURLsClick(); });
  connect(Cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(SelectAll, &QPushButton::clicked, this, [this] { SelectAllClick(); });
  auto* panel = new QHBoxLayout;
  panel->addWidget(OpenURLs);
  panel->addWidget(SelectAll);
  panel->addStretch();
  panel->addWidget(CloseBox);
  panel->addWidget(CloseSelected);
  panel->addWidget(Cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ListBox1, 1);
  layout->addLayout(panel);
  OpenLink = [](const std::string& url) { OpenURL(url); };
}

// Collects anew each time the dialog is shown, which also clears earlier check marks.
void TURLOpenDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  try {
    CollectLinks();
    SetStayOnTop(this, true);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error displaying URL List", &e);
  }
}

void TURLOpenDlg::changeEvent(QEvent* event) {
  FollowActivationPlacement(this, event, "URL-List");
  QDialog::changeEvent(event);
}

void TURLOpenDlg::CollectLinks() {
  ListBox1->clear();
  std::vector<std::string> links;
  try {
    const int count = host_.ComponentCount();
    // With five components, CompNo 0 gives 1 to 5 and CompNo 3 gives only 3. CompNo 7 gives the
    // range 7 to 5, which is empty, so no component is asked.
    const int first = CompNo == 0 ? 1 : CompNo;
    const int last = CompNo == 0 ? count : std::min(CompNo, count);
    for (int n = first; n <= last; ++n) {
      if (host_.GetType(n) != ctHTML) continue;
      if (auto* web = qobject_cast<TWeb*>(host_.Control(n))) AddWebLinks(PageHrefs(*web), links);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot collect the list of HTML links", &e);
  }
  // Also reached after a failure: the links gathered from the components before the failing one
  // are still listed.
  for (const std::string& link : links) {
    auto* item = new QListWidgetItem(QString::fromStdString(link), ListBox1);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  setWindowTitle(QString::fromStdString(LinkListCaption(links.size())));
}

void TURLOpenDlg::SelectAllClick() {
  for (int i = 0; i < ListBox1->count(); ++i) ListBox1->item(i)->setCheckState(Qt::Checked);
}

std::vector<std::string> TURLOpenDlg::Links() const {
  std::vector<std::string> links;
  for (int i = 0; i < ListBox1->count(); ++i) links.push_back(ListBox1->item(i)->text().toStdString());
  return links;
}

void TURLOpenDlg::OpenURLsClick() {
  // An empty list leaves the dialog open. Links with none checked go on: nothing opens, but the
  // dialog is accepted and the follow-up runs.
  if (ListBox1->count() == 0) return;
  std::vector<std::string> checked;
  for (int i = 0; i < ListBox1->count(); ++i)
    if (ListBox1->item(i)->checkState() == Qt::Checked) checked.push_back(ListBox1->item(i)->text().toStdString());
  OpenURLs->setEnabled(false);
  Waits.clear();
  // Once started, every checked link opens and the Esc procedure follows, whatever happens to the dialog
  // meanwhile: the pauses take no keys or clicks, and what they run is held here.
  const auto open = OpenLink;
  const auto after = AfterOpening;
  // Becomes null if the dialog is deleted during a pause, so each use of a member from the first
  // opened link on must test it.
  QPointer<TURLOpenDlg> self(this);
  // Three checked links give 600, 50 and 50, so the dialog closes after at least 700 ms.
  const std::vector<int> waits = LinkOpeningWaits(checked.size());
  for (std::size_t i = 0; i < checked.size(); ++i) {
    // A link that cannot be opened says so, and the next one follows.
    open(checked[i]);
    // The browser gets time to start before the next link.
    if (self) self->Waits.push_back(waits[i]);
    // A nested loop keeps timers and repainting going during the pause. The last link gets its
    // pause too, before the dialog closes.
    QEventLoop pause;
    QTimer::singleShot(waits[i], &pause, &QEventLoop::quit);
    pause.exec(QEventLoop::ExcludeUserInputEvents);
  }
  if (self) self->accept();
  // Runs inside the click handler, so the dialog is already hidden but its exec has not yet
  // returned to the caller.
  if (after) after();
}

void ShowURLOpenList(TComponentHost& host, int compNo, QWidget* parent, const std::function<void()>& afterOpening) {
  TURLOpenDlg dialog(host, parent);
  dialog.CompNo = compNo;
  dialog.AfterOpening = afterOpening;
  dialog.exec();
}
