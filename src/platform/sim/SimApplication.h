#pragma once

#include "platform/Application.h"

#include <QMenu>
#include <QPointer>

#include <optional>

namespace quillora::sim {

class SimRecorder;
class SimWorkspace;

/// This program as an application of the simulated desktop. It is active exactly while the
/// workspace has this program's process in front, so activating it through the workspace and
/// through `activate` agree. Turning from a regular application into an accessory while in
/// front hands the front back to the application that had it before. Records "activation-policy <policy>" (every call,
/// changed or not), "activate-app" or "activate-app ignoring-other-apps", and "application-icon <w>x<h>".
///
/// For the demo it can mirror the icon onto the host desktop's windows.
class SimApplication final : public platform::Application {
    Q_OBJECT
public:
    SimApplication(SimRecorder& recorder, SimWorkspace& workspace, QObject* parent = nullptr);

    platform::ActivationPolicy activationPolicy() const override { return m_policy; }
    bool setActivationPolicy(platform::ActivationPolicy policy) override;
    bool isActive() const override { return m_active; }
    void activate(bool ignoringOtherApps) override;
    std::optional<QImage> applicationIconImage() const override { return m_bundleIcon; }
    void setApplicationIconImage(const QImage& image) override;
    void setMainMenu(QMenu* menu) override { m_mainMenu = menu; }

    // Scenario API.
    /// The desktop finished launching the program.
    void finishLaunching();
    /// The user opens the program again while it runs.
    void reopen(bool hasVisibleWindows);
    /// The desktop hands the program URLs of its scheme.
    void openUrls(const QList<QUrl>& urls);
    /// The user brings the program to the front (clicking its Dock icon or a window of it).
    void becomeActive();
    /// The icon the program's bundle provides (none: the bundle has none, the default).
    void setBundleIconImage(std::optional<QImage> image) { m_bundleIcon = std::move(image); }
    /// The icon the program last set while running (null until it sets one).
    QImage shownIconImage() const { return m_shownIcon; }
    /// The application menu the program set (the sim shows it nowhere).
    QMenu* mainMenu() const { return m_mainMenu; }
    /// Also show the program's icon on the host's windows (the demo).
    void setMirrorsToHost(bool mirrors) { m_mirrorsToHost = mirrors; }

private:
    void workspaceDidActivate(const platform::RunningApplication& application);

    SimRecorder& m_recorder;
    SimWorkspace& m_workspace;
    platform::ActivationPolicy m_policy = platform::ActivationPolicy::Regular;
    bool m_active = false;
    std::optional<QImage> m_bundleIcon;
    QImage m_shownIcon;
    bool m_mirrorsToHost = false;
    QPointer<QMenu> m_mainMenu;
};

} // namespace quillora::sim
