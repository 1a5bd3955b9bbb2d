// Entry format of the registry text exports and import.
#include "registries/registry_text_entries.h"

#include <vector>

namespace {

constexpr char kMark = '\\';

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t b = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > b) words.push_back(line.substr(b, i - b));
  }
  return words;
}

bool AllOf(std::string_view s, char c) { return s.find_first_not_of(c) == std::string_view::npos; }

bool Number(std::string_view s, std::int32_t& n) {
  if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string_view::npos) return false;
  n = 0;
  for (char c : s) n = n * 10 + (c - '0');
  return true;
}

bool IsMarker(std::string_view line) {
  TEntryHeader header;
  return IsEntryEndLine(line) || ParseEntryHeader(line, header);
}

// A line is marked when the import would take it for a marker, or (first line of a part) for the empty
// line that adds nothing, or when it is such a line with marks before it already.
bool NeedsMark(std::string_view line, bool first) {
  for (;;) {
    if (IsMarker(line) || (first && line.empty())) return true;
    if (line.empty() || line.front() != kMark) return false;
    line.remove_prefix(1);
  }
}

}  // namespace

bool ParseEntryHeader(std::string_view line, TEntryHeader& header) {
  const std::vector<std::string_view> w = Words(line);
  if (w.size() < 3 || w.size() > 4) return false;
  std::int32_t k = 0;
  if (w[0].size() < 5 || !AllOf(w[0], '*') || w[1].front() != '#' || !Number(w[1].substr(1), k)) return false;
  TEntryHeader h;
  h.Name = std::string(w[2]);
  if (w.size() == 4) {
    const std::string_view where = w[3];
    std::size_t open = 0;
    if (where.starts_with("(Pos="))
      open = 5;
    else if (where.starts_with("(El="))
      open = 4;
    std::int32_t n = 0;
    if (open == 0 || where.back() != ')' || !Number(where.substr(open, where.size() - open - 1), n)) return false;
    h.HasPosition = open == 5;
    if (h.HasPosition) h.Position = n;
  }
  header = std::move(h);
  return true;
}

bool IsEntryEndLine(std::string_view line) {
  const std::size_t b = line.find_first_not_of(" \t");
  if (b == std::string_view::npos) return false;
  line = line.substr(b, line.find_last_not_of(" \t") - b + 1);
  return line.size() >= 10 && AllOf(line, '*');
}

void AppendEntryText(std::string& out, std::string_view text) {
  std::size_t start = 0;
  for (bool first = true;; first = false) {
    const std::size_t lf = text.find('\n', start);
    const bool last = lf == std::string_view::npos;
    std::string_view piece = text.substr(start, last ? std::string_view::npos : lf - start);
    // The line as the import sees it: the CR before a break belongs to the break.
    std::string_view seen = piece;
    if (!last && !seen.empty() && seen.back() == '\r') seen.remove_suffix(1);
    // The empty text stays one empty line.
    if (NeedsMark(seen, first) && !(first && last && seen.empty())) out += kMark;
    out += piece;
    if (last) break;
    out += '\n';
    start = lf + 1;
  }
  out += "\r\n";
}

void TEntryPart::Add(std::string_view line, std::string_view join) {
  bool marked = false;
  if (!line.empty() && line.front() == kMark && NeedsMark(line.substr(1), !started_)) {
    line.remove_prefix(1);
    marked = true;
  }
  if (!started_ && line.empty() && !marked) return;
  if (started_) text_ += join;
  text_ += line;
  started_ = true;
}
