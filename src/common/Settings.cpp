#include "common/Settings.h"

#include <QLocale>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>

namespace settings {

QVariant value(const char *key, const QVariant &fallback)
{
    return QSettings().value(QLatin1String(key), fallback);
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

QString voiceSubject()
{
    return value(key::voiceSubject, QStringLiteral("P01")).toString();
}

int voiceDuration()
{
    return value(key::voiceDuration, 4).toInt();
}

} // namespace settings
