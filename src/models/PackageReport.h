#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// How far a package's report.json can be trusted next to its model.json.
struct PackageReport {
    QJsonObject report;       // report.json parsed (empty when it is not a JSON object)
    bool verified = false;    // model.json's report_sha256 names these exact bytes, and the weights match
    bool consistent = false;  // same classes and the same validation accuracy as model.json
};

PackageReport checkPackageReport(const QJsonObject &metadata, const QByteArray &reportBytes);

// What automatic training requires of its new package before loading it: a verified and consistent
// report, a non-empty best_model.pt, a history of exactly training_config.epochs (> 0) entries, and the
// clip-model file.
bool isCompletePackage(const QString &folder, const PackageReport &report);

// The note the model report shows about the training report after a folder load.
QString packageReportNote(const QJsonObject &metadata, const PackageReport &report);

// Whether the report is kept for the model report after a folder load.
bool keepsPackageReport(const QJsonObject &metadata, const PackageReport &report);
