#pragma once
// The opening's check of the registries' name indexes against their member files (the elements'
// component pointers are told by the first read that meets a bad one).
class TDatabase;

enum class TPointerCheck { Whole, Told, RepairChosen };

// Whole: nothing points past its file. Otherwise one message tells what does; where the check after an
// unclean end mends it (a name index naming members its member file lost) the message offers that repair
// (full access), and RepairChosen says the user took it. Writes nothing itself.
TPointerCheck CheckPointersIntoFiles(TDatabase& db);
