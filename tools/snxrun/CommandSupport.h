#pragma once

#include "audio/WavFileStream.h"
#include "engine/snx.h"

#include <QMap>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

// Command-line options: flags, options with a value, and the remaining positional arguments.
struct Options {
    QStringList flags;
    QMap<QString, QString> values;
    QStringList positional;
};

// Parses one command's arguments ("--name value" or "--name=value"); flag and value names are given
// with their leading "--". Throws HelpRequest for -h or --help and UsageError for anything it refuses.
Options parseOptions(const QStringList &args, const QStringList &flagNames, const QStringList &valueNames);

// The value of a numeric option, or the fallback when it is absent; UsageError when it is no number.
double numberOption(const Options &options, const QString &name, double fallback);

// The recognizer settings of the --threshold, --min-level, --periodic and --no-calibration options
// (defaults for those a command does not take).
snx::StreamConfig recognizerConfig(const Options &options);

// Installs the configuration; an invalid one is a usage error.
void applyConfig(snx::Recognizer &recognizer, const snx::StreamConfig &config);

// Loads a VCM file into the recognizer; on failure prints the reason and returns false.
bool loadModel(const QString &path, snx::Recognizer &recognizer);

// Reads a mono 16 kHz WAV; with clipOnly it must also hold exactly 32000 samples.
bool readRecognizerWav(const QString &path, bool clipOnly, std::vector<std::int16_t> *samples, QString *error);

// Opens a WAV to be read block by block; it must be mono 16 kHz, of any length.
bool openRecognizerStream(const QString &path, WavFileStream *stream, QString *error);

// Feeds a whole opened WAV to the stream in the blocks the stream command uses, calling afterBlock after
// each and (unless told not to) showing progress on standard error. False (with the error) when the file could not be read.
bool feedWavStream(snx::Recognizer &recognizer, WavFileStream &stream, const std::function<void()> &afterBlock,
                   QString *error, bool showProgress = true);

// Feeds samples to the stream in the blocks the stream command uses, calling afterBlock after each.
void feedStream(snx::Recognizer &recognizer, const std::vector<std::int16_t> &samples,
                const std::function<void()> &afterBlock);
