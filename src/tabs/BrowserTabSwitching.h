#pragma once

#include "platform/Types.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace quillora {

class AppStore;
class BrowserTabPreviewPlanner;
class BrowserTabRecorder;
struct BrowserTab;
struct BrowserTabStoreState;
struct SupportedBrowser;

/// Switching to a chosen tab: the browser selects it where it stands now (it may have moved since
/// the panel filled) and its window comes forward through the window activation road, or the
/// installed web app its window belongs to opens. Main thread; the Apple events run on the
/// scripting queue.
class BrowserTabSwitching : public QObject {
public:
    BrowserTabSwitching(BrowserTabStoreState& state, AppStore& appStore, std::function<bool()> centerPointerOnSwitch,
                        BrowserTabPreviewPlanner& previews, BrowserTabRecorder& recorder);

    /// Stops a capture sweep, leaving the tab's own window on the tab it shows (the switch is
    /// about to change it), and remembers that window's earlier tab.
    void prepareToActivate(const BrowserTab& tab);
    /// False, with nothing sent, when the tab's browser is unsupported or not running.
    bool activate(const BrowserTab& tab);

private:
    void completeSwitch(bool succeeded, const BrowserTab& tab, const SupportedBrowser& browser,
                        const platform::RunningApplication& application, const QString& windowID, bool isAppWindow,
                        const std::optional<QString>& webAppBundle, bool centerPointer);
    void openWebApp(const QString& bundlePath);
    void bringToFront(const platform::RunningApplication& application, std::optional<quint32> windowID,
                      bool centerPointer);

    BrowserTabStoreState& m_state;
    AppStore& m_appStore;
    std::function<bool()> m_centerPointerOnSwitch;
    BrowserTabPreviewPlanner& m_previews;
    BrowserTabRecorder& m_recorder;
    /// Seconds after a switch before the recorder reads the browser again.
    static constexpr double switchRecordDelay = 0.7;
};

} // namespace quillora
