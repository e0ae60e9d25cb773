/*
 * Translates Qt's audio error codes into CaptureError and gives each one its display text.
 */
#include "audio/CaptureError.h"

std::optional<CaptureError> captureErrorOf(QAudio::Error error)
{
    switch (error) {
    case QAudio::NoError: return std::nullopt;
    case QAudio::OpenError: return CaptureError::Open;
    case QAudio::IOError: return CaptureError::IO;
    case QAudio::UnderrunError: return CaptureError::Underrun;
    case QAudio::FatalError: return CaptureError::Fatal;
    // Any code not listed above is reported as Unknown rather than as no error.
    default: return CaptureError::Unknown;
    }
}

QString captureErrorText(std::optional<CaptureError> error)
{
    if (!error)
        return QStringLiteral("None");
    switch (*error) {
    case CaptureError::Open: return QStringLiteral("Open error");
    case CaptureError::IO: return QStringLiteral("I/O error");
    case CaptureError::Underrun: return QStringLiteral("Underrun / stream discontinuity");
    case CaptureError::Fatal: return QStringLiteral("Fatal error");
    // Unknown leaves the switch and gets the text after it.
    case CaptureError::Unknown: break;
    }
    return QStringLiteral("Unknown error");
}
