/*
 * Hands out command class ids one at a time. When the queue runs out, draw refills it from the
 * vocabulary's command classes and shuffles it with a fresh seed. m_current remembers the last
 * prompt, so a new round never starts with the prompt just given.
 */
#include "live/PromptQueue.h"

#include <QRandomGenerator>

#include <algorithm>
#include <random>
#include <utility>

PromptQueue::PromptQueue(SeedSource seed)
    : m_seed(seed ? std::move(seed) : SeedSource([] { return QRandomGenerator::system()->generate(); }))
{
}

void PromptQueue::clear()
{
    m_queue.clear();
    m_current.clear();
}

QString PromptQueue::draw(const QVector<ClassRecord> &vocabulary)
{
    if (m_queue.isEmpty())
        refill(vocabulary);
    m_current = m_queue.isEmpty() ? QString() : m_queue.takeFirst();
    return m_current;
}

void PromptQueue::refill(const QVector<ClassRecord> &vocabulary)
{
    for (const ClassRecord &record : vocabulary)
        if (record.type == snx::ClassType::Command)
            m_queue << record.id;
    std::mt19937 generator(m_seed());
    std::shuffle(m_queue.begin(), m_queue.end(), generator);
    if (m_queue.size() >= 2 && m_queue.first() == m_current)
        m_queue.swapItemsAt(0, 1);
}
