#pragma once
// References: where an element's material came from. The reference registry's member text is the
// reference's name; reference.dat holds one 32-byte record per member that points at the text members
// holding the fields. Parsing of tagged lines ("#Title:") and mail headers, and rendering as tagged
// text, citations and the HTML reference block that ends an HTML text.
#include <array>
#include <cstdint>
#include <span>
#include <string>

// Raised while imports and article splitting run without questions.
extern bool UnattendedRun;

struct TReference {
  std::string Sender, SenderEMail, Author, AuthorEMail, Recipient, RecipientEMail, Title, Date, Source, Link,
      Comment, CC, Reserved1, Reserved2;
  std::int32_t Element = 0, LinkedElement = 0, Article = 0, Reserved3 = 0, Reserved4 = 0;
};

// One record of reference.dat: the article element and the text-registry positions of the fields.
struct TReferenceRecord {
  std::int32_t Article = 0, Title = 0, Date = 0, Link = 0, Source = 0, Author = 0, EMail = 0, Comment = 0;
  bool operator==(const TReferenceRecord&) const = default;
};
inline constexpr std::size_t kReferenceRecordSize = 32;
void EncodeReferenceRecord(const TReferenceRecord& r, std::span<std::uint8_t, kReferenceRecordSize> out);
TReferenceRecord DecodeReferenceRecord(std::span<const std::uint8_t, kReferenceRecordSize> in);

// Choices of a changed shared reference.
enum : int { rcAll = 0, rcThisElement = 1, rcCombine = 2, rcCancel = 3 };

void ClearReference(TReference& ref);
bool HasReferenceData(const TReference& ref);
std::string ExtractReferenceTag(const std::string& text, const std::string& tag);
// The e-mail tag of a mailed text: "sender (subject)" from its "From:" (else "mailto:") and "Subject:"
// lines, on one line; "" after a reported failure.
std::string MailTitleOfText(const std::string& text);
bool IsMailHeader(const std::string& text);
// textPosition: a text member read as the second source (0 none).
void ParseMailHeaders(std::int32_t element, TReference& ref, const std::string& text, std::int32_t textPosition);
std::string ReferenceSenderName(const TReference& ref);
std::string ReferenceName(const TReference& ref);
void StripReferenceTags(std::string& text);
// form 0: HTML, 1: mail.
std::string ReferenceToText(const TReference& ref, int form);
std::string FormatCitation(const TReference& ref, bool html);
TReference CombineReferences(const TReference& oldRef, const TReference& newRef);
int AskReferenceChange();
std::string ElementLinkText(std::int32_t element);
// The article, parent and category of an element as HTML lines for its reference block.
std::string ReferenceContextText(std::int32_t parent, std::int32_t article, std::int32_t category);
std::string DescribeMail(const std::string& text);
// The address proposed when a picture of the element is mailed: one in the element's first text, else
// one in that text's page (html; empty for other texts), else the first of the sender's, the author's
// and the addressee's address and the sender of the text's mail headers.
std::string GetReferenceEMail(const std::string& text, const std::string& html);
// Whether a reference's link may become a hyperlink: web and mail addresses and the collection's own
// link keys; anything else (javascript:, file:, data: ...) stays text.
bool IsReferenceLinkAllowed(const std::string& link);
