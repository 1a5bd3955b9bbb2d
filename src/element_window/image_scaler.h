#pragma once
// The image scaling dialog's work without its window: the bars, their limits, and one recompute that
// scales, trims and recompresses the original into the output file.
#include <cstdint>
#include <string>

#include "components/picture_helpers.h"

class TImgScalerCore {
 public:
  int ScaleBar = 90, QualityBar = 80, SizeBar = 0;
  int LeftBar = 0, RightBar = 100, TopBar = 100, BottomBar = 100;
  // The crop edges the bars stand for.
  TCropEdges Crop() const { return {double(LeftBar), double(100 - TopBar), double(RightBar), double(BottomBar)}; }
  // Bars too close together go back: LeftBar to 0, TopBar to 100.
  void ConstrainBars();
  std::string ScaleText() const { return "&Scale: " + std::to_string(ScaleBar) + "%"; }
  std::string QualityText() const { return "Quality: " + std::to_string(QualityBar) + "%"; }

  // Scales, trims and writes the original as JPEG to output; Result holds the picture, SizeText and
  // SizeBar the size against originalSize (a zero-size original shows 0 %). False when nothing was written.
  bool Recompute(const TPicture& original, const std::string& output, std::int64_t originalSize);
  TPicture Result;
  std::int64_t ResultSize = 0;
  double Percent = 0;
  std::string SizeText;
};
