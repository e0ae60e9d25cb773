/*
 * Converts a Project to and from the project file's JSON object. Path keys come from
 * projectPathKeys, classes go through the vocabulary helpers, and the training options through
 * TrainingOptions. Reading accepts whatever it finds; checking the object is left to
 * validateProject.
 */
#include "project/Project.h"

#include "project/ProjectFile.h"

#include <QDir>
#include <QJsonArray>

Project Project::fromJson(const QJsonObject &object)
{
    Project project;
    project.name = object.value(QLatin1String("name")).toString();
    const QJsonObject paths = object.value(QLatin1String("paths")).toObject();
    // Every canonical key gets an entry, an empty string when the file lacks it, so after reading,
    // paths holds all five keys.
    for (const QString &key : projectPathKeys())
        project.paths.insert(key, paths.value(key).toString());
    project.classes = classRecordsFromJson(object.value(QLatin1String("classes")).toArray());
    project.training = trainingOptionsFromProject(object);
    return project;
}

QJsonObject Project::toJson() const
{
    QJsonObject pathObject;
    // Keys and texts are written as stored: any extra key in the map is written too, and native
    // separators are kept.
    for (auto it = paths.constBegin(); it != paths.constEnd(); ++it)
        pathObject.insert(it.key(), it.value());
    QJsonObject object{{QStringLiteral("schema"), kProjectSchema},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("paths"), pathObject},
                       {QStringLiteral("classes"), classRecordsToJson(classes)}};
    // Adds simulate_microphone and training_bandpass to the same object after the base entries.
    storeTrainingOptions(object, training);
    return object;
}

QString Project::path(const QString &key) const
{
    return QDir::fromNativeSeparators(paths.value(key));
}

bool Project::operator==(const Project &other) const
{
    // Path texts are compared as stored, so one folder written with different separators counts as
    // a different project and marks the session modified.
    return name == other.name && paths == other.paths && classes == other.classes && training == other.training;
}
