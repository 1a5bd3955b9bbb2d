#pragma once
// Elements of the open collection written as element text: a branch in tree order, a list of elements
// with their ancestors, a subset file, and the learning-process backup (a branch export with a header and
// a copy of the optimization record) that the element text import restores.
#include <cstdint>
#include <iosfwd>
#include <string>

#include "components/element_text.h"

class TQueue;

// The learning-process backup of the branch under root (1: the whole collection, with the profile copy).
void ExportLearningProcess(std::int32_t root);
// "Choose learning export method?": 4 memorized material only, 3 all material, 0 cancelled.
int ChooseLearningExportMethod();
// The branch under root in tree order, with the backup header in modes 3 and 4; false after a failure.
bool ExportBranchAsText(std::int32_t root, const std::string& fileName);
// One element block (merged with its template) and its empty line, indented.
bool WriteElementText(std::ostream& file, std::int32_t element);
void ElementTextLines(std::int32_t element, TElementTextWriter& out);
// Every listed element after all its ancestors, each once, with components and history; the export
// options are restored afterwards.
bool ExportElementsAsText(const TQueue& list, const std::string& fileName);
bool ExportSubsetAsText(const std::string& subsetFile, const std::string& fileName);
// "Select text export options:" (Components, Learning process, Repetition history); false when cancelled.
bool SelectTextExportOptions();
// The deepest level the XML export writes and the imports build, the top of a file's branch being level 1:
// the XML reader refuses elements nested more than 256 deep, and an element's texts lie three below the
// document's top. An element deeper is placed at this level, under its ancestor one level up; an element
// text file keeps every element's own parent, and its import places it.
inline constexpr std::int32_t kMaxExchangedDepth = 250;
// "Elements deeper than 250 levels: n\r\nThey are placed at level 250", told once by the XML export or
// the import that placed any there.
std::string DeepElementsNote(std::int64_t count);
// The size of the optimization record file that a backup carries as its ".LR1" profile.
inline constexpr std::int64_t kUserProfileSize = 18876;
