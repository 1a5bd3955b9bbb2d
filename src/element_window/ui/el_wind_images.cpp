// TElWind: image components: size modes, the crop window, zoom mode with its mouse gestures, the crop
// that cuts the file, the picture hint, the frame markers and the Image menu.
#include <QAction>
#include <QDateTime>
#include <QMenu>
#include <QMouseEvent>
#include <filesystem>
#include <system_error>

#include "collection/database.h"
#include "components/picture_helpers.h"
#include "foundation/ui/ui_helpers.h"
#include "element_window/image_crop.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "element_window/ui/menu_items.h"
#include "foundation/access_level.h"
#include "foundation/file_copy.h"
#include "foundation/messages.h"
#include "foundation/pictures.h"
#include "foundation/small_dialogs.h"
#include "foundation/text_helpers.h"
#include "platform/images.h"
#include "platform/images_qt.h"
#include "registries/registry.h"

namespace fs = std::filesystem;

namespace {
// Guards the actions that change the picture file or its size mode. SetImageSizeMode makes no such
// check itself, so the menu handlers that call it must test this first.
bool FullAccess() { return CurrentAccessLevel() == alFullAccess; }
std::int64_t NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// The list of extensions must match the branches of SavePictureAs. CropImage consults it after a
// failed save to tell a refused write from a format without a writer, so a format added in one
// place only brings up the wrong message.
bool HasPictureWriter(const std::string& file) {
  const std::string e = UpperCaseAscii(fs::path(file).extension().string());
  return e == ".JPG" || e == ".JPEG" || e == ".PNG" || e == ".BMP" || e == ".GIF";
}

// Writes a picture in the format its file's extension names; false where no writer exists.
bool SavePictureAs(const TPicture& picture, const std::string& file) {
  // The extension is upper-cased before comparing, so "photo.jpeg" and "photo.JPEG" both give
  // ".JPEG" and take the JPEG branch.
  const std::string e = UpperCaseAscii(fs::path(file).extension().string());
  if (e == ".JPG" || e == ".JPEG") return picture.SaveAsJPEG(file, CompressQuality);
  if (e == ".PNG") return picture.SaveAs(file, "PNG");
  if (e == ".BMP") return picture.SaveAs(file, "BMP");
  if (e == ".GIF") return picture.SaveAsGIF(file);
  return false;
}
}  // namespace

// Components count from 1. Zero, a number past the end and a control that is not a TImageView all
// give null, so callers may pass ZoomedImage while it is 0, but they have to test the result.
TImageView* TElWind::ImageView(int compNo) const {
  if (compNo < 1 || compNo > host_->ComponentCount()) return nullptr;
  return qobject_cast<TImageView*>(host_->Control(compNo));
}

void TElWind::SetImageSizeMode(int compNo, std::uint8_t mode) {
  try {
    // Modes are 0 for original size, 1 to fill the component area and 2 to stretch in proportion.
    // A larger value or a component of another kind is ignored without a message.
    if (mode > 2 || host_->GetType(compNo) != ctImage) return;
    host_->ComponentData().SetStretch(compNo, mode);
    core_->SetModifyStatus(msOwnData);
    if (TImageView* view = ImageView(compNo)) view->SetImageStretchMode(mode);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot set image size mode", &e);
  }
}

// When this returns false the four outputs are left unset, so callers must leave before reading
// them.
bool TElWind::GetImageCrop(int compNo, double& left, double& top, double& right, double& bottom) {
  if (host_->GetType(compNo) != ctImage) {
    ShowError("No trim on non-image components");
    return false;
  }
  const TCropEdges c = CropFromBytes(host_->ComponentData().GetImageScaling(compNo));
  left = c.left, top = c.top, right = c.right, bottom = c.bottom;
  return true;
}

// Stores the window and marks the element as modified, but leaves the picture on screen as it is.
// Gesture code calls ShowImageCrop afterwards to make the change visible.
void TElWind::SetImageCrop(int compNo, double left, double top, double right, double bottom) {
  if (host_->GetType(compNo) != ctImage) return;
  host_->ComponentData().SetImageScaling(compNo, CropToBytes(left, top, right, bottom));
  core_->SetModifyStatus(msOwnData);
}

// The p values are relative to the window now shown, not to the whole picture. ComposeCrop
// combines them with the stored window, which is how successive zooms build on one another.
void TElWind::ComposeImageCrop(int compNo, double pL, double pT, double pR, double pB) {
  double l, t, r, b;
  if (!GetImageCrop(compNo, l, t, r, b)) return;
  const TCropEdges c = ComposeCrop({l, t, r, b}, pL, pT, pR, pB);
  SetImageCrop(compNo, c.left, c.top, c.right, c.bottom);
}

void TElWind::ShowImageCrop(int compNo) {
  if (TImageView* view = ImageView(compNo)) view->SetTrim(host_->ComponentData().GetImageScaling(compNo));
}

// StartZoom gives an uncropped picture a window of 0, 0, 100, 100. If the user never narrows it,
// that window hides nothing, and this pass removes it through Unzoom so that the component no
// longer counts as cropped.
void TElWind::ResetFullCrops() {
  TComponentData& data = host_->ComponentData();
  for (int n = 1; n <= data.ComponentNo; ++n)
    if (data.GetComponentType(n) == ctImage) {
      const TCropEdges c = CropFromBytes(data.GetImageScaling(n));
      if (IsFullCrop(c)) Unzoom(n);
    }
}

// Returns true only when there was a crop to remove. Without one it leaves early and touches
// neither ZoomedImage, the marker nor the modify status.
bool TElWind::Unzoom(int compNo) {
  if (host_->GetType(compNo) != ctImage) return false;
  TComponentData& data = host_->ComponentData();
  if (!HasCrop(CropFromBytes(data.GetImageScaling(compNo)))) return false;
  // With ZoomedImage at 0, ImageMouse no longer takes mouse events on this picture as zoom
  // gestures.
  if (ZoomedImage == compNo) ZoomedImage = 0;
  data.SetImageScaling(compNo, {0, 0, 0, 0});
  core_->SetModifyStatus(msOwnData);
  if (TImageView* view = ImageView(compNo)) view->unsetCursor();
  SetComponentMarker(compNo, 0);
  if (ImageView(compNo)) host_->ReloadMember(compNo, rkImage);
  return true;
}

// Clears every trace of a gesture and leaves zoom mode. The view has to be looked up while
// ZoomedImage still names it, so the number is zeroed only near the end.
void TElWind::ResetZoomPoints() {
  if (TImageView* view = ImageView(ZoomedImage)) {
    view->SetRubberBand({});
    view->SetDragFrame({});
  }
  // A pan cut short lets its picture go.
  if (zoom_.panning && Dragging()) {
    int dx = 0, dy = 0;
    // The shift is thrown away. The call only ends the drag, so the crop window stays where it
    // was.
    EndDragging(0, 0, dy, dx);
  }
  ZoomedImage = 0;
  zoom_ = TZoomPoints{};
}

void TElWind::StartZoom() {
  try {
    const int n = host_->CurrentComponent;
    if (n < 1 || host_->GetType(n) != ctImage) return;
    TComponentData& data = host_->ComponentData();
    // Zooming needs a stretched picture. In mode 0 the user must agree to a switch to mode 2, and
    // any answer but yes leaves the component as it was.
    if (data.GetStretch(n) == 0) {
      if (AskYesNoCancel("Do you want to stretch the image?") != mrYes) return;
      SetImageSizeMode(n, 2);
    }
    host_->SetComponentState(n, emDisplay);
    // Ends the zoom of whichever picture was active before. It also zeroes ZoomedImage, so it must
    // run before the new number is assigned below.
    ResetZoomPoints();
    // A full window gives the gestures something to compose with. An existing crop is kept, so
    // zooming goes on from the part already shown.
    if (!HasCrop(CropFromBytes(data.GetImageScaling(n)))) SetImageCrop(n, 0, 0, 100, 100);
    if (TImageView* view = ImageView(n)) {
      view->setToolTip(QString());
      view->setCursor(Qt::CrossCursor);
    }
    ZoomedImage = n;
    // Marker 4 stands for a picture being zoomed. EndZoom looks for it, then replaces it with 3 if
    // a crop remains or with 0 if none does.
    SetComponentMarker(n, 4);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot start zooming", &e);
  }
}

void TElWind::EndZoom() {
  // The number is copied because ResetZoomPoints and Unzoom set ZoomedImage to 0, while the marker
  // still has to be set for this component afterwards.
  const int n = ZoomedImage;
  if (n == 0) return;
  // Cancel stops here, with the cursor, the marker and zoom mode all kept.
  if (!AskTrimOption(n)) return;
  if (TImageView* view = ImageView(n)) view->unsetCursor();
  ResetZoomPoints();
  if (host_->ComponentMark == 4) SetComponentMarker(n, HasCrop(CropFromBytes(host_->ComponentData().GetImageScaling(n))) ? 3 : 0);
}

// Returns false only for cancel or an empty choice. True means that zoom mode may end, even if
// CropImage then stopped or the user declined to replace the file.
bool TElWind::AskTrimOption(int compNo) {
  std::string chosen;
  // The copy of a picture extract is always cut: its crop is what the extract keeps.
  if (ImageExtractPending()) chosen = "T";
  else ChooseOption("Choose one of picture trim options", {"L", "T", "U", "C"}, chosen,
               {"&Leave the picture zoomed/trimmed without changing the file",
                "&Permanently cut/crop the zoomed/trimmed image file", "&Unzoom/undo", "&Cancel"});
  if (chosen.empty() || chosen == "C") return false;
  if (chosen == "U") Unzoom(compNo);
  if (chosen == "T") CropImage(compNo);
  return true;
}

// Cuts the stored window out of the member's file. The cut is first written to a temporary file,
// and the member is overwritten only once that succeeded and, outside an extract, the user agreed.
// If the user declines, both the file and the crop stay as they were.
void TElWind::CropImage(int compNo) {
  if (host_->GetType(compNo) != ctImage || !FullAccess()) return;
  TComponentData& data = host_->ComponentData();
  const TCropEdges crop = CropFromBytes(data.GetImageScaling(compNo));
  if (!HasCrop(crop)) {
    ShowInformation("You need to zoom or trim the picture to define the margins of the crop");
    return;
  }
  std::string trimmed;
  std::error_code ec;
  try {
    TRegistry* images = db_.RegistryOfKind(rkImage);
    std::int32_t member = data.GetImageMember(compNo);
    const std::string file = host_->MemberFile(rkImage, member);
    if (!images || file.empty()) {
      ShowInformation("No file has been linked or imported");
      return;
    }
    TPicture picture;
    if (!picture.Load(file)) {
      ShowError("Error fixing a picture zoom\r\nThe file is not a picture that can be read:\r\n" + file);
      return;
    }
    // The cut picture keeps the member's format (a PNG stays a PNG with its transparency).
    CreateDirectories(db_.TempFolder(), ec);
    // The temporary file takes the member's extension because SavePictureAs picks the format from
    // it: a member "a.png" is written as "trimmed.png".
    trimmed = (fs::path(db_.TempFolder()) / ("trimmed" + fs::path(file).extension().string())).string();
    if (!SavePictureAs(TrimPicture(picture, crop), trimmed)) {
      fs::remove(trimmed, ec);
      // A write refused (a full disk, the collection's writes stopped) is no matter of the format.
      ShowError(HasPictureWriter(file) ? "Error fixing a picture zoom\r\nCannot write " + trimmed
                                       : "Error fixing a picture zoom\r\nCannot write a picture of this format:\r\n" + file);
      return;
    }
    // The date has to be read before the overwrite. The error code is saved in dated at once,
    // since ec is used again by later calls.
    const auto date = fs::last_write_time(file, ec);
    const bool dated = !ec;
    const bool extract = ImageExtractPending();
    // The margins are copied for the extract before the component's own crop is cleared below.
    if (extract) extract_.left = crop.left, extract_.top = crop.top, extract_.right = crop.right, extract_.bottom = crop.bottom;
    if (extract || AskReplacePicture(file, trimmed) == mrYes) {
      images->OverwriteMemberFile(member, trimmed, false);
      // The path is asked for again after the overwrite rather than reusing the earlier one, and
      // the old modification date is put on whatever file the member now has.
      const std::string replaced = host_->MemberFile(rkImage, member);
      if (dated && !replaced.empty()) fs::last_write_time(replaced, date, ec);
      // The new file already holds just the window. Keeping the old margins would trim the picture
      // a second time.
      data.SetImageScaling(compNo, {0, 0, 0, 0});
      core_->SetModifyStatus(msOwnData);
      if (ZoomedImage == compNo) ResetZoomPoints();
      if (TImageView* view = ImageView(compNo)) view->unsetCursor();
      SetComponentMarker(compNo, 0);
      host_->ReloadMember(compNo, rkImage);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error fixing a picture zoom", &e);
  }
  // Reached after success, after a refusal and after an exception, so the temporary file goes in
  // each case. An exception thrown before the name was set leaves it empty, and there is nothing
  // to remove.
  if (!trimmed.empty()) fs::remove(trimmed, ec);
}

void TElWind::UpdatePictureHint(int compNo, int x, int y) {
  try {
    TImageView* view = ImageView(compNo);
    if (!view) return;
    const bool stretched = view->Stretch() >= 2;
    const QSize extent = stretched ? view->size() : view->PictureSize();
    if (hintRange_.Update(compNo, x, y, extent.width(), extent.height()) && view->toolTip().isEmpty())
      view->setToolTip(PlainToolTip(QString::fromStdString(view->Hint)));
  } catch (const std::exception& e) {
    ShowErrorWithException("Error setting picture hint", &e);
  }
}

// UpdatePictureHint sets a tooltip only where it finds none, so the text must be emptied here
// before a hint can be set afresh.
void TElWind::ResetPictureHint() {
  if (TImageView* view = ImageView(hintRange_.component)) view->setToolTip(QString());
  hintRange_.Reset();
}

void TElWind::SetComponentMarker(int compNo, int marker) {
  if (compNo < 1 || compNo > host_->ComponentCount()) return;
  // The window's frame goes with the current component; marking another one never makes it current.
  if (compNo == host_->CurrentComponent)
    host_->SetComponentMark(marker);
  else
    host_->SetTestMark(compNo, marker);
}

void TElWind::MarkTestComponent(int compNo) {
  if (compNo < 1 || compNo > host_->ComponentCount()) return;
  // Set for each valid component, even when its role is neither 1 nor 2 and no mark is drawn.
  core_->ReloadPending = true;
  const std::uint8_t role = host_->ComponentData().GetTestElement(compNo);
  if (role == 1 || role == 2) host_->SetTestMark(compNo, role);
}

bool TElWind::PointInImage(int x, int y, int compNo) {
  try {
    TImageView* view = ImageView(compNo);
    if (!view) return false;
    // geometry() is in the coordinates of the parent widget, so x and y must be too. The positions
    // in ImageMouse are different: they are relative to the picture's own control.
    const QRect g = view->geometry();
    return x >= g.left() && x <= g.left() + g.width() && y >= g.top() && y <= g.top() + g.height();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot match image coordinates", &e);
    return false;
  }
}

// Searches from the current component onwards and wraps round. With five components and the
// current one 4, the order is 4, 5, 1, 2, 3. With no current component it starts at 1, and 0 means
// that there is no image.
int TElWind::FirstImageComponent() {
  const int count = host_->ComponentCount();
  const int start = std::max<int>(1, host_->CurrentComponent);
  for (int i = 0; i < count; ++i) {
    const int n = (start - 1 + i) % count + 1;
    if (host_->GetType(n) == ctImage) return n;
  }
  return 0;
}

bool TElWind::HasImage(bool needsMember) {
  TComponentData& data = host_->ComponentData();
  for (int n = 1; n <= data.ComponentNo; ++n)
    if (data.GetComponentType(n) == ctImage) return !needsMember || data.GetImageMember(n) > 0;
  return false;
}

// ---- zoom mode ----

void TElWind::ZoomAtPoint(int compNo, int x, int y, bool out) {
  TImageView* view = ImageView(compNo);
  if (!view) return;
  double l, t, r, b;
  if (!GetImageCrop(compNo, l, t, r, b)) return;
  if (out) {
    // ZoomOutCrop may give no wider window. The picture is then unzoomed and zoom mode is started
    // again, because Unzoom has just ended it. The component is made current first, as StartZoom
    // works on the current one.
    if (const auto wider = ZoomOutCrop({l, t, r, b})) {
      SetImageCrop(compNo, wider->left, wider->top, wider->right, wider->bottom);
      ShowImageCrop(compNo);
    } else {
      Unzoom(compNo);
      host_->SetCurrentComponent(compNo);
      StartZoom();
    }
    return;
  }
  const QRect target = view->TargetRect();
  // Mouse positions are relative to the control, but the picture may start further in. Subtracting
  // the target's corner gives the point within the picture.
  const TCropEdges z = GetZoomCrop(target.width(), target.height(), view->width(), view->height(), x - target.left(),
                                   y - target.top());
  ComposeImageCrop(compNo, z.left, z.top, z.right, z.bottom);
  ShowImageCrop(compNo);
}

void TElWind::DragTrim(int compNo, int x, int y) {
  TImageView* view = ImageView(compNo);
  // A start point of 0, 0 means that no trim is under way.
  if (!view || (zoom_.trimX == 0 && zoom_.trimY == 0)) return;
  if (!TrimDragStarted(zoom_.trimX, zoom_.trimY, x, y)) return;
  const QRect target = view->TargetRect();
  const TCropEdges m = DragToCropMargins(zoom_.trimX - target.left(), zoom_.trimY - target.top(), x - target.left(),
                                         y - target.top(), target.width(), target.height());
  // Clearing the start point limits each press to one trim. Further moves return at the top until
  // a new Ctrl+press sets it again.
  zoom_.trimX = zoom_.trimY = 0;
  ComposeImageCrop(compNo, m.left, m.top, m.right, m.bottom);
  ShowImageCrop(compNo);
}

void TElWind::DrawZoomRectangle(int compNo, int x, int y) {
  TImageView* view = ImageView(compNo);
  // The value -1000 means that no band was started, for instance when the press was a pan or a
  // trim.
  if (!view || zoom_.bandX == -1000) return;
  const QRect target = view->TargetRect();
  if (target.width() <= 0 || target.height() <= 0) {
    ShowError("Picture zoomed too closely. No area can be selected");
    // Without a drawn area there is nothing to select in, so the crop is dropped and the whole
    // picture comes back.
    Unzoom(compNo);
    return;
  }
  const std::int64_t now = NowMs();
  // The band follows the mouse at most every 8 ms.
  if (now - zoom_.lastBandMs >= 8) {
    const bool stretched = view->Stretch() != 0;
    view->BandPen = GetPenWidthForPicture(stretched ? view->PictureSize().width() : view->width(),
                                          stretched ? view->PictureSize().height() : view->height());
    view->SetRubberBand(QRect(QPoint(zoom_.bandX, zoom_.bandY), QPoint(x, y)));
    zoom_.bandEndX = x, zoom_.bandEndY = y;
  }
  zoom_.lastBandMs = now;
}

void TElWind::ZoomToRectangle(int compNo, int x, int y) {
  TImageView* view = ImageView(compNo);
  if (!view || zoom_.bandX == -1000) return;
  const QRect target = view->TargetRect();
  // Both corners are converted to picture coordinates. With the target at 20, 30, a band begun at
  // 120, 80 starts at 100, 50. This must happen before the next line wipes the start point.
  const auto c = RubberBandCrop(zoom_.bandX - target.left(), zoom_.bandY - target.top(), x - target.left(),
                                y - target.top(), target.width(), target.height());
  zoom_.bandX = zoom_.bandY = zoom_.bandEndX = zoom_.bandEndY = -1000;
  view->SetRubberBand({});
  if (!c) return;  // a click without a move keeps the window as it was
  ComposeImageCrop(compNo, c->left, c->top, c->right, c->bottom);
  ShowImageCrop(compNo);
}

void TElWind::PanZoomedImage(int compNo, int x, int y) {
  TImageView* view = ImageView(compNo);
  if (!view || !zoom_.panning) return;
  // The flag and the drag frame are cleared before the early returns below, so a pan that yields
  // no shift still ends properly.
  zoom_.panning = false;
  view->SetDragFrame({});
  const QRect target = view->TargetRect();
  int dx = 0, dy = 0;
  // The shift comes back with the vertical part first, while PanCrop takes the horizontal part
  // first.
  if (!EndDragging(x - target.left(), y - target.top(), dy, dx)) return;
  double l, t, r, b;
  if (!GetImageCrop(compNo, l, t, r, b)) return;
  const TCropEdges c = PanCrop({l, t, r, b}, dx, dy, target.width(), target.height());
  SetImageCrop(compNo, c.left, c.top, c.right, c.bottom);
  ShowImageCrop(compNo);
}

void TElWind::ZoomMouseUp(int compNo, int x, int y, Qt::KeyboardModifiers shift) {
  // Panning is tested before the modifier keys, so a pan ends as a pan even if Shift was let go
  // before the mouse button.
  if (zoom_.panning) {
    // Releasing with Alt or Ctrl held drops an unfinished trim or band without changing the crop.
    PanZoomedImage(compNo, x, y);
  } else if (shift & (Qt::AltModifier | Qt::ControlModifier)) {
    zoom_.trimX = zoom_.trimY = 0;
    zoom_.bandX = zoom_.bandY = -1000;
    if (TImageView* view = ImageView(compNo)) view->SetRubberBand({});
  } else {
    ZoomToRectangle(compNo, x, y);
  }
}

// For the picture in zoom mode, presses, moves and releases are handled here and give true. Other
// pictures always give false and at most have their hint updated, which needs a move with no
// button held and a component state of 2 or more.
bool TElWind::ImageMouse(int compNo, QEvent* event) {
  auto* m = static_cast<QMouseEvent*>(event);
  const int x = int(m->position().x()), y = int(m->position().y());
  const Qt::KeyboardModifiers mods = m->modifiers();
  const bool shift = mods & Qt::ShiftModifier, ctrl = mods & Qt::ControlModifier, alt = mods & Qt::AltModifier;
  TComponentData& data = host_->ComponentData();
  if (compNo != ZoomedImage) {
    if (event->type() == QEvent::MouseMove && m->buttons() == Qt::NoButton && data.GetComponentState(compNo) >= 2)
      UpdatePictureHint(compNo, x, y);
    return false;
  }
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      // The order of the tests decides between combined keys: Alt wins over Shift, and Shift over
      // Ctrl. The middle button comes first and uses Shift only to zoom out.
      if (m->button() == Qt::MiddleButton) {
        ZoomAtPoint(compNo, x, y, shift);
      } else if (m->button() == Qt::LeftButton && alt) {
        // Alt+click leaves zoom mode (full access only), as on any component.
        AltClickComponent(compNo);
      } else if (m->button() == Qt::LeftButton && shift) {
        // The pan drags a copy of the shown picture; the release moves the crop window by the shift.
        if (TImageView* view = ImageView(compNo)) {
          const QRect target = view->TargetRect();
          StartDragging(FromQImage(view->ShownPicture()), x - target.left(), y - target.top());
          // Taken from Dragging() rather than set to true, so the moves and the release count as a
          // pan only if the drag really began.
          zoom_.panning = Dragging();
        }
      } else if (m->button() == Qt::LeftButton && ctrl) {
        // The start is raised to at least 1 because 0, 0 stands for no trim. A press at 0, 5 is
        // stored as 1, 5. A start already set is kept.
        if (zoom_.trimX == 0 && zoom_.trimY == 0) zoom_.trimX = std::max(1, x), zoom_.trimY = std::max(1, y);
      } else if (m->button() == Qt::LeftButton) {
        zoom_.bandX = x, zoom_.bandY = y;
        zoom_.bandEndX = zoom_.bandEndY = -1000;
      }
      return true;
    case QEvent::MouseMove:
      if (!(m->buttons() & Qt::LeftButton)) return true;
      if (zoom_.panning) {
        if (TImageView* view = ImageView(compNo)) {
          const QRect target = view->TargetRect();
          // Each move draws on a fresh copy of the shown picture, so the previous frame leaves no
          // trail.
          TPicture frame = FromQImage(view->ShownPicture());
          DragImage(frame, x - target.left(), y - target.top());
          view->SetDragFrame(ToQImage(frame));
        }
      } else if (ctrl) {
        DragTrim(compNo, x, y);
      } else {
        DrawZoomRectangle(compNo, x, y);
      }
      return true;
    case QEvent::MouseButtonRelease:
      if (m->button() == Qt::LeftButton) ZoomMouseUp(compNo, x, y, mods);
      return true;
    default:
      return false;
  }
}

// ---- the Image menu ----

void TElWind::MIUnzoomClick() {
  const int n = host_->CurrentComponent;
  if (n < 1 || host_->GetType(n) != ctImage) return;
  if (Unzoom(n)) {
    // Unzoom only marks the element as modified. The cleared crop is saved here, and only if there
    // was one to clear.
    core_->SaveElement();
    host_->ReloadMember(n, rkImage);
  }
}

void TElWind::MICropClick() {
  const int n = host_->CurrentComponent;
  // No access check is needed here, since CropImage makes its own.
  if (n >= 1 && host_->GetType(n) == ctImage) CropImage(n);
}

void TElWind::MISwitchImageSizeClick() {
  if (!FullAccess()) return;
  const int n = FirstImageComponent();
  if (n == 0) return;
  // Indexed by the present mode, the table cycles from normal (0) to stretch (2), then fill (1),
  // then back to normal. The min below keeps a larger stored value inside the table.
  static const std::uint8_t next[3] = {2, 0, 1};
  SetImageSizeMode(n, next[std::min<int>(host_->ComponentData().GetStretch(n), 2)]);
}

void TElWind::CreateImageMenu(QMenu* componentMenu) {
  auto item = [this](auto&&... args) { return AddMenuItem(this, args...); };
  QMenu* image = AddSubmenu(componentMenu, "MIImageMenu", tr("&Image"));
  // The menu's action needs the name as well as the menu, because SetupImageMenu looks for a
  // QAction. The item names below are looked up in the same way, some without a null test, so
  // renaming one means changing its lookups too.
  image->menuAction()->setObjectName("MIImageMenu");
  image->menuAction()->setStatusTip(tr("Image options and properties"));
  item(image, "MIExtractImage", tr("E&xtract\tAlt+X"), tr("Duplicate the element, clone the image, and start trimming"),
       [this] { ExtractImagePortion(); });
  item(image, "MIZoom", tr("&Zoom"), tr("Zoom, trim or select portions of the image"), [this] { MIZoomClick(); });
  item(image, "MIUnzoom", tr("&Unzoom"), tr("Display the entire image without zooming"), [this] { MIUnzoomClick(); });
  item(image, "MICrop", tr("&Crop"), tr("Cut and save the picture as currently zoomed/trimmed"),
       [this] { MICropClick(); });
  item(image, "MIClone", tr("C&lone"), tr("Create a new copy of the same image in the registry (e.g. for further editing)"),
       [this] { MICloneClick(); });
  item(image, "MICompressImage", tr("Com&press..."), tr("Compress the picture file (use Scale to compress more)"),
       [this] { MICompressImageClick(); });
  item(image, "MIScaleImage", tr("Sc&ale image..."), tr("Reduce the size of large pictures"),
       [this] { MIScaleImageClick(); });
  item(image, "MIZoomOptions", tr("Zoom &options...\tCtrl+Shift+F8"), tr("Choose one of the zooming/scaling options"),
       [this] { MIZoomOptionsClick(); });
  QMenu* size = AddSubmenu(image, "MIImageSize", tr("&Size"));
  size->menuAction()->setObjectName("MIImageSize");
  size->menuAction()->setStatusTip(tr("Turn on/off stretching images "));
  const struct { const char* name; const char* text; const char* hint; std::uint8_t mode; } modes[] = {
      {"MIImageNormal", "&Normal", "Display picture in its original size", 0},
      {"MIImageStretch", "&Stretch", "Stretch the picture proportionally to maximum size possible", 2},
      {"MIImageFill", "&Fill", "Stretch the picture to fill the entire image component area", 1}};
  // The mode is copied into each handler because m and the table are local and gone by the time an
  // item is clicked.
  for (const auto& m : modes)
    item(size, m.name, tr(m.text), tr(m.hint), [this, mode = m.mode] {
      if (FullAccess()) SetImageSizeMode(host_->CurrentComponent, mode);
    })->setCheckable(true);
  auto* sw = item(size, "MISwitchImageSize", tr("S&witch"), tr("Switch the image stretching method"),
                  [this] { MISwitchImageSizeClick(); });
  sw->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Q));
  sw->setShortcutContext(Qt::WindowShortcut);
  // Adding the action to the window itself lets its shortcut work while the menu is closed.
  addAction(sw);
  // A checkable item flips its own tick when clicked, so the ticks are set again from the stored
  // mode each time the menu opens. A current component that is not an image gives -1, which clears
  // all three.
  connect(size, &QMenu::aboutToShow, this, [this] {
    const int n = host_->CurrentComponent;
    const int mode = n >= 1 && host_->GetType(n) == ctImage ? host_->ComponentData().GetStretch(n) : -1;
    findChild<QAction*>("MIImageNormal")->setChecked(mode == 0);
    findChild<QAction*>("MIImageFill")->setChecked(mode == 1);
    findChild<QAction*>("MIImageStretch")->setChecked(mode == 2);
  });
  item(image, "MIImageTransparent", tr("&Transparent"), tr("Keep image background transparent"),
       [this] { host_->MITransparentClick(); })->setCheckable(true);
  CreatePictureMenuItems(image);
  item(image, "MIEditHitArea", tr("&Hit areas..."), tr("Open Hit-Area Editor"), [this] { MIEditHitAreaClick(); });
  // The shortcut has its own action because it does more than the menu item: it finds the nearest
  // image from the current component onwards and makes it current before the options open.
  auto* options = new QAction(this);
  options->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F8));
  options->setShortcutContext(Qt::WindowShortcut);
  connect(options, &QAction::triggered, this, [this] {
    const int n = FirstImageComponent();
    if (n == 0) {
      ShowInformation("No images to process");
      SetDefaultFocus();
      return;
    }
    host_->SetCurrentComponent(n);
    MIZoomOptionsClick();
  });
  addAction(options);
}

void TElWind::SetupImageMenu(int compNo, std::uint8_t type) {
  try {
    QAction* menu = findChild<QAction*>("MIImageMenu");
    if (!menu) return;
    menu->setVisible(type == ctImage);
    menu->setEnabled(type == ctImage);
    // For other kinds the menu is hidden and the rest is skipped, as the items below only make
    // sense for an image number.
    if (type != ctImage) return;
    findChild<QAction*>("MIImageTransparent")->setChecked(host_->ComponentData().GetTransparent(compNo));
    if (QAction* color = findChild<QAction*>("MICompColor")) color->setVisible(false), color->setEnabled(false);
    const bool full = FullAccess();
    for (const char* name : {"MIZoom", "MIUnzoom", "MICrop"})
      if (QAction* a = findChild<QAction*>(name)) a->setEnabled(full);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot set up image menu", &e);
  }
}

void TElWind::MIZoomOptionsClick() {
  std::string chosen;
  // The letters are result codes, not the underlined keys of the captions: P is crop, L is clone,
  // O is compress, and C is cancel. The two lists must stay in the same order.
  ChooseOption("Picture processing:", {"Z", "U", "E", "P", "L", "O", "S", "C"}, chosen,
               {"&Zoom", "&Unzoom", "&Extract", "&Crop", "C&lone", "Com&press", "&Scale", "Cancel"});
  SetDefaultFocus();
  if (chosen == "Z") StartZoom();
  else if (chosen == "U") MIUnzoomClick();
  else if (chosen == "P") MICropClick();
  else if (chosen == "S") MIScaleImageClick();
  else if (chosen == "E") ExtractImagePortion();
  else if (QAction* a = findChild<QAction*>(chosen == "L" ? "MIClone" : chosen == "O" ? "MICompressImage" : "")) a->trigger();
}
