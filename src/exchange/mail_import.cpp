#include "exchange/mail_import.h"

#include <algorithm>
#include <initializer_list>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>

#include "collection/algorithm_services.h"
#include "collection/bulk_add.h"
#include "collection/database.h"
#include "collection/priority_queue.h"
#include "collection/settings.h"
#include "collection/templates.h"
#include "components/component_data.h"
#include "components/element_window_link.h"
#include "components/naming.h"
#include "exchange/import_category.h"
#include "foundation/file_utils.h"
#include "foundation/formats.h"
#include "foundation/html_text.h"
#include "foundation/messages.h"
#include "foundation/numeric.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "foundation/text_blocks.h"
#include "platform/clock.h"
#include "platform/html_pruning.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "registries/category_tasklist.h"
#include "registries/page_pictures.h"
#include "registries/references.h"
#include "registries/registry.h"
#include "platform/file_streams.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSection = "Mail";
// The header's line of attachments, up to the first one (closed by "</font><br>").
const std::string kAttachmentsLine =
    "<br><font style=\"background-color: #ffff80\" size=\"1\" color=\"#FF0000\"><b>Attachments:</b> ";

TDateTime ToDateTime(std::int64_t unixTime) {
  const std::time_t t = std::time_t(unixTime);
  std::tm local{};
  localtime_r(&t, &local);
  // Days from 1899-12-30 (the TDateTime origin) of the local calendar date.
  const auto daysFromCivil = [](int y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int(doe) - 719468;
  };
  const int days = daysFromCivil(local.tm_year + 1900, unsigned(local.tm_mon + 1), unsigned(local.tm_mday)) -
                   daysFromCivil(1899, 12, 30);
  return days + (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// An address as the engine reads it: tabs and line breaks anywhere are ignored, so are leading blanks
// and control characters; schemes compare without case.
std::string AddressAsRead(const std::string& value) {
  std::string v;
  for (char c : value)
    if (c != '\t' && c != '\n' && c != '\r') v += c;
  std::size_t first = 0;
  while (first < v.size() && static_cast<unsigned char>(v[first]) <= ' ') ++first;
  return LowerCaseAscii(v.substr(first));
}

// True when the engine would fetch the address from another machine: a scheme-relative address, or any
// scheme but the local ones (a mail's own pictures, inline data, local files).
bool RemoteAddress(const std::string& value) {
  const std::string v = AddressAsRead(value);
  const auto slash = [](char c) { return c == '/' || c == '\\'; };
  if (v.size() >= 2 && slash(v[0]) && slash(v[1])) return true;
  const std::size_t colon = v.find(':');
  if (colon == std::string::npos || colon == 0 || !(v[0] >= 'a' && v[0] <= 'z')) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = v[i];
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) return false;
  }
  const std::string scheme = v.substr(0, colon);
  return scheme != "cid" && scheme != "data" && scheme != "file" && scheme != "about";
}

// Every candidate of a srcset list: an address up to a blank, then descriptors up to the next comma.
bool AnyRemoteCandidate(const std::string& srcset) {
  std::size_t i = 0;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  while (i < srcset.size()) {
    while (i < srcset.size() && (blank(srcset[i]) || srcset[i] == ',')) ++i;
    std::size_t end = i;
    while (end < srcset.size() && !blank(srcset[end])) ++end;
    std::string address = srcset.substr(i, end - i);
    const bool descriptors = address.empty() || address.back() != ',';
    while (!address.empty() && address.back() == ',') address.pop_back();
    if (!address.empty() && RemoteAddress(address)) return true;
    i = end;
    if (descriptors) {
      int depth = 0;
      while (i < srcset.size() && (srcset[i] != ',' || depth > 0)) {
        if (srcset[i] == '(') ++depth;
        if (srcset[i] == ')' && depth > 0) --depth;
        ++i;
      }
    }
  }
  return false;
}

// Style text as the engine reads it: escapes decoded, comments gone, lower case.
std::string CssAsRead(const std::string& css) {
  std::string out;
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < css.size();) {
    if (css.compare(i, 2, "/*") == 0) {
      const std::size_t close = css.find("*/", i + 2);
      i = close == std::string::npos ? css.size() : close + 2;
    } else if (css[i] == '\\' && i + 1 < css.size()) {
      std::size_t j = i + 1;
      unsigned long code = 0;
      while (j < css.size() && j < i + 7 && hex(css[j]) >= 0) code = code * 16 + unsigned(hex(css[j++]));
      if (j > i + 1) {
        if (j < css.size() && (css[j] == ' ' || css[j] == '\t' || css[j] == '\n')) ++j;
        // Only what spells a function or a rule matters here; other characters stay escaped.
        out += code > 0 && code < 0x80 ? char(code) : '?';
        i = j;
      } else if (css[j] == '\n') {
        i = j + 1;
      } else {
        out += css[j];
        i = j + 1;
      }
    } else {
      out += css[i++];
    }
  }
  return LowerCaseAscii(out);
}

// Style text that can load from somewhere or run something. Any picture or font reference goes: a mail
// has no files of its own that its styles could name.
bool CssFetches(const std::string& css) {
  const std::string v = CssAsRead(css);
  for (const char* f : {"url(", "image-set(", "image(", "src(", "@import", "expression("})
    if (v.find(f) != std::string::npos) return true;
  return false;
}

bool ScriptAddress(const std::string& value) {
  std::string v;
  for (char c : value)
    if (c > ' ') v += (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
  return StartsWith(v, "javascript:") || StartsWith(v, "vbscript:") || StartsWith(v, "data:text/html");
}

bool Dropped(const char* name) {
  static const char* const names[] = {"script", "iframe", "frame", "frameset", "object", "embed", "applet",
                                      "link",   "meta",   "base",  "noscript", "param",  "form", "portal"};
  for (const char* n : names)
    if (SameText(name, n)) return true;
  return false;
}

bool OneOf(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

// Attributes whose value is an address the engine fetches by itself, without a click.
bool LoadsAddress(const std::string& element, const std::string& attribute) {
  if (OneOf(attribute, {"src", "background", "poster", "lowsrc", "dynsrc", "data", "codebase", "manifest", "ping",
                        "action", "formaction"}))
    return true;
  // A link is followed only when clicked; an SVG picture, pattern or use of another file loads at once.
  const bool link = element == "a" || element == "area";
  return !link && (attribute == "href" || attribute.ends_with(":href"));
}

// Attributes read as style text: the style itself and the SVG properties that take url() references.
bool StyleText(const std::string& attribute) {
  return OneOf(attribute, {"style", "fill", "stroke", "filter", "mask", "clip-path", "marker", "marker-start",
                           "marker-mid", "marker-end", "cursor"});
}

// An SVG animation that would set an address attribute to a new value.
bool AnimatesAddress(const std::string& element, const std::function<std::string(const char*)>& attribute) {
  if (!OneOf(element, {"set", "animate", "animatemotion", "animatetransform", "animatecolor"})) return false;
  const std::string target = LowerCaseAscii(attribute("attributeName"));
  return target.empty() || LoadsAddress(element, target) || target == "srcset" || StyleText(target);
}

// What a mail's HTML loses before it is shown or kept: scripts, and whatever would fetch from the network.
class TMailHtmlPruner : public IHtmlPruner {
 public:
  bool DropElement(const std::string& name, const std::function<std::string(const char*)>& attribute,
                   const std::function<std::string()>& text) override {
    if (Dropped(name.c_str()) || AnimatesAddress(LowerCaseAscii(name), attribute)) return true;
    // A style sheet may import or fetch pictures and fonts from the network.
    return SameText(name, "style") && CssFetches(text());
  }

  bool DropAttribute(const std::string& element, const std::string& attribute, const std::string& value) override {
    const std::string lelement = LowerCaseAscii(element);
    const std::string lname = LowerCaseAscii(attribute);
    return StartsWith(lname, "on") || ScriptAddress(value) || (LoadsAddress(lelement, lname) && RemoteAddress(value)) ||
           ((lname == "srcset" || lname == "imagesrcset") && AnyRemoteCandidate(value)) ||
           (StyleText(lname) && CssFetches(value));
  }
};

std::string Escape(const std::string& s) { return EscapeHTML(s); }

std::string ReplaceOnce(const std::string& s, const std::string& from, const std::string& to) {
  // One pass, as a replace-all that does not look again at what it produced.
  std::string out;
  std::size_t at = 0;
  for (std::size_t hit = s.find(from); hit != std::string::npos; hit = s.find(from, at)) {
    out.append(s, at, hit - at);
    out += to;
    at = hit + from.size();
  }
  out.append(s, at, std::string::npos);
  return out;
}

}  // namespace

// ---- settings ----

std::string MailFolderKey(const std::string& root, const std::string& folder) {
  if (folder.empty()) return {};
  const std::string r = RemoveTrailingBackslash(root), f = RemoveTrailingBackslash(folder);
  if (f == r) return ".";
  if (!r.empty() && f.size() > r.size() && f.compare(0, r.size(), r) == 0 && f[r.size()] == '/')
    return f.substr(r.size() + 1);
  return f;
}

std::string MailFolderPath(const std::string& root, const std::string& key) {
  if (key.empty()) return {};
  if (key == ".") return RemoveTrailingBackslash(root);
  if (key[0] == '/') return key;
  return JoinPath(root, key);
}

std::string MailRootOf(const std::string& maildir) {
  const fs::path folder(RemoveTrailingBackslash(maildir));
  const std::string name = folder.filename().string();
  if (name.size() > 1 && name[0] == '.' && TMailFolder::IsMaildir(folder.parent_path().string()))
    return folder.parent_path().string();
  return folder.string();
}

std::string DefaultMailArchive(const std::string& root) { return MailFolderPath(root, ".Archive"); }

bool PrepareMailArchive(const std::string& archive) {
  if (TMailFolder::IsMaildir(archive)) return true;
  const fs::path folder(RemoveTrailingBackslash(archive));
  const std::string name = folder.filename().string();
  std::error_code ec;
  // Only a subfolder in the Maildir++ manner is made: any other missing folder may be a typing error.
  if (name.size() < 2 || name[0] != '.' || name == ".." || fs::exists(folder, ec) ||
      !TMailFolder::IsMaildir(folder.parent_path().string()))
    return false;
  return TMailFolder::CreateMaildir(folder.string());
}

TMailFolders LoadMailFolders(TDatabase& db) {
  TMailFolders f;
  const char* home = std::getenv("HOME");
  const std::string defaultRoot = home ? JoinPath(home, "Maildir") : std::string();
  f.Root = db.Settings ? db.Settings->ReadString(kSection, "Mail root", defaultRoot) : defaultRoot;
  if (f.Root.empty()) f.Root = defaultRoot;
  f.Import = MailFolderPath(f.Root, db.Settings ? db.Settings->ReadString(kSection, "Default folder", ".") : ".");
  f.Archive = db.Settings ? MailFolderPath(f.Root, db.Settings->ReadString(kSection, "Archive folder", ".Archive"))
                          : DefaultMailArchive(f.Root);
  return f;
}

void SaveMailFolders(TDatabase& db, const TMailFolders& f) {
  if (!db.Settings) return;
  db.Settings->WriteString(kSection, "Mail root", f.Root);
  db.Settings->WriteString(kSection, "Default folder", MailFolderKey(f.Root, f.Import));
  db.Settings->WriteString(kSection, "Archive folder", MailFolderKey(f.Root, f.Archive));
}

// ---- texts ----

std::string ListedSubject(const std::string& subject) {
  if ((StartsWith(subject, "FW:") || StartsWith(subject, "RE:")))
    return subject.size() > 4 ? subject.substr(4) : std::string();
  return subject;
}

std::string MailDateText(std::int64_t date, bool withTime) {
  if (date == 0) return {};
  return FormatDateTime(withTime ? "mmm dd, yyyy, hh:nn:ss" : "mmm dd, yyyy", ToDateTime(date));
}

std::string MailHeaderHTML(const TStoredMail& m, const std::string& attachments) {
  std::string address = m.ReplyToAddress.empty() ? m.Summary.SenderAddress : m.ReplyToAddress;
  if (address.empty()) address = "Unknown";
  std::string recipient = m.FirstRecipientAddress.empty() ? "Unknown" : m.FirstRecipientAddress;
  std::string html = "<b>From:</b> " + Escape(m.Summary.SenderName) + " [mailto:" + Escape(address) + "]<br>";
  html += "<b>To:</b> " + Escape(m.Summary.To) + " [mailto:" + Escape(recipient) + "]<br>";
  html += "<b>Sent:</b> " + Escape(MailDateText(m.Summary.Date, true)) + "<br>";
  html += "<b>Subject:</b> <font style=\"BACKGROUND-COLOR: #0000ff\" color=\"#ffffff\" size=\"2\"><strong>" +
          Escape(m.Summary.Subject) + "</strong></font>";
  html += attachments;
  return "<font style=\"BACKGROUND-COLOR: #ffff80\" size=\"1\">" + html + "</font>";
}

std::string CleanMailHTML(const std::string& html) {
  if (html.empty()) return {};
  TMailHtmlPruner pruner;
  std::string out;
  return PruneHTML(html, pruner, out) ? out : Escape(html);
}

namespace {

// The HTML body contains a character with code 1, 2 or 26: not an HTML text to show.
bool BinaryHTML(const std::string& html) { return html.find_first_of(std::string("\x01\x02\x1a", 3)) != std::string::npos; }

std::string PlainAsHTML(const std::string& plain) {
  // Every line break (CR LF, CR or LF alone) becomes one "<br>".
  std::string body = Escape(plain);
  ReplaceAll(body, "\r\n", "\n");
  ReplaceAll(body, "\r", "\n");
  ReplaceAll(body, "\n", "<br>");
  return body;
}

}  // namespace

std::string MailBodyHTML(const TStoredMail& m) {
  // Each text of the mail in its order, a rule between two: its HTML form when it has one that shows,
  // else its plain form.
  std::string body;
  for (const TMailText& text : m.Texts) {
    if (!body.empty()) body += "<hr>";
    // Line breaks of an HTML source stay: the parser takes them as blanks (and keeps them in <pre>).
    body += !text.HTML.empty() && !BinaryHTML(text.HTML) ? CleanMailHTML(text.HTML) : PlainAsHTML(text.Plain);
  }
  return ReplaceOnce(body, "<br><br>", "<br>");
}

std::string MailPlainText(const TStoredMail& m) {
  std::string plain;
  for (const TMailText& text : m.Texts) {
    if (!plain.empty()) plain += "\n\n";
    std::string part = text.Plain;
    if (part.empty() && !text.HTML.empty()) HTMLToPlainText(CleanMailHTML(text.HTML), 1, part);
    plain += part;
  }
  return plain;
}

bool MailShowsContent(const TStoredMail& m, const std::string& contentId) {
  if (contentId.empty()) return false;
  for (const TMailText& text : m.Texts)
    if (text.HTML.find("cid:" + contentId) != std::string::npos) return true;
  return false;
}

std::string MailPageHTML(const TStoredMail& m) {
  std::string attachments;
  for (const TMailAttachment& a : m.Attachments) {
    if (MailShowsContent(m, a.ContentId)) continue;
    std::string shown = a.Embedded ? a.FileName : PlainAttachmentName(a.FileName);
    ShortenAnsiString(shown, 40);
    attachments += "[" + Escape(shown) + "] ";
  }
  if (!attachments.empty())
    attachments = kAttachmentsLine + attachments + "</font><br>";
  return "<html><head><meta charset=\"utf-8\"><title>" + Escape(m.Summary.Subject) + "</title></head><body>" +
         MailHeaderHTML(m, attachments) + "<p>" + MailBodyHTML(m) + "</body></html>";
}

std::string PlainAttachmentName(const std::string& name) {
  std::string base = name.substr(name.find_last_of("/\\") == std::string::npos ? 0 : name.find_last_of("/\\") + 1);
  base.erase(std::remove_if(base.begin(), base.end(), [](char c) { return static_cast<unsigned char>(c) < 32 || c == ':'; }),
             base.end());
  while (!base.empty() && (base.front() == '.' || base.front() == ' ')) base.erase(0, 1);
  while (!base.empty() && base.back() == ' ') base.pop_back();
  if (base.empty()) base = "attachment";
  // Over-long names lose the end of their stem, never their extension.
  const std::string ext = ExtractExtension(base);
  const std::size_t room = 120;
  if (base.size() > room && ext.size() < 20) {
    std::size_t cut = room - ext.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
    base = base.substr(0, cut) + "." + ext;
  }
  return base;
}

// ---- import ----

std::int32_t MailImportParent(TDatabase& db) {
  TCategoryRecord record;
  std::int32_t position = CollectionSettings.CurrentCategory;
  if (db.CategoryRegistry && position > 0) GetCategory(*db.CategoryRegistry, position, record);
  std::int32_t root = record.Root;
  if (root <= 0 || !db.ElementExists(root) || db.IsDeleted(root)) root = 1;
  return root;
}

namespace {

// Adds one attachment as a member; its link text for the header; 0 member when it failed.
std::int32_t AddAttachment(TDatabase& db, std::int32_t element, int k, const TMailAttachment& a, std::uint8_t& kind,
                           std::string& link) {
  std::string name = a.Embedded ? "Mail-Item (" + std::to_string(element) + ").eml" : PlainAttachmentName(a.FileName);
  kind = a.Embedded ? std::uint8_t(rkBinary) : ExtensionToRegistryKind(ExtractExtension(name));
  const std::string path = JoinPath(db.TempFolder(), "Mail Attachment (" + std::to_string(k) + ") " + name);
  {
    TOutputFile out(path, std::ios::binary | std::ios::trunc);
    out.write(a.Bytes.data(), std::streamsize(a.Bytes.size()));
    if (!out) {
      ShowError("Cannot save the attachment:\r\n" + path);
      return 0;
    }
  }
  if (kind == rkText && a.Bytes.size() > 300000) {
    ShowError("Text file too large for the text component\r\n   Element #" + std::to_string(element) +
              "\r\n   File: " + path);
    kind = rkBinary;
  }
  if (SameText(ExtractExtension(name), "RTF")) kind = rkBinary;
  TRegistry* registry = db.RegistryOfKind(kind);
  std::int32_t member = 0;
  if (registry) {
    const bool quiet = SilentRegistryChanges;
    SilentRegistryChanges = true;
    member = AddRegistryObject(*registry, path, name, true, 0);
    SilentRegistryChanges = quiet;
  }
  std::error_code ec;
  fs::remove(path, ec);
  std::string shown = name;
  ShortenAnsiString(shown, 40);
  std::int32_t slot = member > 0 && registry ? registry->GetFilespaceSlot(member) : 0;
  if (slot > 0)
    link = "<a href=\"KorvantisSlotFile=(" + std::to_string(slot) + ")\">[" + Escape(shown) + "]</a> ";
  else
    link = "[" + Escape(shown) + "] ";
  return member;
}

// The first component from the second on of that type with no member, where the template left room
// for an attachment; 0 when none. The page is never searched: its text is written after the attachments,
// so an empty page would take a text attachment and then lose it to the mail.
int EmptyComponentFromSecond(const TComponentData& set, std::uint8_t type) {
  const std::uint8_t kind = ComponentTypeToRegistryKind(type);
  if (type == ctNone || kind == 0) return 0;
  for (int c = 2; c <= set.ComponentNo; ++c)
    if (set.GetComponentType(c) == type && set.GetRegistryMember(c, kind) == 0) return c;
  return 0;
}

// The pictures the body shows by content id are kept beside the stored page, which points at them.
void KeepInlinePictures(TDatabase& db, std::int32_t page, const std::vector<const TMailAttachment*>& pictures) {
  if (page <= 0) return;
  std::vector<TLocalPicture> local;
  int k = 0;
  for (const TMailAttachment* a : pictures) {
    const std::string folder = JoinPath(db.TempFolder(), "Mail picture " + std::to_string(++k));
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string path = JoinPath(folder, PlainAttachmentName(a->FileName));
    TOutputFile out(path, std::ios::binary | std::ios::trunc);
    out.write(a->Bytes.data(), std::streamsize(a->Bytes.size()));
    if (out.flush()) local.push_back({"cid:" + a->ContentId, path});
  }
  KeepPicturesWithPage(*db.TextRegistry, page, local);
  for (const TLocalPicture& p : local) {
    std::error_code ec;
    fs::remove_all(fs::path(p.File).parent_path(), ec);
  }
}

}  // namespace

namespace {

// The current category's template of new topics; 0 without one that a topic can take.
std::int32_t CategoryTopicTemplate(TDatabase& db) {
  if (!db.CategoryRegistry || !db.TemplateRegistry) return 0;
  std::int32_t position = CollectionSettings.CurrentCategory;
  TCategoryRecord record;
  GetCategory(*db.CategoryRegistry, position, record);
  const std::int32_t t = position > 0 ? record.TopicTemplate : 0;
  TRegistry& templates = *db.TemplateRegistry;
  if (t < 1 || t > templates.HighestPosition || templates.IsDeletedMember(t)) return 0;
  const int format = templates.GetMemberFormat(t);
  return format == 0 || format == 3 ? t : 0;  // a topic's or any element's template
}

}  // namespace

std::int32_t AddMailTopic(TDatabase& db, std::int32_t category, std::int32_t parent, const TAddMailTopic& addChild) {
  if (addChild) return addChild(category, parent);
  const std::int32_t n = db.AddElement(category, parent, ElementType::Topic, 2);
  if (n > 0 && db.PendingQueue) db.PendingQueue->Add(n, false);
  return n;
}

std::int32_t ImportMailMessage(TDatabase& db, std::int32_t parent, const TStoredMail& m,
                               const TMailImportOptions& options) {
  std::int32_t n = 0;
  try {
    if (!db.ElementExists(parent) || db.IsDeleted(parent)) parent = 1;
    n = AddMailTopic(db, 0, parent, options.AddChild);
    if (n == 0) return 0;
    // As an attachment that cannot be saved: told once, the rest of the mail imported.
    if (!m.LeftOut.empty())
      ShowError("A part of the mail is left out\r\nMail: " + m.Summary.Subject + "\r\n" + m.LeftOut);
    TComponentData set(&db);
    set.ElementNo = n;
    set.ResetParameters(true);
    // The topic takes the current category's template as a new topic does; one that does not begin
    // with an HTML page for the mail gives way to the built-in article layout.
    const std::int32_t templ = CategoryTopicTemplate(db);
    if (templ > 0) {
      db.ApplyTemplateOperation(n, templ, toImpose);
      db.SetElementTemplate(n, templ);
      set.Load(n);
      set.ElementNo = n;
    }
    if (set.ComponentNo == 0 || set.GetComponentType(1) != ctHTML) {
      if (templ > 0) db.SetElementTemplate(n, 0);
      while (set.ComponentNo > 0) set.DeleteComponent(set.ComponentNo);
      set.SetArticleTemplate();
      set.AddUsers();
    }
    // Pictures the HTML body shows by content id go with the page, not into the list of attachments.
    std::vector<const TMailAttachment*> listed, inline_;
    for (const TMailAttachment& a : m.Attachments) {
      (MailShowsContent(m, a.ContentId) ? inline_ : listed).push_back(&a);
    }
    std::string attachments;
    const std::size_t count = std::min<std::size_t>(listed.size(), 100);
    if (count > 0) {
      attachments = kAttachmentsLine;
      set.SetAutoPlay(false);
      db.SetElementTemplate(n, 0);  // the attachments' grid is the element's own
      int left = 0, top = 0, width = 0, height = 0;
      set.GetCoordinates(1, left, top, width, height);
      const int half = width / 2;
      bool added = false;
      for (std::size_t k = 0; k < count; ++k) {
        std::uint8_t kind = 0;
        std::string link;
        const std::int32_t member = AddAttachment(db, n, int(k + 1), *listed[k], kind, link);
        attachments += link;
        if (member <= 0) continue;
        const std::uint8_t type = RegistryKindToComponentType(kind);
        int c = EmptyComponentFromSecond(set, type);
        if (c == 0) {
          if (!set.AddComponent(set.ComponentNo + 1, type)) break;
          c = set.ComponentNo;
          added = true;
        }
        set.SetRegistryMember(c, member, kind);
      }
      if (added) {
        // The page keeps the left half of its place; the other components share a near-square grid to
        // its right. A template's own components beyond the page take cells too, so the grid holds them all.
        set.SetCoordinates(1, left, top, half, height);
        const TViewport box = ElementWindowLink().ScrollBoxSize();
        const int tiled = set.ComponentNo - 1;
        std::uint16_t columns = 1, rows = 1;
        GridForCount(std::uint16_t(std::max<std::size_t>(count, std::size_t(tiled))), columns, rows);
        // A page that reaches past the window leaves no room: the cells are then empty, not negative.
        const int areaLeft = left + half + 25, areaTop = 20;
        const int areaWidth = std::max<int>(box.Width - areaLeft - 30, columns);
        const int areaHeight = std::max<int>(box.Height - 50, rows);
        for (int c = 2; c <= set.ComponentNo; ++c) {
          int cellHeight = 0, cellWidth = 0, cellTop = 0, cellLeft = 0;
          TileCellPosition(c - 1, columns, rows, cellHeight, cellWidth, cellTop, cellLeft, areaHeight, areaWidth,
                           areaTop, areaLeft);
          set.SetCoordinates(c, cellLeft, cellTop, cellWidth, cellHeight);
        }
      }
      attachments += "</font><br>";
    }
    std::string body;
    try {
      body = MailBodyHTML(m);
    } catch (const std::exception& e) {
      ShowErrorWithException("Cannot retrieve text from mail:\r\n" + m.Summary.Subject, &e);
    }
    set.SetComponentText(1, MailHeaderHTML(m, attachments) + "<p>" + body);
    set.SetModified(true);
    set.Save(n);
    if (!inline_.empty() && db.TextRegistry) KeepInlinePictures(db, set.GetTextItem(1), inline_);
    std::string plain;
    set.GetComponentPlainText(1, plain);
    db.SetAFactor(n, NewTopicAFactor(std::int32_t(std::min<std::size_t>(plain.size(), 0x7fffffff))));
    // The e-mail tag from the page's "From:" and "Subject:" lines, as for a mail pasted as an article.
    std::string page;
    set.GetComponentHTML(1, page);
    const std::string tag = MailTitleOfText(page);
    if (!tag.empty()) db.SetElementTitle(n, tag);
    SetPriority(n, 1 + 4 * RandomReal());
    if (options.Interval > 0) {
      db.RescheduleElement(n, db.Today() + options.Interval);
      db.SaveOutstandingQueues();
    }
    db.WriteDataRecord(false);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error importing mail: " + m.Summary.Subject, &e);
  }
  return n;
}

TImportAllResult ImportAllMail(TDatabase& db, std::int32_t parent, TMailFolder& folder,
                               const std::vector<TMailSummary>& list, TProgressBox* box, std::int32_t* container,
                               const TAddMailTopic& addChild,
                               const std::function<void(const TMailSummary&)>& showing) {
  TImportAllResult result;
  const std::int32_t hook = AddMailTopic(db, CurrentImportCategory(db), parent, addChild);
  if (hook == 0) return result;
  db.DismissElement(hook);
  const std::string name = fs::path(RemoveTrailingBackslash(folder.Path())).filename().string();
  db.SetElementTitle(hook, "Mail from \"" + name + "\" (" + FormatDateTime("mmm dd, yyyy, ddd, hh:mm", Now()) + ")");
  if (container) *container = hook;
  const bool batch = BatchOperationActive;
  BatchOperationActive = true;
  for (const TMailSummary& s : list) {
    if (box && box->Break()) break;
    if (showing) showing(s);
    if (box) box->ShowMessage(s.SenderName + ": " + s.Subject);
    TStoredMail message;
    // A mail that cannot be read is named once, after the run, with the rest that stays in the folder.
    if (!folder.Read(s.Key, message))
      result.Unread.push_back(s.Subject);
    else if (ImportMailMessage(db, hook, message, {0, addChild}) > 0)
      result.Imported.push_back(s.Key);
    if (box) box->Advance();
  }
  BatchOperationActive = batch;
  return result;
}

namespace {

// Whether mail can go from the folder into the archive; why not is said once.
bool CanArchive(TMailFolder& folder, const std::string& archive) {
  if (folder.ReadOnly()) {
    ShowInformation("This mail folder is read-only: its mail stays where it is\r\nFolder: " + folder.Path());
    return false;
  }
  if (!PrepareMailArchive(archive)) {
    ShowError("The archive folder does not exist or is not a mail folder\r\nFolder: " + archive +
              "\r\nThe imported mail stays in the import folder");
    return false;
  }
  return true;
}

}  // namespace

int ArchiveAllMail(TMailFolder& folder, const std::string& archive, std::size_t imported,
                   const std::vector<std::string>& unread) {
  const std::vector<TMailSummary> items = folder.List();
  if (items.size() > imported) {
    std::string text = "Warning! Some mail NOT imported!\r\nEither newly arrived or unimportable\r\nMail imported: " +
                       std::to_string(imported) + "\r\nMail in the folder: " + std::to_string(items.size()) +
                       "\r\nPlease review and archive manually";
    if (!unread.empty()) text += "\r\n\r\nMail that could not be read:";
    for (std::size_t i = 0; i < unread.size() && i < 10; ++i) text += "\r\n   " + unread[i];
    if (unread.size() > 10) text += "\r\n   ... and " + std::to_string(unread.size() - 10) + " more";
    ShowInformation(text);
    return 0;
  }
  // A read-only folder keeps its mail without a word: nothing was taken from it.
  if (items.empty() || folder.ReadOnly() || !CanArchive(folder, archive)) return 0;
  TProgressBox box;
  box.Start("Archiving mail", std::int64_t(items.size()));
  int moved = 0, tried = 0;
  for (const TMailSummary& s : items) {
    box.Advance();
    box.ShowMessage(s.SenderName + " " + s.Subject);
    if (box.Break()) break;
    ++tried;
    if (folder.MoveTo(s.Key, archive)) ++moved;
  }
  box.Finish();
  if (moved < tried)
    ShowError("Not all imported mail could be archived\r\nMail imported: " + std::to_string(imported) +
              "\r\nMail archived: " + std::to_string(moved));
  return moved;
}

int ArchiveMail(TMailFolder& folder, const std::string& archive, const std::vector<std::string>& keys) {
  if (keys.empty() || !CanArchive(folder, archive)) return 0;
  int moved = 0;
  for (const std::string& key : keys)
    if (folder.MoveTo(key, archive)) ++moved;
  if (moved < int(keys.size()))
    ShowError("Not all imported mail could be archived\r\nMail imported: " + std::to_string(keys.size()) +
              "\r\nMail archived: " + std::to_string(moved));
  return moved;
}
