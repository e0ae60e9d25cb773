#pragma once

#include "training/MetricRow.h"
#include "training/ValidationReport.h"

#include <QByteArray>
#include <QString>

inline constexpr char kProbePassTag[] = "SNX_PROBE_PASS";
inline constexpr char kCnnPassTag[] = "SNX_CNN_PASS";
inline constexpr char kEvaluationPassTag[] = "SNX_EVAL_PASS";
inline constexpr char kAutoPassTag[] = "SNX_AUTO_PASS";

// The line with leading and trailing white space removed equals the tag byte for byte.
bool isPassLine(const QByteArray &line, const char *tag);

// Which run the diagnostics process serves; it decides the pass tag and which data lines are consumed.
enum class DiagnosticsRunKind { Probe, CnnTraining, Evaluation };

const char *diagnosticsPassTag(DiagnosticsRunKind kind);

// What one output line of the diagnostics process means.
struct DiagnosticsLine {
    enum class Kind {
        Log,        // `text` goes to the log
        Metric,     // `metric`: one epoch's history row
        Validation, // `report`: the validation report
        Epoch,      // progress `value` of `total`
        Dropped     // a data line that did not parse: neither logged nor used
    };
    Kind kind = Kind::Log;
    bool pass = false; // the run's pass tag (the line is also logged)
    QString text;
    MetricRow metric;
    ReceivedValidation report;
    int value = 0;
    int total = 0;
};

DiagnosticsLine readDiagnosticsLine(const QByteArray &line, DiagnosticsRunKind kind);

// What one output line of the automatic trainer means: every line is logged as `text`.
struct TrainerLine {
    QString text;
    bool pass = false;
    bool epoch = false; // an "Epoch n/total" line: progress `value` of `total`, `text` is the status
    int value = 0;
    int total = 0;
};

TrainerLine readTrainerLine(const QByteArray &line);

// The result of a diagnostics run: it passed when nothing cancelled or timed it out, it exited normally
// with code 0, and the pass tag was seen.
struct DiagnosticsResult {
    bool success = false;
    QString text; // "PASS", the failure reason, or "FAIL - see log"
};

DiagnosticsResult diagnosticsResult(const QString &failureReason, bool normalExit, int exitCode, bool passSeen);
// A run whose interpreter did not start: the failure reason, else "Failed to start Python".
DiagnosticsResult startFailureResult(const QString &failureReason);
