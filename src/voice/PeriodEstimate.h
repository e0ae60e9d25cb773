#pragma once

#include <vector>

// Glottal period of one block (mean removed) in samples at the block's rate, or 0 when the block has
// no clear period between 60 and 500 Hz. The search runs on the block averaged down to about 8 kHz;
// the first candidate close to the best one is then refined on the full-rate block.
double estimatePeriod(const std::vector<double> &block, int rate);
