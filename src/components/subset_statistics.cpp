/*
 * Gathers totals over a subset of elements and turns them into a text report.
 * AccumulateSubsetStatistics is called per element and adds to one TSubsetStatistics, which keeps
 * sums and case counts rather than averages. SubsetStatisticsReport divides them at the end and
 * compares them with the collection totals in db.Header, so it belongs after the last element.
 * ShowSubsetStatistics shows that report with the current date.
 */
#include "components/subset_statistics.h"

#include <exception>
#include <vector>

#include "collection/algorithm_services.h"
#include "collection/database.h"
#include "collection/history.h"
#include "collection/records.h"
#include "collection/subset_operations.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"

// Deleted elements add nothing. TextSizes in the totals is an input: it must be set before the
// first element for the sizes to be gathered.
void AccumulateSubsetStatistics(TDatabase& db, std::int32_t element, const TElementInfo& r, TSubsetStatistics& s) {
  if (r.Status == ElementStatus::Deleted) return;
  const bool item = r.Type == ElementType::Item;
  const bool topic = r.Type == ElementType::Topic;
  const bool memorized = r.Status == ElementStatus::Memorized;
  AddElementBurden(r, s.ItemBurden, s.TopicBurden);
  // An element of a type other than these three adds to no type count, but still to the status
  // counts below.
  if (item) ++s.Items;
  else if (topic) ++s.Topics;
  else if (r.Type == ElementType::Task) ++s.Tasks;
  if (memorized) ++s.Memorized;
  else if (r.Status == ElementStatus::Pending) ++s.Pending;
  else if (r.Status == ElementStatus::Dismissed) ++s.Dismissed;
  // The forgetting index figures come from memorized items alone.
  if (item && memorized) {
    ++s.RequestedCases;
    int graded = 0, first = -1, last = -1;
    // Recall is weighted by the number of graded repetitions: 4 of them with a recall of 0.75 add
    // 3 to the sum and 4 to the cases. The report's division thus gives a mean over repetitions,
    // not over items.
    const double recall = InspectElementHistory(db, element, graded, first, 0, last);
    s.MeasuredCases += graded;
    s.MeasuredRecallSum += graded * recall;
    // A value still at -1 means the history gave no such repetition, so it must enter neither the
    // sum nor the count.
    if (first >= 0) {
      ++s.FirstCases;
      s.FirstRecallSum += first;
    }
    if (last >= 0) {
      ++s.LastCases;
      s.LastRecallSum += last;
    }
    // A forgetting index of zero in the record stands for the collection's default.
    s.RequestedFISum += r.ForgettingIndex != 0 ? r.ForgettingIndex : db.Header.DefaultForgettingIndex;
  }
  // The same fields are summed apart for items and topics. A-Factors are stored in thousandths, so
  // 1200 adds 1.2.
  if (item || topic) {
    (item ? s.ItemPostpones : s.TopicPostpones) += r.Postpones;
    (item ? s.ItemRepetitions : s.TopicRepetitions) += r.Repetitions;
    (item ? s.ItemIntervals : s.TopicIntervals) += r.Interval;
    (item ? s.ItemAFactors : s.TopicAFactors) += r.AFactor / 1000.0;
  }
  // Sizes are computed on request; both results are added, as one element can yield item text and
  // other text.
  if (s.TextSizes) {
    std::int64_t itemSize = 0, otherSize = 0;
    db.ComputeTextSizes(element, item ? 1 : 0, itemSize, otherSize);
    s.ItemTextSize += itemSize;
    s.TopicTextSize += otherSize;
  }
}

namespace {

// "2 decimals" always with a point; patterns with the user's separator.
std::string Fixed2(double v) {
  // The settings are copied, so the change of separator holds for this call alone.
  TFormatSettings dot = FormatSettings();
  dot.DecimalSeparator = ".";
  return FormatFloat("0.00", v, dot);
}

// Gives an empty string when the whole is practically zero, which avoids the division; 2 of 8
// gives 25%.
std::string Share(double part, double whole) {
  return whole > 0.0001 ? " (" + FormatFloat("0.##", part / whole * 100) + "%)" : std::string();
}

// A dash marks an empty group and avoids dividing by zero.
std::string Average(double sum, std::int32_t count) { return count == 0 ? "-" : FormatFloat("0.###", sum / count); }

}  // namespace

std::string SubsetStatisticsReport(TDatabase& db, const TSubsetStatistics& s, TDateTime today) {
  const DataRecord& h = db.Header;
  std::vector<std::string> l;
  l.push_back("SUBSET STATISTICS (" + FormatDateTime("mmm dd, yyyy", today) + ")");
  l.push_back(db.BasePath);
  l.emplace_back();
  l.push_back("Elements: " + std::to_string(s.Items + s.Topics + s.Tasks));
  l.push_back("Items: " + std::to_string(s.Items));
  l.push_back("Topics: " + std::to_string(s.Topics));
  if (s.Tasks > 0) l.push_back("Tasks: " + std::to_string(s.Tasks));
  l.push_back("Memorized: " + std::to_string(s.Memorized));
  if (s.Pending > 0) l.push_back("Pending: " + std::to_string(s.Pending));
  if (s.Dismissed > 0) l.push_back("Dismissed: " + std::to_string(s.Dismissed));
  l.emplace_back();
  l.push_back(h.Items == 0 ? "Items: none" : "Items: " + Fixed2(double(s.Items) / h.Items * 100) + "% of all items");
  // Everything in the collection's total that is not an item counts as a topic here.
  const double topics = double(h.Total) - h.Items;
  l.push_back(topics < 1 ? "Topics: none" : "Topics: " + Fixed2(s.Topics / topics * 100) + "% of all topics");
  // With nothing memorized in the collection the share is given as 100%, since there is nothing to
  // divide by.
  l.push_back("Memorized: " + Fixed2(h.Memorized == 0 ? 100 : double(s.Memorized) / h.Memorized * 100) +
              "% of all memorized");
  const double burden = s.ItemBurden + s.TopicBurden;
  l.push_back("Burden: " + FormatFloat("0.###", burden) + " elements/day" + Share(burden, h.ItemBurden + h.TopicBurden));
  l.push_back("Item Burden: " + FormatFloat("0.###", s.ItemBurden) + " items/day" + Share(s.ItemBurden, h.ItemBurden));
  l.push_back("Topic Burden: " + FormatFloat("0.###", s.TopicBurden) + " topic/day" + Share(s.TopicBurden, h.TopicBurden));
  l.push_back("Item Repetitions: " + Average(s.ItemRepetitions, s.Items));
  l.push_back("Topic Repetitions: " + Average(s.TopicRepetitions, s.Topics));
  l.push_back("Item Interval: " + Average(s.ItemIntervals, s.Items));
  l.push_back("Topic Interval: " + Average(s.TopicIntervals, s.Topics));
  l.push_back("Item A-Factor: " + Average(s.ItemAFactors, s.Items));
  l.push_back("Topic A-Factor: " + Average(s.TopicAFactors, s.Topics));
  if (s.Items > 0) l.push_back("Average item postpones: " + FormatFloat("##0.###", s.ItemPostpones / s.Items));
  if (s.Topics > 0) l.push_back("Average topic postpones: " + FormatFloat("##0.###", s.TopicPostpones / s.Topics));
  l.push_back("Total postpones: " + FormatFloat("0", s.ItemPostpones) + " + " + FormatFloat("0", s.TopicPostpones));
  l.emplace_back();
  const auto percent = [](double v) { return FormatFloat("#0.##", v) + "%"; };
  // Turns recalled cases into a percentage forgotten: 9 recalled of 10 give 10%.
  const auto forgetting = [&](double recalled, std::int32_t cases) {
    return cases == 0 ? std::string("-") : percent(100 - recalled / cases * 100);
  };
  l.push_back("Requested forgetting index: " +
              (s.RequestedCases == 0 ? std::string("-") : percent(s.RequestedFISum / s.RequestedCases)));
  l.push_back("Measured forgetting index: " + forgetting(s.MeasuredRecallSum, s.MeasuredCases));
  l.push_back("First repetition f. index: " + forgetting(s.FirstRecallSum, s.FirstCases));
  l.push_back("Last repetition f. index: " + forgetting(s.LastRecallSum, s.LastCases));
  l.push_back("Forgetting index cases: " + std::to_string(s.MeasuredCases));
  // Retention is derived from the measured forgetting index, not the requested one, so it needs
  // graded cases.
  l.push_back("RETENTION: " + (s.MeasuredCases == 0 ? std::string("-")
                                                     : percent(ForgettingIndexToRetention(
                                                           100 - s.MeasuredRecallSum / s.MeasuredCases * 100))));
  if (s.TextSizes) {
    l.emplace_back();
    l.push_back("Item text size: " + SizeToText(double(s.ItemTextSize)));
    l.push_back("Topic text size: " + SizeToText(double(s.TopicTextSize)));
    l.push_back("Total text size: " + SizeToText(double(s.ItemTextSize + s.TopicTextSize)));
  }
  std::string text;
  // The separator goes before each line but the first, so the text ends without a line break.
  for (std::size_t i = 0; i < l.size(); ++i) text += (i ? "\r\n" : "") + l[i];
  return text;
}

void ShowSubsetStatistics(TDatabase& db, const TSubsetStatistics& s) {
  ShowInformation(SubsetStatisticsReport(db, s, Date()));
}
