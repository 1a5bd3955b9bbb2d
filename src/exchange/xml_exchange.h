#pragma once
// Learning material as XML: a list of elements written with their tree path, question, answer and
// learning data; such a document read back as new elements (material import) or laid over the elements
// it came from (learning import), learning data merged by rules and texts replaced by similarity. The
// whole document is read and checked before the collection is touched.
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collection/records.h"

class TQueue;
struct TXmlElement;

struct TXMLExportOptions {
  bool Convert = false;
  std::int32_t CodePage = 0;  // 0: no conversion
  bool Filter = false;
};
TXMLExportOptions& XMLExportOptions();

// The document of an XML export as it grows. An element's node may take children after others were
// made, so the text is written only at the end; until then each node holds a chain of pieces (a child
// node or XML written already) in a few large arrays, not an object and strings of its own.
class TXMLExportDocument {
public:
  // Room for the nodes of about that many listed elements, numbered up to highestElement.
  TXMLExportDocument(std::int32_t listed, std::int32_t highestElement);
  // A new "KorvantisElement" node at the end of parent's contents (0: the collection).
  std::int32_t AddNode(std::int32_t parent);
  // XML written already, at the end of the node's contents.
  void AddText(std::int32_t node, std::string_view xml);
  std::int32_t Parent(std::int32_t node) const { return nodes_[std::size_t(node)].Parent; }
  // The collection's first node, 0 when it has none.
  std::int32_t FirstNode() const { return firstNode_; }
  std::int32_t NodeCount() const { return std::int32_t(nodes_.size()) - 1; }
  // The node made for an element along the paths, 0 when none.
  std::int32_t NodeOf(std::int32_t element) const;
  void SetNodeOf(std::int32_t element, std::int32_t node);
  // The whole document: the collection with its count of nodes, then the nodes in order.
  void Write(std::ostream& out) const;

private:
  struct TNode {
    std::int32_t Parent = 0, First = 0, Last = 0;  // pieces, 0 when none
  };
  struct TPiece {
    std::int32_t Next = 0;
    std::int32_t Node = 0;  // a child node, or 0 for text
    std::uint32_t Block = 0, Offset = 0, Length = 0;
  };
  void Link(std::int32_t node, const TPiece& piece);
  void WriteContents(std::int32_t node, std::string& text, std::ostream& out) const;
  std::vector<TNode> nodes_;
  std::vector<TPiece> pieces_;
  std::vector<std::string> blocks_;
  std::vector<std::int32_t> elementNodes_;
  std::int32_t firstNode_ = 0;
};

void ExportToXML(const TQueue& elements);
bool SelectXMLExportOptions();
// false when the walk failed (reported) or was cancelled; the document built so far is still saved, and
// saved tells whether the file was written.
bool WriteXMLExport(const TQueue& elements, const std::string& fileName, bool* saved = nullptr);
// The element's node, made with the nodes of its path that the document lacks.
std::int32_t AppendXMLElementPath(TXMLExportDocument& document, const TQueue& path, std::int32_t element);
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
// made: the element was made by this import from the node, so the node's learning data are all it has,
// however old.
bool ImportXMLLearningData(std::int32_t element, const TXMLLearningData* learningData, double similarity,
                           bool made = false);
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
};
const TXMLImportCounts& XMLImportCounts();
