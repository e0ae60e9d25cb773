/*
 * Checks, row by row from one table, that captureErrorOf maps each QAudio::Error to the expected
 * optional CaptureError and that captureErrorText gives the matching label. NoError yields no
 * error, and an unlisted code yields Unknown.
 */
#include "audio/CaptureError.h"

#include <gtest/gtest.h>

namespace {

struct Report {
    QAudio::Error device;
    std::optional<CaptureError> error;
    const char *text;
};

TEST(CaptureError, EveryDeviceReportHasItsValueAndText)
{
    const Report table[] = {
        {QAudio::NoError, std::nullopt, "None"},
        {QAudio::OpenError, CaptureError::Open, "Open error"},
        {QAudio::IOError, CaptureError::IO, "I/O error"},
        {QAudio::UnderrunError, CaptureError::Underrun, "Underrun / stream discontinuity"},
        {QAudio::FatalError, CaptureError::Fatal, "Fatal error"},
        {QAudio::Error(42), CaptureError::Unknown, "Unknown error"},
    };
    for (const Report &row : table) {
        // SCOPED_TRACE tags any failure with the row's expected text, so the failing mapping can
        // be identified.
        SCOPED_TRACE(row.text);
        EXPECT_EQ(captureErrorOf(row.device), row.error);
        EXPECT_EQ(captureErrorText(captureErrorOf(row.device)), QString::fromLatin1(row.text));
    }
}

} // namespace
