#pragma once

#include "audio/CaptureError.h"
#include "engine/snx.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The result and status lines of the Live Test tab.
namespace livetext {

// "12.34%": a probability as a percentage with two decimals.
QString probability(float p);

// A 2 s clip decided by itself: "<reason> | top: <class> (<score>%) | RMS <rms> | <wall> ms".
QString clipDecision(const snx::VoiceCommandResult &result, double wallClockMs);

// The same line with, for a clip whose speech runs into either end (16 kHz mono PCM16 bytes), the edge
// warnings appended: " | Speech at clip start (word may be cut off)".
QString clipDecision(const snx::VoiceCommandResult &result, double wallClockMs, const QByteArray &pcm);

// A segment decided by the streaming detector: "<reason> | Top: <class> | <score>% | RMS <rms> | <ms> ms".
QString streamDecision(const snx::VoiceCommandResult &result);

// An accepted event: "Event: <class> | <score>% | speech <ms> ms | end wait <ms> ms".
QString streamEvent(const snx::VoiceCommandResult &result);

// The detector's phase as the status line names it.
QString phase(snx::StreamPhase phase);

// "<phase> | <microphone>\nNoise RMS <floor> FS | Drops: short <n>, long <n>".
QString streamStatus(const snx::Recognizer &recognizer, const QString &microphone);

// What is wrong with the microphone stream of a continuous run: the device's error, else two seconds or
// more without data; empty while the stream is sound.
QString streamTrouble(std::optional<CaptureError> deviceError, qint64 silentMs);

// "<E> events in <s> s of monitored audio (<E/h> events/h, threshold <t>)" ("1 event in ..."), or
// "No monitored audio".
QString runSummary(quint64 events, quint64 monitoredSamples, float threshold);

// "Microphone: <name> (change in Recording)".
QString microphone(const QString &name);

// Who a saved correction (review or guided test) is recorded as: "Corrections are saved as speaker
// "<speaker>", conditions "<conditions>" (change in Recording).", without the conditions when they are
// empty, or a hint to set a speaker when there is none. Both texts are trimmed, as the sidecar keeps them.
QString feedbackSpeaker(const QString &speaker, const QString &conditions);

} // namespace livetext
