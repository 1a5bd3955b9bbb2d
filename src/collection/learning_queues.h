#pragma once
// The learning queues of the open collection (TDatabase members in learning_queues.cpp): the pending
// queue, the final drill, the priority queue, the repetition schedule and the three outstanding queues,
// and the choice of the next element of standard learning. Here: what that choice asks of the element
// window and the main window, which own the learning sequence, the learning mode and the interface texts.
#include <cstdint>
#include <string>

// TLearningSequence: where standard learning takes its next element.
enum TLearningSequence : int { lsNone = 0, lsOutstanding = 1, lsNew = 2, lsDrill = 3 };
// The learning mode of subset learning (TLearningMode 3).
inline constexpr int kSubsetLearningMode = 3;

// The outstanding adjustments in TDatabase::LastRepetitionFigures.Counts (the element window sets them to
// -1 while an outstanding item or topic is graded but not yet committed).
namespace RepetitionFigure {
inline constexpr int OutstandingItems = 2;
inline constexpr int OutstandingTopics = 3;
}  // namespace RepetitionFigure

class ILearningNeighbours {
public:
  virtual ~ILearningNeighbours() = default;
  // TElWind's learning sequence (TLearningSequence) and learning mode (TLearningMode).
  virtual int LearningSequence() = 0;
  virtual void SetLearningSequence(int sequence) = 0;
  virtual int LearningMode() = 0;
  // TKRMain.InterfaceText: interface label n (translated, else its built-in text).
  virtual std::string InterfaceText(int n) = 0;
  // Whether the interface texts are translated (some questions then take their words from the labels).
  virtual bool InterfaceTranslated() { return false; }
  // TKRMain.PostElementChanged: WM_USER+28 to the main window.
  virtual void PostElementChanged(std::int32_t element) = 0;
  // TKRMain.CloseBrowsers.
  virtual void CloseBrowsers() = 0;
  // TElWind.ReportNothingToLearn.
  virtual void ReportNothingToLearn() = 0;
};

ILearningNeighbours& LearningNeighbours();
// Installs the shell's implementation; null restores the stand-in.
void SetLearningNeighbours(ILearningNeighbours* neighbours);

// Stand-in until the element window and the main window register theirs: keeps the sequence itself,
// knows the untranslated labels and counts the element-changed messages. Tests derive from it.
class TStandInLearningNeighbours : public ILearningNeighbours {
public:
  int LearningSequence() override { return sequence; }
  void SetLearningSequence(int s) override { sequence = s; }
  int LearningMode() override { return mode; }
  std::string InterfaceText(int n) override;
  bool InterfaceTranslated() override { return translated; }
  void PostElementChanged(std::int32_t) override { ++elementChanges; }
  void CloseBrowsers() override {}
  // Without the element window: its label as information.
  void ReportNothingToLearn() override;

  bool translated = false;
  int sequence = lsNone;
  int mode = 1;
  int elementChanges = 0;
};
