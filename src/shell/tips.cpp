/*
 * Holds the tips as raw text lines in one vector, where the first tip is always the current one.
 * Load splits a file into that vector, ReadTip scans it from the front, AppendTip adds at the
 * back, and Save joins the lines again. RotateTip and RemoveTip are built from these steps.
 * Changes stay in memory until Save is called.
 */
#include "shell/tips.h"

#include <filesystem>
#include <system_error>

#include "foundation/file_utils.h"
#include "foundation/messages.h"
#include "foundation/text_files.h"
#include "platform/paths.h"

namespace {

// letter must be a capital: the small form is found by adding 32, so 'Q' (81) also matches 'q'
// (113). A bare "Q: " matches too and yields an empty text.
bool HasPrefix(const std::string& line, char letter) {
  return line.size() >= 3 && (line[0] == letter || line[0] == letter + ('a' - 'A')) && line[1] == ':' &&
         line[2] == ' ';
}

}  // namespace

bool TTipList::Load(const std::string& path) {
  Lines.clear();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  const std::string text = ReadStringFromTextFile(path);
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      Lines.push_back(line);
      line.clear();
      // CR, LF and CR LF each end one line; skipping the LF of a pair keeps "a\r\nb" from gaining
      // an empty line in the middle.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  // Keeps a last line that has no line break; a file that ends in a break gains no extra empty
  // line.
  if (!line.empty()) Lines.push_back(line);
  // A UTF-8 mark in front of the first line is not part of it.
  if (!Lines.empty() && Lines.front().rfind("\xEF\xBB\xBF", 0) == 0) Lines.front().erase(0, 3);
  return true;
}

bool TTipList::Save(const std::string& path) const {
  std::error_code ec;
  const bool exists = std::filesystem::exists(path, ec);
  if (exists && IsFileReadOnly(path)) return false;
  if (Lines.empty()) return !exists || std::filesystem::remove(path, ec);
  std::string text;
  for (const std::string& line : Lines) text += line + "\r\n";
  return WriteStringToTextFile(path, text);
}

void TTipList::ReadTip(std::string& question, std::string& answer, bool remove) {
  question.clear();
  answer.clear();
  try {
    std::size_t i = 0;
    // Erasing moves the next line to index i, so i advances only when nothing is removed. The
    // line's text must be taken before this call, as the line may be gone afterwards.
    const auto stepPast = [&] {
      if (remove)
        Lines.erase(Lines.begin() + std::ptrdiff_t(i));
      else
        ++i;
    };
    while (i < Lines.size()) {
      const bool found = HasPrefix(Lines[i], 'Q');
      if (found) question = Lines[i].substr(3);
      stepPast();
      if (found) break;
    }
    while (answer.empty() && i < Lines.size()) {
      if (HasPrefix(Lines[i], 'A')) answer = Lines[i].substr(3);
      stepPast();
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot read the next tip", &e);
  }
}

void TTipList::AppendTip(const std::string& question, const std::string& answer) {
  if (question.empty() && answer.empty()) return;
  Lines.push_back("q: " + question);
  Lines.push_back("a: " + answer);
  Lines.push_back(" ");
}

// The old tip has to leave first: in a list without tips, a pair appended beforehand would be the
// first tip and be removed at once.
void TTipList::RotateTip(const std::string& question, const std::string& answer) {
  RemoveTip();
  AppendTip(question, answer);
}

void TTipList::RemoveTip() {
  std::string q, a;
  ReadTip(q, a, true);
}
