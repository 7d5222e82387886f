#pragma once

#include "app/SimWebTransport.h"
#include "base/ManualScheduler.h"
#include "base/NotificationCenter.h"
#include "base/UserDefaults.h"
#include "base/WorkQueue.h"
#include "catalog/AppIconCache.h"
#include "catalog/AppStore.h"
#include "catalog/ApplicationActivation.h"
#include "common/AppLocalization.h"
#include "common/PerformanceLogWriter.h"
#include "common/PerformanceProfile.h"
#include "common/UpdateController.h"
#include "input/SettingsStore.h"
#include "platform/sim/SimDesktop.h"
#include "windows/KeymapWindowProvider.h"

#include <QImage>

#include <memory>
#include <optional>

class QPainter;
class QWidget;

namespace quillora {
class BrowserTabStore;
class BrowserTabSwitcherOverlayManager;
class KeymapOverlayManager;
class OverlayRootView;
class WindowSwitcherOverlayManager;
} // namespace quillora

// The demo desktop of `make run` (resources/demo/scenario.json) and the program's panels as their
// managers show them on it, for the snapshots and the tour's clips.
namespace demoscenes {

/// The demo desktop with its applications scanned into a catalog.
struct DemoDesktop {
    DemoDesktop();

    quillora::ManualScheduler scheduler;
    quillora::NotificationCenter notifications{scheduler};
    quillora::sim::SimDesktop desktop;
    quillora::UserDefaults defaults;
    quillora::SettingsStore settings{defaults};
    quillora::WorkQueue queue{QStringLiteral("Quillora.Snapshot"), 1, scheduler, quillora::WorkQueue::Mode::Manual};
    quillora::AppStore store{defaults, desktop.platform(), queue};
    quillora::AppIconCache icons{*desktop.platform().workspace, scheduler, quillora::WorkQueue::Mode::Manual};

    /// Runs the icon loads asked for so far and hands their icons to the views.
    void loadIcons();
    /// The demo application named `name`; the first one when there is none.
    quillora::ApplicationItem app(const QString& name) const;
};

/// What the panels that list, capture and raise windows need besides the desktop.
struct DemoWindowServices {
    explicit DemoWindowServices(DemoDesktop& demo);

    quillora::PerformanceLogWriter writer;
    quillora::PerformanceProfile profile;
    quillora::ApplicationActivation activation;
    quillora::KeymapWindowProvider provider;
};

/// A desktop picture (no windows), over `area`.
void paintWallpaper(QPainter& p, const QRectF& area);
/// The demo's built-in display as it looks with no panel open: the desktop picture and every
/// window on that display, back to front, as the window server captures them.
QImage desktopPicture(quillora::sim::SimDesktop& desktop);
/// `panel` (a top-level panel the size of the display) as the window server shows it over
/// `backdrop`: drawn on its own, with its translucency, and laid over.
QImage over(const QImage& backdrop, QWidget& panel);
/// `picture` blurred as a material behind a window blurs what is under it (the panels' own
/// materials are translucent fills standing in for that blur).
QImage blurred(const QImage& picture);

/// The part of `picture` that shows `focus` with `margin` around it, in the shape of the tour's
/// clip frame, as large as the picture allows and kept inside it.
QImage framed(const QImage& picture, const QRectF& focus, double margin);

/// Runs the tab store's work on the demo desktop (scripting, captures, web pictures, the disk
/// cache) and moves time on by `seconds`, step by step, so that a sweep proceeds as it would.
void settleTabPreviews(DemoDesktop& demo, quillora::WorkQueue& scripting, quillora::BrowserTabStore& store,
                       double seconds);

/// The Keymap as its manager shows it from the menu on the demo desktop: its front
/// application's windows, their thumbnails captured.
class KeymapScene {
public:
    KeymapScene();
    ~KeymapScene();

    /// Runs the panel's work (the thumbnails, the icons, the held preview) until it rests.
    void settle();
    /// The key of the first window on the board, in the keyboard's order.
    std::optional<quint16> firstWindowKey() const;
    /// `keyCode` goes down on the panel; `settle` then holds it until its held preview shows.
    void press(quint16 keyCode);
    /// `keyCode` comes up: a key held for its preview ends it, a key just pressed jumps.
    void release(quint16 keyCode);
    /// The window of the Keymap.
    QWidget& window() const;
    /// The header and the keyboard, in the window's coordinates.
    QRectF boardArea() const;

    DemoDesktop demo;

private:
    quillora::AppLocalization m_localization{demo.defaults};
    DemoWindowServices m_services{demo};
    quillora::UpdateController m_updates;
    std::unique_ptr<quillora::KeymapOverlayManager> m_manager;
};

/// The window switcher as its manager shows it on the demo desktop, the previews the window
/// server's captures.
class SwitcherScene {
public:
    /// `accessibility`: whether the demo grants it.
    explicit SwitcherScene(bool accessibility = true);
    ~SwitcherScene();

    /// Runs the discovery, the captures and the icons until nothing is left.
    void settle();
    quillora::WindowSwitcherOverlayManager& manager() const { return *m_manager; }
    /// The panel at the size of the demo's built-in display.
    QWidget& root() const;
    /// The rail's rounded container, in the panel's coordinates.
    QRectF railArea() const;

    DemoDesktop demo;

private:
    quillora::AppLocalization m_localization{demo.defaults};
    DemoWindowServices m_services{demo};
    std::unique_ptr<quillora::WindowSwitcherOverlayManager> m_manager;
};

/// The browser tab switcher as its manager shows it on the demo desktop, once the pictures of
/// its tabs (captures, the sweep's and the web's) have arrived.
class TabSwitcherScene {
public:
    TabSwitcherScene();
    ~TabSwitcherScene();

    QWidget& grid() const;

    DemoDesktop demo;

private:
    quillora::AppLocalization m_localization{demo.defaults};
    DemoWindowServices m_services{demo};
    quillora::WorkQueue m_scripting;
    quillora::SimWebTransport m_web;
    std::unique_ptr<quillora::BrowserTabSwitcherOverlayManager> m_manager;
};

/// The whole launcher as it covers the demo's built-in display, with the demo's applications.
class LauncherScene {
public:
    LauncherScene();
    ~LauncherScene();

    /// Shows `page`, or the applications that match `search`, once the strip comes to rest.
    void show(int page, const QString& search = {});
    QWidget& root() const;

    DemoDesktop demo;

private:
    std::unique_ptr<quillora::OverlayRootView> m_root;
};

} // namespace demoscenes
