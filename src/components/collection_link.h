#pragma once
// What the element components need of the open collection beyond what TDatabase offers today.
// TDatabase does not yet read display titles or task descriptions; until it does, these go through
// this link, which the collection installs once it can answer them.
#include <cstdint>
#include <string>

class TDatabase;

class ICollectionLink {
public:
  virtual ~ICollectionLink() = default;
  // The element's title as displayed (placeholders for untitled and deleted elements).
  virtual std::string GetDisplayTitle(TDatabase& collection, std::int32_t element) = 0;
  // The text member that holds the description of a task of a task list; 0 when none.
  virtual std::int32_t GetTaskTextMember(TDatabase& collection, std::int32_t tasklist, std::int32_t task) = 0;
};

ICollectionLink& CollectionLink();
// Installs an implementation; null restores the stand-in.
void SetCollectionLink(ICollectionLink* link);

// Stands in until the collection reads titles and task lists: no title, no task texts.
class TStandInCollectionLink : public ICollectionLink {
public:
  std::string GetDisplayTitle(TDatabase&, std::int32_t) override { return {}; }
  std::int32_t GetTaskTextMember(TDatabase&, std::int32_t, std::int32_t) override { return 0; }
};
