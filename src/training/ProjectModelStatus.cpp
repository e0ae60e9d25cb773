/*
 * Maps the source of the model picked when a project opens to the one-line status text shown for
 * it.
 */
#include "training/ProjectModelStatus.h"

QString projectModelStatusText(ProjectModelSource source)
{
    switch (source) {
    case ProjectModelSource::NoProjectFile:
        return QStringLiteral("Open your saved project, then press TRAIN.");
    case ProjectModelSource::InvalidCheckpoints:
        return QStringLiteral("Invalid checkpoints path. Save project and train.");
    case ProjectModelSource::TrainedRun:
        return QStringLiteral("Last compatible trained model loaded.");
    case ProjectModelSource::BuiltinModel:
        return QStringLiteral("Supplied KOVA model loaded.");
    case ProjectModelSource::NoCompatibleModel:
        return QStringLiteral("No trained model for this project's vocabulary yet: press TRAIN.");
    }
    // Reached only for a value outside the enumerators, which gets an empty text.
    return QString();
}
