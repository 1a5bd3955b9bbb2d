/*
 * Supplies a table of named ways to spoil a learning model, for tests that must get through each
 * of them. Each entry pairs a label, fit for a failure message, with a function that overwrites
 * cells of the record it is given. The functions leave all other cells as they were, so a caller
 * should start each case from a fresh record.
 */
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "collection/algorithm_optimization_record.h"

// Damages of the learning model that used to fail grades: cells the model never holds.
inline const std::vector<std::pair<const char*, std::function<void(TOptimizationRecord&)>>>& ImpossibleModels() {
  // Built at the first call and shared by all callers afterwards.
  static const std::vector<std::pair<const char*, std::function<void(TOptimizationRecord&)>>> cases = {
      {"an R-Factor of 0", [](TOptimizationRecord& r) { r.RFactor(5, 1) = 0; }},
      {"every R-Factor and O-Factor 0",
       [](TOptimizationRecord& r) {
         r.RFactorMatrix.fill(0);
         r.OFMatrix.fill(0);
       }},
      {"an O-Factor of 0", [](TOptimizationRecord& r) { r.OF(1, 1) = 0; }},
      {"R-Factors past their row", [](TOptimizationRecord& r) { r.RFactorMatrix.fill(65535); }},
      {"recalls full without repetitions, D-Factors 0",
       [](TOptimizationRecord& r) {
         r.RecallCounters.fill(255);
         r.RepetitionCounters.fill(0);
         r.DFactors.fill(0);
       }},
      {"counters at their byte's maximum",
       [](TOptimizationRecord& r) {
         r.RecallCounters.fill(255);
         r.RepetitionCounters.fill(255);
       }},
      {"no case sums and D-Factors past their range",
       [](TOptimizationRecord& r) {
         r.CaseSums.fill(0);
         r.DFactors.fill(65535);
       }},
  };
  return cases;
}
