// XML learning material: export of element lists, material and learning imports.
#include "exchange/xml_exchange.h"

#include "exchange/program_state.h"

#include "exchange/element_text_export.h"
#include "exchange/element_text_import.h"
#include "exchange/import_failures.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "collection/bulk_add.h"
#include "collection/database.h"
#include "collection/history.h"
#include "collection/retention.h"
#include "collection/settings.h"
#include "components/component_data.h"
#include "components/naming.h"
#include "exchange/run_scopes.h"
#include "exchange/text_similarity.h"
#include "foundation/access_level.h"
#include "foundation/block_output.h"
#include "foundation/dates.h"
#include "foundation/desktop_files.h"
#include "foundation/file_copy.h"
#include "foundation/formats.h"
#include "foundation/html_text.h"
#include "foundation/messages.h"
#include "foundation/open_external.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "foundation/small_dialogs.h"
#include "foundation/text_blocks.h"
#include "platform/codepage.h"
#include "platform/file_calls.h"
#include "platform/paths.h"
#include "platform/xml_document.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"
#include "registries/replace_filter.h"

namespace {

// Choices of the last export dialog; they stay in force until the dialog or
// ResetXMLExchangeState() changes them. WriteXMLExport reads only CodePage from here, and 0 there
// means that texts go out unconverted.
TXMLExportOptions exportOptions;
TXMLImportCounts counts;
// Points to a box on the stack of ReadXMLLearningMaterial, so it must be null again before that
// function returns. UpdateElementTexts tests it before hiding and showing the box.
TProgressBox* importBox = nullptr;  // the import's box while it runs
// One of the numbers 1 to 5 that ChooseTextUpdateMode() returns. A material import leaves it at 2,
// where it has no effect because its similarity report stays empty.
std::uint8_t textUpdateMode = 2;
// Set by UpdateElementTexts when the user answers Cancel to a text question.
// ReadXMLLearningMaterial looks at it after the node is done, so the learning data already merged
// for that node stay.
bool stopFlag = false;

// The patterns used here have no thousands, so only the decimal point matters of the settings: one copy
// of them serves every call (a copy per call was a tenth of a large import's reports).
std::string Fixed(double v, const char* pattern) {
  static const TFormatSettings point = [] {
    TFormatSettings s;
    s.DecimalSeparator = '.';
    return s;
  }();
  return FormatFloat(pattern, v, point);
}

// A decimal written with a point or a comma.
bool ReadDecimal(std::string text, double& v) {
  // After this a comma counts as a decimal point and never as a thousands mark: "1,3" gives 1.3,
  // while "1,234.5" becomes "1.234.5" and is refused because the reading stops at the second
  // point.
  for (char& c : text)
    if (c == ',') c = '.';
  const std::size_t b = text.find_first_not_of(' ');
  if (b == std::string::npos) return false;
  const std::size_t e = text.find_last_not_of(' ');
  const char* first = text.data() + b;
  const char* last = text.data() + e + 1;
  const auto r = std::from_chars(first, last, v);
  // The whole trimmed text must be used up, and "inf" and "nan", which from_chars accepts, are
  // turned away. On false, v may already hold the part that was read, so callers must set their
  // own fallback.
  return r.ec == std::errc() && r.ptr == last && std::isfinite(v);
}

// Takes "12" and "12.0", refuses "12.5", "-1" and anything over 2147483647. On false v keeps what
// the caller put there, which the import uses: a missing Interval or Lapses stays 0.
bool ReadWhole(const std::optional<std::string>& text, std::int32_t& v) {
  if (!text) return false;
  double d = 0;
  if (!ReadDecimal(*text, d) || d != std::trunc(d) || d < 0 || d > 2147483647.0) return false;
  v = std::int32_t(d);
  return true;
}

std::string Caption(std::int32_t n) { return ElementCaption(n); }

// Writes a day number as the dotted date that ParseDottedDate reads back in ImportXMLLearningData;
// the two formats must stay in step.
std::string DateText(std::int32_t day) { return FormatDateTime("dd.mm.yyyy", TheCollection().DayNumberToDate(day)); }

std::string Short(const std::string& text, int length) {
  std::string s;
  ShortenString(text, std::size_t(length), s);
  return s;
}

// The element's own question and answer as the export writes them.
void OwnQuestionAnswer(std::int32_t n, std::string& q, std::string& a) { TheCollection().GetQuestionAnswerTexts(n, q, a); }

// Used only when a code page was chosen. The HTML is reduced to plain text first, so markup does
// not survive, and what the code page yields then goes out as numeric entities.
std::string ConvertedText(const std::string& html) {
  std::string plain;
  HTMLToUTF8Text(html, plain);
  TrimCharSet(plain, MakeCharSet("\r\n "), true, true);
  // Texts that are not UTF-8 came in the chosen code page.
  if (!IsValidUtf8(plain)) plain = ConvertFromCodePage(plain, exportOptions.CodePage);
  std::string out;
  WideToNumericEntities(plain, out);
  return out;
}

// The place for imported elements that have no parent in the file. Without a category registry or
// a current category the default record is tested the same way, and a hook that is missing or
// deleted falls back to element 1.
TCategoryRecord CurrentCategoryRecord() {
  TCategoryRecord record;
  std::int32_t position = CollectionSettings.CurrentCategory;
  if (TheCollection().CategoryRegistry && position > 0) GetCategory(*TheCollection().CategoryRegistry, position, record);
  if (!TheCollection().ElementExists(record.Hook) || TheCollection().IsDeleted(record.Hook)) record.Root = record.Hook = 1;
  return record;
}

// Saturation curve for x of 0 or more: 0 at x = 0, one half at x = k, nearing 1 for large x.
// Sat(30, 30) is 0.5 and Sat(30, 90) is 0.75.
double Sat(double k, double x) { return x / (x + k); }

}  // namespace

// Leaves importBox alone, since it belongs to an import that may be running and is cleared by that
// import itself.
void ResetXMLExchangeState() {
  exportOptions = TXMLExportOptions();
  counts = TXMLImportCounts();
  textUpdateMode = 2;
  stopFlag = false;
}

TXMLExportOptions& XMLExportOptions() { return exportOptions; }
const TXMLImportCounts& XMLImportCounts() { return counts; }

// ---- export ----

bool SelectXMLExportOptions() {
  std::string answer;
  ChooseCheckedLetters("Select XML export options:", "cf", {"Convert OEM character set to Unicode", "Apply filter"},
                       answer);
  // An empty answer counts as cancelling. Capital letters in the answer mark the chosen boxes, so
  // an answer holding neither C nor F still goes on, with both options off.
  if (answer.empty()) return false;
  exportOptions.Convert = answer.find('C') != std::string::npos;
  exportOptions.Filter = answer.find('F') != std::string::npos;
  if (!PrepareExportFilter(!exportOptions.Filter)) return false;
  // Cleared first so that the page of an earlier export does not convert texts in a run where the
  // conversion is not chosen.
  exportOptions.CodePage = 0;
  if (exportOptions.Convert) {
    std::int32_t page = 1252;
    if (!GetIntValue("Provide Code Page for Unicode conversions", page, 37, 65001)) {
      exportOptions.CodePage = 0;
      return false;
    }
    exportOptions.CodePage = page;
  }
  return true;
}

// Leaves text as it is when the element has no reference. A failure is shown and swallowed, so the
// export of the element goes on instead of ending the whole run.
void AppendReferenceText(std::string& text, std::int32_t element) {
  try {
    const std::int32_t member = TheCollection().GetElementReference(element);
    auto* references = dynamic_cast<TReferenceRegistry*>(TheCollection().ReferenceRegistry.get());
    if (member <= 0 || !references) return;
    InsertBeforeBodyEnd(text, references->GetReferenceBlock(member));
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot append reference to: \"" + Short(text, 100) + "\"", &e);
  }
}

TXMLExportDocument::TXMLExportDocument(std::int32_t listed, std::int32_t highestElement) {
  // Room that is never used costs no memory: pages are given when first written.
  nodes_.reserve(std::size_t(std::max(listed, 0)) + 1024);
  // Two pieces are expected per listed element: the link from its parent and its own text.
  // Ancestors that are not listed come on top, which the extra 1024 partly covers.
  pieces_.reserve(2 * std::size_t(std::max(listed, 0)) + 1024);
  // Index 0 is taken up in both lists, so that 0 can mean "no piece" in the links and "no node
  // yet" in elementNodes_, while as a parent it is the collection.
  nodes_.emplace_back();  // the collection
  pieces_.emplace_back();  // 0: none
  elementNodes_.assign(std::size_t(std::max(highestElement, 0)) + 1, 0);
}

// A child is recorded as a piece in its parent's chain, between the parent's texts, so the file
// shows texts and children in the order of the calls. The node must be in nodes_ before Link runs,
// because Link takes a reference into that vector.
std::int32_t TXMLExportDocument::AddNode(std::int32_t parent) {
  const auto node = std::int32_t(nodes_.size());
  nodes_.push_back(TNode{parent, 0, 0});
  Link(parent, TPiece{0, node, 0, 0, 0});
  if (parent == 0 && firstNode_ == 0) firstNode_ = node;
  return node;
}

// Stores the text without escaping it: callers pass finished XML. The node gets only block number,
// offset and length, all 32 bits wide. Even an empty text links a piece, and the node is then
// written with a start and an end tag instead of the short form.
void TXMLExportDocument::AddText(std::int32_t node, std::string_view xml) {
  // Blocks of a few megabytes, filled in turn: a piece longer than that has one of its own.
  constexpr std::size_t kBlock = std::size_t(4) << 20;
  // A new block is begun when the rest of the last one is too small, and that rest stays unused.
  // With 1 MB left, a text of 2 MB opens a block of 4 MB and one of 5 MB a block of exactly its
  // size, so the append below never has to move a block.
  if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < xml.size()) {
    blocks_.emplace_back();
    blocks_.back().reserve(std::max(kBlock, xml.size()));
  }
  std::string& block = blocks_.back();
  Link(node, TPiece{0, 0, std::uint32_t(blocks_.size() - 1), std::uint32_t(block.size()), std::uint32_t(xml.size())});
  block += xml;
}

// Adds the piece at the end of the node's chain. For a node with pieces 5 and 9, a new piece 12
// makes the Next of 9 and the node's Last 12; for a node without pieces it becomes First and Last.
void TXMLExportDocument::Link(std::int32_t node, const TPiece& piece) {
  const auto at = std::int32_t(pieces_.size());
  pieces_.push_back(piece);
  TNode& n = nodes_[std::size_t(node)];
  if (n.Last) pieces_[std::size_t(n.Last)].Next = at;
  else n.First = at;
  n.Last = at;
}

// Gives 0 for an element that has no node yet and also for numbers outside the table, so it can be
// asked about any number.
std::int32_t TXMLExportDocument::NodeOf(std::int32_t element) const {
  return element > 0 && std::size_t(element) < elementNodes_.size() ? elementNodes_[std::size_t(element)] : 0;
}

void TXMLExportDocument::SetNodeOf(std::int32_t element, std::int32_t node) {
  if (element <= 0) return;
  // Grows by half of the present size beyond what is needed, so that rising element numbers do not
  // copy the table each time: element 1000 in a table of 800 makes it 1401 long.
  if (std::size_t(element) >= elementNodes_.size()) elementNodes_.resize(std::size_t(element) + 1 + elementNodes_.size() / 2);
  elementNodes_[std::size_t(element)] = node;
}

// The text goes to the stream in pieces of about 64 KB.
void TXMLExportDocument::WriteContents(std::int32_t node, std::string& text, std::ostream& out) const {
  // Walks the chain in order and calls itself for each child, so the call depth equals the nesting
  // of the document, which AppendXMLElementPath keeps within the exchanged depth.
  for (std::int32_t p = nodes_[std::size_t(node)].First; p; p = pieces_[std::size_t(p)].Next) {
    const TPiece& piece = pieces_[std::size_t(p)];
    if (!piece.Node) {
      text.append(blocks_[piece.Block], piece.Offset, piece.Length);
      continue;
    }
    if (!nodes_[std::size_t(piece.Node)].First) {
      text += "<KorvantisElement/>";
      continue;
    }
    text += "<KorvantisElement>";
    WriteContents(piece.Node, text, out);
    text += "</KorvantisElement>";
    // The size is checked only after a child is closed, so one element with long texts can take
    // the buffer well past 64 KB. What remains at the end is written by Write.
    if (text.size() >= (std::size_t(1) << 16)) {
      out.write(text.data(), std::streamsize(text.size()));
      text.clear();
    }
  }
}

// Count stands before the elements, so the document must be complete before this is called.
// Failures of the stream are left to the caller, who checks it after closing.
void TXMLExportDocument::Write(std::ostream& out) const {
  std::string text = "<KorvantisCollection>";
  AppendXmlTextElement(text, "Count", std::to_string(NodeCount()));
  WriteContents(0, text, out);
  text += "</KorvantisCollection>";
  out.write(text.data(), std::streamsize(text.size()));
}

// Goes down the ancestor path from its highest entry to the element at position 1, reuses the
// nodes that already stand in the right place, adds the others, and returns the element's node.
// Listing a parent and its child thus gives nested nodes, whichever comes first.
std::int32_t AppendXMLElementPath(TXMLExportDocument& document, const TQueue& path, std::int32_t element) {
  std::int32_t first = document.FirstNode();
  std::int32_t current = first;  // the collection itself when it has no node yet
  thread_local std::string head, title;  // kept from one node to the next: an export makes many
  // An element deeper than the exchanged depth goes under its ancestor one level above it: the reader takes
  // no deeper nesting.
  const std::int32_t skipAbove = path.Count() - kMaxExchangedDepth + 1;
  for (std::int32_t p = path.Count(); p >= 1; --p) {
    // With a limit of 10 and a path of 12, skipAbove is 3: positions 12 to 4 give nine nodes, 3
    // and 2 are left out, and the element itself is the tenth. In a path within the limit
    // skipAbove is at most 1 and nothing is left out.
    if (p > 1 && p <= skipAbove) continue;
    const std::int32_t n = path.Get(p);
    // Every later path starts from the first top node, so the document keeps a single top element.
    // Element 1 is tied to that node even if the node was made for another element.
    if (n == 1 && first) {
      current = first;
      document.SetNodeOf(1, first);
      continue;
    }
    // A node serves again only if it hangs under the node just reached. Otherwise the element gets
    // a second node here, and the table then points to the newer one.
    const std::int32_t found = document.NodeOf(n);
    if (found && document.Parent(found) == current) {
      current = found;
      continue;
    }
    const std::int32_t node = document.AddNode(current);
    head.clear();
    AppendXmlTextElement(head, "ID", std::to_string(n));
    // An ancestor may not be in the list itself, so its title and type are written at once. The
    // element itself gets just its ID here, since WriteXMLExport adds its type and texts; an
    // ancestor exported later therefore carries two Types.
    if (n != element) {
      TheCollection().GetDisplayTitle(n, title);
      AppendXmlTextElement(head, "Title", title);
      AppendXmlTextElement(head, "Type", ElementTypeName(std::uint8_t(TheCollection().GetElementType(n))));
    }
    document.AddText(node, head);
    document.SetNodeOf(n, node);
    if (n == 1) first = node;
    current = node;
  }
  return current;
}

namespace {
// A factor kept in thousandths, as "0.000" writes it, without a float format per element.
std::string Thousandths(std::uint16_t v) {
  // The fraction is padded to three digits: 1300 gives "1.300" and 45 gives "0." + "0" + "45" =
  // "0.045".
  std::string fraction = std::to_string(v % 1000);
  return std::to_string(v / 1000) + '.' + std::string(3 - fraction.size(), '0') + fraction;
}
}  // namespace

// Writes the six fields that ImportXMLLearningData reads. The next repetition is not among them,
// as it follows from the last one and the interval.
void AppendXMLLearningData(std::string& xml, std::int32_t element) {
  TElementInfo r;
  TheCollection().ReadElementInfo(element, r);
  xml += "<LearningData>";
  AppendXmlTextElement(xml, "Interval", std::to_string(r.Interval));
  AppendXmlTextElement(xml, "Repetitions", std::to_string(r.Repetitions));
  AppendXmlTextElement(xml, "Lapses", std::to_string(r.Lapses));
  AppendXmlTextElement(xml, "LastRepetition", DateText(r.LastRepetition));
  AppendXmlTextElement(xml, "AFactor", Thousandths(r.AFactor));
  AppendXmlTextElement(xml, "UFactor", Thousandths(r.UFactor));
  xml += "</LearningData>";
}

// Returns true only when the walk went to its end and the file was written. savedFile tells
// separately whether a file exists, because a stopped or failed walk still saves the part built so
// far.
bool WriteXMLExport(const TQueue& list, const std::string& fileName, bool* savedFile) {
  TProgressBox box;
  box.StartWithReport("Exporting to " + fileName, "XML Export Report", true, false, list.Count());
  TXMLExportDocument document(list.Count(), CollectionExists() ? TheCollection().ElementCount() : 0);
  bool ok = true, stopped = false;
  std::int64_t deep = 0;  // elements written at the exchanged depth from below it
  try {
    TDatabase& db = TheCollection();
    TComponentData own(&db), templ(&db), merged(&db);
    const TExchangeRunScopes run(db);
    TQueue path;  // one for the run: a queue is costly to build and the path search clears it
    std::string piece;  // an element's own parts, made here and copied at their size
    for (std::int32_t i = 1; i <= list.Count(); ++i) {
      if (i % 5 == 0) {
        box.ShowDone(i);
        if (box.Break()) {
          stopped = true;
          break;
        }
      }
      const std::int32_t n = list.Get(i);
      // A list can hold numbers that are out of range or deleted by now; they are passed over
      // without a word in the report.
      if (n <= 0 || n > db.ElementCount() || db.IsDeleted(n)) continue;
      db.MergeTemplateComponents(n, own, templ, merged);
      own.ElementNo = n;
      // Taken before the Clear calls, which empty the three component sets for the next round.
      // Question and answer come from the element's own set, not from the merged one.
      const bool hasComponents = own.ComponentNo > 0;
      std::string q, a;
      if (hasComponents) own.ExtractQuestionAndAnswer(q, a, true);
      own.Clear();
      templ.Clear();
      merged.Clear();
      // Nothing to carry: no node, and no path unless another element needs it.
      if (!hasComponents) continue;
      if (exportOptions.CodePage != 0) {
        q = ConvertedText(q);
        a = ConvertedText(a);
      }
      // After the conversion, so that the reference block keeps its markup. The reference goes
      // into the question, from which the import splits it off again with SplitReference.
      AppendReferenceText(q, n);
      db.GetAncestorPath(n, path);
      if (path.Count() > kMaxExchangedDepth) ++deep;
      const std::int32_t node = AppendXMLElementPath(document, path, n);
      // The element's own parts go in as one written piece: a node each costs more than the writing.
      piece.clear();
      AppendXmlTextElement(piece, "Type", db.IsItem(n) ? "Item" : "Topic");
      piece += "<Content>";
      AppendXmlTextElement(piece, "Question", q);
      AppendXmlTextElement(piece, "Answer", a);
      piece += "</Content>";
      // An element without any text goes out without learning data. The reference added above
      // counts as text here, so an empty question with a reference still carries them.
      if (!q.empty() || !a.empty()) AppendXMLLearningData(piece, n);
      document.AddText(node, piece);
    }
  } catch (const std::exception& e) {
    ReportRunFailure("Error exporting XML", &e);
    ok = false;
  }
  // A walk given up or failed half-way saves the document built so far. The file takes its name only
  // when written whole.
  bool saved = false;
  try {
    TBlockOutputFile out(fileName);
    document.Write(out);
    out.close();
    // Tested after the close, because buffered output may fail only when it is flushed. The
    // exception leads to the same report as any other failure and leaves saved false.
    if (!out) throw std::runtime_error(out.failure().empty() ? "The file cannot be written" : out.failure());
    saved = true;
  } catch (const std::exception& e) {
    ReportRunFailure("Error exporting XML", &e);
  }
  // Elements placed otherwise than in the collection close the report.
  if (saved && deep > 0) box.LogMessage(DeepElementsNote(deep), false);
  box.Finish();
  if (savedFile) *savedFile = saved;
  return ok && saved && !stopped;
}

void ExportToXML(const TQueue& elements) {
  if (!CollectionIsOpen()) return;
  if (!SelectXMLExportOptions()) return;
  std::string folder = TheCollection().XMLPath.empty() ? ExtractFilePath(TheCollection().BasePath) : TheCollection().XMLPath;
  std::string file;
  if (!ChooseSaveFile(folder, TheCollection().CollectionName + ".xml", file)) return;
  // The extension is forced before the test for an existing file, so the question about replacing
  // names the file that will really be written: "list.txt" is tested and written as "list.xml".
  file = ChangeFileExt(file, ".xml");
  TheCollection().XMLPath = ExtractFilePath(file);
  std::error_code ec;
  if (std::filesystem::exists(file, ec) && !ConfirmReplaceFile(file, file, "XML file")) return;
  // Comes before the walk, which reads the elements from the collection and not from the window.
  ImportNeighbours().SaveShownElement();
  // A walk cancelled or failed half-way still leaves its part in the file: the user sees what was written.
  bool saved = false;
  WriteXMLExport(elements, file, &saved);
  if (saved) ShellOpenFile(file);
}

// ---- import ----

int ChooseTextUpdateMode() {
  std::string chosen;
  ChooseOption("How do you want to introduce text updates?", {"R", "A", "D", "N", "S", "C"}, chosen,
               {"Update texts associated with more &recent repetitions", "Update &all texts",
                "&Decide on a one-by-one basis", "Do &not update texts", "Report &suggestions only",
                "&Cancel XML import"});
  // The position in this string plus one is the mode number that UpdateElementTexts switches on: R
  // 1, A 2, D 3, N 4, S 5. C is left out on purpose, so Cancel and an empty choice both give 0.
  const std::string keys = "RADNS";
  const std::size_t at = chosen.empty() ? std::string::npos : keys.find(chosen[0]);
  return at == std::string::npos ? 0 : int(at) + 1;
}

void ImportXMLLearningProcess() {
  if (!CollectionIsOpen()) return;
  std::string folder = TheCollection().XMLPath.empty() ? ExtractFilePath(TheCollection().BasePath) : TheCollection().XMLPath;
  const std::string file = BrowseForFile(JoinPath(folder, "*.xml"));
  if (file.empty()) return;
  ReadXMLLearningMaterial(file, true);
}

// Adds one element with its texts, title, learning data and reference, and returns its number. On
// failure the error is shown and 0 comes back; the importer then records 0 for that ID, so the
// node's children are added at the current category.
std::int32_t AppendXMLElement(std::int32_t parent, ElementType type, const std::string& title,
                              const TXMLLearningData* learningData, const std::string& reference, const std::string& answer,
                              std::string question) {
  try {
    TDatabase& db = TheCollection();
    if (type == ElementType::Item && question.empty()) question = title;
    std::int32_t n = 0;
    if (parent > 0) {
      n = db.AddElement(0, parent, type, 2);
    } else {
      TCategoryRecord hook = CurrentCategoryRecord();
      n = db.AppendImportedElement(hook, type);
    }
    if (n <= 0) return 0;
    TItemTexts texts;
    ClearItemTexts(texts);
    // An item has one answer even if it is empty. A topic has none, unless the file brings one for
    // it; then the count is raised below so that the answer is not lost.
    texts.Count = type == ElementType::Item ? 1 : 0;
    texts.Question = question;
    texts.Answers[0] = answer;
    if (texts.Count == 0 && !answer.empty()) texts.Count = 1;
    if (!question.empty() || !answer.empty()) db.LoadImportedComponentData(n, texts);
    db.SetElementTitle(n, title);
    // The learning data first: dismissed before them, the element would carry the dismissal's two
    // repetitions (the day it was made and today) in its history under the ones it really had.
    ImportXMLLearningData(n, learningData, 1, true);
    // Read again because ImportXMLLearningData may just have changed the record. An element whose
    // data were missing or refused is not memorized and is taken out of the learning process.
    TElementInfo record;
    db.ReadElementInfo(n, record);
    if (record.Status != ElementStatus::Memorized) db.DismissElement(n);
    ++counts.Added;
    if (auto* references = dynamic_cast<TReferenceRegistry*>(db.ReferenceRegistry.get()); references && !reference.empty())
      references->SetTransferredReferences(n, reference);
    return n;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error adding a new XML element", &e);
    return 0;
  }
}

// Compares the element's texts with those of the file. An empty report means that both are equal,
// and UpdateElementTexts relies on that to do nothing.
void ReportTextSimilarity(std::int32_t element, const std::string& question, const std::string& answer,
                          std::string& report, double& similarity, const std::string& newAnswer,
                          const std::string& newQuestion) {
  similarity = 1;
  report.clear();
  if (question == newQuestion && answer == newAnswer) return;
  report = "Element #" + std::to_string(element) + "\r\n   ";
  double sQ = 1, sA = 1;
  if (question != newQuestion) {
    sQ = TextSimilarity(newQuestion, question);
    report += "Old Q: " + Short(question, 200) + "\r\n   " + "New Q: " + Short(newQuestion, 200) + "\r\n   " +
              "Question similarity: " + Fixed(sQ * 100, "0.####") + "%" + "\r\n   ";
  }
  if (answer != newAnswer) {
    sA = TextSimilarity(newAnswer, answer);
    report += "Old A: " + Short(answer, 200) + "\r\n   " + "New A: " + Short(newAnswer, 200) + "\r\n   " +
              "Answer similarity: " + Fixed(sA * 100, "0.####") + "%" + "\r\n   ";
  }
  // The question weighs more than the answer. Both alike give 1; a new answer with nothing in
  // common under the same question gives sqrt(1/3), about 0.58; a question with nothing in common
  // gives 0 whatever the answer.
  similarity = std::sqrt(sQ * (sQ + 2 * sA) / 3);
  report += "SIMILARITY: " + Fixed(similarity * 100, "0.###") + "%";
}

void UpdateElementTexts(std::int32_t element, const std::string& report, const std::string& newQuestion,
                        double similarity, bool learningUpdated, const std::string& newAnswer) {
  // Equal texts leave the report empty, so they are neither counted nor mentioned in the report,
  // in any mode.
  if (report.empty()) return;
  const std::uint8_t mode = textUpdateMode;
  bool update = false;
  const double percent = similarity * 100;
  switch (mode) {
    case 1: update = learningUpdated; break;
    case 2: update = percent > 8; break;
    case 3: {
      // The element is brought up before the question, so that the user sees what would change,
      // and the box is hidden while the question stands. Cancel leaves this text as it is and ends
      // the import after this node.
      ImportNeighbours().GoToElement(element);
      if (importBox) importBox->HideWindow();
      const int answer = AskYesNoCancel("Do you want to update element texts?\r\n\r\n" + report);
      if (importBox) importBox->ShowWindow();
      update = answer == mrYes;
      if (answer == mrCancel) stopFlag = true;
      break;
    }
    default: break;
  }
  // A second barrier for texts that differ strongly. Only mode 3 can pass it, by a second Yes; a
  // text at 12% gets through the test of mode 2 above and is then skipped here with an error in
  // the report.
  if (update && percent < 15) {
    const bool keep = mode == 3 &&
                      AskYesNoCancelDefaultNo("LOW SIMILARITY!!!\r\nAre you sure you want to change?\r\n\r\n\r\n" +
                                              report) == mrYes;
    if (!keep) {
      ShowError("TEXT UPDATE SKIPPED due to low similarity\r\n" + report + "\r\n\r\n");
      return;
    }
  }
  if (update) {
    TheCollection().SetQuestionAnswerTexts(element, newQuestion, newAnswer);
    ++counts.TextsUpdated;
    ImportNeighbours().RepaintElement(element);
    ShowInformation("TEXT UPDATED {" + std::to_string(counts.TextsUpdated) + "}" + "\r\n" + report + "\r\n\r\n");
    return;
  }
  if (mode == 4) return;
  std::string reason = mode == 1 ? "Editing not accompanied by a repetition"
                       : mode == 3 ? "User decision"
                       : mode == 5 ? "Only suggestions requested"
                                   : "Undefined";
  // Replaces the reason of any mode, as a similarity under 8% would have stopped the update in the
  // others too.
  if (percent < 8) reason = "Low similarity";
  ShowInformation("NO UPDATE\r\n   " + report + "\r\n   " + "Reason: " + reason + "\r\n\r\n");
}

namespace {
// The caption and the learning lines of b, each value with a's before it and "->" when a is given.
std::string LearningLines(std::int32_t element, const TElementInfo* a, const TElementInfo& b) {
  // With a given, a line reads "Reps: 3->4", and without it "Reps: 4". An empty x is what marks
  // the missing old value.
  const auto line = [](const std::string& label, const std::string& x, const std::string& y) {
    return "\r\n   " + label + (x.empty() ? std::string() : x + "->") + y;
  };
  const auto field = [&](auto get) { return a ? get(*a) : std::string(); };
  const auto reps = [](const TElementInfo& r) { return std::to_string(r.Repetitions); };
  const auto lapses = [](const TElementInfo& r) { return std::to_string(r.Lapses); };
  const auto interval = [](const TElementInfo& r) { return std::to_string(r.Interval); };
  const auto last = [](const TElementInfo& r) { return DateText(r.LastRepetition); };
  const auto next = [](const TElementInfo& r) { return DateText(r.LastRepetition + r.Interval); };
  const auto uf = [](const TElementInfo& r) { return Fixed(r.UFactor / 1000.0, "0.###"); };
  const auto af = [](const TElementInfo& r) { return Fixed(r.AFactor / 1000.0, "0.###"); };
  return Caption(element) + line("Reps: ", field(reps), reps(b)) + line("Lapses: ", field(lapses), lapses(b)) +
         line("Interval: ", field(interval), interval(b)) + line("Last rep: ", field(last), last(b)) +
         line("Next rep: ", field(next), next(b)) + line("UF: ", field(uf), uf(b)) + line("AF: ", field(af), af(b));
}
}  // namespace

std::string LearningChangeText(std::int32_t element, const TElementInfo& a, const TElementInfo& b) {
  return LearningLines(element, &a, b);
}

void AdjustGuessedRepetition(std::int32_t, const TElementInfo& a, TElementInfo& b) {
  try {
    // a is the collection's state and b the one from the file. A topic cannot fail; an item
    // succeeded if it has no new lapse and shows more repetitions or a longer interval.
    const bool success = b.Type != ElementType::Item ||
                         (a.Lapses == b.Lapses && (b.Repetitions > a.Repetitions || b.Interval > a.Interval));
    if (success) {
      // Whatever the file counted, the collection gains exactly one repetition, as the two
      // histories cannot be joined. The count is held at 255 to fit its byte.
      b.Repetitions = std::uint8_t(std::min(255, a.Repetitions + 1));
    } else {
      if (b.Repetitions > 3) b.Repetitions = 1;
      if (a.Lapses >= b.Lapses) b.Lapses = std::uint8_t(std::min(255, a.Lapses + 1));
    }
    // The merged repetition must be later than the collection's last one, since
    // ReconstructRepetitions refuses anything else. A file date that is not later is replaced by
    // today.
    if (!(b.LastRepetition > a.LastRepetition)) b.LastRepetition = TheCollection().Today();
    double interval = b.Interval;
    const double ia = a.Interval;
    if (success) {
      // With an old interval of 10, a new one of 30 is cut to 17, one of 6 is averaged to 8, and
      // 10 becomes 11. The test for equality comes last because averaging can land on the old
      // value: 9 gives 9.5, rounded to 10, then 11.
      if (ia * 1.7 < interval) interval = std::nearbyint(ia * 1.7);
      if (interval < ia) interval = std::nearbyint((ia + interval) / 2);
      if (interval == ia) interval = ia + 1;
    } else if (interval > ia) {
      // After a failure only a fifth of the growth is kept: from 10 to 30 gives 14. An interval
      // that did not grow stays as the file has it.
      interval = ia + std::nearbyint((interval - ia) * 0.2);
    }
    b.Interval = std::uint16_t(std::clamp(interval, 0.0, 65535.0));
  } catch (const std::exception& e) {
    ShowErrorWithException("Error adjusting TItemInfo for duplicated repetition", &e);
  }
}

// Decides whether the file's state b should replace the collection's state a. The clear cases are
// answered first and leave b untouched; only the weighed guess at the end changes b, through
// AdjustGuessedRepetition, when it recommends the update.
bool RecommendRepetitionUpdate(std::int32_t element, const TElementInfo& a, TElementInfo& b) {
  const double ia = a.Interval, ib = b.Interval;
  const std::int32_t la = a.LastRepetition, lb = b.LastRepetition;
  const int ra = a.Repetitions, rb = b.Repetitions, pa = a.Lapses, pb = b.Lapses;
  if (ib == 0) {
    ShowInformation("Warning! Igoring element not in the process\r\n" + Caption(element));
    return false;
  }
  // The plain continuation: later date, more repetitions, no new lapse, and an interval less than
  // 30 days shorter. The next line takes a lapse with a fresh start of at most three repetitions,
  // and the one after it a collection side without an interval.
  if (lb > la && rb > ra && pb == pa && ib + 30 > ia) return true;
  if (lb > la && rb < 4 && pb > pa) return true;
  if (ia == 0) return true;
  // The collection is exactly one step ahead, by one more repetition or by one lapse that set the
  // count to 1, so the file holds the older state.
  if (la > lb && ((ra == rb + 1 && pa == pb) || (pa == pb + 1 && ra == 1))) return false;
  const std::int32_t today = TheCollection().Today();
  if (today - la < 6 && today - lb < 6) {
    ShowError("Repetition guess not attempted for short-interval mismatch\r\n" + Caption(element));
    return false;
  }
  const double d = lb - la;
  // Equal dates give 0.5. A file date 30 days later gives 0.5 + 0.5 * 0.5 = 0.75, and one 30 days
  // earlier gives 0.25.
  const double recency = d > 0 ? 0.5 + 0.5 * Sat(30, d) : 0.5 - 0.5 * Sat(30, -d);
  // Measures how far apart the intervals are, whichever is longer; the added 10 damps differences
  // between short ones. For 10 and 30 it is 20/40 + 40/20 - 2 = 0.5, which gives a boost of 0.75
  // if the file's is the longer and about 0.28 if it is the shorter.
  const double x = (ia + 10) / (ib + 10) + (ib + 10) / (ia + 10) - 2;
  const double boost = ib > ia ? 1 - Sat(1.5, x) : Sat(1.3, x);
  double sequence = 0;
  // Without a new lapse one more repetition scores 1 and three more score 0.5. With differing
  // lapses the score is 1 for a first repetition and 0.5 for the fifth.
  if (pb == pa)
    sequence = rb > ra ? 1 - Sat(2, rb - ra - 1) : 0.35 * (1 - Sat(2, rb - 1));
  else
    sequence = 1 - Sat(4, rb - 1);
  // The weights add up to 1, so 0.5 is the middle. A file 30 days older with one more repetition
  // and an interval of 30 against 10 scores 0.35 * 0.25 + 0.25 * 0.75 + 0.4 * 1 = 0.675 and is
  // recommended.
  const double advice = 0.35 * recency + 0.25 * boost + 0.4 * sequence;
  const bool recommended = advice >= 0.5;
  if (recommended) AdjustGuessedRepetition(element, a, b);
  ShowInformation("SPECIAL REPETITION CASE CONSIDERED\r\n   Recency=" + Fixed(recency * 100, "0.#") + "%" +
                  "\r\n   " + "Interval Boost=" + Fixed(boost * 100, "0.#") + "%" + "\r\n   " +
                  "Repetition Sequence=" + Fixed(sequence * 100, "0.#") + "%" + "\r\n   " + "Advice=" +
                  Fixed(advice * 100, "0.##") + "%" + "\r\n   " + (recommended ? "UPDATE RECOMMENDED" : "UPDATE REJECTED"));
  return recommended;
}

void ProtectInterval(double previous, double oldInterval, double& interval, std::uint8_t forgettingIndex, int grade,
                     int repetitions, double& uFactor) {
  // For a first repetition the U-Factor is by convention the interval itself, in days, and the
  // interval needs no check.
  if (repetitions == 1) {
    uFactor = interval;
    return;
  }
  // Passing grades and 255, the grade of topics, are checked. A failing grade leaves the interval
  // and the factor as they came.
  if (grade > 2 || grade == 255) {
    const double before = interval;
    // For an item with a forgetting index below 10% the interval is shortened to match it: at 5%
    // the factor is ln 0.95 / ln 0.9, about 0.487, so 100 days become 49.
    if (forgettingIndex > 0 && forgettingIndex < 10 && grade > 2 && grade != 255)
      interval = std::nearbyint(interval * std::log(1 - forgettingIndex / 100.0) / std::log(0.9));
    if (previous <= 0) previous = 1;  // a zero step would divide by zero
    uFactor = interval / previous;
    // Growth over one step is held to 1.7, and only then is the result drawn towards a longer old
    // interval. With previous 10, old interval 21 and a proposed 30, this gives 17, then (21 + 17)
    // / 2 = 19.
    if (uFactor > 1.7) {
      uFactor = 1.7;
      interval = std::nearbyint(previous * 1.7);
    }
    if (uFactor < 1.03) ShowInformation("Warning! Very low U-Factor: " + Fixed(uFactor, "0.###"));
    if (interval < oldInterval) interval = std::nearbyint((oldInterval + interval) / 2);
    if (interval < previous) interval = previous + 1;
    // Computed anew because the interval may have moved since the first division, so the stored
    // factor matches the interval that is kept.
    uFactor = std::min(60.0, interval / previous);
    if (interval != before)
      ShowInformation("Interval protectively changed from: " + Fixed(before, "0") + " to " + Fixed(interval, "0"));
  }
}

// For an element the collection never repeated: the file's whole past becomes one history entry
// with its final counts and last date, and b is then written as the element's record.
void AddFirstRepetitions(std::int32_t element, TElementInfo& b) {
  try {
    const bool topic = b.Type != ElementType::Item;
    // The grade is assumed, as the file has none: 255 for topics, 4 for items, and 2 for an item
    // that stands at its first repetition after a lapse.
    int grade = topic ? 255 : 4;
    double uf = 0;
    if (b.Repetitions == 1) {
      uf = b.Interval;
      if (!topic && b.Lapses > 0) grade = 2;
    } else {
      uf = b.UFactor / 1000.0;
    }
    // The limit of 60 also keeps the stored thousandths in 16 bits: 60 * 1000 = 60000. A single
    // repetition with an interval of 7 days is stored as 7000.
    uf = std::min(uf, 60.0);
    b.UFactor = std::uint16_t(std::nearbyint(uf * 1000));
    if (b.LastRepetition > 0) {
      // The history link must be back in b before IntegrateElementInfo writes b, or the record
      // would not lead to the entry just registered.
      std::int32_t link = b.RepHist;
      RegisterRepetition(TheCollection(), element, b.Repetitions, b.Lapses, false, link, uf, 10, b.AFactor / 1000.0, grade,
                         b.LastRepetition, b.Interval);
      b.RepHist = link;
    }
    ShowInformation("Adding: " + LearningLines(element, nullptr, b));
    TheCollection().IntegrateElementInfo(element, b);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error processing repetitions for " + Caption(element), &e);
  }
}

// Fills the gap between the collection's last repetition and the file's with likely repetitions,
// since the file tells only the final state. Each goes into the history; then b, with a checked
// interval and factor, is written. False means that the record was not written.
bool ReconstructRepetitions(std::int32_t element, const TElementInfo& a, TElementInfo& b) {
  try {
    const std::int32_t la = a.LastRepetition, lb = b.LastRepetition;
    if (!(la < lb)) return false;
    std::int32_t interval = b.Interval, firstStep = 0;
    double base = 0, factor = 1;
    if (!ReconcileLastRepetition(la, lb, a.Repetitions, interval, firstStep, base, factor, b.Lapses, a.Lapses,
                                 b.Repetitions)) {
      ShowInformation("Cannot guess the correct repetition history");
      return false;
    }
    double step = firstStep != 0 ? firstStep : base;
    if (step <= 0) step = 1;  // a zero step would never reach the last repetition
    // With exactly one repetition missing there is nothing to guess, as its interval is the gap
    // between the dates. For days 100 and 130 a derived step of 25 is reported and replaced by 30.
    if (a.Lapses == b.Lapses && b.Repetitions == a.Repetitions + 1 && step != lb - la) {
      ShowError("Interval discrepancy\r\nFound: " + Fixed(step, "0") + "\r\n" + "Expected: " +
                std::to_string(lb - la) + "\r\n" + Caption(element));
      step = lb - la;
    }
    const bool topic = b.Type != ElementType::Item;
    // The collection's factor was meant for its planned interval, so it is scaled to the step
    // really taken: a factor of 1.5 for 20 days becomes 2.25 when the step is 30. With no interval
    // to scale by, or after a first repetition, the step itself is used.
    double uf = a.Repetitions == 1 || a.Interval == 0 ? step : step * a.UFactor / 1000.0 / a.Interval;
    uf = std::clamp(uf, 1.0, 60.0);
    std::int32_t day = la;
    int lapses = a.Lapses, reps = a.Repetitions;
    double previous = step;
    std::int32_t link = b.RepHist;
    // Moves from repetition to repetition until the file's last date. The guard bounds the loop
    // even if a step adds no whole day.
    for (int guard = 0; day < lb && guard < 10000; ++guard) {
      // Must be taken before the lapse count is raised below: a repetition that brings a missing
      // lapse is graded 2, all others of an item 4.
      const int grade = topic ? 255 : (lapses < b.Lapses ? 2 : 4);
      if (day + step > lb) {
        ShowInformation("Warning! This interval seems excessively long\r\nInterval: " + Fixed(step, "0") + "\r\n" +
                        "New last repetition: " + std::to_string(lb) + "\r\n" + "Repetition date: " +
                        std::to_string(day) + "\r\n" + "Maximum: " + std::to_string(lb - day));
        // Shortened so that the walk ends on the file's last date and never runs past it.
        step = lb - day;
      }
      day += std::int32_t(step);
      double nextStep = 0, nextUf = 0;
      // Missing lapses are used up first; each sets the count to 1 and the next step back to the
      // base. After that each repetition stretches the step by the factor, by at least a day where
      // rounding would leave it unchanged: 10 with factor 1.2 gives 12, and 3 with 1.1 gives 4.
      if (lapses < b.Lapses) {
        ++lapses;
        reps = 1;
        nextStep = base > 0 ? base : 1;
        nextUf = nextStep;
      } else {
        nextStep = std::nearbyint(step * factor);
        if (nextStep == step) nextStep += 1;
        ++reps;
        nextUf = std::min(60.0, nextStep / step);
      }
      // The counts of the file are reached but its date is not. This repetition is moved to the
      // last date and its step lengthened by the missing days, which also ends the loop.
      if (reps >= b.Repetitions && lapses >= b.Lapses && day != lb) {
        ShowInformation("Last repetition mismatch at " + Caption(element) + "\r\n" + "EF derived date: " +
                        std::to_string(day) + "\r\n" + "Actual date: " + std::to_string(lb));
        step += lb - day;
        day = lb;
        // After a lapse the next factor equals the next step, and such a value stays. Otherwise it
        // is the file's interval over the corrected step.
        if (nextStep != nextUf && step > 0) nextUf = b.Interval / step;
      }
      RegisterRepetition(TheCollection(), element, std::min(reps, 255), std::min(lapses, 255), false, link, uf, 10,
                         b.AFactor / 1000.0, grade, day, std::int32_t(step));
      previous = step;
      step = nextStep;
      uf = nextUf;
    }
    b.RepHist = link;
    double newInterval = b.Interval;
    // A forgetting index of 0 stands for the collection's default.
    const std::uint8_t fi = b.ForgettingIndex != 0 ? b.ForgettingIndex : TheCollection().Header.DefaultForgettingIndex;
    // previous is the last step walked, so the file's interval is measured against the repetition
    // just registered and not against the old record. uf comes back matching the checked interval.
    ProtectInterval(previous, a.Interval, newInterval, fi, topic ? 255 : 4, b.Repetitions, uf);
    b.Interval = std::uint16_t(std::clamp(newInterval, 0.0, 65535.0));
    // The clamp matters for a first repetition, where the factor is the interval itself: 90 days
    // would be 90000 and is stored as 65535.
    b.UFactor = std::uint16_t(std::clamp(std::nearbyint(uf * 1000), 0.0, 65535.0));
    TheCollection().IntegrateElementInfo(element, b);
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error processing repetitions for " + Caption(element), &e);
    return false;
  }
}

// Joins the file's state b with the collection's state a and writes it. The advice comes first,
// and b may leave it changed, so the tests and messages below speak of the adjusted values.
bool IntegrateXMLLearningData(std::int32_t element, const TElementInfo& a, TElementInfo& b) {
  if (!RecommendRepetitionUpdate(element, a, b)) return false;
  if (b.Type != a.Type) {
    ShowError("Update skipped due to a change in the element type at " + Caption(element));
    return false;
  }
  if (b.Status != ElementStatus::Memorized) {
    ShowError("Element no longer memorized at " + Caption(element));
    return false;
  }
  bool result = false;
  if (a.Repetitions == 0 && b.Repetitions > 0) {
    AddFirstRepetitions(element, b);
    result = true;
  } else if (a.Lapses < b.Lapses || a.Repetitions < b.Repetitions) {
    result = ReconstructRepetitions(element, a, b);
  }
  // The count is shown one higher because ReadXMLLearningMaterial raises it only after this
  // returned true.
  if (result)
    ShowInformation("INTEGRATING {" + std::to_string(counts.LearningUpdated + 1) + "}:" + LearningChangeText(element, a, b));
  else
    ShowError("CANNOT INTEGRATE: " + LearningChangeText(element, a, b));
  return result;
}

// Checks the file's learning data for one element and passes them on. True means that the record
// was written. made is given for an element just added and lifts the age limit; similarity runs
// from 0 to 1.
bool ImportXMLLearningData(std::int32_t element, const TXMLLearningData* node, double similarity, bool made) {
  if (!node) return false;
  const std::optional<std::string>& last = node->LastRepetition;
  if (!last) return false;
  TDatabase& db = TheCollection();
  try {
    TElementInfo a;
    db.ReadElementInfo(element, a);
    // Starting from a copy keeps what the file does not carry, such as type, forgetting index and
    // history link.
    TElementInfo b = a;
    bool ok = false;
    const TDateTime date = ParseDottedDate(*last, &ok);
    if (!ok) return false;
    std::int32_t day = db.WordDate(date);
    const std::int32_t today = db.Today();
    // A future date, for instance from a clock set wrong, is reported and taken as today, so that
    // the day tests below still hold.
    if (day > today) {
      ShowError("Last repetition executed in the future!\r\nChanging from: " + DateText(day) + "\r\n" + "To: " +
                DateText(today) + " (today)" + "\r\n" + Caption(element));
      day = today;
    }
    // Day 0 of an element never repeated means no repetition, not a repetition on the collection's day 0.
    if (day == a.LastRepetition && a.Repetitions > 0) return false;
    std::int32_t interval = 0, lapses = 0, repetitions = 0;
    ReadWhole(node->Interval, interval);
    ReadWhole(node->Lapses, lapses);
    // Unlike the interval and the lapses, the repetition count must be there: without it the two
    // states cannot be compared.
    if (!ReadWhole(node->Repetitions, repetitions)) return false;
    // Neither side was ever repeated: nothing to merge, and the day checks below would speak of
    // repetitions that never happened (an old element's creation day reads as an old repetition).
    if (repetitions == 0 && lapses == 0 && a.Repetitions == 0 && a.Lapses == 0) return false;
    // A repetition made here today is newer than or as new as anything in the file, so it stands.
    if (a.LastRepetition == today && a.Repetitions > 0) {
      ShowError("Ignoring element repeated today\r\n" + Caption(element));
      return false;
    }
    // Old repetitions are suspect only beside the ones made here since: a new element has no others.
    if (today - day >= 63 && !made) {
      ShowError("Ignoring repetitions older than 2 months\r\n" + Caption(element));
      return false;
    }
    // Texts this far apart suggest that the number belongs to another element by now, so its
    // repetitions are not mixed in. The limit is the one UpdateElementTexts names for low
    // similarity.
    if (similarity * 100 < 8) {
      ShowError("Learning data update skipped due to low text similarity\r\n" + Caption(element));
      return false;
    }
    if (repetitions == a.Repetitions && lapses == a.Lapses) return false;
    if (!node->AFactor) return false;
    double aFactor = 0, uFactor = 0;
    // A missing A-Factor has already ended the import of these data, but an unreadable one becomes
    // 1.3. A missing, unreadable or zero U-Factor becomes 1.0 for a first repetition and 1.1
    // otherwise.
    if (!ReadDecimal(*node->AFactor, aFactor)) aFactor = 1.3;
    if (!node->UFactor || !ReadDecimal(*node->UFactor, uFactor) || uFactor == 0) uFactor = repetitions == 1 ? 1.0 : 1.1;
    // The record's fields are narrow, so each value is brought into range before the cast;
    // otherwise a large number would wrap round to a small one.
    b.LastRepetition = std::int16_t(std::clamp<std::int32_t>(day, -32768, 32767));
    b.Interval = std::uint16_t(std::min<std::int32_t>(interval, 65535));
    b.Lapses = std::uint8_t(std::min<std::int32_t>(lapses, 255));
    b.Repetitions = std::uint8_t(std::min<std::int32_t>(repetitions, 255));
    b.AFactor = std::uint16_t(std::clamp(std::nearbyint(aFactor * 1000), 0.0, 65535.0));
    b.UFactor = std::uint16_t(std::clamp(std::nearbyint(uFactor * 1000), 0.0, 65535.0));
    // With an interval of 0 the element keeps its status from the collection, and
    // IntegrateXMLLearningData does not merge one that is not memorized.
    if (b.Interval != 0) b.Status = ElementStatus::Memorized;
    return IntegrateXMLLearningData(element, a, b);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error processing XML learning data of " + Caption(element), &e);
    return false;
  }
}

namespace {

// One KorvantisElement of the document: what the import takes of it, so that a large document is never
// held as a tree of elements. Each field is the text of the first child of that name, none when absent.
struct TXMLNode {
  std::int32_t parent = -1;  // the KorvantisElement it stands in directly, -1 when it stands in another element
  bool item = false;         // one of its Types is "Item"
  std::optional<std::string> id, title;
  std::optional<std::string> question, answer;  // of its first Content
  bool content = false;
  std::int32_t learning = -1;  // its first LearningData
};

// Keeps one TOpen for each open XML element. Start decides from the parent's kind what a new
// element means, Text adds to the innermost one, End closes it. Unknown elements become kOther,
// and so does what stands in them, except a KorvantisElement, which starts a node anywhere.
class TXMLNodeReader : public IXmlEvents {
public:
  std::string rootName;
  std::int32_t rootLine = 0;
  std::deque<TXMLNode> nodes;  // in document order, parents before children; never moved as it grows
  std::deque<TXMLLearningData> learning;

  void Start(std::string_view name, std::int32_t line) override {
    if (open_.empty()) {
      rootName = name;
      rootLine = line;
    }
    TOpen e;
    const TOpen up = open_.empty() ? TOpen() : open_.back();
    if (name == "KorvantisElement") {
      // A KorvantisElement inside some other element is still imported, but without a parent, as
      // only direct nesting counts.
      nodes.emplace_back().parent = up.kind == kNode ? up.index : -1;
      e = {kNode, std::int32_t(nodes.size() - 1), 0};
    } else if (up.kind == kNode) {
      TXMLNode& n = nodes[std::size_t(up.index)];
      if (name == "ID" && !n.id) e = Field(n.id, up.index, kID);
      else if (name == "Title" && !n.title) e = Field(n.title, up.index, kTitle);
      else if (name == "Type") e = {kType, up.index, types_.size()};
      else if (name == "Content" && !n.content) {
        // Marked on the start tag, so a second Content is passed over even if the first was empty.
        n.content = true;
        e = {kContent, up.index, 0};
      } else if (name == "LearningData" && n.learning < 0) {
        n.learning = std::int32_t(learning.size());
        learning.emplace_back();
        e = {kLearning, n.learning, 0};
      }
    } else if (up.kind == kContent) {
      TXMLNode& n = nodes[std::size_t(up.index)];
      if (name == "Question" && !n.question) e = Field(n.question, up.index, kQuestion);
      else if (name == "Answer" && !n.answer) e = Field(n.answer, up.index, kAnswer);
    } else if (up.kind == kLearning) {
      TXMLLearningData& d = learning[std::size_t(up.index)];
      static constexpr std::pair<std::string_view, std::optional<std::string> TXMLLearningData::*> fields[] = {
          {"Interval", &TXMLLearningData::Interval},       {"Repetitions", &TXMLLearningData::Repetitions},
          {"Lapses", &TXMLLearningData::Lapses},           {"LastRepetition", &TXMLLearningData::LastRepetition},
          {"AFactor", &TXMLLearningData::AFactor},         {"UFactor", &TXMLLearningData::UFactor}};
      // The order of the table above must match the enum from kInterval on and the array in
      // Target(), as the position alone links the three.
      for (int f = 0; f < 6; ++f)
        if (name == fields[f].first && !(d.*fields[f].second)) e = Field(d.*fields[f].second, up.index, kInterval + f);
    }
    open_.push_back(e);
  }
  void Text(std::string_view text) override {
    // Text may arrive in several parts, so it is added and not assigned. Text within a foreign
    // element inside a field is dropped, because the innermost open element decides.
    if (std::optional<std::string>* field = Target()) **field += text;
    else if (open_.back().kind == kType) types_ += text;
  }
  void End() override {
    const TOpen e = open_.back();
    open_.pop_back();
    if (e.kind == kType) {
      // The text must be exactly "Item". Further Types cannot undo it, so a node with a Topic and
      // an Item counts as an item.
      if (std::string_view(types_).substr(e.mark) == "Item") nodes[std::size_t(e.index)].item = true;
      // Cuts off this Type's text, so that a Type still open around a nested node goes on with its
      // own text at the end.
      types_.resize(e.mark);
    }
  }

private:
  // What an open element is to the import; a field's element writes its text to that field.
  enum : int { kOther, kNode, kType, kContent, kLearning, kID, kTitle, kQuestion, kAnswer, kInterval };
  struct TOpen {
    int kind = kOther;
    std::int32_t index = -1;  // of the node, or of the learning data
    std::size_t mark = 0;     // where a Type's text starts in types_
  };
  static TOpen Field(std::optional<std::string>& field, std::int32_t index, int kind) {
    // Makes the field present at once, so an empty element counts as given and a later one of the
    // same name is ignored.
    field.emplace();
    return {kind, index, 0};
  }
  std::optional<std::string>* Target() {
    const TOpen& e = open_.back();
    // Relies on the order of the enum: kinds from kID on are fields, and those from kInterval on
    // belong to the learning data instead of a node.
    if (e.kind < kID) return nullptr;
    if (e.kind >= kInterval) {
      TXMLLearningData& d = learning[std::size_t(e.index)];
      std::optional<std::string>* fields[] = {&d.Interval, &d.Repetitions, &d.Lapses, &d.LastRepetition, &d.AFactor, &d.UFactor};
      return fields[e.kind - kInterval];
    }
    TXMLNode& n = nodes[std::size_t(e.index)];
    return e.kind == kID ? &n.id : e.kind == kTitle ? &n.title : e.kind == kQuestion ? &n.question : &n.answer;
  }
  std::vector<TOpen> open_;
  std::string types_;  // the texts of the open Types, the innermost last
};

// The whole text of the document's node-th KorvantisElement, for telling what is wrong with it: the
// document is read again as a tree, once for the run.
class TXMLNodeTexts {
public:
  static constexpr std::size_t kShown = 1000;
  explicit TXMLNodeTexts(const std::string& fileName) : fileName_(fileName) {}
  std::string Get(std::size_t node) {
    if (!read_) {
      // Set before the attempt, so a file that cannot be read again is not tried for every faulty
      // node; Get then gives an empty text.
      read_ = true;
      std::string error;
      if (ReadXmlFile(fileName_, root_, error)) root_->Collect("KorvantisElement", nodes_);
    }
    // Only the start is shown: a node's whole subtree for each node of a deep branch would grow as its square.
    return node < nodes_.size() ? XmlText(*nodes_[node], kShown) : std::string();
  }

private:
  std::string fileName_;
  bool read_ = false;
  std::unique_ptr<TXmlElement> root_;
  std::vector<TXmlElement*> nodes_;
};

}  // namespace

// Imports a file in one of two ways. With learning false each node becomes a new element. With
// learning true a node is matched by its ID: an existing element takes the newer repetitions and
// perhaps the texts, and a missing one is added if the node has text.
void ReadXMLLearningMaterial(const std::string& fileName, bool learning) {
  if (!CollectionIsOpen()) return;
  if (CurrentAccessLevel() != alFullAccess) {
    ShowError("Importing needs full access to the collection");
    return;
  }
  // The chosen name may hold a pipe or a device: refused by its type before it is ever opened.
  if (const int refusal = NotRegularFileError(fileName)) {
    ShowError("Error importing XML\r\nFile: " + fileName + "\r\n" + FileErrorText(refusal) +
              "\r\nThe collection was not changed");
    return;
  }
  TDatabase& db = TheCollection();
  stopFlag = false;
  textUpdateMode = 2;
  if (learning) {
    textUpdateMode = std::uint8_t(ChooseTextUpdateMode());
    if (textUpdateMode == 0) return;
  }
  // Read and checked whole before the collection is touched.
  TXMLNodeReader document;
  std::string error;
  // The last part of the condition sets the error text for a wrong root element; as that text is
  // never empty, the part is true and leads into the same message as a file that cannot be read.
  if (!ReadXmlFile(fileName, document, error) ||
      (document.rootName != "KorvantisCollection" &&
       !(error = "Line " + std::to_string(document.rootLine) + ": expected the element KorvantisCollection, found " +
                 document.rootName).empty())) {
    ShowError("Error importing XML\r\nFile: " + fileName + "\r\n" + error + "\r\nThe collection was not changed");
    return;
  }
  const std::deque<TXMLNode>& nodes = document.nodes;
  TXMLNodeTexts nodeTexts(fileName);
  // The run goes on with nothing to do: its statistics say nothing was added.
  if (nodes.empty())
    ShowError("This file does not form a correct KorvantisElement tree structure\r\n   Please inspect the file for "
              "damaged content\r\n   ");
  // Cleared only after the file has passed its checks, so XMLImportCounts() still tells of the run
  // before when a file is refused.
  counts = TXMLImportCounts();
  // From the ID in the file to the element added for it, 0 when adding failed. Elements that were
  // already in the collection are not entered.
  std::unordered_map<std::int32_t, std::int32_t> numberMap;
  std::vector<std::int32_t> levels(nodes.size(), 1);  // of each node in the file's branch
  std::int64_t deep = 0;
  TProgressBox box;
  box.StartWithReport("Importing from " + fileName, "XML Import", true, false, std::int64_t(nodes.size()));
  importBox = &box;
  // Clears importBox on every way out. As forget is declared after box, it is destroyed first, and
  // the pointer never outlives the box.
  struct TForget {
    ~TForget() { importBox = nullptr; }
  } forget;
  BatchOperationActive = true;
  // A refused write (a full disk) stops the import at once and is told in one message below.
  TImportFailures failures(db, TImportFailures::RefusedWrite);
  try {
    // The record files are read through their mappings, not a read per record or field.
    const TBulkReadScope pass;
    // Every node reaches the files whole at the bulk add's points: a killed import leaves whole elements.
    TBulkAddScope bulk(db);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const TXMLNode& node = nodes[i];
      std::int32_t id = 1;
      const bool hasID = ReadWhole(node.id, id) && id > 0;
      if (!hasID) {
        std::string text = nodeTexts.Get(i);
        ShowError("Element does not have an ID number\r\n" + Short(text, 200));
        // Updating element 1 with another node's data would damage it: skipped in a learning import.
        if (learning) continue;
        id = 1;
      }
      ElementType type = ElementType::Topic;
      std::string question, reference, answer, title;
      const TXMLLearningData* learningData = nullptr;
      std::int32_t parent = 0;
      // An error in reading one node's parts is shown, and the node goes on with what was gathered
      // up to then.
      try {
        if (node.item) type = ElementType::Item;
        // The reference is kept apart from the question, so that the texts are compared without
        // it; AppendXMLElement hands it to the reference registry.
        if (node.question) SplitReference(*node.question, reference, question);
        if (node.answer) answer = *node.answer;
        // A written title is the plain display title and is taken as it stands ("<", "&" and runs of blanks
        // included); only a title made from the question is reduced to plain text.
        if (node.title)
          title = *node.title;
        else
          HTMLToUTF8Text(question, title);
        if (node.learning >= 0) learningData = &document.learning[std::size_t(node.learning)];
        // Parents stand before their children in nodes, so a parent added in this run is already
        // in the map. Otherwise parent stays 0 and AppendXMLElement uses the current category.
        std::int32_t parentID = 0;
        if (node.parent >= 0 && ReadWhole(nodes[std::size_t(node.parent)].id, parentID)) {
          const auto it = numberMap.find(parentID);
          parent = it == numberMap.end() ? 0 : it->second;
        }
        if (node.parent >= 0) levels[i] = levels[std::size_t(node.parent)] + 1;
        if (levels[i] > kMaxExchangedDepth && parent > 0) {
          // Beside its parent, under the ancestor one level up, as the exports write it.
          parent = db.Parent(parent);
          // Set back to the limit, so that a child of this node counts one level too many again
          // and is moved up in its turn. With a limit of 10, a node at 11 and its child at 12 both
          // end at level 10.
          levels[i] = kMaxExchangedDepth;
          ++deep;
        }
      } catch (const std::exception& e) {
        ShowErrorWithException("Error in KorvantisCollection at node #" + std::to_string(i + 1), &e);
      }
      std::int32_t element = id;
      // A material import never looks at the element the node came from.
      const auto exists = [&] { return id <= db.ElementCount() && db.ElementExists(id) && !db.IsDeleted(id); };
      // A node of a learning import whose element is gone and which has no text adds nothing, and
      // the existence test below then passes it over.
      if (!learning || (!exists() && (!question.empty() || !answer.empty()))) {
        element = AppendXMLElement(parent, type, title, learningData, reference, answer, question);
        if (learning && element > 0) ShowInformation("Adding a new element\r\n" + Caption(element) + "\r\n");
        numberMap[id] = element;
      }
      if (element > 0 && element <= db.ElementCount() && db.ElementExists(element) && !db.IsDeleted(element)) {
        std::string report;
        double similarity = 1;
        // The reference is taken off the element's question because it was split off the file's as
        // well; left on, it would make equal questions look different.
        if (learning) {
          std::string currentQ, currentA;
          OwnQuestionAnswer(element, currentQ, currentA);
          std::string plainRest;
          RemoveReference(currentQ, plainRest);
          ReportTextSimilarity(element, plainRest, currentA, report, similarity, answer, question);
        }
        // Must come before UpdateElementTexts, which in mode 1 updates texts only when the
        // repetitions were merged. If AppendXMLElement has already merged these data into a new
        // element, the equal day ends this call without a second count.
        const bool updated = ImportXMLLearningData(element, learningData, similarity);
        if (updated) ++counts.LearningUpdated;
        UpdateElementTexts(element, report, question, similarity, updated, answer);
      }
      box.ShowCount("Changes", counts.Added + counts.LearningUpdated + counts.TextsUpdated);
      if ((i + 1) % 20 == 0) {
        box.ShowDone(std::int64_t(i + 1));
        if (box.Break()) break;
        ImportNeighbours().RefreshStatistics();
      }
      if (stopFlag || failures.Failed()) break;
      bulk.ElementDone();
    }
  } catch (const std::exception& e) {
    // A refused write is told once below; any other failure that ends the run is counted in its report.
    if (failures.Failed())
      ShowErrorWithException("Error importing XML", &e);
    else
      ReportRunFailure("Error importing XML", &e);
  }
  BatchOperationActive = false;
  // Left out after a refused write, when nothing more is to be written to the files.
  if (!failures.Failed()) db.SaveOutstandingQueues();
  const std::string failure = failures.End();
  box.Finish();
  if (!failure.empty()) {
    // What the files hold, not what the run counted before the disk filled.
    ShowError("Error importing XML\r\n" + failure + "\r\nThe import stopped there\r\nNew elements added: " +
              std::to_string(failures.ElementsOnDisk() - failures.ElementsBefore()) + "\r\nFile: " + fileName +
              kWritesStoppedLine);
    return;
  }
  // Reached after a normal end, after a stop by the user and after an error other than a refused
  // write; the counts then cover what was done up to that point.
  ShowInformation("XML UPDATE STATISTICS:\r\n   New elements added: " + std::to_string(counts.Added) + "\r\n   " +
                  "Learning updated: " + std::to_string(counts.LearningUpdated) + "\r\n   " + "Texts updated: " +
                  std::to_string(counts.TextsUpdated) + "\r\n" +
                  (deep > 0 ? DeepElementsNote(deep) + "\r\n" : ""));
}
