#pragma once
// The record of visited elements with back and forward navigation. The back list (newest first, at
// most 1000 kept) survives in the collection's "\info\history.sub"; the forward list lives in memory
// and is moved back onto the back list before every addition and at the end.
#include <cstdint>
#include <string>

#include "foundation/queue.h"

class THistory {
public:
  static constexpr std::int32_t MaxEntries = 1000;

  // basePath: the open collection's base path (its folder and name).
  explicit THistory(const std::string& basePath);
  ~THistory();
  THistory(const THistory&) = delete;
  THistory& operator=(const THistory&) = delete;

  void Add(std::int32_t element);
  // Steps back from the shown element; 0 when there is nowhere to go.
  std::int32_t GoBack(std::int32_t shown);
  // 0 when there is nowhere to go.
  std::int32_t GoForward();
  void Flush();

  TQueue Back;
  TQueue Forward;
};
