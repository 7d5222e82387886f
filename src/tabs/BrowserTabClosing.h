#pragma once

#include <QObject>
#include <QString>

namespace quillora {

class BrowserTabLoadStatus;
class BrowserTabPreviewPlanner;
class BrowserTabPublisher;
class BrowserTabRecorder;
struct BrowserTab;
struct BrowserTabStoreState;
struct SupportedBrowser;

/// Closing a presented tab: it leaves the panel at once, and its browser closes it where it
/// stands now, once a capture sweep has put every window back on its earlier tab. Main thread;
/// the Apple events run on the scripting queue.
class BrowserTabClosing : public QObject {
public:
    BrowserTabClosing(BrowserTabStoreState& state, BrowserTabPublisher& publisher, BrowserTabLoadStatus& status,
                      BrowserTabPreviewPlanner& previews, BrowserTabRecorder& recorder);

    /// Nothing for an unknown tab or an unsupported browser.
    void close(const QString& tabID);

private:
    void removePresentedTab(const BrowserTab& tab);
    void closeInBrowser(const BrowserTab& tab, const SupportedBrowser& browser);

    BrowserTabStoreState& m_state;
    BrowserTabPublisher& m_publisher;
    BrowserTabLoadStatus& m_status;
    BrowserTabPreviewPlanner& m_previews;
    BrowserTabRecorder& m_recorder;
};

} // namespace quillora
