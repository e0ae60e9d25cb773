#pragma once

#include "voice/VowelAnalysisResult.h"

#include <vector>

// Welch power spectrum of the residual sequences of all accepted blocks (Hann window of about 25 ms
// rounded up to a power of two, 50% overlap), and the spectral measures derived from it.
class ResidualSpectrum
{
public:
    explicit ResidualSpectrum(int rate);

    // Adds every whole window of one block's residual sequence.
    void addSequence(const std::vector<double> &residual);

    // Fills welch_frames, the PSD and autocorrelation series, slope, centroid, flatness and entropy.
    void finish(VowelAnalysisResult &result) const;

private:
    void fillSlope(const std::vector<double> &frequency, const std::vector<double> &db,
                   VowelAnalysisResult &result) const;
    void fillAutocorrelation(VowelAnalysisResult &result) const;

    int m_rate;
    std::size_t m_window;
    std::vector<double> m_hann;
    double m_windowEnergy = 0.0;
    std::vector<double> m_accumulator; // window/2 + 1 bins
    unsigned m_frames = 0;
};
