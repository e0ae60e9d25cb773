#pragma once

#include "synthesis/SpeechEngines.h"

#include <QMap>
#include <QSet>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>

// The texts each voice could not say in one run, shared by the run's speakers (which work on several
// threads): a text one speaker of a voice could not say is not asked of the engine again by another.
class UnsayableWords
{
public:
    // The engine's failure on the text when a speaker of the voice already had it, else the outcome of
    // `say` (remembered when it failed). While another speaker of the voice is saying the same text, waits
    // for its outcome first, so that a text is tried once per voice.
    PlainSpeech say(const QString &voice, const QString &language, const QString &text, const std::function<PlainSpeech()> &say);

    // True when a speaker of the voice could not say the text.
    bool known(const QString &voice, const QString &language, const QString &text) const;

private:
    static QString key(const QString &voice, const QString &language, const QString &text);

    mutable std::mutex m_mutex;
    std::condition_variable m_settled;
    QSet<QString> m_saying;
    QMap<QString, QString> m_failures; // key -> the engine's failure
};
