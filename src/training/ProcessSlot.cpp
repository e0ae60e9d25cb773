/*
 * Runs one child process at a time and relays its merged output as whole lines. readOutput appends
 * arriving bytes to m_buffer and emits each complete line. Every end passes through finish, which
 * stops the watchdog, clears the active flag and attaches any failure reason that stop or the
 * watchdog recorded before killing.
 */
#include "training/ProcessSlot.h"

QList<QByteArray> takeCompleteLines(QByteArray &buffer)
{
    QList<QByteArray> lines;
    int from = 0;
    // Example: "a\nbc\nd" yields "a" and "bc" and leaves "d" for the next read; a carriage return
    // stays in its line.
    for (int newline = buffer.indexOf('\n'); newline >= 0; newline = buffer.indexOf('\n', from)) {
        lines << buffer.mid(from, newline - from);
        from = newline + 1;
    }
    buffer.remove(0, from);
    return lines;
}

ProcessSlot::ProcessSlot(QObject *parent) : QObject(parent)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_watchdog.setSingleShot(true);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &ProcessSlot::readOutput);
    connect(&m_process, &QProcess::errorOccurred, this, &ProcessSlot::onError);
    connect(&m_process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this, &ProcessSlot::onFinished);
    connect(&m_watchdog, &QTimer::timeout, this, &ProcessSlot::onWatchdog);
}

ProcessSlot::~ProcessSlot()
{
    m_watchdog.stop();
    // Disconnected before the kill so the process's finished and error signals no longer reach
    // this slot while it is destroyed.
    m_process.disconnect(this);
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void ProcessSlot::start(const ProcessRun &run)
{
    if (m_active)
        return;
    // Set before starting because onError ignores errors while inactive; this lets a FailedToStart
    // error still end the run.
    m_active = true;
    m_buffer.clear();
    m_failureReason.clear();
    m_process.setProcessEnvironment(run.environment);
    m_process.setWorkingDirectory(run.workingDirectory);
    if (run.watchdogMs > 0)
        m_watchdog.start(run.watchdogMs);
    m_process.start(run.program, run.arguments, QIODevice::ReadOnly);
}

void ProcessSlot::stop()
{
    if (!m_active || m_process.state() == QProcess::NotRunning)
        return;
    // Recorded before the kill so the finish that follows carries it.
    m_failureReason = QString::fromLatin1(kCancelledReason);
    m_process.kill();
}

void ProcessSlot::readOutput()
{
    m_buffer += m_process.readAllStandardOutput();
    for (const QByteArray &line : takeCompleteLines(m_buffer))
        emit lineReceived(line);
}

void ProcessSlot::onError(QProcess::ProcessError error)
{
    if (!m_active)
        return;
    emit errorOccurred(m_process.errorString());
    // Other errors are only reported as text here.
    if (error == QProcess::FailedToStart) {
        ProcessEnd end;
        end.started = false;
        finish(end);
    }
}

void ProcessSlot::onFinished(int exitCode, QProcess::ExitStatus status)
{
    if (!m_active)
        return;
    ProcessEnd end;
    end.exitCode = exitCode;
    end.normalExit = status == QProcess::NormalExit;
    // Bytes still buffered, such as a last line without a newline, go out with any unread output
    // as remaining.
    end.remaining = m_buffer + m_process.readAllStandardOutput();
    m_buffer.clear();
    finish(end);
}

void ProcessSlot::onWatchdog()
{
    if (!m_active || m_process.state() == QProcess::NotRunning)
        return;
    m_failureReason = QString::fromLatin1(kTimedOutReason);
    m_process.kill();
}

void ProcessSlot::finish(ProcessEnd end)
{
    m_watchdog.stop();
    // Cleared before emitting, so a receiver of finished can start the next run from its handler.
    m_active = false;
    end.failureReason = m_failureReason;
    emit finished(end);
}
