// References as records: parsing tagged lines and mail headers, rendering as tagged text, citations.
#include "registries/references.h"

#include <stdexcept>

#include "foundation/dates.h"
#include "foundation/formats.h"
#include "foundation/html_text.h"
#include "foundation/messages.h"
#include "foundation/open_external.h"
#include "foundation/shell_services.h"
#include "foundation/small_dialogs.h"
#include "foundation/text_blocks.h"
#include "foundation/text_helpers.h"
#include "foundation/text_utf8.h"
#include "platform/clock.h"
#include "platform/field_table.h"
#include "registries/category_tasklist.h"
#include "registries/collection_link.h"
#include "registries/registry.h"

// While this is set, AskReferenceChange answers rcThisElement without opening its dialog, so a run
// with nobody at the screen does not stop there.
bool UnattendedRun = false;

namespace {
namespace fc = field_codec;
constexpr fc::FieldTable<fc::Field<&TReferenceRecord::Article, fc::I32>, fc::Field<&TReferenceRecord::Title, fc::I32>,
                         fc::Field<&TReferenceRecord::Date, fc::I32>, fc::Field<&TReferenceRecord::Link, fc::I32>,
                         fc::Field<&TReferenceRecord::Source, fc::I32>, fc::Field<&TReferenceRecord::Author, fc::I32>,
                         fc::Field<&TReferenceRecord::EMail, fc::I32>, fc::Field<&TReferenceRecord::Comment, fc::I32>>
    kReferenceRecordFields;
// The build stops when the field table and the declared record size disagree, so a field added to
// the table needs kReferenceRecordSize changed with it.
static_assert(kReferenceRecordFields.kSize == kReferenceRecordSize);
}  // namespace

KV_RECORD_CODEC(ReferenceRecord, kReferenceRecordFields)

namespace {

// The first n characters of a UTF-8 text.
std::string LeftChars(const std::string& s, std::size_t n) {
  // Steps over whole characters rather than bytes, so the cut never falls inside a multi-byte
  // sequence. A text with fewer than n characters comes back whole.
  std::size_t i = 0;
  for (std::size_t k = 0; k < n && i < s.size(); ++k) text_utf8::DecodeAt(s, i);
  return s.substr(0, i);
}

void TrimSpaces(std::string& s) {
  const std::size_t a = s.find_first_not_of(' ');
  // A text of spaces only, or an empty one, has no first character to keep; it must leave here,
  // because the arithmetic below would run on npos.
  if (a == std::string::npos) {
    s.clear();
    return;
  }
  s = s.substr(a, s.find_last_not_of(' ') - a + 1);
}

void TrimSet(std::string& s, std::string_view set) {
  const std::size_t a = s.find_first_not_of(set);
  if (a == std::string::npos) {
    s.clear();
    return;
  }
  s = s.substr(a, s.find_last_not_of(set) - a + 1);
}

// Removes every block from open to close (both included).
std::string WithoutBlocks(std::string s, char open, char close) {
  for (;;) {
    const std::size_t a = s.find(open);
    if (a == std::string::npos) return s;
    const std::size_t b = s.find(close, a + 1);
    // An opening mark without a closing one ends the work and stays in the text. Blocks do not
    // nest, since the first closing mark ends the block: "a[b[c]d]e" loses "[b[c]" and becomes
    // "ad]e".
    if (b == std::string::npos) return s;
    s.erase(a, b - a + 1);
  }
}

// Callers that also need an address written inside such brackets must extract it first, because
// the whole block goes, address included.
std::string WithoutBrackets(const std::string& s) { return WithoutBlocks(WithoutBlocks(s, '[', ']'), '<', '>'); }

std::string AddressIn(const std::string& s) {
  std::string address;
  ExtractEmailAddress(s, address);
  return address;
}

// The text after marker up to end (exact case); empty when either is missing.
std::string ValueBetween(const std::string& text, std::string_view marker, char end) {
  const std::size_t a = text.find(marker);
  if (a == std::string::npos) return {};
  const std::size_t from = a + marker.size();
  const std::size_t b = text.find(end, from);
  if (b == std::string::npos) return {};
  std::string v = text.substr(from, b - from);
  TrimSpaces(v);
  return v;
}

// The leading number of "#Element:" style values when it names an existing element.
std::int32_t ElementOfValue(const std::string& value) {
  // With "#123: Some title" the part before the colon is "#123", which trims to "123". The limit
  // of nine digits keeps the number within 32 bits, and anything but digits gives 0, as does an
  // element that does not exist.
  std::string head = value.substr(0, value.find(':'));
  TrimSet(head, " #");
  if (head.empty() || head.size() > 9 || head.find_first_not_of("0123456789") != std::string::npos) return 0;
  const auto n = static_cast<std::int32_t>(std::stol(head));
  return RegistryCollection().ElementExists(n) ? n : 0;
}

std::string Entities(const std::string& utf8) {
  std::string out;
  WideToNumericEntities(utf8, out);
  return out;
}

// A value written into the HTML form: markup characters escaped, the rest as character references.
std::string HtmlValue(const std::string& utf8) { return Entities(EscapeHTML(utf8)); }

std::string ElementLink(std::int32_t n) {
  return "<a href=\"KorvantisElementNo=(" + std::to_string(n) + ")\">" + std::to_string(n) + "</a>";
}

// A limit of 0 means no cut here, though StripReferenceTags still shortens to 300 characters. The
// cut comes before the labels are removed, so a title that contains labels can end up shorter than
// the limit.
std::string StrippedTitle(std::int32_t element, std::size_t limit) {
  std::string title = RegistryCollection().ElementTitle(element);
  if (limit) title = LeftChars(title, limit);
  StripReferenceTags(title);
  return title;
}

}  // namespace

void ClearReference(TReference& ref) { ref = TReference{}; }

// Only the text fields count. The element numbers are ignored, so a reference that merely knows
// its Element or Article still has no data.
bool HasReferenceData(const TReference& r) {
  for (const std::string* s : {&r.Sender, &r.SenderEMail, &r.Author, &r.AuthorEMail, &r.Recipient, &r.RecipientEMail,
                               &r.Title, &r.Date, &r.Source, &r.Link, &r.Comment, &r.CC})
    if (!s->empty()) return true;
  return false;
}

// Finds the first occurrence of the tag in exact case and returns the rest of that line, as plain
// text unless the tag is "#Image:". A missing tag and a failure both give an empty string, so
// callers can chain fallbacks by testing for empty.
std::string ExtractReferenceTag(const std::string& text, const std::string& tag) {
  try {
    const std::size_t at = text.find(tag);
    if (at == std::string::npos) return {};
    std::string rest = text.substr(at + tag.size());
    // Only the line of the tag matters: look a little past it for the line's end.
    ReplaceAllEx(rest, "<br>", "\r\n", 0);
    // Once HTML breaks have become line ends, the leading ones are trimmed, so a value that starts
    // on the line after its tag is still found.
    ReplaceAllEx(rest, "<p>", "\r\n", 0);
    TrimSet(rest, "\r\n ");
    std::string value = rest.substr(0, rest.find_first_of("\r\n"));
    if (UpperCaseAscii(tag).find("FROM") != std::string::npos &&
        UpperCaseAscii(value).find("MAILTO:") == std::string::npos) {
      const std::size_t a = value.find('<');
      const std::size_t b = a == std::string::npos ? a : value.find('>', a);
      if (b != std::string::npos) value = value.substr(0, a) + "[mailto:" + value.substr(a + 1, b - a - 1) + "]" +
                                          value.substr(b + 1);
    }
    // The image tag itself is the value here, so it must bypass the conversion to plain text that
    // other tags get. Those are also limited to 300 characters.
    if (tag == "#Image:") {
      std::string image;
      FirstImageTag(value, image);
      value = image;
    } else {
      std::string plain;
      HTMLToAnsiText(value, plain);
      value = LeftChars(plain, 300);
    }
    TrimSpaces(value);
    return value;
  } catch (const std::exception&) {
    ShowError("Error extracting reference tag");
    return {};
  }
}

std::string MailTitleOfText(const std::string& text) {
  try {
    std::string sender = ExtractReferenceTag(text, "From:");
    if (sender.empty()) sender = ExtractReferenceTag(text, "mailto:");
    std::string subject = ExtractReferenceTag(text, "Subject:");
    // Bracketed parts of the subject are given up only when it is too long; a subject of 155
    // characters or fewer keeps them.
    if (text_utf8::Length(subject) > 155) RemoveTaggedBlocks(subject, "[", "]");
    TrimCharSet(subject, MakeCharSet(" ,-.;"), true, true);
    ShortenAnsiString(subject, 155);
    RemoveTaggedBlocks(sender, "[", "]");
    TrimCharSet(sender, MakeCharSet(" "), true, true);
    ShortenAnsiString(sender, 20);
    std::string title = sender + " (" + subject + ")";
    ToSingleLine(title);
    return title;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error generating e-mail tag", &e);
    return {};
  }
}

// Upper-casing makes the test independent of case, unlike ExtractReferenceTag. The words may stand
// anywhere in the text and in any order, but a sender, a recipient or subject, and a date must all
// be present.
bool IsMailHeader(const std::string& text) {
  const std::string u = UpperCaseAscii(text);
  const auto has = [&](const char* s) { return u.find(s) != std::string::npos; };
  return has("FROM:") && (has("TO:") || has("SUBJECT:")) && (has("SENT:") || has("DATE:"));
}

// Removes the labels and keeps their values, then cuts the text to 300 characters, so even a text
// without labels can come back shorter.
void StripReferenceTags(std::string& text) {
  for (const char* tag : {"#Title:", "#Author:", "#Date:", "#Source:", "#Link:", "#E-mail:"})
    ReplaceAllEx(text, tag, "", 0);
  text = LeftChars(text, 300);
}

// Looks for an address in the plain text, then in the HTML, and parses the headers only when both
// fail. The last fallback is the sender's name, so the result need not be an address.
std::string GetReferenceEMail(const std::string& text, const std::string& html) {
  std::string address;
  ExtractEmailAddress(text, address);
  if (address.empty() && !html.empty()) ExtractEmailAddress(html, address);
  if (!address.empty()) return address;
  TReference ref;
  ParseMailHeaders(0, ref, text, 0);
  for (const std::string* s : {&ref.SenderEMail, &ref.AuthorEMail, &ref.RecipientEMail, &ref.Sender})
    if (!s->empty()) return *s;
  return {};
}

// Fills ref from scratch, discarding what it held. Values come from text first and then from the
// stored text at textPosition, if one is given; 0 means there is none. The steps depend on their
// order: addresses are read before brackets are stripped, and the sender's name is settled last.
void ParseMailHeaders(std::int32_t element, TReference& ref, const std::string& text, std::int32_t textPosition) {
  ClearReference(ref);
  std::string second;
  if (textPosition != 0)
    if (TRegistry* texts = RegistryCollection().RegistryOfKind(rkText)) {
      std::int32_t p = textPosition;
      texts->GetMemberText(p, second);
    }
  // The stored text decides whether this is mail when there is one, otherwise the passed text
  // does. Untagged header words such as "From:" and "Subject:" are mostly trusted only if it is,
  // since ordinary prose may contain them.
  const bool mail = IsMailHeader(second.empty() ? text : second);
  const auto tag = [&](const char* t) {
    std::string v = ExtractReferenceTag(text, t);
    if (v.empty() && !second.empty()) v = ExtractReferenceTag(second, t);
    return v;
  };
  // The order of the tags outranks the order of the texts: an earlier tag found only in the stored
  // text wins over a later tag present in the passed text.
  const auto first = [&](std::initializer_list<const char*> tags) {
    for (const char* t : tags) {
      std::string v = tag(t);
      if (!v.empty()) return v;
    }
    return std::string();
  };
  ref.Article = RegistryCollection().ShownElementHyperlink(element);
  ref.Element = element;
  // sender and author
  if (mail) ref.Sender = tag("From:");
  // Tags written by the user stand in when the mail header gave no sender. The author, in turn,
  // falls back on the sender below.
  if (ref.Sender.empty()) ref.Sender = first({"#From:", "#Author:", "Reply-To:"});
  ref.Author = tag("#Author:");
  if (ref.Author.empty()) ref.Author = ref.Sender;
  if (ref.Author.empty() && mail) ref.Author = tag("From:");
  if (ref.Author.empty()) {
    ref.Author = ValueBetween(text, "From: \"", '"');
    if (ref.Author.empty() && !second.empty()) ref.Author = ValueBetween(second, "From: \"", '"');
  }
  ref.SenderEMail = AddressIn(ref.Sender);
  TrimSpaces(ref.Sender);
  // These fallbacks run only while no address has been found, from the most specific pattern to
  // the loosest, which takes an address from anywhere in the stored text.
  if (ref.SenderEMail.empty()) ref.SenderEMail = ValueBetween(text, "[mailto:", ']');
  if (ref.SenderEMail.empty()) ref.SenderEMail = ValueBetween(text, "Reply-To: <", '>');
  if (ref.SenderEMail.empty() && !second.empty()) ref.SenderEMail = AddressIn(second);
  ref.AuthorEMail = AddressIn(ref.Author);
  ref.Author = WithoutBrackets(ref.Author);
  TrimSpaces(ref.Author);
  if (ref.AuthorEMail.empty()) ref.AuthorEMail = tag("#E-mail:");
  // recipient
  if (mail) ref.Recipient = tag("To:");
  if (ref.Recipient.empty()) ref.Recipient = tag("#To:");
  TrimSpaces(ref.Recipient);
  ref.RecipientEMail = AddressIn(ref.Recipient);
  ref.Recipient = WithoutBrackets(ref.Recipient);
  TrimSpaces(ref.Recipient);
  // Name and address stand in for each other: a recipient with an "@" but no recognised address is
  // used as the address, and a recipient left empty by the bracket removal shows its address
  // instead.
  if (ref.Recipient.find('@') != std::string::npos && ref.RecipientEMail.empty()) ref.RecipientEMail = ref.Recipient;
  if (ref.Recipient.empty()) ref.Recipient = ref.RecipientEMail;
  // date and copies
  ref.Date = tag("#Date:");
  if (ref.Date.empty() && mail) ref.Date = first({"Sent:", "Date:"});
  if (mail) ref.CC = tag("Cc:");
  GuessEMailAddress(ref.Sender, ref.SenderEMail);
  // title and the rest
  ref.Title = tag("#Title:");
  StripReferenceTags(ref.Title);
  // A mail's subject serves as the title only when no "#Title:" was found, so an explicit title
  // wins.
  if (ref.Title.empty() && mail) {
    ref.Title = tag("Subject:");
    StripReferenceTags(ref.Title);
  }
  ref.Source = tag("#Source:");
  ref.Link = tag("#Link:");
  ref.Comment = tag("#Comment:");
  ref.LinkedElement = ElementOfValue(tag("#Element:"));
  // A tagged article number is used only when the collection gave none for the element.
  if (ref.Article == 0) ref.Article = ElementOfValue(tag("#Article:"));
  // Comes last because an empty sender is replaced by the author or one of the addresses, which
  // must be complete by now. Sender also still carries its brackets up to this point.
  ref.Sender = ReferenceSenderName(ref);
}

std::string ReferenceSenderName(const TReference& ref) {
  std::string name;
  for (const std::string* s : {&ref.Sender, &ref.Author, &ref.SenderEMail, &ref.AuthorEMail})
    if (!s->empty()) {
      name = *s;
      break;
    }
  std::string reduced = WithoutBrackets(name);
  TrimSpaces(reduced);
  if (!reduced.empty()) name = reduced;
  TrimSet(name, " \";<>[]");
  return name;
}

std::string ReferenceName(const TReference& ref) {
  try {
    if (!ref.Title.empty()) return ref.Title;
    IRegistryCollection& c = RegistryCollection();
    // An element's title is preferred to the remaining text fields, with the article tried first.
    // Numbers of 0, deleted elements and empty titles are passed over.
    for (std::int32_t e : {ref.Article, ref.Element, ref.LinkedElement})
      if (e > 0 && c.ElementExists(e)) {
        const std::string title = c.ElementTitle(e);
        if (!title.empty()) return title;
      }
    for (const std::string* s : {&ref.Source, &ref.Link, &ref.Author, &ref.Comment})
      if (!s->empty()) return *s;
  } catch (const std::exception&) {
    ShowError("Error choosing reference name");
  }
  return "New Reference";
}

// Decides which links may become clickable in the HTML output. The scheme must open the link, in
// any case; other links are accepted only if they are collection links.
bool IsReferenceLinkAllowed(const std::string& link) {
  const std::string u = UpperCaseAscii(link);
  for (const char* scheme : {"HTTP://", "HTTPS://", "MAILTO:"})
    if (u.rfind(scheme, 0) == 0) return true;
  return IsCollectionLink(link);
}

// Form 0 gives HTML and any other value gives plain text. A reference without text fields yields
// an empty string in both forms, and after an error the lines finished so far are returned.
std::string ReferenceToText(const TReference& source, int form) {
  std::string out;
  try {
    const bool html = form == 0;
    // HTML: values are character data, so markup in a field stays text.
    const auto value = [&](const std::string& v) { return html ? HtmlValue(v) : Entities(v); };
    const auto line = [&](const std::string& text) { out += text + "\r\n"; };
    TReference r = source;
    if (!r.Title.empty()) line(html ? "#Title: " + value(r.Title) : "#Subject: " + r.Title);
    if (!r.SenderEMail.empty() && r.SenderEMail == r.AuthorEMail) {
      if (r.Author.empty()) r.Author = r.Sender;
      r.Sender.clear();
      r.SenderEMail.clear();
    }
    std::string a = r.Sender == r.SenderEMail ? r.Author : r.Sender;
    a = value(a);
    if (!r.SenderEMail.empty()) a += " [mailto:" + value(r.SenderEMail) + "]";
    std::string b = value(r.Author);
    if (!r.AuthorEMail.empty())
      b += " [mailto:" + value(r.AuthorEMail) + "]";
    else if (!r.SenderEMail.empty() && r.Author == r.Sender)
      b += " [mailto:" + value(r.SenderEMail) + "]";
    TrimSpaces(a);
    TrimSpaces(b);
    if (html) {
      // HTML has a single author line, with the sender used only when there is no author; the text
      // form lists both.
      if (!b.empty() || !a.empty()) line("#Author: " + (b.empty() ? a : b));
    } else {
      if (!a.empty()) line("#Sender: " + a);
      if (!b.empty()) line("#Author: " + b);
    }
    if (!r.Recipient.empty()) {
      std::string to = "#To: " + value(r.Recipient);
      if (!r.RecipientEMail.empty()) to += " [mailto:" + value(r.RecipientEMail) + "]";
      line(to);
    }
    if (!r.CC.empty()) line("#CC: " + value(r.CC));
    if (!r.Date.empty()) line("#Date: " + value(r.Date));
    if (!r.Source.empty()) line("#Source: " + value(r.Source));
    if (!r.Comment.empty()) line("#Comment: " + value(r.Comment));
    if (!r.Link.empty()) {
      // A link that is not allowed is still shown, but as escaped text without an anchor.
      if (html && IsReferenceLinkAllowed(r.Link))
        line("#Link: <a href=\"" + value(r.Link) + "\">" + value(r.Link) + "</a>");
      else
        line("#Link: " + value(r.Link));
    }
    if (html && !r.AuthorEMail.empty())
      line("#E-mail: <a href=\"mailto:" + value(r.AuthorEMail) + "\">" + value(r.AuthorEMail) + "</a>");
    IRegistryCollection& c = RegistryCollection();
    // Element lines only accompany other content; a linked element alone produces no output.
    if (r.LinkedElement != 0 && !out.empty()) {
      // The label depends on the sender address left in the copy, which was cleared above if it
      // equalled the author's.
      const std::string word = r.SenderEMail.empty() ? "#Element: " : "#Message: ";
      const bool article = r.Article != 0 && r.Article != r.LinkedElement && c.ElementExists(r.Article);
      if (html) {
        line(word + ElementLink(r.LinkedElement) + ": " + HtmlValue(StrippedTitle(r.LinkedElement, 0)));
        if (article) line("#Article: " + ElementLink(r.Article) + ": " + HtmlValue(StrippedTitle(r.Article, 0)));
      } else {
        line(word + "#" + std::to_string(r.LinkedElement) + " of " + c.CollectionName() + ".Kno");
        if (article) line("#Article: #" + std::to_string(r.Article) + ": " + StrippedTitle(r.Article, 0));
      }
    }
    // The separator and closing lines are added only around existing content, so a caller can test
    // the result for empty.
    if (!html && !out.empty()) {
      out = "\r\n" + std::string(50, '=') + "\r\n" + out;
      out += "#Collection: " + c.CollectionName() + " [Element=" + std::to_string(r.Element) + "]\r\n";
      out += "#Generated: " + FormatDateTime("dddddd, tt", Now()) + "\r\n";
      out += "#Software: " + ShellServices().ProgramVersionTitle();
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error formatting references", &e);
  }
  return out;
}

std::string FormatCitation(const TReference& ref, bool html) {
  try {
    if (ref.Title.empty() && ref.Author.empty() && ref.Sender.empty()) return "Empty citation";
    const auto v = [&](const std::string& s) { return html ? HtmlValue(s) : s; };
    std::string out = v(ref.Author);
    const int year = YearInText(ref.Date);
    // Only years from 1900 to 2098 are shown. Author "Ann", year 2020, title "Tea" and source
    // "Times" give "Ann (2020) Tea. Times." in plain text; without a usable year a single space
    // separates author and title.
    if (year >= 1900 && year <= 2098)
      out += " (" + std::to_string(year) + ") ";
    else
      out += " ";
    if (html && !ref.Link.empty() && IsReferenceLinkAllowed(ref.Link))
      out += "<a href=\"" + v(ref.Link) + "\">" + v(ref.Title) + "</a>";
    else
      out += v(ref.Title);
    if (!ref.Source.empty()) out += html ? ". <i>" + v(ref.Source) + "</i>." : ". " + ref.Source + ".";
    return out;
  } catch (const std::exception&) {
    ShowError("Error formatting citation");
    return {};
  }
}

// Titles and authors of both references are joined, so "Tea" and "Coffee" give "Tea : Coffee",
// while equal or empty values are not doubled. The other fields set here come from n alone, even
// when empty there, and fields not named keep their defaults.
TReference CombineReferences(const TReference& o, const TReference& n) {
  const auto join = [](const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty() || a == b) return a;
    return a + " : " + b;
  };
  TReference r;
  r.Title = join(o.Title, n.Title);
  r.Author = join(o.Author, n.Author);
  r.Date = n.Date;
  r.Link = n.Link;
  r.Source = n.Source;
  r.AuthorEMail = n.AuthorEMail;
  r.Comment = n.Comment;
  return r;
}

int AskReferenceChange() {
  if (UnattendedRun) return rcThisElement;
  std::string chosen;
  ChooseOption("References have changed.\r\nWhich way do you want to change?", {"L", "G", "C", "Q"}, chosen,
               {"Change only the references of the currently displayed element",
                "Change references in all elements produced from the original article",
                "Combine old and new references for this element",
                "Cancel (i.e. restore the old version of references)"});
  if (chosen == "L") return rcThisElement;
  if (chosen == "G") return rcAll;
  if (chosen == "C") return rcCombine;
  // Any answer other than the three above, including none, cancels, so the references are not
  // changed by accident.
  return rcCancel;
}

// An existing element gives a link with its title, cut to 80 characters. A missing one gives only
// its number, as in "#12 (deleted)", without a link that would lead nowhere.
std::string ElementLinkText(std::int32_t element) {
  try {
    std::string out = "#" + std::to_string(element);
    if (RegistryCollection().ElementExists(element))
      out = ElementLink(element) + ": " + HtmlValue(StrippedTitle(element, 80));
    else
      out += " (deleted)";
    return out;
  } catch (const std::exception&) {
    ShowError("Error formatting element link");
    return {};
  }
}

std::string ReferenceContextText(std::int32_t parent, std::int32_t article, std::int32_t category) {
  std::string out;
  if (article) out += "#Article: " + ElementLinkText(article);
  // A parent that is also the article is not listed twice. Parts are added with a leading <br>,
  // and the loops at the end remove the one left in front when there is no article.
  if (parent && parent != article) out += "<br>#Parent: " + ElementLinkText(parent);
  TRegistry* categories = category ? RegistryCollection().RegistryOfKind(rkCategory) : nullptr;
  if (categories) {
    std::string name;
    std::int32_t p = category;
    categories->GetMemberText(p, name);
    TCategoryRecord record;
    // Set again so that this lookup starts from the category itself, whatever the previous call
    // did to p.
    p = category;
    GetCategory(*categories, p, record);
    out += "<br>#Category: " + HtmlValue(name) + " (" + ElementLinkText(record.Root) + ")";
  } else {
    out += "<br>#Category: None";
  }
  while (out.rfind("<br>", 0) == 0) out.erase(0, 4);
  while (out.size() >= 4 && out.compare(out.size() - 4, 4, "<br>") == 0) out.erase(out.size() - 4);
  return out;
}

std::string DescribeMail(const std::string& text) {
  try {
    std::string from = ExtractReferenceTag(text, "From:");
    if (from.empty()) from = "Message from:";
    // Drops the bracketed address that ExtractReferenceTag appends to the sender; without a
    // bracket the whole name stays.
    from = from.substr(0, from.find('['));
    TrimSpaces(from);
    std::string subject = ExtractReferenceTag(text, "Subject:");
    // Removes one reply prefix with the space after it: "Re: Hello" becomes "Hello". The minimum
    // covers a subject that is just "Re:", three characters long, which leaves the sender alone as
    // the description.
    if (UpperCaseAscii(subject).rfind("RE:", 0) == 0) subject.erase(0, std::min<std::size_t>(4, subject.size()));
    return subject.empty() ? from : from + " [e-mail: " + subject + "]";
  } catch (const std::exception&) {
    ShowError("Error processing e-mail description");
    return {};
  }
}
