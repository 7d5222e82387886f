#pragma once

#include "platform/Accessibility.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QRectF>
#include <QSizeF>
#include <QVariantMap>

#include <functional>
#include <map>
#include <optional>

namespace quillora::sim {

class SimChangeLog;
class SimPermissions;
class SimRecorder;
class SimWindowServer;
class SimWorkspace;

/// The Accessibility trees of the simulated applications: application elements with their
/// windows (roles, subroles, titles, documents, identifiers, frames, minimised, focused and main
/// windows), the elements inside a window (groups, tab buttons, web areas, read through
/// "AXChildren") and menu bars, tied to the simulated window server so that raising and minimising
/// show in the window list. An application can be made slow or unresponsive, its focus changes
/// slow, its elements stale; every call answers `APIDisabled` while Accessibility is not granted.
///
/// Records what the program did, one line per write or action: "ax-set window 101 AXMain true",
/// "ax-action window 101 AXRaise", "ax-action menu-item \"Inbox\" AXPress" (a window is named
/// by its window-server number, or by its title when it has none). Reads are not recorded. A
/// window raised, moved or resized is written to the change log. Thread-safe.
class SimAccessibility final : public platform::Accessibility {
public:
    using NodeID = quint64;

    /// One window as a scenario opens it.
    struct WindowSpec {
        std::optional<QString> title; ///< "AXTitle"; none: the attribute has no value
        std::optional<QString> role = QStringLiteral("AXWindow");
        std::optional<QString> subrole = QStringLiteral("AXStandardWindow");
        std::optional<QString> document;
        std::optional<QString> identifier;
        std::optional<QRectF> frame = QRectF(200, 150, 900, 600); ///< none: no position or size
        bool minimized = false;
        /// Whether the window server lists it too (with a number of its own).
        bool listed = true;
        std::optional<QString> listedName; ///< default: the title
        std::optional<QRectF> listedBounds; ///< default: the frame
        std::optional<bool> onscreen; ///< default: not minimised
        int layer = 0;
        /// On another desktop space: the window server lists it off screen and the
        /// application's "AXWindows" leaves it out, until it is raised or its menu entry is
        /// pressed, which brings it to this space.
        bool onAnotherSpace = false;
        /// Off: a fixed-size window; writes of "AXSize" fail and change nothing.
        bool resizable = true;
        /// Off: writes of "AXPosition" fail and change nothing.
        bool movable = true;
        /// Size writes below it are raised to it, as a window keeps its own minimum size.
        QSizeF minimumSize = QSizeF(1, 1);
    };
    struct OpenedWindow {
        NodeID element = 0;
        quint32 number = 0; ///< 0 when the window server does not list it
    };

    SimAccessibility(SimRecorder& recorder, SimChangeLog& changeLog, const SimPermissions& permissions,
                     const SimWorkspace& workspace, SimWindowServer& windowServer);
    ~SimAccessibility() override;

    platform::AccessibilityElement createApplication(platform::ProcessID pid) override;
    platform::AccessibilityElement createSystemWide() override;
    platform::AccessibilityError copyAttributeValue(const platform::AccessibilityElement& element,
                                                    const QString& attribute, QVariant* value) override;
    platform::AccessibilityError setAttributeValue(const platform::AccessibilityElement& element,
                                                   const QString& attribute, const QVariant& value) override;
    platform::AccessibilityError performAction(const platform::AccessibilityElement& element,
                                               const QString& action) override;
    platform::AccessibilityError setMessagingTimeout(const platform::AccessibilityElement& element,
                                                     float seconds) override;
    WindowNumberLookup lookUpWindowNumberFunction() override;
    platform::AccessibilityError createObserver(platform::ProcessID pid, ObserverCallback callback,
                                                ObserverRef* observer) override;
    platform::AccessibilityError addNotification(ObserverRef observer, const platform::AccessibilityElement& element,
                                                 const QString& notification, void* refcon) override;
    void addObserverToMainRunLoop(ObserverRef observer) override;
    void removeObserverFromMainRunLoop(ObserverRef observer) override;
    void releaseObserver(ObserverRef observer) override;

    // Scenario API: windows. A window opened first in an application without a focused window
    // becomes its focused and main window (unless minimised).
    OpenedWindow openWindow(platform::ProcessID pid, const WindowSpec& spec);
    void closeWindow(NodeID window);
    bool isOnAnotherSpace(NodeID window) const;
    /// The window lives on under a new element; handles to the old one go stale.
    NodeID renewElement(NodeID window);
    /// Applies at once (0: none).
    void setFocusedWindow(platform::ProcessID pid, NodeID window);
    void setMainWindow(platform::ProcessID pid, NodeID window);
    NodeID focusedWindow(platform::ProcessID pid);
    NodeID mainWindow(platform::ProcessID pid);
    /// The application's windows, front to back.
    QList<NodeID> windows(platform::ProcessID pid) const;
    bool isMinimized(NodeID window) const;
    void setMinimized(NodeID window, bool minimized);
    NodeID windowWithNumber(quint32 number) const;
    NodeID applicationNode(platform::ProcessID pid);
    platform::AccessibilityElement element(NodeID node) const;

    // Scenario API: the elements inside a window.
    struct ElementSpec {
        std::optional<QString> role; ///< "AXRole"; none: the attribute has no value
        std::optional<QString> subrole; ///< "AXSubrole", e.g. "AXTabButton"
        std::optional<QString> title; ///< "AXTitle"
        std::optional<QString> description; ///< "AXDescription"
        std::optional<QString> help; ///< "AXHelp"
    };
    /// Adds an element as the last child of `parent` (a window or another element) and returns
    /// it; 0 when the parent is unknown. A node's "AXChildren" can be replaced by any list with
    /// `setAttribute`, which is how a test builds a tree that loops back on itself.
    NodeID addElement(NodeID parent, const ElementSpec& spec);
    /// Removes an element (not a window) with everything inside it from its parent; handles to
    /// them go stale.
    void removeElement(NodeID element);

    // Scenario API: raw attributes, failures.
    /// Stores a raw value (any type) that reads return instead of the simulated one.
    void setAttribute(NodeID node, const QString& attribute, const QVariant& value);
    void removeAttribute(NodeID node, const QString& attribute);
    /// Titles `window` anew, and with it every menu item that brings it forward, as an
    /// application's Window menu follows its windows' titles.
    void retitleWindow(NodeID window, const QString& title);
    /// Reads of the attribute fail with `error`.
    void setAttributeError(NodeID node, const QString& attribute, platform::AccessibilityError error);
    /// The action fails with `error` and does nothing.
    void setActionError(NodeID node, const QString& action, platform::AccessibilityError error);
    /// Writes of "AXMain" and "AXFocused" to the window fail and change nothing.
    void setRefusesFocus(NodeID window, bool refuses);
    /// Writes of "AXSize" (not resizable) or "AXPosition" (not movable) fail and change nothing.
    void setResizable(NodeID window, bool resizable);
    void setMovable(NodeID window, bool movable);

    // Scenario API: observers. Recorded: "ax-observer-create 512", "ax-observer-add 512
    // AXWindowCreated" (also when the application rejects it), "ax-observer-release 512".
    /// The application sends `notification` ("AXFocusedWindowChanged", "AXMainWindowChanged",
    /// "AXWindowCreated", ...) to every observer that registered it on its application element
    /// and is attached to the main run loop, in the order they were made. Main thread; the
    /// callbacks run on the calling thread, outside the lock. Returns how many were called.
    int postNotification(platform::ProcessID pid, const QString& notification);
    /// Observer creation fails with `error` from now on (none: it succeeds again).
    void setObserverCreationFailure(std::optional<platform::AccessibilityError> error);
    /// The application rejects registrations of `notification` with `error` (none: accepts).
    void setNotificationRejected(platform::ProcessID pid, const QString& notification,
                                 std::optional<platform::AccessibilityError> error);
    /// Observers made and not released yet: of `pid`, or of every process for 0.
    int liveObserverCount(platform::ProcessID pid = 0) const;
    /// Observers made so far, released or not.
    int createdObserverCount() const;

    // Scenario API: the private window-number lookup.
    void setWindowNumberLookupAvailable(bool available);
    /// What the lookup answers for the window (none: its window-server number).
    void setReportedWindowNumber(NodeID window, std::optional<quint32> number);

    // Scenario API: menus. A top-level menu is a menu-bar item holding one menu.
    /// Adds a top-level menu titled `title` and returns its menu.
    NodeID addMenu(platform::ProcessID pid, const QString& title);
    /// Adds an item to a menu. Pressing it brings `targetWindow` forward, un-minimised and
    /// focused (as a Window-menu entry does), when one is given.
    NodeID addMenuItem(NodeID menu, const QString& title, std::optional<QString> identifier = std::nullopt,
                       std::optional<bool> enabled = true, NodeID targetWindow = 0);
    /// Adds a submenu to an item and returns it.
    NodeID addSubmenu(NodeID item);

    // Scenario API: responsiveness and time.
    /// Every call to the application takes this long to answer; longer than the messaging
    /// time-out, it gives up after the time-out with `CannotComplete`.
    void setResponseDelay(platform::ProcessID pid, double seconds);
    /// Every call to the application fails at once with `error` (none: answers again).
    void setFailure(platform::ProcessID pid, std::optional<platform::AccessibilityError> error);
    /// Focus and main-window changes take effect this long after they were asked for.
    void setFocusDelay(platform::ProcessID pid, double seconds);
    /// The clock for delayed focus changes (seconds); without one they apply at once.
    void setTimeSource(std::function<double()> now);
    /// Seconds the callers spent waiting for answers, summed over all calls.
    double blockedSeconds() const;
    void resetBlockedSeconds();
    /// The time-out that calls to the application wait at most.
    double messagingTimeout(platform::ProcessID pid) const;
    static constexpr double DefaultMessagingTimeout = 6.0;

private:
    enum class Kind { SystemWide, Application, Window, MenuBar, MenuBarItem, Menu, MenuItem, Element };
    struct Node {
        NodeID id = 0;
        platform::ProcessID pid = 0;
        Kind kind = Kind::Window;
        NodeID parent = 0;
        QList<NodeID> children;
        QVariantMap attributes;
        QHash<QString, platform::AccessibilityError> readErrors;
        QHash<QString, platform::AccessibilityError> actionErrors;
        quint32 windowNumber = 0;
        std::optional<quint32> reportedNumber;
        NodeID pressTarget = 0;
        bool refusesFocus = false;
        bool onAnotherSpace = false;
        bool resizable = true;
        bool movable = true;
        QSizeF minimumSize;
    };
    struct Observer {
        platform::ProcessID pid = 0;
        ObserverCallback callback = nullptr;
        QList<std::pair<QString, void*>> notifications; ///< registered on the application element
        bool attached = false;
    };
    struct PendingFocus {
        NodeID window = 0;
        bool focus = false;
        bool main = false;
        double due = 0;
    };
    struct App {
        NodeID node = 0;
        NodeID menuBar = 0;
        QList<NodeID> windows;
        NodeID focused = 0;
        NodeID main = 0;
        QList<PendingFocus> pending;
        double responseDelay = 0;
        std::optional<platform::AccessibilityError> failure;
        double focusDelay = 0;
        double timeout = 0; ///< 0: the system-wide one
    };

    App& appLocked(platform::ProcessID pid);
    Node* nodeFor(const platform::AccessibilityElement& element);
    platform::AccessibilityElement elementLocked(NodeID node) const;
    platform::AccessibilityError admitLocked(platform::ProcessID pid);
    double timeoutLocked(platform::ProcessID pid) const;
    double nowLocked() const;
    void settleLocked(App& app);
    void focusLocked(App& app, NodeID window, bool focus, bool main);
    void raiseLocked(App& app, Node& window);
    void bringToThisSpaceLocked(Node& window);
    void minimizeLocked(App& app, Node& window, bool minimized);
    void forgetWindowLocked(App& app, NodeID window);
    std::optional<QVariant> computedLocked(const Node& node, const QString& attribute);
    QString describeLocked(const Node& node) const;
    /// The window as the change log names it: its application and title.
    QString logNameLocked(const Node& window) const;
    QRectF frameLocked(const Node& window) const;
    NodeID addNodeLocked(platform::ProcessID pid, Kind kind, NodeID parent);

    SimRecorder& m_recorder;
    SimChangeLog& m_changeLog;
    const SimPermissions& m_permissions;
    const SimWorkspace& m_workspace;
    SimWindowServer& m_windowServer;
    mutable QMutex m_mutex;
    QHash<NodeID, Node> m_nodes;
    QHash<platform::ProcessID, App> m_apps;
    NodeID m_nextNode = 2;
    double m_systemTimeout = 0;
    double m_blocked = 0;
    bool m_lookupAvailable = true;
    std::function<double()> m_now;
    std::map<ObserverRef, Observer> m_observers; // ordered: notifications go out in creation order
    ObserverRef m_nextObserver = 1;
    std::optional<platform::AccessibilityError> m_observerCreationFailure;
    QHash<platform::ProcessID, QHash<QString, platform::AccessibilityError>> m_rejectedNotifications;
};

} // namespace quillora::sim
