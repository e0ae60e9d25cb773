/*
 * Tests installModel, which turns clip-model bytes plus model.json bytes into a LoadedModel and
 * gives its classes to a snx::Recognizer, and tests the summary and band-text helpers that
 * describe the result. Packages come from the fixture and are then corrupted one field at a time.
 * Each corruption keeps all earlier checks passing, so the test can pin the exact message of the
 * first check that fails. Each refusal test first installs a two-class model, to show that a
 * refused load leaves the recognizer's previous classes in place.
 */
#include "ModelPackageFixture.h"
#include "engine/snx.h"
#include "models/LoadedModel.h"
#include "models/ModelLoading.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

const QStringList kNames{"GO", "HALT", "NOISE"};
const QStringList kTypes{"command", "command", "background"};

// Turns installModel's std::runtime_error into its message so cases can compare strings. A load
// that succeeds returns "loaded", which never equals an expected error and so shows up as a
// failure. Exceptions of other types are not caught and abort the test.
std::string loadError(snx::Recognizer &recognizer, const QByteArray &clip, const QByteArray &metadata)
{
    try {
        installModel(recognizer, clip, metadata, "test");
    } catch (const std::runtime_error &error) {
        return error.what();
    }
    return "loaded";
}

TEST(ModelLoading, InstallsPackageAndKeepsItsState)
{
    const fixture::Package p = fixture::package(fixture::classRecords(kNames, kTypes), 7);
    snx::Recognizer recognizer;
    const LoadedModel model = installModel(recognizer, p.clipModel, p.metadataBytes(), "run A");
    EXPECT_TRUE(model.isLoaded());
    EXPECT_EQ(model.classCount, 3);
    // The expected weight count is a fixed part plus 33 values per class: 3 classes give 32872 +
    // 99 = 32971.
    EXPECT_EQ(model.weights.size(), 32872u + 33u * 3u);
    EXPECT_FALSE(model.filter.enabled);
    EXPECT_EQ(model.sourceLabel, "run A");
    // The records read back must equal those parsed straight from the metadata JSON, and the hash
    // must equal the fixture's own hex SHA-256 of the same bytes.
    EXPECT_EQ(model.classRecords(), classRecordsFromJson(p.metadata.value("class_records").toArray()));
    EXPECT_EQ(model.clipModelSha256(), fixture::sha256Hex(p.clipModel));
    ASSERT_EQ(recognizer.classCount(), 3);
    EXPECT_EQ(recognizer.classRecords()[2].name, "NOISE");
    EXPECT_EQ(recognizer.classRecords()[2].type, snx::ClassType::Background);
}

struct Corruption {
    const char *name;
    std::function<void(fixture::Package &)> apply;
    const char *message;
};

void setMetadata(fixture::Package &p, const char *key, const QJsonValue &value)
{
    p.metadata[key] = value;
}

QJsonArray records(const fixture::Package &p)
{
    return p.metadata.value("class_records").toArray();
}

// QJsonArray and QJsonObject hold copies, so the record is edited, stored back into the array, and
// the array is stored back into the metadata. Changing only the result of toObject() would alter
// nothing.
void setRecordField(fixture::Package &p, int index, const char *key, const QJsonValue &value)
{
    QJsonArray array = records(p);
    QJsonObject record = array[index].toObject();
    record[key] = value;
    array[index] = record;
    p.metadata["class_records"] = array;
}

// Changes the clip-model bytes and names the new bytes in model.json, so only later checks can fail.
void replaceClipModel(fixture::Package &p, const QByteArray &bytes)
{
    p.clipModel = bytes;
    p.metadata["weights_sha256"] = fixture::sha256Hex(bytes);
}

// Cases that edit the raw clip bytes or a single metadata field fail the first, combined
// metadata/SHA check. An empty blob fails there even after rehashing, and so does an upper-case
// hex hash, so the hash comparison is case-sensitive. The later groups keep that check passing, so
// each one reaches the class-record, class-count, weight-length or clip-header check.
const Corruption kCorruptions[] = {
    {"one modified byte", [](fixture::Package &p) { p.clipModel[100] = char(p.clipModel[100] ^ 0x01); },
     "Invalid model metadata or SHA256"},
    {"empty clip model", [](fixture::Package &p) { replaceClipModel(p, QByteArray()); },
     "Invalid model metadata or SHA256"},
    {"records and classes differ in size",
     [](fixture::Package &p) { setMetadata(p, "classes", QJsonArray{"GO", "HALT"}); },
     "Invalid model metadata or SHA256"},
    {"one class only",
     [](fixture::Package &p) {
         setMetadata(p, "classes", QJsonArray{"GO"});
         setMetadata(p, "class_records", QJsonArray{records(p)[0]});
     },
     "Invalid model metadata or SHA256"},
    {"sample rate", [](fixture::Package &p) { setMetadata(p, "sample_rate", 48000); },
     "Invalid model metadata or SHA256"},
    {"input samples", [](fixture::Package &p) { setMetadata(p, "input_samples", 31999); },
     "Invalid model metadata or SHA256"},
    {"upper-case weights SHA",
     [](fixture::Package &p) { setMetadata(p, "weights_sha256", fixture::sha256Hex(p.clipModel).toUpper()); },
     "Invalid model metadata or SHA256"},
    {"reordered class records",
     [](fixture::Package &p) {
         // Swapping the first two records while classes keeps its order makes the records disagree
         // with the class order.
         QJsonArray array = records(p);
         const QJsonValue first = array[0];
         array[0] = array[1];
         array[1] = first;
         p.metadata["class_records"] = array;
     },
     "Invalid class records"},
    {"empty id", [](fixture::Package &p) { setRecordField(p, 1, "id", ""); }, "Invalid class records"},
    {"repeated id", [](fixture::Package &p) { setRecordField(p, 2, "id", records(p)[0].toObject()["id"]); },
     "Invalid class records"},
    {"empty name",
     [](fixture::Package &p) {
         setRecordField(p, 1, "name", "");
         // classes is edited to match the emptied name, so the failure lands in the class-record
         // check.
         setMetadata(p, "classes", QJsonArray{"GO", "", "NOISE"});
     },
     "Invalid class records"},
    {"type in capitals", [](fixture::Package &p) { setRecordField(p, 0, "type", "Command"); },
     "Invalid class records"},
    {"weights for four classes",
     [](fixture::Package &p) { replaceClipModel(p, fixture::clipModel(4, 3)); }, "Class count mismatch"},
    {"trailing byte", [](fixture::Package &p) { replaceClipModel(p, p.clipModel + QByteArray(1, '\0')); },
     "Invalid weight length"},
    {"unknown magic",
     [](fixture::Package &p) {
         QByteArray bytes = p.clipModel;
         // Overwrites the first eight bytes with a different tag and then rehashes, so only the
         // clip-header check can reject it.
         bytes.replace(0, 8, "KOVACLP9");
         replaceClipModel(p, bytes);
     },
     "Invalid clip model"},
};

class ModelLoadingRefusal : public ::testing::TestWithParam<Corruption> {};

TEST_P(ModelLoadingRefusal, ShowsTheFirstFailingCheckAndKeepsThePreviousModel)
{
    snx::Recognizer recognizer;
    const fixture::Package previous = fixture::package(fixture::classRecords({"A", "B"}), 1);
    // The earlier model has classes A and B, so after the refused three-class load the asserts can
    // tell which model the recognizer still holds.
    installModel(recognizer, previous.clipModel, previous.metadataBytes(), "previous");

    fixture::Package p = fixture::package(fixture::classRecords(kNames, kTypes), 2);
    GetParam().apply(p);
    EXPECT_EQ(loadError(recognizer, p.clipModel, p.metadataBytes()), GetParam().message);
    ASSERT_EQ(recognizer.classCount(), 2);
    EXPECT_EQ(recognizer.classRecords()[1].name, "B");
}

INSTANTIATE_TEST_SUITE_P(Packages, ModelLoadingRefusal, ::testing::ValuesIn(kCorruptions),
                         [](const auto &info) {
                             // gtest parameter names may hold only letters, digits and
                             // underscores, so every other character becomes '_'. For example,
                             // "upper-case weights SHA" becomes upper_case_weights_SHA.
                             std::string name = info.param.name;
                             for (char &c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST(ModelLoading, MetadataThatIsNotJsonIsRefused)
{
    const fixture::Package p = fixture::package(fixture::classRecords(kNames), 3);
    snx::Recognizer recognizer;
    // Truncated JSON gets the same message as a bad hash. With no earlier install, the recognizer
    // stays without a model.
    EXPECT_EQ(loadError(recognizer, p.clipModel, "{\"classes\": "), "Invalid model metadata or SHA256");
    EXPECT_FALSE(recognizer.hasModel());
}

struct SummaryCase {
    bool bandPass;
    QJsonValue hz;
    double validation;
    const char *expected;
};

TEST(ModelSummary, NamesSourceClassesValidationAndBand)
{
    // Validation prints as a percent with one decimal (0.12345 gives 12.3%), and band edges print
    // without trailing zeros (300.5, 200). A band-pass that is on but lacks a two-element hz array
    // reads as unknown.
    const SummaryCase cases[] = {
        {false, QJsonValue(), 0.875, "run | 3 classes | validation 87.5% | band-pass OFF"},
        {true, QJsonArray{200, 5000}, 1.0, "run | 3 classes | validation 100.0% | band-pass ON: 200-5000 Hz"},
        {true, QJsonArray{300.5, 4000}, 0.12345, "run | 3 classes | validation 12.3% | band-pass ON: 300.5-4000 Hz"},
        {true, QJsonValue(), 0.5, "run | 3 classes | validation 50.0% | band-pass ON: unknown"},
        {true, QJsonArray{200}, 0.5, "run | 3 classes | validation 50.0% | band-pass ON: unknown"},
    };
    for (const SummaryCase &c : cases) {
        fixture::Package p = fixture::package(fixture::classRecords(kNames), 4, c.validation, c.bandPass);
        // The fixture's bandpass object is copied, its hz is replaced (null in the unknown cases),
        // and the object is written back.
        QJsonObject band = p.metadata["bandpass"].toObject();
        band["hz"] = c.hz;
        p.metadata["bandpass"] = band;
        snx::Recognizer recognizer;
        const LoadedModel model = installModel(recognizer, p.clipModel, p.metadataBytes(), "run");
        EXPECT_EQ(modelSummary(model), c.expected);
    }
}

TEST(ModelSummary, ShowsValidationAcceptanceWhenTheTrainingReportRecordsIt)
{
    const fixture::Package p = fixture::package(fixture::classRecords(kNames), 4, 1.0, false);
    snx::Recognizer recognizer;
    LoadedModel model = installModel(recognizer, p.clipModel, p.metadataBytes(), "run");
    // Adding a validation_sessions entry after loading makes modelSummary append a second line
    // with that session's counts.
    model.trainingReport.insert("validation_sessions",
                                QJsonArray{QJsonObject{{"commands", 9}, {"correct_accepted", 0}, {"wrong_accepts", 1}}});
    EXPECT_EQ(modelSummary(model), "run | 3 classes | validation 100.0% | band-pass OFF\n"
                                   "Validation commands accepted-correct 0 / 9 at 95%, wrong accepts 1");
}

TEST(ModelSummary, BandTextIsOffWithoutFilterEvenWhenMetadataNamesABand)
{
    fixture::Package p = fixture::package(fixture::classRecords(kNames), 4, 0.9, false);
    p.metadata["bandpass"] = QJsonObject{{"hz", QJsonArray{200, 5000}}};
    snx::Recognizer recognizer;
    const LoadedModel model = installModel(recognizer, p.clipModel, p.metadataBytes(), "run");
    // The band text follows the loaded filter, which is off because the package was built with
    // band-pass false. metadataBandPair still reads the hz pair from the metadata.
    EXPECT_EQ(modelBandText(model), "off");
    EXPECT_EQ(metadataBandPair(model.metadata), "200-5000");
}

} // namespace
