#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

// Looks for an interpreter that can train: the first candidate that imports numpy, scipy and torch, and
// whether its torch sees a CUDA device. Each candidate is tried in its own child process, one after the
// other, without blocking the caller.
class InterpreterSearch : public QObject
{
    Q_OBJECT
public:
    explicit InterpreterSearch(QObject *parent = nullptr);
    ~InterpreterSearch() override;

    // `python3` on PATH (when there is one), then /usr/bin/python3.
    static QStringList defaultCandidates();

    void start(const QStringList &candidates);

    // The usable candidate's torch reported a CUDA device (false before a search found one).
    bool cudaAvailable() const { return m_cudaAvailable; }

signals:
    // The first usable candidate, or an empty path when none was.
    void finished(const QString &interpreter);

private:
    void tryNext();
    void onTried(bool usable);

    QProcess m_process;
    QStringList m_pending;
    QString m_current;
    bool m_cudaAvailable = false;
};
