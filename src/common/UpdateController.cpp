#include "common/UpdateController.h"

#include "common/UpdateStartupPolicy.h"

#include <QLoggingCategory>

namespace quillora {

namespace {
Q_LOGGING_CATEGORY(lcUpdates, "Quillora.Updates")
}

UpdateController::UpdateController(platform::Updater& updater, bool isDebugBuild, const QVariantMap& bundleInfo,
                                   QObject* parent)
    : QObject(parent)
{
    if (!UpdateStartupPolicy::canStart(isDebugBuild, bundleInfo)) {
        qCInfo(lcUpdates) << "updates are off in this build";
        return;
    }
    updater.setDelegate(this);
    if (!updater.startUpdater()) {
        // The framework has told the user; without a running updater no control may offer it.
        updater.setDelegate(nullptr);
        qCWarning(lcUpdates) << "the updater could not start";
        return;
    }
    m_updaterController = &updater;
    if (updater.automaticallyChecksForUpdates())
        updater.checkForUpdatesInBackground();
}

UpdateController::~UpdateController()
{
    if (m_updaterController)
        m_updaterController->setDelegate(nullptr);
}

void UpdateController::installNow()
{
    // The framework's action installs and relaunches; a second run while it works (from another
    // control, or after the framework began on its own) would start the install again.
    if (!m_immediateInstallHandler || m_isInstalling)
        return;
    setInstalling(true);
    const auto handler = m_immediateInstallHandler;
    handler();
}

void UpdateController::checkForUpdates()
{
    if (m_updaterController)
        m_updaterController->checkForUpdates();
}

bool UpdateController::updaterWillInstallUpdateOnQuit(const platform::UpdateItem& item,
                                                      std::function<void()> installImmediately)
{
    setReadyVersion(item.displayVersionString);
    m_immediateInstallHandler = std::move(installImmediately);
    Q_EMIT immediateInstallHandlerChanged();
    // The program offers the immediate install through its own controls.
    return true;
}

void UpdateController::updaterWillInstallUpdate(const platform::UpdateItem& item)
{
    Q_UNUSED(item);
    setInstalling(true);
}

void UpdateController::setReadyVersion(const std::optional<QString>& version)
{
    if (m_readyVersion == version)
        return;
    m_readyVersion = version;
    Q_EMIT readyVersionChanged();
}

void UpdateController::setInstalling(bool installing)
{
    if (m_isInstalling == installing)
        return;
    m_isInstalling = installing;
    Q_EMIT isInstallingChanged();
}

} // namespace quillora
