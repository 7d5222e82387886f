#pragma once

#include "base/NotificationCenter.h"
#include "common/AppLocalization.h"
#include "input/SettingsStore.h"
#include "launcher/OverlayWindow.h"
#include "support/BrowserTabStoreFixture.h"
#include "switcher/WindowSwitcherWindowController.h"
#include "tabs/BrowserTabSwitcherOverlayManager.h"

#include <QCoreApplication>
#include <QTest>
#include <QWindow>

#include <memory>

namespace quillora::test {

/// The tab switcher's manager over the tab store's desktop (one built-in screen, every permission
/// granted), with its own settings and notification center. `log` follows its visibility. The
/// base fixture's own store stays idle; `tab` and `tabs` are the manager's.
struct BrowserTabSwitcherFixture : BrowserTabStoreFixture {
    BrowserTabSwitcherFixture()
    {
        sim::SimDesktop::addStandardScreen(desktop.displays());
        desktop.permissions().setAll(true);
        AppLocalization::setShared(&localization);
        manager = std::make_unique<BrowserTabSwitcherOverlayManager>(settings, appStore, services());
        QObject::connect(manager.get(), &BrowserTabSwitcherOverlayManager::isVisibleChanged,
                         [this](bool visible) { log.append(visible ? "shown" : "hidden"); });
    }
    ~BrowserTabSwitcherFixture()
    {
        manager.reset();
        AppLocalization::setShared(nullptr);
    }

    BrowserTabSwitcherOverlayManager::Services services()
    {
        return {desktop.platform(),      scheduler,       scheduler,   notifications, localization, queue,
                WorkQueue::Mode::Manual, &windowProvider, &activation, QString()};
    }

    BrowserTabStore& tabs() const { return manager->store(); }
    OverlayWindow& panel() const { return manager->existingWindowController()->window(); }
    /// The panel is on screen (ordered in, not transparent).
    bool panelShows() const
    {
        return manager->existingWindowController() && panel().isVisible() && panel().alpha() > 0;
    }

    /// Lets the browsers answer, the window system make the panel key and every fade end.
    void settlePanel()
    {
        QCoreApplication::processEvents();
        settle();
        wait(WindowSwitcherWindowController::fadeDuration);
    }

    /// One key press as the window system delivers it to the panel, and what follows from it.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}, const QString& characters = {})
    {
        QTest::simulateEvent(panel().windowHandle(), true, key, modifiers, characters, false);
        settle();
    }

    /// The tab of the manager's store titled `title`.
    std::optional<BrowserTab> tab(const QString& title) const
    {
        for (const BrowserTab& t : tabs().tabs())
            if (t.title == title)
                return t;
        return std::nullopt;
    }

    QString selectedTitle() const
    {
        if (const auto selected = tabs().selectedTab())
            return selected->title;
        return {};
    }
    qsizetype selectedIndex() const
    {
        const QList<BrowserTab> visible = tabs().visibleTabs();
        for (qsizetype i = 0; i < visible.size(); ++i)
            if (visible[i].id == tabs().selectedTabID())
                return i;
        return -1;
    }
    /// The Apple events that read a browser (the presentations' reads).
    QStringList reads() { return desktop.recorder().actionsWithPrefix("apple-event").filter("core/getd"); }
    /// The Apple events that switch a tab.
    QStringList switches() { return desktop.recorder().actionsWithPrefix("apple-event").filter("core/setd"); }

    NotificationCenter notifications{scheduler};
    SettingsStore settings{defaults};
    AppLocalization localization{defaults};
    std::unique_ptr<BrowserTabSwitcherOverlayManager> manager;
    QStringList log;
};

} // namespace quillora::test
