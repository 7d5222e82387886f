#pragma once

#include "base/Scheduler.h"

#include <QHash>
#include <QSet>

#include <functional>

namespace quillora {

/// Which keys are physically down, told apart from what the window system reports while a key
/// is held: after the repeat delay a held key comes as more presses, either alone or each after
/// a release of its own, and the toolkit does not always mark them as repeats. A press of a key
/// already down is a repeat. A release followed at once by a press of the same key is one too:
/// an unmarked release therefore waits `settleTime` for that press before it counts, and is
/// reported through `onRelease` when none came (or when an event of another key, or a press
/// stamped later than the pair could be, shows that none is coming). With a settle time of 0
/// every unmarked release is real at once. Main thread only.
class PhysicalKeyState {
public:
    /// The settle time for the window system this program runs on: X11 may hand out the two
    /// halves of a repeat unmarked, and a little apart; other platforms mark their repeats (or
    /// have none), so their releases count at once.
    static double hostSettleTime();

    /// What a key-down was.
    enum class Press {
        /// The key went down.
        first,
        /// The key is held and repeats (a release waiting for this press is forgotten).
        repeat,
    };
    /// What a key-up was.
    enum class Release {
        /// The key went up; the caller handles it (`onRelease` is not called for it).
        now,
        /// It may be half of a repeat: `onRelease` tells once it is known to be real.
        pending,
        /// Half of a repeat: the key is still down.
        repeat,
    };

    PhysicalKeyState(Scheduler& scheduler, double settleTime);
    ~PhysicalKeyState();

    PhysicalKeyState(const PhysicalKeyState&) = delete;
    PhysicalKeyState& operator=(const PhysicalKeyState&) = delete;

    /// A release that waited turned out real. It may reset this state.
    std::function<void(quint16 keyCode)> onRelease;

    double settleTime() const { return m_settleTime; }
    /// Takes effect from the next release.
    void setSettleTime(double seconds) { m_settleTime = seconds > 0 ? seconds : 0.0; }

    /// A key went down. `markedRepeat`: the window system said it repeats; `timestamp`: its time
    /// in milliseconds, 0 when unknown. A release of another key still waiting is settled first
    /// (reported through `onRelease`).
    Press press(quint16 keyCode, bool markedRepeat, quint64 timestamp = 0);
    /// A key went up, as `press` takes it.
    Release release(quint16 keyCode, bool markedRepeat, quint64 timestamp = 0);

    bool isDown(quint16 keyCode) const { return m_down.contains(keyCode); }
    bool isReleasePending(quint16 keyCode) const { return m_pending.contains(keyCode); }

    /// Forgets every key; releases still waiting are dropped unreported.
    void reset();

private:
    struct PendingRelease {
        ScheduledHandle timer;
        quint64 timestamp = 0;
    };

    /// Reports the waiting release of `keyCode` as real.
    void settle(quint16 keyCode);
    /// Settles every waiting release except the one of `keyCode`.
    void settleOthers(quint16 keyCode);

    Scheduler& m_scheduler;
    double m_settleTime = 0;
    QSet<quint16> m_down;
    QHash<quint16, PendingRelease> m_pending;
};

} // namespace quillora
