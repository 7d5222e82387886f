/*
 * Carries out media-key actions. Previous, play/pause and next first try an Apple event sent
 * straight to the running player on a work queue, and fall back to system media-key events posted
 * to the HID tap. Every other action is posted as key events at once. A direct send needs a
 * regular, running player instance, automation permission, and no other process producing audio
 * output; audio is checked before and after the permission step. Send failures showing the event
 * never arrived fall back; other failures count as handled.
 */
#include "controls/SpotifyMediaRouter.h"

#include "platform/AppleEvents.h"
#include "platform/AudioProcesses.h"
#include "platform/MediaKeys.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QLoggingCategory>
#include <QtEndian>

#include <algorithm>

namespace quillora {

namespace {

Q_LOGGING_CATEGORY(lcMediaRouting, "Quillora.MediaRouting")

using Action = SystemMediaKey::Action;
using platform::AppleEvents;
using platform::fourCharCode;

// The event class shared by the three track event IDs below.
constexpr quint32 spotifyEventClass = fourCharCode("spfy");

// Only the three track actions have an event ID. None sends the action straight to key events in
// `post`.
std::optional<quint32> spotifyEventID(Action action)
{
    switch (action) {
    case Action::previous:
        return fourCharCode("Prev");
    case Action::playPause:
        return fourCharCode("PlPs");
    case Action::next:
        return fourCharCode("Next");
    default:
        return std::nullopt;
    }
}

// A 32-bit value read from the audio system; none when the read failed or returned another size.
std::optional<quint32> uint32Value(const platform::AudioProcesses::PropertyData& data)
{
    // A nonzero status is a failed read; a size other than four bytes is refused rather than read
    // in part.
    if (data.status != 0 || data.bytes.size() != int(sizeof(quint32)))
        return std::nullopt;
    // A byte array gives no alignment guarantee, hence the unaligned read.
    return qFromUnaligned<quint32>(data.bytes.constData());
}

} // namespace

SpotifyMediaRouter::SpotifyMediaRouter(platform::Platform& platform, Scheduler& scheduler, WorkQueue::Mode queueMode)
    : m_mediaKeys(*platform.mediaKeys),
      m_audio(*platform.audioProcesses),
      m_appleEvents(*platform.appleEvents),
      m_workspace(*platform.workspace),
      m_queue(QStringLiteral("Quillora.MediaRouting"), 1, scheduler, queueMode)
{ }

void SpotifyMediaRouter::post(Action action)
{
    // Actions without an event ID are posted on the caller's thread at once, so they never wait
    // behind a queued track key.
    if (!spotifyEventID(action)) {
        postEvents(action);
        return;
    }
    // The direct send may wait on a consent prompt and a reply, so it runs on the queue. The work
    // captures `this`, so it relies on the router still existing when it runs.
    m_queue.async([this, action] {
        if (!sendDirectly(action))
            postEvents(action);
    });
}

void SpotifyMediaRouter::postEvents(Action action)
{
    for (const auto& event : SystemMediaKey::events(action, m_mediaKeys))
        m_mediaKeys.postToHIDTap(event);
}

bool SpotifyMediaRouter::sendDirectly(Action action)
{
    const auto eventID = spotifyEventID(action);
    if (!eventID)
        return false;

    const auto apps = m_workspace.runningApplications();
    // Only an instance that is not terminated and runs with the regular activation policy counts;
    // the first match is used.
    const auto spotify = std::find_if(apps.cbegin(), apps.cend(), [](const platform::RunningApplication& app) {
        return app.bundleIdentifier == QLatin1String(spotifyBundleIdentifier) && !app.isTerminated
            && app.activationPolicy == platform::ActivationPolicy::Regular;
    });
    if (spotify == apps.cend())
        return false;
    // Another player's sound means the user listens there; the system's media key reaches it.
    if (otherAudioActive(*spotify).value_or(true))
        return false;

    // Addressed by process ID, so the event reaches exactly the instance found above.
    const auto target = platform::AppleEventDescriptor::processIDTarget(spotify->processID);
    // May show the consent prompt and wait for the user; only later track keys wait with it.
    if (m_appleEvents.determinePermissionToAutomateTarget(target, spotifyEventClass, *eventID, true)
        != AppleEvents::noErr)
        return false;
    // Looked up again after the permission step, since the player may have quit while a prompt was
    // up.
    const auto now = m_workspace.runningApplication(spotify->processID);
    if (!now || now->isTerminated)
        return false;
    // The prompt may have been up for a while; look again.
    if (otherAudioActive(*spotify).value_or(true))
        return false;

    AppleEvents::Event event;
    event.eventClass = spotifyEventClass;
    event.eventID = *eventID;
    event.target = target;
    // `neverInteract` keeps the send itself from prompting; the wait for a reply is bounded by
    // `replyTimeout`.
    const auto result = m_appleEvents.send(event, AppleEvents::waitReply | AppleEvents::neverInteract, replyTimeout);
    if (result.status == AppleEvents::noErr) {
        // A delivered event whose reply has a nonzero `errn` is only logged. It still returns
        // true, so no key event follows.
        const auto errn = result.reply.parameter(fourCharCode("errn"));
        const auto number = errn ? errn->int32Value() : std::nullopt;
        if (number && *number != 0)
            qCCritical(lcMediaRouting, "Spotify media command returned error %d", int(*number));
        return true;
    }
    qCCritical(lcMediaRouting, "Spotify media command failed: %ld", long(result.status));
    // These four statuses mean the player did not get the event or was not allowed it, so the
    // caller falls back to media-key events.
    switch (result.status) {
    case AppleEvents::procNotFound:
    case AppleEvents::connectionInvalid:
    case AppleEvents::errAEEventNotPermitted:
    case AppleEvents::errAEEventWouldRequireUserConsent:
        return false;
    default:
        // A time-out among them: the player may still act on it, so a media key could act twice.
        return true;
    }
}

std::optional<bool> SpotifyMediaRouter::otherAudioActive(const platform::RunningApplication& excluding) const
{
    // Unknown is returned as none. The callers read none as other audio playing, so an unreadable
    // audio system never leads to a direct send.
    if (!m_audio.hasProcessObjectList())
        return std::nullopt;
    const auto size = m_audio.processObjectListSize();
    // A size that is not a multiple of four cannot be a list of 32-bit object IDs.
    if (size.status != 0 || size.size % sizeof(quint32) != 0)
        return std::nullopt;
    // Zero bytes means no audio process objects, so nothing else is playing.
    if (size.size == 0)
        return false;
    const auto list = m_audio.processObjectList(size.size);
    if (list.status != 0)
        return std::nullopt;
    // The smaller of the announced and returned sizes bounds the loop. For example, 12 bytes
    // announced and 8 returned gives 2 objects, never a read past the data.
    const qsizetype count = std::min<qsizetype>(list.bytes.size(), size.size) / qsizetype(sizeof(quint32));

    // A standardized path, so that "." and ".." cannot carry a process into or out of the bundle.
    const QString ownContents = excluding.bundlePath.isEmpty()
        ? QString()
        : QDir::cleanPath(excluding.bundlePath) + QStringLiteral("/Contents/");
    // A failed read for any one object makes the whole answer unknown rather than skipping that
    // object.
    for (qsizetype i = 0; i < count; ++i) {
        const auto object = qFromUnaligned<quint32>(list.bytes.constData() + i * qsizetype(sizeof(quint32)));
        const auto running = uint32Value(m_audio.isRunningOutput(object));
        if (!running)
            return std::nullopt;
        if (*running == 0)
            continue;
        const auto pid = uint32Value(m_audio.processID(object));
        if (!pid)
            return std::nullopt;
        const auto processID = platform::ProcessID(*pid);
        // The player's own process is skipped by ID; its helpers are matched by path below.
        if (processID == excluding.processID)
            continue;
        // Without a bundle path no helper can be recognised, so any other process with running
        // output counts.
        if (ownContents.isEmpty())
            return true;
        const auto app = m_workspace.runningApplication(processID);
        // A process with no known executable path cannot be shown to sit inside the bundle, so it
        // counts as another player.
        if (!app || app->executablePath.isEmpty())
            return true;
        // Spotify plays through helper processes inside its own bundle.
        if (!QDir::cleanPath(app->executablePath).startsWith(ownContents))
            return true;
    }
    // Reached only when every running output belongs to the player or to a process inside its
    // bundle.
    return false;
}

} // namespace quillora
