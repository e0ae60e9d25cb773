#pragma once

#include "live/LiveCounters.h"
#include "models/LoadedModel.h"
#include "models/TestEvaluation.h"
#include "project/TrainingOptions.h"
#include "project/Vocabulary.h"

#include <QString>
#include <QVector>

#include <optional>

// Everything the report shows besides the loaded model itself: the saved project, the dataset comparison
// and the live counters of this session.
struct ModelReportContext {
    bool projectOpen = false;            // a project file is open
    QVector<ClassRecord> savedClasses;
    TrainingOptions nextTraining;        // the saved project's band for the next TRAIN
    QString datasetStatus;               // the dataset-versus-model text
    int newFeedback = -1;                // feedback samples added after training; -1 when unavailable
    double threshold = 0.0;              // the Live Test tab's confidence threshold now
    LiveCounters live;                   // the live and guided test counters (in memory only)
    std::optional<TestEvaluation> test;  // the stored held-out TEST result of this model
};

struct ModelReport {
    QString html;      // the self-contained page
    QString plainText; // the same report for the clipboard
};

// The report of the loaded model. Figures are embedded as PNG data URIs; their labels need a
// QGuiApplication (see ReportFigures.h).
ModelReport buildModelReport(const LoadedModel &model, const ModelReportContext &context);

// "ModelReport_" + the first 12 hex digits of the weights SHA-256 + ".html"
QString reportFileName(const LoadedModel &model);
// The chosen name with ".html" appended unless it already ends so.
QString reportTargetPath(const QString &chosen);
