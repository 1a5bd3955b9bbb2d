/*
 * Lays out a repetition's state as a packed byte image through one table that ties each struct
 * member to a stored width. The codec at the end is built from that table, so encoding and
 * decoding cannot disagree about the layout.
 */
#include "collection/algorithm_repetition_data.h"

#include "platform/field_table.h"

namespace {
namespace fc = field_codec;
using R = TRepetitionData;
// The order and widths here are the stored format; changing either makes existing images
// unreadable. Members may be wider in memory than their packed neighbours suggest, as the compiler
// can pad the struct.
constexpr fc::FieldTable<
    fc::Field<&R::Today, fc::U16>, fc::Field<&R::Grade, fc::I8>, fc::Field<&R::FirstGrade, fc::U8>,
    fc::Field<&R::LastRepetition, fc::I32>, fc::Field<&R::NextRepetition, fc::I32>,
    fc::Field<&R::OldInterval, fc::I32>, fc::Field<&R::UsedInterval, fc::I32>, fc::Field<&R::IntervalBase, fc::I32>,
    fc::Field<&R::OptimumInterval, fc::I32>, fc::Field<&R::NewInterval, fc::I32>, fc::Field<&R::Repetitions, fc::U8>,
    fc::Field<&R::NewRepetitions, fc::U8>, fc::Field<&R::Lapses, fc::U8>, fc::Field<&R::NewLapses, fc::U8>,
    fc::Field<&R::ForgettingIndex, fc::U8>, fc::Field<&R::Ordinal, fc::F64>, fc::Field<&R::AFactor, fc::F64>,
    fc::Field<&R::NewAFactor, fc::F64>, fc::Field<&R::UFactor, fc::F64>, fc::Field<&R::NewUFactor, fc::F64>,
    fc::Field<&R::RFactor, fc::F64>, fc::Field<&R::NewRFactor, fc::F64>, fc::Field<&R::OFactor, fc::F64>,
    fc::Field<&R::NewOFactor, fc::F64>, fc::Field<&R::Cases, fc::U16>, fc::Field<&R::GradeForgettingIndex, fc::F64>,
    fc::Field<&R::ExpectedForgettingIndex, fc::F64>, fc::Field<&R::NormalizedGrade, fc::F64>,
    fc::Field<&R::NormalizedGradeMin, fc::F64>, fc::Field<&R::NormalizedGradeMax, fc::F64>,
    fc::Field<&R::RepetitionsCategory, fc::F64>, fc::Field<&R::HistoryLink, fc::U32>,
    fc::Field<&R::ElementNumber, fc::I32>>
    kRepetitionDataFields;
// Stops the build when a field is added, dropped or resized without changing the size constant;
// swapping two fields goes unnoticed.
static_assert(kRepetitionDataFields.kSize == kRepetitionDataSize);
}  // namespace

KV_RECORD_CODEC(RepetitionData, kRepetitionDataFields)
