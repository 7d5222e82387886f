#pragma once

#include "platform/MediaKeys.h"

#include <QList>
#include <QMutex>
#include <QSet>

class QThread;

namespace quillora::sim {

class SimChangeLog;
class SimRecorder;

/// The HID tap of the simulated desktop for system-defined events. Every posted event is kept
/// with the thread that posted it, and recorded as "media-key type=14 subtype=8 data1=0xa0a00
/// data2=-1 flags=0xa". The desktop acts on the press of an auxiliary control button as on its
/// keyboard's keys: the sound and brightness keys change their level by a sixteenth, within the
/// whole range, and the media keys are passed on; the change log tells each level that changed
/// with its new value (a key at the end of the range changes nothing and is not told).
class SimMediaKeys final : public platform::MediaKeys {
public:
    struct Posted {
        SystemDefinedEvent event;
        QThread* thread = nullptr;
        bool operator==(const Posted&) const = default;
    };

    SimMediaKeys(SimRecorder& recorder, SimChangeLog& changeLog)
        : m_recorder(recorder),
          m_changeLog(changeLog)
    { }

    std::optional<SystemDefinedEvent> makeEvent(const SystemDefinedEvent& description) const override;
    void postToHIDTap(const SystemDefinedEvent& event) override;

    // Scenario API.
    /// Events with this data1 cannot be made (or can again, with `refuse` false).
    void refuseMaking(qint64 data1, bool refuse = true);
    QList<Posted> posted() const;
    void clearPosted();
    /// The output volume and the screen's brightness, from 0 to 1.
    double volume() const;
    double brightness() const;
    void setVolume(double volume);
    void setBrightness(double brightness);

    /// The recorder's text of an event.
    static QString describe(const SystemDefinedEvent& event);

private:
    /// Acts on a press of a key the desktop knows; returns what the change log says of it (nothing
    /// when nothing changed).
    QString actOnLocked(const SystemDefinedEvent& event);

    SimRecorder& m_recorder;
    SimChangeLog& m_changeLog;
    mutable QMutex m_mutex;
    /// In sixteenths, as the keys step.
    int m_volume = 8;
    int m_brightness = 12;
    QSet<qint64> m_refused;
    QList<Posted> m_posted;
};

} // namespace quillora::sim
