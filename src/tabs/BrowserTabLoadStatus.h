#pragma once

#include <QtGlobal>
#include <QStringList>

namespace quillora {

class BrowserTabPreviewPlanner;
class BrowserTabPublisher;
struct BrowserTabStoreState;
struct SupportedBrowser;
enum class BrowserTabTargetStatus;

/// The presented browsers' statuses as their answers arrive, the names of those that refused or
/// failed, and what the panel shows as a whole (`BrowserTabStore::LoadState`). Main thread.
class BrowserTabLoadStatus {
public:
    BrowserTabLoadStatus(BrowserTabStoreState& state, BrowserTabPublisher& publisher,
                         BrowserTabPreviewPlanner& previews);

    /// Records the answer of `browser` in the presentation `generation` (a stale one changes
    /// nothing), publishes the sections of the browsers still shown and plans the previews once
    /// every browser has answered.
    void setStatus(BrowserTabTargetStatus status, const SupportedBrowser& browser, quint64 generation);
    /// Publishes the names of the browsers that refused and of those that failed.
    void updateTargetSummaries();
    /// Recomputes the load state from the sections and the statuses, by precedence: ready,
    /// no browser, loading, automation denied, failed, empty.
    void updateLoadState();

private:
    QStringList targetNames(BrowserTabTargetStatus status) const;

    BrowserTabStoreState& m_state;
    BrowserTabPublisher& m_publisher;
    BrowserTabPreviewPlanner& m_previews;
};

} // namespace quillora
