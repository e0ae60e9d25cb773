/*
 * Reads and writes a project object's training options. Anything absent or of the wrong type takes
 * the value of a default-built TrainingOptions.
 */
#include "project/TrainingOptions.h"

TrainingOptions trainingOptionsFromProject(const QJsonObject &project)
{
    const TrainingOptions defaults;
    // A missing or non-object training_bandpass reads as an empty object, so all three band values
    // fall back to their defaults.
    const QJsonObject band = project.value(QLatin1String("training_bandpass")).toObject();
    TrainingOptions options;
    options.simulateMicrophone = project.value(QLatin1String("simulate_microphone")).toBool(defaults.simulateMicrophone);
    options.bandEnabled = band.value(QLatin1String("enabled")).toBool(defaults.bandEnabled);
    // No range check here; validateProject enforces the 20 to 7900 Hz limits.
    options.lowHz = band.value(QLatin1String("low_hz")).toInt(defaults.lowHz);
    options.highHz = band.value(QLatin1String("high_hz")).toInt(defaults.highHz);
    return options;
}

void storeTrainingOptions(QJsonObject &project, const TrainingOptions &options)
{
    project.insert(QStringLiteral("simulate_microphone"), options.simulateMicrophone);
    // The band object is replaced whole, so any other keys it held are dropped.
    project.insert(QStringLiteral("training_bandpass"),
                   QJsonObject{{QStringLiteral("enabled"), options.bandEnabled},
                               {QStringLiteral("low_hz"), options.lowHz},
                               {QStringLiteral("high_hz"), options.highHz}});
}
