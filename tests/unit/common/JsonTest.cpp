/*
 * Feeds parseJsonText a table of texts, each paired with the exact refusal reason expected, or an
 * empty reason when the text must be accepted. The table covers repeated keys, unpaired surrogate
 * escapes, bad escapes, bad numbers and a trailing comma. For every row the parsed document must
 * be null exactly when a reason is given. parseJsonObject must agree: it succeeds only for
 * accepted text whose top level is an object.
 */
#include "common/Json.h"

#include <gtest/gtest.h>

namespace {

// One row of the parameter table; reason is compared verbatim with the text parseJsonText returns.
struct JsonCase {
    const char *text;
    const char *reason; // empty when the text is accepted
};

class StrictJson : public ::testing::TestWithParam<JsonCase> {};

TEST_P(StrictJson, RefusesDuplicateKeysAndHalfSurrogates)
{
    QJsonDocument document;
    const QString reason = parseJsonText(QByteArray(GetParam().text), &document);
    EXPECT_EQ(reason, QString::fromUtf8(GetParam().reason));
    EXPECT_EQ(document.isNull(), !reason.isEmpty());
    QJsonObject object;
    EXPECT_EQ(parseJsonObject(QByteArray(GetParam().text), &object), reason.isEmpty() && document.isObject());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StrictJson,
    ::testing::Values(JsonCase{R"({"a": 1, "b": 2})", ""},
                      JsonCase{R"({"class_id": "STOP", "class_id": "UNKNOWN"})", "Duplicate JSON key \"class_id\""},
                      JsonCase{R"({"a": "\u0061", "\u0061": 1})", "Duplicate JSON key \"a\""},
                      JsonCase{R"({"r": {"T": "test", "U": "train", "T": "train"}})", "Duplicate JSON key \"T\""},
                      JsonCase{R"({"x": [{"k": 1}, {"k": 2}], "k": 3})", ""},
                      JsonCase{R"({"s": "k", "k": "s", "t": ["k", "k"]})", ""},
                      JsonCase{R"({"q\"": 1, "q\\": 2, "q\"": 3})", "Duplicate JSON key \"q\"\""},
                      JsonCase{R"([{"a": 1}, {"a": 1, "b": {"c": 1, "c": 2}}])", "Duplicate JSON key \"c\""},
                      JsonCase{"\xEF\xBB\xBF{\"k\": 1, \"k\": 1}", "Duplicate JSON key \"k\""},
                      JsonCase{R"({"name": "\ud800STOP"})", "Unpaired surrogate escape in JSON string"},
                      JsonCase{R"({"name": "STOP\udc00"})", "Unpaired surrogate escape in JSON string"},
                      JsonCase{R"({"name": "\ud83d\ude00", "b": "\ud83d\u0041"})",
                               "Unpaired surrogate escape in JSON string"},
                      JsonCase{R"({"name": "\ud83d\ude00 \u00e9"})", ""},
                      JsonCase{"{\"name\": \"/tm\\\xBA\"}", "illegal escape sequence"},
                      JsonCase{R"({"name": "\q"})", "illegal escape sequence"},
                      JsonCase{R"({"name": "a\/b\"c\\d\b\f\n\r\t"})", ""},
                      JsonCase{R"({"a": NaN})", "illegal number"},
                      JsonCase{R"({"a": 1e400})", "illegal number"},
                      JsonCase{R"({"a": 1,})", "object is missing after a comma"}));

// The text holds S0 to S16 and then S3 again, eighteen members in all, so the repeat sits among
// more than sixteen members.
TEST(StrictJson, SeventeenMembersWithOneRepeatedAreRefused)
{
    // Beyond about sixteen members the parser keeps an arbitrary copy of a repeated key.
    QByteArray text = "{";
    for (int i = 0; i < 17; ++i)
        text += "\"S" + QByteArray::number(i) + "\": \"train\", ";
    text += "\"S3\": \"test\"}";
    QJsonDocument document;
    EXPECT_EQ(parseJsonText(text, &document), QStringLiteral("Duplicate JSON key \"S3\""));
}

} // namespace
