#pragma once

#include <QString>
#include <QVector>

#include <vector>

// Count, extremes, mean and population standard deviation of one block of native weights.
struct WeightStatistics {
    QString layer;
    int count = 0;
    double minimum = 0.0;
    double maximum = 0.0;
    double mean = 0.0;
    double deviation = 0.0; // population value; 0 when the variance is not positive
};

// Mean and variance by Welford's method over weights[first, first + count).
WeightStatistics weightStatistics(const QString &layer, const std::vector<float> &weights, int first, int count);

// The five inference blocks of a model with `classes` classes, read consecutively from the start of the
// weight vector: Conv1, Conv2 and Conv3 (folded, weights and biases), Linear1 and Linear2.
QVector<WeightStatistics> layerWeightStatistics(const std::vector<float> &weights, int classes);
