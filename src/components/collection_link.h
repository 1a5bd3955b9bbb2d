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
  // TTasklist.ReadTask: the task's value and time; false when the task list cannot tell them.
  virtual bool ReadTaskValues(TDatabase& collection, std::int32_t tasklist, std::int32_t task, double& value,
                              double& time) = 0;
  // TTasklist.AddTask: appends a task for the element to the task list; the new task, 0 when none was added.
  virtual std::int32_t AddTask(TDatabase& collection, std::int32_t tasklist, std::int32_t element,
                               const std::string& description, double value, double time) = 0;
};

ICollectionLink& CollectionLink();
// Installs an implementation; null restores the stand-in.
void SetCollectionLink(ICollectionLink* link);

// Stands in until the collection reads titles and task lists: no title, no task texts.
class TStandInCollectionLink : public ICollectionLink {
public:
  std::string GetDisplayTitle(TDatabase&, std::int32_t) override { return {}; }
  std::int32_t GetTaskTextMember(TDatabase&, std::int32_t, std::int32_t) override { return 0; }
  std::int32_t AddTask(TDatabase&, std::int32_t, std::int32_t, const std::string&, double, double) override { return 0; }
  bool ReadTaskValues(TDatabase&, std::int32_t, std::int32_t, double&, double&) override { return false; }
};
