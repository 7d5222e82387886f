/*
 * Reads the workspace's running applications into the shared model state. It publishes two things
 * there: the set of their ids, and the key each running application takes in apps mode. The
 * bindings pass first refreshes the ids. It then resolves the running regular applications against
 * the catalog and drops repeats. It puts the active one first and lets the state's binding
 * assigner hand out the available keys, honouring favourite pins.
 */
#include "keymap/KeymapRunningApps.h"

#include "catalog/AppStore.h"
#include "keymap/KeymapModelState.h"
#include "keymap/KeymapShortcutKeys.h"
#include "keymap/KeymapWindowPreviewLayout.h"
#include "platform/Workspace.h"

#include <algorithm>

namespace quillora {

KeymapRunningApps::KeymapRunningApps(KeymapModelState& state) : m_state(state) { }

void KeymapRunningApps::refreshRunningAppIDs()
{
    const platform::RunningApplication self = m_state.workspace.currentApplication();
    const QList<ApplicationItem>& installed = m_state.appStore.apps();
    QSet<QString> ids;
    // Terminated applications the workspace still lists count: the list is about to drop them.
    for (const platform::RunningApplication& running : m_state.workspace.runningApplications()) {
        // This program is recognised by process id or by bundle identifier, so another instance of
        // it is also left out.
        if (running.activationPolicy != platform::ActivationPolicy::Regular || running.processID == self.processID
            || running.bundleIdentifier == self.bundleIdentifier)
            continue;
        // Both the bundle identifier and the resolved catalog id go in, so a lookup by either
        // finds the application.
        if (!running.bundleIdentifier.isEmpty())
            ids.insert(running.bundleIdentifier);
        if (const auto item = ApplicationItem::resolve(running, installed))
            ids.insert(item->id);
    }
    m_state.setRunningAppIDs(ids);
}

void KeymapRunningApps::refreshRunningAppsBindings()
{
    refreshRunningAppIDs();

    const QList<ApplicationItem>& installed = m_state.appStore.apps();
    QList<ApplicationItem> apps;
    for (const platform::RunningApplication& running : m_state.workspace.runningApplications()) {
        // Unlike the id set, terminated applications are skipped here, so no key goes to one.
        if (running.activationPolicy != platform::ActivationPolicy::Regular || running.isTerminated
            || m_state.isQuillora(running))
            continue;
        if (auto item = ApplicationItem::resolve(running, installed))
            apps << std::move(*item);
    }
    // Repeats by catalog id keep their first position in the workspace order.
    apps = KeymapShortcutKeys::withoutRepeats(apps, [](const ApplicationItem& app) { return app.id; });

    // The active application gets the first choice of keys.
    if (const std::optional<ApplicationItem>& activeApp = m_state.activeApplication) {
        const auto active = std::find_if(apps.begin(), apps.end(),
                                         [&activeApp](const ApplicationItem& app) { return app.id == activeApp->id; });
        if (active != apps.end())
            std::rotate(apps.begin(), active, active + 1);
    }

    m_state.setAppsByKeyCode(m_state.runningAppBindings.assign(apps, m_state.availableShortcutKeyCodes(),
                                                               m_state.favoritePinnedBindings(apps),
                                                               KeymapWindowPreviewLayout::keyFrames(m_state.layout)));
}

} // namespace quillora
