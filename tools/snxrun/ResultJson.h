#pragma once

#include "engine/snx.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

QJsonArray floatArray(const std::vector<float> &values);

// The decision fields shared by every command: class, score, level, reason and probabilities.
QJsonObject resultObject(const snx::VoiceCommandResult &result);

// count / total, or null when there is nothing to count.
QJsonValue share(int count, int total);

// The name of a class of the recognizer's model.
QString className(const snx::Recognizer &recognizer, int index);

// Writes one compact JSON object and a newline to standard output and flushes it.
void printJsonLine(const QJsonObject &object);
