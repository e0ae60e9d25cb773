#pragma once

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

// Points the settings store at a fresh temporary folder for the whole test program, under the
// program's own organization and application names.
inline void isolateSettings(const QTemporaryDir &dir)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QCoreApplication::setOrganizationName(QStringLiteral("Ombrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Sonavex"));
}
