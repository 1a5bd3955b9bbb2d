/*
 * Turns the bar positions into a scaled, trimmed JPEG and the size figures shown for it. Recompute
 * starts from the original each time, so repeated changes do not add up JPEG losses.
 */
#include "element_window/image_scaler.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "foundation/numbers.h"

void TImgScalerCore::ConstrainBars() {
  // With LeftBar 50 and RightBar 55, 52 is below 53 and LeftBar returns to 0.
  if (RightBar - 3 < LeftBar + 3) LeftBar = 0;
  if (BottomBar - 2 < 100 - TopBar) TopBar = 100;
}

bool TImgScalerCore::Recompute(const TPicture& original, const std::string& output, std::int64_t originalSize) {
  ConstrainBars();
  TPicture scaled = ScalePicture(original, ScaleBar / 100.0);
  Result = TrimPicture(scaled, Crop());
  std::error_code ec;
  if (Result.IsNull() || !Result.SaveAsJPEG(output, QualityBar)) {
    ResultSize = 0, Percent = 0, SizeBar = 0;
    SizeText = "Size: ?";
    return false;
  }
  ResultSize = std::int64_t(std::filesystem::file_size(output, ec));
  Percent = originalSize > 0 ? double(ResultSize) / double(originalSize) * 100 : 0;
  char buf[32];
  auto [end, _] = std::to_chars(buf, buf + sizeof buf, Percent, std::chars_format::fixed, 1);
  SizeText = "Size: " + SizeToText(double(ResultSize)) + " (" + std::string(buf, end) + "%)";
  // Output larger than the original fills the bar at 100, while Percent keeps the real figure.
  SizeBar = std::min(100, int(std::nearbyint(Percent)));
  return true;
}
