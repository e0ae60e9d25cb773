/*
 * A scripted audio port whose public fields set each answer and record each call. Tests set
 * refuseStart, error or clipRecording before acting, and afterwards read starts, stopReasons,
 * played and playbackStopReasons. The microphone's format is reported only while it runs. Playback
 * always starts and keeps the caller's stop callback until stopPlayback fires it. speechLike makes
 * 16 kHz clips with a quiet noise floor and a loud stretch whose timing a test chooses.
 */
#pragma once

// The microphone and output of the live session and Live Test tab tests, and speech-like test clips.

#include "audio/AudioPort.h"

#include <QByteArray>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <random>

// A microphone and output that do what the test says.
class ScriptedAudio : public AudioPort
{
public:
    QAudioFormat format = mono16k();
    std::optional<CaptureError> error;
    QString name = "Test mic";
    bool running = false;
    bool refuseStart = false;
    bool clipRecording = false;
    int starts = 0;
    QStringList stopReasons;
    bool playing = false;
    PcmClip played;
    PlaybackStopped onPlaybackStopped;
    QStringList playbackStopReasons;

    static QAudioFormat mono16k() { return pcmFormat(16000, 1); }
    static QAudioFormat pcmFormat(int rate, int channels)
    {
        QAudioFormat f;
        f.setCodec("audio/pcm");
        f.setSampleRate(rate);
        f.setChannelCount(channels);
        f.setSampleSize(16);
        f.setSampleType(QAudioFormat::SignedInt);
        f.setByteOrder(QAudioFormat::LittleEndian);
        return f;
    }

    // starts counts every call, refused ones included. Once running, a later call with refuseStart
    // set still reports success because running stays true.
    bool startMicrophone() override
    {
        ++starts;
        running = running || !refuseStart;
        return running;
    }
    void stopMicrophone(const QString &reason) override
    {
        // A reason is recorded only when the microphone was running, so a second stop in a row
        // adds nothing to stopReasons.
        if (running)
            stopReasons << reason;
        running = false;
    }
    bool isMicrophoneRunning() const override { return running; }
    std::optional<CaptureError> microphoneError() const override { return error; }
    // When stopped, this returns a default-constructed QAudioFormat rather than the configured
    // one.
    QAudioFormat microphoneFormat() const override { return running ? format : QAudioFormat(); }
    QString microphoneName() const override { return name; }
    bool isClipRecording() const override { return clipRecording; }
    PlaybackStart startPlayback(const PcmClip &clip, PlaybackStopped onStopped) override
    {
        playing = true;
        played = clip;
        onPlaybackStopped = std::move(onStopped);
        return {true, QString()};
    }
    void stopPlayback(const QString &reason) override
    {
        playbackStopReasons << reason;
        playing = false;
        // The reason is recorded on every call, but std::exchange empties the stored callback
        // before calling it. The callback therefore fires at most once per startPlayback, even if
        // it stops playback again itself.
        if (auto notify = std::exchange(onPlaybackStopped, PlaybackStopped()))
            notify(reason);
    }
};

// 16 kHz mono PCM16: quiet noise with a loud burst of a few tones between `from` and `to` seconds.
inline QByteArray speechLike(double seconds, double from, double to, quint32 seed = 5)
{
    // For example, 1.5 s gives 24000 samples, which is 48000 bytes at two bytes per sample.
    const int n = int(seconds * 16000);
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 20.0);
    QByteArray pcm(n * 2, '\0');
    auto *samples = reinterpret_cast<qint16 *>(pcm.data());
    for (int i = 0; i < n; ++i) {
        const double t = i / 16000.0;
        double v = noise(rng);
        // The burst covers the half-open interval [from, to). Its three tones add up to at most
        // 8000 in amplitude, on top of noise with standard deviation 20.
        if (t >= from && t < to)
            v += 4000 * std::sin(2 * M_PI * 220 * t) + 2500 * std::sin(2 * M_PI * 660 * t)
                + 1500 * std::sin(2 * M_PI * 1500 * t);
        // The clamp only matters for extreme noise values; lround followed by the cast stores the
        // nearest 16-bit value.
        samples[i] = qint16(std::lround(std::clamp(v, -32768.0, 32767.0)));
    }
    return pcm;
}
