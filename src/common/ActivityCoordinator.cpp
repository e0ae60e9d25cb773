/*
 * Grants and withdraws activities. tryBegin() first asks refusal() whether a held activity refuses
 * the newcomer. It then emits endRequested for each held activity the newcomer preempts, and
 * refuses if that one is still held afterwards. Otherwise it marks the newcomer held and hands out
 * a token. The token reaches the coordinator through a QPointer, so once the coordinator is
 * destroyed the token's end() does nothing; otherwise it calls end(), which clears the flag and
 * emits changed().
 */
#include "common/ActivityCoordinator.h"

#include <utility>

ActivityToken::ActivityToken(ActivityCoordinator *coordinator, Activity activity)
    : m_coordinator(coordinator), m_activity(activity)
{
}

ActivityToken::ActivityToken(ActivityToken &&other) noexcept
    : m_coordinator(std::exchange(other.m_coordinator, nullptr)), m_activity(other.m_activity),
      m_refusal(std::move(other.m_refusal))
{
}

ActivityToken &ActivityToken::operator=(ActivityToken &&other) noexcept
{
    if (this != &other) {
        // The activity this token held ends before it takes over the other's, so assigning over a
        // running token never leaves a flag set.
        end();
        m_coordinator = std::exchange(other.m_coordinator, nullptr);
        m_activity = other.m_activity;
        m_refusal = std::move(other.m_refusal);
    }
    return *this;
}

ActivityToken::~ActivityToken()
{
    end();
}

void ActivityToken::end()
{
    // exchange clears the pointer first, so a second end(), or the destructor after an explicit
    // end(), reaches the coordinator only once.
    if (ActivityCoordinator *coordinator = std::exchange(m_coordinator, nullptr))
        coordinator->end(m_activity);
}

QString ActivityCoordinator::refusal(Activity activity) const
{
    // The first refusing activity in kActivities order supplies the message, so with two refusers
    // the earlier one's text is returned.
    for (Activity held : kActivities)
        if (isHeld(held) && meeting(held, activity) == Meeting::Refused)
            return QString::fromUtf8(activityRule(held).holdingMessage);
    return QString();
}

ActivityToken ActivityCoordinator::tryBegin(Activity activity)
{
    const QString refused = refusal(activity);
    if (!refused.isEmpty())
        return ActivityToken(refused);
    for (Activity held : kActivities) {
        if (!isHeld(held) || meeting(held, activity) != Meeting::Preempts)
            continue;
        emit endRequested(held);
        // If the holder ended its token in response to the signal, its flag is already cleared
        // here; otherwise the newcomer is refused with the holder's message.
        if (isHeld(held))
            return ActivityToken(QString::fromUtf8(activityRule(held).holdingMessage));
    }
    // Holders preempted earlier in the loop stay ended even when a later one refuses the newcomer.
    m_held[std::size_t(activity)] = true;
    emit changed();
    return ActivityToken(this, activity);
}

void ActivityCoordinator::requestEnd(Activity activity)
{
    if (isHeld(activity))
        emit endRequested(activity);
}

bool ActivityCoordinator::any() const
{
    for (bool held : m_held)
        if (held)
            return true;
    return false;
}

bool ActivityCoordinator::pageEnabled(PageId page) const
{
    for (Activity activity : kActivities)
        if (isHeld(activity) && !pageEnabledDuring(activity, page))
            return false;
    return true;
}

bool ActivityCoordinator::projectActionsEnabled() const
{
    for (Activity activity : kActivities)
        if (isHeld(activity) && activityRule(activity).locksProjectActions)
            return false;
    return true;
}

void ActivityCoordinator::end(Activity activity)
{
    m_held[std::size_t(activity)] = false;
    emit changed();
}
