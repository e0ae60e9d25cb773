#pragma once

#include "project/Vocabulary.h"

#include <QString>
#include <QStringList>

#include <functional>

// The commands the guided test asks for: every command class once per round, in a random order, never the
// same command twice in a row (also across rounds) while there are at least two.
class PromptQueue
{
public:
    // One 32-bit seed per round; the system's random source unless given.
    using SeedSource = std::function<quint32()>;

    explicit PromptQueue(SeedSource seed = SeedSource());

    // Forgets the round and the current prompt.
    void clear();
    // The next prompt's class id: when the round is used up it is refilled with the ids of the command
    // classes in vocabulary order, shuffled with a Mersenne Twister (mt19937) seeded afresh. Empty when the
    // vocabulary has no command.
    QString draw(const QVector<ClassRecord> &vocabulary);
    QString current() const { return m_current; }

private:
    void refill(const QVector<ClassRecord> &vocabulary);

    SeedSource m_seed;
    QStringList m_queue;
    QString m_current;
};
