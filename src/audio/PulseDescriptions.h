#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// The descriptions PulseAudio gives its sources and sinks ("Monitor of Built-in Audio" for
// "alsa_output.pci-0000_00_1f.3.analog-stereo.monitor"), read from `pactl --format=json list`. The audio
// device names Qt reports are these sources' and sinks' names.

// Device name -> description from the JSON list; entries without both are left out, and anything
// that is not such a list gives none.
QHash<QString, QString> parsePulseDescriptions(const QByteArray &json);

enum class PulseDeviceKind { Sources, Sinks };

// Asks pactl (at most one second); empty when it is missing, fails or no PulseAudio server answers.
QHash<QString, QString> pulseDescriptions(PulseDeviceKind kind);
