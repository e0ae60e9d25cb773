/*
 * Tests for ModelHolder, which loads a model package from bytes or from a folder. A package is the
 * clip model, model.json metadata, and an optional report.json and checkpoint. Failures are
 * reported through loadFailed and logLine. For a project, it picks the newest compatible trained
 * run under checkpoints/simple_v1, else the built-in package when the vocabulary matches, else
 * clears the model. The fixture builds a holder over a small three-class built-in package, records
 * every loadFailed reason and every projectModelSelected source, and writes packages into a
 * temporary directory.
 */
#include "ModelPackageFixture.h"
#include "models/ModelFiles.h"
#include "models/ModelHolder.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utime.h>

namespace {

const QString kUnavailable = "Training report unavailable or inconsistent; only verified model data and metadata "
                             "are shown.";
const QString kVerified = "Report SHA256 verified against model metadata.";
const QString kLegacy = "Legacy report from the same model folder; labels and validation accuracy match, but no "
                        "report checksum was stored.";

// A stand-in for the built-in model: two commands and a background class.
const fixture::Package &builtinPackage()
{
    // Built once and shared, so builtin() and the tests comparing against builtinPackage() see the
    // same bytes.
    static const fixture::Package p =
        fixture::package(fixture::classRecords({"ALFA", "BRAVO", "QUIET"}, {"command", "command", "background"}), 99);
    return p;
}

PackageBytes builtin()
{
    return {builtinPackage().clipModel, builtinPackage().metadataBytes()};
}

class ModelHolderTest : public ::testing::Test
{
protected:
    // Declared before the spy, which watches it, so it is constructed first.
    ModelHolder holder{builtin()};
    QSignalSpy failures{&holder, &ModelHolder::loadFailed};
    QVector<ProjectModelSource> sources;
    QTemporaryDir dir;
    QJsonArray vocabulary = fixture::classRecords({"GO", "HALT", "NOISE"}, {"command", "command", "background"});

    QStringList reasons() const
    {
        QStringList texts;
        // The first argument of each loadFailed emission is its reason text.
        for (const QList<QVariant> &failure : failures)
            texts << failure[0].toString();
        return texts;
    }

    QString folder(const QString &name) const { return dir.path() + "/" + name; }

    void SetUp() override
    {
        // Connected for every test, so each selectProjectModel call appends its source and tests
        // can check the exact sequence.
        QObject::connect(&holder, &ModelHolder::projectModelSelected,
                         [this](ProjectModelSource source) { sources.append(source); });
    }

    // A run folder <checkpoints>/simple_v1/<run>/model whose run folder has the given age.
    QString writeRun(const QString &run, const fixture::Package &p, int ageSeconds, bool withCheckpoint = true)
    {
        const QString runFolder = folder("checkpoints/simple_v1/" + run);
        EXPECT_TRUE(fixture::writePackage(runFolder + "/model", p, withCheckpoint));
        // The run folder's modification time is set to ageSeconds in the past, which lets the
        // discovery tests control which run counts as newest.
        const time_t when = QDateTime::currentDateTime().addSecs(-ageSeconds).toSecsSinceEpoch();
        const utimbuf times{when, when};
        // utime returns 0 on success.
        EXPECT_EQ(utime(QFile::encodeName(runFolder).constData(), &times), 0);
        return runFolder + "/model";
    }

    ProjectModelQuery project(const QJsonArray &classes) const
    {
        // An absolute project file, an absolute checkpoints folder and the given vocabulary.
        return {folder("p.snx.json"), folder("checkpoints"), classRecordsFromJson(classes)};
    }
};

TEST_F(ModelHolderTest, UnreadablePackageFilesAreNamedInTheLog)
{
    QSignalSpy log(&holder, &ModelHolder::logLine);
    const QString missing = folder("absent/model");
    // A missing folder logs one line for each unreadable file, model.json and kova_clip_model.bin,
    // but emits loadFailed only once with the generic reason.
    EXPECT_FALSE(holder.loadModelFolder(missing, false));
    EXPECT_EQ(reasons(), QStringList{"Invalid model metadata or SHA256"});
    ASSERT_EQ(log.count(), 2);
    EXPECT_TRUE(log[0][0].toString().startsWith("Model not loaded: " + missing + "/model.json: "));
    EXPECT_TRUE(log[1][0].toString().startsWith("Model not loaded: " + missing + "/kova_clip_model.bin: "));

    const fixture::Package p = fixture::package(vocabulary, 1);
    ASSERT_TRUE(fixture::writePackage(folder("big/model"), p));
    QFile metadata(folder("big/model/model.json"));
    // One byte over kMaxBytes. Only the metadata file is named, because the clip model still
    // reads.
    ASSERT_TRUE(metadata.resize(modelfiles::kMaxBytes + 1));
    log.clear();
    EXPECT_FALSE(holder.loadModelFolder(folder("big/model"), false));
    ASSERT_EQ(log.count(), 1);
    EXPECT_EQ(log[0][0].toString(),
              "Model not loaded: " + folder("big/model/model.json") + ": larger than 16777216 bytes");
}

TEST_F(ModelHolderTest, FailedLoadReportsTheReasonAndKeepsThePreviousModel)
{
    const fixture::Package good = fixture::package(vocabulary, 1);
    ASSERT_TRUE(holder.loadModel(good.clipModel, good.metadataBytes(), "first"));
    QSignalSpy changed(&holder, &ModelHolder::modelChanged);

    fixture::Package bad = fixture::package(vocabulary, 2);
    // Changing one byte of the clip model breaks its SHA256 against the metadata.
    bad.clipModel[40] = char(bad.clipModel[40] + 1);
    EXPECT_FALSE(holder.loadModel(bad.clipModel, bad.metadataBytes(), "second"));
    ASSERT_EQ(failures.count(), 1);
    EXPECT_EQ(failures[0][0].toString(), "Invalid model metadata or SHA256");
    // The failed load leaves the earlier model, its bytes and its summary in place, and emits no
    // modelChanged.
    EXPECT_EQ(holder.model().sourceLabel, "first");
    EXPECT_EQ(holder.model().clipModel, good.clipModel);
    EXPECT_EQ(holder.summary(), "first | 3 classes | validation 87.5% | band-pass OFF");
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(ModelHolderTest, LoadStoresStateAndAnnouncesSummary)
{
    QSignalSpy loaded(&holder, &ModelHolder::modelLoaded);
    QSignalSpy summary(&holder, &ModelHolder::summaryChanged);
    // The validation value and band-pass setting given to the fixture show up in the summary as
    // 50.0% and ON: 200-5000 Hz.
    const fixture::Package p = fixture::package(vocabulary, 1, 0.5, true);
    ASSERT_TRUE(holder.loadModel(p.clipModel, p.metadataBytes(), "mine"));
    EXPECT_EQ(loaded.count(), 1);
    ASSERT_EQ(summary.count(), 1);
    EXPECT_EQ(summary[0][0].toString(), "mine | 3 classes | validation 50.0% | band-pass ON: 200-5000 Hz");
    // Loading from bytes has no report, so the note says history was not supplied and the report
    // stays empty.
    EXPECT_EQ(holder.model().reportNote, "Training history not supplied with this model.");
    EXPECT_TRUE(holder.model().trainingReport.isEmpty());
    EXPECT_TRUE(holder.model().filter.enabled);
    EXPECT_EQ(holder.model().metadataBytes, p.metadataBytes());
}

TEST_F(ModelHolderTest, FolderWithVerifiedReportKeepsIt)
{
    const fixture::Package p = fixture::package(vocabulary, 1);
    ASSERT_TRUE(fixture::writePackage(folder("pkg"), p));
    // The second argument asks for a complete package. A verified report is then kept and noted as
    // verified.
    ASSERT_TRUE(holder.loadModelFolder(folder("pkg"), true));
    EXPECT_EQ(holder.model().sourceLabel, folder("pkg"));
    EXPECT_EQ(holder.model().reportNote, kVerified);
    EXPECT_EQ(holder.model().trainingReport, p.report);
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(ModelHolderTest, EditedReportStillLoadsWithoutTheReport)
{
    const fixture::Package p = fixture::package(vocabulary, 1);
    ASSERT_TRUE(fixture::writePackage(folder("pkg"), p));
    QJsonObject edited = p.report;
    edited["best_epoch"] = 2;
    // Editing best_epoch makes report.json no longer match the checksum stored in the metadata.
    ASSERT_TRUE(fixture::writeFile(folder("pkg/report.json"), fixture::jsonBytes(edited)));

    // When a complete package is required, the mismatch refuses the folder without any loadFailed.
    // A plain load accepts the model and drops the report with the unavailable note.
    EXPECT_FALSE(holder.loadModelFolder(folder("pkg"), true));
    EXPECT_FALSE(holder.hasModel());
    EXPECT_TRUE(failures.isEmpty());

    ASSERT_TRUE(holder.loadModelFolder(folder("pkg"), false));
    EXPECT_EQ(holder.model().reportNote, kUnavailable);
    EXPECT_TRUE(holder.model().trainingReport.isEmpty());
}

TEST_F(ModelHolderTest, ReportWithoutChecksumIsALegacyReportWhenConsistent)
{
    fixture::Package p = fixture::package(vocabulary, 1);
    ASSERT_TRUE(fixture::writePackage(folder("pkg"), p));
    QJsonObject metadata = QJsonDocument::fromJson(p.metadataBytes()).object();
    // Without report_sha256, a report that still matches labels and validation accuracy is kept as
    // a legacy report.
    metadata.remove("report_sha256");
    ASSERT_TRUE(fixture::writeFile(folder("pkg/model.json"), fixture::jsonBytes(metadata)));

    ASSERT_TRUE(holder.loadModelFolder(folder("pkg"), false));
    EXPECT_EQ(holder.model().reportNote, kLegacy);
    EXPECT_EQ(holder.model().trainingReport, p.report);
}

TEST_F(ModelHolderTest, InconsistentReportIsDroppedEvenWhenVerified)
{
    fixture::Package p = fixture::package(vocabulary, 1);
    // A report validation accuracy 2e-8 away from the metadata counts as inconsistent, while 5e-9
    // away still matches, so the tolerance lies between the two.
    p.report["validation_accuracy"] = 0.875 + 2e-8;
    ASSERT_TRUE(fixture::writePackage(folder("pkg"), p));
    // Even when a complete package is required, the inconsistent report refuses the folder.
    EXPECT_FALSE(holder.loadModelFolder(folder("pkg"), true));
    ASSERT_TRUE(holder.loadModelFolder(folder("pkg"), false));
    EXPECT_EQ(holder.model().reportNote, kUnavailable);

    p.report["validation_accuracy"] = 0.875 + 5e-9;
    ASSERT_TRUE(fixture::writePackage(folder("pkg2"), p));
    ASSERT_TRUE(holder.loadModelFolder(folder("pkg2"), true));
    EXPECT_EQ(holder.model().reportNote, kVerified);
}

TEST_F(ModelHolderTest, RequireCompleteRefusesIncompletePackagesSilently)
{
    struct Case {
        const char *name;
        std::function<void(const QString &)> damage;
    };
    // Each case breaks a single piece of an otherwise good package. When a complete package is
    // required, every one is refused without loadFailed, and the holder stays empty.
    const Case cases[] = {
        {"no checkpoint", [](const QString &f) { QFile::remove(f + "/best_model.pt"); }},
        {"empty checkpoint", [](const QString &f) { fixture::writeFile(f + "/best_model.pt", QByteArray()); }},
        {"no clip model", [](const QString &f) { QFile::remove(f + "/kova_clip_model.bin"); }},
        {"no report", [](const QString &f) { QFile::remove(f + "/report.json"); }},
    };
    const fixture::Package p = fixture::package(vocabulary, 1);
    for (const Case &c : cases) {
        const QString f = folder(c.name);
        ASSERT_TRUE(fixture::writePackage(f, p));
        c.damage(f);
        EXPECT_FALSE(holder.loadModelFolder(f, true)) << c.name;
    }
    EXPECT_FALSE(holder.hasModel());
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(ModelHolderTest, RequireCompleteWantsOneHistoryEntryPerEpoch)
{
    for (int epochs : {0, 2}) {
        fixture::Package p = fixture::package(vocabulary, 1, 0.875, false, 2);
        QJsonObject config = p.report["training_config"].toObject();
        // Neither 0 nor 3 configured epochs matches the report's history, so the complete load
        // fails while the plain load still succeeds.
        config["epochs"] = epochs == 0 ? 0 : 3;
        p.report["training_config"] = config;
        const QString f = folder(QString("epochs%1").arg(epochs));
        ASSERT_TRUE(fixture::writePackage(f, p));
        EXPECT_FALSE(holder.loadModelFolder(f, true));
        EXPECT_TRUE(holder.loadModelFolder(f, false));
    }
}

TEST_F(ModelHolderTest, FolderWithoutModelFilesWarnsWhenNotRequiredComplete)
{
    QDir().mkpath(folder("empty"));
    // An empty folder is not required to be complete here, so the refusal is reported through
    // loadFailed.
    EXPECT_FALSE(holder.loadModelFolder(folder("empty"), false));
    ASSERT_EQ(reasons(), QStringList{"Invalid model metadata or SHA256"});
}

TEST_F(ModelHolderTest, FilesAbove16MiBReadAsEmpty)
{
    const fixture::Package p = fixture::package(vocabulary, 1);
    ASSERT_TRUE(fixture::writePackage(folder("pkg"), p));
    QByteArray padded = p.metadataBytes();
    // Trailing spaces pad the metadata to exactly kMaxBytes, which is still read whole and parses
    // as JSON.
    padded.append(QByteArray(int(modelfiles::kMaxBytes) - padded.size(), ' '));
    ASSERT_TRUE(fixture::writeFile(folder("pkg/model.json"), padded));
    EXPECT_EQ(modelfiles::read(folder("pkg/model.json")).size(), modelfiles::kMaxBytes);
    ASSERT_TRUE(holder.loadModelFolder(folder("pkg"), false));

    // One more byte makes the read return empty, and the load fails with the generic reason.
    padded.append(' ');
    ASSERT_TRUE(fixture::writeFile(folder("pkg/model.json"), padded));
    EXPECT_TRUE(modelfiles::read(folder("pkg/model.json")).isEmpty());
    EXPECT_FALSE(holder.loadModelFolder(folder("pkg"), false));
    EXPECT_EQ(reasons(), QStringList{"Invalid model metadata or SHA256"});
}

TEST_F(ModelHolderTest, DiscoveryLoadsNewestCompatibleRun)
{
    writeRun("old", fixture::package(vocabulary, 1), 300);
    const QString newest = writeRun("new", fixture::package(vocabulary, 2), 100);
    // "other" is the newest run but has a different vocabulary, so it is skipped and "new" wins
    // over "old".
    writeRun("other", fixture::package(fixture::classRecords({"X", "Y"}), 3), 10);

    holder.selectProjectModel(project(vocabulary));
    EXPECT_EQ(holder.model().sourceLabel, newest);
    // One selection emits exactly one source.
    EXPECT_EQ(sources, QVector<ProjectModelSource>{ProjectModelSource::TrainedRun});
}

TEST_F(ModelHolderTest, DiscoverySkipsRunWithoutCheckpointForNextOlderRun)
{
    const QString older = writeRun("older", fixture::package(vocabulary, 1), 300);
    // The newer run has no checkpoint, so discovery passes over it silently to the older run.
    writeRun("newer", fixture::package(vocabulary, 2), 100, false);
    holder.selectProjectModel(project(vocabulary));
    EXPECT_EQ(holder.model().sourceLabel, older);
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(ModelHolderTest, DiscoveryGoesOnPastARunThatFailsToLoad)
{
    const QString older = writeRun("older", fixture::package(vocabulary, 1), 300);
    fixture::Package broken = fixture::package(vocabulary, 2);
    // Altering the metadata after the package was built makes this run fail to load. The failure
    // is reported, and discovery still goes on to the older run.
    broken.metadata["sample_rate"] = 8000;
    writeRun("newer", broken, 100);
    holder.selectProjectModel(project(vocabulary));
    EXPECT_EQ(holder.model().sourceLabel, older);
    EXPECT_EQ(reasons(), QStringList{"Invalid model metadata or SHA256"});
}

TEST_F(ModelHolderTest, ProjectWithoutCompatibleModelClearsTheModel)
{
    const fixture::Package p = fixture::package(vocabulary, 1);
    ASSERT_TRUE(holder.loadModel(p.clipModel, p.metadataBytes(), "held"));
    writeRun("other", fixture::package(fixture::classRecords({"X", "Y"}), 3), 10);
    QSignalSpy cleared(&holder, &ModelHolder::modelCleared);
    QSignalSpy summary(&holder, &ModelHolder::summaryChanged);
    QSignalSpy starting(&holder, &ModelHolder::projectModelSelectionStarting);

    // The held model is discarded, because the only run on disk has another vocabulary and the
    // project vocabulary is not the built-in one.
    holder.selectProjectModel(project(vocabulary));
    EXPECT_FALSE(holder.hasModel());
    EXPECT_TRUE(holder.model().metadata.isEmpty());
    EXPECT_TRUE(holder.model().sourceLabel.isEmpty());
    EXPECT_EQ(holder.summary(), "No compatible project model. Train first.");
    EXPECT_EQ(starting.count(), 1);
    ASSERT_EQ(cleared.count(), 1);
    // Only this case gives modelCleared the "Training required" reason, and each signal fires
    // once.
    EXPECT_EQ(cleared[0][0].toString(), "Training required");
    ASSERT_EQ(summary.count(), 1);
    EXPECT_EQ(sources, QVector<ProjectModelSource>{ProjectModelSource::NoCompatibleModel});
}

TEST_F(ModelHolderTest, ProjectWithoutFileOrWithRelativeCheckpointsHasNoModel)
{
    const fixture::Package p = fixture::package(vocabulary, 1);
    writeRun("run", p, 10);

    holder.loadModel(p.clipModel, p.metadataBytes(), "held");
    // An empty project path gives NoProjectFile, even though a compatible run exists.
    holder.selectProjectModel({QString(), folder("checkpoints"), classRecordsFromJson(vocabulary)});
    EXPECT_FALSE(holder.hasModel());
    EXPECT_EQ(holder.summary(), "No project model. Train first.");

    holder.loadModel(p.clipModel, p.metadataBytes(), "held");
    QSignalSpy cleared(&holder, &ModelHolder::modelCleared);
    // A relative checkpoints path gives InvalidCheckpoints, and modelCleared carries an empty
    // reason.
    holder.selectProjectModel({folder("p.snx.json"), "checkpoints", classRecordsFromJson(vocabulary)});
    EXPECT_FALSE(holder.hasModel());
    EXPECT_EQ(holder.summary(), "Invalid checkpoints path. Save project and train.");
    ASSERT_EQ(cleared.count(), 1);
    EXPECT_EQ(cleared[0][0].toString(), QString());
    EXPECT_EQ(sources, (QVector<ProjectModelSource>{ProjectModelSource::NoProjectFile,
                                                    ProjectModelSource::InvalidCheckpoints}));
}

TEST_F(ModelHolderTest, BuiltinVocabularyWithoutTrainedRunGetsTheBuiltinModel)
{
    const QJsonArray builtinRecords = builtinPackage().metadata["class_records"].toArray();
    // The holder's built-in records are the class records from the built-in package metadata.
    EXPECT_EQ(holder.builtinClassRecords(), classRecordsFromJson(builtinRecords));
    // A run exists but with another vocabulary, so the built-in model is the only match.
    writeRun("other", fixture::package(vocabulary, 1), 10);

    holder.selectProjectModel(project(builtinRecords));
    EXPECT_TRUE(holder.hasModel());
    EXPECT_EQ(holder.model().sourceLabel, "Supplied model");
    EXPECT_EQ(holder.model().clipModel, builtinPackage().clipModel);
    EXPECT_EQ(holder.summary(), "Supplied model | 3 classes | validation 87.5% | band-pass OFF");
    EXPECT_EQ(sources, QVector<ProjectModelSource>{ProjectModelSource::BuiltinModel});
}

TEST_F(ModelHolderTest, TrainedRunOfTheBuiltinVocabularyWinsOverTheBuiltinModel)
{
    const QJsonArray builtinRecords = builtinPackage().metadata["class_records"].toArray();
    // A trained run compatible with the built-in vocabulary is chosen ahead of the built-in
    // package.
    const QString run = writeRun("run", fixture::package(builtinRecords, 5), 10);
    holder.selectProjectModel(project(builtinRecords));
    EXPECT_EQ(holder.model().sourceLabel, run);
}

TEST_F(ModelHolderTest, BuiltinCommandLoadUsesItsLabel)
{
    // The label passed in becomes the source label at the start of the summary.
    ASSERT_TRUE(holder.loadBuiltinModel("Supplied KOVA model"));
    EXPECT_EQ(holder.summary(), "Supplied KOVA model | 3 classes | validation 87.5% | band-pass OFF");
}

} // namespace
