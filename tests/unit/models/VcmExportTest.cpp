/*
 * Tests the export of a loaded model to a .vcm file. It covers the suggested and final file names,
 * the refusals checked before export, the question asked when the model's filter band differs from
 * the project's, and the exported bytes. Models come from fixture packages installed through
 * installModel. A VcmExportProject holds the project path, an unsaved flag, the project's class
 * records and its band text ("off" or "low-high").
 */
#include "ModelPackageFixture.h"
#include "models/ModelLoading.h"
#include "models/VcmExport.h"
#include "models/PackageConversion.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

const char kVocabularyRefusal[] = "Save the project and train a model compatible with its current vocabulary first.";
const char kBandQuestion[] = "Loaded model uses a different band from the project. Export its original filter anyway?";

// Installs the package into a recognizer that is thrown away afterwards, keeping only the returned
// LoadedModel. "/runs/model" is the path recorded for the model.
LoadedModel loaded(const fixture::Package &p)
{
    snx::Recognizer recognizer;
    return installModel(recognizer, p.clipModel, p.metadataBytes(), "/runs/model");
}

} // namespace

// The suffix removal is case-sensitive, so "Kitchen.SNX.json" keeps ".SNX" and only ".json" is
// replaced. A name left empty, as with "/p/.snx.json", becomes VoiceCommandModel. An empty reports
// folder yields a bare file name.
TEST(VcmExport, SuggestedNameDropsATrailingSnxAndFallsBack)
{
    const struct {
        const char *project;
        const char *reports;
        const char *expected;
    } cases[] = {
        {"/p/Kitchen.snx.json", "/p/reports", "/p/reports/Kitchen.vcm"},
        {"/p/Kitchen.SNX.json", "/p/reports", "/p/reports/Kitchen.SNX.vcm"}, // the suffix is case-sensitive
        {"/p/Kitchen.json", "/p/reports", "/p/reports/Kitchen.vcm"},
        {"/p/a.b.snx.json", "/r", "/r/a.b.vcm"},
        {"/p/.snx.json", "/r", "/r/VoiceCommandModel.vcm"},
        {"", "", "VoiceCommandModel.vcm"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(suggestedVcmPath(c.project, c.reports).toStdString(), c.expected) << c.project;
}

// The ending is compared without regard to case and must include the dot. "modelvcm" therefore
// still gets ".vcm", and so does "model.vcm.bak", whose last extension is ".bak".
TEST(VcmExport, TargetGetsTheExtensionUnlessItEndsInVcmInAnyCase)
{
    const struct {
        const char *chosen;
        const char *expected;
    } cases[] = {
        {"/out/model", "/out/model.vcm"},
        {"/out/model.vcm", "/out/model.vcm"},
        {"/out/model.VCM", "/out/model.VCM"},
        {"/out/model.vcm.bak", "/out/model.vcm.bak.vcm"},
        {"/out/modelvcm", "/out/modelvcm.vcm"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(vcmTargetPath(c.chosen).toStdString(), c.expected);
}

// A missing model is reported before anything else, even with an empty project. An empty project
// path skips the vocabulary comparison entirely. An unsaved project is refused even when its
// classes match. Renaming ("HALT" to "halt"), swapping two classes or dropping one each count as a
// mismatch, so the comparison is exact, ordered and case-sensitive.
TEST(VcmExport, RefusalsInOrder)
{
    const QJsonArray records = fixture::classRecords({"GO", "HALT", "NOISE"}, {"command", "command", "background"});
    const LoadedModel model = loaded(fixture::package(records, 7));
    const QVector<ClassRecord> same = classRecordsFromJson(records);
    QVector<ClassRecord> renamed = same;
    renamed[1].name = "halt";
    QVector<ClassRecord> reordered = same;
    std::swap(reordered[0], reordered[1]);

    const struct {
        const char *what;
        LoadedModel model;
        VcmExportProject project;
        const char *refusal;
    } cases[] = {
        {"no model", LoadedModel(), {"/p/x.snx.json", false, same, "off"}, "Train or load a model first."},
        {"no model, no project", LoadedModel(), {}, "Train or load a model first."},
        {"no project skips the vocabulary", model, {"", true, renamed, "off"}, ""},
        {"saved and equal", model, {"/p/x.snx.json", false, same, "off"}, ""},
        {"unsaved although equal", model, {"/p/x.snx.json", true, same, "off"}, kVocabularyRefusal},
        {"other name", model, {"/p/x.snx.json", false, renamed, "off"}, kVocabularyRefusal},
        {"other order", model, {"/p/x.snx.json", false, reordered, "off"}, kVocabularyRefusal},
        {"fewer classes", model, {"/p/x.snx.json", false, same.mid(0, 2), "off"}, kVocabularyRefusal},
    };
    for (const auto &c : cases)
        EXPECT_EQ(vcmExportRefusal(c.model, c.project).toStdString(), c.refusal) << c.what;
}

// The project's band text is compared with the model's recorded band. "off" matches only a model
// without a band, and "200-5000" matches [200, 5000]. A model whose band lacks its Hz pair always
// asks, while an empty project path never asks.
TEST(VcmExport, BandQuestionWhenTheModelBandDiffersFromTheNextTrain)
{
    const QJsonArray records = fixture::classRecords({"GO", "NOISE"}, {"command", "background"});
    const LoadedModel off = loaded(fixture::package(records, 1));
    const LoadedModel on = loaded(fixture::package(records, 2, 0.9, true)); // bandpass.hz [200, 5000]
    fixture::Package noPair = fixture::package(records, 3, 0.9, true);
    // QJsonObject::operator[] on metadata yields a copy through toObject, so the band is edited
    // and then stored back to remove "hz".
    QJsonObject band = noPair.metadata["bandpass"].toObject();
    band.remove("hz");
    noPair.metadata["bandpass"] = band;
    const LoadedModel unknown = loaded(noPair);

    const struct {
        const char *what;
        const LoadedModel &model;
        VcmExportProject project;
        bool asks;
    } cases[] = {
        {"both off", off, {"/p/x.snx.json", false, {}, "off"}, false},
        {"model off, project on", off, {"/p/x.snx.json", false, {}, "200-5000"}, true},
        {"same band", on, {"/p/x.snx.json", false, {}, "200-5000"}, false},
        {"other band", on, {"/p/x.snx.json", false, {}, "300-5000"}, true},
        {"model on, project off", on, {"/p/x.snx.json", false, {}, "off"}, true},
        {"band pair missing", unknown, {"/p/x.snx.json", false, {}, "200-5000"}, true},
        {"no project", on, {"", false, {}, "off"}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(vcmBandQuestion(c.model, c.project).toStdString(), c.asks ? kBandQuestion : "") << c.what;
}

// The exported bytes must equal what convertPackage produces from the same clip model and
// metadata. They must start with the "VCMODEL2" magic and parse back with the same clip model and
// class types.
TEST(VcmExport, ExportedBytesAreThePackageConversion)
{
    const fixture::Package p = fixture::package(fixture::classRecords({"GO", "NOISE"}, {"command", "background"}), 5, 0.9, true);
    const LoadedModel model = loaded(p);
    const QByteArray vcm = exportedVcm(model);
    EXPECT_EQ(vcm.toStdString(), convertPackage(p.clipModel, p.metadataBytes()).vcm);
    EXPECT_TRUE(vcm.startsWith("VCMODEL2"));
    const snx::VcmModel parsed = snx::parseVcm(vcm.toStdString());
    EXPECT_EQ(parsed.clipModel, p.clipModel.toStdString());
    ASSERT_EQ(parsed.classes.size(), 2u);
    EXPECT_EQ(parsed.classes[1].type, snx::ClassType::Background);

    // Flipping the lowest bit of byte 100 of the copy's clip model must make exportedVcm throw
    // std::runtime_error rather than return bytes.
    LoadedModel damaged = model;
    damaged.clipModel[100] = char(damaged.clipModel[100] ^ 1);
    EXPECT_THROW(exportedVcm(damaged), std::runtime_error);
}
