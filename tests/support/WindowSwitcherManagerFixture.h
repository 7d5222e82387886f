/*
 * Sets up a window switcher overlay manager on top of WindowServiceFixture, with its own window
 * provider, catalog store, settings and icon cache, all on manual queues. The constructor launches
 * Mail with two windows and activates it before building the manager. settle pumps the scheduler
 * and the store's queues until nothing more runs. raises lists the raise actions the desktop
 * recorded, to compare with raise(number).
 */
#pragma once

#include "catalog/AppIconCache.h"
#include "catalog/AppStore.h"
#include "input/SettingsStore.h"
#include "support/WindowServiceFixture.h"
#include "switcher/WindowSwitcherOverlayManager.h"
#include "windows/KeymapWindowProvider.h"

#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>

namespace quillora::test {

/// The window switcher's manager on a simulated desktop with every queue manual. Mail runs in
/// front with Inbox focused and Drafts behind it, so a forward presentation selects Drafts.
struct WindowSwitcherManagerFixture {
    WindowSwitcherManagerFixture()
    {
        mail = s.scenario.launch(QStringLiteral("Mail"));
        inbox = s.scenario.open(mail, QStringLiteral("Inbox"), QRectF(100, 100, 800, 600));
        drafts = s.scenario.open(mail, QStringLiteral("Drafts"), QRectF(300, 200, 600, 400));
        s.scenario.activate(mail);
        // The manager is built last, in the body, so the windows and the activation exist before
        // it starts.
        manager = std::make_unique<WindowSwitcherOverlayManager>(settings, appStore, services(),
                                                                 WorkQueue::Mode::Manual, provider);
    }

    OverlayManager::Services services()
    {
        return {s.f.platform(), s.f.scheduler, s.f.scheduler, s.f.notifications, icons};
    }
    RecentWindowsStore& store() { return manager->store(); }
    /// Lets the window list be read and every delivery of it arrive.
    void settle()
    {
        // The discovery and preview queues and the scheduler can hand work to each other, so the
        // loop repeats until a round runs no job on either queue; the final runPending then
        // delivers what that last round scheduled.
        for (;;) {
            s.f.scheduler.runPending();
            if (store().discoveryQueue().runAll() + store().previewQueue().runAll() == 0)
                break;
        }
        s.f.scheduler.runPending();
    }
    QStringList raises() { return s.f.desktop.recorder().actionsWithPrefix(QStringLiteral("ax-action")); }
    static QString raise(quint32 number) { return QStringLiteral("ax-action window %1 AXRaise").arg(number); }

    WindowServiceFixture s;
    KeymapWindowProvider provider{s.f.platform(), s.f.scheduler, s.f.scheduler, s.profile, s.activation};
    WorkQueue catalogQueue{QStringLiteral("Quillora.AppStore"), 1, s.f.scheduler, WorkQueue::Mode::Manual};
    AppStore appStore{s.f.defaults, s.f.platform(), catalogQueue};
    SettingsStore settings{s.f.defaults};
    AppIconCache icons{s.f.desktop.workspace(), s.f.scheduler, WorkQueue::Mode::Manual};
    ScenarioApp mail;
    sim::SimAccessibility::OpenedWindow inbox;
    sim::SimAccessibility::OpenedWindow drafts;
    std::unique_ptr<WindowSwitcherOverlayManager> manager;
};

} // namespace quillora::test
