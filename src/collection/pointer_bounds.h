#pragma once
// The opening's check of the pointers from one collection file into another: the registries' name
// indexes against their member files, the elements' component pointers against compon.dat.
class TDatabase;

enum class TPointerCheck { Whole, Told, RepairChosen };

// Whole: nothing points past its file. Otherwise one message tells what does; where the check after an
// unclean end mends it (a name index naming members its member file lost) the message offers that repair
// (full access), and RepairChosen says the user took it. Writes nothing itself.
TPointerCheck CheckPointersIntoFiles(TDatabase& db);
