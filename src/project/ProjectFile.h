#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// The project file (*.snx.json): one JSON object holding the name, the five working directories, the
// vocabulary and two training options. These functions hold its rules; they show no dialogs.

inline constexpr int kProjectSchema = 1;
inline constexpr char kProjectExtension[] = ".snx.json";
inline constexpr char kProjectFileFilter[] = "Sonavex project (*.snx.json)";
inline constexpr qint64 kMaxProjectFileBytes = 16 * 1024 * 1024;

// The five directory keys in their canonical order: dataset, cache, temporary, checkpoints, reports.
const QStringList &projectPathKeys();

// The stored directory of a path key, with native separators converted to '/'.
QString projectPath(const QJsonObject &project, const QString &key);

// Empty when the project is valid, otherwise the message of the first rule it breaks.
QString validateProject(const QJsonObject &project);

// The path with ".snx.json" appended unless it already ends with it (in any case).
QString withProjectExtension(const QString &path);

struct ProjectFileRead {
    QJsonObject project;
    QString error;  // the file error, the parser's error or the validation message; empty on success
    QString detail; // where the parser stopped ("at byte N of M"); empty otherwise
    bool ok() const { return error.isEmpty(); }
};

// Reads, parses and validates a project file.
ProjectFileRead readProjectFile(const QString &path);

// Writes the project atomically (sorted keys, 4-space indentation); a failure keeps any previous file.
bool writeProjectFile(const QString &path, const QJsonObject &project, QString *error);
