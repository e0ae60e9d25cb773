#pragma once

#include "voice/VowelAnalysisResult.h"

#include <QString>

#include <vector>

// Sustained-vowel analysis of one channel of normalized PCM (samples in [-1, 1]) at 8-96 kHz, at most
// 10 seconds. Each 200 ms block with a clear period has its glottal cycles aligned to a synchronous
// template; pitch, cycle perturbation and the leave-one-cycle-out residual are gathered over all
// accepted blocks. Fails only on invalid input, with "Require 8-96 kHz and up to 10 seconds" or
// "Invalid normalized PCM"; a signal without any accepted block still gives a result.
bool analyzeVowel(const std::vector<double> &samples, int rate, VowelAnalysisResult *result, QString *message);
