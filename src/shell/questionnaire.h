#pragma once
// The questionnaire's answers ("\bin\questionnaire.ini", section "Q") and the mail made of them.
// Multi-line answers are kept in one value with the mark U+00A9 for each line break.
#include <array>
#include <map>
#include <string>

class TIniFile;

struct TQuestionnaire {
  // Keys of the file: "Country" ... "Incremental reading"; texts with "\r\n" line breaks.
  std::map<std::string, std::string> Fields;
  std::array<bool, 6> Versions{};
  std::string Method, Software;  // an opinion's phrase; empty when none is chosen

  void Load(const TIniFile& ini);
  void Save(TIniFile& ini) const;
  std::string MailBody() const;
};

inline constexpr const char* QuestionnaireSingleLineKeys[] = {"Country", "Occupation", "Education", "Age", "Time",
                                                              "Memorized"};
inline constexpr const char* QuestionnaireMultiLineKeys[] = {"Source", "Use", "Like", "Dislike", "Improvements",
                                                             "Help", "Incremental reading"};
inline constexpr const char* MethodPhrases[] = {"Excellent method", "Useful idea", "Nothing special",
                                                "Artificial approach", "Waste of time"};
inline constexpr const char* SoftwarePhrases[] = {"Excellent software", "Reliable product", "Not friendly enough",
                                                  "Poor software", "Bag of bugs"};
// The tokens and captions of the earlier versions' boxes, in box order.
inline constexpr const char* VersionTokens[] = {"K1", "K2", "K3", "K4", "K5", "K6"};
inline constexpr const char* VersionCaptions[] = {"Korvantis 1", "Korvantis 2", "Korvantis 3",
                                                  "Korvantis 4", "Korvantis 5", "Korvantis 6"};
inline constexpr const char* QuestionnaireAddress = "feedback@korvantis.org";
inline constexpr const char* QuestionnaireSubject = "Korvantis 2008 Questionnaire";

// A multi-line text as one value, and back.
std::string EncodeLines(std::string text);
std::string DecodeLines(const std::string& value);
