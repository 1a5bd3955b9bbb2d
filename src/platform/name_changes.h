#pragma once
// Renames, deletes and replacements of files made by this process so far. A handle kept open while a
// collection is open asks the system whether its name still leads to its file only after a change that
// can concern its name; the collection's lock keeps other processes out, so a change made behind the
// program's back is found when the collection opens. The file layer's routines (FileRename, FileOpen
// emptying a file, DeleteOneFile and the error-code routines beside it, the copies over a file) note
// their changes themselves; other code that changes a file's name calls NoteNameChange. A change noted
// too widely costs one look.
//
// A change is noted for every file (a handle may hold a file deleted from outside, found at the next
// look), or, inside a TOwnNameChanges scope (a queue replacing its own file, a log going), for the file
// name alone (its last part, a-z folded: the same file spelled with other folders, separators or case is
// still found), so that the other handles need not look.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace name_changes_detail {

struct TState {
  std::uint64_t last = 0;     // the latest change of any kind
  std::uint64_t everyOne = 0;  // the latest change noted for every file
  std::unordered_map<std::string, std::uint64_t> byName;
  // The names moved to a name: a handle still knows a moved file by the name it opened.
  std::unordered_map<std::string, std::vector<std::string>> movedHere;
  int own = 0;  // depth of TOwnNameChanges scopes
};

inline TState& State() {
  static TState state;
  return state;
}

// The key of a file's name: its last part, with a-z folded.
inline std::string NameKey(std::string_view path) {
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
  const std::size_t cut = path.find_last_of("/\\");
  if (cut != std::string_view::npos) path.remove_prefix(cut + 1);
  std::string key(path);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return key;
}

}  // namespace name_changes_detail

// A number that moves with each change that can concern path (any change when path is empty).
inline std::uint64_t NameChangeCount(std::string_view path = {}) {
  const auto& s = name_changes_detail::State();
  if (path.empty() || s.byName.empty() || s.last == s.everyOne) return path.empty() ? s.last : s.everyOne;
  const auto it = s.byName.find(name_changes_detail::NameKey(path));
  return it == s.byName.end() ? s.everyOne : std::max(s.everyOne, it->second);
}

// A change that can concern every file (a folder renamed or removed, a collection opened).
inline void NoteNameChange() {
  auto& s = name_changes_detail::State();
  s.everyOne = ++s.last;
  s.byName.clear();
  s.movedHere.clear();
}

namespace name_changes_detail {
// The change concerns the name and every name moved to it before.
inline void NoteKey(const std::string& key, std::uint64_t at) {
  auto& s = State();
  std::uint64_t& noted = s.byName[key];
  if (noted == at) return;  // reached again through a circle of moves
  noted = at;
  const auto it = s.movedHere.find(key);
  if (it == s.movedHere.end()) return;
  for (const std::string& name : std::vector<std::string>(it->second)) NoteKey(name, at);
}

// Keys to note; false when the change must count for every file.
inline bool Usable(const std::string& key) {
  const auto& s = State();
  // The names of a long session are forgotten: every handle then looks once.
  return !key.empty() && key != "." && key != ".." && s.byName.size() + s.movedHere.size() < 4096;
}
}  // namespace name_changes_detail

// Changes noted inside concern only the names changed.
struct TOwnNameChanges {
  TOwnNameChanges() { ++name_changes_detail::State().own; }
  ~TOwnNameChanges() { --name_changes_detail::State().own; }
  TOwnNameChanges(const TOwnNameChanges&) = delete;
  TOwnNameChanges& operator=(const TOwnNameChanges&) = delete;
};

// A change of the file under path: deleted, replaced, emptied or written whole.
inline void NoteNameChange(std::string_view path) {
  const std::string key = name_changes_detail::NameKey(path);
  if (name_changes_detail::State().own == 0 || !name_changes_detail::Usable(key)) return NoteNameChange();
  name_changes_detail::NoteKey(key, ++name_changes_detail::State().last);
}

// A file moved from one name to another (over what was there): later changes of the new name concern
// the handles that know the file by the old one too.
inline void NoteNameMove(std::string_view from, std::string_view to) {
  const std::string old = name_changes_detail::NameKey(from), now = name_changes_detail::NameKey(to);
  if (name_changes_detail::State().own == 0 || !name_changes_detail::Usable(old) || !name_changes_detail::Usable(now))
    return NoteNameChange();
  auto& s = name_changes_detail::State();
  const std::uint64_t at = ++s.last;
  name_changes_detail::NoteKey(old, at);
  name_changes_detail::NoteKey(now, at);
  if (old == now) return;
  std::vector<std::string>& here = s.movedHere[now];
  if (std::find(here.begin(), here.end(), old) == here.end()) here.push_back(old);
}
