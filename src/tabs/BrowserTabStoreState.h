#pragma once

#include "tabs/BrowserTabRecency.h"
#include "tabs/BrowserTabScripting.h"
#include "tabs/BrowserTabDomainSection.h"
#include "tabs/BrowserTabStore.h"

#include <limits>
#include <memory>

namespace quillora {

/// Where a presented browser's answer stands.
enum class BrowserTabTargetStatus { loading, loaded, denied, failed, notRunning };

/// What the parts of the tab store share: the values the store publishes (each setter emits the
/// store's change signal only on a real change), the presentation under way, and what is kept per
/// browser between presentations. Main thread only, like the store.
struct BrowserTabStoreState {
    using TargetStatus = BrowserTabTargetStatus;

    struct PresentationTarget {
        SupportedBrowser browser;
        platform::RunningApplication application;
        TargetStatus status = TargetStatus::loading;
    };

    /// The window whose tab stays selected when a sweep is cancelled for a switch.
    struct KeptWindow {
        SupportedBrowser browser;
        QString windowID;
        int originalTabIndex = 1;
        platform::ProcessID processID = 0;
    };

    BrowserTabStoreState(BrowserTabStore& store, const BrowserTabStore::Services& services);

    /// The scripting a queued job uses: a copy, since the job may outlive the store. It points
    /// only at platform objects and the queue, which outlive the store.
    std::shared_ptr<const BrowserTabScripting> jobScripting() const;
    /// The presented browser's application, or else the running regular one; none once it quit.
    std::optional<platform::RunningApplication> runningApplication(const QString& bundleIdentifier) const;
    bool hasTerminated(platform::ProcessID processID) const;
    bool isFrontmost(platform::ProcessID processID) const;
    /// Running, not terminated, and a regular application (one with a Dock icon and windows).
    static bool isRegularBrowser(const std::optional<platform::RunningApplication>& application);

    // Publishing setters: each emits its signal only on a real change.
    void setSections(const QList<BrowserTabSection>& value);
    void setVisibleTabs(const QList<BrowserTab>& value);
    void setSelectedTabID(const std::optional<QString>& value);
    void setPreviews(const QHash<QString, BrowserTabPreview>& value);
    void setLoadState(BrowserTabStore::LoadState value);
    void setBrowserOrder(const QStringList& value);
    void setBrowsers(const QHash<QString, BrowserTabStore::BrowserInfo>& value);
    void setDeniedBrowserNames(const QStringList& value);
    void setFailedBrowserNames(const QStringList& value);
    void setHasScreenCaptureAccess(bool value);
    void setSweepProgress(const std::optional<BrowserTabPreviewSweep::Progress>& value);
    void setHibernatedTabIDs(const QSet<QString>& value);
    void setPlayingTabIDs(const QSet<QString>& value);

    BrowserTabStore& store;
    const BrowserTabStore::Services services;
    BrowserTabScripting scripting;

    // Published.
    QList<BrowserTabSection> sections;
    QList<BrowserTab> visibleTabs;
    QHash<BrowserTabDomainKey, QImage> domainIcons;
    QString searchText;
    QHash<QString, BrowserTabPreview> previews;
    std::optional<QString> selectedTabID;
    BrowserTabStore::LoadState loadState = BrowserTabStore::LoadState::idle;
    QStringList browserOrder;
    QHash<QString, BrowserTabStore::BrowserInfo> browsers;
    QStringList deniedBrowserNames;
    QStringList failedBrowserNames;
    bool hasScreenCaptureAccess = false;
    std::optional<BrowserTabPreviewSweep::Progress> sweepProgress;
    QSet<QString> hibernatedTabIDs;
    QSet<QString> playingTabIDs;

    // The presentation under way.
    bool isPresenting = false;
    /// Tags every answer with the presentation that asked; a stale answer only refreshes the
    /// per-browser caches.
    quint64 presentationGeneration = 0;
    QList<PresentationTarget> targets;
    /// The browsers answered in this presentation.
    QSet<QString> freshBundleIDs;
    QSet<QString> presentedTabIDs;
    bool userMovedSelection = false;
    /// The recency order frozen when the presentation began.
    BrowserTabRecency presentationRecency;
    std::optional<platform::ProcessID> presentationFrontmostProcessID;
    QList<BrowserTabDomainSection> domainSections;
    std::optional<KeptWindow> keptWindow;

    // Kept between presentations.
    QHash<QString, QList<BrowserTabSection>> sectionsByBrowser;
    QHash<QString, QHash<QString, DiscoveredWindow>> capturableWindowsByBrowser;
    QSet<QString> grantedAutomationBundleIDs;
    /// Supported browsers by last activation, latest first, each once.
    QStringList recentBrowserBundleIDs;
    /// The live most-recently-used order of the tabs.
    BrowserTabRecency recency;
};

} // namespace quillora
