// The stand-in answers of the neighbouring services that the repetition history uses.
#include "collection/history_services.h"

#include <cmath>
#include <stdexcept>

#include "collection/database.h"
#include "collection/day_subsets.h"
#include "components/naming.h"
#include "collection/history.h"
#include "foundation/dates.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"

namespace {
TStandInHistoryServices standIn;
IHistoryServices* installed = nullptr;
}  // namespace

// The choice is made on each call, so a reference kept from before SetHistoryServices still leads
// to the earlier implementation. The installed pointer is only borrowed: its object must outlive
// its use here, or be replaced or reset with null first.
IHistoryServices& HistoryServices() { return installed ? *installed : standIn; }
void SetHistoryServices(IHistoryServices* services) { installed = services; }

std::int32_t TStandInHistoryServices::PriorityPosition(TDatabase& db, std::int32_t element) {
  return db.PriorityQueue ? db.PriorityQueue->IndexOf(element) : 0;
}

double TStandInHistoryServices::GetPriority(TDatabase& db, std::int32_t element) {
  const std::int32_t position = PriorityPosition(db, element);
  const std::int32_t count = db.PriorityQueue ? db.PriorityQueue->Count() : 0;
  // The head of the queue is position 1 and gives 0, the last gives 100: in a queue of 5, position
  // 2 gives 100 * 1 / 4 = 25. An element that is not queued also gives 0, and a single entry
  // returns here before the division by zero.
  if (position <= 0 || count <= 1) return 0;
  return 100.0 * double(position - 1) / double(count - 1);
}

int TStandInHistoryServices::PriorityCategory(double percent) {
  // Written as a negated comparison so that a NaN also lands in category 1.
  if (!(percent >= 0.0001)) return 1;
  // The fourth root spreads out the small percentages: 6.25 gives 20 * 0.5 = 10, 100 gives 20.
  const double c = std::nearbyint(20.0 * std::pow(percent / 100.0, 0.25));
  if (c < 1) return 1;
  return c > 20 ? 20 : int(c);
}

void TStandInHistoryServices::AddToHistorySubset(TDatabase& db, std::int32_t day, std::int32_t element) {
  ::AddToHistorySubset(db, day, element);
}

std::uint16_t TStandInHistoryServices::PreviousInterval(const TElementInfo& record) {
  return ::PreviousInterval(record);
}

void TStandInHistoryServices::ClearElementHistory(TDatabase& db, std::int32_t element) {
  TElementInfo record;
  db.ReadElementInfo(element, record);
  if (record.Status == ElementStatus::Deleted || record.RepHist == 0) return;
  std::int32_t link = record.RepHist;
  // The chain goes first: if its deletion throws, the write of the zeroed link below is not
  // reached.
  DeleteElementHistory(db, element, link);
  record.RepHist = 0;
  db.WriteElementInfo(element, record);
}

std::int32_t TStandInHistoryServices::ParseLastRepetitionDate(TDatabase& db, const std::string& text,
                                                              std::int32_t element) {
  if (text == "0") return 0;
  bool ok = false;
  const TDateTime date = ParseDottedDate(text, &ok);
  if (!ok) {
    const std::string message = "Wrong date of the last repetition: " + text + " (El=" + std::to_string(element) + ")";
    // The caller sees the same 0 as for "0", so the log is the only trace of a bad date, and
    // without a progress box there is none.
    if (ActiveProgressBox) ActiveProgressBox->LogMessage(message, false);
    else if (CurrentProgressBox) CurrentProgressBox->LogMessage(message, false);
    return 0;
  }
  return db.DayNumberOfDateTime(date);
}
