#pragma once

#include "platform/MediaKeys.h"

#include <QList>
#include <QMutex>
#include <QSet>

class QThread;

namespace quillora::sim {

class SimRecorder;

/// The HID tap of the simulated desktop for system-defined events. Every posted event is kept
/// with the thread that posted it, and recorded as "media-key type=14 subtype=8 data1=0xa0a00
/// data2=-1 flags=0xa".
class SimMediaKeys final : public platform::MediaKeys {
public:
    struct Posted {
        SystemDefinedEvent event;
        QThread* thread = nullptr;
        bool operator==(const Posted&) const = default;
    };

    explicit SimMediaKeys(SimRecorder& recorder)
        : m_recorder(recorder)
    { }

    std::optional<SystemDefinedEvent> makeEvent(const SystemDefinedEvent& description) const override;
    void postToHIDTap(const SystemDefinedEvent& event) override;

    // Scenario API.
    /// Events with this data1 cannot be made (or can again, with `refuse` false).
    void refuseMaking(qint64 data1, bool refuse = true);
    QList<Posted> posted() const;
    void clearPosted();

    /// The recorder's text of an event.
    static QString describe(const SystemDefinedEvent& event);

private:
    SimRecorder& m_recorder;
    mutable QMutex m_mutex;
    QSet<qint64> m_refused;
    QList<Posted> m_posted;
};

} // namespace quillora::sim
