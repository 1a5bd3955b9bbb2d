// TElWind: the files behind components: viewing and editing them in the desktop's programs, saving a
// copy, deleting, copying the path, importing or downloading a new file into the
// member, new slot members, script members, the programmed buttons' texts and the lines' pens.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "collection/database.h"
#include "exchange/file_choosers.h"
#include "components/ui/web_control.h"
#include "element_window/image_crop.h"
#include "element_window/media_logic.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "element_window/ui/menu_items.h"
#include "element_window/ui/player_pane.h"
#include "element_window/ui/script_editor.h"
#include "foundation/access_level.h"
#include "foundation/file_copy.h"
#include "foundation/file_utils.h"
#include "foundation/html_text.h"
#include "foundation/messages.h"
#include "foundation/open_external.h"
#include "foundation/text_helpers.h"
#include "platform/file_calls.h"
#include "platform/paths.h"
#include "registries/media_members.h"
#include "registries/registry.h"
#include "platform/file_streams.h"

namespace fs = std::filesystem;

namespace {
// Asked anew at each use, so a changed access level counts from the next command on. The handlers
// that change something test it themselves and don't rely on a menu item being disabled.
bool FullAccess() { return CurrentAccessLevel() == alFullAccess; }
bool IsOneOf(std::uint8_t t, std::initializer_list<int> types) {
  for (int x : types)
    if (t == x) return true;
  return false;
}
// The components whose file is viewed or edited in the desktop's programs (a plain text has none).
const std::initializer_list<int> kFileComponentTypes = {ctImage, ctSound, ctVideo, ctScript, ctRTF, ctHTML};
// Truncation drops an earlier working copy of the same name, so a shorter text leaves no old tail
// behind, and binary mode keeps the line ends exactly as they are in the text.
bool WriteWhole(const std::string& file, const std::string& text) {
  TOutputFile out(file, std::ios::binary | std::ios::trunc);
  out << text;
  return bool(out);
}
}  // namespace

// Finds or makes a file that other programs can open for the component. RTF and plain text members
// are written out as a working copy; otherwise storage 0 is tried before storage 3. With toPrimary
// a file found only in storage 3 is first copied to its place in storage 0, so that an edit
// changes the copy and not the secondary file. Callers must go by the result: after a failed write
// of a working copy the path is already set although false is returned.
bool TElWind::GetComponentFile(int compNo, bool toPrimary, std::string& path, std::string& name) {
  path.clear();
  name.clear();
  try {
    if (compNo < 1 || compNo > host_->ComponentCount()) return false;
    TComponentData& data = host_->ComponentData();
    const std::uint8_t type = data.GetComponentType(compNo);
    // Kind 0 means that no registry is linked. Neither the member nor the registry is then looked
    // up, and the test below turns the component away.
    std::uint8_t kind = data.GetRegistryKind(compNo);
    std::int32_t member = kind ? data.GetRegistryMember(compNo, kind) : 0;
    TRegistry* registry = kind ? db_.RegistryOfKind(kind) : nullptr;
    if (member <= 0 || !registry) return false;
    // The registry calls get a copy, so that member keeps its number for the later lookups
    // whatever a call does to its argument.
    std::int32_t p = member;
    registry->GetMemberText(p, name);
    // Component 3 of element 12 gets the name "12-3" in the temporary folder, with the extension
    // added below. Viewing the same component again therefore overwrites its earlier copy.
    const std::string working =
        (fs::path(db_.TempFolder()) / (std::to_string(core_->ElementNo) + "-" + std::to_string(compNo))).string();
    std::error_code ec;
    // The format of the member decides here, not the type of the component. A member in HTML
    // format passes both inner tests and goes on to the file lookup below.
    if (IsOneOf(type, {ctText, ctSpell, ctRTF, ctHTML}) && kind == rkText) {
      const std::uint8_t format = registry->GetMemberFormat(member);
      if (format == tfRTF) {
        const std::string rtf = registry->ReadRTFDocument(member);
        // An empty document ends the search before anything is written, with the path still empty.
        if (rtf.empty()) return false;
        CreateDirectories(db_.TempFolder(), ec);
        path = working + ".rtf";
        return WriteWhole(path, rtf);
      }
      if (format != tfHTML) {
        CreateDirectories(db_.TempFolder(), ec);
        path = working + ".txt";
        return WriteWhole(path, host_->GetComponentText(compNo));
      }
    }
    int status = sfMissing;
    std::string primary;
    p = member;
    // The name returned in primary is kept even if no such file exists: it is the target of the
    // copy made further down. That is why the second lookup fills a variable of its own.
    registry->GetMemberFile(p, 0, primary, false, status);
    if (status == sfFound) {
      path = primary;
      return true;
    }
    std::string secondary;
    p = member;
    registry->GetMemberFile(p, 3, secondary, false, status);
    if (status != sfFound) return false;
    if (!toPrimary) {
      path = secondary;
      return true;
    }
    // A primary name may still have an open extension, which is taken from the secondary file:
    // "media/cat.*" loses its star, and "jpg" from "store/cat.jpg" is appended, which gives
    // "media/cat.jpg".
    if (primary.size() > 2 && primary.substr(primary.size() - 2) == ".*")
      primary = primary.substr(0, primary.size() - 1) + fs::path(secondary).extension().string().substr(1);
    // Folders that already exist are no error here; ec is set only when the path cannot be made.
    fs::create_directories(fs::path(primary).parent_path(), ec);
    if (ec) {
      ShowError("Cannot create directories for:\r\n" + primary);
      return false;
    }
    // The path is handed out only after the copy has succeeded, so no program is started on a
    // primary file that isn't there.
    if (!CopyFileTo(secondary, primary)) return false;
    path = primary;
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot determine component file " + path, &e);
    return false;
  }
}

// The variant for viewing: it never copies into primary storage and drops the member's name.
std::string TElWind::GetComponentFile(int compNo) {
  std::string path, name;
  GetComponentFile(compNo, false, path, name);
  return path;
}

// Sends the current component to the program that suits it: scripts go to the built-in editor, all
// other files are located by GetComponentFile and passed to the desktop. The verb is "Open" or
// "Edit", and only "Edit" asks for the file in primary storage.
void TElWind::OpenComponentFile(const std::string& requested) {
  const int n = host_->CurrentComponent;
  if (n < 1 || n > host_->ComponentCount()) return;
  // Below full access a file is only looked at; its working copy is never taken back.
  const std::string verb = FullAccess() ? requested : "Open";
  const std::uint8_t type = host_->GetType(n);
  try {
    // The toolbars' file buttons stay enabled whatever the component: one without a file says so.
    if (!IsOneOf(type, kFileComponentTypes)) {
      ShowInformation("No file has been linked or imported");
      return;
    }
    // This comes before any saving, as EditScript does its own. Below full access EditScript
    // returns at once, so viewing a script shows nothing.
    if (type == ctScript) {
      EditScript(n);
      return;
    }
    // The order matters: the component leaves its editing state, then the element is saved, and
    // only then is the file looked up. The lookup may write a working copy from the registry,
    // which would lack the latest typing if it ran before the save.
    host_->CloseAllPlayers();
    host_->SetComponentState(n, emDisplay);
    core_->SaveElement();
    std::string path, name;
    if (!GetComponentFile(n, verb == "Edit", path, name)) {
      ShowInformation("No file has been linked or imported");
      return;
    }
    // A page kept as plain text is viewed as the page the control shows, not as its text.
    if (verb == "Open" && type == ctHTML && UpperCaseAscii(fs::path(path).extension().string()) == ".TXT") {
      // The name is fixed, so each page viewed this way replaces the one before.
      path = (fs::path(db_.TempFolder()) / "PlainText.htm").string();
      std::string page;
      // The text of the live control is preferred, once its document has loaded. Without a web
      // control, or if it yields nothing, the HTML stored with the component is used.
      if (auto* web = qobject_cast<TWeb*>(host_->Control(n)); web && web->WaitForDocument())
        page = web->GetHTMLText(true);
      if (page.empty()) host_->ComponentData().GetComponentHTML(n, page);
      // Throwing leads to the error message below and keeps the browser from opening a page left
      // from an earlier view.
      if (!WriteWhole(path, page)) throw std::runtime_error("Cannot write " + path);
    }
    if (verb == "Edit") {
      // Both flags are set before the program starts, so they already hold while the user works in
      // it. Scripts have left this method above, so every type that gets here is in the list and
      // sets ReloadPending.
      core_->OutsideEdit = true;
      if (IsOneOf(type, {ctImage, ctSound, ctVideo, ctRTF, ctHTML})) core_->ReloadPending = true;
      ShellEditFile(path);
    } else if (IsOneOf(type, {ctImage, ctSound, ctVideo})) {
      // Posted, so that the command ends before the desktop takes the file.
      const std::int32_t element = core_->ElementNo;
      // By the time this runs the user may have moved on, and component n would then belong to
      // another element; hence the comparison. The file is looked up again instead of using the
      // path found above. With the window as context, the call is dropped if the window is
      // destroyed first.
      QTimer::singleShot(0, this, [this, n, element] {
        if (core_->ElementNo != element) return;
        if (const std::string file = GetComponentFile(n); !file.empty()) ShellOpenFile(file);
      });
    } else if (type == ctHTML) {
      OpenURL("file://" + path);
    } else {
      // Only RTF components are left for this branch.
      ShellOpenFile(path);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot " + verb + " the file associated with " + host_->DescribeComponent(n), &e);
  }
}

// Saving a copy needs no full access, since the collection stays as it is. The upper limit of n is
// checked inside GetComponentFile.
void TElWind::MISaveFileClick() {
  const int n = host_->CurrentComponent;
  std::string path, name;
  if (n < 1 || !GetComponentFile(n, false, path, name)) return;
  try {
    const std::uint8_t type = host_->GetType(n);
    // Each kind of file starts in the folder last used for it, with its own filter.
    std::string* folder = &db_.BinaryPath;
    // The preset folder and filter serve the types without a case of their own, such as video and
    // RTF. Text changes only the folder and keeps this filter.
    std::uint8_t fileKind = 6;
    switch (type) {
      case ctText: folder = &db_.TextPath; break;
      case ctImage: folder = &db_.ImagePath, fileKind = 2; break;
      case ctSound: folder = &db_.SoundPath, fileKind = 3; break;
      case ctHTML: folder = &db_.HTMLPath, fileKind = 1; break;
      default: break;
    }
    const bool plain = IsOneOf(type, {ctText, ctImage, ctSound, ctHTML});
    // For the plain types the dialog proposes the name without its extension, which is put back
    // after the choice; the others are proposed with their full file name.
    const std::string proposal = plain ? fs::path(path).stem().string() : fs::path(path).filename().string();
    const std::string start = folder->empty() ? db_.BasePath : *folder;
    std::string target = ::ChooseFileToSave(start, proposal, fileKind);
    // Cancelling leaves the remembered folder unchanged. After a choice, the pointer writes the
    // new folder straight into the matching field of db_.
    if (target.empty()) return;
    *folder = fs::path(target).parent_path().string();
    // The extension of the source replaces whatever was typed: with "cat.jpg" as source, "dog.png"
    // is saved as "dog.jpg", so the name still fits the content.
    if (plain) target = fs::path(target).replace_extension(fs::path(path).extension()).string();
    if (type == ctSound) host_->CloseAllPlayers();
    if (ConfirmReplaceFile(target, path, "file")) CopyFileTo(path, target);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot save the file " + path, &e);
  }
}

// Removes one file per call, the one in storage 0 if it exists, else the one in storage 3. As
// editing copies a secondary file into primary storage, deleting that copy brings the unedited
// file back into view. Text and RTF components are not accepted.
void TElWind::MIDeleteFileClick() {
  const int n = host_->CurrentComponent;
  if (!FullAccess() || n < 1 || n > host_->ComponentCount()) return;
  const std::uint8_t type = host_->GetType(n);
  if (!IsOneOf(type, {ctImage, ctSound, ctVideo, ctScript, ctBinary, ctHTML, ctOLE})) return;
  std::string path;
  try {
    host_->CloseAllPlayers();
    TComponentData& data = host_->ComponentData();
    const std::uint8_t kind = data.GetRegistryKind(n);
    std::int32_t member = kind ? data.GetRegistryMember(n, kind) : 0;
    TRegistry* registry = kind ? db_.RegistryOfKind(kind) : nullptr;
    if (member <= 0 || !registry) {
      ShowInformation("No file linked");
      return;
    }
    int status = sfMissing;
    std::int32_t p = member;
    registry->GetSlotFile(p, 0, path, false, status);
    if (status != sfFound) {
      p = member;
      registry->GetSlotFile(p, 3, path, false, status);
    }
    if (status != sfFound) {
      // A path without a found file means that the member names a file which is missing, so the
      // message shows where it was expected. An empty path means that there is nothing linked at
      // all.
      if (path.empty())
        ShowInformation("No file linked");
      else
        ShowError("Cannot find file: " + path);
      return;
    }
    // After a refused write nothing in the collection changes, deletions included: no question is asked.
    if (WriteGateRefuses(path)) {
      ShowError("Cannot delete file: \r\n" + path + "\r\n" + FileErrorText(errno));
      return;
    }
    // A link file is removed itself: the user's own file it points at stays where it is.
    if (!AllowDeleteReadOnly(path)) return;
    // The question comes last, after the checks that can still refuse, so a Yes is followed
    // directly by the removal.
    if (AskYesNo("Delete " + path) != mrYes) return;
    std::error_code ec;
    // A removal can fail without an error code; the fixed text then stands in for the system's
    // message.
    if (!RemovePath(path, ec) || ec) throw std::runtime_error(ec ? ec.message() : "The file stays");
    core_->ReloadPending = true;
    host_->ReloadComponents(true);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot delete file: \r\n" + path, &e);
  }
}

// Works at every access level, as it only reads. If no file is found the clipboard keeps its
// content and no message appears.
void TElWind::MICopyPathClick() {
  const int n = host_->CurrentComponent;
  if (n < 1 || n > host_->ComponentCount()) return;
  if (!IsOneOf(host_->GetType(n), {ctImage, ctSound, ctVideo, ctScript, ctBinary, ctHTML, ctOLE})) return;
  // The member's own file, where it exists: a page still kept as plain text has none (no working copy).
  TComponentData& data = host_->ComponentData();
  const std::uint8_t kind = data.GetRegistryKind(n);
  const std::int32_t member = kind ? data.GetRegistryMember(n, kind) : 0;
  TRegistry* registry = kind ? db_.RegistryOfKind(kind) : nullptr;
  if (member <= 0 || !registry) return;
  // The same preference as in GetComponentFile, storage 0 before 3. The status starts as missing
  // in each round, so the result of the first lookup can't count for the second.
  for (int storage : {0, 3}) {
    std::string path;
    int status = sfMissing;
    std::int32_t p = member;
    registry->GetMemberFile(p, storage, path, false, status);
    if (status == sfFound) {
      QApplication::clipboard()->setText(QString::fromStdString(path));
      return;
    }
  }
}

// Returns the member that received the file, or 0 when nothing was imported, whether through
// missing rights, an unsuitable component, a lookup that gave no member or an exception.
std::int32_t TElWind::ImportComponentFile(int compNo, bool link, bool download) {
  if (!FullAccess() || compNo < 1 || compNo > host_->ComponentCount()) return 0;
  const std::uint8_t type = host_->GetType(compNo);
  if (!IsOneOf(type, {ctText, ctImage, ctSound, ctVideo, ctScript, ctBinary, ctRTF, ctHTML})) return 0;
  try {
    // The component needs a registry kind but not yet a member, so an empty component can be
    // filled this way.
    const std::uint8_t kind = host_->ComponentData().GetRegistryKind(compNo);
    TRegistry* registry = kind ? db_.RegistryOfKind(kind) : nullptr;
    if (!registry) return 0;
    host_->CloseAllPlayers();
    // One call serves both menu items; the download flag alone tells them apart.
    const std::int32_t member = DownloadFile(*registry, link, download);
    if (member > 0) ShowImportedMember(compNo, member);
    return member > 0 ? member : 0;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot import the file", &e);
    return 0;
  }
}

void TElWind::ShowImportedMember(int compNo, std::int32_t member) {
  const std::uint8_t type = host_->GetType(compNo);
  const std::uint8_t kind = host_->ComponentData().GetRegistryKind(compNo);
  // If the file went into the member the component already shows, the link is left alone.
  if (member != host_->ComponentData().GetRegistryMember(compNo, kind)) host_->LinkRegistryMember(compNo, member, kind);
  // Other components showing members of the same registry read theirs again.
  for (int n = 1; n <= host_->ComponentCount(); ++n)
    if (n != compNo && host_->ComponentData().GetRegistryKind(n) == kind) host_->ReloadMember(n, kind);
  if (type == ctSound || type == ctVideo) {
    // A component just added is still being placed: it shows its player now.
    host_->SetComponentState(compNo, emDisplay);
    // The devices are opened before the pane is asked to play. A component without a pane simply
    // stays silent.
    OpenPlayerDevices();
    if (TPlayerForm* pane = GetPlayer(compNo)) pane->PlayComponent(true);
  }
}

// The member must be 0 on entry and receives the new number, so that an existing link can't be
// overwritten by mistake: a call with 5 shows an error and changes nothing. When the user cancels
// the name, member stays 0 and the result is false.
bool TElWind::AddNewSlot(std::uint8_t kind, std::int32_t& member) {
  if (member != 0) {
    ShowError("AddNewSlot called with Posit=" + std::to_string(member));
    return false;
  }
  try {
    TRegistry* registry = db_.RegistryOfKind(kind);
    if (!registry || !FullAccess()) return false;
    int compNo = host_->CurrentComponent;
    // The title text, the kind and the numbers of element and component only make up a proposal;
    // the user can change it in the query that follows.
    std::string name = NewSlotName(host_->GetTitleText(compNo, true), kind, core_->ElementNo,
                                   host_->CurrentComponent);
    if (!MessageSink().InputQuery(SlotKindName(kind) + " name", "Input name:", name)) return false;
    member = AddEmptyObjectMember(*registry, name);
    return member > 0;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot add new slot: " + SlotKindName(kind), &e);
    return false;
  }
}

// Gives the component a script slot if it has none, runs the editor on it, then stores the link.
// It is reached both from the menu and through OpenComponentFile.
void TElWind::EditScript(int compNo) {
  if (!FullAccess() || host_->GetType(compNo) != ctScript) return;
  try {
    std::int32_t member = host_->ComponentData().GetScriptMember(compNo);
    if (member <= 0) {
      // AddNewSlot refuses anything but 0, so a negative number is brought to 0 first.
      member = 0;
      if (!AddNewSlot(rkScript, member)) return;
      // The new slot is linked before the editor opens, so it stays with the component even if the
      // editor is closed without any change.
      host_->LinkRegistryMember(compNo, member, rkScript);
    }
    TRegistry* scripts = db_.RegistryOfKind(rkScript);
    if (!scripts) return;
    TScriptEditor editor(*scripts, member, compNo, this);
    // The dialog runs until it is closed; only then does the editor tell which member it ended
    // with.
    ExecDialog(editor);
    // Clone or a change for this component alone gave it a member of its own.
    if (editor.Member() != member && editor.Member() > 0) host_->LinkRegistryMember(compNo, editor.Member(), rkScript);
    // The link to the script reaches the collection now: a crash before leaving the element keeps it.
    SaveElement();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot edit the script", &e);
  }
}

// The type is tested here because the menu handler checks only the component's number.
void TElWind::SetPlayButtonText(int compNo, const std::string& text) {
  const std::uint8_t type = host_->GetType(compNo);
  if (!FullAccess() || (type != ctScript && type != ctBinary)) return;
  host_->ComponentData().SetPlayButtonText(compNo, ButtonTextToStore(text));
  // The button texts are part of the look a template gives: kind 1 alone would never reach the
  // template, and the element would show the template's text again.
  core_->SetModifyStatus(msTemplateLook);
  host_->UpdateScriptButton(compNo);
}

// Follows the same guard as the Play text and sets the same modify status, for the reason given
// there.
void TElWind::SetStopButtonText(int compNo, const std::string& text) {
  const std::uint8_t type = host_->GetType(compNo);
  if (!FullAccess() || (type != ctScript && type != ctBinary)) return;
  host_->ComponentData().SetStopButtonText(compNo, ButtonTextToStore(text));
  core_->SetModifyStatus(msTemplateLook);
}

void TElWind::MIPlayButtonTextClick() {
  const int n = host_->CurrentComponent;
  if (n < 1 || n > host_->ComponentCount()) return;
  std::string text = host_->ComponentData().GetPlayButtonText(n);
  // The query starts with the present text and changes it in place. After Cancel nothing is stored
  // and the element isn't marked as modified.
  if (MessageSink().InputQuery("Programmed component", "Play button text", text)) SetPlayButtonText(n, text);
}

void TElWind::MIStopButtonTextClick() {
  const int n = host_->CurrentComponent;
  if (n < 1 || n > host_->ComponentCount()) return;
  std::string text = host_->ComponentData().GetStopButtonText(n);
  if (MessageSink().InputQuery("Programmed component", "Stop button text", text)) SetStopButtonText(n, text);
}

// Accepts the styles 0 to 2, the same values as in the table of pens in CreateFileMenuItems; a
// fourth pen needs both places changed. The style is stored first, and the line object is updated
// after that.
void TElWind::SetLineStyle(int compNo, std::uint8_t style) {
  const std::uint8_t type = host_->GetType(compNo);
  if (!FullAccess() || (type != ctDownLine && type != ctUpLine) || style > 2) return;
  host_->ComponentData().SetLineStyle(compNo, style);
  core_->SetModifyStatus(msTemplateLook);
  UpdateLineObject(compNo);
}

// Builds the menu items once; PrepareFileMenuItems and the aboutToShow handler adjust them later.
// Both find the items by object name, so a renamed item must be renamed there as well. The
// handlers read the current component when clicked, not when the menu is built.
void TElWind::CreateFileMenuItems(QMenu* componentMenu) {
  auto item = [this](auto&&... args) { return AddMenuItem(this, args...); };
  QMenu* file = AddSubmenu(componentMenu, "MIEditMenu", tr("&File"));
  // A submenu is shown, hidden and disabled through its menu action. The action therefore gets the
  // object name too, as the later searches look for a QAction.
  file->menuAction()->setObjectName("MIEditMenu");
  file->menuAction()->setStatusTip(tr("Past, Copy, Edit and Delete options"));
  item(file, "MIViewFile", tr("&View file\tF9"),
       tr("View the file in the default viewer (e.g. web browser for HTML files, MS Paint for Images, etc.)"),
       [this] { OpenComponentFile("Open"); });
  item(file, "MIEditFile", tr("&Edit file\tCtrl+F9"),
       tr("Edit the file associated with the component (e.g. use Front Page for HTML files, MS Word for RTF files, "
          "etc.)"),
       [this] { OpenComponentFile("Edit"); });
  item(file, "MISaveFile", tr("&Save a copy...\tCtrl+Alt+S"), tr("Save the associated file locally"),
       [this] { MISaveFileClick(); });
  item(file, "MIDeleteFile", tr("&Delete file"),
       tr("Delete the first existing file from primary or secondary storage (acts also as edit undo)"),
       [this] { MIDeleteFileClick(); });
  item(file, "MICopyPath", tr("Copy &path"), tr("Copy the file path to the clipboard"), [this] { MICopyPathClick(); });
  item(componentMenu, "MIImport", tr("&Import file...\tCtrl+Q"), tr("Import a file (double-click in editing mode)"),
       [this] { ImportComponentFile(host_->CurrentComponent, false, false); });
  item(componentMenu, "MIDownloadFile", tr("Do&wnload file..."), tr("Download a file from the Internet"),
       [this] { ImportComponentFile(host_->CurrentComponent, false, true); });
  item(componentMenu, "MIScript", tr("Edit scr&ipt"), tr("Edit a script file with an interpreted program script"),
       [this] { EditScript(host_->CurrentComponent); });
  QMenu* button = AddSubmenu(componentMenu, "MIButtonText", tr("&Button text"));
  button->menuAction()->setObjectName("MIButtonText");
  button->menuAction()->setStatusTip(tr("Set text on the script or program button"));
  item(button, "MIPlayButtonText", tr("&Play"), tr("Determine the text on the Play button"),
       [this] { MIPlayButtonTextClick(); });
  item(button, "MIStopButtonText", tr("&Stop"), tr("Determine the text on the Stop button"),
       [this] { MIStopButtonTextClick(); });
  QMenu* html = AddSubmenu(componentMenu, "MIHTML", tr("&HTML"));
  html->menuAction()->setObjectName("MIHTML");
  item(html, "MILinkImage", tr("Insert a &picture of the registry..."), tr("Show a picture of the image registry in the text"),
       [this] { MILinkImageClick(); });
  item(html, "MIInsertRegistryScriptLink", tr("Insert a link to a &script..."), tr("Insert a link to a Korvantis script"),
       [this] { MIInsertRegistryScriptLinkClick(); });
  // The shape menu must already exist at this point, otherwise the line styles are left out
  // without a message.
  if (QMenu* shape = findChild<QMenu*>("MIShapeMenu")) {
    QMenu* style = AddSubmenu(shape, "MILineStyle", tr("Line &style"));
    style->menuAction()->setObjectName("MILineStyle");
    style->menuAction()->setStatusTip(tr("Determine the style of drawn lines"));
    const struct { const char* name; const char* text; std::uint8_t style; } pens[] = {
        {"Solid1", "&Solid", 0}, {"Dash1", "&Dash", 1}, {"Dot1", "D&ot", 2}};
    // The style is copied into the handler, because the table is gone when this method returns
    // while the menu item lives on.
    for (const auto& p : pens)
      item(style, p.name, tr(p.text), tr("Determine the style of drawn lines"),
           [this, value = p.style] { SetLineStyle(host_->CurrentComponent, value); });
  }
  // Runs each time the File menu opens, so the items follow the current component and access
  // level. Without a component the host isn't asked for a type.
  connect(file, &QMenu::aboutToShow, this, [this] {
    const int n = host_->CurrentComponent;
    const std::uint8_t t = n >= 1 ? host_->GetType(n) : 15;
    const bool files = IsOneOf(t, kFileComponentTypes);
    findChild<QAction*>("MIViewFile")->setEnabled(files);
    // Below full access Edit file opens the file for viewing.
    findChild<QAction*>("MIEditFile")->setEnabled(files);
    // Only the access level counts here; whether the type fits and a file exists is checked by
    // MIDeleteFileClick itself.
    findChild<QAction*>("MIDeleteFile")->setEnabled(FullAccess());
  });
}

// Visibility follows the menu state passed in, while enabling depends on rights, registries and
// line width. An item that isn't found is skipped, which covers the line style menu when there was
// no shape menu to hold it.
void TElWind::PrepareFileMenuItems(const TComponentMenuState& s, std::uint8_t type) {
  auto show = [this](const char* name, bool visible) {
    if (auto* a = findChild<QAction*>(name)) a->setVisible(visible);
  };
  show("MIDeleteFile", s.DeleteFile);
  show("MIImport", s.Import);
  show("MIDownloadFile", s.DownloadFile);
  show("MIScript", s.Script);
  show("MIButtonText", s.ButtonText);
  show("MIHTML", type == ctHTML);
  // A null registry counts as false, so the item is grey when there is no image registry to choose
  // from, even with full access.
  if (auto* a = findChild<QAction*>("MILinkImage")) a->setEnabled(FullAccess() && db_.RegistryOfKind(rkImage));
  if (auto* a = findChild<QAction*>("MIInsertRegistryScriptLink"))
    a->setEnabled(FullAccess() && db_.RegistryOfKind(rkScript));
  if (auto* a = findChild<QAction*>("MIStopButtonText")) a->setEnabled(s.ButtonText);
  show("MILineStyle", s.LineItems);
  if (auto* a = findChild<QAction*>("MILineStyle")) {
    const int n = host_->CurrentComponent;
    const bool line = type == ctDownLine || type == ctUpLine;
    // Line styles are offered only for lines up to width 1: a line of width 3 greys the menu. For
    // other types the test stops at the first part and no line width is read.
    a->setEnabled(!line || host_->ComponentData().GetLineWidth(n) <= 1);
  }
}
