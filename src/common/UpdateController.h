#pragma once

#include "platform/Updater.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace quillora {

/// The program's update state, for the controls that show it: the version of a downloaded
/// update waiting to be installed, whether it is being installed, and the action that installs
/// it at once. Decides once, at construction, whether updating runs at all
/// (UpdateStartupPolicy); when it does, starts the updater, checks in the background when the
/// user's automatic checks are on, and is the updater's delegate.
///
/// One instance for the process, made by the composition root. Main thread only.
class UpdateController : public QObject, public platform::UpdaterDelegate {
    Q_OBJECT
    Q_PROPERTY(std::optional<QString> readyVersion READ readyVersion NOTIFY readyVersionChanged)
    Q_PROPERTY(bool isInstalling READ isInstalling NOTIFY isInstallingChanged)
    Q_PROPERTY(bool hasImmediateInstall READ hasImmediateInstall NOTIFY immediateInstallHandlerChanged)
public:
    /// `bundleInfo` is the program's bundle information (empty when there is none).
    UpdateController(platform::Updater& updater, bool isDebugBuild, const QVariantMap& bundleInfo,
                     QObject* parent = nullptr);
    ~UpdateController() override;

    /// Whether this is a debug build of the program.
    static constexpr bool isDebugBuildOfProgram()
    {
#ifdef QT_DEBUG
        return true;
#else
        return false;
#endif
    }

    /// The display version of the update that will be installed on quit; none until announced.
    std::optional<QString> readyVersion() const
    {
        return m_readyVersion;
    }
    bool isInstalling() const
    {
        return m_isInstalling;
    }
    /// Whether an immediate install is on offer.
    bool hasImmediateInstall() const
    {
        return static_cast<bool>(m_immediateInstallHandler);
    }
    /// The updater, when the startup policy let it run; null otherwise.
    platform::Updater* updaterController() const
    {
        return m_updaterController;
    }

    /// The install-now rule of every control that offers it: with an install on offer and none
    /// under way, mark the install as under way, then run the framework's action once.
    void installNow();

    /// The user asked for a check ("Check for Updates"); nothing when updating does not run.
    void checkForUpdates();

    // platform::UpdaterDelegate
    bool updaterWillInstallUpdateOnQuit(const platform::UpdateItem& item,
                                        std::function<void()> installImmediately) override;
    void updaterWillInstallUpdate(const platform::UpdateItem& item) override;

Q_SIGNALS:
    void readyVersionChanged();
    void isInstallingChanged();
    /// A new install-now action was announced (each announcement replaces the last).
    void immediateInstallHandlerChanged();

private:
    void setReadyVersion(const std::optional<QString>& version);
    void setInstalling(bool installing);

    std::optional<QString> m_readyVersion;
    bool m_isInstalling = false;
    std::function<void()> m_immediateInstallHandler;
    platform::Updater* m_updaterController = nullptr;
};

} // namespace quillora
