// The optimization record: layout, scales, defaults and the scratch copy of the algorithm.
#include "collection/algorithm_optimization_record.h"
#include "collection/program_state.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "collection/algorithm_checked_math.h"
#include "collection/algorithm_grade_curves.h"
#include "collection/algorithm_repetition_data.h"
#include "foundation/messages.h"
#include "platform/field_table.h"

// Raw holds the whole file image, so its size must be that of the file.
static_assert(sizeof(TOptimizationRecord::Raw) == kOptimizationRecordSize);

// Turns a number counted from 1 into an array position; anything outside 1..count goes to
// RangeError.
std::size_t TOptimizationRecord::Index(int k, int count) {
  if (k < 1 || k > count) checked::RangeError();
  return static_cast<std::size_t>(k - 1);
}

// D-Factors and case sums exist for rows 2..20 only, 19 values, so row 2 lies at position 0.
std::size_t TOptimizationRecord::RowIndex(int r) {
  if (r < 2 || r > 20) checked::RangeError();
  return static_cast<std::size_t>(r - 2);
}

// Raw is left out of the comparison: records with the same values are equal even if the images
// they were read from differ.
bool TOptimizationRecord::operator==(const TOptimizationRecord& o) const {
  return OFMatrix == o.OFMatrix && RFactorMatrix == o.RFactorMatrix && CasesMatrix == o.CasesMatrix &&
         DFactors == o.DFactors && CaseSums == o.CaseSums && RecallCounters == o.RecallCounters &&
         RepetitionCounters == o.RepetitionCounters && FirstGradeGraph == o.FirstGradeGraph &&
         FirstGradeCounts == o.FirstGradeCounts && GradeVsFIMeans == o.GradeVsFIMeans &&
         GradeVsFICounts == o.GradeVsFICounts;
}

namespace {

namespace fc = field_codec;

// A 6-byte real written over the image it was read from: bytes that still hold the value stay as they are.
struct KeptReal48 {
  static constexpr std::size_t kSize = kReal48Size;
  static void Put(std::uint8_t* p, double v) {
    const double held = DecodeReal48(p);
    // Plain comparison takes 0.0 and -0.0 as equal, so the signs are compared as well.
    if (held != v || std::signbit(held) != std::signbit(v)) EncodeReal48(v, p);
  }
  static void Get(const std::uint8_t* p, double& v) { v = DecodeReal48(p); }
};

template <std::size_t N>
using U16s = fc::Array<fc::U16, N>;
template <std::size_t N>
using Reals = fc::Array<KeptReal48, N>;
using R = TOptimizationRecord;
// The order of the fields is the layout of the file, so moving or resizing one shifts all that
// follow it. Each counter block has one byte for each of 20 rows, 20 columns and 20 U-Factor
// categories, which makes 8000. With 2-byte integers and 6-byte reals the widths add up to 18876
// bytes.
constexpr fc::FieldTable<
    fc::Field<&R::OFMatrix, U16s<400>>, fc::Field<&R::RFactorMatrix, U16s<400>>, fc::Field<&R::CasesMatrix, U16s<400>>,
    fc::Field<&R::DFactors, U16s<19>>, fc::Field<&R::CaseSums, U16s<19>>, fc::Field<&R::RecallCounters, fc::Raw<8000>>,
    fc::Field<&R::RepetitionCounters, fc::Raw<8000>>, fc::Field<&R::FirstGradeGraph, Reals<20>>,
    fc::Field<&R::FirstGradeCounts, U16s<20>>, fc::Field<&R::GradeVsFIMeans, Reals<30>>,
    fc::Field<&R::GradeVsFICounts, U16s<30>>>
    kOptimizationRecordFields;
// A change to a field's width stops the build here instead of misreading existing files.
static_assert(kOptimizationRecordFields.kSize == kOptimizationRecordSize);

}  // namespace

void TOptimizationRecord::SetFirstGrade(int k, double v) { FirstGradeGraph[Index(k, 20)] = checked::Real48Value(v); }

void TOptimizationRecord::SetGradeVsFIMean(int k, double v) {
  GradeVsFIMeans[Index(k, 30)] = checked::Real48Value(v);
}

void EncodeOptimizationRecord(const TOptimizationRecord& r, std::span<std::uint8_t, kOptimizationRecordSize> out) {
  // The fields cover the image; only the 6-byte reals read the bytes they are written over.
  const auto keep = [&](std::size_t at, std::size_t size) {
    std::copy(r.Raw.begin() + std::ptrdiff_t(at), r.Raw.begin() + std::ptrdiff_t(at + size), out.begin() + std::ptrdiff_t(at));
  };
  // Both copies must come before Encode: KeptReal48::Put decodes the bytes at its target before
  // deciding whether to write, and WriteOptimizationRecordFile passes an image that has not been
  // initialized.
  keep(kOptimizationRecordFields.OffsetOf<&R::FirstGradeGraph>(), kOptimizationRecordFields.SizeOf<&R::FirstGradeGraph>());
  keep(kOptimizationRecordFields.OffsetOf<&R::GradeVsFIMeans>(), kOptimizationRecordFields.SizeOf<&R::GradeVsFIMeans>());
  kOptimizationRecordFields.Encode(r, out);
}

TOptimizationRecord DecodeOptimizationRecord(std::span<const std::uint8_t, kOptimizationRecordSize> in) {
  TOptimizationRecord r = kOptimizationRecordFields.Decode<TOptimizationRecord>(in);
  // The image is kept beside the decoded values so that a later encoding can leave the bytes of
  // unchanged reals as they were.
  std::copy(in.begin(), in.end(), r.Raw.begin());
  return r;
}

std::size_t OptimizationRecordSize() { return kOptimizationRecordSize; }

// ---- scales ----

double AFactorValue(int category, int kind) {
  try {
    if (kind == kItemsKind) {
      try {
        // Items use even steps of 0.3: category 1 is 1.2, category 7 is 3.0 and category 20 is
        // 6.9.
        return 1.2 + 0.3 * (category - 1);
      } catch (const std::exception&) {
        ShowError("Cannot convert item A-Factor category value");
        return 3.0;
      }
    }
    try {
      const double k = category;
      const double low = 1.01 + (k - 1) * (k - 1) * (k - 1) / 2000;
      const double high = 1.01 + k * k * k / 2000;
      // Topics use the middle of a cubic band, so steps are fine at low A-Factors and coarse at
      // high ones. Category 10 lies between 1.3745 and 1.51 and gives 1.44225.
      return (low + high) / 2;
    } catch (const std::exception&) {
      ShowError("Cannot convert topic A-Factor category value");
      return 1.4;
    }
  } catch (const std::exception&) {
    ShowError("Cannot convert A-Factor category value");
    return 0;
  }
}

int AFactorCategory(int kind, double aFactor) {
  if (kind == kItemsKind) {
    try {
      // The small addition keeps an A-Factor lying exactly on a category boundary from dropping
      // into the category below through rounding error. Example: 3.0 gives 1.8 / 0.3 = 6 and so
      // category 7. Values of 6.9 and above all end in category 20.
      const double v = std::clamp(checked::Finite(aFactor + 0.000001), 1.2, 10.0);
      return static_cast<int>(std::min<std::int64_t>(checked::Trunc((v - 1.2) / 0.3) + 1, 20));
    } catch (const std::exception& e) {
      ShowErrorWithException("Cannot compute item A-Factor category", &e);
      return 10;
    }
  }
  try {
    // The cube root plus one, rounded: the topic scale is read this way on purpose.
    const double v = std::max(checked::Finite(aFactor), 1.01);
    // This does not undo AFactorValue exactly: the value of topic category 10, 1.44225, gives a
    // cube root of about 9.53 and so reads back as category 11. Code that converts back and forth
    // must not expect the same category.
    const std::int64_t category = checked::Round(std::cbrt(2000 * (v - 1.01)) + 1);
    return static_cast<int>(std::clamp<std::int64_t>(category, 1, 20));
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot compute topic A-Factor category", &e);
    return 10;
  }
}

double UFactorCategoryValue(int row, int column, int category) {
  try {
    // In column 1 the category is the U-Factor itself, from 1 to 20.
    if (column == 1) return category;
    // Later columns divide the whole part of the row's A-Factor into 20 steps. Row 8 has A-Factor
    // 3.3, so the step is 3 / 20 = 0.15 and the categories run from 1.15 to 4.0.
    const double step = static_cast<double>(checked::Trunc(AFactorValue(row, kItemsKind))) / 20;
    return 1 + category * step;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot convert U-Factor category", &e);
    return 2.0;
  }
}

int UFactorCategory(int row, int column, double uFactor) {
  try {
    const double lo = UFactorCategoryValue(row, column, 1);
    const double hi = UFactorCategoryValue(row, column, 20);
    const double u = std::clamp(checked::Finite(uFactor), lo, hi);
    // Picks the nearest of 20 evenly spaced categories; a U-Factor outside the scale was already
    // moved to its nearer end. Example: in column 1 a U-Factor of 7.4 gives 6.4 / 19 * 19, rounded
    // to 6, plus 1, which is category 7.
    const std::int64_t category = checked::Round(checked::Div(u - lo, hi - lo) * 19) + 1;
    return static_cast<int>(std::min<std::int64_t>(category, 20));
  } catch (const std::exception&) {
    ShowError("Cannot compute U-Factor");
    return 1;
  }
}

// ---- defaults ----

namespace {

double TheoreticalOFactor(int r, int c) {
  try {
    // The first interval shrinks with each lapse: row 1 gives about 2.48 and row 20 about 0.84.
    if (c == 1) return std::exp(0.91 - 0.057 * (r - 1));
    const double a = AFactorValue(r, kItemsKind);
    if (c == 2) return a;
    // This is the curve of ComputeNewOFMatrix with a D-Factor of 1, matching the 10000 stored by
    // CreateOptimizationRecord. Example: row 8, column 4 gives 1.2 + 2.1 / 3 = 1.9.
    return 1.2 + (a - 1.2) / (c - 1);
  } catch (const std::exception&) {
    ShowError("Cannot compute theoretical O-Factor");
    return 1.2;
  }
}

// Means of the grades given at expected forgetting indices of 1..18 %.
constexpr std::array<double, 18> kDefaultGradeVsFIMeans{4.8, 4.7, 4.6,  4.5,  4.4,  4.3,  4.2,  4.1,  4.05,
                                                        3.95, 3.9, 3.8, 3.74, 3.65, 3.55, 3.48, 3.39, 3.3};

}  // namespace

void CreateOptimizationRecord(TOptimizationRecord& record) {
  try {
    for (int r = 1; r <= 20; ++r)
      for (int c = 1; c <= 20; ++c) {
        record.Cases(r, c) = 0;
        const auto v = checked::Field<std::uint16_t>(checked::Round(1000 * TheoreticalOFactor(r, c)));
        // Measured and optimal factors start out equal, and the zero case count marks the R-Factor
        // as not yet measured.
        record.RFactor(r, c) = v;
        record.OF(r, c) = v;
      }
    record.RecallCounters.fill(0);
    record.RepetitionCounters.fill(0);
    ResetFirstGradeGraph(record);
    // Categories 19..30 keep what the block held.
    for (int k = 1; k <= 18; ++k) {
      record.SetGradeVsFIMean(k, kDefaultGradeVsFIMeans[static_cast<std::size_t>(k - 1)]);
      record.GradeVsFICount(k) = 1;
    }
    for (int r = 2; r <= 20; ++r) {
      record.DFactor(r) = 10000;
      record.CaseSum(r) = 1;
    }
  } catch (const std::exception&) {
    ShowError("Cannot create optimization record");
  }
  // This stands outside the try block, so a record that was only partly filled also counts as
  // replaced. Records other than the committed one leave the scratch copy's state alone.
  if (OptimizationRecordAllocated() && &record == &CommittedOptimizationRecord()) OptimizationRecordReplaced();
}

int MendOptimizationRecord(TOptimizationRecord& record) {
  // Built once, on the first call. It is a separate record, so creating it does not mark the
  // scratch copy as outdated.
  static const TOptimizationRecord defaults = [] {
    TOptimizationRecord made;
    CreateOptimizationRecord(made);
    return made;
  }();
  int mended = 0;
  // Only the cell that is out of range gets its default; its neighbours keep what they have
  // learnt.
  const auto keepWithin = [&mended](std::uint16_t& cell, std::uint16_t fallback, int low, int high) {
    if (cell < low || cell > high) {
      cell = fallback;
      ++mended;
    }
  };
  for (int r = 1; r <= 20; ++r) {
    // The first interval is learnt within 1..20 days, the later factors within 1.2 and the row's A-Factor;
    // the defaults may start below (the first interval after many lapses).
    const auto top = static_cast<int>(checked::Round(1000 * AFactorValue(r, kItemsKind)));
    for (int c = 1; c <= 20; ++c) {
      // The defaults widen the range so that an untouched new record passes unchanged. Row 20
      // starts with a first interval of 841, which a plain limit of 1000 would count as damage.
      const int low = std::min<int>(c == 1 ? 1000 : 1200, defaults.OF(r, c));
      const int high = std::max<int>(c == 1 ? 20000 : top, defaults.OF(r, c));
      keepWithin(record.OF(r, c), defaults.OF(r, c), low, high);
      keepWithin(record.RFactor(r, c), defaults.RFactor(r, c), low, high);
      keepWithin(record.Cases(r, c), defaults.Cases(r, c), 0, 60000);
      for (int u = 1; u <= 20; ++u) {
        // Repetitions are halved past 250 together with the recalls among them.
        std::uint8_t& recalls = record.RecallCounter(r, c, u);
        std::uint8_t& repetitions = record.RepCounter(r, c, u);
        // The two counters only mean something as a ratio, so they are cleared together and count
        // as one mended value.
        if (repetitions > 250 || recalls > repetitions) {
          recalls = 0;
          repetitions = 0;
          ++mended;
        }
      }
    }
  }
  for (int r = 2; r <= 20; ++r) {
    keepWithin(record.DFactor(r), defaults.DFactor(r), 0, 30000);
    // The fit of a row always weighs at least one point.
    keepWithin(record.CaseSum(r), defaults.CaseSum(r), 1, 60000);
  }
  // When nothing was mended, the scratch copy still matches the model and may be committed.
  if (mended > 0 && OptimizationRecordAllocated() && &record == &CommittedOptimizationRecord())
    OptimizationRecordReplaced();
  return mended;
}

void ResetFirstGradeGraph(TOptimizationRecord& record) {
  for (int k = 1; k <= 20; ++k) {
    record.SetFirstGrade(k, FirstGradeFromAFactor(2.4, -0.67, AFactorValue(k, kItemsKind)));
    record.FirstGradeCount(k) = 1;
  }
  // The next computation starts from the reset curve, not from a scratch copy made before it.
  if (OptimizationRecordAllocated() && &record == &CommittedOptimizationRecord()) OptimizationRecordReplaced();
}

// ---- the committed record and its scratch copy ----

namespace {

// Not owned: the record passed to AllocateOptimizationRecord must live until
// FreeOptimizationRecord or ResetOptimizationRecordState lets it go.
TOptimizationRecord* committedRecord = nullptr;
std::unique_ptr<TOptimizationRecord> scratchRecord;
// Set while the scratch copy may hold changes of a repetition that has not been committed.
bool dirty = false;
// Set when the committed record was replaced after the scratch copy was last loaded: the scratch copy
// then holds the old model and must never be copied back.
bool stale = false;

}  // namespace

bool OptimizationRecordAllocated() { return committedRecord && scratchRecord; }
bool OptimizationRecordDirty() { return dirty; }

// The reference is to the caller's own record, so changes through it take effect at once but do
// not reach the scratch copy until that is loaded again.
TOptimizationRecord& CommittedOptimizationRecord() {
  if (!committedRecord) throw std::logic_error("Optimization memory not allocated");
  return *committedRecord;
}

TOptimizationRecord& TemporaryOptimizationRecord() {
  if (!scratchRecord) throw std::logic_error("Optimization memory not allocated");
  return *scratchRecord;
}

void AllocateOptimizationRecord(TOptimizationRecord& record) {
  if (committedRecord || scratchRecord) {
    ShowError("Optimization memory already allocated");
    return;
  }
  try {
    // The scratch copy is created first: if that throws, the committed pointer is still null and a
    // later call can try again.
    scratchRecord = std::make_unique<TOptimizationRecord>();
    committedRecord = &record;
    LoadTemporaryOptimizationRecord();
  } catch (const std::exception&) {
    ShowError("Cannot allocation optimization memory");
  }
}

void FreeOptimizationRecord() {
  if (!committedRecord || !scratchRecord) {
    ShowError("Optimization memory must be allocated before calling FreeOptimizationRecord");
    return;
  }
  // Scratch changes that were not committed are lost here; the committed record itself is not
  // touched.
  scratchRecord.reset();
  committedRecord = nullptr;
  dirty = false;
  stale = false;
}

void LoadTemporaryOptimizationRecord() {
  try {
    // Overwrites the whole scratch copy, so changes of an uncommitted repetition are dropped. The
    // flags are cleared only after the copy has succeeded.
    TemporaryOptimizationRecord() = CommittedOptimizationRecord();
    dirty = false;
    stale = false;
  } catch (const std::exception&) {
    ShowError("Cannot set temporary optimization record");
  }
}

void SaveTemporaryOptimizationRecord() {
  try {
    // The stale flag is not checked here, so a caller must do that first, as
    // CommitOptimizationRecord does; otherwise an old model could overwrite the one that replaced
    // it.
    CommittedOptimizationRecord() = TemporaryOptimizationRecord();
    dirty = false;
  } catch (const std::exception&) {
    ShowError("Cannot update optimization record");
  }
}

void MarkOptimizationRecordDirty() { dirty = true; }

// Unlike FreeOptimizationRecord, this may be called whether or not anything is allocated, and it
// reports nothing.
void ResetOptimizationRecordState() {
  scratchRecord.reset();
  committedRecord = nullptr;
  dirty = false;
  stale = false;
}

// Only sets the flags; the scratch copy keeps its old contents until
// LoadTemporaryOptimizationRecord runs. Any code that replaces the committed record must call
// this, or the next commit would write the old model over the new one.
void OptimizationRecordReplaced() {
  dirty = true;
  stale = true;
}

void CommitOptimizationRecord(TRepetitionData& data) {
  try {
    // A scratch copy computed on a model that has since been replaced is dropped, not committed.
    if (stale)
      LoadTemporaryOptimizationRecord();
    else
      SaveTemporaryOptimizationRecord();
    // The repetition's own results are taken over in both cases; with a replaced model only what
    // the matrices learnt from it is dropped. The New fields must therefore be filled in before
    // the commit.
    data.Repetitions = data.NewRepetitions;
    data.Lapses = data.NewLapses;
    data.OldInterval = data.NewInterval;
    data.AFactor = data.NewAFactor;
    data.UFactor = data.NewUFactor;
    data.LastRepetition = data.Today;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error committing optimization record", &e);
  }
}
