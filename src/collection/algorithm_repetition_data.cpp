#include "collection/algorithm_repetition_data.h"

#include "platform/records.h"

// Today, Grade, FirstGrade, seven 32-bit days and intervals, five byte counts, nine reals, Cases, six
// reals, HistoryLink, ElementNumber.
static_assert(2 + 1 + 1 + 7 * 4 + 5 * 1 + 9 * 8 + 2 + 6 * 8 + 4 + 4 == kRepetitionDataSize);

void EncodeRepetitionData(const TRepetitionData& r, std::span<std::uint8_t, kRepetitionDataSize> out) {
  TByteWriter w(out);
  w.U16(r.Today);
  w.I8(r.Grade);
  w.U8(r.FirstGrade);
  w.I32(r.LastRepetition);
  w.I32(r.NextRepetition);
  w.I32(r.OldInterval);
  w.I32(r.UsedInterval);
  w.I32(r.IntervalBase);
  w.I32(r.OptimumInterval);
  w.I32(r.NewInterval);
  w.U8(r.Repetitions);
  w.U8(r.NewRepetitions);
  w.U8(r.Lapses);
  w.U8(r.NewLapses);
  w.U8(r.ForgettingIndex);
  for (double v : {r.Ordinal, r.AFactor, r.NewAFactor, r.UFactor, r.NewUFactor, r.RFactor, r.NewRFactor,
                   r.OFactor, r.NewOFactor})
    w.F64(v);
  w.U16(r.Cases);
  for (double v : {r.GradeForgettingIndex, r.ExpectedForgettingIndex, r.NormalizedGrade, r.NormalizedGradeMin,
                   r.NormalizedGradeMax, r.RepetitionsCategory})
    w.F64(v);
  w.U32(r.HistoryLink);
  w.I32(r.ElementNumber);
}

TRepetitionData DecodeRepetitionData(std::span<const std::uint8_t, kRepetitionDataSize> in) {
  TByteReader b(in);
  TRepetitionData r;
  r.Today = b.U16();
  r.Grade = b.I8();
  r.FirstGrade = b.U8();
  r.LastRepetition = b.I32();
  r.NextRepetition = b.I32();
  r.OldInterval = b.I32();
  r.UsedInterval = b.I32();
  r.IntervalBase = b.I32();
  r.OptimumInterval = b.I32();
  r.NewInterval = b.I32();
  r.Repetitions = b.U8();
  r.NewRepetitions = b.U8();
  r.Lapses = b.U8();
  r.NewLapses = b.U8();
  r.ForgettingIndex = b.U8();
  for (double* v : {&r.Ordinal, &r.AFactor, &r.NewAFactor, &r.UFactor, &r.NewUFactor, &r.RFactor, &r.NewRFactor,
                    &r.OFactor, &r.NewOFactor})
    *v = b.F64();
  r.Cases = b.U16();
  for (double* v : {&r.GradeForgettingIndex, &r.ExpectedForgettingIndex, &r.NormalizedGrade,
                    &r.NormalizedGradeMin, &r.NormalizedGradeMax, &r.RepetitionsCategory})
    *v = b.F64();
  r.HistoryLink = b.U32();
  r.ElementNumber = b.I32();
  return r;
}
