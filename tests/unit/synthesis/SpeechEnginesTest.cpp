// The voices and languages found on this machine are ones the engines accept: a take drawn in any listed
// espeak-ng language is spoken, never refused as an unknown voice.
#include "synthesis/SpeechEngines.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const EngineVoices *espeak(const QVector<EngineVoices> &found)
{
    for (const EngineVoices &entry : found)
        if (entry.engine.id == QLatin1String("espeak-ng") && entry.installed)
            return &entry;
    return nullptr;
}

} // namespace

TEST(SpeechEngines, EveryListedEspeakLanguageSpeaks)
{
    const QVector<EngineVoices> found = detectVoices();
    const EngineVoices *entry = espeak(found);
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->languages.contains(QStringLiteral("it")));
    QTemporaryDir work;
    for (const QString &language : entry->languages) {
        const PlainSpeech speech = speakTexts(QStringLiteral("espeak-ng"), QStringLiteral("m3"), language, {QStringLiteral("ma")}, {}, work.path());
        EXPECT_TRUE(speech.ok) << language.toStdString() << ": " << speech.error.toStdString();
    }
}
