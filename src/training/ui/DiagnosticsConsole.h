#pragma once

#include "training/LineProtocol.h"
#include "training/ProcessSlot.h"

#include <QString>

// What the panels of the Advanced training tab share to run the diagnostics process: the interpreter and
// backend chosen in the environment group, the log, status line and progress bar, and the one process
// slot. The tab is this console; a panel receives it in its constructor and never sees the tab. What a run
// reports back (metric rows, the validation report, its end) reaches a panel through the tab's wiring.
class DiagnosticsConsole
{
public:
    virtual ~DiagnosticsConsole() = default;

    virtual QString interpreterPath() const = 0;
    virtual QString backendArgument() const = 0;
    // Stores the interpreter as the training interpreter of the settings.
    virtual void saveInterpreter() = 0;
    // The limit of a probe or evaluation run.
    virtual int watchdogMs() const = 0;
    virtual bool isRunning() const = 0;
    virtual void appendLog(const QString &text) = 0;
    // What a run shows while it starts: the log holding `header` only, the status, and a progress bar of
    // 0..progressMaximum (a busy bar without text for 0).
    virtual void beginRunDisplay(const QString &status, const QString &header, int progressMaximum) = 0;
    virtual void startRun(DiagnosticsRunKind kind, ProcessRun run) = 0;
};
