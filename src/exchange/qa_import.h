#pragma once
// Question-and-answer text files: "Q: question" and "A: answer" lines (numbered "A1:" .. "A6:" lines
// give the choices of a multiple-choice item) become new pending items under the current category's
// hook. The file is read whole before the first item is added.
#include <string>
#include <vector>

#include "components/naming.h"

// The items of a file's lines (UTF-8). Lines that give no item text (a stray line, an empty question or
// answer, an answer with no question, a question never answered) go, by number from 1, into skippedLines;
// no item is made without a question.
std::vector<TItemTexts> ParseQAText(const std::vector<std::string>& lines, std::vector<int>* skippedLines = nullptr);
// Reads the file in its encoding (a byte-order mark selects UTF-8 or UTF-16); unmarked lines are UTF-8
// when decodeUTF8 and they are valid UTF-8, else Windows-1252 (without decodeUTF8 a file that is not
// UTF-8 as a whole is all Windows-1252). A byte 2 inside a line is a line break. False with the reason
// when it is not a text file.
bool ReadQAFile(const std::string& fileName, bool decodeUTF8, std::vector<std::string>& lines, std::string& error);
// The whole import; the number of items added (0 after a refused file).
int ImportQAText(const std::string& fileName, bool decodeUTF8);
