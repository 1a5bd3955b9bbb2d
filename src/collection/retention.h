#pragma once
// Retention records: per collection day, counts of repetitions by grade in "\info\Ret.dat" (counted on
// the day of the repetition) and "\info\BackRet.dat" (counted on the day of the previous repetition).
// Record d (1-based) lies at byte (d - 1) x 12; a day beyond the end reads as zeros.
#include <cstdint>
#include <span>
#include <string>

#include "collection/history.h"
#include "foundation/record_file.h"

class TDatabase;

inline constexpr std::size_t kRetentionRecordSize = 12;

struct TRetentionRecord {
  std::uint16_t NewItems = 0;  // first repetitions of items
  std::uint16_t Grade5 = 0;
  std::uint16_t Grade4 = 0;
  std::uint16_t Grade3 = 0;
  std::uint16_t Failed = 0;    // grades 0..2
  std::uint16_t Ungraded = 0;

  bool operator==(const TRetentionRecord&) const = default;
};

void EncodeRetentionRecord(const TRetentionRecord& r, std::span<std::uint8_t, kRetentionRecordSize> out);
TRetentionRecord DecodeRetentionRecord(std::span<const std::uint8_t, kRetentionRecordSize> in);

// The two files, opened together by each operation (nested calls share them). Both must exist
// unless create is set.
void OpenRetentionFiles(TDatabase& db, bool& opened, bool create = false);
void CloseRetentionFiles(bool opened);
// Keeps Ret.dat and BackRet.dat open between operations for the collection's life (keep false: closes
// them). Files kept for one collection are let go when another one opens its own.
void KeepRetentionFilesOpen(TDatabase& db, bool keep);
TRecordFile& RetentionFile(bool back);
std::string RetentionFileName(TDatabase& db, bool back);

void RegisterRepetition(TDatabase& db, std::int32_t element, int newRepetitions, int newLapses, bool automatic,
                        std::int32_t& link, double uFactor, double expectedForgettingIndex, double newAFactor,
                        int grade, std::int32_t today, std::int32_t usedInterval);
void RegisterGradedRepetition(TDatabase& db, std::int32_t day, std::int32_t previous, bool first, int grade);
void RegisterUngradedRepetition(TDatabase& db, std::int32_t day, std::int32_t previous);
TRetentionRecord ReadRetentionRecord(TRecordFile& file, std::int32_t day);
void WriteRetentionRecord(TRecordFile& file, std::int32_t day, const TRetentionRecord& record);

void ComputeRetentionOfDay(TDatabase& db, bool back, std::int32_t day, double& retention, int& newItems,
                           int& graded, int& withoutGrade, int& total);
void GetRetentionOfDay(TDatabase& db, bool back, std::int32_t day, double& retention, int& graded, int& total);
int GetNewItemsOfDay(TDatabase& db, std::int32_t day);
void DeleteRetentionData(TDatabase& db, bool back, std::int32_t day);

void VerifyRetentionData(TDatabase& db);
void AddHistoryToRetention(TDatabase& db, std::int32_t element, const TElementHistory& history, ElementType type);
