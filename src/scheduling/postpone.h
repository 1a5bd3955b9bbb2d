#pragma once
// Postponing: the per-branch rules (TPostponeData) kept in the collection's "postpone.ini", and the run
// that delays many repetitions at once (or only counts what it would delay) and reports it.
#include <cstdint>
#include <string>
#include <vector>

class TQueue;
class TIniFile;
class TProgressBox;

struct TPostponeData {
  std::int32_t Branch = 1;
  std::uint8_t Scope = 0;  // 0 all outstanding, 1 the branch, 2 a subset file
  bool PriorityMethod = true;
  bool SecondPass = false;
  std::string SubsetFile;
  std::uint8_t SubBranchUse = 1;  // 0 obey, 1 ignore, 2 most conservative, 3 most liberal
  std::uint16_t PriorityLimit = 50;
  bool Dilute = false;
  bool Simulate = false;
  std::uint16_t ItemDelay = 20, TopicDelay = 50;
  std::uint16_t ItemMaxInterval = 50, TopicMaxInterval = 100;
  std::uint16_t ItemMinInterval = 1, TopicMinInterval = 6;
  bool SkipItems = false, SkipTopics = false;
  std::int32_t ItemSkipInterval = 500, TopicSkipInterval = 800;
  std::uint8_t ItemSkipFI = 6;
  double TopicSkipAF = 1.03;
  std::uint8_t ItemSkipPostpone = 50, TopicSkipPostpone = 100;
  double ItemPriority = 6, TopicPriority = 3;
  bool ItemModifyByFI = true, TopicModifyByAF = true;
};

// The program-wide default record (the automatic postpone loads the root's "Default" into it).
extern TPostponeData DefaultPostponeData;

// Default values except branch, scope, method, subset file and dilute.
void ResetPostponeData(TPostponeData& data);
// The parameters that a sub-branch's setting brings (not scope, method, subset file, dilute, simulate,
// sub-branch use).
void CopyPostponeParameters(const TPostponeData& from, TPostponeData& to);
// Field by field: liberal false keeps the more conservative value, true the more liberal one.
void CombinePostponeData(const TPostponeData& other, TPostponeData& to, bool liberal);

// "postpone.ini" of the open collection.
std::string PostponeIniPath();
// The label of a branch: its title, for the root with "Global scope: " before it.
std::string PostponeBranchLabel(std::int32_t branch);
std::string PostponeSettingSection(std::int32_t branch, const std::string& name);
void LoadPostponeData(TPostponeData& data, std::int32_t branch, const std::string& name);
void SavePostponeSettings(const TPostponeData& data, const std::string& name);
void DeletePostponeSettings(std::int32_t branch, const std::string& name);
// The "Branches" entries, sorted.
std::vector<std::string> ReadPostponeBranchList();
// The names of the branch's settings, sorted.
std::vector<std::string> ReadPostponeSettingNames(std::int32_t branch);

// Run statistics (reset at the start of each run).
struct TPostponeStatistics {
  std::int32_t Postponed = 0;
  std::int32_t TotalIncrease = 0;
  double RelativeDelays = 0;
  double ItemBurden = 0, TopicBurden = 0;
  std::int32_t ItemsSkipped = 0, TopicsSkipped = 0;
  std::uint16_t MaxBase = 0, MaxPostponedBase = 0;
};
extern TPostponeStatistics PostponeStatistics;
void ResetPostponeStatistics();

struct TPostponement {
  std::int32_t Base = 0;      // q, days
  std::int32_t Increase = 0;  // r, days
  double Factor = 1;
};
// Whether the element is postponed by the settings (a copy the sub-branch rules may change), and by how much.
bool ComputePostponement(std::int32_t element, TPostponeData settings, TPostponement& out);
// The second pass's increase: min + pr x (max - min) / 100, rounded.
std::int32_t PriorityDelay(bool item, const TPostponeData& settings, double priority);

void LoadRelatedBranchSettings(std::int32_t branch);
void AdjustPostponeData(std::int32_t element, TPostponeData& copy);

// Whether a run may write: the collection is open for changes and no write was refused since it opened.
bool PostponeMayWrite();
// The run over the queue (reordered and shortened); settings.Simulate counts only. A real run on a
// collection open read-only is refused with one message, before anything is read or written.
void PostponeRepetitions(TQueue& queue, TPostponeData settings);
void PostponeBranch(std::int32_t branch, const TPostponeData& settings);
void PostponeSubsetFile(const std::string& fileName, const TPostponeData& settings);
void RunPostpone(const TPostponeData& settings);
std::string PostponeReportText(bool simulate);
void ReportPostpone(bool simulate);
