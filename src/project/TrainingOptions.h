#pragma once

#include <QJsonObject>

// The two training options a project carries: microphone-and-room simulation and the band-pass filter
// applied during training and recognition.
struct TrainingOptions {
    bool simulateMicrophone = false;
    bool bandEnabled = true;
    int lowHz = 200;
    int highHz = 5000;

    bool operator==(const TrainingOptions &other) const
    {
        return simulateMicrophone == other.simulateMicrophone && bandEnabled == other.bandEnabled
            && lowHz == other.lowHz && highHz == other.highHz;
    }
};

// The options stored in a project; absent entries take the defaults above.
TrainingOptions trainingOptionsFromProject(const QJsonObject &project);

// Sets simulate_microphone and training_bandpass of the project.
void storeTrainingOptions(QJsonObject &project, const TrainingOptions &options);
