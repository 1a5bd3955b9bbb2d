#pragma once
// Words, captions and small numbers for the collection's codes: element captions, type and status words,
// day texts, member format names, file classes, colour scales, list icons, intervals and A-Factor scales,
// and the clean-up of item texts.
#include <array>
#include <cstdint>
#include <string>

#include "collection/records.h"

class TComponentData;

std::string ElementTypeName(std::uint8_t type);
std::string ElementStatusName(std::uint8_t status);
// "ITEM", "TOPIC", "TASK", "NEUTRAL" in any case; anything else is reported and read as an item.
std::uint8_t ElementTypeFromWord(const std::string& word);
// "PENDING", "MEMORIZED", "DISMISSED", "DELETED" in any case; anything else is reported and read as dismissed.
std::uint8_t ElementStatusFromWord(const std::string& word);
// "Topic #12: title" for an element of the open collection, "Element #n" otherwise.
std::string ElementCaption(std::int32_t n);
// The date of a collection day number in the short date format (with the time when not midnight);
// "-" after a report when the day cannot be converted.
std::string DayToDateText(std::int32_t day);
std::string TriStateName(std::uint8_t value);
std::string CollectionVersionName(std::uint8_t version);
std::string MemberFormatName(std::uint8_t kind, std::uint8_t format);

std::uint8_t ExtensionToFormat(const std::string& extension);
std::uint8_t ExtensionToRegistryKind(const std::string& extension);
// True when the file lies in the collection's filespace (its elements folder) outside a "_files" folder.
bool IsIntrusiveFile(const std::string& path);

// The percentage cells of the element data and browser grids (variant 1) and of the workload calendar
// (variants 2 and 3); the window colour when the text is not a percentage.
std::int32_t PercentTextToColor(const std::string& text, int variant = 1);
std::int32_t PriorityToColor(double percent);
int ElementIconIndex(std::uint8_t type, std::uint8_t status);

std::uint16_t PreviousInterval(const TElementInfo& info);
// The next interval of a topic from its record and the element window's learning mode.
std::uint16_t TopicInterval(const TElementInfo& info, int learningMode);
double ConvertAFactorForType(std::uint8_t fromType, std::uint8_t toType, double aFactor);
void ConvertElementAFactor(TElementInfo& info, std::uint8_t newType);
// Clears a task named by the parameters of an element that is not a task.
void VerifyTaskStatus(TComponentData& set, const TElementInfo& info);

struct TItemTexts {
  std::uint8_t Count = 0;
  std::string Question;
  std::array<std::string, 7> Answers;
};
void CompactItemTexts(TItemTexts& texts);
void ClearItemTexts(TItemTexts& texts);
