/*
 * Carries out the Keymap's key actions on the shared KeymapModelState: performShortcut picks the
 * window, running application or favourite a key stands for in the current mode and hands it to
 * activate or open. activate, open and quitLater each copy what they need, run the caller's
 * dismiss, then post the real work after KeymapModel::jumpDelay on the state's scheduler,
 * capturing services by address rather than this. openApplicationThroughWorkspace is the static
 * opener whose answer is carried back to the main thread before the completion runs.
 */
#include "keymap/KeymapJumps.h"

#include "catalog/ApplicationActivation.h"
#include "keymap/KeymapFavorites.h"
#include "keymap/KeymapModelState.h"
#include "platform/Workspace.h"
#include "windows/KeymapWindowProvider.h"

namespace quillora {

KeymapJumps::KeymapJumps(KeymapModelState& state, KeymapFavorites& favorites)
    : m_state(state), m_favorites(favorites)
{ }

bool KeymapJumps::performShortcut(quint16 keyCode, const QList<ApplicationItem>& apps, const Dismiss& dismiss)
{
    switch (m_state.mode) {
    case KeymapMode::windows: {
        const auto window = m_state.windowsByKeyCode.constFind(keyCode);
        if (window == m_state.windowsByKeyCode.cend())
            return false;
        activate(*window, dismiss);
        return true;
    }
    case KeymapMode::apps: {
        const auto app = m_state.appsByKeyCode.constFind(keyCode);
        if (app == m_state.appsByKeyCode.cend())
            return false;
        open(*app, dismiss, false);
        return true;
    }
    case KeymapMode::favorites: {
        // Favourites are looked up against the `apps` list passed in, not a table in the state.
        const std::optional<ApplicationItem> app = m_favorites.favoriteApp(keyCode, apps);
        if (!app)
            return false;
        open(*app, dismiss, false);
        return true;
    }
    // Zen mode binds no keys, so every key there reports false.
    case KeymapMode::zen:
        break;
    }
    return false;
}

void KeymapJumps::activate(const KeymapWindow& windowToRaise, const Dismiss& dismiss)
{
    // Copied before the dismissal, which may change the model the reference points into.
    const KeymapWindow window = windowToRaise;
    const std::optional<platform::RunningApplication> application = m_state.activeRunningApplication;
    // centerPointerOnSwitch may be empty; it is read now, before the dismissal, and an empty one
    // counts as off.
    const bool centerPointer = m_state.centerPointerOnSwitch && m_state.centerPointerOnSwitch();
    if (dismiss)
        dismiss();
    // The window service lives as long as the process; the model need not.
    m_state.scheduler.postAfter(KeymapModel::jumpDelay,
                                [provider = &m_state.windowProvider, window, application, centerPointer] {
                                    // The road activates the application first and stops when it has quit.
                                    if (application)
                                        provider->activate(window, *application, centerPointer);
                                });
}

KeymapJumps::OpenApplicationCompletion KeymapJumps::centringCompletion(bool centerPointer) const
{
    return [provider = &m_state.windowProvider, centerPointer](std::optional<platform::RunningApplication> application) {
        // Centres only when the opening reported an application and centring was on when the jump
        // was made.
        if (application && centerPointer)
            provider->centerPointerOnFrontmostWindow(*application, KeymapWindowProvider::PointerCentringAttempts);
    };
}

void KeymapJumps::open(const ApplicationItem& appToOpen, const Dismiss& dismiss, bool launchImmediately)
{
    // Copied before the dismissal, as in activate.
    const ApplicationItem app = appToOpen;
    const bool centerPointer = m_state.centerPointerOnSwitch && m_state.centerPointerOnSwitch();
    if (dismiss)
        dismiss();
    OpenApplicationCompletion completion = centringCompletion(centerPointer);

    // The deferred path copies openApplication into the posted work, so a function set on the
    // state later is not used for this jump.
    if (!launchImmediately) {
        // The workspace open brings a running instance forward and launches one that is not.
        m_state.scheduler.postAfter(KeymapModel::jumpDelay,
                                    [openApplication = m_state.openApplication, app, completion] {
                                        if (openApplication)
                                            openApplication(app, completion);
                                    });
        return;
    }

    // When the running instance will not activate, or there is none, the application is opened
    // instead; on success the completion runs at once with that instance.
    if (const auto running = runningApplication(app); running && m_state.applicationActivation.activate(*running)) {
        completion(running);
        return;
    }
    if (m_state.openApplication)
        m_state.openApplication(app, std::move(completion));
}

void KeymapJumps::quitActiveApplication(const Dismiss& dismiss)
{
    quitLater(m_state.activeRunningApplication, dismiss);
}

void KeymapJumps::quit(const ApplicationItem& app, const Dismiss& dismiss)
{
    quitLater(runningApplication(app), dismiss);
}

void KeymapJumps::quitLater(const std::optional<platform::RunningApplication>& application, const Dismiss& dismiss)
{
    if (dismiss)
        dismiss();
    // Without a running application only the dismissal happens; the posted work keeps just the
    // process ID.
    if (application)
        m_state.scheduler.postAfter(KeymapModel::jumpDelay,
                                    [workspace = &m_state.workspace, pid = application->processID] {
                                        workspace->terminateApplication(pid);
                                    });
}

std::optional<platform::RunningApplication> KeymapJumps::runningApplication(const ApplicationItem& app) const
{
    // Any policy: a running instance of any kind counts.
    return m_state.applications.runningApplication(app, RunningApplicationState::Policy::Any);
}

void KeymapJumps::openApplicationThroughWorkspace(platform::Workspace& workspace, Scheduler& scheduler,
                                                  const ApplicationItem& app, OpenApplicationCompletion completion)
{
    // The workspace may answer on any thread; nothing is touched before the hop to the main one.
    auto onMain = [scheduler = &scheduler, completion = std::move(completion)](
                      std::optional<platform::RunningApplication> application, std::optional<platform::FileError>) {
        // The error is dropped; the completion learns only whether an application came back,
        // always on a later main turn.
        scheduler->post([completion, application] {
            if (completion)
                completion(application);
        });
    };
    // A URL that is not a local file gives an empty path and is reported as no application through
    // the same main-thread hop.
    const QString path = app.url.isLocalFile() ? app.bundlePath() : QString();
    if (path.isEmpty()) {
        onMain(std::nullopt, platform::FileError{});
        return;
    }
    platform::OpenConfiguration configuration;
    configuration.activates = true;
    workspace.openApplication(path, configuration, std::move(onMain));
}

} // namespace quillora
