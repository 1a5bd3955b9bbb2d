#pragma once
// Question-and-answer text files: "Q: question" and "A: answer" lines (numbered "A1:" .. "A6:" lines
// give the choices of a multiple-choice item) become new pending items under the current category's
// hook. The file is read whole before the first item is added.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "components/naming.h"

// The items of a file's lines (UTF-8). A line that is neither a question nor an answer line is passed
// over. addedAt: for each item the index of the line that completes it (the next question line), or the
// count of lines for the item the end of the file completes.
std::vector<TItemTexts> ParseQAText(const std::vector<std::string>& lines, std::vector<std::size_t>* addedAt = nullptr);
// Reads the file in its encoding (a byte-order mark selects UTF-8 or UTF-16); unmarked lines are UTF-8
// when decodeUTF8 and they are valid UTF-8, else Windows-1252 (without decodeUTF8 a file that is not
// UTF-8 as a whole is all Windows-1252). A byte 2 inside a line is a line break. False with the reason
// when it is not a text file.
// lineBytes: the bytes each line takes in the file, its line break included; fileSize: the file's bytes.
bool ReadQAFile(const std::string& fileName, bool decodeUTF8, std::vector<std::string>& lines, std::string& error,
                std::vector<std::int64_t>* lineBytes = nullptr, std::int64_t* fileSize = nullptr);
// The whole import; the number of items added (0 after a refused file).
int ImportQAText(const std::string& fileName, bool decodeUTF8);
