#pragma once
// The question-of-the-day list ("\bin\tips.txt"): "Q: " lines each followed, on a later line, by an
// "A: " line (prefixes in any case); other lines are skipped. The shown tip moves to the end when the
// user goes on, so the next start begins with the following one.
#include <string>
#include <vector>

class TTipList {
 public:
  std::vector<std::string> Lines;

  // The whole file; false when there is none.
  bool Load(const std::string& path);
  // Writes the list back; an empty list deletes the file; a read-only file is left alone.
  bool Save(const std::string& path) const;
  // The first tip; with remove every line up to and including its answer goes.
  void ReadTip(std::string& question, std::string& answer, bool remove);
  // Three lines at the end: "q: ", "a: " and one space; nothing when both are empty.
  void AppendTip(const std::string& question, const std::string& answer);
  // The first tip leaves; the texts shown (perhaps edited) go to the end.
  void RotateTip(const std::string& question, const std::string& answer);
  void RemoveTip();
};
