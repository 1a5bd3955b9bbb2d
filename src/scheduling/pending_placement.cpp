/*
 * Converts between a 1-based place in the pending queue and a placement from 0 to 100 percent, and
 * checks the two when typed. ProposePendingPosition supplies the queue size that
 * AcceptPendingFields needs as its limit.
 */
#include "scheduling/pending_placement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "collection/database.h"
#include "foundation/messages.h"
#include "foundation/queue.h"
#include "foundation/rounding.h"

namespace {

bool ParseInt(const std::string& t, std::int64_t& v) {
  if (t.empty() || t.size() > 12) return false;
  char* end = nullptr;
  v = std::strtoll(t.c_str(), &end, 10);
  return end && *end == 0;
}

bool ParseReal(std::string t, double& v) {
  std::replace(t.begin(), t.end(), ',', '.');
  if (t.empty()) return false;
  char* end = nullptr;
  v = std::strtod(t.c_str(), &end);
  return end && *end == 0 && std::isfinite(v);
}

}  // namespace

std::int32_t PendingPlacement(std::int32_t p, std::int32_t s) {
  // Also keeps the divisor s - 1 from being zero.
  if (s < 2) return 100;
  if (p < 1) return 0;
  // Rounded to the whole percentage the dialog writes, so that it leads back to the same position.
  const double x = double((std::int64_t(p) - 1) * 100) / (s - 1);
  return RoundNearest<std::int32_t>(std::min(x, 100.0));
}

std::int32_t PendingPosition(double x, std::int32_t s) { return RoundNearest<std::int32_t>(x / 100 * (s - 1)) + 1; }

void ProposePendingPosition(std::int32_t element, std::int32_t& size, std::int32_t& position) {
  const TQueue& pending = *TheCollection().PendingQueue;
  position = pending.IndexOf(element);
  // An element not yet queued counts as one more. With 9 others pending it gets size 10 and, like
  // an element in first place, is offered the last position.
  size = pending.Count() + (position == 0 ? 1 : 0);
  if (position < 2) position = size;
}

bool AcceptPendingFields(const std::string& positionText, const std::string& placementText, std::int32_t size,
                         std::int32_t& position) {
  std::int64_t typed = 0;
  double placement = 0;
  if (!ParseInt(positionText, typed) || typed < 1 || typed > size || !ParseReal(placementText, placement) ||
      placement < 0 || placement > 100) {
    ShowInformation("Error in provided data");
    return false;
  }
  const std::int32_t other = PendingPosition(placement, size);
  // Whole percentages are coarse in a long queue, hence the tolerance: position 4 of 1001 shows as
  // 0, which leads back to 1, and the difference of 3 is within 10.01.
  if (std::abs(other - typed) > size / 100.0)
    ShowError("Field discrepancy " + std::to_string(typed) + " and " + std::to_string(other));
  position = std::int32_t(typed);
  return true;
}
