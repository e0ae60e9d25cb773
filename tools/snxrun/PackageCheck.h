#pragma once

#include <QByteArray>
#include <QString>

#include <string>

// A trained model package (model.json + kova_clip_model.bin) checked the way the application checks it
// before loading: metadata and weights SHA-256, class records, class count. Throws std::runtime_error
// with the failing check's message; returns the VCM bytes built from the package.
std::string vcmFromPackage(const QByteArray &modelJson, const QByteArray &clipModel);

// Reads both package files of a folder (files above 16 MiB read as empty) and converts them.
std::string vcmFromPackageFolder(const QString &folder);
