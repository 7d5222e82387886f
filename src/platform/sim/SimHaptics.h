#pragma once

#include "platform/Haptics.h"

#include <QList>
#include <QMutex>

class QThread;

namespace quillora {
class Clock;
}

namespace quillora::sim {

class SimRecorder;

/// A trackpad that remembers every pulse it played: its pattern, when and on which thread; the
/// recorder gets "haptic <pattern>".
class SimHaptics final : public platform::Haptics {
public:
    struct Pulse {
        platform::HapticPattern pattern = platform::HapticPattern::generic;
        /// Uptime in seconds of the clock given to `setClock`, else of the system's monotonic clock.
        double uptime = 0;
        QThread* thread = nullptr;

        bool operator==(const Pulse&) const = default;
    };

    explicit SimHaptics(SimRecorder& recorder)
        : m_recorder(recorder)
    { }

    void perform(platform::HapticPattern pattern) override;

    // Scenario API.
    /// The clock the pulses are timed with (a test's manual clock); none: the system's.
    void setClock(const Clock* clock);
    QList<Pulse> pulses() const;
    void clearPulses();

private:
    SimRecorder& m_recorder;
    mutable QMutex m_mutex;
    const Clock* m_clock = nullptr;
    QList<Pulse> m_pulses;
};

} // namespace quillora::sim
