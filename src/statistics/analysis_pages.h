#pragma once
// What the analysis window's pages show, as functions of the collection's header and memory model: the
// distributions, forgetting curves, fitted graphs and R-Factor approximations (into a TGraph), the matrix
// grids (as texts) and the surfaces (into a TGraph3D). Only the case-count commit writes, and only the
// record it is given.
#include <array>
#include <cstdint>
#include <string>

#include "statistics/graph.h"
#include "statistics/graph3d.h"

struct DataRecord;
struct TOptimizationRecord;

// Which elements the distributions count.
enum TElementView : int { evAllElements = 0, evItemsOnly = 1, evTopicsOnly = 2 };

// ---- two-dimensional pages ----
void ShowIntervalDistribution(TGraph& g, const DataRecord& header, int view);
void ShowAFactorDistribution(TGraph& g, const DataRecord& header, int view);
void ShowRepetitionDistribution(TGraph& g, const DataRecord& header, int view);
void ShowLapseDistribution(TGraph& g, const DataRecord& header, int view);
// row and repetition 1..20: the cell whose measured retention and fitted curve are drawn.
void ShowForgettingCurve(TGraph& g, const TOptimizationRecord& record, int row, int repetition);
void ShowPriorityFIGraph(TGraph& g, const DataRecord& header);
void ShowFirstIntervalGraph(TGraph& g, const TOptimizationRecord& record);
void ShowDFactorGraph(TGraph& g, const TOptimizationRecord& record);
// The two grade graphs fit the collection's committed memory model.
void ShowFirstGradeGraph(TGraph& g, const TOptimizationRecord& record);
void ShowGradeGraph(TGraph& g, const TOptimizationRecord& record);
// aFactor 1..20: the R-Factors of that row against the repetition.
void ShowRFApproximation(TGraph& g, const TOptimizationRecord& record, int aFactor);

// ---- matrix grids ----
enum TMatrixTab : int { mtOFactors = 0, mtRFactors = 1, mtCases = 2, mtIntervals = 3, mtDFactors = 4 };
// Texts of cells [i][j], i the matrix row (grid column), j the matrix column (grid row), both 1..20.
using TMatrixTexts = std::array<std::array<std::string, 21>, 21>;
TMatrixTexts MatrixTexts(const TOptimizationRecord& record, int tab);
// "31.0", "1.5m", "4y", "-".
std::string IntervalText(double days);
// Writes the parsed cells of an edited case (tab 2) or R-Factor (tab 1) grid into the record and
// re-estimates the OF matrix. Cells that are no number (a comma, "-") leave their cell unchanged.
void CommitMatrixTexts(TOptimizationRecord& record, int tab, const TMatrixTexts& texts);

// ---- surfaces ----
void ShowRFactor3D(TGraph3D& g, const TOptimizationRecord& record);
void ShowOFactor3D(TGraph3D& g, const TOptimizationRecord& record);
void ShowCases3D(TGraph3D& g, const TOptimizationRecord& record);
// aFactor 1..20: retention over U-Factor categories and repetitions.
void ShowRetention3D(TGraph3D& g, const TOptimizationRecord& record, int aFactor);
