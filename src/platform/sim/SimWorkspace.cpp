#include "platform/sim/SimWorkspace.h"

#include "platform/sim/SimRecorder.h"

#include <QCoreApplication>

namespace quillora::sim {

SimWorkspace::SimWorkspace(SimRecorder& recorder, QObject* parent) : platform::Workspace(parent), m_recorder(recorder)
{
    m_current.processID = static_cast<platform::ProcessID>(QCoreApplication::applicationPid());
    m_current.bundleIdentifier = QStringLiteral("com.dravo.quillora");
    m_current.localizedName = QStringLiteral("Quillora");
    m_current.activationPolicy = platform::ActivationPolicy::Accessory;
}

QList<platform::RunningApplication> SimWorkspace::runningApplications() const
{
    return m_apps;
}

std::optional<platform::RunningApplication> SimWorkspace::frontmostApplication() const
{
    if (m_frontmost == 0)
        return std::nullopt;
    if (m_frontmost == m_current.processID)
        return m_current;
    return runningApplication(m_frontmost);
}

std::optional<platform::RunningApplication> SimWorkspace::runningApplication(platform::ProcessID pid) const
{
    for (const auto& app : m_apps)
        if (app.processID == pid)
            return app;
    if (pid == m_current.processID)
        return m_current;
    return std::nullopt;
}

platform::RunningApplication SimWorkspace::currentApplication() const
{
    return m_current;
}

platform::ProcessID SimWorkspace::launch(platform::RunningApplication app)
{
    if (app.processID == 0)
        app.processID = m_nextPid++;
    m_nextPid = std::max(m_nextPid, app.processID + 1);
    m_apps.append(app);
    Q_EMIT didLaunchApplication(app);
    return app.processID;
}

void SimWorkspace::terminate(platform::ProcessID pid)
{
    for (int i = 0; i < m_apps.size(); ++i) {
        if (m_apps[i].processID != pid)
            continue;
        auto app = m_apps.takeAt(i);
        app.isTerminated = true;
        if (m_frontmost == pid)
            m_frontmost = 0;
        Q_EMIT didTerminateApplication(app);
        return;
    }
}

void SimWorkspace::setFrontmost(platform::ProcessID pid)
{
    m_frontmost = pid;
    if (auto app = frontmostApplication())
        Q_EMIT didActivateApplication(*app);
}

void SimWorkspace::setCurrentApplication(const platform::RunningApplication& app)
{
    m_current = app;
}

void SimWorkspace::setHidden(platform::ProcessID pid, bool hidden)
{
    for (auto& app : m_apps)
        if (app.processID == pid)
            app.isHidden = hidden;
}

} // namespace quillora::sim
