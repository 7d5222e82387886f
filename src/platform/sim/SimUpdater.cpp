/*
 * Simulates the updater: it records start and check requests, and it hands verified updates to the
 * delegate with an install-now action.
 */
#include "platform/sim/SimUpdater.h"

#include "platform/sim/SimRecorder.h"

namespace quillora::sim {

bool SimUpdater::startUpdater()
{
    m_recorder.record(m_startSucceeds ? QStringLiteral("updater-start") : QStringLiteral("updater-start failed"));
    // A failed start leaves `isStarted` false, even after an earlier success.
    m_started = m_startSucceeds;
    return m_startSucceeds;
}

void SimUpdater::checkForUpdatesInBackground()
{
    m_recorder.record(QStringLiteral("updater-check-background"));
}

void SimUpdater::checkForUpdates()
{
    m_recorder.record(QStringLiteral("updater-check-user"));
}

bool SimUpdater::deliverUpdate(const platform::UpdateItem& item, bool signatureVerified)
{
    // An unverified update is recorded and dropped before the delegate is consulted.
    if (!signatureVerified) {
        m_recorder.record(QStringLiteral("updater-discard-unverified ") + item.displayVersionString);
        return false;
    }
    if (!m_delegate)
        return false;
    // The action captures a copy of `item`, so it stays usable after this call returns; each run
    // counts, records, then announces installing.
    return m_delegate->updaterWillInstallUpdateOnQuit(item, [this, item] {
        ++m_immediateInstalls;
        m_recorder.record(QStringLiteral("updater-install-now ") + item.displayVersionString);
        beginInstalling(item);
    });
}

void SimUpdater::beginInstalling(const platform::UpdateItem& item)
{
    if (m_delegate)
        m_delegate->updaterWillInstallUpdate(item);
}

} // namespace quillora::sim
