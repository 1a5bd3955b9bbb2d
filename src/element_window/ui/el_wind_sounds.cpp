// TElWind: sound and video components: panels, looping, the reset of a fragment, pasted sounds, the
// sound's text following its member, and what an element starts on its own.
#include <QAction>
#include <QMenu>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#include "collection/database.h"
#include "collection/settings.h"
#include "element_window/image_crop.h"
#include "element_window/media_logic.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "element_window/ui/menu_items.h"
#include "element_window/ui/player_pane.h"
#include "foundation/file_copy.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/open_external.h"
#include "foundation/system_info.h"
#include "foundation/text_blocks.h"
#include "registries/media_members.h"
#include "registries/registry.h"
#include "platform/file_streams.h"

namespace fs = std::filesystem;

namespace {
bool FullAccess() { return CurrentAccessLevel() == alFullAccess; }
}  // namespace

// Fills the sound menu once; the marks are set again whenever it opens. The items stay enabled
// without full access, so each command that changes the component tests the access itself.
void TElWind::CreateSoundMenuItems(QMenu* soundMenu) {
  auto item = [this](auto&&... args) { return AddMenuItem(this, args...); };
  QMenu* panel = AddSubmenu(soundMenu, "MIPanel", tr("P&anel"));
  panel->menuAction()->setObjectName("MIPanel");
  // One table serves both for making the panel items and for marking the right one later; its last
  // column is the value stored in the component.
  const struct { const char* name; const char* text; const char* hint; std::uint8_t panel; } panels[] = {
      {"MINoPanel", "&None", "Do not show the control panel in sound components", 1},
      {"MIButtonsPanel", "&Buttons", "Show panel made of control buttons", ppButtons},
      {"MISliderPanel", "&Slider", "Show panel with a slider", ppSlider},
      {"MIRecorderPanel", "&Recorder", "Show panel for recording the user (e.g. for pronunciation tests)", ppRecorder}};
  for (const auto& p : panels)
    item(panel, p.name, tr(p.text), tr(p.hint), [this, kind = p.panel] {
      if (FullAccess()) SetPlayerPanel(host_->CurrentComponent, kind);
    })->setCheckable(true);
  item(soundMenu, "MIExtract", tr("&Extract fragment..."), tr("Extract a section of sound or video file"),
       [this] { MIExtractClick(); });
  item(soundMenu, "MIResetExtract", tr("Re&set fragment"),
       tr("Reset the starting and ending position of a sound or video extract"), [this] { MIResetExtractClick(); });
  item(soundMenu, "MIContinuousPlay", tr("&Continuous"), tr("Play sound or video continuously"),
       [this] { MIContinuousPlayClick(); })->setCheckable(true);
  // Qt toggles a checkable item on every click, even when the command refused the change, so the
  // marks are taken afresh from the component's data. The table is captured by value because it
  // ends with this method. For other components the kind is 0, a value SetPlayerPanel does not
  // store.
  connect(soundMenu, &QMenu::aboutToShow, this, [this, panels] {
    const int n = host_->CurrentComponent;
    const std::uint8_t type = n >= 1 ? host_->GetType(n) : 15;
    const bool media = type == ctSound || type == ctVideo;
    const std::uint8_t kind = media ? host_->ComponentData().GetPanel(n) : 0;
    for (const auto& p : panels) findChild<QAction*>(p.name)->setChecked(kind == p.panel);
    findChild<QAction*>("MIContinuousPlay")->setChecked(media && host_->ComponentData().GetContinuous(n));
    findChild<QAction*>("MIRecorderPanel")->setEnabled(type == ctSound);
  });
}

// Does not test the access; the menu item does that before calling. A wrong type or a panel
// outside 1 to 4 is ignored without a message. The value is stored even if no player pane exists,
// and an existing pane changes at once.
void TElWind::SetPlayerPanel(int compNo, std::uint8_t panel) {
  try {
    const std::uint8_t type = host_->GetType(compNo);
    if ((type != ctSound && type != ctVideo) || panel < 1 || panel > 4) return;
    host_->ComponentData().SetPanel(compNo, panel);
    core_->SetModifyStatus(msTemplateLook | msOwnData);
    if (TPlayerForm* pane = GetPlayer(compNo)) pane->SetPanel(panel);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error setting player panel", &e);
  }
}

void TElWind::MIContinuousPlayClick() {
  const int n = host_->CurrentComponent;
  const std::uint8_t type = n >= 1 ? host_->GetType(n) : 15;
  if (!FullAccess() || (type != ctSound && type != ctVideo)) return;
  // The new value is the opposite of the stored one, not of the item's check mark, which Qt has
  // already toggled.
  const std::uint8_t on = host_->ComponentData().GetContinuous(n) ? 0 : 1;
  host_->ComponentData().SetContinuous(n, on);
  core_->SetModifyStatus(msTemplateLook | msOwnData);
  if (TPlayerForm* pane = GetPlayer(n)) {
    pane->Continuous = on;
    // ContinuousPlay is one flag shared by all panes, so it changes only if IsBusy holds for this
    // component; otherwise the setting would reach into another component's playing.
    if (IsBusy(n)) TPlayerForm::ContinuousPlay = on != 0;
  }
}

void TElWind::MIResetExtractClick() {
  const int n = host_->CurrentComponent;
  const std::uint8_t type = n >= 1 ? host_->GetType(n) : 15;
  if (!FullAccess() || (type != ctSound && type != ctVideo)) return;
  // Both No and Cancel leave the fragment as it is.
  if (AskYesNoCancel("Reset extract?") != mrYes) return;
  // The zero positions are stored first, then an existing pane is told to apply the extract.
  host_->SetExtract(n, 0, 0);
  if (TPlayerForm* pane = GetPlayer(n)) pane->ApplyPlayerExtract();
}

void TElWind::StopAllPlayers() {
  // Components are numbered from 1, so 0 names none that should be left playing. The shared repeat
  // flag is cleared as well.
  host_->StopOtherPlayers(0);
  TPlayerForm::ContinuousPlay = false;
}

// Must be called while the component is still linked to its old member, because the old name is
// read through that link. If the text merely repeats the old name, it is replaced without a
// question: "Dog" follows a rename to "Wolf", but a text "My note" is asked about first.
void TElWind::AdjustLinkedSoundText(int compNo, std::int32_t newMember) {
  try {
    TRegistry* sounds = db_.RegistryOfKind(rkSound);
    if (!sounds || host_->GetType(compNo) != ctSound || newMember <= 0) return;
    std::int32_t old = host_->ComponentData().GetSoundMember(compNo);
    // Without an old member the new name also serves as the old one, so a text that differs from
    // it still leads to the question.
    if (old <= 0) old = newMember;
    std::string oldName, newName;
    std::int32_t p = old;
    sounds->GetMemberText(p, oldName);
    p = newMember;
    sounds->GetMemberText(p, newName);
    std::string text = host_->GetComponentText(compNo);
    // Line breaks are levelled in both texts so that a different wrapping does not count as a
    // difference. The new name is stored with its own breaks.
    JoinLines(text, " ");
    JoinLines(oldName, " ");
    if (text != oldName && !text.empty() && !oldName.empty()) {
      if (AskYesNo("Replace sound's text?\r\nReplace: " + text + "\r\nWith: " + newName) != mrYes) return;
    }
    host_->SetComponentText(compNo, newName);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error adjusting linked sound text", &e);
  }
}

void TElWind::PasteSound(int compNo) {
  std::string file;
  try {
    if (!FullAccess()) return;
    std::error_code ec;
    CreateDirectories(db_.TempFolder(), ec);
    // The number after the last component makes up the name: element 12 with 3 components gives
    // "pasted-12-4.wav".
    file = (fs::path(db_.TempFolder()) /
            ("pasted-" + std::to_string(core_->ElementNo) + "-" + std::to_string(host_->ComponentCount() + 1) + ".wav"))
               .string();
    // Only a real wave sound (RIFF ... WAVE) is taken: it is looked at before a component is chosen or made
    // for it.
    char head[12] = {};
    bool wave = SaveClipboardWave(file);
    if (wave) {
      TInputFile in(file, std::ios::binary);
      // A wave file has "RIFF" in bytes 0 to 3, the size in 4 to 7 and "WAVE" in 8 to 11. A file
      // shorter than 12 bytes fails the read, and the comparisons are skipped. The stream ends
      // with this block, before the file is removed or imported.
      wave = in.read(head, sizeof head) && std::string_view(head, 4) == "RIFF" && std::string_view(head + 8, 4) == "WAVE";
    }
    if (!wave) {
      fs::remove(file, ec);
      ShowError("Error pasting sound\r\nThe clipboard holds no wave sound");
      return;
    }
    std::string title;
    bool created = false;
    // A result of 0 means no component takes the sound, and the working file is removed. created
    // tells the next step whether to make room in the layout.
    const int target = host_->AskHowToAddData(compNo, ctSound, 0.25, title, created);
    if (target == 0) {
      fs::remove(file, ec);
      return;
    }
    PasteSoundToElement(target, file, created, title);
  } catch (const std::exception& e) {
    // A file written only in part goes.
    std::error_code ec;
    if (!file.empty()) fs::remove(file, ec);
    ShowErrorWithException("Error pasting sound", &e);
  }
}

void TElWind::PasteSoundToElement(int compNo, const std::string& file, bool newComponent, const std::string& title) {
  try {
    // The element goes to display mode and its players are closed before the import changes the
    // member under them.
    core_->SetElementMode(emDisplay);
    host_->CloseAllPlayers();
    // A new sound makes room for itself: the element's components take half their width.
    if (newComponent) {
      host_->ComponentData().DownScaleHalf();
      core_->SetModifyStatus(msTemplateLook);
    }
    // The pasted file goes whatever the import did: the clipboard still holds the sound.
    const bool imported = ImportSoundFile(compNo, file, title);
    std::error_code ec;
    fs::remove(file, ec);
    // The member is read after the import, because ImportSoundFile may have linked the component
    // to another one.
    if (imported) {
      const std::int32_t member = host_->ComponentData().GetSoundMember(compNo);
      // The text still showing the old name follows the new one (as after every rename of a sound).
      if (TRegistry* sounds = db_.RegistryOfKind(rkSound); sounds && member > 0) sounds->AskRenameMember(member, false);
    }
    if (newComponent) host_->SetCurrentComponent(compNo);
    // The element is reloaded even when the import failed, as the layout may already have been
    // scaled down.
    core_->ReloadElement();
  } catch (const std::exception& e) {
    std::error_code ec;
    fs::remove(file, ec);
    ShowErrorWithException("Error pasting sound to element", &e);
  }
}

bool TElWind::ImportSoundFile(int compNo, const std::string& file, const std::string& title) {
  if (host_->GetType(compNo) != ctSound) {
    ShowInternalError("ImportSoundFile called on non-sound component");
    return false;
  }
  // A member number of 0 or less means that nothing was imported, and the component keeps its
  // link.
  const std::int32_t member = ImportQuietly(rkSound, file, title, true);
  if (member <= 0) return false;
  // Linking is skipped if the import returned the member the component already has.
  if (member != host_->ComponentData().GetSoundMember(compNo)) host_->LinkRegistryMember(compNo, member, rkSound);
  return true;
}

// Works in three steps: the components are copied into a plain list, DecideAutoPlay chooses from
// that list and the settings, and the switch carries the choice out. No component is started while
// the list is being collected.
void TElWind::AutoPlay(bool force) {
  TComponentData& data = host_->ComponentData();
  std::vector<TAutoplayComponent> list;
  for (int n = 1; n <= data.ComponentNo; ++n) {
    TAutoplayComponent c;
    c.type = data.GetComponentType(n);
    c.state = data.GetComponentState(n);
    c.playAt = c.type == ctSound ? data.GetPlayAt(n) : 0;
    c.displayAt = data.GetDisplayAt(n);
    // Programs start on their own only once the user trusted them.
    if (c.type == ctBinary) {
      // A program without a file is not allowed to start; the empty name is caught before the file
      // is examined.
      const std::string file = host_->MemberFile(rkBinary, data.GetProgramMember(n));
      c.startAllowed = !file.empty() && IsTrustedProgramFile(file);
    }
    list.push_back(c);
  }
  const TAutoplayDecision d = DecideAutoPlay(force, data.GetAutoPlay(), CollectionSettings.BlockPlayers, list);
  switch (d.kind) {
    case TAutoplayDecision::SoundsPlayThemselves:
      break;  // started when their components were shown: playing them again would restart them
    case TAutoplayDecision::Start:
      // An existing pane plays the component itself; without one the window's PlayComponent is
      // used.
      if (TPlayerForm* pane = GetPlayer(d.component))
        pane->PlayComponent(false);
      else
        PlayComponent(d.component);
      break;
    case TAutoplayDecision::RunHiddenScript:
      PlayComponent(d.component);
      break;
    default:
      break;
  }
}
