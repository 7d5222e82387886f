#pragma once

#include "base/WorkQueue.h"
#include "controls/SystemMediaKey.h"
#include "platform/Types.h"

#include <optional>

namespace quillora {

class Scheduler;

namespace platform {
class AppleEvents;
class AudioProcesses;
class MediaKeys;
class Workspace;
struct Platform;
} // namespace platform

/// Carries out the media keys of the keyboard controls. Brightness and volume become the system's
/// own media-key events at once. Previous, play/pause and next go to Spotify by Apple event while
/// it runs and nothing else plays sound, so that they reach the player the user is listening to;
/// otherwise they too become media-key events, which the system hands to whichever player it
/// picks.
///
/// Track keys run one at a time, in order, on the routing queue: the Automation consent prompt
/// and a slow reply wait there and hold back only later track keys.
class SpotifyMediaRouter {
public:
    static constexpr const char* spotifyBundleIdentifier = "com.spotify.client";
    /// How long a command waits for Spotify's reply, in seconds.
    static constexpr double replyTimeout = 2.0;

    SpotifyMediaRouter(platform::Platform& platform, Scheduler& scheduler,
                       WorkQueue::Mode queueMode = WorkQueue::Mode::Threads);

    /// Carries out `action`. Main thread; brightness and volume are posted before it returns,
    /// track actions are queued.
    void post(SystemMediaKey::Action action);

    /// The routing queue ("Quillora.MediaRouting", serial).
    WorkQueue& queue() { return m_queue; }

private:
    /// Sends the track action to Spotify. True when it was delivered, or when it must not be
    /// repeated as a media key (the command may have reached the player); false when the caller
    /// should post the media key instead. Routing queue.
    bool sendDirectly(SystemMediaKey::Action action);
    /// Whether a process other than `excluding`'s own is playing sound; none when the system
    /// cannot tell.
    std::optional<bool> otherAudioActive(const platform::RunningApplication& excluding) const;
    void postEvents(SystemMediaKey::Action action);

    platform::MediaKeys& m_mediaKeys;
    platform::AudioProcesses& m_audio;
    platform::AppleEvents& m_appleEvents;
    platform::Workspace& m_workspace;
    // Last, so that its destruction waits for the running command before anything it uses goes.
    WorkQueue m_queue;
};

} // namespace quillora
