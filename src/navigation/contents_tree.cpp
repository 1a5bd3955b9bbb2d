// Reading the knowledge tree for the contents window: one level per call, with the record files opened
// once around the level, never the whole tree.
#include "navigation/contents_tree.h"

#include <charconv>
#include <cstdlib>
#include <stdexcept>

#include "collection/database.h"
#include "foundation/access_level.h"
#include "collection/element_file_scope.h"
#include "collection/learning_statistics.h"
#include "components/naming.h"
#include "foundation/formats.h"
#include "foundation/failure_scope.h"
#include "foundation/messages.h"
#include "foundation/queue.h"
#include "foundation/text_helpers.h"
#include "platform/paths.h"

namespace {

std::string Num(long long v) { return std::to_string(v); }

void FillFromRecords(TDatabase& db, TNodeData& d) {
  TElementInfo r;
  db.ReadElementInfo(d.Element, r);
  d.ImageIndex = std::uint8_t(ElementIconIndex(std::uint8_t(r.Type), std::uint8_t(r.Status)));
  TContentsNode node;
  db.ReadContentsNode(d.Element, node);
  d.HasChildren = node.FirstChild > 0;
}

const char* TypeWord(ElementType t) {
  switch (t) {
    case ElementType::Topic: return "topic";
    case ElementType::Item: return "item";
    case ElementType::Task: return "task";
    default: return "";
  }
}

}  // namespace

TTreeFilesScope::TTreeFilesScope(TDatabase& db) : db_(db) {
  db_.OpenContentsFile(contentsOpened_);
  try {
    db_.OpenElementInfoFile(elementsOpened_);
  } catch (...) {
    db_.CloseContentsFile(contentsOpened_);
    throw;
  }
}

TTreeFilesScope::~TTreeFilesScope() {
  db_.CloseElementInfoFile(elementsOpened_);
  db_.CloseContentsFile(contentsOpened_);
}

TNodeData ReadNodeData(TDatabase& db, std::int32_t element) {
  TNodeData d;
  d.Element = element;
  TTreeFilesScope files(db);
  db.GetDisplayTitle(element, d.Title);
  FillFromRecords(db, d);
  return d;
}

bool ReadChildNodes(TDatabase& db, std::int32_t element, std::vector<TNodeData>& out) {
  out.clear();
  try {
    TTreeFilesScope files(db);
    TQueue children;
    db.CollectChildren(element, children);
    std::vector<std::string> titles;
    db.GetTitleList(children, titles);
    out.reserve(std::size_t(children.Count()));
    for (std::int32_t i = 1; i <= children.Count(); ++i) {
      TNodeData d;
      d.Element = children.Get(i);
      if (std::size_t(i) <= titles.size()) d.Title = titles[std::size_t(i - 1)];
      // Each child answers for its own expand button from its own node, so a long child list needs no
      // cap. Its length says nothing of a circle either (a category may hold thousands of children):
      // the collection's walk has already cut a circular sibling list at its first repeat and said so.
      FillFromRecords(db, d);
      out.push_back(std::move(d));
    }
    return true;
  } catch (const std::exception& e) {
    std::string text;
    try {
      db.GetDisplayTitle(element, text);
    } catch (const std::exception&) {
    }
    ShowErrorWithException("Cannot recreate Contents node " + text, &e);
    return false;
  }
}

std::string RootCaption(TDatabase& db) {
  std::string caption;
  db.GetDisplayTitle(1, caption);
  if (caption == "-") {
    caption = db.CollectionName;
    // Showing the tree of a read-only collection writes nothing.
    if (CurrentAccessLevel() != alReadOnly) db.SetElementTitle(1, caption);
  }
  return caption;
}

std::uint8_t NodeImageIndex(TDatabase& db, std::int32_t element) {
  TElementInfo r;
  db.ReadElementInfo(element, r);
  return std::uint8_t(ElementIconIndex(std::uint8_t(r.Type), std::uint8_t(r.Status)));
}

bool PathFromRoot(TDatabase& db, std::int32_t element, std::vector<std::int32_t>& path) {
  path.clear();
  if (element == 1) return true;
  TQueue ancestors;
  db.GetAncestorPath(element, ancestors);
  const std::int32_t count = ancestors.Count();
  // The collection's path runs from the element up; a walk that does not end at the root is broken.
  if (count < 2 || ancestors.Get(count) != 1) return false;
  for (std::int32_t i = count - 1; i >= 1; --i) path.push_back(ancestors.Get(i));
  return true;
}

std::int32_t FirstChildTarget(TDatabase& db, std::int32_t element) {
  std::int32_t target = db.FirstChild(element);
  if (target == 0) target = db.NextInTree(element);
  return target == 0 ? 1 : target;
}

std::string NodeDataText(TDatabase& db, std::int32_t element) {
  try {
    TContentsScope contents(db);
    TContentsNode node;
    db.ReadContentsNode(element, node);
    TElementInfo r;
    db.ReadElementInfo(element, r);
    std::string text = " Child=" + Num(node.Children) + " Desc=" + Num(node.Descendants) + " " +
                       ElementStatusName(std::uint8_t(r.Status)) + " " + TypeWord(r.Type) + " (FI=" +
                       Num(r.ForgettingIndex);
    // A pending element keeps its creation day in the same field: only a repetition gives a date.
    if (r.Repetitions > 0 && r.LastRepetition > 0)
      text += " LastRep=" + FormatDateTime("mmm d, yyyy", db.DayNumberToDate(r.LastRepetition));
    return text + ")";
  } catch (const std::exception& e) {
    ShowErrorWithException("Error showing node parameters", &e);
    return std::string();
  }
}

std::string NodeInfoText(TDatabase& db, std::int32_t element) {
  TContentsNode node;
  db.ReadContentsNode(element, node);
  return "Element no " + Num(element) + CRLF + "Descendants " + Num(node.Descendants) + CRLF + "Children " +
         Num(node.Children) + CRLF + "Parent " + Num(node.Parent) + CRLF + "First child " + Num(node.FirstChild) +
         CRLF + "Last child " + Num(node.LastChild) + CRLF + "Previous sibling " + Num(node.PrevSibling) + CRLF +
         "Next sibling " + Num(node.NextSibling) + CRLF;
}

// ---- the tree as text ----

TTreeTextOptions TreeTextOptionsFromLetters(const std::string& letters) {
  TTreeTextOptions o;
  for (char c : letters) {
    if (c == 'E') o.Expanded = true;
    if (c == 'D') o.Descendants = true;
    if (c == 'B') o.Burden = true;
    if (c == 'C') o.Structure = true;
  }
  return o;
}

namespace {

// The nodes too deep to indent: left out of the text and told once, after the walk.
struct TLeftOutNodes {
  std::int64_t count = 0;
  std::string first;
};

bool WriteTreeTextNodes(TDatabase& db, const TTreeTextOptions& options, const std::function<bool(std::int32_t)>& isOpen,
                        const std::function<bool()>& stop, const std::function<void(std::string_view)>& write,
                        TLeftOutNodes& leftOut) {
  // A broken tree fails at several steps of a node (its title, burden, children): the first failure is
  // told and the text ends there.
  const auto holds = [](const std::function<void()>& step) {
    const TFailureScope once;
    step();
    return !once.Failed();
  };
  try {
    TTreeFilesScope files(db);
    const double total = db.Header.ItemBurden + db.Header.TopicBurden;
    const std::int64_t limit = std::int64_t(db.ContentsNodeCount()) + 1;
    std::int64_t steps = 0;
    // Pre-order walk with an explicit stack: the tree may be far deeper than the call stack allows.
    struct TStep {
      std::int32_t element;
      int level;
    };
    std::vector<TStep> stack{{1, 0}};
    // Node numbers past the file cannot be read: the walk ends there with the read's message.
    std::vector<bool> seen(std::size_t(limit) + 1);
    TQueue children;
    std::string title;
    // The lines are made in one block that goes out whenever it fills: a million nodes need neither a
    // string each nor the whole text in memory.
    std::string block;
    block.reserve(kTreeTextBlock + 1024);
    const auto number = [&block](std::int64_t v) {
      char digits[24];
      block.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
    };
    while (!stack.empty()) {
      if (stop && stop()) break;
      const TStep s = stack.back();
      stack.pop_back();
      const bool inFile = s.element >= 1 && s.element <= limit;
      if (++steps > limit || (inFile && seen[std::size_t(s.element)])) {
        ShowError("Circular branch in Contents" + CRLF + "Parent node: #" + Num(s.element) + CRLF +
                  "Use File : Repair collection");
        return false;
      }
      if (inFile) seen[std::size_t(s.element)] = true;
      TContentsNode node;
      if (!holds([&] {
            db.ReadContentsNode(s.element, node);
            db.GetDisplayTitle(s.element, title);
          }))
        return false;
      if (s.level * 4 > 255) {
        if (leftOut.count++ == 0) leftOut.first = title;
      } else if (title != "dummy") {
        block.append(std::size_t(s.level) * 4, '.');
        if (options.Structure) {
          block += '#';
          number(s.element);
          block += ": ";
        }
        block += title;
        if (options.Descendants && node.Descendants > 0) {
          block += " (";
          number(node.Descendants);
          block += " el.)";
        }
        if (options.Burden) {
          double burden = 0;
          if (!holds([&] { burden = ComputeBranchBurden(db, s.element); })) return false;
          // An empty collection has no burden at all: its share is 0, not a division by zero.
          const double share = total > 0 ? burden / total * 100 : 0;
          block += " (Burden=" + FormatFloat("0.###", burden) + " which is " + FormatFloat("0.##", share) + "%)";
        }
        if (options.Structure)
          block += " (Structure: Parent=" + Num(node.Parent) + " FirstChild=" + Num(node.FirstChild) +
                   " LastChild=" + Num(node.LastChild) + " PrevSibling=" + Num(node.PrevSibling) +
                   " NextSibling=" + Num(node.NextSibling) + ")";
        block += '\n';
        if (block.size() >= kTreeTextBlock) {
          write(block);
          block.clear();
        }
      }
      if (node.FirstChild == 0) continue;
      if (!options.Expanded && !(isOpen && isOpen(s.element))) continue;
      children.Clear(false);
      if (!holds([&] { db.CollectChildren(s.element, children); })) return false;
      for (std::int32_t i = children.Count(); i >= 1; --i) stack.push_back({children.Get(i), s.level + 1});
    }
    if (!block.empty()) write(block);
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot write tree structure to file", &e);
    return false;
  }
}

}  // namespace

bool WriteTreeText(TDatabase& db, const TTreeTextOptions& options, const std::function<bool(std::int32_t)>& isOpen,
                   const std::function<bool()>& stop, const std::function<void(std::string_view)>& write) {
  // A chain far deeper than the indent allows would otherwise give a box per node.
  TLeftOutNodes leftOut;
  const bool ok = WriteTreeTextNodes(db, options, isOpen, stop, write, leftOut);
  if (leftOut.count > 0)
    ShowError("Cannot write a tree node to file" + CRLF + leftOut.first +
              (leftOut.count > 1 ? CRLF + "Nodes left out: " + std::to_string(leftOut.count) : std::string()));
  return ok;
}

std::string TreeTextFileName(TDatabase& db) { return JoinPath(db.ReportsFolder(), "Contents.txt"); }
