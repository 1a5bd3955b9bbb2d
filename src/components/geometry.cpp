// TComponentData: component boxes in pixels of the element window's scroll box. A scaled set stores
// 1/10000 of the scroll box (left and width of its width, top and height of its height); every stored
// value is kept within -30000..30000.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "components/component_data.h"
#include "components/element_window_link.h"
#include "foundation/messages.h"
#include "foundation/numeric.h"

namespace {

// Stored coordinates are 16-bit, so the limit leaves a margin below 32767. In a scaled set it
// allows a component to reach three scroll-box widths or heights in either direction.
constexpr int kStoredLimit = 30000;

// Limits are tested before the conversion, because casting an out-of-range double to a 16-bit
// integer is undefined. Any fraction is cut off, so callers round first.
std::int16_t ClampStored(double v) {
  if (!(v >= -kStoredLimit)) return -kStoredLimit;  // also NaN
  if (v > kStoredLimit) return kStoredLimit;
  return std::int16_t(v);
}

// Rounds halves to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
// The negated test also catches NaN, and it throws because casting such values to int would be
// undefined.
int RoundToPixels(double v) {
  const double r = std::nearbyint(v);
  if (!(std::fabs(r) < 2147483647.0)) throw std::overflow_error("Integer overflow");
  return int(r);
}

}  // namespace

// The head of a component record holds left, top, width and height as 16-bit values at offsets 0,
// 2, 4 and 6. An unscaled set returns them as they are. In a scaled set a left of 2500 in an 800
// pixel wide box becomes 200.
void TComponentData::GetCoordinates(int n, int& left, int& top, int& width, int& height) const {
  const int l = Get16(n, 0), t = Get16(n, 2), w = Get16(n, 4), h = Get16(n, 6);
  if (Parameters.Scaled == 0) {
    left = l, top = t, width = w, height = h;
    return;
  }
  // Asked for on each call rather than cached, so scaled components follow a resized element
  // window.
  const TViewport box = ElementWindowLink().ScrollBoxSize();
  left = RoundToPixels(l / 10000.0 * box.Width);
  top = RoundToPixels(t / 10000.0 * box.Height);
  width = RoundToPixels(double(box.Width) * w / 10000.0);
  height = RoundToPixels(double(box.Height) * h / 10000.0);
}

int TComponentData::GetLeft(int n) const {
  int l, t, w, h;
  GetCoordinates(n, l, t, w, h);
  return l;
}
int TComponentData::GetTop(int n) const {
  int l, t, w, h;
  GetCoordinates(n, l, t, w, h);
  return t;
}
int TComponentData::GetWidth(int n) const {
  int l, t, w, h;
  GetCoordinates(n, l, t, w, h);
  return w;
}
int TComponentData::GetHeight(int n) const {
  int l, t, w, h;
  GetCoordinates(n, l, t, w, h);
  return h;
}

// The inverse of GetCoordinates: 200 pixels in an 800 pixel wide box is stored as 2500. True means
// that at least one stored value changed; a failure is reported and gives false, the same as no
// change.
bool TComponentData::SetCoordinates(int n, int left, int top, int width, int height) {
  try {
    double values[4] = {double(left), double(top), double(width), double(height)};
    if (Parameters.Scaled != 0) {
      const TViewport box = ElementWindowLink().ScrollBoxSize();
      // Checked before any field is written, so the record stays untouched. Without it the
      // division would yield infinity or NaN, which ClampStored would quietly turn into extreme
      // positions.
      if (box.Width <= 0 || box.Height <= 0)
        throw std::domain_error("Division by zero: the scroll box is " + std::to_string(box.Width) + " x " +
                                std::to_string(box.Height));
      values[0] = std::nearbyint(values[0] / box.Width * 10000);
      values[1] = std::nearbyint(values[1] / box.Height * 10000);
      values[2] = std::nearbyint(values[2] / box.Width * 10000);
      values[3] = std::nearbyint(values[3] / box.Height * 10000);
    }
    bool changed = false;
    for (int i = 0; i < 4; ++i) {
      const std::int16_t stored = ClampStored(values[i]);
      // Comparing the clamped values keeps Modified clear when the component is put where it
      // already stands. The flag is only raised here, so an earlier change is not lost.
      if (Get16(n, 2 * i) != stored) {
        Put16(n, 2 * i, stored);
        changed = true;
      }
    }
    if (changed) Modified = 1;
    return changed;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error storing component coordinates", &e);
    return false;
  }
}

// A percentage times 100 is already in the stored unit of 1/10000: 12.5 becomes 1250. Scaled is
// switched off for the call so that SetCoordinates stores these numbers directly instead of
// treating them as pixels.
void TComponentData::SetPercentCoordinates(int n, double left, double top, double width, double height) {
  const std::uint8_t scaled = Parameters.Scaled;
  Parameters.Scaled = 0;
  SetCoordinates(n, RoundToPixels(left * 100), RoundToPixels(top * 100), RoundToPixels(width * 100),
                 RoundToPixels(height * 100));
  Parameters.Scaled = scaled;
}

// Squeezes the set towards the left edge and leaves tops and heights alone. With x = 0.25, a
// component at left 400 and width 200 moves to left 300 and width 150.
void TComponentData::DownScale(double x) {
  try {
    for (int n = 1; n <= ComponentNo; ++n) {
      // A record shorter than the component head has no coordinates to read or write.
      if (slots_[n].Record.size() < kComponentHeadSize) continue;
      int l, t, w, h;
      GetCoordinates(n, l, t, w, h);
      SetCoordinates(n, RoundToPixels((1 - x) * l), t, RoundToPixels((1 - x) * w), h);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error down-scaling components", &e);
  }
}

// Frees the right-hand share x of the area for the last component. For an 800 x 600 area and x =
// 0.25, the others shrink towards the left and the last one gets left 610, top 10, width 180 and
// height 580, a margin of 10 pixels on each side.
void TComponentData::TileLastComponent(int areaWidth, int areaHeight, double x) {
  try {
    DownScale(x);
    if (ComponentNo == 0) return;
    // Must follow DownScale, which shrinks the last component too; its box is then replaced here.
    SetCoordinates(ComponentNo, RoundToPixels((1 - x) * areaWidth) + 10, 10, RoundToPixels(x * areaWidth) - 20,
                   areaHeight - 20);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error tiling components", &e);
  }
}

void TComponentData::CascadeComponent(int n) {
  int l, t, w, h;
  GetCoordinates(n, l, t, w, h);
  SetCoordinates(n, l + 30, t + 20, w, h);
}

int TComponentData::CountSelected(const std::vector<bool>& selection) {
  int count = 0;
  for (bool b : selection) count += b ? 1 : 0;
  return count;
}

// Finds the smallest box around the selected components. Flag n - 1 belongs to component n, and a
// short selection leaves the remaining components out.
void TComponentData::GetComponentArrayArea(const std::vector<bool>& selection, int& left, int& top, int& width,
                                           int& height) const {
  try {
    left = top = 10000;
    int right = 0, bottom = 0;
    for (int n = 1; n <= ComponentNo && std::size_t(n - 1) < selection.size(); ++n) {
      if (!selection[n - 1]) continue;
      int l, t, w, h;
      GetCoordinates(n, l, t, w, h);
      left = std::min(left, l);
      top = std::min(top, t);
      right = std::max(right, l + w);
      bottom = std::max(bottom, t + h);
    }
    width = right - left;
    height = bottom - top;
    // With nothing selected the starting values give a width of 0 - 10000, so an empty selection
    // also ends as four zeros.
    if (width < 1 || height < 1) left = top = width = height = 0;
  } catch (const std::exception& e) {
    left = top = width = height = 0;
    ShowErrorWithException("Error computing component array area", &e);
  }
}

void TComponentData::GetTypedComponentArea(const std::vector<std::uint8_t>& types, int& left, int& top, int& width,
                                           int& height) const {
  try {
    std::vector<bool> selection(ComponentNo);
    for (int n = 1; n <= ComponentNo; ++n)
      selection[n - 1] = std::find(types.begin(), types.end(), slots_[n].Type) != types.end();
    GetComponentArrayArea(selection, left, top, width, height);
  } catch (const std::exception& e) {
    left = top = width = height = 0;
    ShowErrorWithException("Error computing typed component area", &e);
  }
}

// Lays the selected components out as a grid within the box they occupy together. The box is
// measured before anything moves, since each move would change it. Returns the number tiled, or 0
// when nothing is selected, the dialog is cancelled or an error occurs.
int TComponentData::TileComponentArray(const std::vector<bool>& selection, bool ask) {
  try {
    const int k = CountSelected(selection);
    if (k == 0) return 0;
    int left, top, width, height;
    GetComponentArrayArea(selection, left, top, width, height);
    std::uint16_t columns = 1, rows = 1;
    GridForCount(std::uint16_t(std::min(k, 65535)), columns, rows);
    if (ask && k > 1 && !ElementWindowLink().ComputeTiling(k, rows, columns)) return 0;
    // The dialog can change the grid, so it is checked again before any component moves: 2 x 2 is
    // refused for five components.
    if (rows == 0 || columns == 0 || rows * columns < k) throw std::invalid_argument("The grid holds fewer cells");
    int j = 0;
    for (int n = 1; n <= ComponentNo && std::size_t(n - 1) < selection.size(); ++n) {
      if (!selection[n - 1]) continue;
      // Cells are numbered by selected components rather than by n, so skipped components leave no
      // gaps in the grid.
      ++j;
      int cellHeight, cellWidth, cellTop, cellLeft;
      TileCellPosition(j, columns, rows, cellHeight, cellWidth, cellTop, cellLeft, height, width, top, left);
      SetCoordinates(n, cellLeft, cellTop, cellWidth, cellHeight);
    }
    return k;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error tiling components", &e);
    return 0;
  }
}

int TComponentData::TileTypedComponents(std::uint8_t type, bool ask) {
  try {
    std::vector<bool> selection(ComponentNo);
    for (int n = 1; n <= ComponentNo; ++n) selection[n - 1] = slots_[n].Type == type;
    return TileComponentArray(selection, ask);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error tiling typed component area", &e);
    return 0;
  }
}
