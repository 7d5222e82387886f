#include "platform/sim/SimDesktop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QSet>

#include <algorithm>

namespace quillora::sim {

SimDesktop::SimDesktop()
    : m_workspace(m_recorder),
      m_urlOpener(m_recorder),
      m_loginItems(m_recorder),
      m_processes(m_recorder, m_permissions),
      m_hotKeys(m_recorder),
      m_fileManager(m_recorder),
      m_windowServer(m_recorder, m_permissions),
      m_accessibility(m_recorder, m_permissions, m_workspace, m_windowServer),
      m_updater(m_recorder),
      m_application(m_recorder, m_workspace),
      m_statusItem(m_recorder),
      m_eventTaps(m_recorder, m_permissions),
      m_systemSound(m_recorder),
      m_globalEventMonitors(m_recorder),
      m_appleEvents(m_recorder, m_workspace),
      m_haptics(m_recorder),
      m_mediaKeys(m_recorder),
      m_systemSettings(m_workspace, m_windowServer, m_displays)
{
    m_urlOpener.setOpenHandler([this](const QUrl& url) { m_systemSettings.open(url); });
    m_displays.setRecorder(&m_recorder);
    m_platform.workspace = &m_workspace;
    m_platform.displays = &m_displays;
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
    const auto pid = launchRegularApplication(
        bundleIdentifier, name.isEmpty() ? bundleIdentifier.section(QLatin1Char('.'), -1) : name, bundlePath);
    auto browser = std::make_shared<SimBrowser>(family, pid);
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

    const QString helperBundle = bundle + QStringLiteral("/Contents/Frameworks/Spotify Helper.app");
    platform::RunningApplication helper;
    helper.bundleIdentifier = app.bundleIdentifier + QStringLiteral(".helper");
    helper.localizedName = QStringLiteral("Spotify Helper");
    helper.bundlePath = helperBundle;
    helper.executablePath = helperBundle + QStringLiteral("/Contents/MacOS/Spotify Helper");
    helper.activationPolicy = platform::ActivationPolicy::Prohibited;
    const auto helperPid = m_workspace.launch(helper);

    auto player = std::make_shared<SimSpotify>(pid, helperPid, m_audioProcesses);
    m_appleEvents.addTarget(pid, player);
    return *player;
}

namespace {

/// What a browser window is titled after: its active tab.
QString activeTitle(const SimBrowser::Window& window)
{
    return window.activeTab >= 1 && window.activeTab <= window.tabs.size() ? window.tabs[window.activeTab - 1].name
                                                                           : QString();
}

} // namespace

SimDesktop::OpenedBrowserWindow SimDesktop::openBrowserWindow(SimBrowser& browser, SimBrowser::Window window,
                                                              platform::ProcessID owner)
{
    SimAccessibility::WindowSpec spec;
    spec.title = activeTitle(window);
    spec.frame = QRectF(window.bounds);
    OpenedBrowserWindow opened;
    opened.id = browser.addWindow(std::move(window));
    opened.window = m_accessibility.openWindow(owner != 0 ? owner : browser.processID(), spec);
    if (opened.window.number != 0) {
        // Browsers live as long as the desktop's Apple events, so as long as its windows.
        SimBrowser* shown = &browser;
        const qint32 id = opened.id;
        m_windowServer.setContent(opened.window.number,
                                  [shown, id](const QSize& size) { return shown->windowPicture(id, size); });
    }
    {
        QMutexLocker lock(&m_shownMutex);
        m_shownBrowserWindows.append(ShownBrowserWindow{&browser, opened.id, opened.window, 0});
    }
    browser.setOnWindowsChanged([this, &browser] { followBrowser(browser); });
    return opened;
}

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
    const QList<SimBrowser::Window> windows = browser.windows();
    const auto scripted =
        std::find_if(windows.cbegin(), windows.cend(), [&](const SimBrowser::Window& w) { return w.id == window.id; });
    if (scripted == windows.cend() || window.window.element == 0)
        return;
    QMutexLocker lock(&m_shownMutex);
    for (ShownBrowserWindow& shown : m_shownBrowserWindows) {
        if (shown.browser == &browser && shown.id == window.id) {
            m_accessibility.removeElement(shown.tabStrip);
            shown.tabStrip = addTabStrip(window.window.element, *scripted);
            return;
        }
    }
    addTabStrip(window.window.element, *scripted);
}

void SimDesktop::followBrowser(const SimBrowser& browser)
{
    const QList<SimBrowser::Window> windows = browser.windows();
    QMutexLocker lock(&m_shownMutex);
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
        m_accessibility.setAttribute(shown.window.element, QStringLiteral("AXTitle"), title);
        if (shown.window.number != 0)
            m_windowServer.updateWindow(shown.window.number, [&](SimWindowServer::Window& w) { w.name = title; });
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
    return launchRegularApplication(browserBundleIdentifier + QStringLiteral(".app.") + suffix, name, bundlePath);
}

void SimDesktop::addStandardScreen(SimDisplays& displays)
{
    platform::Screen screen;
    screen.displayID = 1;
    screen.name = QStringLiteral("Built-in Display");
    screen.frame = QRectF(0, 0, 1728, 1117);
    screen.visibleFrame = QRectF(0, 37, 1728, 1080);
    screen.backingScaleFactor = 2.0;
    screen.maximumFramesPerSecond = 120.0;
    screen.isBuiltIn = true;
    displays.addScreen(screen);
    displays.movePointer(screen.frame.center());
}

namespace {

QRectF rectFrom(const QJsonValue& value)
{
    const QJsonArray a = value.toArray();
    if (a.size() != 4)
        return {};
    return QRectF(a[0].toDouble(), a[1].toDouble(), a[2].toDouble(), a[3].toDouble());
}

platform::ActivationPolicy policyFrom(const QString& text)
{
    if (text == QLatin1String("accessory"))
        return platform::ActivationPolicy::Accessory;
    if (text == QLatin1String("prohibited"))
        return platform::ActivationPolicy::Prohibited;
    return platform::ActivationPolicy::Regular;
}

} // namespace

namespace {

/// A page as a browser window shows it: a toolbar, a band in the site's colour and blocks of
/// "text"; drawn without fonts, so that it looks the same everywhere.
QImage pagePicture(const QColor& colour, const QSize& size, int variant)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(250, 250, 248));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = size.width();
    const int h = size.height();
    painter.fillRect(QRect(0, 0, w, h / 12), QColor(226, 226, 230));
    painter.fillRect(QRect(w / 5, h / 40, w * 3 / 5, h / 24), QColor(250, 250, 250));
    painter.fillRect(QRect(0, h / 12, w, h * 3 / 10), colour);
    painter.setBrush(colour.lighter(150));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(w * (2 + variant % 5) / 8, h / 12 + h * 3 / 20), h / 9, h / 9);
    const QColor ink = colour.darker(220);
    for (int line = 0; line < 7; ++line) {
        const int length = w * (50 + (line * 37 + variant * 13) % 40) / 100;
        painter.fillRect(QRect(w / 12, h * 44 / 100 + line * h / 14, length, h / 40),
                         line == 0 ? ink : QColor(190, 190, 196));
    }
    return image;
}

QImage iconPicture(const QColor& colour)
{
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
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))
        || url.host().isEmpty())
        return;
    // The page names a preview image of its own, and its site an icon, both in the tab's colour.
    const QString origin = url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
    const QString icon = origin + QStringLiteral("/icon.png");
    const int variant = int(qHash(url.toString(), 3) % 97);
    const QString image = QStringLiteral("%1/preview/%2.png").arg(origin).arg(variant);
    m_webServer.servePage(url.toString(), tab.name, image, icon);
    m_webServer.serveImage(image, pagePicture(colour, QSize(1200, 630), variant));
    m_webServer.serveImage(icon, iconPicture(colour));
    m_webServer.servePage(origin + QStringLiteral("/"), url.host(), {}, icon);
}

void SimDesktop::loadBrowser(platform::ProcessID pid, const QString& kind, const QJsonArray& windows)
{
    const bool chromium = kind == QLatin1String("chromium");
    auto browser =
        std::make_shared<SimBrowser>(chromium ? SimBrowser::Family::chromium : SimBrowser::Family::safari, pid);
    m_appleEvents.addTarget(pid, browser);
    // Safari's tabs each get a content process; a hibernated tab's is gone.
    int variant = 0;
    for (const auto& windowValue : windows) {
        const QJsonObject w = windowValue.toObject();
        SimBrowser::Window window;
        window.bounds = rectFrom(w.value(QLatin1String("frame"))).toRect();
        if (window.bounds.isEmpty())
            continue;
        window.mode = w.value(QLatin1String("mode")).toString(QStringLiteral("normal"));
        for (const auto& tabValue : w.value(QLatin1String("tabs")).toArray()) {
            const QJsonObject t = tabValue.toObject();
            SimBrowser::Tab tab;
            tab.name = t.value(QLatin1String("title")).toString();
            if (t.value(QLatin1String("url")).isString())
                tab.url = t.value(QLatin1String("url")).toString();
            const QColor colour(t.value(QLatin1String("color")).toString(QStringLiteral("#6c7a89")));
            tab.picture = pagePicture(colour.isValid() ? colour : QColor(108, 122, 137), QSize(1280, 800), variant++);
            tab.playing = t.value(QLatin1String("playing")).toBool(false);
            const bool hibernated = t.value(QLatin1String("hibernated")).toBool(false);
            if (chromium && hibernated)
                tab.loadsWhenSelected = 0.6;
            if (!chromium) {
                tab.contentProcessID = m_nextContentProcessID++;
                m_processes.setProcessPresence(*tab.contentProcessID,
                                               hibernated ? platform::ProcessPresence::gone
                                                          : platform::ProcessPresence::alive);
            }
            serveTabPage(tab, colour);
            window.tabs.append(tab);
        }
        if (window.tabs.isEmpty())
            continue;
        window.activeTab = std::clamp(w.value(QLatin1String("active")).toInt(1), 1, int(window.tabs.size()));
        const OpenedBrowserWindow opened = openBrowserWindow(*browser, window);
        if (chromium)
            showTabStrip(*browser, opened);
        if (!w.value(QLatin1String("onScreen")).toBool(true) && opened.window.number != 0)
            m_windowServer.setOnscreen(opened.window.number, false);
    }
}

bool SimDesktop::loadScenario(const QString& path, QString* error)
{
    QFile file(path);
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
    const QDir base = QFileInfo(path).absoluteDir();
    const QJsonObject root = doc.object();

    for (const auto& value : root.value(QLatin1String("screens")).toArray()) {
        const QJsonObject o = value.toObject();
        platform::Screen screen;
        screen.displayID = static_cast<quint32>(o.value(QLatin1String("id")).toInt(m_displays.screens().size() + 1));
        screen.name = o.value(QLatin1String("name")).toString();
        screen.frame = rectFrom(o.value(QLatin1String("frame")));
        if (screen.frame.isEmpty())
            continue;
        screen.visibleFrame =
            o.contains(QLatin1String("visibleFrame")) ? rectFrom(o.value(QLatin1String("visibleFrame"))) : screen.frame;
        screen.backingScaleFactor = o.value(QLatin1String("scale")).toDouble(2.0);
        screen.maximumFramesPerSecond = o.value(QLatin1String("fps")).toDouble(60.0);
        screen.isBuiltIn = o.value(QLatin1String("builtIn")).toBool(false);
        m_displays.addScreen(screen);
    }
    if (m_displays.screens().isEmpty())
        addStandardScreen(m_displays);
    else
        m_displays.movePointer(m_displays.screens().first().frame.center());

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
        if (o.value(QLatin1String("frontmost")).toBool(false))
            front = pid;
        const QString browser = o.value(QLatin1String("browser")).toString();
        if (browser == QLatin1String("safari") || browser == QLatin1String("chromium")) {
            loadBrowser(pid, browser, o.value(QLatin1String("windows")).toArray());
            continue;
        }
        for (const auto& windowValue : o.value(QLatin1String("windows")).toArray()) {
            const QJsonObject w = windowValue.toObject();
            SimAccessibility::WindowSpec spec;
            if (w.contains(QLatin1String("title")))
                spec.title = w.value(QLatin1String("title")).toString();
            if (w.contains(QLatin1String("subrole")))
                spec.subrole = w.value(QLatin1String("subrole")).toString();
            if (w.contains(QLatin1String("document")))
                spec.document = w.value(QLatin1String("document")).toString();
            if (w.contains(QLatin1String("identifier")))
                spec.identifier = w.value(QLatin1String("identifier")).toString();
            const QRectF frame = rectFrom(w.value(QLatin1String("frame")));
            if (!frame.isEmpty())
                spec.frame = frame;
            spec.minimized = w.value(QLatin1String("minimized")).toBool(false);
            spec.onAnotherSpace = w.value(QLatin1String("onAnotherSpace")).toBool(false);
            m_accessibility.openWindow(pid, spec);
        }
    }
    if (front != 0)
        m_workspace.setFrontmost(front);

    const QJsonObject perms = root.value(QLatin1String("permissions")).toObject();
    m_permissions.setAccessibility(perms.value(QLatin1String("accessibility")).toBool(true));
    m_permissions.setInputMonitoring(perms.value(QLatin1String("inputMonitoring")).toBool(true));
    m_permissions.setScreenRecording(perms.value(QLatin1String("screenRecording")).toBool(true));
    return true;
}

} // namespace quillora::sim
