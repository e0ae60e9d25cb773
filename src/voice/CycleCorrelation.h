#pragma once

#include <vector>

// Building blocks shared by the period estimate and the cycle tracker of the vowel analysis.

// Linear interpolation at a fractional position; positions at or past the last sample give the last
// sample, positions before the first give the first (an empty array gives 0).
double interpolateAt(const std::vector<double> &x, double position);

// Pearson correlation of the stretches starting at the fractional positions a and b, sampled at
// n = 0, step, 2*step, ... below length. 0 when length <= 0, when fewer than three points are taken or
// when either stretch has (almost) no variance.
double correlation(const std::vector<double> &x, double a, double b, int length, int step);

// Offset of the vertex of the parabola through (-1, yMinus), (0, y0), (1, yPlus), in [-0.5, 0.5];
// 0 unless the parabola opens downwards.
double parabolicOffset(double yMinus, double y0, double yPlus);
