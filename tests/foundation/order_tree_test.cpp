// The order tree against a plain vector: random insertions, removals and lookups through many splits
// and merges, and the values it refuses.
#include "foundation/order_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace {

std::vector<std::int32_t> Values(const TOrderTree& t) {
  std::vector<std::int32_t> v(std::size_t(t.Count()));
  t.CopyTo(v.data());
  return v;
}

void ExpectSame(const TOrderTree& t, const std::vector<std::int32_t>& model, std::int32_t top) {
  ASSERT_EQ(Values(t), model);
  std::vector<std::int32_t> where(std::size_t(top) + 2, 0);
  for (std::size_t i = 0; i < model.size(); ++i) where[std::size_t(model[i])] = std::int32_t(i) + 1;
  for (std::int32_t v = 0; v <= top + 1; ++v) ASSERT_EQ(t.Position(v), where[std::size_t(v)]) << v;
}

TEST(OrderTree, FollowsAPlainListThroughRandomMoves) {
  // Sizes around a leaf, a few leaves, and enough for three levels; moves to the front, the end, the
  // middle and anywhere, and runs of removals that empty whole leaves.
  for (const std::int32_t n : {0, 1, 255, 257, 2000, 60000}) {
    SCOPED_TRACE(n);
    std::vector<std::int32_t> model(static_cast<std::size_t>(n));
    std::iota(model.begin(), model.end(), 1);
    std::mt19937 rng(std::uint32_t(n) + 3);
    std::shuffle(model.begin(), model.end(), rng);
    TOrderTree t;
    ASSERT_TRUE(t.Assign(model.data(), n, n + 10));
    std::int32_t top = n;
    const int steps = n > 10000 ? 200000 : 20000;
    for (int step = 0; step < steps; ++step) {
      const auto m = std::int32_t(model.size());
      const unsigned kind = rng() % 10;
      if (kind < 3 || m == 0) {
        const std::int32_t v = ++top;  // a new element
        const std::int32_t at = kind == 0 ? 1 : kind == 1 ? m + 1 : 1 + std::int32_t(rng() % std::uint32_t(m + 1));
        t.Insert(v, at);
        model.insert(model.begin() + (at - 1), v);
      } else if (kind < 5) {
        // A run of removals from one stretch.
        const std::int32_t from = std::int32_t(rng() % std::uint32_t(m));
        const std::int32_t k = std::min<std::int32_t>(m - from, 1 + std::int32_t(rng() % 600));
        for (std::int32_t i = 0; i < k; ++i) {
          ASSERT_TRUE(t.Remove(model[std::size_t(from)]));
          model.erase(model.begin() + from);
        }
      } else {
        const std::int32_t v = model[rng() % std::size_t(m)];
        const std::int32_t at = 1 + std::int32_t(rng() % std::uint32_t(m));
        ASSERT_TRUE(t.Remove(v));
        model.erase(std::find(model.begin(), model.end(), v));
        t.Insert(v, at);
        model.insert(model.begin() + (at - 1), v);
      }
      ASSERT_EQ(t.Count(), std::int32_t(model.size()));
      if (step % (steps / 20) == 0) ExpectSame(t, model, top);
    }
    ExpectSame(t, model, top);
    EXPECT_FALSE(t.Remove(top + 1));
  }
}

TEST(OrderTree, PlacesBeyondEitherEndAreClamped) {
  TOrderTree t;
  t.Insert(5, 0);
  t.Insert(6, 99);
  t.Insert(7, -3);
  EXPECT_EQ(Values(t), (std::vector<std::int32_t>{7, 5, 6}));
  EXPECT_EQ(t.Position(6), 3);
}

TEST(OrderTree, RefusesWhatItCannotHold) {
  struct Case {
    std::vector<std::int32_t> values;
    bool taken;
  } cases[] = {
      {{3, 1, 2}, true},
      {{3, 1, 3}, false},    // repeated
      {{1, 0, 2}, false},    // zero
      {{1, -4}, false},      // negative
      {{1, 101}, false},     // above the limit
      {{100, 1}, true},
  };
  for (const Case& c : cases) {
    TOrderTree t;
    EXPECT_EQ(t.Assign(c.values.data(), std::int32_t(c.values.size()), 100), c.taken);
    EXPECT_EQ(t.Count(), c.taken ? std::int32_t(c.values.size()) : 0);
    if (c.taken) { EXPECT_EQ(Values(t), c.values); }
  }
}

}  // namespace
