#pragma once

#include "audio/PcmClip.h"
#include "features/AugmentationSettings.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Waveform variants of TRAIN recordings: gain, time shift and speed drawn from a generator seeded by the
// user seed, the sample id and the variant number, optionally mixed with a TRAIN background recording
// at a target signal-to-noise ratio. Variant k of a sample is the same on every run.

// FNV-1a 32-bit of the id's UTF-8 bytes, XOR (k x 0x9E3779B9 mod 2^32), XOR the user seed.
quint32 variantSeed(const QString &sampleId, int k, quint32 userSeed);

// The generator's draws for one variant, in drawing order.
struct VariantDraws {
    double gainDb = 0.0;
    double shiftMs = 0.0;
    double speed = 1.0;
    double backgroundOffset = 0.0; // u_4, drawn only when mixing
};

VariantDraws drawVariant(quint32 seed, const AugmentationSettings &settings, bool mixing);

// The parameter record stored with the variant's manifest row.
struct VariantRecord {
    quint32 seed = 0;
    double gainDb = 0.0;
    double shiftMs = 0.0;
    double speed = 1.0;
    QString noiseSampleId; // empty when no background was mixed
    bool noiseEnabled = false;
    double snrDb = 0.0;    // the target SNR; written only when a background was mixed
    quint64 clippedSamples = 0;
    double rms = 0.0;      // of the output PCM16, full scale 1.0

    QJsonObject toJson() const;
};

struct VariantSource {
    QString sampleId;
    QString role;              // the sample's verified role
    bool backgroundClass = false; // the sample's class is of type background
    PcmClip clip;              // the checked WAV data
};

// The TRAIN background recordings a variant may mix: ids of the verified TRAIN samples of background
// classes, and a reader that returns one of them read and checked against its sidecar (or a message).
struct BackgroundLibrary {
    QStringList sampleIds;
    std::function<bool(const QString &sampleId, PcmClip *clip, QString *error)> read;
};

struct Variant {
    PcmClip clip; // mono PCM16 at the source rate, as many samples as the source's channel 1
    VariantRecord record;
};

// The preview line of variant 1: "class | sample | variant 1 | gain 1.23 dB | shift -4.5 ms | speed 1.012x |
// clipping 0 | RMS 0.1234", followed by " | noise 20 dB SNR" when a background was mixed.
QString variantPreviewText(const QString &className, const QString &sampleId, const VariantRecord &record);

// Makes variant k (1 <= k <= copies) of the source, or returns nothing and sets the message.
std::optional<Variant> makeVariant(const VariantSource &source, const AugmentationSettings &settings, int k,
                                   const BackgroundLibrary &backgrounds, QString *error);
