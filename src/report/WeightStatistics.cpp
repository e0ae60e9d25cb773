/*
 * Computes count, extremes, mean and population deviation over consecutive slices of one flat
 * weight vector, one slice per layer.
 */
#include "report/WeightStatistics.h"

#include <algorithm>
#include <cmath>

WeightStatistics weightStatistics(const QString &layer, const std::vector<float> &weights, int first, int count)
{
    WeightStatistics stats;
    stats.layer = layer;
    // The end is clamped to the vector size, so a short vector yields fewer values or none; with
    // none, every statistic stays 0.
    const int end = std::min<int>(first + count, int(weights.size()));
    double sumOfSquares = 0.0;
    for (int i = first; i < end; ++i) {
        const double value = weights[std::size_t(i)];
        if (stats.count == 0) {
            stats.minimum = value;
            stats.maximum = value;
        }
        stats.minimum = std::min(stats.minimum, value);
        stats.maximum = std::max(stats.maximum, value);
        ++stats.count;
        // In this Welford step, values 1 and 3 move the mean from 1 to 2 and the sum of squares
        // from 0 to 2 * (3 - 2) = 2, giving variance 1 and deviation 1.
        const double delta = value - stats.mean;
        stats.mean += delta / stats.count;
        sumOfSquares += delta * (value - stats.mean);
    }
    const double variance = stats.count > 0 ? sumOfSquares / stats.count : 0.0;
    stats.deviation = variance > 0.0 ? std::sqrt(variance) : 0.0;
    return stats;
}

QVector<WeightStatistics> layerWeightStatistics(const std::vector<float> &weights, int classes)
{
    struct Block {
        const char *layer;
        int count;
    };
    // The slices follow each other at offsets 0, 312, 2928, 9872 and 22192; with 12 classes,
    // Linear2 takes 396 values and ends at 22588.
    const Block blocks[] = {{"Conv1 (folded)", 312},
                            {"Conv2 (folded)", 2616},
                            {"Conv3 (folded)", 6944},
                            {"Linear1", 12320},
                            {"Linear2", 33 * classes}};
    QVector<WeightStatistics> result;
    int first = 0;
    for (const Block &block : blocks) {
        result.push_back(weightStatistics(QString::fromLatin1(block.layer), weights, first, block.count));
        first += block.count;
    }
    return result;
}
