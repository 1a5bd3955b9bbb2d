#pragma once
// Renames, deletes and replacements of files made by this process so far. A handle kept open while a
// collection is open asks the system whether its name still leads to its file only after this count
// moved; the collection's lock keeps other processes out, so a change made behind the program's back
// is found when the collection opens. Every path of the program that deletes, renames over, replaces
// or empties a file of an open collection calls NoteNameChange; a call too many costs one look.
#include <cstdint>

inline std::uint64_t& NameChangeCounter() {
  static std::uint64_t count = 0;
  return count;
}
inline std::uint64_t NameChangeCount() { return NameChangeCounter(); }
inline void NoteNameChange() { ++NameChangeCounter(); }
