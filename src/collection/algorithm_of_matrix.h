#pragma once
// Learning of the OF-Matrix: the R-Factor measured in the cell of each repetition, the forgetting-curve
// decay of a cell, and the re-estimation of the whole matrix (first intervals, D-Factors, the line of
// D-Factor against A-Factor, new O-Factors). Each routine reports its own failure and leaves the arrays
// as far as they got.
#include "collection/algorithm_optimization_record.h"
#include "collection/algorithm_repetition_data.h"

// The cell of a repetition: row lapses + 1 in column 1 for a first repetition after memorizing, else the
// row of the A-Factor and the rounded repetition category. Throws when the category is out of range.
void RepetitionCell(const TRepetitionData& data, int& row, int& column);

// The O-Factor of row r interpolated at the fractional category x (>= 1), from the scratch copy.
double EstimatedOF(int row, double x);
// Counters, case count and R-Factor of the repetition's cell in the scratch copy.
void UpdateRFactorMatrix(const TRepetitionData& data);
void ForgettingCurveDecay(const TOptimizationRecord& record, int row, int column, double& decay);
void ReestimateOFMatrix(TOptimizationRecord& record);
void ApproximateFirstInterval(const TOptimizationRecord& record, double& slope, double& intercept);
void ApproximateFirstIntervalVector(TOptimizationRecord& record);
void ComputeDFactor(TOptimizationRecord& record, int row);
void ComputeDFactors(TOptimizationRecord& record);
void ComputeOFMatrixParameters(const TOptimizationRecord& record, double& slope, double& intercept);
double DFactorOfAFactor(double aFactor, double slope, double intercept);
void ComputeNewOFMatrix(TOptimizationRecord& record, double slope, double intercept);
