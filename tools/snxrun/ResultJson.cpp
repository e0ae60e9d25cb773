/*
 * Turns recognizer results into JSON values and writes them to standard output, one object per
 * line.
 */
#include "ResultJson.h"

#include <QJsonDocument>

#include <cstdio>

QJsonArray floatArray(const std::vector<float> &values)
{
    QJsonArray array;
    for (float v : values)
        array.append(static_cast<double>(v));
    return array;
}

QJsonObject resultObject(const snx::VoiceCommandResult &result)
{
    QJsonObject object;
    object.insert("class_id", QString::fromStdString(result.classId));
    object.insert("class_name", QString::fromStdString(result.className));
    object.insert("class_type", QLatin1String(snx::classTypeName(result.classType)));
    object.insert("class_index", static_cast<double>(result.classIndex));
    object.insert("score", static_cast<double>(result.score));
    object.insert("rms", result.rms);
    object.insert("accepted", result.accepted);
    object.insert("reason", static_cast<int>(result.reason));
    object.insert("reason_text", QString::fromStdString(snx::reasonText(result.reason)));
    object.insert("probabilities", floatArray(result.probabilities));
    object.insert("elapsed_ms", result.elapsedMs);
    return object;
}

void printJsonLine(const QJsonObject &object)
{
    // The compact form keeps each object on a single line.
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    // Flushing after every line lets a program reading the pipe handle each result as soon as it
    // is printed.
    std::fflush(stdout);
}

QJsonValue share(int count, int total)
{
    // share(3, 4) gives 0.75; a total of 0 or less gives null instead of dividing.
    return total > 0 ? QJsonValue(static_cast<double>(count) / total) : QJsonValue(QJsonValue::Null);
}

QString className(const snx::Recognizer &recognizer, int index)
{
    // at() throws std::out_of_range for an index outside the class records.
    return QString::fromStdString(recognizer.classRecords().at(static_cast<std::size_t>(index)).name);
}
