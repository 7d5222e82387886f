#pragma once

#include "platform/Types.h"
#include "tabs/BrowserTabScriptingResult.h"
#include "tabs/SupportedBrowser.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <utility>

namespace quillora {

class BrowserTabLoadStatus;
class BrowserTabPreviewPlanner;
class BrowserTabPublisher;
class BrowserTabRecorder;
struct BrowserTabSection;
struct BrowserTabStoreState;
struct DiscoveredWindow;

/// One showing of the panel: which browsers it presents, showing at once what is cached for
/// them, asking each of them afresh on the scripting queue (one at a time, each answer published
/// as soon as it is ready), the consent prompt for those that need it, and the end of the
/// presentation, after which every answer still on its way is stale. Main thread.
class BrowserTabPresentation : public QObject {
public:
    BrowserTabPresentation(BrowserTabStoreState& state, BrowserTabPublisher& publisher, BrowserTabLoadStatus& status,
                           BrowserTabPreviewPlanner& previews, BrowserTabRecorder& recorder);

    void prepare();
    void finish();

private:
    using ConsentList = QList<std::pair<SupportedBrowser, platform::ProcessID>>;

    /// The frontmost browser alone when a supported browser is in front; else every running
    /// supported browser (its first instance), most recently activated first, the others in
    /// table order.
    QList<std::pair<SupportedBrowser, platform::RunningApplication>> resolveTargets() const;
    void refresh();
    void applySnapshot(const BrowserTabScriptingResult<QList<BrowserTabSection>>& result,
                       const QHash<QString, DiscoveredWindow>& windows, const SupportedBrowser& browser,
                       quint64 generation);
    void requestAutomationPermission(const ConsentList& browsers);

    BrowserTabStoreState& m_state;
    BrowserTabPublisher& m_publisher;
    BrowserTabLoadStatus& m_status;
    BrowserTabPreviewPlanner& m_previews;
    BrowserTabRecorder& m_recorder;
};

} // namespace quillora
