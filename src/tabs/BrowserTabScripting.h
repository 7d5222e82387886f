#pragma once

#include "platform/Types.h"
#include "tabs/BrowserScriptWindow.h"
#include "tabs/BrowserTabActivity.h"
#include "tabs/BrowserTabAppleEvents.h"
#include "tabs/BrowserTabScriptingResult.h"
#include "tabs/SupportedBrowser.h"

#include <QList>
#include <QString>

#include <optional>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

namespace quillora {

class WorkQueue;

namespace platform {
struct Platform;
class Workspace;
} // namespace platform

/// What the program asks of a browser, in either scripting family: the Automation permission,
/// every window with its tabs in one pass, the front tab, and one tab's loading flag. Every
/// Apple event of the browser features goes out on one serial queue, so a slow browser (up to
/// 30 s per event) delays later requests instead of racing them.
///
/// The entry points and `perform` block while events are in flight and must run on the scripting
/// queue: a call from anywhere else stops the process. Callers hop onto the queue with
/// `WorkQueue::run(work, context, done)`; the result comes back on the main thread and is dropped
/// once the context object is gone. Nothing is cached: each call reads the browser afresh.
class BrowserTabScripting {
public:
    using Descriptor = platform::AppleEventDescriptor;

    enum class AutomationPermission { granted, denied, consentRequired, notRunning };

    /// The one scripting queue of the process, shared with the tab previews: this label and
    /// width 1.
    static constexpr const char* queueLabel = "Quillora.BrowserTabs.Scripting";
    static constexpr int queueWidth = 1;

    /// `queue` is the process's scripting queue (tests make their own).
    BrowserTabScripting(platform::Platform& platform, WorkQueue& queue);

    WorkQueue& queue() const { return *m_queue; }

    /// Whether this program may script the browser: noErr is `granted`, -1744 `consentRequired`,
    /// -600 `notRunning`, anything else `denied`; `notRunning` without asking when the process is
    /// not the browser. Only with `askUserIfNeeded` may the system prompt, and the call then waits
    /// for the user's answer.
    AutomationPermission automationPermission(const SupportedBrowser& browser, platform::ProcessID processID,
                                              bool askUserIfNeeded) const;

    /// Every window of the browser, front to back. Costs 1 + 6 events per Safari window and
    /// 1 + 8 per Chromium window, whatever the number of tabs. A window that vanishes or answers
    /// with a wrong shape while it is read (-1728, -1700) is left out; any other error ends the
    /// snapshot. "mode", "ldng" and "wpid" are optional: a browser without them still yields its
    /// windows.
    BrowserTabScriptingResult<QList<BrowserScriptWindow>> snapshot(const SupportedBrowser& browser,
                                                                   platform::ProcessID processID) const;

    /// The front window's active tab: 2 events (Safari) or 3 (Chromium). A front window without
    /// an id, or a tab index below 1, fails with -1728.
    BrowserTabScriptingResult<BrowserTabActivity> frontTabActivity(const SupportedBrowser& browser,
                                                                   platform::ProcessID processID) const;

    /// The "ldng" flag of the tab at `tabIndex` (1-based) in the window with `windowID`. None,
    /// without sending anything, for a Safari-family browser or an index outside 1...2^31-1; none
    /// as well when the read fails in any way.
    std::optional<bool> isLoading(qint64 tabIndex, const QString& windowID, const SupportedBrowser& browser,
                                  platform::ProcessID processID) const;

    /// Runs `body` with the events of the browser's process, but only when that process really is
    /// the browser (otherwise `notRunning`, and nothing is sent). A thrown
    /// `BrowserTabScriptingError` is the result; a thrown `std::system_error` becomes `failed`
    /// with its code. Runs on the scripting queue.
    template <typename Body>
    auto perform(const SupportedBrowser& browser, platform::ProcessID processID, Body&& body) const
        -> BrowserTabScriptingResult<std::invoke_result_t<Body&, const BrowserTabAppleEvents&>>
    {
        requireQueue("perform");
        if (!validTarget(browser, processID))
            return BrowserTabScriptingError::notRunning();
        try {
            return body(events(processID));
        } catch (const BrowserTabScriptingError& error) {
            return error;
        } catch (const std::system_error& error) {
            return BrowserTabScriptingError::failed(error.code().value());
        }
    }

    /// The window with the scripting id `windowID`: the id must be a decimal 32-bit integer (an
    /// optional sign, ASCII digits only, nothing around them) that is not negative. Throws
    /// `failed` with -1 otherwise.
    static Descriptor windowReference(const QString& windowID);

    /// Makes the tab at `tabIndex` (1-based) the active tab of the window `windowID` with one
    /// event: "setd" of "acTI" with the index (Chromium) or of "cTab" with the tab (Safari). The
    /// window keeps its place in the window order. Throws `failed` with -1 for a window id of
    /// `windowReference` or an index outside 1...2^31-1 (nothing is sent then), and whatever the
    /// event throws.
    static void selectTab(const BrowserTabAppleEvents& events, BrowserScriptingFamily family, const QString& windowID,
                          qint64 tabIndex);
    /// `windowReference` of `windowID` and `tabIndex` as a 32-bit index, checked as `selectTab`
    /// checks them.
    static std::pair<Descriptor, qint32> tabAddress(const QString& windowID, qint64 tabIndex);

    /// The class of a tab in the family's dictionary: "CrTb" or "bTab".
    static quint32 tabClass(BrowserScriptingFamily family);

    /// A "pbnd" reply as a list of (left, top, right, bottom): a list passes unchanged, a QuickDraw
    /// rectangle of exactly 8 bytes (top, left, bottom, right) is reordered; anything else throws
    /// `failed` with -1700.
    static Descriptor boundsList(const Descriptor& bounds);

    /// The windows of a list of nine-item window lists (id, bounds, active tab, tab ids, titles,
    /// addresses, mode, loading flags, content processes), in order; a window that does not
    /// parse is left out. The per-tab lists stay aligned by tab position: a title or address
    /// without a value reads as the empty title or no address, and the tab ids, loading flags and
    /// content processes end at their first element without a value, so that no tab takes its
    /// neighbour's.
    static QList<BrowserScriptWindow> parseWindows(const Descriptor& windowLists);

private:
    bool validTarget(const SupportedBrowser& browser, platform::ProcessID processID) const;
    BrowserTabAppleEvents events(platform::ProcessID processID) const;
    /// Stops the process unless the calling thread runs the scripting queue's work.
    void requireQueue(const char* entryPoint) const;
    static Descriptor readWindow(const BrowserTabAppleEvents& events, BrowserScriptingFamily family,
                                 const Descriptor& window);

    platform::Workspace* m_workspace;
    platform::AppleEvents* m_appleEvents;
    WorkQueue* m_queue;
};

} // namespace quillora
