/*
 * Turns plain values into the decisions behind playing, recording and hit testing an image. The
 * free functions keep no state between calls, and typed numbers pass through one integer parser
 * that yields nothing for a malformed field. THitAreas holds a point list, filled by clicks or
 * from a coordinate text, which its other methods read according to Mode. JudgeLabelDrop keeps the
 * progress of an exercise in the caller's pairs, so the same vector has to be passed for each
 * drop.
 */
#include "element_window/media_logic.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "foundation/messages.h"
#include "foundation/numeric.h"

std::string UserRecordingFileName(const std::string& tempFolder, std::int32_t element) {
  std::string folder = tempFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + std::to_string(element) + ".wav";
}

// Integer division leaves a remainder that the margin splits: a pane 104 wide gets three buttons
// of 34, uses 102 and starts at 1.
TRecorderLayout ArrangeRecorderLayout(int paneWidth, int paneHeight, int panelWidth) {
  TRecorderLayout r;
  r.height = std::min(26, paneHeight - 2);
  const int w = paneWidth;
  int used = 0;
  if (w > 104) {
    r.count = 4, r.width = w / 4;
  } else if (w > 78) {
    r.count = 3, r.width = w / 3;
  } else if (w > 52) {
    r.count = 2, r.width = w / 2;
  } else {
    r.count = 2, r.width = panelWidth / 2;
    // The narrowest layout is centred by the panel's own width, not by the sum of its buttons.
    used = panelWidth;
  }
  if (used == 0) used = r.count * r.width;
  r.margin = (w - used) / 2;
  r.original = r.count == 4;
  r.cancel = r.count >= 3;
  return r;
}

TPlayRange ResolvePlayRange(std::int32_t start, std::int32_t end, std::int64_t length) {
  TPlayRange r;
  // An end equal to the length counts as no end, so such a range also plays as the whole file.
  if (start == 0 && (end == 0 || end == length)) return r;
  r.whole = false;
  r.start = start;
  r.end = end;
  // A length of 0 cuts nothing. With a length of 9000, an end of 12000 becomes 9000 and is marked
  // for storing.
  if (length > 0 && length < end) {
    r.end = std::int32_t(length);
    r.storeBack = true;
  }
  return r;
}

TSliderRange SliderRange(std::int32_t start, std::int32_t end, std::int64_t length) {
  TSliderRange r;
  r.minimum = start;
  r.maximum = end != 0 ? end : length;
  // Nine steps span the range: 0 to 9000 gives a tick of 1000, while a range shorter than 9 gives
  // 0.
  r.tick = (r.maximum - r.minimum) / 9;
  return r;
}

std::uint32_t ButtonBarEnabled(int mode, bool deviceOpen) {
  if (!deviceOpen || mode == pmNotReady) return 0;
  const std::uint32_t moving = 1u << pbNext | 1u << pbPrev | 1u << pbStep | 1u << pbBack;
  if (mode == pmPlaying || mode == pmSeeking) return moving | 1u << pbPause | 1u << pbStop;
  return moving | 1u << pbPlay | 1u << pbRecord;
}

int VideoStepBound(int present) { return std::max(50, present); }

namespace {
// Accepts one whole decimal number with blanks or tabs around it; empty text, trailing characters
// and 64-bit overflow give nullopt.
std::optional<std::int64_t> ParseInteger(const std::string& text) {
  const auto a = text.find_first_not_of(" \t");
  const std::string t = a == std::string::npos ? std::string() : text.substr(a, text.find_last_not_of(" \t") + 1 - a);
  std::int64_t value = 0;
  const char* first = t.data();
  // from_chars understands a minus sign but no plus, so the plus is stepped over here.
  if (!t.empty() && t[0] == '+') ++first;
  auto [ptr, ec] = std::from_chars(first, t.data() + t.size(), value);
  if (t.empty() || ec != std::errc() || ptr != t.data() + t.size()) return std::nullopt;
  return value;
}
}  // namespace

std::optional<int> ParseVideoStep(const std::string& text, int bound) {
  const auto v = ParseInteger(text);
  if (!v || *v < 1 || *v > bound) return std::nullopt;
  return int(*v);
}

bool ReadExtractPositions(const std::string& startText, const std::string& endText, std::int32_t& startPos,
                          std::int32_t& endPos) {
  // Each field is read on its own: a wrong start still lets a good end through.
  bool ok = true;
  const auto s = ParseInteger(startText);
  // The range is checked on the 64-bit value, before the narrowing below could change it. A
  // failing field leaves its output as it was.
  if (!s || *s < INT32_MIN || *s > INT32_MAX) {
    ShowInformation("Wrong starting position");
    ok = false;
  } else {
    startPos = std::int32_t(*s);
  }
  const auto e = ParseInteger(endText);
  if (!e || *e < INT32_MIN || *e > INT32_MAX) {
    ShowInformation("Wrong ending position");
    ok = false;
  } else {
    endPos = std::int32_t(*e);
  }
  return ok;
}

std::string ExtractTimeText(std::int64_t positionMs) {
  // "###0.###": up to three decimals, trailing zeros dropped.
  std::string text = std::to_string(positionMs / 1000);
  int frac = int(std::llabs(positionMs % 1000));
  if (frac != 0) {
    std::string f = std::to_string(frac);
    // Leading zeros must be restored before trailing ones go: 12050 ms leaves 50, which becomes
    // "050", then "05", and reads 12.05.
    f = std::string(3 - f.size(), '0') + f;
    while (f.back() == '0') f.pop_back();
    text += "." + f;
  }
  return "Time: " + text + " sec.";
}

int HitAreaGrade(const std::vector<TPoint>& area, std::int32_t x, std::int32_t y) {
  // Points past the twentieth are ignored, and fewer than three enclose nothing, so they grade as
  // a miss.
  const int count = std::min<int>(int(area.size()), kMaxHitPoints);
  return count >= 3 && PointInPolygon(x, y, area, count) ? 4 : 2;
}

bool THitAreas::Click(std::int32_t x, std::int32_t y) {
  const TPoint p{x, y};
  if (std::find(Points.begin(), Points.end(), p) != Points.end()) return false;
  // Leaves the newest four, so the list holds five after this click, even when Clone had loaded
  // twenty.
  if (Mode == hmHitTest && Points.size() >= 5) Points.erase(Points.begin(), Points.begin() + int(Points.size()) - 4);
  // Two points go at once because a rectangle is a pair; dropping one would shift every later
  // pair.
  if (Mode == hmDragMatch && Points.size() >= kMaxHitPoints) Points.erase(Points.begin(), Points.begin() + 2);
  Points.push_back(p);
  return true;
}

std::string THitAreas::Text() const {
  const int n = int(Points.size());
  return Mode == hmHitTest ? PointArrayToText(Points, n) : RectArrayToText(Points, n);
}

void THitAreas::Clone(const std::string& text) {
  std::vector<TPoint> points;
  if (Mode == hmHitTest)
    TextToPointArray(text, points);
  else
    TextToRectArray(text, points);
  // Clone bypasses the limits in Click, so the cap is applied here before the old points are
  // replaced.
  if (points.size() > kMaxHitPoints) points.resize(kMaxHitPoints);
  Points = std::move(points);
}

// Looks from each point at all the others. If their directions leave an empty sector wider than
// half a turn, the point is a corner of the hull and the two directions bordering that sector are
// its edges. At a square's corner the others span a quarter turn, leaving a gap of 0.75.
std::vector<std::pair<TPoint, TPoint>> THitAreas::Lines() const {
  std::vector<std::pair<TPoint, TPoint>> lines;
  if (Mode != hmHitTest || Points.size() < 2) return lines;
  const int count = int(Points.size());
  for (int a = 0; a < count; ++a) {
    // Directions from a to every other point, sorted; a point on the hull has a gap above one half.
    std::vector<std::pair<double, int>> dirs;
    for (int b = 0; b < count; ++b)
      if (b != a && !(Points[b] == Points[a]))
        dirs.emplace_back(LineDirection(Points[a].x, Points[a].y, Points[b].x, Points[b].y), b);
    if (dirs.empty()) continue;
    std::stable_sort(dirs.begin(), dirs.end(), [](auto& l, auto& r) { return l.first < r.first; });
    const int k = int(dirs.size());
    auto gap = [&](const std::pair<double, int>& c, const std::pair<double, int>& d, double size) {
      // Exactly one half means the point lies on a straight line between others, so it is no
      // corner.
      if (size <= 0.5) return;
      // An edge is seen from both its ends in opposite directions, and only the end that sees it
      // below one half adds it. This keeps each edge single.
      if (c.first < 0.5) lines.emplace_back(Points[a], Points[c.second]);
      // With a single direction both borders are the same entry, which must not be added twice.
      if (d.first != c.first && d.first < 0.5) lines.emplace_back(Points[a], Points[d.second]);
    };
    // The sector that runs from the last direction through zero to the first; the loop below
    // covers those between neighbours.
    gap(dirs[k - 1], dirs[0], 1 - dirs[k - 1].first + dirs[0].first);
    for (int i = 1; i < k; ++i) gap(dirs[i - 1], dirs[i], dirs[i].first - dirs[i - 1].first);
  }
  return lines;
}

std::vector<std::pair<TPoint, TPoint>> THitAreas::Rectangles() const {
  std::vector<std::pair<TPoint, TPoint>> rects;
  if (Mode != hmDragMatch) return rects;
  // The test on i + 1 leaves out a last point still waiting for its partner and also copes with an
  // empty list.
  for (std::size_t i = 0; i + 1 < Points.size(); i += 2) rects.emplace_back(Points[i], Points[i + 1]);
  return rects;
}

namespace {
bool PairTakes(const TDragMatchPair& p, std::int32_t x, std::int32_t y) {
  // The corners may come in either order, and the borders count as inside.
  return x >= std::min(p.A.x, p.B.x) && x <= std::max(p.A.x, p.B.x) && y >= std::min(p.A.y, p.B.y) &&
         y <= std::max(p.A.y, p.B.y);
}
}  // namespace

int JudgeLabelDrop(int kind, std::vector<TDragMatchPair>& pairs, std::int32_t label, std::int32_t x, std::int32_t y) {
  bool taken = false;
  if (kind == 1) {
    // Earlier success is cleared first, so moving a matched label to a wrong place unmatches it. A
    // hit in one rectangle then marks all of the label's pairs, or the others would keep the
    // exercise from finishing.
    for (auto& p : pairs)
      if (p.Label == label) p.Matched = false;
    for (const auto& p : pairs)
      if (p.Label == label && PairTakes(p, x, y)) taken = true;
    if (taken)
      for (auto& p : pairs)
        if (p.Label == label) p.Matched = true;
  } else if (kind == 2) {
    for (auto& p : pairs) {
      if (p.Label != label) continue;
      // Only the first pair with this label is judged. A label without a pair leaves taken false
      // and is graded wrong.
      p.Matched = taken = PairTakes(p, x, y);
      break;
    }
  } else {
    return dmGoesOn;
  }
  if (!taken) return dmWrong;
  for (const auto& p : pairs)
    if (!p.Matched) return dmGoesOn;
  return dmAllMatched;
}
