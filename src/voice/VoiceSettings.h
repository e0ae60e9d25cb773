#pragma once

// The fixed settings of the vowel analysis, stored with every result.
inline constexpr int kVoiceBlockMs = 200;
inline constexpr int kVoiceF0MinHz = 60;
inline constexpr int kVoiceF0MaxHz = 500;
inline constexpr double kVoiceMinCorrelation = 0.65;
inline constexpr double kVoicePeakScoreTolerance = 0.025;
inline constexpr int kVoicePhaseBins = 128;
