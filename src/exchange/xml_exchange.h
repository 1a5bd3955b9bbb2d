#pragma once
// Learning material as XML: a list of elements written with their tree path, question, answer and
// learning data; such a document read back as new elements (material import) or laid over the elements
// it came from (learning import), learning data merged by rules and texts replaced by similarity. The
// whole document is read and checked before the collection is touched.
#include <cstdint>
#include <optional>
#include <string>

#include "collection/records.h"

class TQueue;
struct TXmlElement;

struct TXMLExportOptions {
  bool Convert = false;
  std::int32_t CodePage = 0;  // 0: no conversion
  bool Filter = false;
};
TXMLExportOptions& XMLExportOptions();

void ExportToXML(const TQueue& elements);
bool SelectXMLExportOptions();
// false when the walk failed (reported); the document built so far is still saved.
bool WriteXMLExport(const TQueue& elements, const std::string& fileName);
TXmlElement* AppendXMLElementPath(TXmlElement& root, const TQueue& path, std::int32_t element);
void AppendXMLLearningData(std::string& xml, std::int32_t element);
void AppendReferenceText(std::string& text, std::int32_t element);

// A node's learning data as the document gives it: the text of each field, none when the field is absent.
struct TXMLLearningData {
  std::optional<std::string> Interval, Repetitions, Lapses, LastRepetition, AFactor, UFactor;
};

// 1 recent repetitions, 2 all texts, 3 one by one, 4 none, 5 suggestions only; 0 cancelled.
int ChooseTextUpdateMode();
void ImportXMLLearningProcess();
// learning: laid over the collection's elements; otherwise every node becomes a new element.
void ReadXMLLearningMaterial(const std::string& fileName, bool learning);
std::int32_t AppendXMLElement(std::int32_t parent, ElementType type, const std::string& title,
                              const TXMLLearningData* learningData, const std::string& reference, const std::string& answer,
                              std::string question);
void ReportTextSimilarity(std::int32_t element, const std::string& question, const std::string& answer,
                          std::string& report, double& similarity, const std::string& newAnswer,
                          const std::string& newQuestion);
void UpdateElementTexts(std::int32_t element, const std::string& report, const std::string& newQuestion,
                        double similarity, bool learningUpdated, const std::string& newAnswer);
bool ImportXMLLearningData(std::int32_t element, const TXMLLearningData* learningData, double similarity);
bool IntegrateXMLLearningData(std::int32_t element, const TElementInfo& a, TElementInfo& b);
bool RecommendRepetitionUpdate(std::int32_t element, const TElementInfo& a, TElementInfo& b);
void AdjustGuessedRepetition(std::int32_t element, const TElementInfo& a, TElementInfo& b);
bool ReconstructRepetitions(std::int32_t element, const TElementInfo& a, TElementInfo& b);
void AddFirstRepetitions(std::int32_t element, TElementInfo& b);
void ProtectInterval(double previous, double oldInterval, double& interval, std::uint8_t forgettingIndex, int grade,
                     int repetitions, double& uFactor);
std::string LearningChangeText(std::int32_t element, const TElementInfo& a, const TElementInfo& b);

// The counters of the last run.
struct TXMLImportCounts {
  std::int32_t Added = 0, LearningUpdated = 0, TextsUpdated = 0;
  std::int32_t Found = 0;  // nodes an earlier run of the file had brought in already
};
const TXMLImportCounts& XMLImportCounts();
