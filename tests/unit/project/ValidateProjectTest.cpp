/*
 * Checks validateProject against one rule per case. Each case applies a change to a valid baseline
 * project and expects either an empty string or the message of the first rule broken. Paired cases
 * fix the order of the checks: schema and name first, then paths in canonical order, then
 * microphone, band and vocabulary.
 */
#include "project/ProjectFile.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <string>

namespace {

const QString kSchemaMessage = "Invalid schema or missing project name.";
const QString kMicrophoneMessage = "Invalid microphone simulation setting.";
// The band limits 20 and 7900 are inclusive, as the "band limits inclusive" case shows.
const QString kBandMessage = "Invalid training band: require 20 <= low < high <= 7900 Hz when enabled.";
const QString kVocabularyMessage = "Invalid or duplicate vocabulary entry.";

QJsonObject classRecord(const QString &id, const QString &name, const QString &type)
{
    return {{"id", id}, {"name", name}, {"type", type}};
}

// Passes every rule. It has two classes, a boolean microphone setting and an enabled 200–5000 Hz
// band.
QJsonObject validProject()
{
    QJsonObject paths;
    for (const QString &key : projectPathKeys())
        paths[key] = "/work/P/" + key;
    return {{"schema", 1},
            {"name", "P"},
            {"paths", paths},
            {"classes", QJsonArray{classRecord("a", "Stop", "command"), classRecord("b", "Noise", "background")}},
            {"simulate_microphone", false},
            {"training_bandpass", QJsonObject{{"enabled", true}, {"low_hz", 200}, {"high_hz", 5000}}}};
}

void setPath(QJsonObject &p, const QString &key, const QJsonValue &value)
{
    // toObject returns a copy, so the paths object is edited and then written back. Otherwise the
    // project would not change.
    QJsonObject paths = p["paths"].toObject();
    paths[key] = value;
    p["paths"] = paths;
}

// An Undefined argument leaves that key out, so cases can test a band with a missing field.
void setBand(QJsonObject &p, const QJsonValue &enabled, const QJsonValue &low, const QJsonValue &high)
{
    QJsonObject band;
    if (!enabled.isUndefined())
        band["enabled"] = enabled;
    if (!low.isUndefined())
        band["low_hz"] = low;
    if (!high.isUndefined())
        band["high_hz"] = high;
    p["training_bandpass"] = band;
}

void setClasses(QJsonObject &p, const QJsonArray &classes)
{
    p["classes"] = classes;
}

// An empty message means the changed project must still be valid.
struct Case {
    const char *what;
    std::function<void(QJsonObject &)> change;
    QString message;
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.what;
}

// gtest names may hold only letters, digits and underscores, so every other byte becomes '_'. The
// index prefix keeps the two "blank name" cases apart.
std::string testName(int index, const char *what)
{
    std::string name = "case" + std::to_string(index) + "_";
    for (const char *c = what; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

class ValidateProjectTest : public ::testing::TestWithParam<Case>
{
};

TEST_P(ValidateProjectTest, GivesTheFirstBrokenRule)
{
    QJsonObject project = validProject();
    GetParam().change(project);
    EXPECT_EQ(validateProject(project), GetParam().message) << GetParam().what;
}

// Passed to setBand to mark a field that must be left out.
const QJsonValue absent = QJsonValue(QJsonValue::Undefined);

INSTANTIATE_TEST_SUITE_P(
    Rules, ValidateProjectTest,
    ::testing::Values(
        Case{"valid as built", [](QJsonObject &) {}, ""},
        Case{"schema 2", [](QJsonObject &p) { p["schema"] = 2; }, kSchemaMessage},
        Case{"schema missing", [](QJsonObject &p) { p.remove("schema"); }, kSchemaMessage},
        Case{"schema as text", [](QJsonObject &p) { p["schema"] = "1"; }, kSchemaMessage},
        Case{"blank name", [](QJsonObject &p) { p["name"] = "   "; }, kSchemaMessage},
        Case{"classes not an array", [](QJsonObject &p) { p["classes"] = QJsonObject(); }, kSchemaMessage},
        Case{"paths not an object", [](QJsonObject &p) { p["paths"] = QJsonArray(); }, kSchemaMessage},
        Case{"empty dataset path", [](QJsonObject &p) { setPath(p, "dataset", ""); },
             "Select an absolute directory for: dataset"},
        Case{"relative cache path", [](QJsonObject &p) { setPath(p, "cache", "P/cache"); },
             "Select an absolute directory for: cache"},
        Case{"reports path missing",
             [](QJsonObject &p) {
                 // Removes the key outright, which must fail the same way as an empty or relative
                 // path.
                 QJsonObject paths = p["paths"].toObject();
                 paths.remove("reports");
                 p["paths"] = paths;
             },
             "Select an absolute directory for: reports"},
        Case{"path not a string", [](QJsonObject &p) { setPath(p, "temporary", 5); },
             "Select an absolute directory for: temporary"},
        Case{"first path key in canonical order wins",
             [](QJsonObject &p) {
                 // Reports is broken first, yet checkpoints is reported, because the keys are
                 // checked in canonical order rather than in the order they were changed.
                 setPath(p, "reports", "");
                 setPath(p, "checkpoints", "");
             },
             "Select an absolute directory for: checkpoints"},
        Case{"path rule before microphone rule",
             [](QJsonObject &p) {
                 // Both the path and the microphone rules are broken, and only the path message is
                 // expected.
                 setPath(p, "dataset", "x");
                 p["simulate_microphone"] = 0;
             },
             "Select an absolute directory for: dataset"},
        Case{"microphone absent", [](QJsonObject &p) { p.remove("simulate_microphone"); }, ""},
        Case{"microphone true", [](QJsonObject &p) { p["simulate_microphone"] = true; }, ""},
        Case{"microphone 0", [](QJsonObject &p) { p["simulate_microphone"] = 0; }, kMicrophoneMessage},
        Case{"microphone \"false\"", [](QJsonObject &p) { p["simulate_microphone"] = "false"; },
             kMicrophoneMessage},
        Case{"band absent", [](QJsonObject &p) { p.remove("training_bandpass"); }, ""},
        Case{"disabled band may be reversed", [](QJsonObject &p) { setBand(p, false, 5000, 200); }, ""},
        Case{"disabled band still needs range", [](QJsonObject &p) { setBand(p, false, 10, 200); }, kBandMessage},
        Case{"enabled band reversed", [](QJsonObject &p) { setBand(p, true, 5000, 200); }, kBandMessage},
        Case{"enabled band empty", [](QJsonObject &p) { setBand(p, true, 1000, 1000); }, kBandMessage},
        Case{"band limits inclusive", [](QJsonObject &p) { setBand(p, true, 20, 7900); }, ""},
        Case{"band above 7900", [](QJsonObject &p) { setBand(p, true, 200, 7901); }, kBandMessage},
        Case{"band enabled missing", [](QJsonObject &p) { setBand(p, absent, 200, 5000); }, kBandMessage},
        Case{"band enabled as text", [](QJsonObject &p) { setBand(p, "true", 200, 5000); }, kBandMessage},
        Case{"band high missing", [](QJsonObject &p) { setBand(p, false, 200, absent); }, kBandMessage},
        Case{"band not an object", [](QJsonObject &p) { p["training_bandpass"] = true; }, kBandMessage},
        Case{"band rule before vocabulary rule",
             [](QJsonObject &p) {
                 // A reversed enabled band and an empty class id are both present, and the band
                 // message is expected.
                 setBand(p, true, 300, 200);
                 setClasses(p, {classRecord("", "A", "command")});
             },
             kBandMessage},
        Case{"empty vocabulary", [](QJsonObject &p) { setClasses(p, {}); }, ""},
        Case{"names equal after trim and case folding",
             [](QJsonObject &p) { setClasses(p, {classRecord("a", "Stop", "command"), classRecord("b", " stop ", "command")}); },
             kVocabularyMessage},
        Case{"case folding beyond lower case (final sigma)",
             [](QJsonObject &p) { setClasses(p, {classRecord("a", "ΟΔΟΣ", "command"), classRecord("b", "οδος", "command")}); },
             kVocabularyMessage},
        Case{"type is case-sensitive",
             [](QJsonObject &p) { setClasses(p, {classRecord("a", "Stop", "command"), classRecord("b", "Go", "Command")}); },
             kVocabularyMessage},
        Case{"duplicate id",
             [](QJsonObject &p) { setClasses(p, {classRecord("a", "Stop", "command"), classRecord("a", "Go", "command")}); },
             kVocabularyMessage},
        Case{"empty id", [](QJsonObject &p) { setClasses(p, {classRecord("", "Stop", "command")}); },
             kVocabularyMessage},
        Case{"blank name", [](QJsonObject &p) { setClasses(p, {classRecord("a", "  ", "unknown")}); },
             kVocabularyMessage},
        Case{"entry not an object", [](QJsonObject &p) { setClasses(p, {QJsonValue("Stop")}); },
             kVocabularyMessage}),
    [](const ::testing::TestParamInfo<Case> &info) { return testName(int(info.index), info.param.what); });

} // namespace
