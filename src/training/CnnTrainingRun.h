#pragma once

#include <QString>

#include <array>

// The application side of a CNN training run: the networks offered, the run folder under
// (checkpoints)/cnn_v1 and the lines that open and close the run in the log.

struct CnnArchitecture {
    const char *label; // the item of the architecture list
    const char *id;    // the trainer's argument
};

inline constexpr std::array<CnnArchitecture, 2> kCnnArchitectures{{
    {"CNN v1 (original)", "snx-cnn-v1"},
    {"CNN v2 (pooled)", "snx-cnn-pool-v2"},
}};

inline constexpr char kCnnRunsFolder[] = "cnn_v1";
inline constexpr char kCnnTrainingTitle[] = "CNN training";
inline constexpr char kIncompleteRunLine[] = "Incomplete run: do not use as a finished model (metrics.json required).";

// (checkpoints)/cnn_v1 as an absolute path.
QString cnnRunsFolder(const QString &checkpointsDir);

// Creates (checkpoints)/cnn_v1 with its parents and a new folder named by a fresh lower-case UUID in it.
// Fails with "Cannot create CNN checkpoint directory." when cnn_v1 is a symbolic link or cannot be
// made, and with "Cannot create run directory." when the run folder cannot.
bool createCnnRunFolder(const QString &checkpointsDir, QString *runDir, QString *error);

// The first lines of the log of a training run.
QString cnnRunLogHeader(const QString &manifestPath, const QString &runDir, const QString &backend);
