#pragma once

#include <QAudio>
#include <QString>

#include <optional>

// What a capture device reports as wrong with its stream. A device that reports nothing has no value:
// std::optional<CaptureError> is empty.
enum class CaptureError { Open, IO, Underrun, Fatal, Unknown };

// The device's report in these terms: empty for QAudio::NoError.
std::optional<CaptureError> captureErrorOf(QAudio::Error error);

// The text shown and logged for a device's report: "None" when it reports no error.
QString captureErrorText(std::optional<CaptureError> error);
