#include "platform/sim/SimDesktop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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

SimDesktop::OpenedBrowserWindow SimDesktop::openBrowserWindow(SimBrowser& browser, SimBrowser::Window window,
                                                              platform::ProcessID owner)
{
    SimAccessibility::WindowSpec spec;
    spec.title = window.activeTab >= 1 && window.activeTab <= window.tabs.size()
        ? window.tabs[window.activeTab - 1].name
        : QString();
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
    return opened;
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
