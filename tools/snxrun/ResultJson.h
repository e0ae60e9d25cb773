#pragma once

#include "engine/snx.h"

#include <QJsonArray>
#include <QJsonObject>

QString classTypeName(snx::ClassType type);
QJsonArray floatArray(const std::vector<float> &values);

// The decision fields shared by every command: class, score, level, reason and probabilities.
QJsonObject resultObject(const snx::VoiceCommandResult &result);

// Writes one compact JSON object and a newline to standard output and flushes it.
void printJsonLine(const QJsonObject &object);
