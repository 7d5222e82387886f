#pragma once

#include "platform/Types.h"
#include "platform/sim/SimAppleEventTarget.h"

#include <QMutex>
#include <QStringList>

namespace quillora::sim {

class SimAudioProcesses;
class SimChangeLog;

/// A music player scriptable with the events of class "spfy": "PlPs" toggles playback, "Next"
/// and "Prev" change the track. Its sound comes from a helper process inside its bundle, which
/// plays while the player plays. Any other event is answered "errn" -1708. Each command carried
/// out is written to the change log.
class SimSpotify final : public SimAppleEventTarget {
public:
    static constexpr const char* bundleIdentifier = "com.spotify.client";

    SimSpotify(platform::ProcessID pid, platform::ProcessID helperPid, SimAudioProcesses& audio,
               SimChangeLog& changeLog);

    platform::AppleEvents::Event handle(const platform::AppleEvents::Event& event) override;

    platform::ProcessID pid() const { return m_pid; }
    platform::ProcessID helperPid() const { return m_helperPid; }
    bool isPlaying() const;
    /// The IDs of the commands carried out, in order ("PlPs", "Next").
    QStringList commands() const;

private:
    const platform::ProcessID m_pid;
    const platform::ProcessID m_helperPid;
    SimAudioProcesses& m_audio;
    SimChangeLog& m_changeLog;
    mutable QMutex m_mutex;
    bool m_playing = false;
    QStringList m_commands;
};

} // namespace quillora::sim
