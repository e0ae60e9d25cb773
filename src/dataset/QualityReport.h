#pragma once

#include "dataset/SampleRecord.h"

#include <QString>
#include <QStringList>
#include <QVector>

// The quality report of a fully verified index: counts, per-class lines and per-sample details. It only
// reads the index; nothing is excluded or changed.

inline const QString kQualityReportTitle = QStringLiteral("Dataset quality");
inline const QString kQualityRefusalTitle = QStringLiteral("Quality report");
inline const QString kQualityNotVerified =
    QStringLiteral("Full verification was not completed. No quality result produced.");

struct QualityReport {
    int active = 0;
    int excluded = 0;
    int invalid = 0;
    int flagged = 0;
    int extraIdenticalPcm = 0; // Active records whose PCM hash an earlier Active record has
    int sessions = 0;          // distinct non-empty sessions of Active records
    QStringList classLines;    // "%1: %2 samples / %3 sessions" per vocabulary class
    QStringList detailLines;   // one per Invalid or flagged record, in index order

    // The information box text and its detailed text.
    QString text() const;
    QString detailText() const;
};

QualityReport buildQualityReport(const QVector<SampleRecord> &records, const QVector<ClassRecord> &vocabulary);
