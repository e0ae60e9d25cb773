#pragma once

#include "voice/AmbientTones.h"
#include "voice/VowelAnalysisResult.h"

#include <QJsonObject>
#include <QJsonValue>

// The JSON form of analysis results as the voice archive stores them. Every number passes through
// jsonNumber: a value that is not finite is written as null, never as a number.

QJsonValue jsonNumber(double value);

// duration_s, frames, rms_fs, rms_dbfs (null for silence), peak_fs, dc_fs, clipped_percent.
QJsonObject basicStatisticsJson(const SignalLevels &levels);

// The metrics block: the 14 analysis metrics (null when absent), rms_dbfs, peak_fs and the counters.
QJsonObject metricsJson(const VowelAnalysisResult &result);

// The fixed analysis settings.
QJsonObject settingsJson();

// The five series; pitch times are moved by startS seconds and preview times by startS * 1000 ms,
// so that both count from the start of the recording rather than of the analysed interval.
QJsonObject seriesJson(const VowelAnalysisResult &result, double startS);

QJsonObject ambientToneJson(const AmbientTone &tone);

// A stored series {x: [...], y: [...]} read back for plotting; pairs with a null or missing value are left out.
VoiceSeries seriesFromJson(const QJsonValue &value);
