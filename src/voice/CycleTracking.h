#pragma once

#include <cstddef>
#include <vector>

// The glottal cycles of one accepted block, each resampled to the same number of points.
struct BlockCycles {
    std::vector<double> boundaries;          // fractional sample positions within the block
    std::vector<double> periods;             // boundary differences
    std::vector<double> amplitudes;          // peak-to-peak of each resampled cycle
    std::vector<std::vector<double>> shapes; // one resampled cycle per period
    std::vector<double> templateShape;       // mean of the shapes
};

// Cycle boundaries (fractional sample positions) of a block with the given period: the cycle that starts
// at half a period is matched against the stretch about one period after the last boundary, until a
// match is unclear, lies on the edge of its search range or would pass the block end.
std::vector<double> trackCycles(const std::vector<double> &y, double period, int rate);

// A block counts when at least five boundaries span at least half of it.
bool acceptsCycles(const std::vector<double> &boundaries, std::size_t blockLength);

// Every cycle resampled to max(256, ceil(1.25 * period)) points, with periods, peak-to-peak
// amplitudes and the template (the mean cycle). Needs at least two boundaries.
BlockCycles resampleCycles(const std::vector<double> &y, std::vector<double> boundaries, double period);
