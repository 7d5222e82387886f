#pragma once

#include "platform/Updater.h"

namespace quillora::sim {

class SimRecorder;

/// The self-update framework of the simulated desktop. Records "updater-start",
/// "updater-check-background", "updater-check-user", "updater-install-now <version>" and
/// "updater-discard-unverified <version>". Updates arrive only when a test delivers one.
class SimUpdater final : public platform::Updater {
public:
    explicit SimUpdater(SimRecorder& recorder)
        : m_recorder(recorder)
    { }

    void setDelegate(platform::UpdaterDelegate* delegate) override { m_delegate = delegate; }
    bool startUpdater() override;
    bool automaticallyChecksForUpdates() const override { return m_automaticChecks; }
    void checkForUpdatesInBackground() override;
    void checkForUpdates() override;

    // Scenario API.
    void setAutomaticallyChecksForUpdates(bool on) { m_automaticChecks = on; }
    void setStartSucceeds(bool succeeds) { m_startSucceeds = succeeds; }
    bool isStarted() const { return m_started; }
    platform::UpdaterDelegate* delegate() const { return m_delegate; }

    /// A downloaded update arrives. With a valid signature the delegate hears that it will be
    /// installed on quit (with an install-now action that records, then announces the
    /// install); without one it is discarded. Returns the delegate's answer (false when
    /// nothing reached it).
    bool deliverUpdate(const platform::UpdateItem& item, bool signatureVerified = true);
    /// The framework starts installing `item` (for instance because the program quits).
    void beginInstalling(const platform::UpdateItem& item);
    /// How often an install-now action ran.
    int immediateInstallCount() const { return m_immediateInstalls; }

private:
    SimRecorder& m_recorder;
    platform::UpdaterDelegate* m_delegate = nullptr;
    bool m_automaticChecks = true;
    bool m_startSucceeds = true;
    bool m_started = false;
    int m_immediateInstalls = 0;
};

} // namespace quillora::sim
