/*
 * Simulates a scriptable music player. It accepts three "spfy" events, keeps a playing flag, and
 * mirrors that flag onto its helper process's audio state. It also writes a readable line per
 * command to the change log. The mutex guards only the flag and command list; the audio and
 * change-log calls run after the lock is released.
 */
#include "platform/sim/SimSpotify.h"

#include "platform/sim/SimAudioProcesses.h"
#include "platform/sim/SimChangeLog.h"

namespace quillora::sim {

using platform::fourCharCode;

SimSpotify::SimSpotify(platform::ProcessID pid, platform::ProcessID helperPid, SimAudioProcesses& audio,
                       SimChangeLog& changeLog)
    : m_pid(pid),
      m_helperPid(helperPid),
      m_audio(audio),
      m_changeLog(changeLog)
{ }

platform::AppleEvents::Event SimSpotify::handle(const platform::AppleEvents::Event& event)
{
    const bool known = event.eventClass == fourCharCode("spfy")
        && (event.eventID == fourCharCode("PlPs") || event.eventID == fourCharCode("Next")
            || event.eventID == fourCharCode("Prev"));
    // Unknown classes or IDs change nothing and are not recorded as commands.
    if (!known)
        return errorReply(platform::AppleEvents::errAEEventNotHandled);
    bool playing = false;
    {
        const QMutexLocker locker(&m_mutex);
        m_commands.append(platform::fourCharCodeText(event.eventID));
        // Example: starting paused, "PlPs" makes it play and a second "PlPs" pauses it, while
        // "Next" or "Prev" always leave it playing.
        if (event.eventID == fourCharCode("PlPs"))
            m_playing = !m_playing;
        else
            m_playing = true; // changing the track starts it
        playing = m_playing;
    }
    // The helper process plays exactly when the player does.
    m_audio.setPlaying(m_helperPid, playing);
    const QString command = event.eventID == fourCharCode("PlPs") ? QStringLiteral("play/pause")
        : event.eventID == fourCharCode("Next")                   ? QStringLiteral("next track")
                                                                  : QStringLiteral("previous track");
    m_changeLog.note(
        QStringLiteral("Spotify %1: %2").arg(command, playing ? QStringLiteral("playing") : QStringLiteral("paused")));
    return reply();
}

bool SimSpotify::isPlaying() const
{
    const QMutexLocker locker(&m_mutex);
    return m_playing;
}

QStringList SimSpotify::commands() const
{
    const QMutexLocker locker(&m_mutex);
    return m_commands;
}

} // namespace quillora::sim
