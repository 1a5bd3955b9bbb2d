#pragma once
// Day subsets of the repetition history: per learning day a subset file of the elements repeated that day,
// under the collection's "\History" folder by year and month ("yyyy\mm (mmm)\mmm dd, yyyy.sub").
#include <cstdint>
#include <string>

class TDatabase;

// The subset file of collection day; its folders are created.
std::string HistorySubsetPath(TDatabase& db, std::int32_t day);
// Appends the element to the day's subset unless it is there already; during a bulk add the file is
// written at the add's next point.
void AddToHistorySubset(TDatabase& db, std::int32_t day, std::int32_t element);
// Writes the additions a bulk add holds (its points call it).
void SaveHeldHistorySubsets();
// Lets go of the day lists kept loaded (the opening: their files may have changed while the collection
// was closed).
void ForgetHistorySubsets();
// Builds every day subset from the repetition history, once: nothing when "\History" exists.
void GenerateHistorySubsets(TDatabase& db);
