/*
 * Simulates this program's application object on the simulated desktop, recording each policy,
 * activation and icon call to the SimRecorder and carrying policy and front changes out through
 * the SimWorkspace. The active flag is never set by the calls themselves: the constructor connects
 * to the workspace's didActivateApplication, and workspaceDidActivate sets it from whether the
 * activated process is the workspace's current application. The scenario calls finishLaunching,
 * reopen and openUrls only emit the matching signals, while becomeActive asks the workspace to put
 * this process in front.
 */
#include "platform/sim/SimApplication.h"

#include "platform/sim/SimRecorder.h"
#include "platform/sim/SimWorkspace.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>

namespace quillora::sim {

SimApplication::SimApplication(SimRecorder& recorder, SimWorkspace& workspace, QObject* parent)
    : platform::Application(parent),
      m_recorder(recorder),
      m_workspace(workspace)
{
    // The starting policy is read from the workspace's current application, so a policy set on the
    // workspace before construction is the one reported.
    m_policy = m_workspace.currentApplication().activationPolicy;
    connect(&m_workspace, &platform::Workspace::didActivateApplication, this, &SimApplication::workspaceDidActivate);
}

bool SimApplication::setActivationPolicy(platform::ActivationPolicy policy)
{
    m_recorder.record(QStringLiteral("activation-policy ") + platform::toString(policy));
    // Computed before m_policy is overwritten: only a change out of Regular hands the front away,
    // so Regular to Accessory passes the front on while Accessory to Prohibited does not.
    const bool leavesTheDock =
        m_policy == platform::ActivationPolicy::Regular && policy != platform::ActivationPolicy::Regular;
    m_policy = policy;
    platform::RunningApplication current = m_workspace.currentApplication();
    current.activationPolicy = policy;
    // The policy is written back into the workspace's record too, so the workspace's view of this
    // process agrees with activationPolicy().
    m_workspace.setCurrentApplication(current);
    // The program leaves the Dock once its last window has closed: the desktop gives the front
    // back to the application that had it before.
    if (leavesTheDock)
        m_workspace.passFrontOn(current.processID);
    return true;
}

void SimApplication::activate(bool ignoringOtherApps)
{
    m_recorder.record(ignoringOtherApps ? QStringLiteral("activate-app ignoring-other-apps")
                                        : QStringLiteral("activate-app"));
    // Without the override the desktop leaves another active application in front.
    const auto front = m_workspace.frontmostApplication();
    const auto self = m_workspace.currentApplication().processID;
    // The workspace brings this process forward when the override is asked for, when nothing is in
    // front, or when it is already in front; another application in front without the override
    // leaves the front unchanged.
    if (ignoringOtherApps || !front || front->processID == self)
        m_workspace.bringForward(self);
}

void SimApplication::setApplicationIconImage(const QImage& image)
{
    m_recorder.record(QStringLiteral("application-icon %1x%2").arg(image.width()).arg(image.height()));
    m_shownIcon = image;
    // The qobject_cast makes sure the running instance is a QGuiApplication; under a plain
    // QCoreApplication the host icon is not touched, though the icon is still recorded and kept.
    if (m_mirrorsToHost && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setWindowIcon(QIcon(QPixmap::fromImage(image)));
}

void SimApplication::finishLaunching()
{
    Q_EMIT didFinishLaunching();
}

void SimApplication::reopen(bool hasVisibleWindows)
{
    Q_EMIT reopenRequested(hasVisibleWindows);
}

void SimApplication::openUrls(const QList<QUrl>& urls)
{
    Q_EMIT openUrlsRequested(urls);
}

void SimApplication::becomeActive()
{
    // m_active is not changed here; it changes only in workspaceDidActivate.
    m_workspace.setFrontmost(m_workspace.currentApplication().processID);
}

void SimApplication::workspaceDidActivate(const platform::RunningApplication& application)
{
    // An activation without its application leaves the question to the frontmost one.
    platform::ProcessID pid = application.processID;
    // A pid of 0 stands for an activation without an application: the frontmost process decides,
    // and with nothing in front the pid stays 0, which counts as not active.
    if (pid == 0)
        pid = m_workspace.frontmostApplication().value_or(platform::RunningApplication{}).processID;
    const bool active = pid != 0 && pid == m_workspace.currentApplication().processID;
    // Only a change of state goes further, and only the change into active emits a signal; losing
    // the front clears m_active without any signal.
    if (active == m_active)
        return;
    m_active = active;
    if (active)
        Q_EMIT didBecomeActive();
}

} // namespace quillora::sim
