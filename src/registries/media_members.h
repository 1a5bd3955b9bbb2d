#pragma once
// What object members of the image, sound, video, script, program and OLE registries do besides
// being files: saving scripts, trusting and running programs, compressing imported bitmaps, empty
// members for new components, and importing a file chosen on disk or downloaded from the net.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "components/picture_helpers.h"
#include "registries/member_controls.h"

class TRegistry;

// Program formats as stored.
enum : std::uint8_t { pfSafe = 44, pfUnsafe = 88 };

// The lines a script member stores: leading blanks gone, empty lines dropped.
std::vector<std::string> ScriptLinesToSave(const std::vector<std::string>& lines);
// Saves the lines as the script member at position (a new member when asNew; position follows).
bool SaveScript(TRegistry& scripts, const std::vector<std::string>& lines, std::int32_t& position, bool asNew);

void SetSafe(TRegistry& programs, std::int32_t position, bool safe);
bool IsSafe(TRegistry& programs, std::int32_t position);
// Whether this user confirmed running this very file (its contents, by hash, in the main settings).
bool IsTrustedProgramFile(const std::string& file);
void TrustProgramFile(const std::string& file);
// Opens a program member (its file may lie in the secondary storage); a file the user has not confirmed
// before is asked about first.
void RunProgram(TRegistry& programs, std::int32_t& position);

// A chosen ".bmp" is converted to a JPEG (asked when ask); fileName then names the JPEG, a scratch file of
// the collection's temporary folder that the caller removes. Nothing is written beside the bitmap, which may
// be the user's own file outside the collection.
void CompressBitmapFile(std::string& fileName, bool ask);
// A member of that name owning a new, empty filespace slot; 0 after a failure.
std::int32_t AddEmptyObjectMember(TRegistry& registry, const std::string& name);

// The lines describing a member's file, joined with CR LF: the member's name in double quotes
// (without "|"), "Size=" with sizeNote after it, "Date=", the file's path.
std::string MemberFileDescription(const std::string& name, const std::string& file, const std::string& sizeNote);

// ---- image members ----
// The hint of a picture control showing an image member: its description with the picture's size and
// "Elements=" with the member's user count.
std::string ImageMemberHint(TRegistry& images, std::int32_t position, const std::string& file, int width, int height);
// A picture control an image member is shown in.
class IPictureControl {
 public:
  virtual ~IPictureControl() = default;
  // Shows the file cut to the crop; false when it shows no picture. width and height: the picture's own size.
  virtual bool ShowPictureFile(const std::string& file, const TCropEdges& crop, int& width, int& height) = 0;
  virtual void ClearImage() = 0;
  virtual void SetHint(const std::string& hint) = 0;
};
// Shows the image member at position in the control with the crop (all zero: the whole picture) and
// sets the control's hint. Redirections are followed and a deleted member gives 0, so position may come
// back changed; with clearDeleted a member whose file was deleted gives 0 too. False, with the picture
// cleared and an empty hint, when there is no file to show.
bool LoadImageMember(TRegistry& images, IPictureControl& control, std::int32_t& position, const TCropEdges& crop,
                     bool clearDeleted);

// ---- sound and video members ----
// Points the player at the member's file; no member, or a member without a file, leaves the player
// without a file (a sound player closed). A member whose file was deleted gives 0.
void LoadSound(TRegistry& sounds, IMediaPlayer& player, std::int32_t& position);
void LoadVideo(TRegistry& videos, IMediaPlayer& player, std::int32_t& position);

// ---- OLE members ----
// There is no embedded-object store on this desktop: an OLE member is the document itself, kept as
// its slot's ".ole" file under the document's name, and opened in the desktop's program for it.
// Imports a document as a new OLE member named fileName (memberName when given), made unique without a
// question; 0 after a failure.
std::int32_t ImportOLEFile(TRegistry& ole, const std::string& fileName, const std::string& memberName = "");
// The document file of an OLE member at position, in the collection's filespace or its secondary storage;
// empty when it has none (0, missing, deleted).
std::string LoadOLEObject(TRegistry& ole, std::int32_t position);
// What the properties of an OLE member say.
inline std::string OLEObjectDescription(const std::string& name, const std::string& file) {
  return MemberFileDescription(name, file, "");
}
// What the desktop is handed for a member file: a link in the temp folder named like the document, so
// that its extension picks the program; the member's file itself when no link can be made.
std::string OLEDocumentLink(const std::string& memberFile, const std::string& documentName,
                            const std::string& tempFolder);

// Only http and https addresses are downloaded.
bool IsWebAddress(const std::string& address);
// "<temp>/FileDownload" with the extension of the address's last path part when it has one.
std::string DownloadTargetName(const std::string& tempFolder, const std::string& address);
// The kind ("png", "mp3", ...) the first bytes of a download show, for the kinds the general sniffing
// does not know; empty when none.
std::string SniffDownloadKind(const std::string& head);
// Imports a file from the disk or (fromInternet) from an address into the registry; the new member's
// position, 0 when nothing was imported.
std::int32_t DownloadFile(TRegistry& registry, bool asLink, bool fromInternet);
// The part of DownloadFile after the user chose a file of the disk: imported (or linked) with the same
// questions; 0 when nothing was imported.
std::int32_t ImportChosenFile(TRegistry& registry, const std::string& file, bool asLink);
// The file dialog for a registry's kind starting in a folder; empty when cancelled. The forms install it.
extern std::function<std::string(int kind, const std::string& folder)> ChooseRegistryFile;
// That dialog, or the plain file dialog when none is installed.
std::string ChooseFileForRegistry(int kind, const std::string& folder);
