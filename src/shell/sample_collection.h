#pragma once
// The sample collection: a few topics with their items, written as text in resources/sample and
// turned into a real collection in the program's "systems" folder the first time the program starts,
// so that a new user can learn at once.
#include <string>
#include <string_view>
#include <vector>

class TDatabase;

struct TSampleItem {
  std::string Question;
  std::string Answer;
};

struct TSampleTopic {
  std::string Title;
  std::string Article;  // the topic's own text, lines joined by CR LF
  std::vector<TSampleItem> Items;
};

struct TSampleContent {
  std::string Title;    // the root's title; empty keeps the collection's name
  std::string Welcome;  // the root's own text (the lines after "Collection:")
  std::vector<TSampleTopic> Topics;
  std::size_t ItemCount() const;
};

// Reads the sample text: "Collection:" titles the root (its following lines are the root's text), "Topic:" starts a topic whose following lines
// (up to its first question) are its article, "Q:" and "A:" make an item. "#" lines are comments. A
// question without an answer, or an answer without a question, is dropped.
TSampleContent ParseSampleContent(std::string_view text);

// "<program folder>/systems/korvantis.Kno".
std::string TutorialCollectionPath();
// Whether the sample's header file is there (whatever the case of its name).
bool SampleCollectionExists();

// Creates the collection at headerPath through the collection object (which must not have a collection
// open) and fills it: each topic under the root, its items under it, all of them new material. The
// object is left closed, its start-up flag as it was. False when nothing usable was made (the
// collection object has reported why).
bool BuildSampleCollection(TDatabase& db, const std::string& headerPath, const TSampleContent& content);
