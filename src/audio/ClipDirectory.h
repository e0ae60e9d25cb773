#pragma once

#include <QString>

// The folder that Save WAV and Open WAV start in: the dataset path (trimmed) when it is an existing absolute
// folder; none when it is set but unusable; when it is empty, the workspace under the same rule.
QString defaultClipDirectory(const QString &datasetPath, const QString &workspace);
