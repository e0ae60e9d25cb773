#pragma once

#include "audio/CaptureError.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The capture of one 2 s microphone clip (16 kHz mono PCM16) with its error rules: a device error, no
// block for 2 s, or no complete clip after 5 s discards the sample. Times are milliseconds of one clock.
class SingleClipCapture
{
public:
    static constexpr int kClipBytes = 64000;

    void start(qint64 nowMs);
    void clear();

    // The error that ends this capture: a pending one stays; otherwise "Audio input error: <device error>"
    // when the device reports one, then the stall and time-out rules. Empty while all is well.
    QString checkError(std::optional<CaptureError> deviceError, qint64 nowMs);

    // Takes a block unless an error is pending; true once the clip is complete.
    bool append(const QByteArray &block, std::optional<CaptureError> deviceError, qint64 nowMs);
    int capturedBytes() const { return m_buffer.size(); }
    // The first 64,000 captured bytes.
    QByteArray clip() const { return m_buffer.left(kClipBytes); }

private:
    QByteArray m_buffer;
    qint64 m_startMs = 0;
    qint64 m_lastBlockMs = 0;
    QString m_error;
};
