/*
 * Builds the simulated desktop and the scenario it shows. Each simulated service is constructed
 * around a shared recorder, change log, permissions, workspace, window server and displays, and
 * `m_platform` hands these services to the program. Applications, scriptable browsers and a music
 * player are launched here, and each browser or player is registered as the Apple event target of
 * its process. Each browser window is mirrored as an accessibility window whose window-server
 * content the browser draws. After a scripted change, the browser's observer retitles these
 * windows, rebuilds their tab strips and closes the ones the browser dropped, with the list of
 * shown windows kept under `m_shownMutex`. `loadScenario` reads screens, application folders,
 * running applications with their windows, and permissions from a JSON file, and logs and leaves
 * out each entry it cannot use.
 */
#include "platform/sim/SimDesktop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillora::sim {

// Each service gets references to the recorder, change log, permissions, workspace, window server
// or displays it reports to or consults.
SimDesktop::SimDesktop()
    : m_workspace(m_recorder, m_changeLog),
      m_urlOpener(m_recorder, m_workspace, m_changeLog),
      m_loginItems(m_recorder),
      m_processes(m_recorder, m_permissions),
      m_hotKeys(m_recorder),
      m_fileManager(m_recorder),
      m_windowServer(m_recorder, m_permissions),
      m_accessibility(m_recorder, m_changeLog, m_permissions, m_workspace, m_windowServer),
      m_updater(m_recorder),
      m_application(m_recorder, m_workspace),
      m_statusItem(m_recorder),
      m_eventTaps(m_recorder, m_permissions),
      m_systemSound(m_recorder),
      m_globalEventMonitors(m_recorder),
      m_appleEvents(m_recorder, m_workspace),
      m_haptics(m_recorder),
      m_mediaKeys(m_recorder, m_changeLog),
      m_systemSettings(m_workspace, m_windowServer, m_displays)
{
    // URLs the program opens go to the simulated System Settings.
    m_urlOpener.setOpenHandler([this](const QUrl& url) { m_systemSettings.open(url); });
    // Each launch through the workspace opens a window for the launched application.
    m_workspace.setLaunchHandler(
        [this](const platform::RunningApplication& app, bool inFront) { openLaunchedWindow(app, inFront); });
    m_displays.setRecorder(&m_recorder);
    m_platform.workspace = &m_workspace;
    m_platform.displays = &m_displays;
    // The simulated displays serve both as the screens and as the pointer.
    m_platform.pointer = &m_displays;
    m_platform.permissions = &m_permissions;
    m_platform.urlOpener = &m_urlOpener;
    m_platform.loginItems = &m_loginItems;
    m_platform.processes = &m_processes;
    m_platform.hotKeys = &m_hotKeys;
    m_platform.fileManager = &m_fileManager;
    m_platform.windowServer = &m_windowServer;
    m_platform.accessibility = &m_accessibility;
    m_platform.updater = &m_updater;
    m_platform.eventTaps = &m_eventTaps;
    m_platform.systemSound = &m_systemSound;
    m_platform.inputSources = &m_inputSources;
    m_platform.hardwareInfo = &m_hardwareInfo;
    m_platform.globalEventMonitors = &m_globalEventMonitors;
    m_platform.haptics = &m_haptics;
    m_platform.distributedNotifications = &m_distributedNotifications;
    m_platform.videoPlayback = &m_videoPlayback;
    m_platform.gestureEvents = &m_gestureEvents;
    m_platform.multitouch = &m_multitouch;
    m_platform.application = &m_application;
    m_platform.statusItem = &m_statusItem;
    m_platform.appleEvents = &m_appleEvents;
    m_platform.mediaKeys = &m_mediaKeys;
    m_platform.audioProcesses = &m_audioProcesses;
}

void SimDesktop::setMirrorsToHost(bool mirrors)
{
    m_application.setMirrorsToHost(mirrors);
    m_statusItem.setMirrorsToHost(mirrors);
}

SimDesktop::~SimDesktop() = default;

void SimDesktop::runAsDemo(Scheduler& scheduler)
{
    // From here on the change log writes its lines, timing waiting ones on `scheduler`.
    m_changeLog.start(scheduler);
    // A quit is asked for on the program's side and happens a moment later, as on the desktop,
    // unless the desktop has gone meanwhile.
    std::weak_ptr<bool> alive = m_alive;
    // A terminate request only posts the quit; `alive` is a weak copy of the desktop's `m_alive`,
    // so a quit posted before the desktop was destroyed finds it expired and does nothing.
    m_workspace.setTerminateRequestHandler([this, alive, &scheduler](platform::ProcessID pid) {
        scheduler.post([this, alive, pid] {
            if (alive.lock())
                quitApplication(pid);
        });
    });
}

// The order matters: shown browser windows are forgotten first, so that `followBrowser` no longer
// touches them, before their accessibility and window-server windows are closed and the workspace
// drops the process.
void SimDesktop::quitApplication(platform::ProcessID pid)
{
    {
        // A browser's windows no longer follow its scripting; those of a web app go with the app.
        QMutexLocker lock(&m_shownMutex);
        const QList<SimAccessibility::NodeID> own = m_accessibility.windows(pid);
        // Drops both the windows of a browser run by `pid` and the windows of another browser that
        // `pid` owns, such as a web app's.
        m_shownBrowserWindows.removeIf([&](const ShownBrowserWindow& shown) {
            return shown.browser->processID() == pid || own.contains(shown.window.element);
        });
    }
    for (const SimAccessibility::NodeID window : m_accessibility.windows(pid))
        m_accessibility.closeWindow(window);
    m_windowServer.removeWindows(pid);
    m_workspace.quit(pid);
}

void SimDesktop::openLaunchedWindow(const platform::RunningApplication& app, bool inFront)
{
    // The window a scenario opens, with the desktop's choice of frame: drawn for captures alike.
    SimAccessibility::WindowSpec spec;
    spec.title = app.localizedName;
    // The window server chooses the frame for a window of the spec's size on the current screens.
    spec.frame = m_windowServer.newWindowFrame(spec.frame->size(), m_displays.screens());
    const SimAccessibility::OpenedWindow opened = m_accessibility.openWindow(app.processID, spec);
    // Without `inFront` the window opens wherever the window server put it.
    if (inFront)
        m_windowServer.bringToFront(opened.number);
}

platform::ProcessID SimDesktop::launchRegularApplication(const QString& bundleIdentifier, const QString& name,
                                                         const QString& bundlePath)
{
    platform::RunningApplication app;
    app.bundleIdentifier = bundleIdentifier;
    app.localizedName = name;
    app.bundlePath = bundlePath;
    app.activationPolicy = platform::ActivationPolicy::Regular;
    return m_workspace.launch(app);
}

SimBrowser& SimDesktop::launchBrowser(const QString& bundleIdentifier, SimBrowser::Family family, const QString& name,
                                      const QString& bundlePath)
{
    // Without a name the application is named after the last part of its bundle identifier, so
    // "com.example.Browser" gives "Browser".
    const auto pid = launchRegularApplication(
        bundleIdentifier, name.isEmpty() ? bundleIdentifier.section(QLatin1Char('.'), -1) : name, bundlePath);
    auto browser = std::make_shared<SimBrowser>(family, pid);
    // The browser is handed to the Apple events as a shared pointer; this function keeps no
    // pointer of its own and returns a reference to that object.
    m_appleEvents.addTarget(pid, browser);
    return *browser;
}

SimSpotify& SimDesktop::launchSpotify()
{
    const QString bundle = QStringLiteral("/Applications/Spotify.app");
    platform::RunningApplication app;
    app.bundleIdentifier = QLatin1String(SimSpotify::bundleIdentifier);
    app.localizedName = QStringLiteral("Spotify");
    app.bundlePath = bundle;
    app.executablePath = bundle + QStringLiteral("/Contents/MacOS/Spotify");
    app.activationPolicy = platform::ActivationPolicy::Regular;
    const auto pid = m_workspace.launch(app);

    // The helper lives inside the main bundle, gets the main identifier plus ".helper", and is
    // launched with the Prohibited policy; the player is told both process IDs.
    const QString helperBundle = bundle + QStringLiteral("/Contents/Frameworks/Spotify Helper.app");
    platform::RunningApplication helper;
    helper.bundleIdentifier = app.bundleIdentifier + QStringLiteral(".helper");
    helper.localizedName = QStringLiteral("Spotify Helper");
    helper.bundlePath = helperBundle;
    helper.executablePath = helperBundle + QStringLiteral("/Contents/MacOS/Spotify Helper");
    helper.activationPolicy = platform::ActivationPolicy::Prohibited;
    const auto helperPid = m_workspace.launch(helper);

    auto player = std::make_shared<SimSpotify>(pid, helperPid, m_audioProcesses, m_changeLog);
    m_appleEvents.addTarget(pid, player);
    return *player;
}

namespace {

/// What a browser window is titled after: its active tab.
QString activeTitle(const SimBrowser::Window& window)
{
    // An active tab out of range gives an empty title; for example, an `activeTab` of 0, or of 3
    // in a window of 2 tabs.
    return window.activeTab >= 1 && window.activeTab <= window.tabs.size() ? window.tabs[window.activeTab - 1].name
                                                                           : QString();
}

} // namespace

SimDesktop::OpenedBrowserWindow SimDesktop::openBrowserWindow(SimBrowser& browser, SimBrowser::Window window,
                                                              platform::ProcessID owner)
{
    // Title and frame are taken before `window` is moved into the browser, which may give it a
    // fresh id.
    SimAccessibility::WindowSpec spec;
    spec.title = activeTitle(window);
    spec.frame = QRectF(window.bounds);
    OpenedBrowserWindow opened;
    opened.id = browser.addWindow(std::move(window));
    // A nonzero `owner` makes another process, such as a web app shim, own the accessibility
    // window, while the browser still scripts it.
    opened.window = m_accessibility.openWindow(owner != 0 ? owner : browser.processID(), spec);
    // A window number of 0 means there is no window-server window to draw into.
    if (opened.window.number != 0) {
        // Browsers live as long as the desktop's Apple events, so as long as its windows.
        SimBrowser* shown = &browser;
        const qint32 id = opened.id;
        m_windowServer.setContent(opened.window.number,
                                  [shown, id](const QSize& size) { return shown->windowPicture(id, size); });
    }
    {
        QMutexLocker lock(&m_shownMutex);
        // The tab strip starts at 0 (none); `showTabStrip` records one when it adds a strip.
        m_shownBrowserWindows.append(ShownBrowserWindow{&browser, opened.id, opened.window, 0});
    }
    // This observer is set again for every window this browser opens; each time it is the same
    // code for the same browser.
    browser.setOnWindowsChanged([this, &browser](const QStringList& closedTabs) {
        followBrowser(browser);
        // Only a close the browser carried out names its tabs: a refused or failed one closed none.
        if (closedTabs.isEmpty())
            return;
        const auto running = m_workspace.runningApplication(browser.processID());
        // A browser that is no longer running is named by its process ID.
        const QString name = running ? running->localizedName : QString::number(browser.processID());
        for (const QString& tab : closedTabs)
            m_changeLog.note(tab.isEmpty() ? QStringLiteral("Closed an untitled %1 tab").arg(name)
                                           : QStringLiteral("Closed %1 tab “%2”").arg(name, tab));
    });
    return opened;
}

// Builds a tab strip shaped like a real window's tree: an outer group, then an inner group, then
// an AXTabGroup holding one AXTabButton per tab. The outer group is returned, as the element
// callers remove when they replace the strip.
SimAccessibility::NodeID SimDesktop::addTabStrip(SimAccessibility::NodeID element, const SimBrowser::Window& window)
{
    // Shaped like a real window's tree: the strip sits a few groups down.
    const auto group = [this](SimAccessibility::NodeID parent, const QString& role) {
        return m_accessibility.addElement(parent, {role, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    };
    const QString plain = QStringLiteral("AXGroup");
    const SimAccessibility::NodeID outer = group(element, plain);
    const SimAccessibility::NodeID strip = group(group(outer, plain), QStringLiteral("AXTabGroup"));
    for (const SimBrowser::Tab& tab : window.tabs) {
        QString label = tab.name;
        // A hibernated tab's label wins over a playing one, so a tab that is both reads "News -
        // Inactive tab".
        if (tab.loadsWhenSelected)
            label += QStringLiteral(" - Inactive tab");
        else if (tab.playing)
            label += QStringLiteral(" - Audio playing");
        m_accessibility.addElement(
            strip, {QStringLiteral("AXRadioButton"), QStringLiteral("AXTabButton"), label, std::nullopt, std::nullopt});
    }
    return outer;
}

void SimDesktop::showTabStrip(const SimBrowser& browser, const OpenedBrowserWindow& window)
{
    // The browser's windows are copied before `m_shownMutex` is taken.
    const QList<SimBrowser::Window> windows = browser.windows();
    const auto scripted =
        std::find_if(windows.cbegin(), windows.cend(), [&](const SimBrowser::Window& w) { return w.id == window.id; });
    // Nothing is added when the browser has no window with this id or the window has no
    // accessibility element.
    if (scripted == windows.cend() || window.window.element == 0)
        return;
    QMutexLocker lock(&m_shownMutex);
    for (ShownBrowserWindow& shown : m_shownBrowserWindows) {
        if (shown.browser == &browser && shown.id == window.id) {
            // The old strip is removed and the new one recorded, so that `followBrowser` can
            // rebuild it after later changes.
            m_accessibility.removeElement(shown.tabStrip);
            shown.tabStrip = addTabStrip(window.window.element, *scripted);
            return;
        }
    }
    // A window that is not in the shown list still gets a strip, but nothing records it, so no
    // later change rebuilds it.
    addTabStrip(window.window.element, *scripted);
}

void SimDesktop::followBrowser(const SimBrowser& browser)
{
    const QList<SimBrowser::Window> windows = browser.windows();
    QMutexLocker lock(&m_shownMutex);
    // Walks every shown window of this browser against the browser's current window list; other
    // browsers' entries are skipped.
    for (qsizetype i = 0; i < m_shownBrowserWindows.size();) {
        ShownBrowserWindow& shown = m_shownBrowserWindows[i];
        if (shown.browser != &browser) {
            ++i;
            continue;
        }
        const auto scripted = std::find_if(windows.cbegin(), windows.cend(),
                                           [&](const SimBrowser::Window& w) { return w.id == shown.id; });
        if (scripted == windows.cend()) {
            // Its window-server window and everything inside go with it.
            m_accessibility.closeWindow(shown.window.element);
            m_shownBrowserWindows.removeAt(i);
            continue;
        }
        const QString title = activeTitle(*scripted);
        // The title of both the accessibility window and the window-server window follows the
        // active tab.
        m_accessibility.retitleWindow(shown.window.element, title);
        if (shown.window.number != 0)
            m_windowServer.updateWindow(shown.window.number, [&](SimWindowServer::Window& w) { w.name = title; });
        // Only windows whose strip was recorded (Chromium's) get theirs rebuilt; a window without
        // a strip stays without one.
        if (shown.tabStrip != 0) {
            m_accessibility.removeElement(shown.tabStrip);
            shown.tabStrip = addTabStrip(shown.window.element, *scripted);
        }
        ++i;
    }
}

platform::ProcessID SimDesktop::launchWebAppShim(const QString& browserBundleIdentifier, const QString& suffix,
                                                 const QString& name, const QString& bundlePath)
{
    // The shim's identifier is the browser's identifier, then ".app.", then the suffix;
    // "com.example.browser" with "mail" gives "com.example.browser.app.mail".
    return launchRegularApplication(browserBundleIdentifier + QStringLiteral(".app.") + suffix, name, bundlePath);
}

void SimDesktop::addStandardScreen(SimDisplays& displays)
{
    platform::Screen screen;
    screen.displayID = 1;
    screen.name = QStringLiteral("Built-in Display");
    screen.frame = QRectF(0, 0, 1728, 1117);
    // The visible frame leaves out the top 37 points: 37 + 1080 = 1117.
    screen.visibleFrame = QRectF(0, 37, 1728, 1080);
    screen.backingScaleFactor = 2.0;
    screen.maximumFramesPerSecond = 120.0;
    screen.isBuiltIn = true;
    displays.addScreen(screen);
    // The pointer starts at the screen's centre, (864, 558.5).
    displays.movePointer(screen.frame.center());
}

namespace {

Q_LOGGING_CATEGORY(lcScenario, "Quillora.Demo.Scenario")

/// The farthest a scenario's coordinates and sizes may reach, in points: beyond any desktop, and
/// far within the integers the desktop keeps its geometry in.
constexpr double coordinateLimit = 1e6;

/// `value` when it is a finite number from `minimum` to `maximum`.
std::optional<double> numberIn(const QJsonValue& value, double minimum, double maximum)
{
    // Only JSON numbers count; a number written as a string is rejected.
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number < minimum || number > maximum)
        return std::nullopt;
    return number;
}

/// `value` when it is a whole number from `minimum` to `maximum`.
std::optional<qint64> wholeNumberIn(const QJsonValue& value, qint64 minimum, qint64 maximum)
{
    const auto number = numberIn(value, double(minimum), double(maximum));
    // The bounds are compared as doubles first; then 3.0 passes as 3 and 2.5 is rejected.
    if (!number || std::trunc(*number) != *number)
        return std::nullopt;
    return qint64(*number);
}

/// A frame [x, y, width, height] of finite numbers, its corner within the limit either way and
/// its size from 0 to the limit; none for anything else.
std::optional<QRectF> frameFrom(const QJsonValue& value)
{
    // The explicit array check stands beside the size check because `toArray` of anything that is
    // not an array gives an empty array.
    const QJsonArray a = value.toArray();
    if (!value.isArray() || a.size() != 4)
        return std::nullopt;
    const auto x = numberIn(a[0], -coordinateLimit, coordinateLimit);
    const auto y = numberIn(a[1], -coordinateLimit, coordinateLimit);
    // A size of 0 passes here; callers decide whether an empty frame is usable.
    const auto width = numberIn(a[2], 0, coordinateLimit);
    const auto height = numberIn(a[3], 0, coordinateLimit);
    if (!x || !y || !width || !height)
        return std::nullopt;
    return QRectF(*x, *y, *width, *height);
}

const char* const badFrame = "its frame is not [x, y, width, height] within 1000000 points";

/// A scenario entry that cannot be used is left out, and the log says which and why.
void leftOut(const QString& entry, const char* reason)
{
    qCWarning(lcScenario, "Left out %s of the scenario: %s", qPrintable(entry), reason);
}

platform::ActivationPolicy policyFrom(const QString& text)
{
    // Any other text, including a missing policy, gives Regular.
    if (text == QLatin1String("accessory"))
        return platform::ActivationPolicy::Accessory;
    if (text == QLatin1String("prohibited"))
        return platform::ActivationPolicy::Prohibited;
    return platform::ActivationPolicy::Regular;
}

} // namespace

namespace {

QImage iconPicture(const QColor& colour)
{
    // A 32×32 rounded square in `colour`, with a white circle centred in it from 10 to 22.
    QImage image(QSize(32, 32), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(1, 1, 30, 30), 7, 7);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(10, 10, 12, 12));
    return image;
}

} // namespace

void SimDesktop::serveTabPage(const SimBrowser::Tab& tab, const QColor& colour)
{
    const QUrl url(tab.url.value_or(QString()));
    // Only http or https URLs with a host get pages; a tab without a URL gives an empty, invalid
    // one and is skipped.
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))
        || url.host().isEmpty())
        return;
    // The page names a preview image of its own, and its site an icon, both in the tab's colour.
    const QString origin = url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
    const QString icon = origin + QStringLiteral("/icon.png");
    // A preview number from 0 to 96 comes from the URL's hash, so tabs showing the same URL name
    // the same preview image.
    const int variant = int(qHash(url.toString(), 3) % 97);
    const QString image = QStringLiteral("%1/preview/%2.png").arg(origin).arg(variant);
    m_webServer.servePage(url.toString(), tab.name, image, icon);
    // The preview is drawn only when it is asked for, at 1200×630; the lambdas capture the colour
    // by value.
    m_webServer.serveImage(image,
                           [colour, variant] { return SimBrowser::pagePicture(colour, QSize(1200, 630), variant); });
    m_webServer.serveImage(icon, [colour] { return iconPicture(colour); });
    // The site's root page is titled with its host and has no preview image.
    m_webServer.servePage(origin + QStringLiteral("/"), url.host(), {}, icon);
}

void SimDesktop::loadBrowser(platform::ProcessID pid, const QString& name, const QString& kind,
                             const QJsonArray& windows)
{
    const bool chromium = kind == QLatin1String("chromium");
    auto browser =
        std::make_shared<SimBrowser>(chromium ? SimBrowser::Family::chromium : SimBrowser::Family::safari, pid);
    m_appleEvents.addTarget(pid, browser);
    // Safari's tabs each get a content process; a hibernated tab's is gone.
    int variant = 0;
    QSet<QString> servedPages;
    for (qsizetype index = 0; index < windows.size(); ++index) {
        const QJsonObject w = windows[index].toObject();
        const QString entry = QStringLiteral("window %1 of %2").arg(index + 1).arg(name);
        SimBrowser::Window window;
        const auto frame = frameFrom(w.value(QLatin1String("frame")));
        // A frame can pass the checks and still round to nothing: at x 0, a width of 0.4 gives an
        // empty integer rectangle.
        if (!frame || frame->toRect().isEmpty()) {
            leftOut(entry, frame ? "its frame is empty" : badFrame);
            continue;
        }
        window.bounds = frame->toRect();
        // Without "active" the first tab is active; a value that is there must be a whole number
        // within `int`.
        std::optional<qint64> active = 1;
        if (w.contains(QLatin1String("active")))
            active = wholeNumberIn(w.value(QLatin1String("active")), std::numeric_limits<int>::min(),
                                   std::numeric_limits<int>::max());
        if (!active) {
            leftOut(entry, "its active tab is not a whole number");
            continue;
        }
        // A missing or non-text mode gives "normal".
        window.mode = w.value(QLatin1String("mode")).toString(QStringLiteral("normal"));
        for (const auto& tabValue : w.value(QLatin1String("tabs")).toArray()) {
            const QJsonObject t = tabValue.toObject();
            SimBrowser::Tab tab;
            tab.name = t.value(QLatin1String("title")).toString();
            if (t.value(QLatin1String("url")).isString())
                tab.url = t.value(QLatin1String("url")).toString();
            const QColor given(t.value(QLatin1String("color")).toString(QStringLiteral("#6c7a89")));
            // A colour name that Qt cannot read falls back to the same grey as the default,
            // #6c7a89.
            const QColor colour = given.isValid() ? given : QColor(108, 122, 137);
            // Drawn when a capture asks for it, at the size asked for: a scenario of many tabs
            // loads without drawing any.
            tab.pageColour = colour;
            tab.pageVariant = variant++;
            tab.playing = t.value(QLatin1String("playing")).toBool(false);
            const bool hibernated = t.value(QLatin1String("hibernated")).toBool(false);
            // A hibernated Chromium tab loads for 0.6 seconds once it is selected.
            if (chromium && hibernated)
                tab.loadsWhenSelected = 0.6;
            if (!chromium) {
                // Each Safari tab takes the next content process ID; the process of a hibernated
                // tab is marked gone.
                tab.contentProcessID = m_nextContentProcessID++;
                m_processes.setProcessPresence(*tab.contentProcessID,
                                               hibernated ? platform::ProcessPresence::gone
                                                          : platform::ProcessPresence::alive);
            }
            // A page is served once, however many tabs show it.
            if (tab.url && !servedPages.contains(*tab.url)) {
                servedPages.insert(*tab.url);
                serveTabPage(tab, colour);
            }
            window.tabs.append(tab);
        }
        if (window.tabs.isEmpty()) {
            leftOut(entry, "it has no tabs");
            continue;
        }
        // An out-of-range active tab is clamped: 5 in a window of 3 tabs gives 3, and -2 gives 1.
        window.activeTab = int(std::clamp(*active, qint64(1), qint64(window.tabs.size())));
        const OpenedBrowserWindow opened = openBrowserWindow(*browser, window);
        // Only Chromium windows get a tab strip.
        if (chromium)
            showTabStrip(*browser, opened);
        // A window that is not on screen is hidden only when it has a window-server window.
        if (!w.value(QLatin1String("onScreen")).toBool(true) && opened.window.number != 0)
            m_windowServer.setOnscreen(opened.window.number, false);
    }
}

bool SimDesktop::loadScenario(const QString& path, QString* error)
{
    QFile file(path);
    // On failure `error`, when given, receives the reason, and the desktop is left as it was so
    // far.
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!doc.isObject()) {
        if (error)
            *error = parseError.errorString();
        return false;
    }
    // Paths in the scenario are taken relative to the scenario file's folder.
    const QDir base = QFileInfo(path).absoluteDir();
    const QJsonObject root = doc.object();

    const QJsonArray screens = root.value(QLatin1String("screens")).toArray();
    for (qsizetype index = 0; index < screens.size(); ++index) {
        const QJsonObject o = screens[index].toObject();
        const QString entry = QStringLiteral("screen %1").arg(index + 1);
        // An absent value takes its default; one that is there must be usable.
        const auto read = [&o](const char* key, double fallback, double minimum, double maximum, bool whole) {
            const QJsonValue value = o.value(QLatin1String(key));
            if (value.isUndefined())
                return std::optional<double>(fallback);
            if (whole) {
                const auto number = wholeNumberIn(value, qint64(minimum), qint64(maximum));
                return number ? std::optional<double>(double(*number)) : std::nullopt;
            }
            return numberIn(value, minimum, maximum);
        };
        const auto frame = frameFrom(o.value(QLatin1String("frame")));
        // Without "visibleFrame" the visible frame is the whole frame.
        const auto visibleFrame =
            o.contains(QLatin1String("visibleFrame")) ? frameFrom(o.value(QLatin1String("visibleFrame"))) : frame;
        // The default id counts the screens added so far plus one, so the first screen without an
        // id gets 1.
        const auto id = read("id", double(m_displays.screens().size() + 1), 1, 4294967295.0, true);
        const auto scale = read("scale", 2.0, 0.5, 8.0, false);
        const auto fps = read("fps", 60.0, 1.0, 1000.0, false);
        // The frame is checked before the visible frame, and the id before the scale and frame
        // rate, so the log names the first problem found.
        if (!frame || frame->isEmpty() || !visibleFrame) {
            leftOut(entry,
                    frame && !frame->isEmpty() ? "its visible frame is not [x, y, width, height] within 1000000 points"
                        : frame                ? "its frame is empty"
                                               : badFrame);
            continue;
        }
        if (!id || !scale || !fps) {
            leftOut(entry,
                    !id          ? "its id is not a whole number from 1 to 4294967295"
                        : !scale ? "its scale is not a number from 0.5 to 8"
                                 : "its frame rate is not a number from 1 to 1000");
            continue;
        }
        platform::Screen screen;
        screen.displayID = quint32(*id);
        screen.name = o.value(QLatin1String("name")).toString();
        screen.frame = *frame;
        screen.visibleFrame = *visibleFrame;
        screen.backingScaleFactor = *scale;
        screen.maximumFramesPerSecond = *fps;
        screen.isBuiltIn = o.value(QLatin1String("builtIn")).toBool(false);
        m_displays.addScreen(screen);
    }
    // Without a usable screen the standard built-in one is added, which also centres the pointer;
    // otherwise the pointer starts at the centre of the first screen.
    if (m_displays.screens().isEmpty())
        addStandardScreen(m_displays);
    else
        m_displays.movePointer(m_displays.screens().first().frame.center());

    // The scenario's folders are added after the folders already known.
    QStringList folders = m_fileManager.applicationDirectories();
    for (const auto& value : root.value(QLatin1String("applicationFolders")).toArray())
        folders.append(QDir::cleanPath(base.absoluteFilePath(value.toString())));
    m_fileManager.setApplicationDirectories(folders);

    platform::ProcessID front = 0;
    for (const auto& value : root.value(QLatin1String("running")).toArray()) {
        const QJsonObject o = value.toObject();
        platform::RunningApplication app;
        app.bundleIdentifier = o.value(QLatin1String("bundleIdentifier")).toString();
        app.localizedName = o.value(QLatin1String("name")).toString();
        const QString bundle = o.value(QLatin1String("bundlePath")).toString();
        if (!bundle.isEmpty())
            app.bundlePath = QDir::cleanPath(base.absoluteFilePath(bundle));
        app.activationPolicy = policyFrom(o.value(QLatin1String("policy")).toString());
        app.isHidden = o.value(QLatin1String("hidden")).toBool(false);
        const auto pid = m_workspace.launch(app);
        // When several applications are marked frontmost, the last one wins.
        if (o.value(QLatin1String("frontmost")).toBool(false))
            front = pid;
        const QString browser = o.value(QLatin1String("browser")).toString();
        // A browser's windows go through `loadBrowser`; any other "browser" value leaves the
        // application a plain one.
        if (browser == QLatin1String("safari") || browser == QLatin1String("chromium")) {
            loadBrowser(pid, app.localizedName, browser, o.value(QLatin1String("windows")).toArray());
            continue;
        }
        const QJsonArray windows = o.value(QLatin1String("windows")).toArray();
        for (qsizetype index = 0; index < windows.size(); ++index) {
            const QJsonObject w = windows[index].toObject();
            std::optional<QRectF> frame;
            // Without "frame" the window opens with the default frame; a frame that is there but
            // unreadable leaves the window out; an empty frame opens the window with the default
            // frame.
            if (w.contains(QLatin1String("frame"))) {
                frame = frameFrom(w.value(QLatin1String("frame")));
                if (!frame) {
                    leftOut(QStringLiteral("window %1 of %2").arg(index + 1).arg(app.localizedName), badFrame);
                    continue;
                }
            }
            SimAccessibility::WindowSpec spec;
            if (w.contains(QLatin1String("title")))
                spec.title = w.value(QLatin1String("title")).toString();
            if (w.contains(QLatin1String("subrole")))
                spec.subrole = w.value(QLatin1String("subrole")).toString();
            if (w.contains(QLatin1String("document")))
                spec.document = w.value(QLatin1String("document")).toString();
            if (w.contains(QLatin1String("identifier")))
                spec.identifier = w.value(QLatin1String("identifier")).toString();
            if (frame && !frame->isEmpty())
                spec.frame = frame;
            spec.minimized = w.value(QLatin1String("minimized")).toBool(false);
            spec.onAnotherSpace = w.value(QLatin1String("onAnotherSpace")).toBool(false);
            m_accessibility.openWindow(pid, spec);
        }
    }
    // The front application is brought forward only after every window is open, so that windows
    // opened later do not cover its own.
    if (front != 0) {
        m_windowServer.bringApplicationToFront(front);
        m_workspace.setFrontmost(front);
    }

    const QJsonObject perms = root.value(QLatin1String("permissions")).toObject();
    // Each permission is granted unless the scenario says otherwise.
    m_permissions.setAccessibility(perms.value(QLatin1String("accessibility")).toBool(true));
    m_permissions.setInputMonitoring(perms.value(QLatin1String("inputMonitoring")).toBool(true));
    m_permissions.setScreenRecording(perms.value(QLatin1String("screenRecording")).toBool(true));
    return true;
}

} // namespace quillora::sim
