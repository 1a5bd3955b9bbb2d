#pragma once
// What the element components need of the element window: the size of its scroll box (the unit of
// scaled coordinates), its default text alignment and its tiling dialog.
#include <cstdint>

struct TViewport {
  int Width = 0;
  int Height = 0;
};

class IElementWindowLink {
public:
  virtual ~IElementWindowLink() = default;
  // Outer width and height of the element window's scroll box, in pixels.
  virtual TViewport ScrollBoxSize() = 0;
  // The alignment code (0 left, 1 centred, 2 right) of new Text and Sound components.
  virtual std::uint8_t DefaultTextAlignment() = 0;
  // The tiling dialog for count components: lets the user change rows and columns; false when cancelled.
  virtual bool ComputeTiling(int count, std::uint16_t& rows, std::uint16_t& columns) = 0;
};

IElementWindowLink& ElementWindowLink();
// Installs an implementation; null restores the stand-in.
void SetElementWindowLink(IElementWindowLink* link);

// Stands in until the element window registers itself: a fixed 800 x 600 scroll box, left alignment,
// and a tiling dialog that accepts the proposed grid.
class TStandInElementWindowLink : public IElementWindowLink {
public:
  TViewport ScrollBoxSize() override { return viewport; }
  std::uint8_t DefaultTextAlignment() override { return alignment; }
  bool ComputeTiling(int, std::uint16_t&, std::uint16_t&) override { return true; }

  TViewport viewport{800, 600};
  std::uint8_t alignment = 0;
};
