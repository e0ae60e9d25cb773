/*
 * Tests how a loaded model's saved dataset metadata is compared with the current dataset folder. A
 * Dataset helper writes session_roles.json and per-sample JSON sidecars into a guided folder
 * inside a temporary directory. The tests check the byte layout of the per-sample row digest and
 * that the fingerprint does not depend on row order. They check the status text and retrain advice
 * for models that match, that differ and that have no fingerprint, the count of unseen
 * live-feedback samples, and each way verification fails. Only sidecar metadata is read, so no WAV
 * files are written.
 */
#include "training/DatasetModelStatus.h"

#include "common/Json.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtEndian>

namespace {

// These are the exact status texts expected from datasetModelStatus; when there is unseen
// feedback, a count sentence follows after a space.
const QString kMatch = "Active TRAIN and VALIDATION sample metadata match the training run.";
const QString kChanged = "TRAIN or VALIDATION sample metadata changed since training. Retrain to include these changes.";
const QString kNoFingerprint =
    "This model has no saved dataset fingerprint. Only new feedback IDs can be compared.";
const QString kCannotVerify =
    "Cannot verify the current dataset. Check the saved project paths, sample metadata and session roles.";

// The result has the length of a hex SHA-256 digest; checksum('a') gives 64 'a' characters, and
// the shorter "abc" fails verification in FailedChecks.
QString checksum(char fill)
{
    return QString(64, QLatin1Char(fill));
}

// A dataset folder with session roles and sidecars (no WAVs: the status reads only metadata).
class Dataset
{
public:
    // The guided folder exists from the start, because a missing guided folder on its own makes
    // verification fail.
    Dataset() { QDir().mkpath(guided()); }

    QString path() const { return m_dir.path(); }
    QString guided() const { return m_dir.filePath("guided"); }

    void setRoles(const QJsonObject &roles) { write(m_dir.filePath("session_roles.json"), {{"schema", 1}, {"roles", roles}}); }
    // Writes guided/<id>.json with class id "class-" plus the id ("a" gives "class-a") and source
    // guided_recording. Keys in extra overwrite these defaults, and calling it again with the same
    // id replaces the sidecar, which the tests use to exclude and restore samples.
    void addSample(const QString &id, const QString &session, const QJsonObject &extra = {})
    {
        QJsonObject sidecar{{"sample_id", id}, {"class_id", "class-" + id}, {"session_id", session},
                            {"pcm_sha256", checksum('a')}, {"source", "guided_recording"}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            sidecar.insert(it.key(), it.value());
        write(guided() + "/" + id + ".json", sidecar);
    }
    // Writes bytes unchanged, so malformed, empty or oversized sidecars can be tested.
    void writeRaw(const QString &name, const QByteArray &bytes)
    {
        QFile file(guided() + "/" + name);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }

private:
    static void write(const QString &path, const QJsonObject &object)
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(indentedJson(object));
    }
    // The whole dataset lives in this temporary directory and is removed with it.
    QTemporaryDir m_dir;
};

// The clip bytes are set so these models differ from a default LoadedModel(), for which the status
// text is empty; the tests vary only the metadata.
LoadedModel model(const QJsonObject &metadata)
{
    LoadedModel loaded;
    loaded.clipModel = "bytes";
    loaded.metadata = metadata;
    return loaded;
}

// The digest written out byte by byte: a 32-bit little-endian length before each UTF-8 field.
QByteArray expectedRowDigest(const QStringList &fields)
{
    // Each field adds 4 length bytes and then its UTF-8 bytes; "s1" becomes 02 00 00 00 followed
    // by 's' and '1'. The length keeps field boundaries apart, so "ab"+"c" and "a"+"bc" hash
    // differently.
    QByteArray bytes;
    for (const QString &field : fields) {
        const QByteArray utf8 = field.toUtf8();
        char length[4];
        qToLittleEndian<quint32>(quint32(utf8.size()), length);
        bytes += QByteArray(length, 4) + utf8;
    }
    // The row digest is the hex SHA-256 of these bytes.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

TEST(DatasetModelStatus, RowDigestAndFingerprint)
{
    const QByteArray row = sampleRowDigest("s1", "c\u00e9", "train", checksum('b'));
    EXPECT_EQ(row, expectedRowDigest({"s1", "c\u00e9", "train", checksum('b')}));
    const QByteArray other = sampleRowDigest("s2", "c", "validation", checksum('c'));
    // The fingerprint hashes the row digests sorted ascending and joined, which is why both
    // argument orders below give the same value.
    const QByteArray sorted = row < other ? row + other : other + row;
    const QString expected = QString::fromLatin1(QCryptographicHash::hash(sorted, QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(trainingFingerprint({row, other}), expected);
    EXPECT_EQ(trainingFingerprint({other, row}), expected);
}

// The fingerprint of the given samples of the fixture (all share checksum 'a').
QString fingerprintOf(const QList<QPair<QString, QString>> &samplesAndRoles)
{
    // Each pair is a sample id and the role of its session; the class id follows the Dataset
    // helper's "class-" rule.
    QList<QByteArray> rows;
    for (const auto &sample : samplesAndRoles)
        rows << sampleRowDigest(sample.first, "class-" + sample.first, sample.second, checksum('a'));
    return trainingFingerprint(rows);
}

TEST(DatasetModelStatus, ComparesWithTheModelFingerprint)
{
    Dataset dataset;
    // Sessions t, v and x map to train, validation and test. Only TRAIN and VALIDATION rows enter
    // the fingerprint, so the trained value leaves out c.
    dataset.setRoles({{"t", "train"}, {"v", "validation"}, {"x", "test"}});
    dataset.addSample("a", "t");
    dataset.addSample("b", "v");
    dataset.addSample("c", "x");
    const QString trained = fingerprintOf({{"a", "train"}, {"b", "validation"}});
    // dataset_sha256_v1 holds the saved fingerprint, and feedback_ids lists the live-feedback
    // samples the model already learned from.
    const LoadedModel current = model({{"dataset_sha256_v1", trained}, {"feedback_ids", QJsonArray{"f0"}}});

    DatasetModelStatus status = datasetModelStatus("/p.snx.json", dataset.path(), current);
    EXPECT_EQ(status.text, kMatch);
    EXPECT_FALSE(status.retrainAdvised);
    EXPECT_TRUE(status.valid);

    // Excluding a TEST sample changes nothing; excluding a TRAIN sample does.
    dataset.addSample("c", "x", {{"excluded", true}});
    EXPECT_EQ(datasetModelStatus("/p.snx.json", dataset.path(), current).text, kMatch);
    dataset.addSample("a", "t", {{"excluded", true}});
    status = datasetModelStatus("/p.snx.json", dataset.path(), current);
    EXPECT_EQ(status.text, kChanged);
    EXPECT_TRUE(status.retrainAdvised);
    // Restoring a's sidecar brings the dataset back to the trained state before feedback is added.
    dataset.addSample("a", "t");

    // A live-feedback sample in TRAIN that the model has not seen.
    dataset.addSample("f1", "t", {{"source", "live_feedback"}});
    dataset.addSample("f0", "t", {{"source", "live_feedback"}, {"excluded", true}});
    status = datasetModelStatus("/p.snx.json", dataset.path(), current);
    EXPECT_EQ(status.text, kChanged + " New feedback samples: 1.");
    EXPECT_EQ(status.newFeedback, 1);
    EXPECT_TRUE(status.retrainAdvised);

    // A model trained on it matches, and a sample it already knows is not new.
    const LoadedModel retrained = model({{"dataset_sha256_v1", fingerprintOf({{"a", "train"}, {"b", "validation"},
                                                                               {"f1", "train"}})},
                                         {"feedback_ids", QJsonArray{"f1"}}});
    status = datasetModelStatus("/p.snx.json", dataset.path(), retrained);
    EXPECT_EQ(status.text, kMatch);
    EXPECT_EQ(status.newFeedback, 0);

    // Without a fingerprint only feedback is compared.
    status = datasetModelStatus("/p.snx.json", dataset.path(), model({}));
    EXPECT_EQ(status.text, kNoFingerprint + " New feedback samples: 1.");
    EXPECT_TRUE(status.retrainAdvised);
    // Once f1 is excluded no unseen feedback is left, so a model without a fingerprint gets the
    // plain notice and no retrain advice.
    dataset.addSample("f1", "t", {{"source", "live_feedback"}, {"excluded", true}});
    status = datasetModelStatus("/p.snx.json", dataset.path(), model({}));
    EXPECT_EQ(status.text, kNoFingerprint);
    EXPECT_FALSE(status.retrainAdvised);
}

TEST(DatasetModelStatus, UnseenFeedbackOfTheIndexCountsActiveFeedbackTheModelDoesNotList)
{
    // Each row becomes one sample record; unseen is the count expected when the model lists only
    // f0.
    struct Row {
        const char *id;
        const char *source;
        bool excluded;
        const char *issue;
        bool unseen; // counted against a model that lists f0
    };
    const Row rows[] = {
        {"f0", "live_feedback", false, "", false},  // the model learned from it
        {"f1", "live_feedback", false, "", true},
        {"f2", "live_feedback", true, "", false},   // excluded
        {"f3", "live_feedback", false, "Missing WAV file.", false}, // invalid
        {"g1", "guided_recording", false, "", false},
        {"g2", "", false, "", false},
        {"f4", "live_feedback", false, "", true},
    };
    QVector<SampleRecord> records;
    int unseen = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.id);
        SampleRecord record;
        record.stem = row.id;
        // A record with an issue text is marked invalid and so is not counted, as f3 shows.
        record.sidecar = Sidecar::fromJson({{"sample_id", row.id}, {"source", row.source}, {"excluded", row.excluded}});
        record.issue = row.issue;
        record.valid = record.issue.isEmpty();
        records << record;
        unseen += row.unseen ? 1 : 0;
        // Each record is first counted on its own, then all of them together below.
        EXPECT_EQ(unseenFeedbackCount({record}, model({{"feedback_ids", QJsonArray{"f0"}}})), row.unseen ? 1 : 0);
    }
    EXPECT_EQ(unseenFeedbackCount(records, model({{"feedback_ids", QJsonArray{"f0"}}})), unseen);
    // A model without feedback_ids lists nothing, so f0 also counts, adding one.
    EXPECT_EQ(unseenFeedbackCount(records, model({})), unseen + 1);
    EXPECT_EQ(unseenFeedbackCount(records, model({{"feedback_ids", QJsonArray{"f0", "f1", "f4"}}})), 0);
    EXPECT_EQ(unseenFeedbackCount({}, model({})), 0);
}

TEST(DatasetModelStatus, EmptyWithoutProjectOrModel)
{
    Dataset dataset;
    // Without a project path the status is empty and still valid; with a default LoadedModel it is
    // empty and advises no retrain.
    const DatasetModelStatus noProject = datasetModelStatus(QString(), dataset.path(), model({}));
    EXPECT_TRUE(noProject.text.isEmpty());
    EXPECT_TRUE(noProject.valid);
    const DatasetModelStatus noModel = datasetModelStatus("/p.snx.json", dataset.path(), LoadedModel());
    EXPECT_TRUE(noModel.text.isEmpty());
    EXPECT_FALSE(noModel.retrainAdvised);
}

TEST(DatasetModelStatus, FailedChecks)
{
    struct Case {
        const char *name;
        std::function<void(Dataset &)> spoil;
    };
    // Each case spoils an otherwise matching dataset in one way: feedback outside TRAIN, a session
    // missing from the roles, bad or missing sidecar fields, unparsable, hidden, oversized or
    // linked sidecars, an unknown role value, or a missing or linked guided folder. Every case
    // must give the cannot-verify text, an invalid status and retrain advice.
    const Case cases[] = {
        {"feedback outside TRAIN", [](Dataset &d) { d.addSample("f", "v", {{"source", "live_feedback"}}); }},
        {"unknown session", [](Dataset &d) { d.addSample("u", "nobody"); }},
        {"short checksum", [](Dataset &d) { d.addSample("s", "t", {{"pcm_sha256", "abc"}}); }},
        {"empty sample id", [](Dataset &d) { d.addSample("e", "t", {{"sample_id", ""}}); }},
        {"missing class id", [](Dataset &d) { d.addSample("m", "t", {{"class_id", QJsonValue()}}); }},
        {"not JSON", [](Dataset &d) { d.writeRaw("broken.json", "{"); }},
        {"empty object", [](Dataset &d) { d.writeRaw("empty.json", "{}"); }},
        {"hidden broken sidecar", [](Dataset &d) { d.writeRaw(".hidden.json", "[]"); }},
        {"oversized sidecar", [](Dataset &d) { d.writeRaw("big.json", "{\"a\": \"" + QByteArray(65536, 'x') + "\"}"); }},
        {"symbolic link sidecar",
         [](Dataset &d) { QFile::link(d.guided() + "/a.json", d.guided() + "/link.json"); }},
        {"bad session roles", [](Dataset &d) { d.setRoles({{"t", "training"}}); }},
        {"no guided folder", [](Dataset &d) { QDir(d.guided()).removeRecursively(); }},
        {"guided is a link",
         [](Dataset &d) {
             QDir(d.guided()).removeRecursively();
             QDir().mkpath(d.path() + "/real");
             QFile::link(d.path() + "/real", d.guided());
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh dataset for each case keeps one case's change from carrying over to the next.
        Dataset dataset;
        dataset.setRoles({{"t", "train"}, {"v", "validation"}});
        dataset.addSample("a", "t");
        c.spoil(dataset);
        const DatasetModelStatus status = datasetModelStatus("/p.snx.json", dataset.path(), model({}));
        EXPECT_EQ(status.text, kCannotVerify);
        EXPECT_FALSE(status.valid);
        EXPECT_TRUE(status.retrainAdvised);
    }
    // A relative dataset path also fails verification.
    const DatasetModelStatus relative = datasetModelStatus("/p.snx.json", "relative/dataset", model({}));
    EXPECT_EQ(relative.text, kCannotVerify);
}

} // namespace
