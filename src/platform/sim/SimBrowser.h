#pragma once

#include "platform/sim/SimAppleEventTarget.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quillora::sim {

/// A scriptable browser of the simulated desktop, of either scripting family. It answers "getd",
/// "setd" and "clos" of the core suite on windows ("cwin") and tabs ("CrTb" or "bTab") by position,
/// by id and every element, and their properties: of a window "ID  ", "pbnd", "pidx", and "acTI"
/// and "mode" (Chromium) or "cTab" (Safari); of a tab "pnam", and "ID  ", "URL " and "ldng"
/// (Chromium) or "pURL", "pidx" and "wpid" (Safari). A read of a property of every element answers
/// a list, one value per element; a read of elements answers their specifiers (windows by id, tabs
/// by position). Writing "acTI" or "cTab" selects a tab, writing "pidx" of a window moves it in the
/// window order (1 is the front); "clos" of a tab removes it, and a window whose last tab closes
/// closes too. What cannot be found answers "errn" -1728, a value of the wrong kind -1700.
///
/// Browsers that answer oddly, for tests of what the program makes of outside input: a window or
/// tab can answer a property with a raw descriptor of the test's choosing (bounds as a QuickDraw
/// rectangle, an address that is null, a tab id that is no text), a property can fail on every
/// element (a browser version without "mode", "ldng" or "wpid"), and a test can change the browser
/// after each event it answered (a window the user closes while the program reads it).
///
/// A window shows its active tab's picture in captures, but a selection by "acTI" or "cTab" is
/// painted only `paintDelay` seconds later (until then the window shows what it showed before).
/// A hibernated Chromium tab starts loading when it is selected; "ldng" answers true until the
/// tab's `loadingUntil` passes. Time comes from the time source a test gives (else it stands
/// still at 0).
///
/// Events arrive on the sending thread while a test changes the browser from its own, so the
/// state sits behind a lock.
class SimBrowser final : public SimAppleEventTarget {
public:
    enum class Family { safari, chromium };

    struct Tab {
        QString id; ///< Chromium's tab id; a fresh one is given when empty
        QString name;
        std::optional<QString> url; ///< none: the browser answers "missing value"
        bool loading = false; ///< Chromium
        /// Chromium: while `loading`, the time at which the tab stops loading; none: never.
        std::optional<double> loadingUntil;
        /// Chromium: a hibernated tab loads for this many seconds from its selection on.
        std::optional<double> loadsWhenSelected;
        /// What the page looks like; null: the page `pagePicture` draws in `pageColour`, or without
        /// one stripes of greys made from the tab's name.
        QImage picture;
        /// The colour of the demo's page drawing, drawn at the size each capture asks for.
        std::optional<QColor> pageColour;
        int pageVariant = 0;
        std::optional<platform::ProcessID> contentProcessID; ///< Safari; none: "missing value"
        /// Playing sound: a Chromium tab's button says so (see `SimDesktop::showTabStrip`).
        bool playing = false;
        /// Answers to reads of these properties, in place of the tab's own values.
        QHash<quint32, platform::AppleEventDescriptor> replies;
        bool operator==(const Tab&) const = default;
    };

    struct Window {
        qint32 id = 0; ///< a fresh one is given when 0
        QRect bounds; ///< top-left screen coordinates
        QString mode = QStringLiteral("normal"); ///< Chromium: "normal", "incognito" or "app"
        QList<Tab> tabs;
        int activeTab = 1; ///< 1-based
        /// Answers to reads of these properties, in place of the window's own values.
        QHash<quint32, platform::AppleEventDescriptor> replies;
        bool operator==(const Window&) const = default;
    };

    SimBrowser(Family family, platform::ProcessID processID);

    Family family() const { return m_family; }
    platform::ProcessID processID() const { return m_processID; }

    /// Opens `window` behind the others; returns its id.
    qint32 addWindow(Window window);
    void closeWindow(qint32 id);
    /// The windows, front to back.
    QList<Window> windows() const;
    /// Changes the window `id` the way the user would in the browser (switching, moving or
    /// renaming tabs); false when there is no such window.
    bool updateWindow(qint32 id, const std::function<void(Window&)>& change);

    /// Seconds on the test's clock; the browser needs them for painting and loading.
    void setTimeSource(std::function<double()> now);
    /// Seconds from a selection until the window shows the new tab (0: at once).
    void setPaintDelay(double seconds);
    /// What the window `id` shows, at `size`; null when there is no such window or it has no
    /// tab to show.
    QImage windowPicture(qint32 id, const QSize& size) const;
    /// The picture of a tab at `size`, as its window shows it.
    static QImage tabPicture(const Tab& tab, const QSize& size);
    /// A page as a browser window shows it: a toolbar, a band in `colour` and blocks of "text",
    /// laid out after `variant`; drawn without fonts, so that it looks the same everywhere.
    static QImage pagePicture(const QColor& colour, const QSize& size, int variant);

    /// Every read of `property`, of any window or tab, answers "errn" `status` (noErr: answers
    /// again).
    void setReadError(quint32 property, platform::OSStatus status);
    /// Called on the sending thread after each event is answered, outside the browser's lock, so
    /// that it may change the browser.
    void setOnEventHandled(std::function<void(const platform::AppleEvents::Event&)> observer);
    /// The desktop's own observer (see `SimDesktop::openBrowserWindow`): called on the sending
    /// thread, outside the browser's lock, after an event selected or closed a tab or moved a
    /// window, so that the desktop's windows and tab strips follow. It is handed the names of the
    /// tabs the event closed, front window first and left to right (none for any other change).
    void setOnWindowsChanged(std::function<void(const QStringList& closedTabs)> observer);

    /// `bounds` as a QuickDraw rectangle ("qdrt": top, left, bottom, right as 16-bit numbers), the
    /// way some browsers answer "pbnd".
    static platform::AppleEventDescriptor quickDrawRectangle(const QRect& bounds);

    platform::AppleEvents::Event handle(const platform::AppleEvents::Event& event) override;

private:
    struct Ref;
    struct Resolved;

    /// A window's painting: the picture it showed when a tab was last selected, and when.
    struct Painting {
        double selectedAt = 0;
        QImage before;
    };

    double now() const;
    bool isLoading(const Tab& tab) const;
    QImage shownPicture(const Window& window, const QSize& size) const;
    /// Records a selection in `window` (before its active tab changes) and starts a hibernated
    /// tab loading.
    void select(Window& window, int index);
    quint32 tabClass() const;
    /// The reply to `event`; `changed` tells whether it changed the windows or their tabs, and
    /// `closedTabs` names the tabs it closed.
    platform::AppleEvents::Event answerEvent(const platform::AppleEvents::Event& event, bool& changed,
                                             QStringList& closedTabs);
    platform::OSStatus resolve(const platform::AppleEventDescriptor& object, Resolved& out) const;
    platform::OSStatus read(const Ref& ref, quint32 property, platform::AppleEventDescriptor& out) const;
    platform::AppleEventDescriptor specifierOf(const Ref& ref) const;
    platform::OSStatus getData(const platform::AppleEventDescriptor& object, platform::AppleEventDescriptor& out) const;
    platform::OSStatus setData(const platform::AppleEventDescriptor& object,
                               const platform::AppleEventDescriptor& value);
    /// Closes the tabs `object` names, adding their names to `closedTabs`; closes nothing when
    /// `object` names anything but tabs.
    platform::OSStatus close(const platform::AppleEventDescriptor& object, QStringList& closedTabs);

    const Family m_family;
    const platform::ProcessID m_processID;
    mutable QMutex m_mutex;
    QList<Window> m_windows;
    QHash<quint32, platform::OSStatus> m_readErrors;
    std::function<void(const platform::AppleEvents::Event&)> m_onEventHandled;
    std::function<void(const QStringList&)> m_onWindowsChanged;
    std::function<double()> m_now;
    double m_paintDelay = 0;
    QHash<qint32, Painting> m_paintings;
    qint32 m_nextWindowID = 1;
    int m_nextTabID = 1;
};

} // namespace quillora::sim
