#pragma once
// Sorting of outstanding repetitions: by priority with a degree of randomness, items and topics merged
// in a chosen proportion.
#include <cstdint>
#include <vector>

class TQueue;

// The randomization bar (0..100) and its degree d, both ways.
double BarToRandomization(int position);
int RandomizationToBar(double d);

// The draw: keys of one kind in priority order (index 0 first); returns the drawn order of indexes.
// Uses an order-statistics tree, so it stays O(K log K).
std::vector<std::int32_t> DrawOrder(std::int32_t count, double d);
// The kinds of the merged order: true for an item, for i items and k topics, topic share t percent.
std::vector<bool> MergeKinds(std::int32_t items, std::int32_t topics, double t);

// Sorts the outstanding queue in place (saving it and the last auto-sort day), or "\review.sub" of the
// subsets folder otherwise.
void AutoSortRepetitions(bool inPlace, double d, double t);
// Sorts a queue; the elements of items are its items, the others its topics.
void SortRepetitionQueue(TQueue& queue, const TQueue& items, double d, double t);
