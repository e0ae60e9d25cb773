/*
 * Checks the functions that turn dataset sample records into table text: the column headers, each
 * row's cells and split tooltip, class-name and level formatting, integrity and details text, a
 * record's effective split, filter matching and the summary line. Records are built straight from
 * fixture sidecar JSON through recordWith, so each case decides exactly which fields are present,
 * mistyped or missing. The last test instead runs a real DatasetIndex refresh over a temporary
 * dataset to show how a cancelled verification reaches the summary.
 */
#include "DatasetFixture.h"
#include "dataset/DatasetIndex.h"
#include "dataset/DatasetTable.h"

#include <gtest/gtest.h>

using namespace fixture;

namespace {

// Builds a record from sidecar JSON with no files on disk; the stem is taken from sample_id, and
// the record counts as valid only when no issue text is given, which is how these tests make an
// Invalid record.
SampleRecord recordWith(const QJsonObject &sidecar, const QString &issue = QString())
{
    SampleRecord record;
    record.stem = sidecar.value("sample_id").toString();
    record.sidecar = Sidecar::fromJson(sidecar);
    record.issue = issue;
    record.valid = issue.isEmpty();
    return record;
}

// Every sidecar in this file describes the same 100-frame fixture tone, which at 16000 Hz gives
// the 0.00625 s shown in the Duration column.
QJsonObject sidecarOf(const QString &stem, const ClassRecord &entry, const QString &session)
{
    return sidecarFor(stem, entry, session, tone(100));
}

TEST(DatasetTableTest, ThirteenColumns)
{
    // Row cells are compared by position against this order, so cells[8] below is Split and
    // cells.mid(2, 6) spans Duration through Clipped.
    EXPECT_EQ(datasetTableHeaders(),
              (QStringList{"Class", "Session", "Duration (s)", "Hz", "Ch", "RMS dBFS", "Peak dBFS", "Clipped", "Split",
                           "State", "Integrity", "UTC", "Sample ID"}));
}

TEST(DatasetTableTest, ClassNameFallsBackToTheSidecarThenToDashes)
{
    // The current vocabulary name wins over the name stored in the sidecar, so a class renamed
    // after recording shows its new name.
    QJsonObject known = sidecarOf("a", kStop, "s");
    known["class_name"] = "renamed since";
    // A class id absent from the vocabulary falls back to the sidecar's class_name; with that key
    // removed too, or with no sidecar at all, the cell shows "--".
    QJsonObject removed = sidecarOf("b", ClassRecord{"gone", "OLD", snx::ClassType::Command}, "s");
    QJsonObject bare = removed;
    bare.remove("class_name");
    EXPECT_EQ(recordClassName(recordWith(known), kVocabulary), "STOP");
    EXPECT_EQ(recordClassName(recordWith(removed), kVocabulary), "OLD");
    EXPECT_EQ(recordClassName(recordWith(bare), kVocabulary), "--");
    EXPECT_EQ(recordClassName(SampleRecord(), kVocabulary), "--");
}

TEST(DatasetTableTest, LevelsAndNumbers)
{
    struct Case {
        std::optional<double> value;
        const char *text;
    };
    // Levels are 20·log10 of the linear value to one decimal: 0.5 gives -6.0, 0.001 gives -60.0
    // and 2.0 gives +6.0 above full scale; zero and negative values give -inf, and an absent value
    // gives "--".
    const Case cases[] = {{1.0, "0.0 dBFS"},  {0.5, "-6.0 dBFS"},   {0.001, "-60.0 dBFS"}, {0.0, "-inf dBFS"},
                          {-0.5, "-inf dBFS"}, {std::nullopt, "--"}, {2.0, "6.0 dBFS"}};
    for (const Case &c : cases)
        EXPECT_EQ(levelDbfsText(c.value), c.text) << c.text;
    // A value that is not a number shows as an empty cell (a level as "--").
    QJsonObject sidecar = sidecarOf("a", kStop, "s");
    // Rate and RMS are stored as JSON strings and the clipped count is dropped, giving "" for Hz,
    // "--" for RMS and "" for Clipped, while Duration, Ch and Peak keep their fixture values.
    sidecar["sample_rate"] = "16000";
    sidecar["rms_linear"] = "0.5";
    sidecar.remove("clipped_samples");
    const QStringList cells = datasetRow(recordWith(sidecar), kVocabulary, {}).cells;
    EXPECT_EQ(cells.mid(2, 6), (QStringList{"0.00625", "", "1", "--", "-12.0 dBFS", ""}));
}

TEST(DatasetTableTest, IntegrityText)
{
    // Integrity text joins up to three parts with " | " in a fixed order: the integrity word, then
    // the duplicate PCM note, then the issue text, each part only when set.
    SampleRecord record = recordWith(sidecarOf("a", kStop, "s"));
    record.integrity = Integrity::Ok;
    EXPECT_EQ(recordIntegrityText(record), "OK");
    record.duplicatePcm = true;
    EXPECT_EQ(recordIntegrityText(record), "OK | duplicate PCM hash");
    record.issue = "PCM SHA256 mismatch";
    record.integrity = Integrity::Failed;
    EXPECT_EQ(recordIntegrityText(record), "FAILED | duplicate PCM hash | PCM SHA256 mismatch");
    record.duplicatePcm = false;
    EXPECT_EQ(recordIntegrityText(record), "FAILED | PCM SHA256 mismatch");
}

TEST(DatasetTableTest, EffectiveSplitComesFromThePlanThenFromTheSessionRoleOfActiveRecords)
{
    const SampleRecord planned = recordWith(sidecarOf("p", kStop, "s-test"));
    const SampleRecord reserved = recordWith(sidecarOf("r", kStop, "s-test"));
    QJsonObject excludedSidecar = sidecarOf("x", kStop, "s-test");
    excludedSidecar["excluded"] = true;
    const SampleRecord excluded = recordWith(excludedSidecar);
    const SampleRecord invalid = recordWith(sidecarOf("i", kStop, "s-test"), "Missing WAV");
    const SampleRecord free = recordWith(sidecarOf("f", kStop, "s-free"));
    // The view holds the split plan keyed by stem (only "p" is planned) and the reserved roles
    // keyed by session (only "s-test" is reserved).
    const SplitView view{{{"p", "validation"}}, {{"s-test", "test"}}};

    struct Case {
        const SampleRecord &record;
        const char *role;
        bool fromSessionRole;
        const char *plan;
        const char *reservedRole;
    };
    // A plan entry wins; without one, an active record inherits its session's reserved role and is
    // flagged as taking it from there. Excluded and invalid records stay unassigned even in a
    // reserved session, yet reservedSessionRole still reports that session's role, and a session
    // with no role reports "automatic".
    const Case cases[] = {{planned, "validation", false, "validation", "test"},
                          {reserved, "test", true, "unassigned", "test"},
                          {excluded, "unassigned", false, "unassigned", "test"},
                          {invalid, "unassigned", false, "unassigned", "test"},
                          {free, "unassigned", false, "unassigned", "automatic"}};
    for (const Case &c : cases) {
        const EffectiveSplit split = effectiveSplit(c.record, view);
        EXPECT_EQ(split.role, c.role) << c.record.stem.toStdString();
        EXPECT_EQ(split.fromSessionRole, c.fromSessionRole) << c.record.stem.toStdString();
        EXPECT_EQ(planAssignment(c.record, view), c.plan);
        EXPECT_EQ(reservedSessionRole(c.record, view), c.reservedRole);
    }
}

TEST(DatasetTableTest, RowCellsInColumnOrder)
{
    QJsonObject sidecar = sidecarOf("a", kStop, "s1");
    // RMS 0.1 gives -20.0 dBFS and a peak of exactly zero gives -inf dBFS.
    sidecar["rms_linear"] = 0.1;
    sidecar["peak_linear"] = 0.0;
    sidecar["clipped_samples"] = 3;
    SampleRecord record = recordWith(sidecar);
    record.integrity = Integrity::Ok;
    // With no plan entry the Split cell shows the session's reserved role, and the tooltip warns
    // that it is only a reservation.
    DatasetRow row = datasetRow(record, kVocabulary, {{}, {{"s1", "test"}}});
    EXPECT_EQ(row.cells, (QStringList{"STOP", "s1", "0.00625", "16000", "1", "-20.0 dBFS", "-inf dBFS", "3", "test",
                                      "Active", "OK", "2026-01-02T03:04:05.678Z", "a"}));
    EXPECT_EQ(row.splitTooltip, "Reserved session role only; final split plan is not valid yet.");

    // A plan entry for stem "a" overrides the session's "test" role and clears the tooltip.
    row = datasetRow(record, kVocabulary, {{{"a", "train"}}, {{"s1", "test"}}});
    EXPECT_EQ(row.cells[8], "train");
    EXPECT_EQ(row.splitTooltip, "");

    // A record without a sidecar still fills all thirteen cells: class and levels show "--", other
    // sidecar fields stay empty, the split is unassigned and the state Invalid.
    SampleRecord unreadable;
    unreadable.stem = "b";
    unreadable.integrity = Integrity::Failed;
    unreadable.issue = "Missing/unreadable/oversized JSON";
    row = datasetRow(unreadable, kVocabulary, {});
    EXPECT_EQ(row.cells, (QStringList{"--", "", "", "", "", "--", "--", "", "unassigned", "Invalid",
                                      "FAILED | Missing/unreadable/oversized JSON", "", "b"}));
    EXPECT_EQ(row.cells.size(), datasetTableHeaders().size());
}

TEST(DatasetTableTest, FiltersCombine)
{
    QJsonObject excludedSidecar = sidecarOf("x", kGo, "s2");
    excludedSidecar["excluded"] = true;
    QVector<SampleRecord> records = {recordWith(sidecarOf("a", kStop, "s1")),
                                     recordWith(sidecarOf("b", kGo, "s1")),
                                     recordWith(excludedSidecar),
                                     recordWith(sidecarOf("i", kStop, "s2"), "Invalid metadata")};
    records[1].sidecar.source = SampleSource::Synthesis;
    // Only session s1 has a role, so the split filter sees a and b as train, while the excluded x
    // and the invalid i count as unassigned.
    const SplitView view{{}, {{"s1", "train"}}};
    struct Case {
        RecordFilter filter;
        const char *listed;
    };
    // Empty ids and the "All ..." labels leave a field unrestricted, and a default filter lists
    // every record; set fields must all match, so the combined cases narrow to one record. The
    // fifth field filters by source: only b was marked synthesized, and every other record,
    // excluded and invalid ones included, counts as recorded.
    const Case cases[] = {
        {{}, "abxi"},
        {{kStop.id, "", "All states", "All splits"}, "ai"},
        {{"", "s2", "All states", "All splits"}, "xi"},
        {{"", "", "Active", "All splits"}, "ab"},
        {{"", "", "Excluded", "All splits"}, "x"},
        {{"", "", "Invalid", "All splits"}, "i"},
        {{"", "", "All states", "train"}, "ab"},
        {{"", "", "All states", "unassigned"}, "xi"},
        {{"", "", "All states", "test"}, ""},
        {{kGo.id, "s1", "Active", "train"}, "b"},
        {{"", "", "All states", "All splits", "Synthesized"}, "b"},
        {{"", "", "All states", "All splits", "Recorded"}, "axi"},
        {{"", "", "Active", "train", "Recorded"}, "a"},
    };
    for (const Case &c : cases) {
        QString listed;
        for (const SampleRecord &record : records) {
            if (recordPassesFilter(record, c.filter, view))
                listed += record.stem;
        }
        EXPECT_EQ(listed, c.listed) << c.listed;
    }
}

TEST(DatasetTableTest, SummaryCountsRecordsAndActiveSamplesPerClass)
{
    QJsonObject excludedSidecar = sidecarOf("x", kGo, "s2");
    excludedSidecar["excluded"] = true;
    const QVector<SampleRecord> records = {recordWith(sidecarOf("a", kStop, "s1")),
                                           recordWith(sidecarOf("b", kStop, "s1")),
                                           recordWith(sidecarOf("c", kGo, "s1")),
                                           recordWith(excludedSidecar),
                                           recordWith(sidecarOf("i", kStop, "s2"), "Invalid metadata")};
    // Per-class counts follow vocabulary order, include classes with no samples, and count only
    // active samples: STOP has a and b but not the invalid i, AVANTI has c but not the excluded x.
    // The last class checks that a name holding a percent sign is printed unchanged.
    const QVector<ClassRecord> vocabulary = {kStop, kGo, kSilence, {"c-odd", "50%2", snx::ClassType::Command}};
    // The visible count is passed in (3 here) rather than computed from the records.
    EXPECT_EQ(datasetSummaryText(records, 3, false, vocabulary),
              "Total 5 | Active 3 | Excluded 1 | Invalid 1 | Visible 3 | Full verification not completed\n"
              "STOP:2  AVANTI:1  SILENCE:0  50%2:0");
    // With no records and no vocabulary the second line is empty, but the newline after the totals
    // remains.
    EXPECT_EQ(datasetSummaryText({}, 0, true, {}),
              "Total 0 | Active 0 | Excluded 0 | Invalid 0 | Visible 0 | Full verification completed\n");
}

TEST(DatasetTableTest, DetailsPane)
{
    SampleRecord record = recordWith(sidecarOf("a", kStop, "s1"));
    record.wavPath = "/d/guided/a.wav";
    record.integrity = Integrity::Ok;
    const QString json = QString::fromUtf8(indentedJson(record.sidecar.toJson()));
    // The pane lists the WAV path, the integrity word followed by a space and the issue (hence "OK
    // " with nothing after it), the quality flags or a default text, the effective and reserved
    // split, then the sidecar as indented JSON.
    EXPECT_EQ(recordDetailsText(record, {}),
              "/d/guided/a.wav\nOK \nQuality: No flags or not checked\nEffective split: unassigned | Reserved "
              "session role: automatic\n" + json);
    record.qualityFlags = "Resampling needed; Missing session ID";
    record.issue = "Class missing from vocabulary";
    // The plan's "train" shows as the effective split while the reserved role of s1 still reads
    // validation.
    EXPECT_EQ(recordDetailsText(record, {{{"a", "train"}}, {{"s1", "validation"}}}),
              "/d/guided/a.wav\nOK Class missing from vocabulary\nQuality: Resampling needed; Missing session "
              "ID\nEffective split: train | Reserved session role: validation\n" + json);
}

TEST(DatasetTableTest, CancelledVerificationShowsInTheSummary)
{
    Dataset dataset;
    dataset.add(kStop, "s1", tone(32000));
    dataset.add(kStop, "s1", tone(32000, 1, 8000, 1));
    DatasetIndex index;
    // The progress callback returns false, which cancels the full verification; the records are
    // still indexed and counted as active.
    index.refresh(dataset.dir(), kVocabulary, true, [](int, int) { return false; });
    EXPECT_EQ(datasetSummaryText(index.records(), 2, index.fullVerificationDone(), kVocabulary),
              "Total 2 | Active 2 | Excluded 0 | Invalid 0 | Visible 2 | Full verification not completed\n"
              "STOP:2  AVANTI:0  SILENCE:0");
    // The second record's integrity was never computed, so it reads "Not checked".
    EXPECT_EQ(integrityText(index.records()[1].integrity), "Not checked");
}

} // namespace
