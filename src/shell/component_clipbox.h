#pragma once
// The component clipbox of the Actions toolbar: one component parked between elements. It checks
// everything before it stores, so a refused store leaves it as it was, and clearing always clears.
#include <cstdint>
#include <string>

#include "element_window/component_drag.h"

inline constexpr const char* ClipBoxEmptyHint = "Component ClipBox (empty)";

class TComponentClipBox {
 public:
  // Where the component comes from, as the drop reports it.
  struct TSource {
    int ComponentNo = 0;          // 1..100
    std::int32_t ElementNo = 0;
    bool HasWindow = false;       // the drag named the window it came from
    bool IsElementWindow = false; // that window is an element window
    std::string ElementTitle;
  };
  enum class TResult { Stored, NotEmpty, NoWindow, NotElementWindow, BadComponent };

  // Stores the component when the clipbox is empty and the source is sound; reports the refusal
  // ("ClipBox not empty!", or an internal error naming the fault) and changes nothing otherwise.
  TResult Store(const TSource& source, const TComponentDragData& data);
  void Clear();

  bool Empty() const { return componentNo_ == 0; }
  int ComponentNo() const { return componentNo_; }
  std::int32_t ElementNo() const { return elementNo_; }
  const TComponentDragData& Data() const { return data_; }
  // The button's hint: the parked component and its element, or the empty text.
  const std::string& Hint() const { return hint_; }

 private:
  int componentNo_ = 0;
  std::int32_t elementNo_ = 0;
  TComponentDragData data_;
  std::string hint_ = ClipBoxEmptyHint;
};
