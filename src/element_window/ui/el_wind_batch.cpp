// What organising the collection and the operations over element sets ask of the windows: the element
// window shows elements, lets go of them around a run, keeps its shown copy's category and task in step
// and inserts pictures; the contents windows re-read branches.
#include <exception>

#include "collection/database.h"
#include "collection/element_operations.h"
#include "collection/organising.h"
#include "collection/subset_operations.h"
#include "components/component_data.h"
#include "components/component_records.h"
#include "element_window/element_window_core.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "navigation/ui/browser.h"
#include "navigation/ui/contents_window.h"
#include "registries/registry.h"

namespace {

// Both links live as long as the program, so links installed above them never outlive them; they speak
// to whichever element window is open.
class TWindowOrganising : public TStandInOrganising {
 public:
  void RefreshContentsNode(std::int32_t n) override { ::RefreshContentsNode(n); }
  void ExpandElement(std::int32_t n) override { ExpandContentsElement(n); }
  void ShowElement(std::int32_t n) override {
    // The window may be closed and numbers start above 0, so a missing window or a zero number
    // makes this a silent no-op.
    if (ElWind && n > 0) ElWind->GoToElement(n);
  }
  void SetShownCategory(std::int32_t m) override {
    // Number 0 means the window shows no element, and then there is no shown copy to keep in step.
    if (ElWind && ElWind->ElementNo() != 0) ElWind->Components().ComponentData().SetCategory(m, false);
  }
  void SetShownTask(std::int32_t task, std::int32_t tasklist) override {
    if (ElWind && ElWind->ElementNo() != 0) ElWind->Components().ComponentData().SetTask(task, tasklist, false);
  }
};

// Each method copes with a closed element window by doing nothing or answering false, so an
// operation can run whether or not the window is open.
class TWindowSubsetOperations : public TStandInSubsetOperations {
 public:
  bool OperationAvailable(int code) override {
    return code == SubsetOp::InsertPicture || TStandInSubsetOperations::OperationAvailable(code);
  }
  void ReleaseElement() override {
    if (ElWind && ElWind->ElementNo() != 0) ElWind->DeactivateElement();
  }
  void ReactivateElement() override {
    if (!ElWind || ElWind->ElementNo() == 0) return;
    // The components are invalidated before the reload, because the run may have changed the
    // element since it was released.
    ElWind->InvalidateComponents(false);
    ElWind->ReloadElement();
  }
  bool ShowsComponents() override { return ElWind && ElWind->Components().ComponentData().ComponentNo > 0; }
  void DeleteShownComponents() override {
    if (!ElWind) return;
    ElWind->Components().DeleteComponents();
    // The deletion acts on the shown copy, so it is saved at once to carry it into the element's
    // record.
    ElWind->SaveElement();
  }
  void InsertPicture(std::int32_t element, std::int32_t member) override {
    // The result is dropped here; a successful insertion shows up in SubsetOperation.Changes
    // instead.
    if (ElWind) ElWind->InsertPictureComponent(element, member);
  }
  void RefreshWindows(bool contents, std::int32_t node) override {
    // With contents set the re-read starts at node 1, whichever node was passed; node only picks
    // where the contents window is moved to afterwards.
    if (contents) ::RefreshContentsNode(1);
    if (TContentsWindow* w = ContentsWindow(); w && node > 0) w->SynchronizeTo(node);
    RefreshAllBrowsers();
    RepaintStatistics();
    if (ElWind && ElWind->OnShowElementData) ElWind->OnShowElementData(ElWind->ElementNo());
  }
  void RepaintStatistics() override {
    if (ElWind && ElWind->OnRefreshStatistics) ElWind->OnRefreshStatistics();
  }
};

}  // namespace

void InstallWindowOrganising() {
  static TWindowOrganising organising;
  static TWindowSubsetOperations operations;
  // A link that is already there is kept, so a repeated call changes nothing, and whoever installs
  // first wins.
  if (!OrganisingNeighboursInstalled()) SetOrganisingNeighbours(&organising);
  if (!SubsetOperationNeighboursInstalled()) SetSubsetOperationNeighbours(&operations);
}

// Shows the element, adds an image component to it and links the registry member to that
// component. False covers refused arguments, missing full access, a failed step and a reported
// exception.
bool TElWind::InsertPictureComponent(std::int32_t element, std::int32_t member) {
  if (CurrentAccessLevel() != alFullAccess || element <= 0 || member <= 0) return false;
  try {
    GoToElement(element);
    // Going to the element can end elsewhere; without this test the picture would land in
    // whichever element is shown.
    if (ElementNo() != element) return false;
    TComponentData& data = host_->ComponentData();
    if (!host_->AddNewComponent(ctImage, 0, 0.5)) return false;
    // ComponentNo is read after the addition, so the count serves as the number of the new
    // component.
    host_->LinkRegistryMember(data.ComponentNo, member, rkImage);
    SaveElement();
    update();
    // Counted only once the element is saved, so a failed insertion is left out.
    ++SubsetOperation.Changes;
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot insert the picture into " + std::to_string(element), &e);
    return false;
  }
}
