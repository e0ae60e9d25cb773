#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

// The held-out TEST result of one trained model: every TEST clip of the dataset decided by the native
// recognizer. Stored as test_evaluation.json in the run folder, beside the model package it evaluates.

inline constexpr char kTestEvaluationFile[] = "test_evaluation.json";
inline constexpr char kTestEvaluationSchema[] = "snx.test-evaluation/1";

// The counts of one (microphone, session) group, or of the whole set.
struct TestTally {
    QString device;
    QString session;
    int clips = 0;
    int correct = 0;         // top-1 class equals the true class
    int commands = 0;        // clips whose true class is a command
    int correctAccepted = 0; // accepted as their own class
    int wrongAccepts = 0;    // accepted as another class
};

struct TestEvaluation {
    QString weightsSha256;          // the evaluated clip model
    QString createdUtc;
    double threshold = 0.95;
    QStringList classes;            // class names in model order
    QVector<QVector<int>> confusion; // rows true class, columns top-1 class
    TestTally total;
    QVector<TestTally> sessions;    // sorted by device, then session
    int skipped = 0;                // TEST clips of classes the model does not know
};

// <run>/test_evaluation.json for the package folder <run>/model.
QString testEvaluationPath(const QString &packageFolder);

QJsonObject testEvaluationJson(const TestEvaluation &evaluation);
// False when the object is not a test evaluation of this schema with a square confusion matrix.
bool parseTestEvaluation(const QJsonObject &object, TestEvaluation *evaluation);

// Writes the file atomically; false with the reason on failure.
bool writeTestEvaluation(const QString &packageFolder, const TestEvaluation &evaluation, QString *error);
// The stored evaluation of the package folder when there is one for these weights.
bool readTestEvaluation(const QString &packageFolder, const QString &weightsSha256, TestEvaluation *evaluation);
