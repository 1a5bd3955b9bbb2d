#pragma once
// Answers to questions that came by mail: the country of a mail address, the FAQ entry templates of
// the program's "bin" folder, the HTML FAQ file the entries are appended to, the wiki page written for
// each answer, and the mail that carries the answer back.
#include <cstdint>
#include <string>

struct TReference;

// Each entry ".domain (description)", separated by spaces.
extern const char* const CountryTable;
// The description of the address's top-level domain; empty when it is not in the table.
std::string CountryOfAddress(const std::string& address);

// "\bin\FAQ_template.htm" and "\bin\FAQ_wiki.txt": the file when present and not empty, else the
// built-in text, which is then written there.
std::string FAQTemplate(bool wiki);
extern const char* const BuiltInHTMLTemplate;
extern const char* const BuiltInWikiTemplate;

struct TFAQAnswer {
  std::string Name, Address, Subject, Date, Question, Answer, SenderName;
  std::int32_t Element = 0;
  bool HTML = true, Wiki = false;
  std::string FAQPath;  // empty: the collection's "\reports\faq.htm"
};

// The template filled in one pass; every value is escaped for the page (a value never brings markup
// or another placeholder in). The HTML form also closes the gap an empty country leaves.
std::string FillFAQTemplate(const std::string& templ, const TFAQAnswer& a, const std::string& country,
                            const std::string& bookmark, bool wiki);
// The mail's text: the question, the response and the reference lines.
std::string FAQMailBody(const TFAQAnswer& a, const std::string& country, const std::string& referenceLines);
// Appends the entry to the FAQ file (and to the collection's "\temp\faq.htm"); false after a failure.
bool AppendHTMLFAQ(const std::string& entry, std::string& faqPath);
// Writes the wiki page under the program's "\wiki" folder and opens it; its path, empty after a failure.
std::string WriteWikiFAQ(const std::string& entry, std::int32_t element);
// The whole answer: settings kept, files written as chosen, the mail handed over. True when mailed.
bool SendFAQAnswer(TFAQAnswer& a, const TReference& reference);
