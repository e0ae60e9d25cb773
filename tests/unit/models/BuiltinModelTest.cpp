/*
 * Tests for the model built into the program. builtinmodel::package() gives the clip model bytes
 * and the JSON metadata. The first test ties the metadata's hash, parameter count and class
 * records to those bytes, and the second loads the package through ModelHolder and checks its
 * summary.
 */
#include "common/Json.h"
#include "models/BuiltinModel.h"
#include "models/ModelFiles.h"

#include <QSet>
#include <QSignalSpy>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

QJsonObject builtinMetadata()
{
    QJsonObject metadata;
    // The parse result is ignored: on failure the object stays empty, and the checks that read it
    // then fail.
    parseJsonObject(builtinmodel::package().metadata, &metadata);
    return metadata;
}

TEST(BuiltinModel, IsTheKovaClipModelWithItsMetadata)
{
    const PackageBytes builtin = builtinmodel::package();
    ASSERT_EQ(builtin.clipModel.size(), 132820);
    EXPECT_TRUE(builtin.clipModel.startsWith("KOVACLP1"));
    const QJsonObject metadata = builtinMetadata();
    EXPECT_EQ(metadata.value("model").toString(), "KOVA-clip-experimental-v1");
    // The stored SHA256 must match the exact weight bytes shipped.
    EXPECT_EQ(metadata.value("weights_sha256").toString(), modelfiles::sha256Hex(builtin.clipModel));
    EXPECT_EQ(metadata.value("parameters").toInt(), 22658);
    QStringList names;
    QSet<QString> ids;
    for (const QJsonValue &record : metadata.value("class_records").toArray()) {
        names << record.toObject().value("name").toString() + ":" + record.toObject().value("type").toString();
        const QString id = record.toObject().value("id").toString();
        // Each id must parse as a UUID and be written without braces. The set then catches
        // duplicates, since ten records must give ten distinct ids.
        EXPECT_FALSE(QUuid::fromString(id).isNull()) << id.toStdString();
        EXPECT_FALSE(id.startsWith('{'));
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 10);
    EXPECT_EQ(names, QStringList({"KOVA:command", "AVANTI:command", "INDIETRO:command", "DESTRA:command",
                                  "SINISTRA:command", "STOP:command", "SEGUIMI:command", "RIPOSO:command",
                                  "UNKNOWN:unknown", "SILENCE:background"}));
}

TEST(BuiltinModel, LoadsUnderItsLabels)
{
    ModelHolder holder(builtinmodel::package());
    QSignalSpy failures(&holder, &ModelHolder::loadFailed);
    // The expected percentage comes from the metadata fraction, formatted with one decimal as in
    // the summary.
    const QString validation =
        QString::number(builtinMetadata().value("validation_accuracy").toDouble() * 100.0, 'f', 1);

    ASSERT_TRUE(holder.loadBuiltinModel(builtinmodel::commandLabel));
    EXPECT_EQ(holder.summary(), "Supplied KOVA model | 10 classes | validation " + validation + "% | band-pass OFF");
    EXPECT_EQ(holder.recognizer().classCount(), 10);

    // A project whose vocabulary equals the built-in records keeps the built-in model under the
    // label "Supplied model", with no failure.
    holder.selectProjectModel({"/nowhere/kova.snx.json", "/nowhere/checkpoints", holder.builtinClassRecords()});
    EXPECT_EQ(holder.model().sourceLabel, "Supplied model");
    EXPECT_TRUE(failures.isEmpty());
}

} // namespace
