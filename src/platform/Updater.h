#pragma once

#include <QString>

#include <functional>

namespace quillora::platform {

/// An update the self-update framework found and downloaded.
struct UpdateItem {
    /// The version as people read it ("2.4.1").
    QString displayVersionString;
    /// The build version the framework compares.
    QString versionString;

    bool operator==(const UpdateItem&) const = default;
};

/// Receives the framework's news about a downloaded update. Called on the main thread.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;

    /// A verified update will be installed when the program quits. `installImmediately` installs
    /// it now and relaunches the program. Answer true when the program offers the immediate
    /// install through its own controls (the framework then shows nothing itself).
    virtual bool updaterWillInstallUpdateOnQuit(const UpdateItem& item, std::function<void()> installImmediately) = 0;

    /// The update is being installed now; the program is about to end and relaunch.
    virtual void updaterWillInstallUpdate(const UpdateItem& item) = 0;
};

/// The self-update framework's standard updater. A backend downloads updates from the feed
/// address in the program's bundle information (key `feedAddressKey`) and installs only an
/// update whose signature it has verified against the program's own public key: an update that
/// fails verification is discarded and never reaches the delegate. Main thread only.
class Updater {
public:
    /// The bundle-information key of the update feed's address (a non-empty text).
    static constexpr const char* feedAddressKey = "QuilloraUpdateFeedURL";

    virtual ~Updater() = default;

    /// The delegate is not owned; set it to null before it is destroyed.
    virtual void setDelegate(UpdaterDelegate* delegate) = 0;

    /// Starts the updater (its scheduled checks and downloads). Returns false when it cannot
    /// run (for instance no valid feed or key); the framework reports that itself.
    virtual bool startUpdater() = 0;

    /// The user's setting for automatic update checks, kept by the framework.
    virtual bool automaticallyChecksForUpdates() const = 0;

    /// A quiet check: found updates are downloaded and announced through the delegate.
    virtual void checkForUpdatesInBackground() = 0;

    /// A check the user asked for; the framework shows its progress and result.
    virtual void checkForUpdates() = 0;
};

} // namespace quillora::platform
