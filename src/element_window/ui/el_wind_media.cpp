// The element window's media commands: the fragment extracter, the video step, the hit areas editor,
// the image scaling dialog and the autoplay sequence.
#include <QAction>
#include <QDialog>
#include <QImageReader>
#include <QMenu>
#include <QTimer>
#include <algorithm>
#include <array>
#include <filesystem>

#include "collection/database.h"
#include "collection/settings.h"
#include "components/component_records.h"
#include "element_window/component_menu_state.h"
#include "element_window/media_logic.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "foundation/ui/ui_helpers.h"
#include "element_window/ui/el_wind_scripts.h"
#include "element_window/ui/media_dialogs.h"
#include "element_window/ui/player_pane.h"
#include "foundation/access_level.h"
#include "foundation/file_copy.h"
#include "foundation/messages.h"
#include "registries/media_members.h"
#include "registries/registry.h"
#include "element_window/ui/menu_items.h"
#include "platform/images_qt.h"

namespace fs = std::filesystem;

// Builds the media menus and carries out their commands on the component that is current when the
// item is chosen. PrepareMediaMenuItems finds the items by object name and shows or hides them by
// the menu state it is given. Player commands reach their pane through PaneOf, which gives null
// for a component that is no player. Commands that change an image, object or shape test access
// and type first, then store the change and refresh the control. The dialogs of the extracter, hit
// areas and scaling run through ExecDialog, where RunDialog can take the place of the modal loop.
void TElWind::CreateMediaMenuItems(QMenu* componentMenu, QMenu* soundMenu) {
  auto item = [this](auto&&... args) { return AddMenuItem(this, args...); };
  // A window-wide key of its own, as the main window's hidden shortcut menu gives it.
  auto* repeat = new QAction(tr("Repeat autoplay"), this);
  repeat->setObjectName("MIRepleatAutoPlay");
  repeat->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F10));
  repeat->setShortcutContext(Qt::WindowShortcut);
  connect(repeat, &QAction::triggered, this, [this] { MIRepleatAutoPlayClick(); });
  addAction(repeat);
  CreateSoundMenuItems(soundMenu);
  item(soundMenu, "MIFrames", tr("Video &frames per step..."),
       tr("Specify the number of frames passed in a single step in slow-motion video upon clicking Step button"),
       [this] { MIFramesClick(); })->setVisible(false);
  item(componentMenu, "MIInsertOLE", tr("&Insert object..."), tr("Choose the document the component holds"),
       [this] { MIInsertOLEClick(); });
  item(componentMenu, "MIOLEProperties", tr("Object &properties"), tr("Show what the component's document is"),
       [this] { MIOLEPropertiesClick(); });
  QMenu* shape = componentMenu->addMenu(tr("Sha&pe"));
  shape->setObjectName("MIShapeMenu");
  shape->menuAction()->setObjectName("MIShapeMenu");
  shape->menuAction()->setStatusTip(tr("Shape properties"));
  QMenu* thickness = shape->addMenu(tr("Line &thickness"));
  thickness->menuAction()->setObjectName("MILineThickness");
  thickness->menuAction()->setStatusTip(tr("Determine the thickness of drawn lines"));
  for (std::size_t i = 0; i < kLineWidths.size(); ++i) {
    const int width = kLineWidths[i];
    const std::string name = "N" + std::to_string(i + 1) + "1";
    item(thickness, name.c_str(), QString::number(width), tr("Determine the thickness of drawn lines"),
         [this, width] { SetLineWidth(host_->CurrentComponent, std::uint8_t(width)); });
  }
  QMenu* brush = shape->addMenu(tr("&Brush style"));
  brush->menuAction()->setObjectName("MIBrushStyle");
  brush->menuAction()->setStatusTip(tr("Determine the style of brush that fills out the shape"));
  const struct { const char* name; const char* text; std::uint8_t style; } brushes[] = {
      {"Solid2", "&Solid", 0}, {"Cross1", "&Cross", 6}, {"Horizontal1", "&Horizontal", 2},
      {"Vertical1", "&Vertical", 3}, {"Clear1", "C&lear", 1}};
  for (const auto& b : brushes)
    item(brush, b.name, tr(b.text), tr("Determine the style of brush that fills out the shape"),
         [this, style = b.style] { SetBrushStyle(host_->CurrentComponent, style); });
  CreateImageMenu(componentMenu);
  CreateFileMenuItems(componentMenu);
}

void TElWind::PrepareMediaMenuItems(const TComponentMenuState& s) {
  const int n = host_->CurrentComponent;
  // Component 0 means that none is current and has no type to ask for, so 15 is passed on in its
  // place.
  const std::uint8_t type = n ? host_->GetType(n) : 15;
  auto show = [this](const char* name, bool visible) {
    // A name that finds no action is passed over, so the menus need not hold every item listed
    // here.
    if (auto* a = findChild<QAction*>(name)) a->setVisible(visible);
  };
  show("MIPlayAt", s.PlayAt);
  show("MIExtract", s.SoundMenu);
  show("MIShapeMenu", s.ShapeMenu);
  show("MILineThickness", s.LineItems);
  show("MIBrushStyle", s.BrushStyle);
  show("MIInsertOLE", s.OLEItems);
  show("MIOLEProperties", s.OLEItems);
  SetupImageMenu(n, type);
  PrepareFileMenuItems(s, type);
}

// The host's RunDialog hook also ends here, so dialogs started by the host follow the same
// override.
int TElWind::ExecDialog(QDialog& dialog) { return RunDialog ? RunDialog(dialog) : dialog.exec(); }

namespace {
// qobject_cast gives null both for a missing control and for one of another class, so callers need
// a single test.
TPlayerForm* PaneOf(TComponentHost& host, int n) { return qobject_cast<TPlayerForm*>(host.Control(n)); }
}  // namespace

void TElWind::MIExtractClick() {
  const int n = host_->CurrentComponent;
  if (!HasOpenPlayer(n)) return;
  TPlayerForm* pane = GetPlayer(n);
  // File and range are read while the player is still open, because the players are closed before
  // the dialog appears.
  const std::string file = pane->MediaFile();
  std::int32_t start = 0, end = 0;
  GetExtract(n, start, end);
  // Players and scripts are stopped first, so that neither plays on or holds the file while the
  // extracter works with it.
  host_->CloseAllPlayers();
  TElWindScripts::Of(*this).TerminateScripts();
  TExtracter dialog(this, file, start, end);
  const int result = ExecDialog(dialog);
  // The players are opened again whether the dialog was accepted or cancelled.
  OpenPlayerDevices();
  if (result == QDialog::Accepted) host_->SetExtract(n, dialog.StartPos, dialog.EndPos);
  // The pane is looked up anew, since the control may have been replaced while the dialog ran; the
  // earlier pointer is not relied on. The range is applied after a cancel too.
  if ((pane = PaneOf(*host_, n))) pane->ApplyPlayerExtract();
}

// Null means a number out of range, a component that is no player, or an error that has been
// reported.
TPlayerForm* TElWind::GetPlayer(int compNo) const {
  try {
    if (compNo < 1 || compNo > host_->ComponentCount()) return nullptr;
    return PaneOf(*host_, compNo);
  } catch (const std::exception&) {
    ShowError("Cannot get player #" + std::to_string(compNo));
    return nullptr;
  }
}

bool TElWind::HasOpenPlayer(int compNo) const {
  const TPlayerForm* pane = GetPlayer(compNo);
  return pane && pane->MediaPlayer1.IsOpen();
}

bool TElWind::IsBusy(int compNo) const {
  const TPlayerForm* pane = GetPlayer(compNo);
  if (!pane) {
    ShowInternalError("IsBusy called on non-player device");
    return false;
  }
  const int mode = pane->MediaPlayer1.Mode();
  // A seeking player counts as busy like one that plays or records; the mode matters only while
  // the player is open.
  return pane->MediaPlayer1.IsOpen() && (mode == pmPlaying || mode == pmRecording || mode == pmSeeking);
}

// For types other than sound and video both values stay as passed in, so callers set them
// beforehand, as MIExtractClick does with 0.
void TElWind::GetExtract(int compNo, std::int32_t& start, std::int32_t& end) const {
  const std::uint8_t type = host_->GetType(compNo);
  if (type == ctSound || type == ctVideo) host_->ComponentData().GetPlayRange(compNo, start, end);
}

void TElWind::OpenPlayerDevices() {
  if (CollectionSettings.BlockPlayers) return;
  try {
    // Panes without a media file are skipped. An exception ends the loop, so the players after the
    // failing one are not opened.
    for (int n = 1; n <= host_->ComponentCount(); ++n)
      if (TPlayerForm* pane = PaneOf(*host_, n); pane && !pane->MediaFile().empty()) pane->BeginOpenPlayer();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error opening player devices", &e);
  }
}

void TElWind::CloseSameFilePlayers(const TMediaDevice& player, const std::string& file) {
  try {
    for (int n = host_->ComponentCount(); n >= 1; --n) {
      TPlayerForm* pane = PaneOf(*host_, n);
      // The asking player is recognised by its address and spared. One still loading counts too,
      // as it is about to use the file. Names are compared exactly, so the same file under a
      // differently written path is not found.
      if (pane && &pane->MediaPlayer1 != &player && (pane->MediaPlayer1.IsOpen() || pane->MediaPlayer1.Loading()) &&
          pane->MediaPlayer1.FileName() == file)
        pane->ClosePlayer();
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error closing same-file players for: " + file, &e);
  }
}

void TElWind::MIFramesClick() {
  const int n = host_->CurrentComponent;
  TPlayerForm* pane = n ? PaneOf(*host_, n) : nullptr;
  if (!pane || !pane->Video) return;
  // The bound is worked out once from the step in force when the command starts, so rejected
  // entries do not shift it.
  const int bound = VideoStepBound(pane->Step);
  std::string text = std::to_string(pane->Step);
  // Asks until the entry parses or the user cancels. A rejected entry stays in the box for
  // correcting, and a cancel leaves the step unchanged.
  while (MessageSink().InputQuery("Video frames per step", "New value", text)) {
    if (const auto step = ParseVideoStep(text, bound)) {
      pane->Step = *step;
      return;
    }
  }
}

void TElWind::MIEditHitAreaClick() {
  try {
    const int n = host_->CurrentComponent;
    if (n == 0 || host_->GetType(n) != ctImage) return;
    const std::string file = host_->MemberFile(rkImage, host_->ComponentData().GetImageMember(n));
    // An image component without a file opens the editor with an empty picture. Only a file that
    // exists by name but cannot be read is an error.
    const QImage picture = file.empty() ? QImage() : ReadPictureFile(file);
    if (!file.empty() && picture.isNull()) {
      ShowError("Cannot load image\r\nFile: " + file);
      return;
    }
    // The main window owns the editor, as it owns the program's other tool windows.
    QWidget* owner = MainWindowWidget();
    THitEditor editor(owner ? owner : this, picture);
    ExecDialog(editor);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot edit hit areas", &e);
  }
}

void TElWind::MIScaleImageClick() {
  try {
    const int n = host_->CurrentComponent;
    if (CurrentAccessLevel() != alFullAccess || n == 0 || host_->GetType(n) != ctImage) return;
    std::int32_t member = host_->ComponentData().GetImageMember(n);
    TRegistry* images = db_.RegistryOfKind(rkImage);
    const std::string file = host_->MemberFile(rkImage, member);
    if (!images || file.empty()) return;
    std::error_code ec;
    const std::string temp = db_.TempFolder();
    fs::create_directories(temp, ec);
    const std::string output = (fs::path(temp) / "scaled.jpg").string();
    // The whole picture is scaled and shown: the crop is set aside until the dialog closes.
    const std::array<std::uint8_t, 4> crop = host_->ComponentData().GetImageScaling(n);
    Unzoom(n);
    host_->SetComponentState(n, emDisplay);
    int result = QDialog::Rejected;
    {
      // The inner block destroys the dialog before its output file is moved into the registry and
      // deleted.
      TImgScaler dialog(this, file, output);
      dialog.PictureControl = host_->Control(n);
      PrepareScaledImage(dialog.ScaledImage);
      result = ExecDialog(dialog);
      // PrepareScaledImage hid the component's control behind the preview. It is looked up again
      // and shown whatever the dialog's result.
      if (QWidget* control = host_->Control(n)) control->show();
    }
    if (result == QDialog::Accepted && fs::file_size(output, ec) > 0) {
      // The member's file becomes the JPEG without a question; a file of another format goes.
      images->OverwriteMemberFile(member, output, false);
      host_->ReloadComponentMembers(n);
    }
    fs::remove(output, ec);
    // Runs after acceptance and cancel alike. A crop of four zeros needs no restoring, which
    // spares a second reload.
    if (crop != std::array<std::uint8_t, 4>{}) {
      host_->ComponentData().SetImageScaling(n, crop);
      core_->SetModifyStatus(msOwnData);
      host_->ReloadMember(n, rkImage);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot scale the image", &e);
  }
}

void TElWind::PrepareScaledImage(TImageView* preview) {
  const int n = host_->CurrentComponent;
  if (!preview || n < 1 || n > host_->ComponentCount() || host_->GetType(n) != ctImage) return;
  // The control is hidden so that the preview, placed over the same rectangle, is seen alone.
  if (QWidget* control = host_->Control(n)) control->hide();
  int left = 0, top = 0, width = 0, height = 0;
  host_->ComponentRect(n, left, top, width, height);
  // The new parent comes first because the geometry is relative to it. Qt also hides a widget when
  // its parent changes, hence the show() below.
  preview->setParent(host_->Canvas());
  // Negative sizes are cut to zero: a width of -3 becomes 0.
  preview->setGeometry(left, top, std::max(0, width), std::max(0, height));
  preview->Transparent = false;
  preview->SetImageStretchMode(host_->ComponentData().GetStretch(n));
  preview->show();
  preview->raise();
}

void TElWind::AutoplayTimerTimer() { AutoPlay(false); }

void TElWind::MIRepleatAutoPlayClick() {
  // Element 0 means that no element is shown, so there is nothing to repeat.
  if (core_->ElementNo != 0) AutoPlay(true);
}

void TElWind::MIInsertOLEClick() {
  const int n = host_->CurrentComponent;
  if (CurrentAccessLevel() != alFullAccess || n < 1 || n > host_->ComponentCount() || host_->GetType(n) != ctOLE)
    return;
  try {
    TRegistry* ole = db_.RegistryOfKind(rkOLE);
    if (!ole) return;
    const std::string file = ChooseFileForRegistry(rkOLE, ole->GetDefaultFolder());
    if (file.empty()) return;
    std::error_code ec;
    // On failure file_size sets ec and returns a huge number, so the size test alone would let it
    // pass. ec is tested second because the call has to fill it first.
    if (fs::file_size(file, ec) == 0 || ec) {
      ShowError("Cannot import empty files");
      return;
    }
    const std::int32_t member = ImportOLEFile(*ole, file);
    // Member 0 means that the import gave no member, and the component keeps what it had.
    if (member != 0) host_->LinkRegistryMember(n, member, rkOLE);
  } catch (const std::exception& e) {
    ShowErrorWithException("OLE Error in Korvantis", &e);
  }
}

// This command only reads, so unlike the insert command it does not ask for full access.
void TElWind::MIOLEPropertiesClick() {
  const int n = host_->CurrentComponent;
  if (n < 1 || n > host_->ComponentCount() || host_->GetType(n) != ctOLE) return;
  try {
    TRegistry* ole = db_.RegistryOfKind(rkOLE);
    const std::int32_t member = host_->ComponentData().GetOLEMember(n);
    const std::string file = ole ? LoadOLEObject(*ole, member) : std::string();
    // An empty file name also covers a missing registry, so ole is not null below this return.
    if (file.empty()) {
      ShowInformation("No object associated");
      return;
    }
    std::string name;
    std::int32_t p = member;
    ole->GetMemberText(p, name);
    ShowInformation(OLEObjectDescription(name, file));
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot view properties", &e);
  }
}

void TElWind::SetBrushStyle(int compNo, std::uint8_t style) {
  if (CurrentAccessLevel() != alFullAccess || compNo < 1 || compNo > host_->ComponentCount()) return;
  if (!IsShapeType(host_->GetType(compNo))) {
    ShowError("Wrong element type");
    return;
  }
  try {
    host_->ComponentData().SetShapeStyle(compNo, style);
    // The status is set before the redraw, so the change still counts as made if the redraw fails.
    core_->SetModifyStatus(msTemplateLook);
    host_->UpdateShapeObject(compNo);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error updating text object", &e);
  }
}

void TElWind::SetLineWidth(int compNo, std::uint8_t width) {
  if (CurrentAccessLevel() != alFullAccess || compNo < 1 || compNo > host_->ComponentCount()) return;
  const std::uint8_t type = host_->GetType(compNo);
  // Only the two line types have a width; others are passed over silently, while SetBrushStyle
  // reports a wrong type.
  if (type != ctDownLine && type != ctUpLine) return;
  host_->ComponentData().SetLineWidth(compNo, width);
  core_->SetModifyStatus(msTemplateLook);
  // UpdateLineObject catches its own exceptions, so a failed redraw is reported and the stored
  // width remains.
  UpdateLineObject(compNo);
}

void TElWind::UpdateLineObject(int compNo) {
  try {
    host_->UpdateShapeObject(compNo);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error updating line object", &e);
  }
}

// The :: picks the free function; without it the method's own name would hide that function.
int TElWind::HitAreaGrade(int x, int y) const { return ::HitAreaGrade(HitArea, x, y); }
