#pragma once
// The knowledge tree as the contents window reads it, one level at a time: the children of a node with
// their titles and images, the path down to an element, the node-data and structure texts and the tree
// written as text. Window-free, so the reading rules are tested without a display.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/record_file.h"

class TDatabase;

// Keeps the contents and element files open around a walk over many nodes (only the outermost scope
// opens and closes them), read in bulk.
class TTreeFilesScope {
public:
  explicit TTreeFilesScope(TDatabase& db);
  ~TTreeFilesScope();
  TTreeFilesScope(const TTreeFilesScope&) = delete;
  TTreeFilesScope& operator=(const TTreeFilesScope&) = delete;

private:
  TBulkReadScope bulk_;
  TDatabase& db_;
  bool contentsOpened_ = false, elementsOpened_ = false;
};

// What one tree node shows.
struct TNodeData {
  std::int32_t Element = 0;
  std::string Title;
  std::uint8_t ImageIndex = 0;
  bool HasChildren = false;  // draws the expand button before the children are read
};

// The node of one element: display title, image and whether it has children.
TNodeData ReadNodeData(TDatabase& db, std::int32_t element);

// The children of element in sibling order, each filled as ReadNodeData does; the collection's contents
// and element files stay open for the whole level. False after a reported failure (out keeps what was
// read). A circular sibling list ends at the first repeat (reported by the collection); a long list that
// ends is a sound branch and is shown without a word, however long.
bool ReadChildNodes(TDatabase& db, std::int32_t element, std::vector<TNodeData>& out);

// The caption of the tree and the title of its top node: element 1's display title, or the collection's
// name when that title is "-" (the root then takes the name as its title).
std::string RootCaption(TDatabase& db);

// The image of an element's node from its type and status.
std::uint8_t NodeImageIndex(TDatabase& db, std::int32_t element);

// The elements from the root's child down to element, in that order; empty for the root. False when the
// element is not in the tree (deleted, beyond the file) or the path is broken.
bool PathFromRoot(TDatabase& db, std::int32_t element, std::vector<std::int32_t>& path);

// The element that "First child" goes to: the first child, else the next element in tree order, else 1.
std::int32_t FirstChildTarget(TDatabase& db, std::int32_t element);

// The line of the node-data panel (children, descendants, status, type, forgetting index, last repetition).
std::string NodeDataText(TDatabase& db, std::int32_t element);

// The eight lines of the Info command: the element and its tree links.
std::string NodeInfoText(TDatabase& db, std::int32_t element);

// ---- the tree as text ----

struct TTreeTextOptions {
  bool Expanded = false;     // E: the whole tree, not just the opened branches
  bool Descendants = false;  // D
  bool Burden = false;       // B
  bool Structure = false;    // C: child and sibling data
};

// The options from the check list's answer ("EdBc": upper case = chosen).
TTreeTextOptions TreeTextOptionsFromLetters(const std::string& letters);

// Writes the tree from element 1 down as text, a line per node ended by "\n", in tree order. The text
// goes to write in blocks of about kTreeTextBlock bytes, the rest at the end. Without Expanded, a
// node's children are written only when isOpen(element) says its branch is open on screen. Stops when
// stop() says so (Esc), with what was written so far. Nodes titled "dummy" give no line; nodes deeper
// than 63 levels are reported and left out. False when the walk failed (its first failure told, nothing
// written after it); a write that throws fails it too.
inline constexpr std::size_t kTreeTextBlock = std::size_t(1) << 18;
bool WriteTreeText(TDatabase& db, const TTreeTextOptions& options, const std::function<bool(std::int32_t)>& isOpen,
                   const std::function<bool()>& stop, const std::function<void(std::string_view)>& write);

// The save command's file: "Contents.txt" in the collection's "\reports" folder (created when absent).
std::string TreeTextFileName(TDatabase& db);
