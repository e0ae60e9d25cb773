/*
 * Makes each voice, language and text combination reach the engine at most once at a time.
 * Failures are remembered, so they are never retried. m_saying holds the keys in flight and
 * m_failures the failures, both under m_mutex, and waiters sleep on m_settled until a key leaves
 * m_saying.
 */
#include "synthesis/UnsayableWords.h"

QString UnsayableWords::key(const QString &voice, const QString &language, const QString &text)
{
    // Newlines separate the three parts of the key.
    return voice + QLatin1Char('\n') + language + QLatin1Char('\n') + text;
}

bool UnsayableWords::known(const QString &voice, const QString &language, const QString &text) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failures.contains(key(voice, language, text));
}

PlainSpeech UnsayableWords::say(const QString &voice, const QString &language, const QString &text,
                                const std::function<PlainSpeech()> &say)
{
    const QString spoken = key(voice, language, text);
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_settled.wait(lock, [&] { return !m_saying.contains(spoken); });
        if (m_failures.contains(spoken))
            return {false, m_failures.value(spoken), {}};
        m_saying.insert(spoken);
    }
    // The engine runs without the lock, so other keys proceed meanwhile; only failures are stored,
    // and a successful text is said again by the next caller.
    const PlainSpeech speech = say();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_saying.remove(spoken);
    if (!speech.ok)
        m_failures.insert(spoken, speech.error);
    m_settled.notify_all();
    return speech;
}
