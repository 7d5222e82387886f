/*
 * Simulates the desktop's workspace: the running applications, the program's own entry, the front
 * process and a history of earlier front processes, all under m_mutex. Launching, quitting, hiding
 * and activation change that state under the lock and emit the workspace signals only after
 * releasing it. Activation goes through bringForward, which notes the change. openBundle resolves
 * a bundle path to a scripted failure, a running copy or a new launch read from the bundle's
 * Info.plist, and openApplication may deliver its result on worker threads that the destructor
 * joins.
 */
#include "platform/sim/SimWorkspace.h"

#include "platform/sim/SimChangeLog.h"
#include "platform/sim/SimRecorder.h"

#include "base/PropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cerrno>
#include <cstring>

namespace quillora::sim {

SimWorkspace::SimWorkspace(SimRecorder& recorder, SimChangeLog& changeLog, QObject* parent)
    : platform::Workspace(parent),
      m_recorder(recorder),
      m_changeLog(changeLog)
{
    // The program's own entry is kept apart from m_apps; lookups fall back to it by process ID.
    m_current.processID = static_cast<platform::ProcessID>(QCoreApplication::applicationPid());
    m_current.bundleIdentifier = QStringLiteral("com.dravo.quillora");
    m_current.localizedName = QStringLiteral("Quillora");
    // A bundle path of the packaged program's shape, so that what only works from an application
    // bundle (the permission guide's drag) works on the simulated desktop too.
    m_current.bundlePath = QStringLiteral("/Applications/Quillora.app");
    m_current.activationPolicy = platform::ActivationPolicy::Accessory;
}

QList<platform::RunningApplication> SimWorkspace::runningApplications() const
{
    QMutexLocker lock(&m_mutex);
    return m_apps;
}

std::optional<platform::RunningApplication> SimWorkspace::frontmostApplication() const
{
    QMutexLocker lock(&m_mutex);
    return frontmostLocked();
}

std::optional<platform::RunningApplication> SimWorkspace::frontmostLocked() const
{
    // A front process of 0 means that no application is in front.
    if (m_frontmost == 0)
        return std::nullopt;
    if (m_frontmost == m_current.processID)
        return m_current;
    return runningLocked(m_frontmost);
}

std::optional<platform::RunningApplication> SimWorkspace::runningApplication(platform::ProcessID pid) const
{
    QMutexLocker lock(&m_mutex);
    return runningLocked(pid);
}

std::optional<platform::RunningApplication> SimWorkspace::runningLocked(platform::ProcessID pid) const
{
    // Listed applications are searched first, so a listed entry with the program's own ID wins
    // over m_current.
    for (const auto& app : m_apps)
        if (app.processID == pid)
            return app;
    if (pid == m_current.processID)
        return m_current;
    return std::nullopt;
}

platform::RunningApplication SimWorkspace::currentApplication() const
{
    QMutexLocker lock(&m_mutex);
    return m_current;
}

platform::ProcessID SimWorkspace::launch(platform::RunningApplication app)
{
    {
        QMutexLocker lock(&m_mutex);
        // An ID of 0 asks for a fresh one; an explicit ID moves the counter past it, so fresh IDs
        // stay above any ID given.
        if (app.processID == 0)
            app.processID = m_nextPid++;
        m_nextPid = std::max(m_nextPid, app.processID + 1);
        m_apps.append(app);
    }
    // Emitted after the lock is released, so a slot may call back into the workspace without
    // blocking on m_mutex.
    Q_EMIT didLaunchApplication(app);
    return app.processID;
}

void SimWorkspace::terminate(platform::ProcessID pid)
{
    std::optional<platform::RunningApplication> gone;
    {
        QMutexLocker lock(&m_mutex);
        for (int i = 0; i < m_apps.size(); ++i) {
            if (m_apps[i].processID != pid)
                continue;
            // The application leaves the list and is reported with isTerminated set; if it was in
            // front, nothing is in front afterwards.
            gone = m_apps.takeAt(i);
            gone->isTerminated = true;
            if (m_frontmost == pid)
                m_frontmost = 0;
            break;
        }
    }
    if (gone)
        Q_EMIT didTerminateApplication(*gone);
}

// Unlike terminate, this keeps the entry listed and emits nothing: openBundle no longer reuses it,
// while lookups still find it.
void SimWorkspace::markTerminated(platform::ProcessID pid)
{
    QMutexLocker lock(&m_mutex);
    for (auto& app : m_apps)
        if (app.processID == pid)
            app.isTerminated = true;
}

void SimWorkspace::setFrontmostLocked(platform::ProcessID pid)
{
    // The outgoing front process moves to the head of the history, with any older copy removed, so
    // each process appears once, most recent first. Activating the process already in front leaves
    // the history as it is.
    if (m_frontmost != 0 && m_frontmost != pid) {
        m_earlierFront.removeAll(m_frontmost);
        m_earlierFront.prepend(m_frontmost);
        // Far enough back for any desktop's switching; the rest is forgotten.
        if (m_earlierFront.size() > 64)
            m_earlierFront.removeLast();
    }
    m_frontmost = pid;
}

void SimWorkspace::setFrontmost(platform::ProcessID pid)
{
    std::optional<platform::RunningApplication> front;
    {
        QMutexLocker lock(&m_mutex);
        setFrontmostLocked(pid);
        // Read under the same lock as the change and emitted outside it; nothing is emitted when
        // the new front is 0 or unknown.
        front = frontmostLocked();
    }
    if (front)
        Q_EMIT didActivateApplication(*front);
}

void SimWorkspace::setFrontmostWithoutApplication(platform::ProcessID pid)
{
    {
        QMutexLocker lock(&m_mutex);
        setFrontmostLocked(pid);
    }
    Q_EMIT didActivateApplication(platform::RunningApplication{});
}

void SimWorkspace::bringForward(platform::ProcessID pid)
{
    std::optional<platform::RunningApplication> application;
    bool changed = false;
    {
        QMutexLocker lock(&m_mutex);
        // Both values are read before setFrontmost, so the note appears only when the front really
        // changed, while the activation signal goes out either way.
        changed = m_frontmost != pid;
        application = runningLocked(pid);
    }
    setFrontmost(pid);
    if (changed && application)
        m_changeLog.note(QStringLiteral("Activated ") + application->localizedName);
}

// Walks the history from the most recent, skipping the given process, and returns the first that
// is still known, running, visible and regular. Accessory ones, such as the program's own entry as
// built here, are passed over.
std::optional<platform::ProcessID> SimWorkspace::previousFrontLocked(platform::ProcessID excluding) const
{
    for (const platform::ProcessID pid : m_earlierFront) {
        if (pid == excluding)
            continue;
        const auto app = runningLocked(pid);
        if (app && !app->isTerminated && !app->isHidden && app->activationPolicy == platform::ActivationPolicy::Regular)
            return pid;
    }
    return std::nullopt;
}

void SimWorkspace::passFrontOn(platform::ProcessID pid)
{
    std::optional<platform::ProcessID> previous;
    {
        QMutexLocker lock(&m_mutex);
        // Only the front application hands the front on; a call for a process in the back does
        // nothing.
        if (m_frontmost != pid)
            return;
        previous = previousFrontLocked(pid);
    }
    if (previous)
        bringForward(*previous);
}

void SimWorkspace::quit(platform::ProcessID pid)
{
    std::optional<platform::RunningApplication> app;
    bool wasFront = false;
    {
        QMutexLocker lock(&m_mutex);
        // The program itself ends through its own process, not here.
        if (pid != m_current.processID)
            app = runningLocked(pid);
        // Read before terminate clears m_frontmost, since afterwards the two cases cannot be told
        // apart.
        wasFront = m_frontmost == pid;
    }
    if (!app)
        return;
    terminate(pid);
    m_changeLog.note(QStringLiteral("Quit ") + app->localizedName);
    std::optional<platform::ProcessID> previous;
    {
        QMutexLocker lock(&m_mutex);
        // Only when the quit application was in front and nothing has taken the front since.
        if (wasFront && m_frontmost == 0)
            previous = previousFrontLocked(pid);
    }
    if (previous)
        bringForward(*previous);
}

void SimWorkspace::setTerminateRequestHandler(std::function<void(platform::ProcessID)> handler)
{
    QMutexLocker lock(&m_mutex);
    m_terminateRequestHandler = std::move(handler);
}

void SimWorkspace::setLaunchHandler(std::function<void(const platform::RunningApplication&, bool)> handler)
{
    QMutexLocker lock(&m_mutex);
    m_launchHandler = std::move(handler);
}

void SimWorkspace::setCurrentApplication(const platform::RunningApplication& app)
{
    QMutexLocker lock(&m_mutex);
    m_current = app;
}

void SimWorkspace::setHidden(platform::ProcessID pid, bool hidden)
{
    std::optional<platform::RunningApplication> changed;
    {
        QMutexLocker lock(&m_mutex);
        // Only an application whose hidden state changes is touched, so repeating a call emits
        // nothing.
        for (auto& app : m_apps)
            if (app.processID == pid && app.isHidden != hidden) {
                app.isHidden = hidden;
                changed = app;
            }
    }
    if (!changed)
        return;
    if (hidden)
        Q_EMIT didHideApplication(*changed);
    else
        Q_EMIT didUnhideApplication(*changed);
}

void SimWorkspace::switchSpace()
{
    Q_EMIT activeSpaceDidChange();
}

// Sums the receivers of the six workspace signals; each disconnected listener lowers the count.
int SimWorkspace::signalReceiverCount() const
{
    return receivers(SIGNAL(didActivateApplication(quillora::platform::RunningApplication)))
        + receivers(SIGNAL(didLaunchApplication(quillora::platform::RunningApplication)))
        + receivers(SIGNAL(didTerminateApplication(quillora::platform::RunningApplication)))
        + receivers(SIGNAL(didHideApplication(quillora::platform::RunningApplication)))
        + receivers(SIGNAL(didUnhideApplication(quillora::platform::RunningApplication)))
        + receivers(SIGNAL(activeSpaceDidChange()));
}

namespace {

QString cleanBundlePath(const QString& path)
{
    return QDir::cleanPath(path);
}

// A neutral rounded square with a drafting triangle and a ruler: the sim's stand-in for the
// desktop's generic application icon.
QImage drawGenericApplicationIcon()
{
    const int size = 256;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body(size * 0.12, size * 0.12, size * 0.76, size * 0.76);
    QLinearGradient fill(body.topLeft(), body.bottomLeft());
    fill.setColorAt(0, QColor(0xC9, 0xCE, 0xD6));
    fill.setColorAt(1, QColor(0x8E, 0x96, 0xA3));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(body, body.width() * 0.223, body.width() * 0.223);

    QPainterPath triangle;
    triangle.moveTo(size * 0.30, size * 0.70);
    triangle.lineTo(size * 0.50, size * 0.28);
    triangle.lineTo(size * 0.70, size * 0.70);
    triangle.closeSubpath();
    p.setPen(QPen(QColor(0xF4, 0xF6, 0xF8), size * 0.045, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(triangle);
    p.drawLine(QPointF(size * 0.36, size * 0.57), QPointF(size * 0.64, size * 0.57));
    return image;
}

// Of an icon file's images (an .icns holds several sizes), the smallest that is at least 256
// pixels wide, else the largest: enough for sharp 128-pixel icons on a 2x screen.
QImage readIconFile(const QString& path)
{
    QImageReader reader(path);
    if (!reader.canRead())
        return {};
    // A count of 0 or less is treated as a single image, read without jumping.
    const int count = std::max(1, reader.imageCount());
    int best = -1;
    QSize bestSize;
    for (int i = 0; i < count; ++i) {
        if (count > 1 && !reader.jumpToImage(i))
            continue;
        const QSize size = reader.size();
        // Takes the first image, then any wider one while the best is under 256, then any narrower
        // one of at least 256: widths 128, 1024, 512, 256 pick each in turn and end at 256.
        const bool better = best < 0 || (bestSize.width() < 256 && size.width() > bestSize.width())
            || (size.width() >= 256 && size.width() < bestSize.width());
        if (better) {
            best = i;
            bestSize = size;
        }
    }
    if (best < 0)
        return {};
    // A fresh reader reads the chosen image, since the first reader has already stepped past it.
    QImageReader chosen(path);
    if (count > 1 && !chosen.jumpToImage(best))
        return {};
    return chosen.read();
}

} // namespace

void SimWorkspace::activateCurrentApplication()
{
    m_recorder.record(QStringLiteral("activate-self"));
    // Goes through bringForward, so the change log notes the activation only when the program was
    // not already in front.
    bringForward(currentApplication().processID);
}

void SimWorkspace::yieldActivation(platform::ProcessID target)
{
    m_recorder.record(QStringLiteral("yield-activation %1").arg(target));
}

bool SimWorkspace::activateApplicationFrom(platform::ProcessID target, platform::ProcessID source,
                                           platform::ActivationOptions options)
{
    m_recorder.record(
        QStringLiteral("activate-from %1 %2 %3").arg(target).arg(source).arg(platform::toString(options)));
    {
        QMutexLocker lock(&m_mutex);
        // The desktop honours a cooperative request only from the program that is in front.
        if (!m_cooperative || m_frontmost != source || m_refusedCooperativeActivation.contains(target))
            return false;
        if (!runningLocked(target))
            return false;
    }
    bringForward(target);
    return true;
}

bool SimWorkspace::activateApplication(platform::ProcessID target, platform::ActivationOptions options)
{
    m_recorder.record(QStringLiteral("activate %1 %2").arg(target).arg(platform::toString(options)));
    {
        QMutexLocker lock(&m_mutex);
        // Unlike activateApplicationFrom, this ignores which process is in front and the
        // cooperative switch; only refused or unknown targets fail.
        if (m_refusedActivation.contains(target) || !runningLocked(target))
            return false;
    }
    bringForward(target);
    return true;
}

SimWorkspace::~SimWorkspace()
{
    // Joins any completion threads still running, so no completion runs after the workspace is
    // gone.
    waitForCompletions();
}

void SimWorkspace::waitForCompletions()
{
    std::vector<std::thread> workers;
    {
        QMutexLocker lock(&m_workersMutex);
        // The list is taken under the lock and joined outside it, so a completion that starts more
        // work does not deadlock; threads added meanwhile wait for the next call.
        workers.swap(m_workers);
    }
    for (std::thread& worker : workers)
        worker.join();
}

void SimWorkspace::openApplication(const QString& bundlePath, const platform::OpenConfiguration& configuration,
                                   OpenApplicationCompletion completion)
{
    m_recorder.record(QStringLiteral("open-application ") + bundlePath + u' ' + platform::toString(configuration));
    // The bundle is opened at once on the calling thread; only the completion may move to a
    // worker.
    Opened opened = openBundle(bundlePath, configuration);
    if (!completion)
        return;
    if (!m_completesOnWorker) {
        completion(std::move(opened.application), std::move(opened.error));
        return;
    }
    QMutexLocker lock(&m_workersMutex);
    // The result is moved into the thread's lambda, so the thread needs nothing from this call's
    // frame.
    m_workers.emplace_back([completion = std::move(completion), opened = std::move(opened)] {
        completion(opened.application, opened.error);
    });
}

SimWorkspace::Opened SimWorkspace::openBundle(const QString& bundlePath,
                                              const platform::OpenConfiguration& configuration)
{
    const QString clean = cleanBundlePath(bundlePath);
    const auto fail = [&](const platform::FileError& error) {
        m_changeLog.note(QStringLiteral("Could not open %1: %2").arg(clean, error.message));
        return Opened{std::nullopt, error};
    };
    std::optional<platform::FileError> failure;
    std::optional<platform::RunningApplication> running;
    {
        QMutexLocker lock(&m_mutex);
        // A scripted failure wins over a running copy and over the file system.
        if (const auto it = m_openFailures.constFind(clean); it != m_openFailures.cend())
            failure = *it;
        // Unless a new instance is asked for, the first live entry with the same cleaned bundle
        // path is reused; terminated entries and entries without a path never match.
        if (!configuration.createsNewApplicationInstance)
            for (const auto& app : std::as_const(m_apps))
                if (!app.isTerminated && !app.bundlePath.isEmpty() && cleanBundlePath(app.bundlePath) == clean) {
                    running = app;
                    break;
                }
    }
    if (failure)
        return fail(*failure);
    if (running) {
        // A running copy comes forward only when activation is asked for; nothing is launched or
        // noted as launched.
        if (configuration.activates)
            bringForward(running->processID);
        return Opened{running, std::nullopt};
    }
    // A missing bundle, or a path that names a file, fails as ENOENT with the C library's message.
    if (!QFileInfo(clean).isDir())
        return fail(platform::FileError{ENOENT, QString::fromLocal8Bit(std::strerror(ENOENT))});
    // Without a readable Info.plist the desktop cannot tell what to launch.
    const std::optional<QVariantMap> info = PropertyList::bundleInfo(clean);
    if (!info)
        return fail(
            platform::FileError{ENOEXEC, QStringLiteral("The application is damaged: its Info.plist cannot be read")});

    platform::RunningApplication app;
    // Display name first, then bundle name, then the folder name without its suffix:
    // "/Apps/Ruler.app" with neither key becomes "Ruler".
    app.bundleIdentifier = info->value(QStringLiteral("CFBundleIdentifier")).toString();
    app.localizedName = info->value(QStringLiteral("CFBundleDisplayName")).toString();
    if (app.localizedName.isEmpty())
        app.localizedName = info->value(QStringLiteral("CFBundleName")).toString();
    if (app.localizedName.isEmpty())
        app.localizedName = QFileInfo(clean).completeBaseName();
    app.bundlePath = clean;
    // launch assigns the process ID and emits the launch signal before the change log and the
    // launch handler hear of it.
    app.processID = launch(app);
    m_changeLog.note(QStringLiteral("Launched ") + app.localizedName);
    std::function<void(const platform::RunningApplication&, bool)> launched;
    {
        QMutexLocker lock(&m_mutex);
        // The handler is copied under the lock and called outside it, so it may call back into the
        // workspace.
        launched = m_launchHandler;
    }
    if (launched)
        launched(app, configuration.activates);
    // Activation comes last, so the handler sees the new application before it comes to the front.
    if (configuration.activates)
        bringForward(app.processID);
    return Opened{app, std::nullopt};
}

bool SimWorkspace::terminateApplication(platform::ProcessID target)
{
    m_recorder.record(QStringLiteral("terminate-request %1").arg(target));
    std::function<void(platform::ProcessID)> handler;
    bool accepted = false;
    {
        QMutexLocker lock(&m_mutex);
        for (const auto& app : std::as_const(m_apps))
            if (app.processID == target)
                accepted = !app.isTerminated;
        handler = m_terminateRequestHandler;
    }
    // The request only tells the handler; the application stays listed until terminate or quit
    // removes it.
    if (accepted && handler)
        handler(target);
    return accepted;
}

void SimWorkspace::activateFileViewerSelecting(const QStringList& paths)
{
    m_recorder.record(QStringLiteral("reveal ") + paths.join(u' '));
}

QImage SimWorkspace::iconForFile(const QString& path) const
{
    m_recorder.record(QStringLiteral("icon ") + path);
    const QString clean = cleanBundlePath(path);
    if (QFileInfo(clean).isDir()) {
        // A folder without a readable Info.plist gives an empty map and falls back to the generic
        // icon.
        const QVariantMap info = PropertyList::bundleInfo(clean).value_or(QVariantMap());
        const QVariant iconFile = info.value(QStringLiteral("CFBundleIconFile"));
        // The name comes from the bundle: only a file name inside its Resources folder counts.
        const QString name =
            iconFile.typeId() == QMetaType::QString ? QFileInfo(iconFile.toString()).fileName() : QString();
        // fileName drops any folders, so "../x" becomes "x"; ".." alone survives that, hence its
        // own test.
        if (!name.isEmpty() && name != QLatin1String("..")) {
            const QDir resources(clean + QLatin1String("/Contents/Resources"));
            QStringList candidates{name};
            // A name without a suffix is tried as .icns, then .png, then as given: "AppIcon" tries
            // AppIcon.icns, AppIcon.png and AppIcon.
            if (QFileInfo(name).suffix().isEmpty())
                candidates = {name + QLatin1String(".icns"), name + QLatin1String(".png"), name};
            for (const QString& candidate : std::as_const(candidates)) {
                const QImage icon = readIconFile(resources.filePath(candidate));
                if (!icon.isNull())
                    return icon;
            }
        }
    }
    return genericApplicationIcon();
}

QImage SimWorkspace::genericApplicationIcon() const
{
    // Drawn on first use and shared by every workspace afterwards; a function-local static is
    // initialised once, even across threads.
    static const QImage icon = drawGenericApplicationIcon();
    return icon;
}

void SimWorkspace::refuseActivation(platform::ProcessID pid, bool refused)
{
    QMutexLocker lock(&m_mutex);
    if (refused)
        m_refusedActivation.insert(pid);
    else
        m_refusedActivation.remove(pid);
}

void SimWorkspace::refuseCooperativeActivation(platform::ProcessID pid, bool refused)
{
    QMutexLocker lock(&m_mutex);
    if (refused)
        m_refusedCooperativeActivation.insert(pid);
    else
        m_refusedCooperativeActivation.remove(pid);
}

void SimWorkspace::failOpening(const QString& bundlePath, const platform::FileError& error)
{
    QMutexLocker lock(&m_mutex);
    // Keyed by the cleaned path, so it matches however the caller of openBundle spells the path; a
    // later call for the same path replaces the error.
    m_openFailures.insert(cleanBundlePath(bundlePath), error);
}

void SimWorkspace::setReduceMotion(bool reduce)
{
    // exchange swaps atomically, and the signal goes out only when the value really changed.
    if (m_reduceMotion.exchange(reduce) != reduce)
        Q_EMIT accessibilityDisplayOptionsDidChange();
}

} // namespace quillora::sim
