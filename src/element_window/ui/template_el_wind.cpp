// The template window: a template member shown and edited as an element.
#include "element_window/ui/template_el_wind.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPaintEvent>
#include <QStackedWidget>
#include <QToolBar>
#include <exception>

#include "collection/database.h"
#include "element_window/ui/component_host.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "registries/registry.h"

namespace {
TRegistry* Templates(TDatabase& db) { return db.IsOpen ? db.TemplateRegistry.get() : nullptr; }

// The items of the template menu that make, apply or detach templates.
constexpr const char* kTemplateItems[] = {
    "MISaveAsTemplate", "MISaveAsDefault",   "Savewithobjects1", "MIApplyTemplate",
    "MIReplaceTemplate", "MIDetachTemplate", "MIImposeTemplate", "MIAddTemplate",
    "MISwapSourceView", "MILoadTemplateFromFile", "MIPasteTemplate1"};
// A template's components mostly hold nothing to show (an empty page or picture looks like the
// background): the pane outlines each shown component on its canvas, so that the layout can be seen.
class TComponentOutlines : public QObject {
 public:
  TComponentOutlines(TComponentHost& host, QObject* parent) : QObject(parent), host_(host) {
    setObjectName("ComponentOutlines");
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    QWidget* canvas = host_.Canvas();
    if (watched != canvas) {
      // A component moved, sized, shown or hidden: its outline goes with it.
      const QEvent::Type t = event->type();
      if (t == QEvent::Move || t == QEvent::Resize || t == QEvent::Show || t == QEvent::Hide) canvas->update();
      return false;
    }
    if (event->type() == QEvent::ChildAdded)
      if (QObject* child = static_cast<QChildEvent*>(event)->child(); child->isWidgetType())
        child->installEventFilter(this);
    if (event->type() != QEvent::Paint) return false;
    QPainter p(canvas);
    p.setPen(QPen(canvas->palette().color(QPalette::Dark), 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    for (int n = 1; n <= host_.ComponentCount(); ++n)
      if (QWidget* c = host_.Control(n); c && c->isVisible()) p.drawRect(c->geometry().adjusted(-1, -1, 0, 0));
    return false;
  }

 private:
  TComponentHost& host_;
};

}  // namespace

TTemplateElWind::TTemplateElWind(TDatabase& db, QWidget* parent) : TElWind(db, parent, true) {
  setObjectName("TemplateElWind");
  // A pane of the registry window, not a window of its own.
  setWindowFlags(Qt::Widget);
  if (NavigationBar) NavigationBar->hide();
  if (BottomNotebook) BottomNotebook->hide();
  // The pane's keys act only while the pane has the focus, never for the registry window around it,
  // and nothing here moves to an element or learns one.
  for (QAction* a : findChildren<QAction*>()) a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  for (const char* name : {"MIGoTo", "MILearningMenu"})
    if (auto* menu = findChild<QMenu*>(name)) {
      menu->menuAction()->setVisible(false);
      for (QAction* a : menu->actions()) a->setEnabled(false);
    }
  UpdateTemplateMenu();
  if (QWidget* canvas = Host().Canvas()) canvas->installEventFilter(new TComponentOutlines(Host(), this));
}

TTemplateElWind::~TTemplateElWind() {
  // The outlines read the component host, which goes before the canvas and its controls.
  delete findChild<QObject*>("ComponentOutlines", Qt::FindDirectChildrenOnly);
  try {
    SaveElement();
  } catch (const std::exception&) {
  }
  TemplateNo = 0;
}

void TTemplateElWind::ShowTemplate(std::int32_t n) {
  TComponentHost& host = Host();
  TElWindCore& core = Core();
  TRegistry* templates = Templates(Db());
  try {
    if (NavigationBar) NavigationBar->hide();
    if (BottomNotebook) BottomNotebook->hide();
    DeactivateElement();
    StopAllPlayers();
    core.ElementNo = 0;
    core.LoadedElement = 0;
    core.Grade = NoGrade;
    host.SetComponentMark(0);
    host.ClearTestMarks();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct TCursor {
      ~TCursor() { QApplication::restoreOverrideCursor(); }
    } cursor;
    core.ElementMode = emDisplay;
    SaveElement();
    host.DestroyComponents();
    TemplateNo = n;
    if (!templates || n <= 0) return;
    std::int32_t slot = templates->GetFilespaceSlot(n);
    TComponentData& data = host.ComponentData();
    data.LoadComponentData(0, "", slot);
    data.ElementNo = 0;
    data.SetModified(false);
    core.SetModifyStatus(0);
    try {
      host.UpdateBackground();
    } catch (const std::exception& e) {
      ShowErrorWithException("Cannot determine element parameters", &e);
    }
    host.TitleComponent = 0;
    host.ApplyElementModeToComponents(emDisplay);
    OpenPlayerDevices();
    core.SetElementMode(emDisplay);
    UpdateTemplateMenu();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error loading template #" + std::to_string(n), &e);
  }
}

std::int32_t TTemplateElWind::GetElementType() {
  TRegistry* templates = Templates(Db());
  return templates && TemplateNo > 0 ? templates->GetMemberFormat(TemplateNo) : 3;
}

void TTemplateElWind::SaveElement() {
  TRegistry* templates = Templates(Db());
  if (!templates || TemplateNo <= 0 || CurrentAccessLevel() != alFullAccess) return;
  TComponentData& data = Host().ComponentData();
  try {
    Host().SaveEditors();
    if (!data.Modified) return;
    data.ElementNo = 0;
    // A failed write keeps the edits marked, so that leaving the template tries again.
    if (data.SaveAsTemplate(TemplateNo)) Core().SetModifyStatus(0);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot save template #" + std::to_string(TemplateNo), &e);
  }
}

void TTemplateElWind::SetElementType(std::uint8_t type, bool) {
  TRegistry* templates = Templates(Db());
  if (!templates || TemplateNo <= 0 || CurrentAccessLevel() != alFullAccess) return;
  templates->SetMemberFormat(TemplateNo, type);
}

void TTemplateElWind::UpdateTemplateMenu() {
  for (const char* name : kTemplateItems)
    for (QAction* a : findChildren<QAction*>(name)) a->setEnabled(false);
}
