#pragma once

#include "platform/Platform.h"
#include "platform/sim/SimAccessibility.h"
#include "platform/sim/SimAppleEvents.h"
#include "platform/sim/SimApplication.h"
#include "platform/sim/SimAudioProcesses.h"
#include "platform/sim/SimBrowser.h"
#include "platform/sim/SimChangeLog.h"
#include "platform/sim/SimDisplays.h"
#include "platform/sim/SimDistributedNotifications.h"
#include "platform/sim/SimEventTaps.h"
#include "platform/sim/SimFileManager.h"
#include "platform/sim/SimGestureEvents.h"
#include "platform/sim/SimGlobalEventMonitors.h"
#include "platform/sim/SimHaptics.h"
#include "platform/sim/SimHardwareInfo.h"
#include "platform/sim/SimHotKeys.h"
#include "platform/sim/SimInputSources.h"
#include "platform/sim/SimLoginItems.h"
#include "platform/sim/SimMediaKeys.h"
#include "platform/sim/SimMultitouch.h"
#include "platform/sim/SimPermissions.h"
#include "platform/sim/SimProcesses.h"
#include "platform/sim/SimRecorder.h"
#include "platform/sim/SimSpotify.h"
#include "platform/sim/SimStatusItem.h"
#include "platform/sim/SimSystemSettings.h"
#include "platform/sim/SimSystemSound.h"
#include "platform/sim/SimUpdater.h"
#include "platform/sim/SimUrlOpener.h"
#include "platform/sim/SimVideoPlayback.h"
#include "platform/sim/SimWebServer.h"
#include "platform/sim/SimWindowServer.h"
#include "platform/sim/SimWorkspace.h"

#include <QColor>
#include <QJsonArray>
#include <QList>
#include <QMutex>
#include <QString>

#include <memory>

namespace quillora::sim {

/// The simulated desktop: an in-memory desktop with running applications, screens, a pointer and
/// privacy permissions. It implements every platform interface, offers a scenario API for tests
/// and the demo, and records what the program asked of it.
class SimDesktop {
public:
    SimDesktop();
    ~SimDesktop();

    SimDesktop(const SimDesktop&) = delete;
    SimDesktop& operator=(const SimDesktop&) = delete;

    /// The interfaces, for the program's objects.
    platform::Platform& platform() { return m_platform; }

    SimRecorder& recorder() { return m_recorder; }
    SimWorkspace& workspace() { return m_workspace; }
    SimDisplays& displays() { return m_displays; }
    SimPermissions& permissions() { return m_permissions; }
    SimUrlOpener& urlOpener() { return m_urlOpener; }
    SimLoginItems& loginItems() { return m_loginItems; }
    SimProcesses& processes() { return m_processes; }
    SimHotKeys& hotKeys() { return m_hotKeys; }
    SimFileManager& fileManager() { return m_fileManager; }
    SimWindowServer& windowServer() { return m_windowServer; }
    SimAccessibility& accessibility() { return m_accessibility; }
    SimUpdater& updater() { return m_updater; }
    SimApplication& application() { return m_application; }
    SimStatusItem& statusItem() { return m_statusItem; }
    /// The settings application; opening one of its panes shows it.
    SimSystemSettings& systemSettings() { return m_systemSettings; }

    /// Shows the program's status item and icon on the host desktop as well (the demo).
    void setMirrorsToHost(bool mirrors);
    /// The desktop of the demo, from now on: every change the program makes is written to the
    /// log (`changeLog`), and an application the program asks to quit quits on the next turn of
    /// `scheduler`, its windows with it. `scheduler` outlives the desktop.
    void runAsDemo(Scheduler& scheduler);
    SimChangeLog& changeLog() { return m_changeLog; }
    SimEventTaps& eventTaps() { return m_eventTaps; }
    SimSystemSound& systemSound() { return m_systemSound; }
    SimInputSources& inputSources() { return m_inputSources; }
    SimHardwareInfo& hardwareInfo() { return m_hardwareInfo; }
    SimGlobalEventMonitors& globalEventMonitors() { return m_globalEventMonitors; }
    SimAppleEvents& appleEvents() { return m_appleEvents; }

    /// Launches a scriptable browser as a regular application under `bundleIdentifier` (named
    /// `name`, or after the identifier's last part; from `bundlePath` when given) and routes its
    /// Apple events to it.
    SimBrowser& launchBrowser(const QString& bundleIdentifier, SimBrowser::Family family, const QString& name = {},
                              const QString& bundlePath = {});

    /// A browser window as the browser scripts it and as the desktop shows it.
    struct OpenedBrowserWindow {
        qint32 id = 0; ///< the browser's own id of the window
        SimAccessibility::OpenedWindow window;
    };
    /// Opens `window` in the browser and the same window on the desktop, behind the others: an
    /// Accessibility window and a window-server window titled after its active tab, whose frame
    /// is the scripted bounds (a test moves the listed one to make them differ), and whose captures
    /// show what the browser has painted (`SimBrowser::windowPicture`). `owner` shows it:
    /// 0 for the browser's own process, a web-app shim's process for a web-app window. From then
    /// on the desktop follows what the browser's Apple events do to the window: a window whose
    /// last tab closes goes from Accessibility and the window server, and the others take their
    /// active tab's title and, when they have one, a tab strip of their tabs as they are now; each
    /// tab closed is told in the change log with the browser's name and the tab's.
    OpenedBrowserWindow openBrowserWindow(SimBrowser& browser, SimBrowser::Window window,
                                          platform::ProcessID owner = 0);
    /// Gives the opened Chromium-family window the tab strip its Accessibility tree shows: one
    /// tab button per tab, labelled with the tab's name, a note for a hibernated tab (one that
    /// loads when selected) and one about sound for a playing tab. The strip is built from the
    /// tabs as they are now (a strip shown before is replaced).
    void showTabStrip(const SimBrowser& browser, const OpenedBrowserWindow& window);
    /// Serves the page of `tab` (an http or https address): the page names a preview image, and
    /// its site's front page an icon, both drawn in `colour`.
    void serveTabPage(const SimBrowser::Tab& tab, const QColor& colour);
    /// The pages and images the browsers' tabs show, served in place of the network.
    SimWebServer& webServer() { return m_webServer; }
    /// Launches the separate process that shows a browser's web app, as a regular application
    /// under "<browserBundleIdentifier>.app.<suffix>" (from `bundlePath` when given).
    platform::ProcessID launchWebAppShim(const QString& browserBundleIdentifier, const QString& suffix,
                                         const QString& name, const QString& bundlePath = {});
    SimHaptics& haptics() { return m_haptics; }
    SimMediaKeys& mediaKeys() { return m_mediaKeys; }
    SimAudioProcesses& audioProcesses() { return m_audioProcesses; }

    /// Launches the scriptable music player at "/Applications/Spotify.app" as a regular
    /// application, with its helper process (the one that plays its sound) under its
    /// "/Contents/Frameworks/", and routes its Apple events to it.
    SimSpotify& launchSpotify();
    SimDistributedNotifications& distributedNotifications() { return m_distributedNotifications; }
    SimVideoPlayback& videoPlayback() { return m_videoPlayback; }
    SimGestureEvents& gestureEvents() { return m_gestureEvents; }
    /// The trackpad's raw contacts.
    SimMultitouch& multitouch() { return m_multitouch; }

    /// A desktop with one 1728 by 1117 built-in screen and the pointer in its middle.
    static void addStandardScreen(SimDisplays& displays);

    /// Loads a scenario from a JSON file (see resources/demo/scenario.json). Relative paths in the
    /// file are taken from the file's folder. The "frontmost" application comes to the front with
    /// its windows above all others. A running application may list its "windows"
    /// ("title", "frame" as [x, y, width, height], "subrole", "document", "identifier",
    /// "minimized", "onAnotherSpace"). A running browser ("browser": "safari" or "chromium") is
    /// scriptable instead: each of its windows has "frame", "tabs" ("title", "url", "color",
    /// "hibernated", "playing"), "active" (1-based), "mode" ("normal", "incognito" or "app"),
    /// "private" (Safari) and "onScreen"; its pages, their preview images and the sites' icons
    /// are served by `webServer`. Returns false with `error` set when the file is unreadable;
    /// parts that are malformed are skipped, each with a warning naming it: among them every
    /// entry with a number that is not finite or out of its range (coordinates and sizes within
    /// 1,000,000 points, a screen's id from 1 to 4294967295, its scale from 0.5 to 8, its frame rate
    /// from 1 to 1000, a window's active tab a whole number).
    bool loadScenario(const QString& path, QString* error = nullptr);

    /// Folders the scenario named as application folders (absolute paths).
    QStringList applicationFolders() const { return m_fileManager.applicationDirectories(); }

private:
    /// A browser window as the desktop shows it.
    struct ShownBrowserWindow {
        const SimBrowser* browser = nullptr;
        qint32 id = 0;
        SimAccessibility::OpenedWindow window;
        /// The outermost group of its tab strip; 0 without one.
        SimAccessibility::NodeID tabStrip = 0;
    };

    void loadBrowser(platform::ProcessID pid, const QString& name, const QString& kind, const QJsonArray& windows);
    /// The tab buttons of `window` a few groups down in `element`; returns the outermost group.
    SimAccessibility::NodeID addTabStrip(SimAccessibility::NodeID element, const SimBrowser::Window& window);
    /// Brings the desktop's windows of `browser` in line with its scripted windows. Any thread.
    void followBrowser(const SimBrowser& browser);

    /// The application quits with every window it showed.
    void quitApplication(platform::ProcessID pid);
    /// The application, launched at the program's request, opens its window: one ordinary
    /// window titled with its name, placed as a new window, in front of the others when the
    /// application comes forward.
    void openLaunchedWindow(const platform::RunningApplication& app, bool inFront);

    platform::ProcessID launchRegularApplication(const QString& bundleIdentifier, const QString& name,
                                                 const QString& bundlePath = {});

    SimRecorder m_recorder;
    SimChangeLog m_changeLog;
    SimWorkspace m_workspace;
    SimDisplays m_displays;
    SimPermissions m_permissions;
    SimUrlOpener m_urlOpener;
    SimLoginItems m_loginItems;
    SimProcesses m_processes;
    SimHotKeys m_hotKeys;
    SimFileManager m_fileManager;
    SimWindowServer m_windowServer;
    SimAccessibility m_accessibility;
    SimUpdater m_updater;
    SimApplication m_application;
    SimStatusItem m_statusItem;
    SimEventTaps m_eventTaps;
    SimSystemSound m_systemSound;
    SimInputSources m_inputSources;
    SimHardwareInfo m_hardwareInfo;
    SimGlobalEventMonitors m_globalEventMonitors;
    SimAppleEvents m_appleEvents;
    SimHaptics m_haptics;
    SimMediaKeys m_mediaKeys;
    SimAudioProcesses m_audioProcesses;
    SimDistributedNotifications m_distributedNotifications;
    SimVideoPlayback m_videoPlayback{m_recorder};
    SimGestureEvents m_gestureEvents{m_recorder, m_displays};
    SimMultitouch m_multitouch{m_recorder};
    SimSystemSettings m_systemSettings;
    SimWebServer m_webServer;
    /// Safari tabs of a scenario get content processes from here on.
    platform::ProcessID m_nextContentProcessID = 40000;
    /// Browser events arrive on the program's scripting thread.
    QMutex m_shownMutex;
    QList<ShownBrowserWindow> m_shownBrowserWindows;
    platform::Platform m_platform;
    /// Expires with the desktop, for the work it left on the scheduler.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quillora::sim
