#pragma once
// The one frame of every command that makes a child of the shown element out of it: extracts,
// clozes, split parts, decomposed variants, dismembered components and video fragments.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "collection/records.h"

class TElWind;

struct TChildRequest {
  ElementType Type = ElementType::Topic;
  // Reported with the exception's text when filling the child fails.
  std::string ErrorMessage = "Error extracting selection";
  // When set, the copy is edited in the collection before the child is shown (a long page then never
  // loads twice): the copied components are handed over and saved afterwards.
  std::function<void(class TComponentData& copy)> Prepare;
  // With Prepare: the child is made in the collection alone and the window stays on the source (a long
  // article is not shown again); fill then runs with the source shown and acts on the child through
  // the collection.
  bool StayOnSource = false;
  // Runs once the window is back on the source, before painting resumes (selection, marks).
  std::function<void()> Restore;
};

// What the command decided about the child it filled.
enum class TChildOutcome { Keep, Remove };

// Full access only. Saves the window's element mode, learning mode, learning sequence and page and
// locks painting; adds a child of the type as the last child of the shown element (in its category),
// copies the source's components into it and shows it titled "Child: " + the source's caption; runs
// fill(child) while the child is shown (the command edits the copy, sets priority, A-Factor,
// ordinal, memorizes...), then saves the child; goes back to the source without selecting its
// read-point, restores what it saved, runs request.Restore and lets painting resume.
// A child that fill removes, that fill fails on (an exception: reported), or that could not be made
// is deleted again, so no half-built copy stays. Returns the child, 0 when none stays.
std::int32_t CreateChildElement(TElWind& window, const TChildRequest& request,
                                const std::function<TChildOutcome(std::int32_t child)>& fill);

// The title of an element that may not be the shown one (through the main window when it listens).
void SetChildTitle(TElWind& window, std::int32_t element, const std::string& title);

// The part of the frame around several children (split, decompose, dismember): modes and page saved,
// painting locked; the destructor restores them. The children's own frames then leave them alone.
class TChildBatchFrame {
 public:
  explicit TChildBatchFrame(TElWind& window);
  ~TChildBatchFrame();
  TChildBatchFrame(const TChildBatchFrame&) = delete;
  TChildBatchFrame& operator=(const TChildBatchFrame&) = delete;

 private:
  TElWind& window_;
  std::unique_ptr<struct TSavedRoad> saved_;
};
