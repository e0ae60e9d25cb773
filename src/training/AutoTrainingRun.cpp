/*
 * Turns the training options and the saved project into what an automatic run needs: the band
 * argument for the trainer and a status line that compares it with the loaded model's band, then a
 * checked run directory under the checkpoints folder that holds a new train.py, and the texts for
 * the log and the summaries. prepareAutoRun stops at the first failed check and records it in the
 * warning. Fields it had not reached by then stay empty. createModelDirectory is a separate step
 * that makes the trainer's output folder inside that run directory.
 */
#include "training/AutoTrainingRun.h"

#include "common/AtomicFile.h"
#include "models/ValidationAcceptance.h"
#include "training/InterpreterInvocation.h"
#include "training/LineProtocol.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

QString bandArgument(const TrainingOptions &options)
{
    if (!options.bandEnabled)
        return QStringLiteral("off");
    // For example, lowHz 300 and highHz 3400 give "300-3400".
    return QStringLiteral("%1-%2").arg(options.lowHz).arg(options.highHz);
}

bool isInvalidBand(const TrainingOptions &options)
{
    // Equal cuts count as invalid. A disabled band is never invalid, whatever its values.
    return options.bandEnabled && options.lowHz >= options.highHz;
}

QString bandStatusText(const TrainingOptions &options, const LoadedModel &model)
{
    // An invalid band replaces the whole status, so no comparison with the model is made.
    if (isInvalidBand(options))
        return QStringLiteral("Invalid band: low cut must be less than high cut.");
    const QString next = bandArgument(options);
    const QString loaded = model.isLoaded() ? modelBandText(model) : QStringLiteral("no model");
    // The comparison is a plain string match. With no model loaded, "no model" can never equal
    // "off" or "<low>-<high>", so the hint is always shown then.
    const QString hint = next == loaded ? QString() : QStringLiteral(" | TRAIN required to change the model filter.");
    return QStringLiteral("Next TRAIN: %1 | Loaded model: %2%3").arg(next, loaded, hint);
}

AutoRunPreparation prepareAutoRun(const QString &interpreterText, const Project &saved,
                                  const QByteArray &trainerScript)
{
    AutoRunPreparation run;
    // The interpreter is stored before the check so that the warning, and the caller, can name it
    // even on failure.
    run.interpreter = normalisedInterpreterPath(interpreterText);
    if (!isUsableInterpreterPath(run.interpreter)) {
        run.warning = QStringLiteral("Python executable not found: ") + run.interpreter;
        return run;
    }
    const QString checkpoints = saved.path(QStringLiteral("checkpoints"));
    // The directories are checked in this order, and only the first unusable one is named in the
    // warning.
    const QStringList directories = {saved.path(QStringLiteral("temporary")), saved.path(QStringLiteral("cache")),
                                     checkpoints};
    const int unusable = firstUnusableDirectory(directories);
    if (unusable >= 0) {
        run.warning = QStringLiteral("Missing/unwritable project directory: ") + directories[unusable];
        return run;
    }
    // A fresh UUID without braces names the run, so each call gets its own folder under simple_v1.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    run.runDirectory = QDir(checkpoints).filePath(QStringLiteral("simple_v1/") + id);
    // mkpath creates simple_v1 and the run folder together, and it also returns true when the path
    // already exists.
    if (!QDir().mkpath(run.runDirectory)) {
        run.warning = QStringLiteral("Cannot create run: ") + run.runDirectory;
        return run;
    }
    const QString script = run.runDirectory + QStringLiteral("/train.py");
    QString error;
    // A train.py that already exists or is a symbolic link is refused, so the trainer is only ever
    // written as a new file. On this failure runDirectory is still set and the folder stays on
    // disk.
    if (QFileInfo::exists(script) || isSymbolicLink(script) || !writeFileAtomically(script, trainerScript, &error))
        run.warning = QStringLiteral("Cannot write trainer to ") + script;
    return run;
}

bool createModelDirectory(const QString &runDirectory)
{
    return QDir().mkpath(runDirectory + QStringLiteral("/model"));
}

QString autoLogLine(const QString &line)
{
    // The line is tested as UTF-8 bytes against kAutoPassTag. Any line that is not the pass line
    // goes to the log unchanged.
    return isPassLine(line.toUtf8(), kAutoPassTag) ? QStringLiteral("Trainer finished: all checks passed.") : line;
}

bool isCudaUnavailableLine(const QString &line)
{
    // A case-sensitive substring match anywhere in the line.
    return line.contains(QLatin1String("CUDA requested but unavailable"));
}

QString cudaSwitchLine(const QString &control, const QString &action)
{
    return QStringLiteral("CUDA is not available on this computer: set %1 to CPU and %2 again.").arg(control, action);
}

QString failureSummary(const QString &failed, bool cudaUnavailable)
{
    if (!cudaUnavailable)
        return failed;
    // For example, ("Training failed", true) gives "Training failed", a newline, then "CUDA is not
    // available on this computer: set Device to CPU and press TRAIN again."
    return failed + QLatin1Char('\n') + cudaSwitchLine(QStringLiteral("Device"), QStringLiteral("press TRAIN"));
}

QString successSummary(const LoadedModel &model)
{
    // validation_accuracy is read as a fraction and scaled, so 0.934 prints as "93.4". A missing
    // key reads as 0 and prints "0.0".
    const double accuracy = model.metadata.value(QStringLiteral("validation_accuracy")).toDouble() * 100.0;
    QString text = QStringLiteral("Training complete | validation %1% | model loaded and ready in Live Test. TEST untouched.")
                       .arg(accuracy, 0, 'f', 1);
    // The acceptance line is added only when the report recorded one. The warning is appended
    // separately whenever it is non-empty.
    const ValidationAcceptance acceptance = validationAcceptance(model.trainingReport);
    if (acceptance.recorded)
        text += QStringLiteral("\nValidation ") + acceptanceText(acceptance) + QLatin1Char('.');
    const QString warning = acceptanceWarning(acceptance);
    if (!warning.isEmpty())
        text += QLatin1Char('\n') + warning;
    return text;
}
