#pragma once
#include <functional>
#include <string>

class TDatabase;

// The lexicon registry as a text file of question-and-answer entries, in the order in which its words
// first appeared: the user chooses the file (chooseFile gets the reports folder and "lexicon.txt"
// and returns the path, empty to cancel); the written file is opened with the shell. False when
// cancelled or failed (one message).
bool ExportLexicon(TDatabase& db, const std::function<std::string(const std::string&, const std::string&)>& chooseFile);
