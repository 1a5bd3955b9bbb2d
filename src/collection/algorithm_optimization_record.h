#pragma once
// The collection's model of memory: the optimization record ("\info\kr8opt.dat"), the scales of its axes
// (A-Factor, U-Factor and forgetting-index categories), its defaults, the scratch copy the algorithm
// works on, the commit, and the file.
//
// Every routine here catches its own failure, reports it through the message layer and returns its
// fallback; the collection stays open.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

inline constexpr std::size_t kOptimizationRecordSize = 18876;

// Kind of element whose A-Factor a scale converts: 1 items, anything else topics.
inline constexpr int kItemsKind = 1;

// Rows, columns and categories count from 1; the accessors check their indices and throw
// std::out_of_range, so a bad index is reported by the caller's guard instead of touching other cells.
// The 6-byte real curves hold exactly what their fields store (set them through SetFirstGrade and
// SetGradeVsFIMean, which round to the field).
struct TOptimizationRecord {
  using TMatrix = std::array<std::uint16_t, 400>;  // cell (r, c) at (r - 1) * 20 + (c - 1)
  using TCounters = std::array<std::uint8_t, 8000>;  // (r, c, u) at (r - 1) * 400 + (c - 1) * 20 + (u - 1)

  TMatrix OFMatrix{};       // x 1000; column 1 is the first interval in days, row = lapses + 1
  TMatrix RFactorMatrix{};  // x 1000
  TMatrix CasesMatrix{};
  std::array<std::uint16_t, 19> DFactors{};  // rows 2..20, x 10000
  std::array<std::uint16_t, 19> CaseSums{};  // rows 2..20
  TCounters RecallCounters{};
  TCounters RepetitionCounters{};
  std::array<double, 20> FirstGradeGraph{};  // 6-byte reals
  std::array<std::uint16_t, 20> FirstGradeCounts{};
  std::array<double, 30> GradeVsFIMeans{};   // 6-byte reals
  std::array<std::uint16_t, 30> GradeVsFICounts{};

  std::uint16_t& OF(int r, int c) { return OFMatrix[CellIndex(r, c)]; }
  std::uint16_t OF(int r, int c) const { return OFMatrix[CellIndex(r, c)]; }
  std::uint16_t& RFactor(int r, int c) { return RFactorMatrix[CellIndex(r, c)]; }
  std::uint16_t RFactor(int r, int c) const { return RFactorMatrix[CellIndex(r, c)]; }
  std::uint16_t& Cases(int r, int c) { return CasesMatrix[CellIndex(r, c)]; }
  std::uint16_t Cases(int r, int c) const { return CasesMatrix[CellIndex(r, c)]; }
  std::uint16_t& DFactor(int r) { return DFactors[RowIndex(r)]; }
  std::uint16_t DFactor(int r) const { return DFactors[RowIndex(r)]; }
  std::uint16_t& CaseSum(int r) { return CaseSums[RowIndex(r)]; }
  std::uint16_t CaseSum(int r) const { return CaseSums[RowIndex(r)]; }
  std::uint8_t& RecallCounter(int r, int c, int u) { return RecallCounters[CounterIndex(r, c, u)]; }
  std::uint8_t RecallCounter(int r, int c, int u) const { return RecallCounters[CounterIndex(r, c, u)]; }
  std::uint8_t& RepCounter(int r, int c, int u) { return RepetitionCounters[CounterIndex(r, c, u)]; }
  std::uint8_t RepCounter(int r, int c, int u) const { return RepetitionCounters[CounterIndex(r, c, u)]; }
  double FirstGrade(int k) const { return FirstGradeGraph[Index(k, 20)]; }
  void SetFirstGrade(int k, double v);
  std::uint16_t& FirstGradeCount(int k) { return FirstGradeCounts[Index(k, 20)]; }
  std::uint16_t FirstGradeCount(int k) const { return FirstGradeCounts[Index(k, 20)]; }
  double GradeVsFIMean(int k) const { return GradeVsFIMeans[Index(k, 30)]; }
  void SetGradeVsFIMean(int k, double v);
  std::uint16_t& GradeVsFICount(int k) { return GradeVsFICounts[Index(k, 30)]; }
  std::uint16_t GradeVsFICount(int k) const { return GradeVsFICounts[Index(k, 30)]; }

  // The file image the record was decoded from (zeros for a record built in memory). A 6-byte real
  // whose value did not change is written back with these bytes, so reading and writing a record
  // changes no byte of the file, not even of values the codec reads as 0.
  std::array<std::uint8_t, kOptimizationRecordSize> Raw{};

  // Compares the values; Raw is not part of them.
  bool operator==(const TOptimizationRecord& o) const;

  static std::size_t Index(int k, int count);
  static std::size_t CellIndex(int r, int c) { return Index(r, 20) * 20 + Index(c, 20); }
  static std::size_t RowIndex(int r);
  static std::size_t CounterIndex(int r, int c, int u) {
    return Index(r, 20) * 400 + Index(c, 20) * 20 + Index(u, 20);
  }
};

// The file image. Encoding throws when a curve value cannot be held by a 6-byte real (std::overflow_error,
// std::domain_error); decoding accepts any bytes.
void EncodeOptimizationRecord(const TOptimizationRecord& r, std::span<std::uint8_t, kOptimizationRecordSize> out);
TOptimizationRecord DecodeOptimizationRecord(std::span<const std::uint8_t, kOptimizationRecordSize> in);

std::size_t OptimizationRecordSize();

// ---- scales ----
double AFactorValue(int category, int kind);
int AFactorCategory(int kind, double aFactor);
double UFactorCategoryValue(int row, int column, int category);
int UFactorCategory(int row, int column, double uFactor);

// ---- defaults ----
void CreateOptimizationRecord(TOptimizationRecord& record);
void ResetFirstGradeGraph(TOptimizationRecord& record);
// Sets back to its default every cell that holds a value the defaults and the updates never leave (a
// damaged file: an R-Factor of 0 fails the logarithm of every re-estimation, a recall counter above its
// repetitions overflows at the next grade); returns how many were mended. A model the algorithm wrote
// is left as it is.
int MendOptimizationRecord(TOptimizationRecord& record);

// ---- the committed record and its scratch copy (one collection at a time) ----
struct TRepetitionData;

void AllocateOptimizationRecord(TOptimizationRecord& record);
void FreeOptimizationRecord();
void LoadTemporaryOptimizationRecord();
void SaveTemporaryOptimizationRecord();
void CommitOptimizationRecord(TRepetitionData& data);
// Called whenever the committed record is replaced outside a commit (defaults made, file read, profile
// imported): the scratch copy then no longer belongs to it, so the next computation reloads it and a
// commit of a repetition computed before the replacement does not copy the old model back.
// CreateOptimizationRecord, ResetFirstGradeGraph and ReadOptimizationRecordFile call it for the held record.
void OptimizationRecordReplaced();
// The scratch copy now holds changes of a repetition that has not been committed.
void MarkOptimizationRecordDirty();

// The held records; std::logic_error when none is allocated.
TOptimizationRecord& CommittedOptimizationRecord();
TOptimizationRecord& TemporaryOptimizationRecord();
bool OptimizationRecordDirty();
bool OptimizationRecordAllocated();

// ---- the file (the collection's members ReadOptimizationRecord, WriteOptimizationRecord and
// CheckOptimizationRecordSize call these with the collection's base path, access and header version) ----
std::string OptimizationRecordPath(const std::string& basePath);
// Lets go the model file kept open for the collection at basePath (it is closing: its drive must be free).
void ReleaseModelFile(const std::string& basePath);
void ReadOptimizationRecordFile(const std::string& basePath, bool readOnlyAccess, std::uint8_t headerVersion,
                                TOptimizationRecord& record);
bool WriteOptimizationRecordFile(const std::string& basePath, bool create, bool readOnlyAccess,
                                 const TOptimizationRecord& record);
void CheckOptimizationRecordSize(std::uint8_t headerVersion, std::size_t bytesRead);
