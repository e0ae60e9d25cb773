/*
 * Tests the parts of an automatic training run that need no trainer process: the band-pass
 * argument and its status line, and preparing a fresh run folder holding the trainer script. It
 * also covers the refusals before a run starts and the summaries and log lines shown when the
 * trainer ends. Run preparation writes into temporary project folders, and helpers build options
 * and loaded models with only the fields each check reads.
 */
#include "training/AutoTrainingRun.h"
#include "training/TrainingScripts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// Training options with only the band-pass fields set.
TrainingOptions band(bool enabled, int low, int high)
{
    TrainingOptions options;
    options.bandEnabled = enabled;
    options.lowHz = low;
    options.highHz = high;
    return options;
}

// A loaded model with non-empty clip bytes, the given bandpass metadata and its filter flag; a
// default LoadedModel instead reads as no model.
LoadedModel modelWithBand(const QJsonObject &bandpass, bool filterOn)
{
    LoadedModel model;
    model.clipModel = "bytes";
    model.metadata.insert("bandpass", bandpass);
    model.filter.enabled = filterOn;
    return model;
}

// The argument is low-high or off. An enabled band with low at or above high is invalid, and a
// disabled one is not, even then.
TEST(AutoTrainingRun, BandArgumentAndValidity)
{
    EXPECT_EQ(bandArgument(band(true, 200, 5000)), "200-5000");
    EXPECT_EQ(bandArgument(band(false, 200, 5000)), "off");
    EXPECT_FALSE(isInvalidBand(band(true, 200, 5000)));
    EXPECT_TRUE(isInvalidBand(band(true, 5000, 5000)));
    EXPECT_TRUE(isInvalidBand(band(true, 6000, 5000)));
    EXPECT_FALSE(isInvalidBand(band(false, 6000, 5000)));
}

// The line compares the next TRAIN band with the loaded model's. No model, or an hz list of one
// value read as unknown, asks for TRAIN, and so does a different band. An invalid band replaces
// the whole line.
TEST(AutoTrainingRun, BandStatus)
{
    const QJsonObject pair{{"enabled", true}, {"hz", QJsonArray{200, 5000}}};
    const QJsonObject single{{"enabled", true}, {"hz", QJsonArray{200}}};
    struct Case {
        TrainingOptions options;
        LoadedModel model;
        const char *text;
    };
    const Case cases[] = {
        {band(true, 200, 5000), LoadedModel(), "Next TRAIN: 200-5000 | Loaded model: no model | TRAIN required to "
                                               "change the model filter."},
        {band(true, 200, 5000), modelWithBand(pair, true), "Next TRAIN: 200-5000 | Loaded model: 200-5000"},
        {band(true, 300, 5000), modelWithBand(pair, true),
         "Next TRAIN: 300-5000 | Loaded model: 200-5000 | TRAIN required to change the model filter."},
        {band(false, 200, 5000), modelWithBand(QJsonObject{{"enabled", false}}, false),
         "Next TRAIN: off | Loaded model: off"},
        {band(true, 200, 5000), modelWithBand(single, true),
         "Next TRAIN: 200-5000 | Loaded model: unknown | TRAIN required to change the model filter."},
        {band(true, 5000, 5000), modelWithBand(pair, true), "Invalid band: low cut must be less than high cut."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bandStatusText(c.options, c.model), QString::fromUtf8(c.text));
}

// A saved project whose three working directories exist under `root`.
Project projectIn(const QTemporaryDir &root)
{
    Project project;
    // Each of the three keys points to an existing folder of the same name under root.
    for (const char *key : {"temporary", "cache", "checkpoints"}) {
        QDir().mkpath(root.filePath(key));
        project.paths.insert(key, root.filePath(key));
    }
    return project;
}

TEST(AutoTrainingRun, PreparesAFreshRunFolder)
{
    QTemporaryDir root;
    const Project project = projectIn(root);
    const QByteArray script = autoTrainerScript();
    // The bundled trainer script begins with its docstring.
    ASSERT_TRUE(script.startsWith("\"\"\"The automatic Sonavex trainer"));
    // Spaces around the interpreter path are trimmed. The run folder is checkpoints/simple_v1/
    // plus a lower-case hex UUID, and train.py in it holds the script byte for byte.
    const AutoRunPreparation first = prepareAutoRun("  /usr/bin/python3 ", project, script);
    ASSERT_TRUE(first.ok()) << first.warning.toStdString();
    EXPECT_EQ(first.interpreter, "/usr/bin/python3");
    const QRegularExpression runName("^" + QRegularExpression::escape(root.filePath("checkpoints")) +
                                     "/simple_v1/[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
    EXPECT_TRUE(runName.match(first.runDirectory).hasMatch()) << first.runDirectory.toStdString();
    QFile written(first.runDirectory + "/train.py");
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), script);
    // Only createModelDirectory makes the model folder; preparation does not.
    EXPECT_FALSE(QFileInfo::exists(first.runDirectory + "/model"));
    ASSERT_TRUE(createModelDirectory(first.runDirectory));
    EXPECT_TRUE(QFileInfo(first.runDirectory + "/model").isDir());

    // A second preparation gets a new UUID folder beside the first.
    const AutoRunPreparation second = prepareAutoRun("/usr/bin/python3", project, script);
    ASSERT_TRUE(second.ok());
    EXPECT_NE(second.runDirectory, first.runDirectory);
}

// Each refused start leaves no simple_v1 folder. The interpreter must be an existing path, so a
// bare python3 is refused, and each of the three project folders is checked.
TEST(AutoTrainingRun, RefusedStarts)
{
    QTemporaryDir root;
    const Project good = projectIn(root);
    struct Case {
        const char *name;
        QString python;
        QString brokenKey; // a directory path key pointed at a missing folder
        QString warning;
    };
    const QString missing = root.filePath("missing");
    const Case cases[] = {
        {"no interpreter", root.filePath("nopython"), QString(), "Python executable not found: " + root.filePath("nopython")},
        {"relative interpreter", "python3", QString(), "Python executable not found: python3"},
        {"temporary missing", "/usr/bin/python3", "temporary", "Missing/unwritable project directory: " + missing},
        {"cache missing", "/usr/bin/python3", "cache", "Missing/unwritable project directory: " + missing},
        {"checkpoints missing", "/usr/bin/python3", "checkpoints", "Missing/unwritable project directory: " + missing},
    };
    // The folder cases use /usr/bin/python3, so it must exist for the folder check to be what
    // refuses.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Project project = good;
        if (!c.brokenKey.isEmpty())
            project.paths.insert(c.brokenKey, missing);
        const AutoRunPreparation run = prepareAutoRun(c.python, project, "script");
        EXPECT_EQ(run.warning, c.warning);
        EXPECT_FALSE(QFileInfo::exists(root.filePath("checkpoints/simple_v1")));
    }

    // A file where the run folder's parent belongs: the run cannot be created.
    Project blocked = good;
    const QString checkpoints = root.filePath("blocked");
    QDir().mkpath(checkpoints);
    // A plain file named simple_v1 takes the place of the folder runs go into, and the warning
    // begins with the run path it tried.
    QFile(checkpoints + "/simple_v1").open(QIODevice::WriteOnly);
    blocked.paths.insert("checkpoints", checkpoints);
    const AutoRunPreparation run = prepareAutoRun("/usr/bin/python3", blocked, "script");
    EXPECT_TRUE(run.warning.startsWith("Cannot create run: " + checkpoints + "/simple_v1/")) << run.warning.toStdString();
}

// Accuracy shows as a percent with one decimal: 0.8126 gives 81.26, shown as 81.3%, and 1.0 gives
// 100.0%.
TEST(AutoTrainingRun, SuccessSummary)
{
    LoadedModel model;
    model.metadata.insert("validation_accuracy", 0.8126);
    EXPECT_EQ(successSummary(model),
              "Training complete | validation 81.3% | model loaded and ready in Live Test. TEST untouched.");
    model.metadata.insert("validation_accuracy", 1.0);
    EXPECT_EQ(successSummary(model),
              "Training complete | validation 100.0% | model loaded and ready in Live Test. TEST untouched.");
}

// Only the exact tag, after trimming spaces, becomes the sentence; a tag with more characters, or
// any other line, passes through unchanged.
TEST(AutoTrainingRun, PassTagReadsAsASentenceInTheLog)
{
    EXPECT_EQ(autoLogLine("SNX_AUTO_PASS"), "Trainer finished: all checks passed.");
    EXPECT_EQ(autoLogLine(" SNX_AUTO_PASS "), "Trainer finished: all checks passed.");
    EXPECT_EQ(autoLogLine("SNX_AUTO_PASS!"), "SNX_AUTO_PASS!");
    EXPECT_EQ(autoLogLine("Epoch 1/2"), "Epoch 1/2");
}

// Both CUDA lines carry TrainerError and CUDA requested but unavailable, one with a module prefix
// and one with text after. The summary gains the hint to switch Device only when that flag is
// true.
TEST(AutoTrainingRun, MissingCudaBecomesOneLineOnHowToSwitch)
{
    const QString failed = "Training failed. See log; previous model retained.";
    const struct {
        const char *line;
        bool cuda;
    } lines[] = {{"__main__.TrainerError: CUDA requested but unavailable", true},
                 {"TrainerError: CUDA requested but unavailable; no CPU fallback.", true},
                 {"TrainerError: validation: record every class in independent sessions", false},
                 {"Epoch 1/40 | validation 50.0% | loss 1.00000", false}};
    for (const auto &l : lines)
        EXPECT_EQ(isCudaUnavailableLine(l.line), l.cuda) << l.line;
    EXPECT_EQ(failureSummary(failed, false), failed);
    EXPECT_EQ(failureSummary(failed, true),
              failed + "\nCUDA is not available on this computer: set Device to CPU and press TRAIN again.");
}

// The first validation session's counts add a line giving correct accepts out of commands at 95%
// and wrong accepts. 0 of 9 accepted adds a warning, and 8 of 9 does not.
TEST(AutoTrainingRun, SuccessSummaryShowsAcceptanceAndWarnsForAModelThatAcceptsFewCommands)
{
    LoadedModel model;
    model.metadata.insert("validation_accuracy", 1.0);
    model.trainingReport.insert("validation_sessions",
                                QJsonArray{QJsonObject{{"commands", 9}, {"correct_accepted", 0}, {"wrong_accepts", 0}}});
    EXPECT_EQ(successSummary(model),
              "Training complete | validation 100.0% | model loaded and ready in Live Test. TEST untouched.\n"
              "Validation commands accepted-correct 0 / 9 at 95%, wrong accepts 0.\n"
              "Warning: this model accepts only 0 of its 9 validation commands at the 95% threshold, so live it will "
              "refuse most commands. Record more sessions per class, then TRAIN again.");
    model.trainingReport.insert("validation_sessions",
                                QJsonArray{QJsonObject{{"commands", 9}, {"correct_accepted", 8}, {"wrong_accepts", 1}}});
    EXPECT_EQ(successSummary(model),
              "Training complete | validation 100.0% | model loaded and ready in Live Test. TEST untouched.\n"
              "Validation commands accepted-correct 8 / 9 at 95%, wrong accepts 1.");
}

} // namespace
