/*
 * Reads and writes the program's persisted settings through Qt's native store, with one small
 * function per setting that supplies its default and keeps its value in range. The raw value,
 * isStored and setValue helpers underlie the named getters and setters. The proposed-backend
 * functions prefer a stored choice over the CUDA probe result. Guided-recorder fields are kept per
 * project file under a group derived from the file's path.
 */
#include "common/Settings.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>

namespace settings {

QVariant value(const char *key, const QVariant &fallback)
{
    // Each call builds a default QSettings, so it uses whatever organization and application names
    // the program has set.
    return QSettings().value(QLatin1String(key), fallback);
}

bool isStored(const char *key)
{
    return QSettings().contains(QLatin1String(key));
}

void setValue(const char *key, const QVariant &value)
{
    QSettings().setValue(QLatin1String(key), value);
}

QString workspace()
{
    return value(key::workspace).toString();
}

void setWorkspace(const QString &path)
{
    setValue(key::workspace, path);
}

int helpLanguage()
{
    // An Italian system defaults to page 0. A stored 1 gives 1, and any other stored value, such
    // as 7, gives 0.
    const int fallback = QLocale::system().language() == QLocale::Italian ? 0 : 1;
    return value(key::helpLanguage, fallback).toInt() == 1 ? 1 : 0;
}

void setHelpLanguage(int page)
{
    setValue(key::helpLanguage, page);
}

int wavLimitSeconds()
{
    bool ok = false;
    // A stored value that is not a number falls back to 30. The clamp turns 500 into 300 and 0
    // into 1.
    const int stored = value(key::wavLimit, 30).toInt(&ok);
    return std::clamp(ok ? stored : 30, 1, 300);
}

void setWavLimitSeconds(int seconds)
{
    setValue(key::wavLimit, seconds);
}

QString defaultTrainingPython()
{
#ifdef Q_OS_WIN
    return QStringLiteral("C:/Python3.11/python.exe");
#else
    const QString found = QStandardPaths::findExecutable(QStringLiteral("python3"));
    return found.isEmpty() ? QStringLiteral("/usr/bin/python3") : found;
#endif
}

QString trainingPython()
{
    return value(key::trainingPython, defaultTrainingPython()).toString();
}

void setTrainingPython(const QString &path)
{
    setValue(key::trainingPython, path);
}

int trainingBackend()
{
    return value(key::trainingBackend, 1).toInt();
}

int simpleDevice()
{
    return value(key::simpleDevice, 0).toInt();
}

int proposedTrainingBackend(bool cudaFound)
{
    // Any stored value other than 0, such as 2, is read as 1, so only the two known choices leave
    // here.
    if (isStored(key::trainingBackend))
        return trainingBackend() == 0 ? 0 : 1;
    return cudaFound ? 1 : 0;
}

int proposedSimpleDevice(bool cudaFound)
{
    if (isStored(key::simpleDevice))
        return simpleDevice() == 1 ? 1 : 0;
    return cudaFound ? 0 : 1;
}

namespace {

QString guidedGroup(const QString &projectFile)
{
    // The 40-digit hex SHA-1 of the UTF-8 path keeps each project's keys apart, and the slash in
    // the group name stays out of the key itself.
    return QStringLiteral("guided/")
        + QString::fromLatin1(QCryptographicHash::hash(projectFile.toUtf8(), QCryptographicHash::Sha1).toHex())
        + QLatin1Char('/');
}

} // namespace

GuidedFields guidedFields(const QString &projectFile, const std::array<int, 3> &fallback)
{
    const QString group = guidedGroup(projectFile);
    QSettings store;
    GuidedFields fields;
    fields.speaker = store.value(group + QStringLiteral("speaker")).toString();
    fields.conditions = store.value(group + QStringLiteral("conditions")).toString();
    fields.targets = fallback;
    const QStringList stored = store.value(group + QStringLiteral("targets")).toStringList();
    // A missing list or one of the wrong length keeps the fallback targets but still returns the
    // stored speaker and conditions.
    if (stored.size() != 3)
        return fields;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const int target = stored[i].toInt(&ok);
        // A single bad entry discards all three targets: for example, ["5","0","3"] returns the
        // fallback, not a mix of stored and fallback values.
        if (!ok || target < 1 || target > 10000)
            return {fallback, fields.speaker, fields.conditions};
        fields.targets[size_t(i)] = target;
    }
    return fields;
}

void setGuidedFields(const QString &projectFile, const GuidedFields &fields)
{
    const QString group = guidedGroup(projectFile);
    QSettings store;
    // The targets are stored as strings so that guidedFields can read them back with toStringList
    // and toInt.
    store.setValue(group + QStringLiteral("targets"),
                   QStringList{QString::number(fields.targets[0]), QString::number(fields.targets[1]),
                               QString::number(fields.targets[2])});
    store.setValue(group + QStringLiteral("speaker"), fields.speaker);
    store.setValue(group + QStringLiteral("conditions"), fields.conditions);
}

bool advancedTools()
{
    return value(key::advancedTools, false).toBool();
}

void setAdvancedTools(bool on)
{
    setValue(key::advancedTools, on);
}

QString voiceSubject()
{
    return value(key::voiceSubject, QStringLiteral("P01")).toString();
}

int voiceDuration()
{
    return value(key::voiceDuration, 4).toInt();
}

} // namespace settings
