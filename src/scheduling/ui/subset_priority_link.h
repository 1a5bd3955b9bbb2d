/*
 * Wraps another ISubsetOperationNeighbours and takes its place. ChangeSubsetPriorities lets the
 * user choose a change, and ChangeElementPriority then applies it element by element, counting in
 * the shared SpreadState; ShowMercyDialog opens the mercy form. OperationAvailable answers for its
 * own codes and asks previous_ about the rest.
 */
#pragma once
// The element-set operations' priority change (codes 9 to 12) and mercy rescheduling (code 32) run by the
// scheduling tools; every other question goes on to whatever answered it before.
#include <functional>

#include "collection/subset_operations.h"

class QWidget;

class TSubsetPriorityLink : public ISubsetOperationNeighbours {
 public:
  TSubsetPriorityLink(ISubsetOperationNeighbours& previous, std::function<QWidget*()> parent)
      : previous_(previous), parent_(std::move(parent)) {}
  bool OperationAvailable(int code) override;
  void ReleaseElement() override { previous_.ReleaseElement(); }
  void ReactivateElement() override { previous_.ReactivateElement(); }
  bool ShowsComponents() override { return previous_.ShowsComponents(); }
  void DeleteShownComponents() override { previous_.DeleteShownComponents(); }
  void InsertPicture(std::int32_t element, std::int32_t member) override { previous_.InsertPicture(element, member); }
  bool ChangeSubsetPriorities(TQueue& elements) override;
  void ChangeElementPriority(std::int32_t element, ElementStatus status) override;
  std::int32_t ShowMercyDialog(TQueue& elements) override;
  void RefreshWindows(bool contents, std::int32_t node) override { previous_.RefreshWindows(contents, node); }
  void RepaintStatistics() override { previous_.RepaintStatistics(); }
  ISubsetOperationNeighbours& Previous() { return previous_; }

 private:
  // Held by reference and not owned, so the earlier object must outlive this one.
  ISubsetOperationNeighbours& previous_;
  // Asked each time the mercy dialog opens; an empty function gives no parent.
  std::function<QWidget*()> parent_;
};
