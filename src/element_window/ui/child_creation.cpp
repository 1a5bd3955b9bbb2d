/*
 * Creates a child of the shown element, copies the components into it, lets the caller fill it,
 * and brings the window back to the source. CreateChildElement saves the window's modes, page and
 * painting in a TSavedRoad, and deletes the child again when filling fails or is not to be kept.
 * TChildBatchFrame holds that state once for a run of children; the shared batchDepth tells the
 * calls inside it not to save and restore it themselves.
 */
#include "element_window/ui/child_creation.h"
#include "element_window/ui/program_state.h"

#include <optional>

#include "collection/database.h"
#include "components/component_data.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "navigation/ui/contents_window.h"

// The window's road state and painting, kept while the window passes through the child.
struct TSavedRoad {
  int elementMode, learningMode, learningSequence;
  std::string page;
  bool painting;
  // Painting is locked last, in the order the members are declared, and the lock's result is kept
  // for Restore.
  explicit TSavedRoad(TElWind& w)
      : elementMode(w.Core().ElementMode),
        learningMode(w.Core().LearningMode),
        learningSequence(w.Core().LearningSequence),
        page(w.Core().ActivePage),
        painting(w.LockWindowPainting(true)) {}
  // Painting is given back last, after the modes, the page and the caller's own restore, so the
  // steps between are not drawn one by one.
  void Restore(TElWind& w, const std::function<void()>& restore) const {
    TElWindCore& core = w.Core();
    core.LearningMode = learningMode;
    core.LearningSequence = learningSequence;
    core.SetElementMode(elementMode);
    if (core.ActivePage != page) w.RestorePage(page);
    if (restore) restore();
    w.ToggleWindowPainting(painting);
  }
};

namespace {
// Set while a batch frame holds the window's state: the children's frames leave it alone.
int batchDepth = 0;

// Shows the element with the read-point left alone.
void GoQuietly(TElWind& w, std::int32_t element) {
  TElWindCore& core = w.Core();
  core.ReadPointSuppressed = true;
  w.GoToElement(element);
  core.ReadPointSuppressed = false;
}
}  // namespace

void ResetChildCreationState() { batchDepth = 0; }

// The window's hook takes precedence over the collection; with neither, the title is dropped.
void SetChildTitle(TElWind& window, std::int32_t element, const std::string& title) {
  if (window.OnSetElementTitle)
    window.OnSetElementTitle(element, title);
  else if (CollectionExists())
    TheCollection().SetElementTitle(element, title);
}

std::int32_t CreateChildElement(TElWind& window, const TChildRequest& request,
                                const std::function<TChildOutcome(std::int32_t child)>& fill) {
  TElWindCore& core = window.Core();
  const std::int32_t source = core.ElementNo;
  // Returns 0 before anything is touched when no element is shown, access is not full or there is
  // no collection.
  if (source == 0 || CurrentAccessLevel() != alFullAccess || !CollectionExists()) return 0;
  TDatabase& db = TheCollection();
  // Staying on the source needs Prepare, which works on the stored copy; without it the child must
  // be shown for CopyComponents.
  const bool stay = request.Prepare && request.StayOnSource;
  // Staying on the source there is nothing to restore but the painting.
  const std::optional<TSavedRoad> saved =
      batchDepth == 0 && !stay ? std::optional<TSavedRoad>(std::in_place, window) : std::nullopt;
  const bool painting = stay && window.LockWindowPainting(true);
  // Read now, because the window's title may change once the child is shown.
  const std::string caption = window.windowTitle().toStdString();
  std::int32_t child = 0;
  bool keep = false;
  try {
    // Comes before the copy, which is taken from the collection rather than from the window.
    core.SaveElement();
    std::int32_t category = 0;
    db.GetElementCategory(source, category);
    child = db.AddElement(category, source, request.Type, 2);
    if (child > 0) {
      // The contents window learns of the new node before the child is shown (and followed there).
      RefreshContentsNode(source);
      ExpandContentsElement(source);
      // Keeps the read-point alone while the child is shown; the handler below clears the flag
      // too, in case a step throws.
      core.ReadPointSuppressed = true;
      if (request.Prepare) {
        if (!stay) core.DeactivateElement();
        db.CopyComponentData(source, child, false);
        TComponentData copy(&db);
        if (!copy.Load(child)) throw std::runtime_error("Cannot read the copied components");
        request.Prepare(copy);
        if (!copy.Save(child)) throw std::runtime_error("Cannot save the copied components");
        if (!stay) window.NewElement(child, emDisplay, 0);
      } else {
        window.CopyComponents(source, child, 0);
      }
      core.ReadPointSuppressed = false;
      if (stay) {
        SetChildTitle(window, child, "Child: " + caption);
      } else {
        // The title and the fill that follow work on the window, so they must not run while
        // another element is shown.
        if (core.ElementNo != child) throw std::runtime_error("The new element could not be shown");
        window.SetElementTitle("Child: " + caption);
      }
      keep = fill(child) == TChildOutcome::Keep;
      // The fill may have moved the window elsewhere; then there is nothing of the child to save
      // here.
      if (keep && !stay && core.ElementNo == child) core.SaveElement();
    }
  } catch (const std::exception& e) {
    core.ReadPointSuppressed = false;
    ShowErrorWithException(request.ErrorMessage, &e);
    // A failure after AddElement thus takes the same way out as a discarded child: back to the
    // source, then deletion.
    keep = false;
  }
  // Leaves the child before it may be deleted, so the window does not show a deleted node.
  if (core.ElementNo != source) GoQuietly(window, source);
  if (child > 0 && !keep) {
    // No half-built copy stays behind.
    if (!db.IsDeleted(child)) db.DeleteNode(child);
    RefreshContentsNode(source);
    // The caller gets 0 for a failed and for a discarded child alike.
    child = 0;
  }
  if (saved) {
    saved->Restore(window, request.Restore);
  } else {
    // Reached when staying on the source or inside a batch; a batch call that moved the window
    // took no lock of its own, so painting is false.
    if (request.Restore) request.Restore();
    window.ToggleWindowPainting(painting);
  }
  return child;
}

TChildBatchFrame::TChildBatchFrame(TElWind& window)
    : window_(window), saved_(batchDepth == 0 ? std::make_unique<TSavedRoad>(window) : nullptr) {
  // Raised after saved_ is set, so only the outermost frame finds 0 and saves; nested frames hold
  // null.
  ++batchDepth;
}

TChildBatchFrame::~TChildBatchFrame() {
  --batchDepth;
  // No restore callback is passed, since each child's request has already run its own.
  if (saved_) saved_->Restore(window_, {});
}
