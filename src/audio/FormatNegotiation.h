#pragma once

#include <QAudioFormat>
#include <QString>

class AudioDeviceCapabilities;

// Signed 16-bit little-endian integer PCM ("audio/pcm") at the given rate and channel count.
QAudioFormat pcm16Format(int sampleRate, int channelCount);

// 16000 Hz mono PCM16: what the recognizer consumes without any conversion.
QAudioFormat preferredPcm16Format();

// Valid "audio/pcm", 16-bit signed little-endian, mono or stereo, with a positive rate.
bool isUsablePcm16Format(const QAudioFormat &format);

// The preferred format when the device supports it; otherwise the first supported candidate, every mono
// rate before any stereo one; otherwise the device's nearest format when usable and supported; otherwise
// an invalid format.
QAudioFormat negotiatePcm16Format(const AudioDeviceCapabilities &device);

// "16000 Hz | mono | PCM S16 LE", or "Unavailable (PCM16 mono/stereo required)".
QString pcm16FormatText(const QAudioFormat &format);
