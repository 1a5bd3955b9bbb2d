#pragma once
// What the repetition algorithm asks of the program around it.
#include <string>

class IAlgorithmNeighbours {
public:
  virtual ~IAlgorithmNeighbours() = default;
  // The system's default beep.
  virtual void Beep() = 0;
};

IAlgorithmNeighbours& AlgorithmNeighbours();
// Installs the shell's implementation; null restores the stand-in.
void SetAlgorithmNeighbours(IAlgorithmNeighbours* neighbours);

// Stand-in until the main window registers its own: counts the beeps instead of sounding them.
class TStandInAlgorithmNeighbours : public IAlgorithmNeighbours {
public:
  void Beep() override { ++beeps; }
  int beeps = 0;
};

// The help page behind the "UsedInterval<1" reports.
std::string UsedIntervalHelpAddress();
