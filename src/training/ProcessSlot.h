#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTimer>

// One interpreter run: what to start, where, with which environment, and how long it may take.
struct ProcessRun {
    QString program;
    QStringList arguments;
    QString workingDirectory;
    QProcessEnvironment environment;
    int watchdogMs = 0; // 0: no time limit
};

// How a run ended. `remaining` holds the output not yet delivered as lines: the bytes that arrived with
// the end and any last line without its newline.
struct ProcessEnd {
    bool started = true;       // false: the interpreter could not be started
    int exitCode = -1;
    bool normalExit = false;
    QString failureReason;     // "Cancelled" after stop(), "Timed out (180 s)" after the watchdog
    QByteArray remaining;
};

inline constexpr int kWatchdogMs = 180000;
inline constexpr char kCancelledReason[] = "Cancelled";
inline constexpr char kTimedOutReason[] = "Timed out (180 s)";

// Removes every newline-ended line from the front of `buffer` and returns them without their newlines.
QList<QByteArray> takeCompleteLines(QByteArray &buffer);

// A child-process slot: the interpreter with standard error merged into standard output, its output cut
// into lines as it arrives, an optional watchdog, and Stop. One run at a time; a running child is killed
// when the slot is destroyed.
class ProcessSlot : public QObject
{
    Q_OBJECT
public:
    explicit ProcessSlot(QObject *parent = nullptr);
    ~ProcessSlot() override;

    // Starts a run; ignored while one is active. The end is always reported by finished().
    void start(const ProcessRun &run);
    // Cancels the active run: the failure reason becomes "Cancelled" and the process is killed.
    void stop();
    bool isRunning() const { return m_active; }

signals:
    void lineReceived(const QByteArray &line);
    // The process framework's error text ("Process: " lines of the logs).
    void errorOccurred(const QString &text);
    void finished(const ProcessEnd &end);

private:
    void readOutput();
    void onError(QProcess::ProcessError error);
    void onFinished(int exitCode, QProcess::ExitStatus status);
    void onWatchdog();
    void finish(ProcessEnd end);

    QProcess m_process;
    QTimer m_watchdog;
    QByteArray m_buffer;
    QString m_failureReason;
    bool m_active = false;
};
