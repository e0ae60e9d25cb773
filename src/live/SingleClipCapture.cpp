/*
 * Collects one clip's blocks into a buffer and checks after every block whether the capture must
 * end; start must come first to set both clocks.
 */
#include "live/SingleClipCapture.h"

void SingleClipCapture::start(qint64 nowMs)
{
    clear();
    m_startMs = nowMs;
    m_lastBlockMs = nowMs;
}

void SingleClipCapture::clear()
{
    m_buffer.clear();
    m_error.clear();
}

QString SingleClipCapture::checkError(std::optional<CaptureError> deviceError, qint64 nowMs)
{
    // A recorded error stays, so later blocks are refused.
    if (!m_error.isEmpty())
        return m_error;
    if (deviceError)
        m_error = QStringLiteral("Audio input error: ") + captureErrorText(deviceError);
    else if (nowMs - m_lastBlockMs >= 2000)
        m_error = QStringLiteral("No microphone data for 2 seconds; sample discarded.");
    else if (nowMs - m_startMs >= 5000)
        m_error = QStringLiteral("Capture timed out; sample discarded.");
    return m_error;
}

bool SingleClipCapture::append(const QByteArray &block, std::optional<CaptureError> deviceError, qint64 nowMs)
{
    if (!checkError(deviceError, nowMs).isEmpty())
        return false;
    // Only accepted blocks move the stall clock.
    m_lastBlockMs = nowMs;
    m_buffer.append(block);
    // The buffer may pass 64,000 bytes; clip() trims it.
    return m_buffer.size() >= kClipBytes;
}
