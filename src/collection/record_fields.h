/*
 * Ties struct members to their packed encodings at compile time, so that one list yields the size,
 * the offsets and both directions of the codec. The position of a Field in its table is its
 * position in the file: a member's offset is the sum of the widths before it, whatever the order
 * or padding of the struct. The tables are handed to the codecs in records.cpp, and the assertions
 * stop the build when a table's length departs from the size its file expects. Changing a width or
 * the order here changes the file format.
 */
#pragma once
// The field table of each packed record of the collection files, in file order: the codecs in records.cpp,
// the record sizes and the field offsets all come from these tables.
#include "collection/records.h"
#include "platform/field_table.h"

namespace fc = field_codec;

// Ordinal is a double in memory but takes 6 bytes in the file, so it can come back rounded after a
// write and a read.
inline constexpr fc::FieldTable<
    fc::Field<&TElementInfo::Type, fc::Int<ElementType>>, fc::Field<&TElementInfo::Status, fc::Int<ElementStatus>>,
    fc::Field<&TElementInfo::FirstGrade, fc::U8>, fc::Field<&TElementInfo::Ordinal, fc::Real48>,
    fc::Field<&TElementInfo::TitlePtr, fc::I32>, fc::Field<&TElementInfo::ComponentPtr, fc::I32>,
    fc::Field<&TElementInfo::MaxCompSize, fc::U16>, fc::Field<&TElementInfo::RefPtr, fc::I32>,
    fc::Field<&TElementInfo::Repetitions, fc::U8>, fc::Field<&TElementInfo::Lapses, fc::U8>,
    fc::Field<&TElementInfo::Interval, fc::U16>, fc::Field<&TElementInfo::LastRepetition, fc::I16>,
    fc::Field<&TElementInfo::AFactor, fc::U16>, fc::Field<&TElementInfo::UFactor, fc::U16>,
    fc::Field<&TElementInfo::RepHist, fc::I32>, fc::Field<&TElementInfo::Postpones, fc::U8>,
    fc::Field<&TElementInfo::ForgettingIndex, fc::U8>, fc::Field<&TElementInfo::ComPtr, fc::I32>,
    fc::Field<&TElementInfo::TempPtr, fc::I32>>
    kElementInfoFields;
// The assertion proves the length, not the order: exchanging two fields of equal width, such as
// ComPtr and TempPtr, still gives 47 while changing what existing files mean.
static_assert(kElementInfoFields.kSize == kElementInfoSize);

// The reserved fields are listed like the others, so their values survive a read and a write. One
// byte and nine 4-byte integers make 37.
inline constexpr fc::FieldTable<
    fc::Field<&TContentsNode::Deleted, fc::U8>, fc::Field<&TContentsNode::Parent, fc::I32>,
    fc::Field<&TContentsNode::FirstChild, fc::I32>, fc::Field<&TContentsNode::LastChild, fc::I32>,
    fc::Field<&TContentsNode::PrevSibling, fc::I32>, fc::Field<&TContentsNode::NextSibling, fc::I32>,
    fc::Field<&TContentsNode::Descendants, fc::I32>, fc::Field<&TContentsNode::Children, fc::I32>,
    fc::Field<&TContentsNode::Reserved1, fc::I32>, fc::Field<&TContentsNode::Reserved2, fc::I32>>
    kContentsNodeFields;
static_assert(kContentsNodeFields.kSize == kContentsNodeSize);

// Carried must stay although nothing reads it: without its 4 bytes each day would shrink from 8 to
// 4 and every later day would be looked up at the wrong place.
inline constexpr fc::FieldTable<fc::Field<&TWorkloadRecord::Items, fc::U16>,
                                fc::Field<&TWorkloadRecord::Others, fc::U16>,
                                fc::Field<&TWorkloadRecord::Carried, fc::U32>>
    kWorkloadRecordFields;
static_assert(kWorkloadRecordFields.kSize == kWorkloadRecordSize);

// The short string takes 51 bytes, a length byte and room for 50 characters, whatever the name's
// length; with 1 + 4 + 2 + 1 for the rest that makes 59.
inline constexpr fc::FieldTable<fc::Field<&TFontRecord::Name, fc::ShortString<kFontNameLength>>,
                                fc::Field<&TFontRecord::Style, fc::U8>, fc::Field<&TFontRecord::Color, fc::I32>,
                                fc::Field<&TFontRecord::Size, fc::I16>, fc::Field<&TFontRecord::Charset, fc::U8>>
    kFontRecordFields;
static_assert(kFontRecordFields.kSize == kFontRecordSize);

// Defined ahead of the header's table, which nests it as a template argument. An entry takes 2 + 6
// = 8 bytes; its size is checked only through the header's total.
inline constexpr fc::FieldTable<fc::Field<&TPriorityFI::Count, fc::U16>, fc::Field<&TPriorityFI::Sum, fc::Real48>>
    kPriorityFIFields;

template <std::size_t N>
using U16s = fc::Array<fc::U16, N>;
// The numbers in the names of the unused and reserved areas are their byte offsets: the fields
// before Unused32 add up to 32, those before Reserved513 to 513. Items starts at 608, the length
// of the shortest header that can be read.
inline constexpr fc::FieldTable<
    fc::Field<&DataRecord::Total, fc::I32>, fc::Field<&DataRecord::Memorized, fc::I32>,
    fc::Field<&DataRecord::Filespace, fc::I32>, fc::Field<&DataRecord::Version, fc::U8>,
    fc::Field<&DataRecord::ItemBurden, fc::Real48>, fc::Field<&DataRecord::FirstDay, fc::U16>,
    fc::Field<&DataRecord::LastDay, fc::U16>, fc::Field<&DataRecord::DefaultForgettingIndex, fc::U8>,
    fc::Field<&DataRecord::MeasuredFI, fc::Real48>, fc::Field<&DataRecord::MeasuredFICount, fc::U16>,
    fc::Field<&DataRecord::Unused32, fc::Raw<6>>, fc::Field<&DataRecord::MeanLastRepetition, fc::Real48>,
    fc::Field<&DataRecord::MeanForgettingIndex, fc::Real48>, fc::Field<&DataRecord::MeanRepetitions, fc::Real48>,
    fc::Field<&DataRecord::MeanLapses, fc::Real48>, fc::Field<&DataRecord::MeanInterval, fc::Real48>,
    fc::Field<&DataRecord::MeanAFactor, fc::Real48>, fc::Field<&DataRecord::AverageRepetitionTime, fc::Real48>,
    fc::Field<&DataRecord::SpareReal, fc::Real48>, fc::Field<&DataRecord::ItemAFactorDistribution, U16s<20>>,
    fc::Field<&DataRecord::ItemIntervalDistribution, U16s<13>>, fc::Field<&DataRecord::LapsesDistribution, U16s<15>>,
    fc::Field<&DataRecord::ItemRepetitionDistribution, U16s<20>>, fc::Field<&DataRecord::Password, fc::Raw<277>>,
    fc::Field<&DataRecord::TotalTime, fc::F64>, fc::Field<&DataRecord::TotalRepetitions, fc::I32>,
    fc::Field<&DataRecord::TimedRepetitions, fc::U16>, fc::Field<&DataRecord::Reserved513, fc::Raw<95>>,
    fc::Field<&DataRecord::Items, fc::I32>, fc::Field<&DataRecord::MemorizedItems, fc::I32>,
    fc::Field<&DataRecord::TopicBurden, fc::Real48>, fc::Field<&DataRecord::Unused622, fc::Raw<48>>,
    fc::Field<&DataRecord::TopicAFactorDistribution, U16s<20>>,
    fc::Field<&DataRecord::TopicIntervalDistribution, U16s<13>>,
    fc::Field<&DataRecord::TopicRepetitionDistribution, U16s<20>>, fc::Field<&DataRecord::Unused776, fc::Raw<14>>,
    fc::Field<&DataRecord::PriorityFI, fc::Array<fc::Nested<kPriorityFIFields>, 20>>>
    kDataRecordFields;
static_assert(kDataRecordFields.kSize == kDataRecordSize);
// PriorityFI is the tail that older headers lack: 20 entries of 8 bytes take the record from 790
// to 950. Keeping it at 790 lets an old header decode with the same table, so no field before it
// may change width.
static_assert(kDataRecordFields.OffsetOf<&DataRecord::PriorityFI>() == kOldDataRecordSize);
