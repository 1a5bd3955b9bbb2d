/*
 * Turns a tagged text into topics with question and answer pairs and writes them into a collection
 * through TDatabase. ParseSampleContent works line by line and touches no database;
 * BuildSampleCollection takes its result, opens the collection, adds each topic under element 1
 * and the items under their topic, then closes it. A collection that already holds more than one
 * element is not filled again, so repeating the build does not duplicate material.
 */
#include "shell/sample_collection.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "collection/database.h"
#include "components/naming.h"
#include "foundation/messages.h"
#include "foundation/queue.h"
#include "foundation/text_helpers.h"
#include "platform/paths.h"

namespace {

// Carriage returns are cut as well, so texts with CR LF line ends parse like those with LF alone.
std::string Trimmed(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return std::string(s.substr(a, b - a));
}

// The rest of the line after a tag such as "Q:", or false when the line does not start with it.
bool Tagged(const std::string& line, std::string_view tag, std::string& rest) {
  if (!StartsWithNoCase(line, tag)) return false;
  rest = Trimmed(std::string_view(line).substr(tag.size()));
  return true;
}

}  // namespace

std::size_t TSampleContent::ItemCount() const {
  std::size_t n = 0;
  for (const TSampleTopic& t : Topics) n += t.Items.size();
  return n;
}

TSampleContent ParseSampleContent(std::string_view text) {
  TSampleContent content;
  std::string question;
  // These flags say where an untagged line goes: to the welcome text, to the last topic's article
  // or, when both are false, nowhere. At most one of them is true at a time.
  bool inArticle = false, inWelcome = false;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string line = Trimmed(text.substr(at, end - at));
    // After a last line without a newline this is size + 1, which ends the loop even when a "#"
    // line skips the break at the bottom.
    at = end + 1;
    std::string rest;
    if (!line.empty() && line[0] == '#') continue;
    if (Tagged(line, "Collection:", rest)) {
      content.Title = rest;
      inArticle = false;
      inWelcome = true;
    } else if (Tagged(line, "Topic:", rest)) {
      content.Topics.push_back(TSampleTopic{rest, {}, {}});
      question.clear();
      inArticle = true;
      inWelcome = false;
    } else if (Tagged(line, "Q:", rest)) {
      question = rest;
      inArticle = inWelcome = false;
    } else if (Tagged(line, "A:", rest)) {
      // A pair needs both texts and a topic to belong to, so items ahead of the first "Topic:" are
      // dropped.
      if (!question.empty() && !rest.empty() && !content.Topics.empty())
        content.Topics.back().Items.push_back(TSampleItem{question, rest});
      // Cleared whether or not the pair was kept, so a second "A:" line cannot reuse the same
      // question.
      question.clear();
    } else if ((inWelcome || (inArticle && !content.Topics.empty())) && !line.empty()) {
      std::string& article = inWelcome ? content.Welcome : content.Topics.back().Article;
      // The separator goes in only between lines, and blank source lines never get here: "a", "",
      // "b" gives "a", CR LF, "b".
      if (!article.empty()) article += "\r\n";
      article += line;
    }
    if (end == text.size()) break;
  }
  return content;
}

std::string TutorialCollectionPath() {
  return JoinPath(ProgramFolder(), std::string("\\systems\\") + "korvantis" + ".Kno");
}

bool SampleCollectionExists() {
  std::error_code ec;
  return std::filesystem::is_regular_file(ResolveCaseInsensitive(TutorialCollectionPath()), ec);
}

bool BuildSampleCollection(TDatabase& db, const std::string& headerPath, const TSampleContent& content) {
  if (db.IsOpen) return false;
  const bool startUp = db.CreateWithoutAsking;
  db.CreateWithoutAsking = true;
  std::string path = headerPath;
  db.OpenCollection(path, false);
  // The opening clears the start-up flag; the caller's start-up goes on.
  db.CreateWithoutAsking = startUp;
  if (!db.IsOpen) return false;
  bool ok = true;
  try {
    // Built once: a collection that already holds elements is left as it is.
    if (db.ElementCount() <= 1) {
      if (!content.Welcome.empty()) {
        TItemTexts welcome;
        welcome.Question = content.Welcome;
        db.LoadImportedComponentData(1, welcome);
      }
      if (!content.Title.empty()) db.SetElementTitle(1, content.Title);
      // Returns the new element's number, which the topic loop needs as the parent of that topic's
      // items.
      auto add = [&](std::int32_t parent, ElementType type, const TItemTexts& texts, const std::string& title) {
        const std::int32_t n = db.AddElement(0, parent, type, 2);
        // The exception leaves both loops at once, so no item is added under a topic that was not
        // created.
        if (n <= 0) throw std::runtime_error("No element added");
        db.PendingQueue->Add(n, false);
        db.LoadImportedComponentData(n, texts);
        db.SetElementTitle(n, title);
        return n;
      };
      for (const TSampleTopic& topic : content.Topics) {
        TItemTexts article;
        // A topic without an article shows its title as its text instead of staying blank.
        article.Question = topic.Article.empty() ? topic.Title : topic.Article;
        const std::int32_t t = add(1, ElementType::Topic, article, topic.Title);
        for (const TSampleItem& item : topic.Items) {
          TItemTexts texts;
          texts.Count = 1;
          texts.Question = item.Question;
          texts.Answers[0] = item.Answer;
          add(t, ElementType::Item, texts, item.Question);
        }
      }
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot create the sample collection\r\n" + path, &e);
    ok = false;
  }
  // Reached after a caught exception too, so the caller gets the object back closed on either
  // outcome.
  db.CloseCollection();
  return ok;
}
