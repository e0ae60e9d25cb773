#pragma once

#include <QByteArray>
#include <QString>

// The files of a model package folder as the program reads them.
namespace modelfiles {

inline constexpr char metadata[] = "model.json";
inline constexpr char clipModel[] = "kova_clip_model.bin";
inline constexpr char report[] = "report.json";
inline constexpr char checkpoint[] = "best_model.pt";

// Model files above 16 MiB are treated as empty.
inline constexpr qint64 kMaxBytes = 16777216;

// The path of a package file in folder.
QString inFolder(const QString &folder, const char *file);

// A package file as read: its bytes, or none and the reason ("<path>: <why>") when it could not be read
// or was larger than kMaxBytes. Loading refuses both alike; the reason is for the log.
struct FileRead {
    QByteArray bytes;
    QString problem; // empty when the file was read
};
FileRead readWithProblem(const QString &path);

// The whole file, or nothing when it cannot be read or is larger than kMaxBytes.
QByteArray read(const QString &path);

// Lower-case hexadecimal SHA-256 of the bytes.
QString sha256Hex(const QByteArray &bytes);

} // namespace modelfiles
