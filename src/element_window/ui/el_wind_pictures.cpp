// TElWind: what the window does with the picture files behind image components: converting,
// compressing, cloning, mailing and using them, pasting clipboard pictures into image or HTML
// components, and the element's background picture.
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QScrollArea>
#include <QUrl>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "collection/database.h"
#include "collection/element_operations.h"
#include "collection/settings.h"
#include "collection/subset_operations.h"
#include "components/naming.h"
#include "components/ui/web_control.h"
#include "element_window/image_crop.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "element_window/ui/menu_items.h"
#include "foundation/access_level.h"
#include "foundation/dates.h"
#include "foundation/file_copy.h"
#include "foundation/file_utils.h"
#include "foundation/filespace.h"
#include "foundation/formats.h"
#include "foundation/html_text.h"
#include "platform/processes.h"
#include "foundation/mail.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "foundation/pictures.h"
#include "foundation/shell_services.h"
#include "foundation/text_blocks.h"
#include "foundation/text_helpers.h"
#include "navigation/contents_editing.h"
#include "navigation/ui/contents_window.h"
#include "platform/clock.h"
#include "platform/file_calls.h"
#include "platform/images.h"
#include "registries/category_tasklist.h"
#include "registries/media_members.h"
#include "registries/references.h"
#include "registries/registry.h"
#include "registries/ui/category_editor.h"
#include "registries/ui/registry_form.h"

namespace fs = std::filesystem;

namespace {
bool FullAccess() { return CurrentAccessLevel() == alFullAccess; }
// The registry's own file extension in capitals, so the messages of ConvertImage, ExportImageFile
// and ConvertImageFileTo name a format the way its files are named.
std::string FormatName(std::uint8_t format) { return UpperCaseAscii(SlotFileExtension(rkImage, format)); }
// A file that is missing or cannot be read counts as 0 bytes instead of throwing. The callers rely
// on this when they build a question or, as in FinishImageExtract, test whether a picture was
// written at all.
std::int64_t SizeOf(const std::string& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  return ec ? 0 : std::int64_t(size);
}
// An empty path is skipped and a failed removal is swallowed, so cleanup can be called from any
// exit path, more than once, and for a temporary file that was never made.
void RemoveFile(const std::string& file) {
  std::error_code ec;
  if (!file.empty()) RemovePath(file, ec);
}
// The desktop's wallpaper through the desktop portal; false when there is none.
bool PortalWallpaper(const std::string& file) {
  // The portal takes a URI and not a path, hence the detour through QUrl. Only the exit code is
  // looked at: zero means that the call went through, any other result is reported by
  // WindowsDesktop1Click.
  return RunProgramAndWait("gdbus",
                           {"call", "--session", "--dest", "org.freedesktop.portal.Desktop", "--object-path",
                            "/org/freedesktop/portal/desktop", "--method",
                            "org.freedesktop.portal.Wallpaper.SetWallpaperURI", "",
                            QUrl::fromLocalFile(QString::fromStdString(file)).toString().toStdString(),
                            "{'show-preview': <false>, 'set-on': <'background'>}"},
                           5000) == 0;
}
}  // namespace

// Resolves a component to its picture file. The range is tested before the type, so callers may
// pass CurrentComponent unchecked. For a number out of range or a component of another type the
// result is empty and *member is left untouched, which is why callers start their variable at 0.
std::string TElWind::ImageFile(int compNo, std::int32_t* member) {
  if (compNo < 1 || compNo > host_->ComponentCount() || host_->GetType(compNo) != ctImage) return {};
  const std::int32_t m = host_->ComponentData().GetImageMember(compNo);
  if (member) *member = m;
  return host_->MemberFile(rkImage, m);
}

// Same lookup as ImageFile, but failure is told to the user. A non-empty result also guarantees
// that the image registry exists, so CloneImage and MISendPictureClick use the registry pointer
// without testing it again.
std::string TElWind::RequireImageFile(int compNo, std::int32_t& member) {
  std::string file = ImageFile(compNo, &member);
  if (file.empty() || !db_.RegistryOfKind(rkImage)) {
    ShowInformation("No file has been linked or imported");
    return {};
  }
  return file;
}

// Imports a file into the registry of the given kind and returns the member number, or 0 when
// there is no such registry. The silent flag is global, so it is changed only for the length of
// this call.
std::int32_t TElWind::ImportQuietly(std::uint8_t kind, const std::string& file, const std::string& title,
                                    bool quiet) {
  TRegistry* registry = db_.RegistryOfKind(kind);
  if (!registry) return 0;
  // The old flag is captured when keep is constructed, so keep must stand before the assignment
  // below. Its destructor restores the flag even when ImportObject throws, and a caller that was
  // already silent stays silent.
  struct TQuiet {
    bool saved = SilentRegistryChanges;
    ~TQuiet() { SilentRegistryChanges = saved; }
  } keep;
  SilentRegistryChanges = quiet;
  return registry->ImportObject(file, title);
}

// Shows a file in the component's control without touching the registry member. Whoever previews
// must call ReloadMember afterwards, or the control goes on showing a file that may already be
// removed. A component without an image view is ignored.
void TElWind::PreviewPicture(int compNo, const std::string& file) {
  if (TImageView* view = ImageView(compNo))
    view->SetPictureFile(file, host_->ComponentData().GetStretch(compNo),
                         host_->ComponentData().GetImageScaling(compNo));
}

// Converts the member's own file to another format: write the new file beside the old, let the
// user compare if ask is set, switch the member's format, and delete the old file last. Returns
// true also when the picture already has the format, false on refusal or failure.
bool TElWind::ConvertImage(int compNo, std::uint8_t format, bool ask) {
  if (!FullAccess() || host_->GetType(compNo) != ctImage) return false;
  std::int32_t member = 0;
  const std::string source = ImageFile(compNo, &member);
  TRegistry* images = db_.RegistryOfKind(rkImage);
  if (source.empty() || !images) {
    ShowInformation("No file has been linked or imported");
    return false;
  }
  const std::string name = FormatName(format);
  std::string target;
  try {
    // Only the extension changes: 12.bmp converted to PNG gives 12.png in the same folder.
    target = fs::path(source).replace_extension(SlotFileExtension(rkImage, format)).string();
    // Compared without regard to case, so 12.PNG already counts as PNG. The return must come
    // before the conversion: with equal names source and target are one file, and the removal of
    // the source at the end would delete the result.
    if (UpperCaseAscii(target) == UpperCaseAscii(source)) return true;
    // A picture linked from outside the collection stays the user's own file.
    if (images->IsLinkMember(member)) {
      ShowError("Error converting image file to " + name + "\r\n" + source +
                "\r\nThe picture is linked from outside the collection");
      return false;
    }
    // The picture is loaded once just to test it, so an unreadable file gets its own message
    // before any target file is written.
    TPicture probe;
    if (!probe.Load(source)) {
      ShowError("Error converting image file to " + name + "\r\nThe file is not a picture that can be read:\r\n" +
                source);
      return false;
    }
    // A conversion that fails halfway may leave part of a file behind, so the target is removed
    // before the message.
    if (!ConvertImageFile(source, target)) {
      RemoveFile(target);
      ShowError("Error converting image file to " + name + "\r\n" + source);
      return false;
    }
    if (ask) {
      // The converted file is put on the screen before the question, so the user judges the result
      // itself and not just the two sizes.
      PreviewPicture(compNo, target);
      const int answer = AskYesNoCancel("Replace picture with a " + name + " image?\r\nCurrent size: " +
                                        SizeToText(double(SizeOf(source))) + "\r\nNew size: " +
                                        SizeToText(double(SizeOf(target))) + "\r\nCurrent File: " +
                                        images->GetMemberCaption(member));
      // Cancel counts as No here. The target goes, and the reload replaces the preview with the
      // member's unchanged picture.
      if (answer != mrYes) {
        RemoveFile(target);
        host_->ReloadMember(compNo, rkImage);
        return false;
      }
    }
    // The new file is in place: only now the old one goes.
    images->SetMemberFormat(member, format);
    // The member's file is looked up again under its new format. An empty answer means the
    // registry does not find the converted file; the format is then taken back from the source,
    // which is still on disk, and the exception leads to the handler that removes the target.
    if (host_->MemberFile(rkImage, member).empty()) {
      images->SetFormatFromFile(member, source);
      throw std::runtime_error("The converted file is not where the member expects it");
    }
    RemoveFile(source);
    host_->ReloadMember(compNo, rkImage);
    return true;
  } catch (const std::exception& e) {
    RemoveFile(target);
    ShowErrorWithException("Error converting image file to " + name + "\r\n" + source, &e);
    return false;
  }
}

// A linked member may name any file: only a picture is copied (into the collection, to a mail, to the
// program's pictures); anything else is refused under the command's caption.
static bool IsReadablePicture(const std::string& file, const char* caption) {
  if (IsPictureFile(file)) return true;
  ShowError(std::string(caption) + "\r\nThe file is not a picture that can be read:\r\n" + file);
  return false;
}

// Gives the current image component a registry member of its own: the file, or its visible part
// when a crop is set, is imported under the old title with name added, and the component is linked
// to the result. With quiet set, the registry change is made silently. ExtractImagePortion uses it
// on a duplicated element.
void TElWind::CloneImage(const std::string& name, bool quiet) {
  const int n = host_->CurrentComponent;
  if (!FullAccess() || n < 1 || host_->GetType(n) != ctImage) return;
  std::string working;
  // Saved outside the try block so that both the normal path and the handler can put it back. No
  // return may be added between setting the flag and restoring it below.
  const bool silent = SilentRegistryChanges;
  try {
    std::int32_t member = 0;
    std::string file = RequireImageFile(n, member);
    if (file.empty()) return;
    if (!IsReadablePicture(file, "Cannot clone the picture")) return;
    TRegistry* images = db_.RegistryOfKind(rkImage);
    std::string title;
    // A copy is handed over, because member must keep its value for the comparison with the clone
    // further down.
    std::int32_t p = member;
    images->GetMemberText(p, title);
    // A crop is cut into the file itself: the visible part is written as a temporary JPEG and that
    // file is imported in place of the whole picture.
    const TCropEdges crop = CropFromBytes(host_->ComponentData().GetImageScaling(n));
    if (HasCrop(crop)) {
      TPicture picture;
      if (!picture.Load(file)) {
        ShowError("Cannot clone the picture\r\nThe file is not a picture that can be read:\r\n" + file);
        return;
      }
      std::error_code ec;
      CreateDirectories(db_.TempFolder(), ec);
      working = (fs::path(db_.TempFolder()) / "ClonedPicture.jpg").string();
      if (!TrimPicture(picture, crop).SaveAsJPEG(working, CompressQuality)) throw std::runtime_error("Cannot write " + working);
      file = working;
    }
    // The source tag is reworded so that the clone's title no longer carries the marker that
    // PasteImage cuts from titles. The given name is then appended: the title Lake with the name
    // extracted becomes "Lake (extracted)".
    ReplaceAll(title, " (source=http://", " (from: ");
    title += " (" + name + ")";
    SilentRegistryChanges = quiet;
    const std::int32_t clone = ImportFileAsMember(*images, file, title, false, true, 0);
    SilentRegistryChanges = silent;
    // Zero or less means nothing was imported, and the same number means the component already
    // shows that member; in both cases there is nothing to link. After linking, the zoom is reset
    // because the crop has already been cut into the new file and must not be applied twice.
    if (clone > 0 && clone != member) {
      host_->LinkRegistryMember(n, clone, rkImage);
      Unzoom(n);
    }
  } catch (const std::exception& e) {
    SilentRegistryChanges = silent;
    ShowErrorWithException("Cannot clone the picture", &e);
  }
  RemoveFile(working);
}

// Each round asks for a size limit, writes a compressed JPEG to the temp folder, shows it and asks
// whether to replace the member's file. The member is changed only by the Yes answer.
void TElWind::MICompressImageClick() {
  const int n = host_->CurrentComponent;
  if (!FullAccess() || n < 1 || host_->GetType(n) != ctImage) return;
  const std::string working =
      (fs::path(db_.TempFolder()) / ("Korvantis-" + std::to_string(core_->ElementNo) + ".jpg")).string();
  try {
    TRegistry* images = db_.RegistryOfKind(rkImage);
    // Yes and No both end the command. Only mrCancel goes round again, with the preview taken back
    // and the temporary file removed, and asks for another limit.
    for (;;) {
      std::int32_t member = 0;
      const std::string file = ImageFile(n, &member);
      if (file.empty() || !images) {
        ShowInformation("No file has been linked or imported");
        return;
      }
      std::int32_t limit = 0, maximum = 0;
      // Both the suggested limit and the highest one accepted are worked out from the present
      // file's size.
      CompressLimits(SizeOf(file), limit, maximum);
      if (!GetIntValue("Maximum size acceptable (kB):", limit, 1, maximum)) return;
      std::error_code ec;
      CreateDirectories(db_.TempFolder(), ec);
      // The kB of the dialog are thousands of bytes, not 1024: a limit of 250 asks for at most
      // 250000 bytes.
      std::int32_t bytes = limit * 1000, height = 0, width = 0;
      // The JPEG is made first; the member changes only once the user has seen it and agreed.
      if (!CompressPicture(file, working, bytes, height, width)) {
        RemoveFile(working);
        return;
      }
      PreviewPicture(n, working);
      const int answer = AskReplacePicture(file, working);
      if (answer == mrYes) {
        // The date is read before the file is overwritten and put back afterwards, so a compressed
        // picture keeps the date of the original. If it cannot be read, the new file keeps its own
        // date.
        const auto date = fs::last_write_time(file, ec);
        const bool dated = !ec;
        images->OverwriteMemberFile(member, working, false);
        // The path is asked for again, since a JPEG has taken the place of a file that may have
        // had another extension.
        const std::string replaced = host_->MemberFile(rkImage, member);
        if (dated && !replaced.empty()) fs::last_write_time(replaced, date, ec);
      }
      // Runs for every answer: after Yes it shows the new file, otherwise it replaces the preview
      // with the old one.
      host_->ReloadMember(n, rkImage);
      RemoveFile(working);
      if (answer != mrCancel) return;
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot compress the picture", &e);
  }
  RemoveFile(working);
}

// Notes a sent mail in the element's comment. It catches its own exceptions, so a comment that
// cannot be stored is not reported by MISendPictureClick as a picture that was not sent.
void TElWind::AddMailComment(const std::string& to, const std::string& subject, const std::string& text) {
  try {
    if (core_->ElementNo == 0) return;
    db_.AddComment(core_->ElementNo, MailCommentText(FormatDateTime("mmm dd, yyyy, hh:nn", Now()), to, subject, text));
  } catch (const std::exception& e) {
    ShowErrorWithException("Error adding forward comment", &e);
  }
}

// Mails the current picture: optionally crop it to a temporary JPEG, ask for a size limit,
// compress or copy it into an attachment, guess the address from the element's text and let the
// user confirm it. The registry's file itself is only read.
void TElWind::MISendPictureClick() {
  const int n = host_->CurrentComponent;
  if (n < 1 || host_->GetType(n) != ctImage) return;
  std::string zoomed, attachment;
  try {
    std::int32_t member = 0;
    std::string file = RequireImageFile(n, member);
    if (file.empty()) return;
    if (!IsReadablePicture(file, "Cannot send the picture")) return;
    TRegistry* images = db_.RegistryOfKind(rkImage);
    std::error_code ec;
    CreateDirectories(db_.TempFolder(), ec);
    const TCropEdges crop = CropFromBytes(host_->ComponentData().GetImageScaling(n));
    if (HasCrop(crop)) {
      // Cancel gives up the mail, Yes sends the cropped part, and No sends the whole picture in
      // spite of the crop.
      const int answer = AskYesNoCancel("Send only the visible portion of the picture?");
      if (answer == mrCancel) return;
      if (answer == mrYes) {
        TPicture picture;
        if (!picture.Load(file)) {
          ShowError("Cannot send the picture\r\nThe file is not a picture that can be read:\r\n" + file);
          return;
        }
        zoomed = (fs::path(db_.TempFolder()) / "ZoomedPicture.jpg").string();
        if (!TrimPicture(picture, crop).SaveAsJPEG(zoomed, CompressQuality))
          throw std::runtime_error("Cannot write " + zoomed);
        file = zoomed;
      }
    }
    // Taken after the crop, so the limit offered and the sizes quoted in the mail refer to what is
    // really sent, not to the registry's file.
    const std::int64_t oldSize = SizeOf(file);
    // The present size in kB is both the default and the maximum: 2345678 bytes give 2345. A file
    // under 1000 bytes would give 0, below the dialog's lowest value, so it is raised to 1.
    std::int32_t limit = std::int32_t(std::max<std::int64_t>(1, oldSize / 1000));
    const std::int32_t maximum = limit;
    if (!GetIntValue("Maximum size of file to send (kB):", limit, 1, maximum)) {
      RemoveFile(zoomed);
      return;
    }
    attachment = (fs::path(db_.TempFolder()) / ("Korvantis-" + std::to_string(core_->ElementNo) + ".jpg")).string();
    // Compression starts only when the limit is more than a tenth below the size, which avoids a
    // loss of quality for a small gain. For 1000000 bytes the left side is 900000: a limit of 950
    // kB copies the file as it is, a limit of 800 kB compresses it.
    if (oldSize * 0.9 > limit * 1000.0) {
      std::int32_t bytes = limit * 1000, height = 0, width = 0;
      if (!CompressPicture(file, attachment, bytes, height, width)) throw std::runtime_error("Cannot compress " + file);
    } else {
      // A file that is only copied keeps its format, so the attachment takes the extension of the
      // file and not the .jpg set above.
      attachment = (fs::path(db_.TempFolder()) / ("Korvantis-" + std::to_string(core_->ElementNo) +
                                                  fs::path(file).extension().string()))
                       .string();
      if (!CopyFileTo(file, attachment)) throw std::runtime_error("Cannot copy " + file);
    }
    std::string name;
    std::int32_t p = member;
    images->GetMemberText(p, name);
    TPictureMail mail;
    mail.memberName = name;
    mail.sender = CollectionSettings.MailUser;
    mail.oldSize = oldSize;
    mail.newSize = SizeOf(attachment);
    mail.now = FormatDateTime("dddddd, tt", Now());
    mail.fileDate = FileDateText(file);
    mail.collection = db_.CollectionName;
    mail.software = ShellServices().ProgramVersionTitle();
    const std::string subject = "Picture from Korvantis: " + ElementCaption(core_->ElementNo);
    const std::string body = PictureMailBody(mail);
    // The first text, rich text or page of the element names the addressee, or its mail headers do.
    std::string text, html;
    // This n is a component number of its own and hides the picture's. The search ends at the
    // first textual component even when that one is empty, so a later text is not tried.
    for (int n = 1; n <= host_->ComponentCount(); ++n) {
      const std::uint8_t type = host_->GetType(n);
      if (type != ctText && type != ctRTF && type != ctHTML) continue;
      text = host_->GetComponentText(n);
      const std::int32_t page = host_->ComponentData().GetTextItem(n);
      if (type == ctHTML && page > 0 && db_.TextRegistry) html = db_.TextRegistry->ReadHTMLPage(page);
      break;
    }
    std::string address = GetReferenceEMail(text, html);
    // The address found is only a suggestion in the prompt. If the prompt is declined nothing is
    // sent, and the comment is written only after SendFile has reported success.
    if (MessageSink().InputQuery("Sending mail", "Address:", address) &&
        SendFile(CollectionSettings.MailUser, address, subject, attachment, body))
      AddMailComment(address, subject, body);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot send the picture", &e);
  }
  // Reached after success and after an exception alike. The returns above leave either before a
  // temporary file exists or after removing it themselves, and any return added later must do the
  // same.
  RemoveFile(zoomed);
  RemoveFile(attachment);
}

// CurrentComponent needs no test here, because ImageFile answers with an empty name for anything
// but an image; the command then does nothing. The box is opened only when the picture has been
// stored and the hook is set.
void TElWind::MIUseAsAboutBoxClick() {
  const std::string file = ImageFile(host_->CurrentComponent);
  if (file.empty() || !IsReadablePicture(file, "Cannot use the picture")) return;
  if (SetProgramPicture(file, ppAbout) && OnShowAboutBox) OnShowAboutBox();
}

void TElWind::MIUseOnDesktopClick() {
  const std::string file = ImageFile(host_->CurrentComponent);
  if (!file.empty() && IsReadablePicture(file, "Cannot use the picture") && SetProgramPicture(file, ppBackground) && OnShowBackground) OnShowBackground();
}

// Writes the current picture, cropped as it is shown, to a bitmap in the temp folder and hands its
// path to the desktop. Unlike the other temporary files here, this one is not removed afterwards,
// since the desktop is given only the path.
void TElWind::WindowsDesktop1Click() {
  const int n = host_->CurrentComponent;
  std::string file = ImageFile(n);
  if (file.empty()) return;
  // From here to the end the cursor and the painting lock are held, and they are released only
  // after the try block. Leaving this method early would keep the wait cursor and a locked window.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The result tells whether this call changed the lock, so a lock taken by somebody else is not
  // released below.
  const bool changed = LockWindowPainting(true);
  std::string shown;
  try {
    TPicture picture;
    if (!picture.Load(file)) {
      ShowError("Cannot set the desktop picture\r\nThe file is not a picture that can be read:\r\n" + file);
    } else {
      const TCropEdges crop = CropFromBytes(host_->ComponentData().GetImageScaling(n));
      std::error_code ec;
      CreateDirectories(db_.TempFolder(), ec);
      // A copy in the user's picture folder would outlive the collection's temp folder.
      shown = (fs::path(db_.TempFolder()) / "WindowsDesktopPicture.bmp").string();
      // The desktop knows nothing of the component's crop, so the crop is applied to the pixels
      // before saving.
      if (!(HasCrop(crop) ? TrimPicture(picture, crop) : picture).SaveAs(shown, "BMP"))
        throw std::runtime_error("Cannot write " + shown);
      // An installed SetDesktopWallpaper takes precedence; the portal is the fallback when none is
      // set.
      const auto setter = SetDesktopWallpaper ? SetDesktopWallpaper : PortalWallpaper;
      if (!setter(shown)) ShowError("Cannot set the desktop picture: this desktop offers no way to set it");
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot set the desktop picture", &e);
  }
  if (changed) LockWindowPainting(false);
  QApplication::restoreOverrideCursor();
}

// ---- pasting ----

void TElWind::PasteImage(int compNo) {
  // Saves the clipboard picture as a temporary JPEG and then takes one of two ways: into the page
  // being edited, through PasteImageToHTML, or into an image component, through
  // PasteImageToElement. The file is declared outside the try block so that the last line can
  // remove it after an exception too.
  std::string file;
  try {
    const QImage image = QApplication::clipboard()->image();
    if (image.isNull() || !FullAccess()) return;
    std::error_code ec;
    CreateDirectories(db_.TempFolder(), ec);
    // The name joins the element with the next component number: element 57 with three components
    // gives pasted-57-4.jpg.
    file = (fs::path(db_.TempFolder()) / ("pasted-" + std::to_string(core_->ElementNo) + "-" +
                                          std::to_string(host_->ComponentCount() + 1) + ".jpg"))
               .string();
    // Written through the file layer: a collection whose writing stopped gets no file, and a file cut short
    // by a full disk is taken away again.
    QByteArray jpeg;
    QBuffer encoded(&jpeg);
    encoded.open(QIODevice::WriteOnly);
    // JPEG stores no transparency, so the alpha channel is dropped first. Encoding goes to memory,
    // which means that a failure here leaves no file behind.
    if (!image.convertToFormat(QImage::Format_RGB32).save(&encoded, "JPG", CompressQuality))
      throw std::runtime_error("Cannot write " + file);
    try {
      WriteFileData(file, std::string_view(jpeg.constData(), std::size_t(jpeg.size())));
    } catch (...) {
      // The bypass lasts for this block only and lets the removal through even while writing is
      // stopped. The name is cleared because the cleanup is done, and the rethrow takes the error
      // to the handler that shows it.
      const TWriteGateBypass takeBack;
      RemovePath(file, ec);
      file.clear();
      throw;
    }
    const int current = host_->CurrentComponent;
    // Asked only for a page in component state 0, the state InsertImageLink also sets before it
    // pastes into a page. Yes goes on to an image component, No puts the picture into the page,
    // Cancel drops it.
    if (current >= 1 && host_->GetType(current) == ctHTML && host_->ComponentData().GetComponentState(current) == 0) {
      const int answer = AskYesNoCancel("Do you want to create an image component?");
      if (answer == mrCancel) {
        RemoveFile(file);
        return;
      }
      if (answer == mrNo) {
        PasteImageToHTML(current, file);
        RemoveFile(file);
        return;
      }
    }
    const double ratio = ClampSizeRatio(image.width(), ScrollBox1->width());
    std::string title;
    bool created = false;
    // The picture template is offered first there; Cancel gives up the paste.
    const int target = host_->AskHowToAddData(compNo, ctImage, ratio, title, created);
    if (target == 0) {
      RemoveFile(file);
      return;
    }
    std::string source;
    // The source tag is cut off, so that only the plain title becomes the name of the picture in
    // the registry.
    CutTaggedText(title, source, " (source=http://", false, false, "", ")");
    PasteImageToElement(target, file, created, title);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error pasting image", &e);
  }
  RemoveFile(file);
}

// Puts the file into an image component, offers to rename the new member and refreshes the
// display. Exceptions end here, so PasteImage always reaches its own cleanup; removing the file a
// second time there does no harm.
void TElWind::PasteImageToElement(int compNo, const std::string& file, bool newComponent, const std::string& title) {
  try {
    // The element leaves editing and the component its zoom before the picture changes under them.
    core_->SetElementMode(emDisplay);
    Unzoom(compNo);
    ImportImageFile(compNo, file, title);
    RemoveFile(file);
    const std::int32_t member = host_->ComponentData().GetImageMember(compNo);
    if (TRegistry* images = db_.RegistryOfKind(rkImage); images && member > 0) images->AskRenameMember(member, false);
    // A component that was just added needs the whole element reloaded to appear, while an
    // existing one only needs its picture refreshed.
    if (newComponent) {
      host_->SetCurrentComponent(compNo);
      core_->ReloadElement();
    } else {
      host_->ReloadMember(compNo, rkImage);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error pasting image to element", &e);
  }
}

// Imports quietly and links the result to the component. The stretch mode is set only when the
// member really changes, so pasting the same picture again keeps the user's setting. The file is
// not removed here; that is up to the callers.
void TElWind::ImportImageFile(int compNo, const std::string& file, const std::string& title) {
  if (host_->GetType(compNo) != ctImage) {
    ShowInternalError("ImportImageFile called on non-image component");
    return;
  }
  const std::int32_t member = ImportQuietly(rkImage, file, title, true);
  if (member > 0 && member != host_->ComponentData().GetImageMember(compNo)) {
    host_->LinkRegistryMember(compNo, member, rkImage);
    host_->ComponentData().SetStretch(compNo, 2);
  }
}

// Places a picture file in the element and returns the component's number, or 0 when no component
// could be added. The rectangle counts only for a new component. On success the file is removed,
// so callers must pass one they can give up.
int TElWind::AddImageFromFile(const std::string& file, const std::string& title, int left, int top, int width,
                              int height) {
  TComponentData& data = host_->ComponentData();
  int n = 0;
  // The first image component that has no member yet is filled before a new one is added.
  for (int i = 1; i <= host_->ComponentCount() && n == 0; ++i)
    if (host_->GetType(i) == ctImage && data.GetImageMember(i) == 0) n = i;
  if (n == 0) {
    if (!host_->AddComponentRecord(left, top, width, height, ctImage)) return 0;
    // The new record is the last one, so its number equals the new count: with three components
    // before, it is 4.
    n = host_->ComponentCount();
    core_->SetModifyStatus(msTemplateLook);
  }
  ImportImageFile(n, file, title);
  RemoveFile(file);
  data.SetStretch(n, 2);
  data.SetComponentState(n, 1);
  return n;
}

// Copies the picture into the page's own "_files" folder and pastes an img tag at the selection. A
// component that still holds plain text is first turned into a page, because only a page file has
// a folder to put pictures in.
void TElWind::PasteImageToHTML(int compNo, const std::string& file) {
  try {
    // What is copied into the page is exported with it: only a picture. Refused before the component's
    // text becomes a page.
    if (!IsPictureFile(file)) throw std::runtime_error("The file is not a picture that can be read: " + file);
    // The control is made anew by each reload.
    const auto web = [&] { return qobject_cast<TWeb*>(host_->Control(compNo)); };
    if (!web() || !web()->WaitForDocument()) return;
    int start = 0, scrollTop = 0, length = 0;
    // The selection is read before anything is pasted, since each reload replaces the control and
    // loses it.
    host_->GetHTMLSelection(compNo, start, scrollTop, length);
    TComponentData& data = host_->ComponentData();
    // Empty unless the component's text member is stored as HTML. It is asked once to see whether
    // a page exists and again after the first reload to see whether one was made.
    const auto htmlFile = [&] {
      const std::int32_t member = data.GetTextItem(compNo);
      return member > 0 && db_.TextRegistry && db_.TextRegistry->GetMemberFormat(member) == tfHTML
                 ? host_->MemberFile(rkText, member)
                 : std::string();
    };
    // The page is edited where it was: the reloaded control comes back in its state and selection.
    const int state = data.GetComponentState(compNo);
    // Saving comes first, because the reload shows what is stored and would otherwise drop the
    // markup just pasted. The state is restored before the selection, so the selection is set on
    // the control as it finally stands.
    const auto reload = [&] {
      host_->SaveEditors();
      core_->ReloadElement();
      if (host_->ComponentData().GetComponentState(compNo) != state) host_->SetComponentState(compNo, state);
      host_->RestoreHTMLSelection(compNo, start, scrollTop, length);
    };
    std::string page = htmlFile();
    if (page.empty()) {
      // The text becomes a page first: an empty one gets a caption above the picture.
      const std::string text = host_->GetComponentText(compNo);
      // Text made only of spaces and line breaks counts as empty. Real text just gets a marked
      // break, and pasting markup is what makes the saved text a page.
      if (text.find_first_not_of(" \r\n") != std::string::npos) {
        web()->PasteHTML("<br KorvantisImage>");
      } else {
        // A number is drawn so that captions tend to differ. The selection moves past the caption:
        // "#Image4821:" has 11 characters, so start grows by 11 and the picture lands after it.
        const std::string caption = "#Image" + std::to_string(Random(10000)) + ":";
        web()->PasteHTML("<br KorvantisImage>" + caption + "<br KorvantisImage>");
        start += int(caption.size());
      }
      reload();
      page = htmlFile();
      // After the reload both the file and the control are new, so both are tested again, and the
      // fresh document must have loaded before anything can be pasted into it.
      if (page.empty() || !web() || !web()->WaitForDocument()) throw std::runtime_error("The text did not become a page");
    }
    // The folder lies beside the page and carries its name: for 12.htm it is 12_files.
    const fs::path folder = fs::path(page).parent_path() / (fs::path(page).stem().string() + "_files");
    std::error_code ec;
    CreateDirectories(folder.string(), ec);
    const std::string name = FreeNumberedName(folder.string(), ".jpg");
    if (name.empty()) throw std::runtime_error("No free picture name in " + folder.string());
    if (!CopyFileTo(file, (folder / name).string())) throw std::runtime_error("Cannot copy the picture");
    // The address is relative to the page, so the page and its folder can move together. web() is
    // not tested here because nothing since the last test reloads the element.
    web()->PasteHTML("<img src=\"" + EscapeHTML(fs::path(page).stem().string() + "_files/" + name) + "\">");
    // This second reload saves the page with the tag in it. The control is fetched anew for the
    // focus, as the one pasted into is gone.
    reload();
    if (TWeb* shown = web()) shown->SetFocus();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error pasting image to HTML", &e);
  }
}

// ---- the background picture ----

void TElWind::SetBackgroundImage(std::int32_t oldMember, std::int32_t newMember) {
  // Changes the element's background and keeps the registry's record of users in step. Zero on
  // either side means no picture. The caller must pass the present background as oldMember,
  // because it is not read here. Removing comes before adding, so if 12 is replaced by 12 the
  // element still ends up as its user.
  try {
    TRegistry* images = db_.RegistryOfKind(rkImage);
    if (!images || core_->ElementNo == 0) return;
    if (oldMember > 0) images->RemoveUser(oldMember, core_->ElementNo);
    if (newMember > 0) images->AddUser(newMember, core_->ElementNo);
    host_->ComponentData().Parameters.BackgroundImage = newMember;
    core_->SetModifyStatus(msParameters);
    LoadBackgroundImage();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot set background image", &e);
  }
}

// Errors are caught here, so a picture that cannot be shown does not undo the parameter change its
// callers have already made.
void TElWind::LoadBackgroundImage() {
  try {
    host_->UpdateBackground();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot load background image", &e);
  }
}

void TElWind::MIImportBackgroundClick() {
  if (!FullAccess() || core_->ElementNo == 0) return;
  TRegistry* images = db_.RegistryOfKind(rkImage);
  if (!images) return;
  const std::int32_t member = DownloadFile(*images, false, false);
  if (member > 0) SetBackgroundImage(host_->ComponentData().Parameters.BackgroundImage, member);
}

// Only opens the registry window. The choice comes back later through the SetBackgroundImage hook
// that InstallPictureLinks sets, which needs the old member; that is why the present background is
// passed along.
void TElWind::MILinkBackgroundClick() {
  if (!FullAccess() || core_->ElementNo == 0) return;
  if (OpenRegistryWindow(rkImage, 0, nullptr))
    RegistryWindow(rkImage)->OpenForLink(ltBackground, this, host_->ComponentData().Parameters.BackgroundImage, 0,
                                         ElementNo());
}

// The component's number travels with the request as a single byte and comes back to
// InsertImageLink with the chosen member.
void TElWind::MILinkImageClick() {
  const int n = host_->CurrentComponent;
  if (!FullAccess() || host_->GetType(n) != ctHTML) return;
  if (OpenRegistryWindow(rkImage, 0, nullptr))
    RegistryWindow(rkImage)->OpenForLink(ltImageLink, this, 0, std::uint8_t(n), ElementNo());
}

void TElWind::MIInsertRegistryScriptLinkClick() {
  const int n = host_->CurrentComponent;
  if (!FullAccess() || host_->GetType(n) != ctHTML) return;
  if (OpenRegistryWindow(rkScript, 0, nullptr))
    RegistryWindow(rkScript)->OpenForLink(ltScriptLink, this, 0, std::uint8_t(n), ElementNo());
}

// Links a registry picture into a page without copying it. A mark is pasted at the caret and
// saved, then found in the stored page and replaced by the img tag, so the stored markup shows the
// exact place.
void TElWind::InsertImageLink(int compNo, std::int32_t imageMember) {
  static const std::string placeholder = "<b>KorvantisInsertHTMLImageLink</b>";
  try {
    TRegistry* images = db_.RegistryOfKind(rkImage);
    // Everything is tested again, because the call comes from the registry window, some time after
    // the menu command made its own checks.
    if (!FullAccess() || host_->GetType(compNo) != ctHTML || !images || !db_.TextRegistry || imageMember <= 0) return;
    const std::string picture = host_->MemberFile(rkImage, imageMember);
    if (picture.empty()) {
      ShowInformation("No file has been linked or imported");
      return;
    }
    // The page must be in state 0 before the paste, and the control is fetched only after this
    // change, in case the change replaced it.
    if (host_->ComponentData().GetComponentState(compNo) != 0) host_->SetComponentState(compNo, 0);
    auto* web = qobject_cast<TWeb*>(host_->Control(compNo));
    if (!web || !web->WaitForDocument()) return;
    web->PasteHTML(placeholder);
    host_->SaveEditors();
    // The page is written with the mark in it; the mark becomes the picture, addressed from the page's slot.
    const std::int32_t text = host_->ComponentData().GetTextItem(compNo);
    std::string page = text > 0 ? db_.TextRegistry->ReadHTMLPage(text) : std::string();
    // The search is literal, so the page must keep the mark exactly as it was pasted. If it does
    // not, the command stops instead of putting the link in a wrong place.
    const std::size_t at = page.find(placeholder);
    if (at == std::string::npos) throw std::runtime_error("The page did not keep the link's place");
    // A slot path has no extension, so the one of the picture's real file is added. Backslashes
    // become slashes for the address: a\b with .png ends as a/b.png.
    const std::string source = GetRelativeSlotPath(db_.TextRegistry->GetFilespaceSlot(text),
                                                   images->GetFilespaceSlot(imageMember)) +
                               fs::path(picture).extension().string();
    std::string path;
    for (char c : source) path += c == '\\' ? '/' : c;
    page.replace(at, placeholder.size(), "<img src=\"" + EscapeHTML(path) + "\">");
    // The page is written straight to the registry, so the control still shows the mark until the
    // reload below.
    db_.TextRegistry->WriteHTMLFile(page, text);
    host_->ReloadMember(compNo, rkText);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error inserting image link", &e);
  }
}

// Connects the registry windows with the element window and the contents window through hooks.
// Each hook tests its window when it is called and not now, so installing does not require the
// windows to exist.
void InstallPictureLinks() {
  RegistryFormLinks().InsertImageLink = [](int component, std::int32_t member) {
    if (ElWind) ElWind->InsertImageLink(component, member);
  };
  RegistryFormLinks().SetBackgroundImage = [](std::int32_t oldMember, std::int32_t member) {
    if (ElWind) ElWind->SetBackgroundImage(oldMember, member);
  };
  // The category editor's root and hook are picked in the contents window.
  RegistryFormLinks().PickBranch = [](QObject* editor, int code, std::int32_t current) {
    // Needs an open collection, as the contents window is made for it. The window is opened and
    // brought to the front before picking starts in it.
    if (!ElWind || !CollectionExists()) return;
    ElWind->OpenContents(false);
    TContentsWindow& contents = EnsureContentsWindow(TheCollection());
    contents.activateWindow();
    contents.StartPicking(code, editor, 0, code, current);
  };
  RegistryFormLinks().EndBranchPicking = [](QObject* editor) {
    TContentsWindow* contents = ContentsWindow();
    // Picking is ended only by the editor that began it; another editor that closes leaves it
    // running.
    if (contents && contents->Pick.Picking() && contents->Pick.Caller == static_cast<void*>(editor))
      contents->EndPicking();
  };
  // One handler serves both modes, and pick.Mode tells SetBranch whether the root or the hook was
  // picked.
  for (int mode : {PickMode::CategoryRoot, PickMode::CategoryHook})
    TContentsWindow::SetPickHandler(mode, [](QObject* caller, const TPickState& pick, std::int32_t picked) {
      // Only the editor of the open category registry window takes the branch.
      TRegistryForm* form = RegistryWindow(rkCategory);
      // The caller is only compared by address and never used, so an editor that has closed in the
      // meantime simply does not match. A pick of 0 is ignored as well.
      if (form && form->CategoryEditor && static_cast<QObject*>(form->CategoryEditor) == caller && picked > 0)
        form->CategoryEditor->SetBranch(picked, pick.Mode);
    });
}

// Accepts the styles 0 to 3 that CreateBackgroundMenu offers; a higher number is ignored before it
// can reach the element's parameters.
void TElWind::SetBackgroundStyle(std::uint8_t style) {
  if (!FullAccess() || core_->ElementNo == 0 || style > 3) return;
  host_->ComponentData().Parameters.BackgroundStyle = style;
  core_->SetModifyStatus(msParameters);
  LoadBackgroundImage();
}

void TElWind::MIBckgDeleteClick() {
  if (!FullAccess() || core_->ElementNo == 0) return;
  SetBackgroundImage(host_->ComponentData().Parameters.BackgroundImage, 0);
}

void TElWind::CreatePictureMenuItems(QMenu* image) {
  auto item = [this](auto&&... args) { return AddMenuItem(this, args...); };
  QMenu* use = AddSubmenu(image, "Use1", tr("Us&e"));
  use->menuAction()->setObjectName("Use1");
  use->menuAction()->setStatusTip(tr("Use the image in Korvantis"));
  item(use, "MIUseAsAboutBox", tr("&About box"), tr("Use the image in the About Box picture"),
       [this] { MIUseAsAboutBoxClick(); });
  item(use, "MIUseOnDesktop", tr("Korvantis &background"), tr("Use the image as the Korvantis background"),
       [this] { MIUseOnDesktopClick(); });
  item(use, "WindowsDesktop1", tr("&Desktop"), tr("Use the image as the desktop picture"),
       [this] { WindowsDesktop1Click(); });
  item(image, "MISendPicture", tr("Sen&d..."), tr("Send scaled picture via e-mail"), [this] { MISendPictureClick(); });
  QMenu* convert = AddSubmenu(image, "Convert2", tr("Con&vert"));
  convert->menuAction()->setObjectName("Convert2");
  // Object name, caption and format number. The number is what ConvertImage receives, so it must
  // match the registry's numbering of image formats.
  const struct { const char* name; const char* text; std::uint8_t format; } formats[] = {
      {"MIConvertToJPG", "&JPEG", 2}, {"MIConvertToGIF", "&GIF", 1}, {"MIConvertToPng", "&PNG", 5},
      {"MIConverttoBMP", "&BMP", 0}};
  // The hint skips the first character of the caption, so "&JPEG" reads as JPEG there; a caption
  // added to this table must begin with the ampersand. The format is captured by value because f
  // is gone when the item is clicked.
  for (const auto& f : formats)
    item(convert, f.name, tr(f.text), tr("Convert the picture to %1 format").arg(f.text + 1),
         [this, format = f.format] { ConvertImage(host_->CurrentComponent, format, true); });
  // This menu goes into ElementMenu and not into the picture menu passed in, so ElementMenu must
  // exist by now.
  CreateBackgroundMenu();
}

void TElWind::CreateBackgroundMenu() {
  auto item = [this](auto&&... args) { return AddMenuItem(this, args...); };
  QMenu* background = AddSubmenu(ElementMenu, "MIBackground", tr("Bac&kground"));
  background->menuAction()->setObjectName("MIBackground");
  item(background, "MIImportBackground", tr("&Import picture..."), tr("Import a picture as the element's background"),
       [this] { MIImportBackgroundClick(); });
  item(background, "MILinkBackground", tr("&Link picture..."), tr("Choose the background picture in the image registry"),
       [this] { MILinkBackgroundClick(); });
  QMenu* arrangement = AddSubmenu(background, "MIBckgArrangement", tr("&Arrangement"));
  // The numbers are stored in the element's parameters and must keep their meaning. A new style
  // also needs the upper bound in SetBackgroundStyle raised.
  const struct { const char* name; const char* text; std::uint8_t style; } styles[] = {
      {"MIBckgTile", "&Tile", 0}, {"MIBckgCenter", "&Centre", 1}, {"MIBckgTopLeft", "Top-&left", 2},
      {"MIBckgStretch", "&Stretch", 3}};
  for (const auto& s : styles)
    item(arrangement, s.name, tr(s.text), tr("Arrange the background picture"),
         [this, style = s.style] { SetBackgroundStyle(style); })->setCheckable(true);
  // The table is captured by value, as the handler outlives this method. The check marks are set
  // from the element each time the menu opens, because clicking a checkable item only toggles that
  // item. The actions are found by object name, so the names must stay unique in the window.
  connect(arrangement, &QMenu::aboutToShow, this, [this, styles] {
    for (const auto& s : styles)
      findChild<QAction*>(s.name)->setChecked(host_->ComponentData().Parameters.BackgroundStyle == s.style);
  });
  item(background, "MIBckgDelete", tr("&Delete"), tr("Remove the element's background picture"),
       [this] { MIBckgDeleteClick(); });
  connect(background, &QMenu::aboutToShow, this, [this] {
    // Delete depends only on a picture being there; MIBckgDeleteClick tests the access level
    // itself.
    findChild<QAction*>("MIBckgDelete")->setEnabled(host_->ComponentData().Parameters.BackgroundImage > 0);
    const bool full = FullAccess() && core_->ElementNo != 0;
    findChild<QAction*>("MIImportBackground")->setEnabled(full);
    findChild<QAction*>("MILinkBackground")->setEnabled(full && db_.RegistryOfKind(rkImage) != nullptr);
  });
}

// ---------------------------------------------------------------------------------------------
// the picture extract and picture templates

bool TElWind::ExportImageFile(int compNo, std::uint8_t format, const std::string& target) {
  // Writes a converted copy of the component's picture and leaves the member as it is. The file
  // type follows from the name in target; format serves only the error message, so the two must
  // agree.
  if (CurrentAccessLevel() != alFullAccess || host_->GetType(compNo) != ctImage) return false;
  std::int32_t member = 0;
  const std::string source = RequireImageFile(compNo, member);
  if (source.empty()) return false;
  try {
    if (!ConvertImageFile(source, target)) throw std::runtime_error("The picture cannot be converted");
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error exporting image file to " + FormatName(format) + "\r\n" + target, &e);
  }
  return false;
}

// Starts an extract: the whole picture is saved as a temporary bitmap, the element is duplicated,
// and the copy gets a picture of its own on which the user zooms in. FinishImageExtract later
// marks the chosen part on the source, DropImageExtract gives the extract up.
void TElWind::ExtractImagePortion() {
  const int n = host_->CurrentComponent;
  if (CurrentAccessLevel() != alFullAccess || n < 1 || host_->GetType(n) != ctImage) return;
  std::error_code ec;
  CreateDirectories(db_.TempFolder(), ec);
  const std::string file = (fs::path(db_.TempFolder()) / "ImageExtract.bmp").string();
  if (!ExportImageFile(n, 0, file)) {
    ShowError("Cannot extract portions of this picture.\r\nTry reducing its size beforehand");
    return;
  }
  // The copy is shown next; a zoom left on the source would give the extract up on the way.
  ResetZoomPoints();
  // Recorded before the duplication, because afterwards ElementNo may be the copy's. If no copy is
  // made, the record and the file are dropped again.
  extract_ = {n, core_->ElementNo, file};
  if (MIDuplicateClick() == 0) {
    RemoveFile(file);
    extract_ = {};
    return;
  }
  // CloneImage and zooming work on the current component, so it is set to the same number in the
  // copy. The clone has to come before the zoom, so that the copy no longer shares the source's
  // member.
  host_->SetCurrentComponent(n);
  CloneImage("extracted", true);
  StartZoom();
}

// Acts only while a zoom is on and an extract is pending. With the record cleared, a later
// FinishImageExtract returns at once.
void TElWind::DropImageExtract() {
  if (ZoomedImage == 0 || extract_.source == 0) return;
  RemoveFile(extract_.file);
  extract_ = {};
}

void TElWind::FinishImageExtract() {
  // The record is copied and cleared before anything else, so whatever the navigation below sets
  // off finds no extract pending.
  const TImageExtract x = extract_;
  extract_ = {};
  if (x.source == 0 || !IsExistingFile(x.file)) return;
  try {
    // The part the user kept of the copy, as its crop stored it.
    const double l = x.left, t = x.top, r = x.right, b = x.bottom;
    GoToElement(x.element);
    // The user may have changed the collection since the extract began, so both the element
    // reached and the component's type are tested before the picture is replaced.
    if (core_->ElementNo != x.element || host_->GetType(x.source) != ctImage) throw std::runtime_error("The source picture is gone");
    TPicture picture;
    if (!picture.Load(x.file)) throw std::runtime_error("The extract file cannot be read");
    const int w = picture.Width(), h = picture.Height();
    // The stored edges are percentages of the picture. For 800 by 600 with left 10, right 60, top
    // 25 and bottom 75, left is 80 and top 150; the width is 480 - 80 = 400 and the height 450 -
    // 150 = 300.
    const int left = int(std::nearbyint(l / 100 * w)), top = int(std::nearbyint(t / 100 * h));
    const int width = int(std::nearbyint(w * r / 100)) - left, height = int(std::nearbyint(h * b / 100)) - top;
    // The height is passed before the width.
    DrawSelectionFrame(picture, left, top, height, width);
    // The framed picture overwrites the extract file. A result under 10 bytes counts as not
    // written; otherwise ConvertImageFileTo offers it as the source's new picture.
    if (!picture.SaveAs(x.file, "BMP") || SizeOf(x.file) < 10)
      ShowError("Cannot mark extracted portion of the picture");
    else
      ConvertImageFileTo(x.source, 2, x.file);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot mark extracted portion of the picture", &e);
  }
  RemoveFile(x.file);
}

// Replaces the component's picture with the one in file, converted to format, after asking the
// user. ConvertImage works on the member's own file; here the new picture comes from outside, and
// file remains the caller's to remove.
bool TElWind::ConvertImageFileTo(int compNo, std::uint8_t format, const std::string& file) {
  if (CurrentAccessLevel() != alFullAccess || host_->GetType(compNo) != ctImage) return false;
  std::int32_t member = 0;
  const std::string current = RequireImageFile(compNo, member);
  TRegistry* images = db_.RegistryOfKind(rkImage);
  if (current.empty() || !images) return false;
  const std::string name = FormatName(format);
  // converted is a scratch file beside the given one, such as ImageExtract.png for
  // ImageExtract.bmp. target is the path of the member's file with the new extension.
  std::string converted = fs::path(file).replace_extension(SlotFileExtension(rkImage, format)).string();
  const std::string target = fs::path(current).replace_extension(SlotFileExtension(rkImage, format)).string();
  const bool separate = UpperCaseAscii(converted) != UpperCaseAscii(file);
  try {
    if (UpperCaseAscii(target) == UpperCaseAscii(file)) return true;
    // A picture linked from outside the collection stays the user's own file.
    if (images->IsLinkMember(member)) {
      ShowError("Error converting image file to " + name + "\r\n" + current +
                "\r\nThe picture is linked from outside the collection");
      return false;
    }
    if (separate && !ConvertImageFile(file, converted)) {
      RemoveFile(converted);
      converted = file;
    }
    PreviewPicture(compNo, converted);
    const int answer = AskYesNoCancel("Replace picture with a " + name + " image?\r\nCurrent size: " +
                                      SizeToText(double(SizeOf(current))) + "\r\nNew size: " +
                                      SizeToText(double(SizeOf(converted))) + "\r\nCurrent File: " +
                                      images->GetMemberCaption(member));
    if (answer != mrYes) {
      // When no separate file was made, converted is the caller's file itself and is left alone.
      if (converted != file) RemoveFile(converted);
      host_->ReloadMember(compNo, rkImage);
      return false;
    }
    // The new picture is written beside the old one first; the old file goes only once it is there.
    const std::string staged = target + ".new";
    std::error_code ec;
    CopyFileOver(converted, staged, ec);
    if (ec) throw std::runtime_error("Cannot write " + target + ": " + ec.message());
    // With an unchanged name the old file is left for the rename to replace; only a file with
    // another extension is removed here.
    if (UpperCaseAscii(target) != UpperCaseAscii(current)) RemoveFile(current);
    RenamePath(staged, target, ec);
    if (ec) throw std::runtime_error("Cannot write " + target + ": " + ec.message());
    if (converted != file) RemoveFile(converted);
    images->SetMemberFormat(member, format);
    host_->ReloadMember(compNo, rkImage);
    return true;
  } catch (const std::exception& e) {
    if (converted != file) RemoveFile(converted);
    ShowErrorWithException("Error converting image file to " + name + "\r\n" + file, &e);
  }
  return false;
}

// Looks for a picture variant of the given template and asks whether to use it. templ changes only
// when the result is mrYes. mrNo stands both for a refusal and for finding nothing to offer.
int TElWind::AskPictureTemplate(std::int32_t element, std::int32_t& templ, bool checkImage) {
  if (element != core_->ElementNo || (checkImage && !HasImage(false))) return mrNo;
  TRegistry* templates = db_.TemplateRegistry.get();
  if (!templates) return mrNo;
  std::string name = "Article";
  if (templ != 0) {
    std::int32_t p = templ;
    templates->GetMemberText(p, name);
  }
  // A template that already is a picture template has no further variant.
  if (name.find(" Picture") != std::string::npos) return mrNo;
  std::int32_t found = 0;
  std::string foundName;
  // For Article the names tried are "Article Picture" and then "ArticleP"; the first one that
  // exists wins.
  for (const std::string& candidate : {name + " Picture", name + "P"}) {
    std::int32_t position = 0;
    std::string held;
    if (templates->FindMemberPosition(candidate, position) && position > 0) {
      std::int32_t q = position;
      templates->GetMemberText(q, held);
    }
    // The index finds the nearest name; only the name itself counts.
    if (position > 0 && UpperCaseAscii(held) == UpperCaseAscii(candidate)) {
      found = position;
      foundName = candidate;
      break;
    }
  }
  if (found == 0) return mrNo;
  // Inserting pictures into a set of elements takes the picture template without asking each time.
  if (SubsetOperation.Running && SubsetOperation.Operation == SubsetOp::InsertPicture) {
    templ = found;
    return mrYes;
  }
  const int answer = AskYesNoCancel("Do you want to use a picture template?\r\nTemplate: " + foundName);
  if (answer == mrYes) templ = found;
  return answer;
}

// Applies the element's template and, if the user agrees, moves the element to its picture
// variant. The template comes from the element itself or else from its category; without either
// nothing is asked or changed.
int TElWind::MatchPictureTemplate() {
  const std::int32_t element = core_->ElementNo;
  if (element == 0) return mrNo;
  try {
    std::int32_t candidate = db_.GetElementTemplate(element);
    if (candidate == 0 && db_.CategoryRegistry) {
      std::int32_t category = 0;
      db_.GetElementCategory(element, category);
      if (category > 0) {
        TCategoryRecord record;
        GetCategory(*db_.CategoryRegistry, category, record);
        if (category > 0) candidate = CategoryTemplateFor(record, db_.GetElementType(element));
      }
    }
    if (candidate == 0) return mrNo;
    const int answer = AskPictureTemplate(element, candidate, false);
    if (answer == mrCancel) return answer;
    // Runs for No as well as Yes, and also when no picture variant exists, since that is answered
    // with mrNo. Only Cancel leaves the element as it is. Saving first keeps the user's latest
    // edits before the template's data is imposed.
    core_->SaveElement();
    host_->ImposeTemplateData();
    if (answer == mrYes) {
      // The new template is recorded before the reload so that the element is shown with it, and
      // the second save stores the result.
      db_.SetElementTemplate(element, candidate);
      core_->SetModifyStatus(msOwnData);
      ReloadElement();
      core_->SaveElement();
    }
    return answer;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error matching picture template", &e);
  }
  return mrNo;
}
