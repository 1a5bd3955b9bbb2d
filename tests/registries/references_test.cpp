// References: parsing mail and tagged lines, citations, reference.dat, sharing and the HTML block.
#include "registries/references.h"

#include "foundation/queue.h"
#include "registry_fixture.h"

namespace {
// Sets up a text and a reference registry that find each other through the shared link. Both are
// needed because a reference's field texts live in the text registry, where their user counts can
// be checked.
class ReferenceTest : public RegistryTest {
protected:
  void SetUp() override {
    RegistryTest::SetUp();
    texts = std::make_unique<TTextRegistry>();
    references = std::make_unique<TReferenceRegistry>();
    link.registries[rkText] = texts.get();
    link.registries[rkReference] = references.get();
    // The tests use element numbers from 2 to 9, all below this count.
    link.elementCount = 20;
  }
  void TearDown() override {
    // The link holds bare pointers to the two registries, so its entries go before the objects
    // they point to.
    link.registries.clear();
    references.reset();
    texts.reset();
    RegistryTest::TearDown();
  }
  // Inside this helper the parameter hides the fixture's member of the same name, so here it is
  // the reference's address and not the collection link.
  TReference Ref(const std::string& title, const std::string& author, const std::string& link = {}) {
    TReference r;
    r.Title = title;
    r.Author = author;
    r.Link = link;
    return r;
  }
  std::unique_ptr<TTextRegistry> texts;
  std::unique_ptr<TReferenceRegistry> references;
};
}  // namespace

TEST(References, MailHeadersAreTellingAndParsed) {
  const std::string mail =
      "From: John Smith <john@example.com>\r\nTo: ann@example.org\r\nSubject: Spaced repetition\r\n"
      "Date: Mon, 1 Mar 2004 10:00\r\nCc: team@example.org\r\n\r\nBody text";
  EXPECT_TRUE(IsMailHeader(mail));
  TReference r;
  ParseMailHeaders(0, r, mail, 0);
  EXPECT_EQ(r.Sender, "John Smith");
  EXPECT_EQ(r.SenderEMail, "john@example.com");
  // The mail names no author, so the sender's name and address fill the author fields too.
  EXPECT_EQ(r.Author, "John Smith");
  EXPECT_EQ(r.AuthorEMail, "john@example.com");
  // An addressee given as a bare address serves as both name and address.
  EXPECT_EQ(r.Recipient, "ann@example.org");
  EXPECT_EQ(r.RecipientEMail, "ann@example.org");
  EXPECT_EQ(r.Title, "Spaced repetition");
  EXPECT_EQ(r.Date, "Mon, 1 Mar 2004 10:00");
  EXPECT_EQ(r.CC, "team@example.org");

  // Without "Date:" or "Sent:" the text is no mail: only the tagged lines count.
  const std::string tagged = "From: John <john@example.com>\r\nSubject: Not a title\r\n#Title: Real title\r\n"
                             "#Source: Journal\r\n#Link: http://example.com/a\r\n#Comment: <b>bold</b> note";
  EXPECT_FALSE(IsMailHeader(tagged));
  // The record still holds the first mail's values. The empty sender below shows that parsing
  // clears old fields, and that an untagged "From:" line counts for nothing here.
  ParseMailHeaders(0, r, tagged, 0);
  EXPECT_EQ(r.Title, "Real title");
  EXPECT_EQ(r.Sender, "");
  EXPECT_EQ(r.Source, "Journal");
  EXPECT_EQ(r.Link, "http://example.com/a");
  // Markup is stripped from the comment, and its words stay.
  EXPECT_EQ(r.Comment, "bold note");

  // No sender named: a mail address without an at sign stands for the sender.
  ParseMailHeaders(0, r, "Write to [mailto:bob] soon", 0);
  EXPECT_EQ(r.Sender, "bob");
}

// The addressee's line carries the address in brackets whenever there is one, also when the name is the
// address; the line read back gives the same addressee, in both forms.
TEST(References, TheAddresseeLineNamesItsAddressAndReadsBackTheSame) {
  const struct {
    const char *to, *line;
  } cases[] = {
      {"bob@y.org", "#To: bob@y.org [mailto:bob@y.org]\r\n"},
      {"Bob [mailto:bob@y.org]", "#To: Bob [mailto:bob@y.org]\r\n"},
      {"Bob", "#To: Bob\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    TReference mail;
    // The date line is what makes these headers count as a mail; without it the plain "To:" line
    // would be ignored.
    const std::string headers = std::string("From: Ann <ann@x.org>\r\nTo: ") + c.to + "\r\nSubject: Tides\r\nDate: 2004";
    ParseMailHeaders(0, mail, headers, 0);
    // Form 1 is the mail layout, form 0 the ordinary one. Both must write the same "#To:" line.
    for (int form : {0, 1}) {
      SCOPED_TRACE(form);
      const std::string text = ReferenceToText(mail, form);
      EXPECT_NE(text.find(c.line), std::string::npos) << text;
      TReference back;
      ParseMailHeaders(0, back, text, 0);
      EXPECT_EQ(back.Recipient, mail.Recipient);
      EXPECT_EQ(back.RecipientEMail, mail.RecipientEMail);
      // Writing the parsed copy out once more shows that the bracketed address is neither lost nor
      // taken into the name.
      EXPECT_NE(ReferenceToText(back, form).find(c.line), std::string::npos);
    }
  }
}

// The cases follow the order of precedence. An address in the text wins over one in the page, so
// bob is returned although the page names eve. With neither, the value of the "#From:" tag is
// returned even when it is a plain name, and with no source at all the result is empty.
TEST(References, TheMailAddressOfAPictureComesFromTheTextThePageOrTheHeaders) {
  const struct {
    const char *text, *html, *address;
  } cases[] = {
      {"Write to Bob [mailto:bob@example.org] soon", "<p>eve@example.org</p>", "bob@example.org"},
      {"No address here", "<a href=\"mailto:eve@example.org\">Eve</a>", "eve@example.org"},
      {"#From: Anna Smith", "", "Anna Smith"},
      {"Nothing at all", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(GetReferenceEMail(c.text, c.html), c.address) << c.text;
}

TEST(References, TagsCitationsAndMailDescriptions) {
  struct Case {
    std::string text, tag, value;
  } cases[] = {
      {"#Title: First line<br>second", "#Title:", "First line"},
      {"x #Author:   Jane Doe  \r\n#Date: 2001", "#Author:", "Jane Doe"},
      {"#From: Jane <jane@x.org>", "#From:", "Jane [mailto:jane@x.org]"},
      {"#title: lower case tag", "#Title:", ""},
      {"#Source: " + std::string(400, 'a'), "#Source:", std::string(300, 'a')},
  };
  // A tag is found anywhere in a line, but its case must match. Its value ends at a line break or
  // <br>, is trimmed and is cut at 300 characters, so 400 letters come back as 300. An address in
  // angle brackets is rewritten to the [mailto:] form.
  for (const Case& c : cases) EXPECT_EQ(ExtractReferenceTag(c.text, c.tag), c.value) << c.text;

  TReference r;
  r.Author = "Halvarsen";
  r.Title = "Tides of recall";
  // The date is free text, and the citation takes just the year out of it: 1990.
  r.Date = "published in 1990, Lindfjord";
  r.Source = "Thesis";
  r.Link = "https://example.com/t";
  EXPECT_EQ(FormatCitation(r, false), "Halvarsen (1990) Tides of recall. Thesis.");
  EXPECT_EQ(FormatCitation(r, true),
            "Halvarsen (1990) <a href=\"https://example.com/t\">Tides of recall</a>. <i>Thesis</i>.");
  // A script address is not turned into a link; the title then stands as plain text while the
  // source keeps its italics.
  r.Link = "javascript:alert(1)";
  EXPECT_EQ(FormatCitation(r, true), "Halvarsen (1990) Tides of recall. <i>Thesis</i>.");
  EXPECT_EQ(FormatCitation(TReference{}, true), "Empty citation");

  // The bracketed part after the sender's name and the reply prefix of the subject are both
  // dropped.
  EXPECT_EQ(DescribeMail("From: Ann [x]\r\nSubject: RE: Plans"), "Ann [e-mail: Plans]");
  EXPECT_EQ(DescribeMail("no headers"), "Message from:");
}

TEST_F(ReferenceTest, ContextLinesNameArticleParentAndCategory) {
  link.titles[2] = "Article <two>";
  link.titles[3] = "Parent";
  // The first argument is the parent and the second the article, yet the article line comes first.
  // Titles are escaped before they enter the HTML.
  EXPECT_EQ(ReferenceContextText(3, 2, 0),
            "#Article: <a href=\"KorvantisElementNo=(2)\">2</a>: Article &lt;two&gt;<br>#Parent: "
            "<a href=\"KorvantisElementNo=(3)\">3</a>: Parent<br>#Category: None");
  // A zero article or parent drops its line, while a zero category is still written as "None".
  EXPECT_EQ(ReferenceContextText(0, 0, 0), "#Category: None");
  link.deletedElements.insert(2);
  // A deleted element is named by its number alone, without title or link.
  EXPECT_EQ(ReferenceContextText(0, 2, 0), "#Article: #2 (deleted)<br>#Category: None");
}

TEST_F(ReferenceTest, NamesFollowTitleElementsAndFields) {
  EXPECT_EQ(ReferenceName(TReference{}), "New Reference");
  link.titles[5] = "Element five";
  TReference r;
  r.Element = 5;
  r.Source = "Source";
  EXPECT_EQ(ReferenceName(r), "Element five");
  link.deletedElements.insert(5);
  // Once the element is deleted its title no longer serves, and the name falls back to the source
  // field.
  EXPECT_EQ(ReferenceName(r), "Source");
  r.Title = "Title";
  EXPECT_EQ(ReferenceName(r), "Title");
}

// Each field with its own multi-byte value, against the bytes reference.dat holds.
TEST(ReferenceRecordBytes, EveryFieldLandsOnTheFileBytes) {
  // Every byte position differs in meaning, and three fields are negative to show the sign. For
  // example, -0x11121314 is 0xEEEDECEC in two's complement, which the file holds as ec ec ed ee.
  const TReferenceRecord rec{0x01020304,  -0x11121314, 0x21222324,  -0x31323334,
                             0x41424344,  0x51525354,  -0x61626364, 0x71727374};
  std::array<std::uint8_t, kReferenceRecordSize> b;
  b.fill(0xEE);
  EncodeReferenceRecord(rec, b);
  std::string hex;
  // Each byte adds two digits, high half first; the comma keeps both appends in the loop body.
  for (auto v : b) hex += "0123456789abcdef"[v >> 4], hex += "0123456789abcdef"[v & 15];
  EXPECT_EQ(hex, "04030201ececedee24232221cccccdce44434241545352519c9c9d9e74737271");
  EXPECT_EQ(DecodeReferenceRecord(b), rec);
}

TEST_F(ReferenceTest, RecordsRoundTripAndPadWithClearedRecords) {
  TReferenceRecord rec{7, 1, 2, 3, 4, 5, 6, 8};
  std::array<std::uint8_t, kReferenceRecordSize> b{};
  EncodeReferenceRecord(rec, b);
  EXPECT_EQ(DecodeReferenceRecord(b), rec);
  EXPECT_EQ(b[0], 7);
  // Seven four-byte fields come before the last one, so it starts at byte 28.
  EXPECT_EQ(b[28], 8);

  for (int i = 0; i < 7; ++i) references->AddText("r" + std::to_string(i));
  for (int i = 1; i <= 4; ++i) references->WriteReferenceRecord(i, TReferenceRecord{i, 1, 1, 1, 1, 1, 1, 1});
  // Records 1 to 4 are written and then 7, which leaves 5 and 6 as a gap that the write itself
  // must fill.
  references->WriteReferenceRecord(7, rec);
  const auto bytes = Bytes(RegFile("reference.dat"));
  ASSERT_EQ(bytes.size(), 7 * kReferenceRecordSize);
  // With 32 bytes a record, this covers bytes 128 to 191, the records 5 and 6.
  for (std::size_t i = 4 * kReferenceRecordSize; i < 6 * kReferenceRecordSize; ++i) EXPECT_EQ(bytes[i], 0) << i;
  std::int32_t p = 7;
  TReferenceRecord back;
  references->ReadReferenceRecord(p, back);
  EXPECT_EQ(back, rec);
  // A position past the last record is set to 0 through the reference parameter, and the record is
  // cleared, although it still held the values read before.
  p = 99;
  references->ReadReferenceRecord(p, back);
  EXPECT_EQ(p, 0);
  EXPECT_EQ(back, TReferenceRecord{});
}

TEST_F(ReferenceTest, IdenticalReferencesShareOneMemberAndFillTheirGaps) {
  const std::int32_t a = references->AddReference(3, Ref("Memory", "Ebbinghaus"));
  ASSERT_NE(a, 0);
  EXPECT_EQ(link.GetElementReference(3), a);
  EXPECT_EQ(Text(*references, a), "Memory");
  // Title and author agree, so the existing member is shared. The address that only the second one
  // has is added to it rather than making the two differ.
  const std::int32_t b = references->AddReference(4, Ref("Memory", "Ebbinghaus", "http://example.com/m"));
  EXPECT_EQ(b, a);
  TReference back;
  std::int32_t p = a;
  references->GetReference(p, back);
  EXPECT_EQ(back.Link, "http://example.com/m");
  EXPECT_EQ(back.Author, "Ebbinghaus");
  EXPECT_EQ(references->GetUserCount(a), 2);
  // The users of the reference keep its field texts alive.
  std::int32_t title = 0;
  ASSERT_TRUE(texts->FindMemberPosition("Memory", title));
  // One reference member holds this title, but the count is 2: it follows the elements using the
  // reference, not the members naming the text.
  EXPECT_EQ(texts->GetUserCount(title), 2);

  // Another author is another reference under a name of its own.
  const std::int32_t c = references->AddReference(5, Ref("Memory", "Someone else"));
  EXPECT_NE(c, a);
  // Names in the registry are kept apart, so the second reference of the same title gets a
  // different one.
  EXPECT_NE(Text(*references, c), "Memory");
  // A reference with all fields empty makes no member and yields 0.
  EXPECT_EQ(references->AddReference(6, TReference{}), 0);
}

TEST_F(ReferenceTest, SharedReferenceChangesAskAndCombine) {
  const std::int32_t a = references->AddReference(3, Ref("Old title", "Author"));
  references->AddReference(4, Ref("Old title", "Author"));
  ASSERT_EQ(references->GetUserCount(a), 2);
  // The answer must be waiting before the change is made, since the question is asked within that
  // call. The empty queue afterwards proves that it was asked.
  sink.AnswerChoice(2);  // C: combine
  // The position is passed by reference and comes back as the new member's, so the old one is kept
  // in another variable.
  std::int32_t p = a;
  references->ChangeReference(p, 3, Ref("New title", "Author"));
  EXPECT_TRUE(sink.choices.empty());
  EXPECT_NE(p, a);
  TReference combined;
  references->GetReference(p, combined);
  // Fields that differ are joined with " : ", while equal ones, such as the author, stay as they
  // are.
  EXPECT_EQ(combined.Title, "Old title : New title");
  EXPECT_EQ(combined.Author, "Author");
  EXPECT_EQ(link.GetElementReference(3), p);
  // The change moves element 3 alone; the other user keeps the old reference.
  EXPECT_EQ(link.GetElementReference(4), a);

  // A reference used once changes for all its users without a question.
  sink.Clear();
  std::int32_t q = p;
  references->ChangeReference(q, 3, Ref("Final", "Author"));
  EXPECT_EQ(q, p);
  TReference changed;
  references->GetReference(q, changed);
  EXPECT_EQ(changed.Title, "Final");
}

TEST_F(ReferenceTest, NewReferenceTakesTheNameOfItsTitle) {
  TReference r;
  r.Date = "1999";
  const std::int32_t a = references->AddReference(3, r);
  EXPECT_EQ(Text(*references, a), "New Reference");
  std::int32_t p = a;
  r.Title = "Named at last";
  references->ChangeReference(p, 3, r);
  // The member is renamed in place, so the old position shows the new name.
  EXPECT_EQ(Text(*references, a), "Named at last");
}

TEST_F(ReferenceTest, DeletingAReferenceClearsItsElements) {
  const std::int32_t a = references->AddReference(3, Ref("T", "A"));
  references->AddReference(4, Ref("T", "A"));
  references->DeleteMember(a, false);
  EXPECT_EQ(link.GetElementReference(3), 0);
  EXPECT_EQ(link.GetElementReference(4), 0);
  EXPECT_TRUE(references->IsDeletedMember(a));
}

TEST_F(ReferenceTest, ReferenceBlockEscapesFieldsAndLinksOnlySafeAddresses) {
  TReference r = Ref("A <script>alert(1)</script> title", "Zoë & co", "javascript:alert(2)");
  r.AuthorEMail = "zoe@example.com";
  const std::int32_t a = references->AddReference(3, r);
  const std::string block = references->GetReferenceBlock(a);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(block.rfind("<br><br><hr Korvantis><KorvantisReference>", 0), 0u);
  EXPECT_NE(block.find("#Korvantis Reference:"), std::string::npos);
  EXPECT_EQ(block.find("<script>"), std::string::npos);
  EXPECT_NE(block.find("#Title: A &lt;script&gt;alert(1)&lt;/script&gt; title<br>"), std::string::npos);
  // Characters outside ASCII become numeric entities: ë is code point 235.
  EXPECT_NE(block.find("#Author: Zo&#235; &amp; co [mailto:zoe@example.com]"), std::string::npos);
  // The refused address is still shown, as text without a link.
  EXPECT_NE(block.find("#Link: javascript:alert(2)<br>"), std::string::npos);
  EXPECT_EQ(block.find("href=\"javascript"), std::string::npos);
  EXPECT_NE(block.find("#E-mail: <a href=\"mailto:zoe@example.com\">zoe@example.com</a>"), std::string::npos);
  // The two closing tags are 7 and 21 characters long, 28 together.
  EXPECT_EQ(block.substr(block.size() - 28), "</FONT></KorvantisReference>");
  EXPECT_EQ(block.find('\n'), std::string::npos);
  EXPECT_EQ(references->GetReferenceBlock(0), "");

  // The scheme is compared without regard to case.
  EXPECT_TRUE(IsReferenceLinkAllowed("HTTPS://x"));
  EXPECT_TRUE(IsReferenceLinkAllowed("KorvantisElementNo=(3)"));
  EXPECT_FALSE(IsReferenceLinkAllowed("file:///etc/passwd"));
}

TEST_F(ReferenceTest, MailFormNamesSenderAndCollection) {
  TReference r;
  r.Title = "Subject line";
  r.Sender = "Ann";
  r.SenderEMail = "ann@x.org";
  r.Author = "Bob";
  r.Element = 9;
  const std::string text = ReferenceToText(r, 1);
  // The mail form opens with a ruler of 50 equals signs and labels the title "#Subject:".
  EXPECT_EQ(text.rfind("\r\n" + std::string(50, '=') + "\r\n#Subject: Subject line\r\n", 0), 0u);
  // Matching both lines in one string also fixes their order. The author has no address, so no
  // brackets follow the name.
  EXPECT_NE(text.find("#Sender: Ann [mailto:ann@x.org]\r\n#Author: Bob\r\n"), std::string::npos);
  EXPECT_NE(text.find("#Collection: coll [Element=9]\r\n"), std::string::npos);
  EXPECT_NE(text.find("#Software: "), std::string::npos);
}
