#pragma once

#include <QMetaType>

// Where the model in force came from when the open project's model was chosen.
enum class ProjectModelSource {
    NoProjectFile,      // the project was never saved: nothing to search
    InvalidCheckpoints, // the checkpoints folder is not an absolute path
    TrainedRun,         // the newest compatible trained run
    BuiltinModel,       // the built-in model, for a project with its vocabulary
    NoCompatibleModel,  // no trained run matches the vocabulary
};

Q_DECLARE_METATYPE(ProjectModelSource)
