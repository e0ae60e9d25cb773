#pragma once

#include <QString>

// How levels are written and metered on screen.

// 20·log10(x) with one decimal and " dBFS"; "-inf dBFS" for 0.
QString dbfsText(double linear);

// Meter position 0..80 for -80..0 dBFS: clamp(round(20·log10(x) + 80), 0, 80); 0 for x = 0.
int meterValue(double linear);
