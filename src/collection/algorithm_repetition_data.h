#pragma once
// TRepetitionData: one item's learning state and the grade just given, travelling through the
// computation of a repetition, the element windows and the commit. 167 bytes packed.
#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr std::size_t kRepetitionDataSize = 167;

struct TRepetitionData {
  std::uint16_t Today = 0;              // collection day, at least 1
  std::int8_t Grade = 0;                // 0..5; -1 for a repetition committed without a grade
  std::uint8_t FirstGrade = 0;          // 8 = none yet
  std::int32_t LastRepetition = 0;
  std::int32_t NextRepetition = 0;
  std::int32_t OldInterval = 0;
  std::int32_t UsedInterval = 0;        // 0 for an element that is not memorized
  std::int32_t IntervalBase = 0;
  std::int32_t OptimumInterval = 0;
  std::int32_t NewInterval = 0;         // 1..65535
  std::uint8_t Repetitions = 0;
  std::uint8_t NewRepetitions = 0;
  std::uint8_t Lapses = 0;
  std::uint8_t NewLapses = 0;
  std::uint8_t ForgettingIndex = 0;     // requested, percent
  double Ordinal = 0;
  double AFactor = 0;
  double NewAFactor = 0;
  double UFactor = 0;
  double NewUFactor = 0;
  double RFactor = 0;
  double NewRFactor = 0;
  double OFactor = 0;
  double NewOFactor = 0;
  std::uint16_t Cases = 0;
  double GradeForgettingIndex = 0;
  double ExpectedForgettingIndex = 0;
  double NormalizedGrade = 0;
  double NormalizedGradeMin = 0;
  double NormalizedGradeMax = 0;
  double RepetitionsCategory = 0;
  std::uint32_t HistoryLink = 0;
  std::int32_t ElementNumber = 0;

  bool operator==(const TRepetitionData&) const = default;
};

void EncodeRepetitionData(const TRepetitionData& r, std::span<std::uint8_t, kRepetitionDataSize> out);
TRepetitionData DecodeRepetitionData(std::span<const std::uint8_t, kRepetitionDataSize> in);
