#pragma once

#include "common/Activity.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>

class ActivityCoordinator;

// Holds one activity while it lives: the activity ends when the token is destroyed, reset or assigned
// over. A refused token holds nothing and carries the refusal message.
class ActivityToken
{
public:
    ActivityToken() = default;
    ActivityToken(ActivityToken &&other) noexcept;
    ActivityToken &operator=(ActivityToken &&other) noexcept;
    ActivityToken(const ActivityToken &) = delete;
    ActivityToken &operator=(const ActivityToken &) = delete;
    ~ActivityToken();

    explicit operator bool() const { return !m_coordinator.isNull(); }
    // The message of the activity that refused this one; empty when the activity began.
    QString refusal() const { return m_refusal; }
    // Ends the activity now (nothing when it holds none).
    void end();

private:
    friend class ActivityCoordinator;
    ActivityToken(ActivityCoordinator *coordinator, Activity activity);
    explicit ActivityToken(QString refusal) : m_refusal(std::move(refusal)) {}

    QPointer<ActivityCoordinator> m_coordinator;
    Activity m_activity = Activity::VoiceCapture;
    QString m_refusal;
};

// The one place that knows what runs. Whoever starts an activity asks tryBegin() and keeps the token
// for as long as it runs; the activity table (Activity.h) decides who wins, and changed() tells the
// window, the guards and the start buttons.
class ActivityCoordinator : public QObject
{
    Q_OBJECT
public:
    // Begins `activity` unless a running one refuses it; a running one that it preempts is asked to end
    // first (endRequested) and refuses if it does not.
    ActivityToken tryBegin(Activity activity);
    // The message `activity` would be refused with now; empty when it may begin.
    QString refusal(Activity activity) const;
    // Asks the holder of `activity` to end it now (the window does before it closes).
    void requestEnd(Activity activity);

    bool isHeld(Activity activity) const { return m_held[std::size_t(activity)]; }
    bool any() const;
    bool pageEnabled(PageId page) const;
    bool projectActionsEnabled() const;

signals:
    // An activity began or ended.
    void changed();
    // The holder of `activity` ends it at once: a newcomer wins over it, or the window closes.
    void endRequested(Activity activity);

private:
    friend class ActivityToken;
    void end(Activity activity);

    std::array<bool, kActivityCount> m_held{};
};
