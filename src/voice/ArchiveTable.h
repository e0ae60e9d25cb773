#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// Column titles of the archive table.
QStringList archiveColumnTitles();

// The cells of one record: start time, subject, stimulus, rate, RMS of the capture, and F0, jitter and
// HNR proxy of the stored analysis ("n/a" where absent).
QStringList archiveRowTexts(const QJsonObject &record);

// True when the stored analysis was made by the earlier pitch method and should be recalculated.
bool usesPreviousMethod(const QJsonObject &record);

// The hint shown for a row of the earlier method, and the text of an empty archive.
QString previousMethodHint();
QString emptyArchiveText();
