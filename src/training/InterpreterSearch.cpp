/*
 * Tries interpreter candidates one at a time through a single QProcess. Each try runs a short
 * import check, and its finished or failed-to-start notification either reports that candidate or
 * queues the next one. start replaces any pending list and clears the CUDA flag, and finished
 * carries an empty path once every candidate has failed.
 */
#include "training/InterpreterSearch.h"

#include <QStandardPaths>

InterpreterSearch::InterpreterSearch(QObject *parent) : QObject(parent)
{
    // Merged channels put the cuda= line into one stream whichever channel the interpreter prints
    // on.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    connect(&m_process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            [this](int exitCode, QProcess::ExitStatus status) {
                onTried(status == QProcess::NormalExit && exitCode == 0);
            });
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Only FailedToStart moves the search on here. Other errors reach onTried through
        // finished.
        if (error == QProcess::FailedToStart)
            onTried(false);
    });
}

InterpreterSearch::~InterpreterSearch()
{
    // Disconnecting first keeps the kill's finished notification from reaching onTried while the
    // object is being destroyed.
    m_process.disconnect(this);
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QStringList InterpreterSearch::defaultCandidates()
{
    QStringList candidates;
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (!onPath.isEmpty())
        candidates << onPath;
    const QString system = QStringLiteral("/usr/bin/python3");
    // This avoids a duplicate entry when PATH already resolves to /usr/bin/python3.
    if (!candidates.contains(system))
        candidates << system;
    return candidates;
}

void InterpreterSearch::start(const QStringList &candidates)
{
    m_pending = candidates;
    m_cudaAvailable = false;
    tryNext();
}

void InterpreterSearch::tryNext()
{
    if (m_pending.isEmpty()) {
        emit finished(QString());
        return;
    }
    // takeFirst removes the candidate, so each one is tried once.
    m_current = m_pending.takeFirst();
    m_process.start(m_current, {QStringLiteral("-c"), QStringLiteral("import numpy, scipy, torch; print('cuda=%d' % torch.cuda.is_available())")},
                    QIODevice::ReadOnly);
}

void InterpreterSearch::onTried(bool usable)
{
    const QByteArray output = m_process.readAll();
    if (usable) {
        // Only a usable candidate sets the flag, from the exact text "cuda=1" in its output.
        m_cudaAvailable = output.contains("cuda=1");
        emit finished(m_current);
    }
    else // the next child starts once this one's notifications are over
        QMetaObject::invokeMethod(this, &InterpreterSearch::tryNext, Qt::QueuedConnection);
}
