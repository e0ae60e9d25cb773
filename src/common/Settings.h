#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <array>

// The persisted settings: native store of organization "Ombrel", application "Sonavex".
// Keys and their defaults are named here once; readers and writers use these functions.
namespace settings {

namespace key {
inline constexpr char simpleGeometry[] = "simple/geometry";
inline constexpr char workspace[] = "workspace";
inline constexpr char recordingSplitter[] = "recording/splitterA06";
inline constexpr char datasetSplitter[] = "dataset/splitter";
inline constexpr char analysisSplitter[] = "analysis/splitter";
inline constexpr char helpLanguage[] = "help/language";
inline constexpr char inputDevice[] = "audio/inputDevice";
inline constexpr char outputDevice[] = "audio/outputDevice";
inline constexpr char wavLimit[] = "wav/limit";
inline constexpr char trainingPython[] = "training/python";
inline constexpr char trainingBackend[] = "training/backend";
inline constexpr char simpleDevice[] = "simple/device";
inline constexpr char voiceSubject[] = "voice/subject";
inline constexpr char voiceDuration[] = "voice/duration";
inline constexpr char advancedTools[] = "simple/advancedTools";
} // namespace key

QVariant value(const char *key, const QVariant &fallback = QVariant());
// True once a value was stored under the key.
bool isStored(const char *key);
void setValue(const char *key, const QVariant &value);

QString workspace();
void setWorkspace(const QString &path);

// 0 = Italian page, 1 = English page; defaults to Italian only when the system language is Italian.
int helpLanguage();
void setHelpLanguage(int page);

// Manual recording limit in whole seconds, clamped to 1..300 (default 30).
int wavLimitSeconds();
void setWavLimitSeconds(int seconds);

// Interpreter for the training scripts: the python3 on PATH (or /usr/bin/python3) when none is stored.
QString trainingPython();
void setTrainingPython(const QString &path);
QString defaultTrainingPython();

int trainingBackend(); // 0 = CPU, 1 = CUDA (default 1)
int simpleDevice();    // 0 = CUDA, 1 = CPU (default 0)
// The backend and device the training tabs show: the stored choice, else CUDA only when the interpreter
// search found a CUDA device, else CPU.
int proposedTrainingBackend(bool cudaFound);
int proposedSimpleDevice(bool cudaFound);
// What the guided recorder last used for one project file: its per-stage targets (TRAIN, VALIDATION, TEST),
// speaker and conditions. Kept under "guided/<SHA-1 of the project path>/"; the targets are `fallback`
// until three values 1..10000 were stored.
struct GuidedFields {
    std::array<int, 3> targets{};
    QString speaker;
    QString conditions;
};
GuidedFields guidedFields(const QString &projectFile, const std::array<int, 3> &fallback);
void setGuidedFields(const QString &projectFile, const GuidedFields &fields);

// Whether the window showed the advanced tools when it was last switched (default off).
bool advancedTools();
void setAdvancedTools(bool on);

QString voiceSubject();
int voiceDuration();

} // namespace settings
