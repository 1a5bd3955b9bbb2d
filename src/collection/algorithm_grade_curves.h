#pragma once
// The grade side of the memory model: the expected forgetting index of a repetition, the
// grade-versus-forgetting-index curve and the normalized grade, and the first-grade curve that turns the
// first grade of a new item into its first A-Factor. The fits read the committed record; the updates
// change the scratch copy.
#include "collection/algorithm_repetition_data.h"

double ExpectedForgettingIndex(const TRepetitionData& data);

void FitGradeVsForgettingIndexCurve(double& slope, double& intercept);
// Both fit the curve first when slope and intercept are both 0.
double GradeFromForgettingIndex(double& slope, double& intercept, double forgettingIndex);
double ForgettingIndexFromGrade(double& slope, double& intercept, double grade);
void NormalizeGrade(TRepetitionData& data);
void UpdateGradeVsForgettingIndex(double forgettingIndex, double grade);

void UpdateFirstGradeGraph(const TRepetitionData& data);
void FitFirstGradeCurve(double& slope, double& intercept);
double FirstGradeFromAFactor(double intercept, double slope, double aFactor);
double AFactorFromFirstGrade(double grade);
