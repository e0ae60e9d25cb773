#pragma once

#include <QJsonObject>
#include <QString>

// The report of one archive record as the tab shows it: capture details and basic statistics, then the
// stored analysis with its interval, Ambient tones, metrics and counters. A non-empty wavError (the
// message of the WAV check) is appended as "WAV ERROR".
QString voiceReportText(const QJsonObject &record, const QString &wavError);

// A stored number as the report and the archive table show it: six significant digits, "n/a" for null.
QString metricText(const QJsonValue &value);
