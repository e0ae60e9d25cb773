#pragma once

#include <QJsonObject>
#include <QString>

// How a trained model decides its own validation commands at the acceptance threshold the trainer
// recorded: the figure that says whether the model is usable live, which top-1 accuracy can hide.
struct ValidationAcceptance {
    bool recorded = false; // the training report holds per-session acceptance counts
    int commands = 0;        // validation clips whose true class is a command
    int correctAccepted = 0; // of those, accepted as their own class
    int wrongAccepts = 0;    // clips of any class accepted as another class
    double threshold = 0.95;
};

// The sums over `validation_sessions` of a training report, with the threshold of `validation_acceptance`.
ValidationAcceptance validationAcceptance(const QJsonObject &trainingReport);

// "commands accepted-correct 7 / 9 at 95%, wrong accepts 1"; empty when nothing was recorded.
QString acceptanceText(const ValidationAcceptance &acceptance);

// True when the model accepts fewer than half of its own validation commands.
bool acceptsFewCommands(const ValidationAcceptance &acceptance);

// The plain warning for such a model; empty when the model accepts enough.
QString acceptanceWarning(const ValidationAcceptance &acceptance);
