/*
 * Simulates the system accessibility service for scenarios as a tree of nodes keyed by NodeID
 * (system-wide, applications, menu bars, menus, menu items, windows and plain elements), plus one
 * App record per process holding its front-to-back window list, focused and main window, queued
 * focus changes and the settings that make calls slow or fail. Interface calls take m_mutex, often
 * record the request in the recorder, pass through admitLocked, then read or change nodes and
 * mirror window changes into the window server and the change log. Scenario methods build and
 * change the same tree directly. The Locked helpers expect their caller to hold m_mutex;
 * postNotification alone runs callbacks with it released.
 */
#include "platform/sim/SimAccessibility.h"

#include "platform/sim/SimChangeLog.h"
#include "platform/sim/SimPermissions.h"
#include "platform/sim/SimRecorder.h"
#include "platform/sim/SimWindowServer.h"
#include "platform/sim/SimWorkspace.h"

#include <QPointF>
#include <QSizeF>

namespace quillora::sim {

using platform::AccessibilityElement;
using platform::AccessibilityError;
using platform::ProcessID;

namespace {

// Fixed id of the system-wide node: createSystemWide inserts it directly rather than through
// addNodeLocked, so it gets no pid, no parent and no App record.
constexpr SimAccessibility::NodeID SystemWideNode = 1;

/// A simulated element: the process and the node it names. Two references name the same
/// element when both agree, as two copies of a system element compare equal.
class SimElementReference final : public AccessibilityElement::Reference {
public:
    SimElementReference(ProcessID pid, SimAccessibility::NodeID node)
        : m_pid(pid),
          m_node(node)
    { }

    // A reference from any other implementation never matches, because the cast then yields null;
    // two sim references match when both pid and node agree.
    bool isSameElement(const Reference& other) const override
    {
        const auto* sim = dynamic_cast<const SimElementReference*>(&other);
        return sim && sim->m_pid == m_pid && sim->m_node == m_node;
    }
    ProcessID processID() const override { return m_pid; }
    SimAccessibility::NodeID node() const { return m_node; }

private:
    ProcessID m_pid;
    SimAccessibility::NodeID m_node;
};

// Formats a value for recorder lines: bools as "true"/"false", points as "x,y" (QPointF(10, 20.5)
// gives "10,20.5"), sizes as "WxH"; anything else uses QVariant::toString, which yields an empty
// string for types it cannot convert.
QString describeValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.typeId() == QMetaType::QPointF) {
        const QPointF p = value.toPointF();
        return QStringLiteral("%1,%2").arg(p.x()).arg(p.y());
    }
    if (value.typeId() == QMetaType::QSizeF) {
        const QSizeF s = value.toSizeF();
        return QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
    }
    return value.toString();
}

/// A text attribute a scenario gave, or none (the attribute then has no value).
void putText(QVariantMap& attributes, const char* name, const std::optional<QString>& value)
{
    // An absent value inserts nothing and leaves any earlier value of that attribute in place.
    if (value)
        attributes.insert(QLatin1String(name), *value);
}

// An empty string when the node has no AXRole.
QString roleOf(const QVariantMap& attributes)
{
    return attributes.value(QStringLiteral("AXRole")).toString();
}

} // namespace

SimAccessibility::SimAccessibility(SimRecorder& recorder, SimChangeLog& changeLog, const SimPermissions& permissions,
                                   const SimWorkspace& workspace, SimWindowServer& windowServer)
    : m_recorder(recorder),
      m_changeLog(changeLog),
      m_permissions(permissions),
      m_workspace(workspace),
      m_windowServer(windowServer)
{ }

SimAccessibility::~SimAccessibility() = default;

// ---- internals (m_mutex held) ----

SimAccessibility::NodeID SimAccessibility::addNodeLocked(ProcessID pid, Kind kind, NodeID parent)
{
    // Ids come from m_nextNode, which only grows, so a handle to a removed node never comes to
    // name a newer one.
    Node node;
    node.id = m_nextNode++;
    node.pid = pid;
    node.kind = kind;
    node.parent = parent;
    m_nodes.insert(node.id, node);
    // A parent of 0 or an unknown parent links the node into no children list, so no AXChildren
    // value lists it.
    if (parent != 0 && m_nodes.contains(parent))
        m_nodes[parent].children.append(node.id);
    return node.id;
}

SimAccessibility::App& SimAccessibility::appLocked(ProcessID pid)
{
    // An App record is created on first mention of any pid, whether or not that process is
    // running.
    auto it = m_apps.find(pid);
    if (it != m_apps.end())
        return *it;
    App app;
    app.node = addNodeLocked(pid, Kind::Application, 0);
    m_nodes[app.node].attributes.insert(QStringLiteral("AXRole"), QStringLiteral("AXApplication"));
    // The menu bar and the windows are reached through "AXMenuBar" and "AXWindows".
    app.menuBar = addNodeLocked(pid, Kind::MenuBar, 0);
    // The parent is set without adding the menu bar to the application's children, so AXChildren
    // of the application leaves it out.
    m_nodes[app.menuBar].parent = app.node;
    m_nodes[app.menuBar].attributes.insert(QStringLiteral("AXRole"), QStringLiteral("AXMenuBar"));
    return *m_apps.insert(pid, app);
}

// Yields null for a foreign reference, a node that has since been removed or renewed, or a node
// now owned by another pid; callers turn that into InvalidUIElement. The pointer is into m_nodes
// and holds only until m_nodes next gains or loses an entry.
SimAccessibility::Node* SimAccessibility::nodeFor(const AccessibilityElement& element)
{
    const auto* ref = dynamic_cast<const SimElementReference*>(element.reference());
    if (!ref)
        return nullptr;
    auto it = m_nodes.find(ref->node());
    if (it == m_nodes.end() || it->pid != ref->processID())
        return nullptr;
    return &*it;
}

// An unknown id gives a null element; otherwise the handle carries the node's own pid.
AccessibilityElement SimAccessibility::elementLocked(NodeID node) const
{
    auto it = m_nodes.find(node);
    if (it == m_nodes.end())
        return {};
    return AccessibilityElement(std::make_shared<SimElementReference>(it->pid, node));
}

// A value of 0 or below means unset: the application's own time-out wins, then the system-wide
// one, then DefaultMessagingTimeout. With the app at 0 and the system at 2, the result is 2;
// setting a time-out back to 0 restores the fallback.
double SimAccessibility::timeoutLocked(ProcessID pid) const
{
    auto it = m_apps.find(pid);
    if (it != m_apps.end() && it->timeout > 0)
        return it->timeout;
    return m_systemTimeout > 0 ? m_systemTimeout : DefaultMessagingTimeout;
}

// Checks run in a fixed order: trust, then a running and unterminated process, then an injected
// failure, then the response delay. The App record is only made once the process is known to run.
// Blocked time is simulated: with a delay of 3 and a time-out of 2, m_blocked grows by 2 and the
// call fails; with a delay of 1 it grows by 1 and succeeds.
AccessibilityError SimAccessibility::admitLocked(ProcessID pid)
{
    if (!m_permissions.isAccessibilityTrusted())
        return AccessibilityError::APIDisabled;
    const auto running = m_workspace.runningApplication(pid);
    if (!running || running->isTerminated)
        return AccessibilityError::CannotComplete;
    App& app = appLocked(pid);
    if (app.failure)
        return *app.failure;
    const double timeout = timeoutLocked(pid);
    if (app.responseDelay > timeout) {
        m_blocked += timeout;
        return AccessibilityError::CannotComplete;
    }
    m_blocked += app.responseDelay;
    return AccessibilityError::Success;
}

// Without a time source every call reads 0.
double SimAccessibility::nowLocked() const
{
    return m_now ? m_now() : 0.0;
}

// Applies queued focus changes in queue order; without a clock it applies them all. It stops at
// the first change not yet due, so one queued behind it waits even if its own time has come. A
// change for a removed or minimized window is dropped, not kept for later.
void SimAccessibility::settleLocked(App& app)
{
    if (app.pending.isEmpty())
        return;
    const double now = nowLocked();
    while (!app.pending.isEmpty() && (!m_now || app.pending.first().due <= now)) {
        const PendingFocus change = app.pending.takeFirst();
        auto it = m_nodes.find(change.window);
        if (it == m_nodes.end() || it->attributes.value(QStringLiteral("AXMinimized")).toBool())
            continue;
        if (change.focus)
            app.focused = change.window;
        if (change.main)
            app.main = change.window;
    }
}

void SimAccessibility::focusLocked(App& app, NodeID window, bool focus, bool main)
{
    if (app.focusDelay <= 0 || !m_now) {
        if (focus)
            app.focused = window;
        if (main)
            app.main = window;
        return;
    }
    app.pending.append(PendingFocus{window, focus, main, nowLocked() + app.focusDelay});
}

// The window server is told the window is onscreen again unless it is minimized; windows with
// number 0 have no entry there.
void SimAccessibility::bringToThisSpaceLocked(Node& window)
{
    if (!window.onAnotherSpace)
        return;
    window.onAnotherSpace = false;
    if (window.windowNumber != 0)
        m_windowServer.setOnscreen(window.windowNumber,
                                   !window.attributes.value(QStringLiteral("AXMinimized")).toBool());
}

// app.windows runs front to back. A raise is noted in the change log only when something moved:
// the window came from another space, was not already first, or the window server reports a
// change. bringToFront stands before the || so it runs even when changed is already true.
void SimAccessibility::raiseLocked(App& app, Node& window)
{
    const bool wasAway = window.onAnotherSpace;
    bringToThisSpaceLocked(window);
    bool changed = wasAway || app.windows.value(0) != window.id;
    app.windows.removeAll(window.id);
    app.windows.prepend(window.id);
    if (window.windowNumber != 0)
        changed = m_windowServer.bringToFront(window.windowNumber) || changed;
    if (changed)
        m_changeLog.note(QStringLiteral("Raised ") + logNameLocked(window));
}

// The attribute is written even when unchanged, but nothing else happens then, so the window
// server, focus and window order are only touched on a real change.
void SimAccessibility::minimizeLocked(App& app, Node& window, bool minimized)
{
    const bool was = window.attributes.value(QStringLiteral("AXMinimized")).toBool();
    window.attributes.insert(QStringLiteral("AXMinimized"), minimized);
    if (was == minimized)
        return;
    if (window.windowNumber != 0)
        m_windowServer.setOnscreen(window.windowNumber, !minimized);
    if (minimized) {
        // The window leaves the screen; the next window of the application takes over.
        NodeID next = 0;
        // The successor is the frontmost other window that is not minimized, or 0 when there is
        // none; focus and main move to it independently.
        for (NodeID w : app.windows)
            if (w != window.id && !m_nodes.value(w).attributes.value(QStringLiteral("AXMinimized")).toBool()) {
                next = w;
                break;
            }
        if (app.focused == window.id)
            app.focused = next;
        if (app.main == window.id)
            app.main = next;
    } else {
        // Unminimizing raises and focuses the window, which may be deferred by the focus delay.
        raiseLocked(app, window);
        focusLocked(app, window.id, true, true);
    }
}

// Unlike minimizing, closing leaves focus and main empty (0) rather than passing them to another
// window, and drops any queued change that names the window.
void SimAccessibility::forgetWindowLocked(App& app, NodeID window)
{
    app.windows.removeAll(window);
    if (app.focused == window)
        app.focused = 0;
    if (app.main == window)
        app.main = 0;
    app.pending.removeIf([window](const PendingFocus& p) { return p.window == window; });
}

// Values derived on each read; copyAttributeValue asks here only when the node has no stored value
// of that name, and nullopt becomes NoValue. Not const because appLocked and settleLocked can
// change state.
std::optional<QVariant> SimAccessibility::computedLocked(const Node& node, const QString& attribute)
{
    // Built from the children list, so an application's menu bar and windows, which are not linked
    // as children, do not appear.
    if (attribute == QLatin1String("AXChildren")) {
        QVariantList children;
        for (NodeID child : node.children)
            children.append(QVariant::fromValue(elementLocked(child)));
        return QVariant(children);
    }
    switch (node.kind) {
    case Kind::SystemWide:
        if (attribute == QLatin1String("AXFocusedApplication")) {
            const auto front = m_workspace.frontmostApplication();
            if (!front)
                return std::nullopt;
            return QVariant::fromValue(elementLocked(appLocked(front->processID).node));
        }
        return std::nullopt;
    case Kind::Application: {
        App& app = appLocked(node.pid);
        // Settling first makes delayed focus changes that are due visible to this read.
        settleLocked(app);
        if (attribute == QLatin1String("AXWindows")) {
            QVariantList windows;
            for (NodeID w : app.windows)
                if (!m_nodes.value(w).onAnotherSpace)
                    windows.append(QVariant::fromValue(elementLocked(w)));
            return QVariant(windows);
        }
        if (attribute == QLatin1String("AXFocusedWindow"))
            return app.focused ? std::optional<QVariant>(QVariant::fromValue(elementLocked(app.focused)))
                               : std::nullopt;
        if (attribute == QLatin1String("AXMainWindow"))
            return app.main ? std::optional<QVariant>(QVariant::fromValue(elementLocked(app.main))) : std::nullopt;
        if (attribute == QLatin1String("AXMenuBar"))
            return QVariant::fromValue(elementLocked(app.menuBar));
        if (attribute == QLatin1String("AXHidden")) {
            const auto running = m_workspace.runningApplication(node.pid);
            // False when the process is not running.
            return running && running->isHidden;
        }
        if (attribute == QLatin1String("AXTitle")) {
            const auto running = m_workspace.runningApplication(node.pid);
            // An empty title when the process is not running.
            return running ? running->localizedName : QString();
        }
        if (attribute == QLatin1String("AXFrontmost")) {
            const auto front = m_workspace.frontmostApplication();
            return front && front->processID == node.pid;
        }
        return std::nullopt;
    }
    case Kind::Window: {
        App& app = appLocked(node.pid);
        settleLocked(app);
        if (attribute == QLatin1String("AXMain"))
            return app.main == node.id;
        if (attribute == QLatin1String("AXFocused"))
            return app.focused == node.id;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Names the application by its pid number when the process is not running.
QString SimAccessibility::logNameLocked(const Node& window) const
{
    const auto running = m_workspace.runningApplication(window.pid);
    return SimChangeLog::windowName(running ? running->localizedName : QString::number(window.pid),
                                    window.attributes.value(QStringLiteral("AXTitle")).toString());
}

// An unset position or size reads as the default-constructed QPointF or QSizeF.
QRectF SimAccessibility::frameLocked(const Node& window) const
{
    return QRectF(window.attributes.value(QStringLiteral("AXPosition")).toPointF(),
                  window.attributes.value(QStringLiteral("AXSize")).toSizeF());
}

// Text for recorder lines: a listed window by its number ("window 42"), an unlisted one by title,
// other elements by role and title, such as "AXButton \"OK\"".
QString SimAccessibility::describeLocked(const Node& node) const
{
    switch (node.kind) {
    case Kind::Window:
        if (node.windowNumber != 0)
            return QStringLiteral("window %1").arg(node.windowNumber);
        return QStringLiteral("window \"%1\"").arg(node.attributes.value(QStringLiteral("AXTitle")).toString());
    case Kind::MenuItem:
        return QStringLiteral("menu-item \"%1\"").arg(node.attributes.value(QStringLiteral("AXTitle")).toString());
    case Kind::Application:
        return QStringLiteral("app %1").arg(node.pid);
    case Kind::SystemWide:
        return QStringLiteral("system-wide");
    default:
        return QStringLiteral("%1 \"%2\"")
            .arg(roleOf(node.attributes), node.attributes.value(QStringLiteral("AXTitle")).toString());
    }
}

// ---- the interface ----

AccessibilityElement SimAccessibility::createApplication(ProcessID pid)
{
    // No trust or admission check: a handle can be made for any pid, running or not.
    QMutexLocker lock(&m_mutex);
    return elementLocked(appLocked(pid).node);
}

AccessibilityElement SimAccessibility::createSystemWide()
{
    QMutexLocker lock(&m_mutex);
    // Created lazily on first request and reused afterwards.
    if (!m_nodes.contains(SystemWideNode)) {
        Node node;
        node.id = SystemWideNode;
        node.kind = Kind::SystemWide;
        node.attributes.insert(QStringLiteral("AXRole"), QStringLiteral("AXSystemWide"));
        m_nodes.insert(SystemWideNode, node);
    }
    return elementLocked(SystemWideNode);
}

AccessibilityError SimAccessibility::copyAttributeValue(const AccessibilityElement& element, const QString& attribute,
                                                        QVariant* value)
{
    QMutexLocker lock(&m_mutex);
    if (element.isNull())
        return AccessibilityError::IllegalArgument;
    // A handle with pid 0 (the system-wide one) only needs trust; any other pid goes through full
    // admission, which may add blocked time even if the handle then turns out stale.
    if (element.processID() != 0) {
        if (const AccessibilityError admitted = admitLocked(element.processID());
            admitted != AccessibilityError::Success)
            return admitted;
    } else if (!m_permissions.isAccessibilityTrusted()) {
        return AccessibilityError::APIDisabled;
    }
    Node* node = nodeFor(element);
    if (!node)
        return AccessibilityError::InvalidUIElement;
    // An injected read error wins over both stored and computed values.
    if (auto error = node->readErrors.find(attribute); error != node->readErrors.end())
        return *error;
    // Stored values shadow computed ones, so a scenario that stores AXWindows hides the derived
    // list. A null value pointer only tests for presence.
    if (auto stored = node->attributes.find(attribute); stored != node->attributes.end()) {
        if (value)
            *value = *stored;
        return AccessibilityError::Success;
    }
    const NodeID id = node->id;
    const std::optional<QVariant> computed = computedLocked(m_nodes[id], attribute);
    if (!computed)
        return AccessibilityError::NoValue;
    if (value)
        *value = *computed;
    return AccessibilityError::Success;
}

AccessibilityError SimAccessibility::setAttributeValue(const AccessibilityElement& element, const QString& attribute,
                                                       const QVariant& value)
{
    QMutexLocker lock(&m_mutex);
    if (element.isNull())
        return AccessibilityError::IllegalArgument;
    const Node* known = nodeFor(element);
    // Recorded before admission, so refused and stale calls appear in the record too, the latter
    // as "stale-element".
    m_recorder.record(
        QStringLiteral("ax-set %1 %2 %3")
            .arg(known ? describeLocked(*known) : QStringLiteral("stale-element"), attribute, describeValue(value)));
    if (const AccessibilityError admitted = admitLocked(element.processID()); admitted != AccessibilityError::Success)
        return admitted;
    Node* node = nodeFor(element);
    if (!node)
        return AccessibilityError::InvalidUIElement;
    // Only windows accept writes here; every other kind answers AttributeUnsupported.
    if (node->kind != Kind::Window)
        return AccessibilityError::AttributeUnsupported;
    App& app = appLocked(node->pid);
    // Due focus changes are applied before this write so it works on the current state.
    settleLocked(app);
    if (attribute == QLatin1String("AXMinimized")) {
        if (value.typeId() != QMetaType::Bool)
            return AccessibilityError::IllegalArgument;
        minimizeLocked(app, *node, value.toBool());
        return AccessibilityError::Success;
    }
    if (attribute == QLatin1String("AXMain") || attribute == QLatin1String("AXFocused")) {
        if (value.typeId() != QMetaType::Bool)
            return AccessibilityError::IllegalArgument;
        if (node->refusesFocus)
            return AccessibilityError::Failure;
        // Only a visible window can become main or focused; asking for it to stop being so is
        // accepted and ignored, as the system does.
        if (value.toBool() && !node->attributes.value(QStringLiteral("AXMinimized")).toBool()) {
            const bool main = attribute == QLatin1String("AXMain");
            // AXMain changes only the main window and AXFocused only the focused one.
            focusLocked(app, node->id, !main, main);
        }
        return AccessibilityError::Success;
    }
    if (attribute == QLatin1String("AXPosition") || attribute == QLatin1String("AXSize")) {
        const bool position = attribute == QLatin1String("AXPosition");
        if (value.typeId() != (position ? QMetaType::QPointF : QMetaType::QSizeF))
            return AccessibilityError::IllegalArgument;
        if (!(position ? node->movable : node->resizable))
            return AccessibilityError::AttributeUnsupported;
        const QRectF before = frameLocked(*node);
        if (position) {
            const QPointF origin = value.toPointF();
            if (!qIsFinite(origin.x()) || !qIsFinite(origin.y()))
                return AccessibilityError::IllegalArgument;
            node->attributes.insert(attribute, origin);
        } else {
            const QSizeF size = value.toSizeF();
            if (!qIsFinite(size.width()) || !qIsFinite(size.height()))
                return AccessibilityError::IllegalArgument;
            // A window never becomes smaller than it allows.
            node->attributes.insert(attribute, size.expandedTo(node->minimumSize));
        }
        const QRectF after = frameLocked(*node);
        if (node->windowNumber != 0)
            m_windowServer.setBounds(node->windowNumber, after);
        // The change log gets every accepted frame change, listed window or not.
        m_changeLog.noteFrame(node->id, logNameLocked(*node), before, after);
        return AccessibilityError::Success;
    }
    return AccessibilityError::AttributeUnsupported;
}

AccessibilityError SimAccessibility::performAction(const AccessibilityElement& element, const QString& action)
{
    QMutexLocker lock(&m_mutex);
    if (element.isNull())
        return AccessibilityError::IllegalArgument;
    const Node* known = nodeFor(element);
    // Recorded before admission, as in setAttributeValue.
    m_recorder.record(QStringLiteral("ax-action %1 %2")
                          .arg(known ? describeLocked(*known) : QStringLiteral("stale-element"), action));
    if (const AccessibilityError admitted = admitLocked(element.processID()); admitted != AccessibilityError::Success)
        return admitted;
    Node* node = nodeFor(element);
    if (!node)
        return AccessibilityError::InvalidUIElement;
    // An injected action error is returned after admission but before the kind or action is looked
    // at.
    if (auto error = node->actionErrors.find(action); error != node->actionErrors.end())
        return *error;
    App& app = appLocked(node->pid);
    settleLocked(app);
    if (node->kind == Kind::Window && action == QLatin1String("AXRaise")) {
        // Raising a minimized window succeeds without doing anything.
        if (!node->attributes.value(QStringLiteral("AXMinimized")).toBool()) {
            raiseLocked(app, *node);
            focusLocked(app, node->id, true, true);
        }
        return AccessibilityError::Success;
    }
    if (node->kind == Kind::MenuItem && action == QLatin1String("AXPress")) {
        // A menu item with no AXEnabled attribute counts as enabled.
        if (!node->attributes.value(QStringLiteral("AXEnabled"), true).toBool())
            return AccessibilityError::CannotComplete;
        // A press target of 0 or a removed window makes the press succeed with no effect.
        if (node->pressTarget != 0 && m_nodes.contains(node->pressTarget)) {
            Node& target = m_nodes[node->pressTarget];
            // A minimized target is already raised and focused by minimizeLocked; the following
            // calls cover one that was visible. A second raise of a window already in front adds a
            // change-log line only if the window server reports a change.
            minimizeLocked(app, target, false);
            raiseLocked(app, target);
            focusLocked(app, target.id, true, true);
        }
        return AccessibilityError::Success;
    }
    return AccessibilityError::ActionUnsupported;
}

AccessibilityError SimAccessibility::setMessagingTimeout(const AccessibilityElement& element, float seconds)
{
    QMutexLocker lock(&m_mutex);
    // No admission here; 0 is accepted and returns the time-out to its fallback.
    if (element.isNull() || seconds < 0)
        return AccessibilityError::IllegalArgument;
    Node* node = nodeFor(element);
    if (!node)
        return AccessibilityError::InvalidUIElement;
    // One time-out per application here; the system keeps one per element reference.
    if (node->kind == Kind::SystemWide)
        m_systemTimeout = seconds;
    else
        appLocked(node->pid).timeout = seconds;
    return AccessibilityError::Success;
}

platform::Accessibility::WindowNumberLookup SimAccessibility::lookUpWindowNumberFunction()
{
    QMutexLocker lock(&m_mutex);
    // An empty function stands for the lookup being unavailable.
    if (!m_lookupAvailable)
        return {};
    // The function captures this and takes the lock when called, so it must not outlive this
    // object; once handed out it keeps working even if lookup is later switched off.
    return [this](const AccessibilityElement& window, quint32* number) {
        QMutexLocker lock(&m_mutex);
        if (window.isNull() || !number)
            return AccessibilityError::IllegalArgument;
        if (const AccessibilityError admitted = admitLocked(window.processID());
            admitted != AccessibilityError::Success)
            return admitted;
        Node* node = nodeFor(window);
        if (!node)
            return AccessibilityError::InvalidUIElement;
        if (node->kind != Kind::Window)
            return AccessibilityError::IllegalArgument;
        // A reported number, even 0, overrides the real one; a window with neither fails.
        if (!node->reportedNumber && node->windowNumber == 0)
            return AccessibilityError::Failure;
        *number = node->reportedNumber.value_or(node->windowNumber);
        return AccessibilityError::Success;
    };
}

// ---- scenario API ----

AccessibilityError SimAccessibility::createObserver(ProcessID pid, ObserverCallback callback, ObserverRef* observer)
{
    QMutexLocker lock(&m_mutex);
    // Recorded before the arguments are checked, so invalid requests appear in the record.
    m_recorder.record(QStringLiteral("ax-observer-create %1").arg(pid));
    if (pid <= 0 || !callback || !observer)
        return AccessibilityError::IllegalArgument;
    if (m_observerCreationFailure)
        return *m_observerCreationFailure;
    // Only a success takes a ref, so refs are never reused; a new observer starts detached from
    // the run loop.
    const ObserverRef ref = m_nextObserver++;
    m_observers.emplace(ref, Observer{pid, callback, {}, false});
    *observer = ref;
    return AccessibilityError::Success;
}

AccessibilityError SimAccessibility::addNotification(ObserverRef observer, const AccessibilityElement& element,
                                                     const QString& notification, void* refcon)
{
    QMutexLocker lock(&m_mutex);
    // An unknown observer is refused before anything is recorded.
    const auto it = m_observers.find(observer);
    if (it == m_observers.end())
        return AccessibilityError::IllegalArgument;
    Observer& entry = it->second;
    m_recorder.record(QStringLiteral("ax-observer-add %1 ").arg(entry.pid) + notification);
    const Node* node = nodeFor(element);
    // The element must belong to the observer's process.
    if (!node || node->pid != entry.pid)
        return AccessibilityError::IllegalArgument;
    if (const AccessibilityError admitted = admitLocked(entry.pid); admitted != AccessibilityError::Success)
        return admitted;
    if (node->kind != Kind::Application)
        return AccessibilityError::NotificationUnsupported; // the sim sends only application-wide ones
    if (const auto rejected = m_rejectedNotifications.value(entry.pid).constFind(notification);
        rejected != m_rejectedNotifications.value(entry.pid).cend())
        return *rejected;
    // The same notification added twice is stored twice and then delivered twice per post.
    entry.notifications.append({notification, refcon});
    return AccessibilityError::Success;
}

void SimAccessibility::addObserverToMainRunLoop(ObserverRef observer)
{
    QMutexLocker lock(&m_mutex);
    // An unknown ref is ignored; only attached observers are delivered to.
    if (const auto it = m_observers.find(observer); it != m_observers.end())
        it->second.attached = true;
}

void SimAccessibility::removeObserverFromMainRunLoop(ObserverRef observer)
{
    QMutexLocker lock(&m_mutex);
    // A detached observer stays registered and counted, but hears nothing.
    if (const auto it = m_observers.find(observer); it != m_observers.end())
        it->second.attached = false;
}

void SimAccessibility::releaseObserver(ObserverRef observer)
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_observers.find(observer);
    // An unknown or already released ref is ignored and not recorded.
    if (it == m_observers.end())
        return;
    m_recorder.record(QStringLiteral("ax-observer-release %1").arg(it->second.pid));
    m_observers.erase(it);
}

// Collects matching deliveries under the lock, then runs each callback with the lock released so a
// callback may call back into this object. Observers added or notifications registered during
// delivery do not hear this post. Returns how many callbacks actually ran, and creates the App
// record even when nobody listens.
int SimAccessibility::postNotification(ProcessID pid, const QString& notification)
{
    // Holds the callback and refcon by value so a delivery can still run after the lock is
    // released.
    struct Delivery {
        ObserverRef observer;
        ObserverCallback callback;
        void* refcon;
    };
    QList<Delivery> deliveries;
    AccessibilityElement application;
    {
        QMutexLocker lock(&m_mutex);
        application = elementLocked(appLocked(pid).node);
        for (const auto& [ref, observer] : m_observers) {
            if (observer.pid != pid || !observer.attached)
                continue;
            for (const auto& [name, refcon] : observer.notifications)
                if (name == notification)
                    deliveries.append({ref, observer.callback, refcon});
        }
    }
    // A callback may release observers; one released by an earlier callback hears nothing more.
    int delivered = 0;
    for (const Delivery& delivery : std::as_const(deliveries)) {
        {
            QMutexLocker lock(&m_mutex);
            const auto it = m_observers.find(delivery.observer);
            // Checked again right before each call, so an observer released or detached by an
            // earlier callback is skipped.
            if (it == m_observers.end() || !it->second.attached)
                continue;
        }
        delivery.callback(delivery.observer, application, notification, delivery.refcon);
        ++delivered;
    }
    return delivered;
}

// Every later createObserver returns this error until nullopt clears it.
void SimAccessibility::setObserverCreationFailure(std::optional<AccessibilityError> error)
{
    QMutexLocker lock(&m_mutex);
    m_observerCreationFailure = error;
}

// Per process and per notification name; nullopt removes the rejection.
void SimAccessibility::setNotificationRejected(ProcessID pid, const QString& notification,
                                               std::optional<AccessibilityError> error)
{
    QMutexLocker lock(&m_mutex);
    if (error)
        m_rejectedNotifications[pid].insert(notification, *error);
    else
        m_rejectedNotifications[pid].remove(notification);
}

// A pid of 0 counts all processes; attached and detached observers both count.
int SimAccessibility::liveObserverCount(ProcessID pid) const
{
    QMutexLocker lock(&m_mutex);
    int count = 0;
    for (const auto& [ref, observer] : m_observers)
        if (pid == 0 || observer.pid == pid)
            ++count;
    return count;
}

// Counts successful creations, released ones included, from the ref counter.
int SimAccessibility::createdObserverCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_nextObserver - 1);
}

SimAccessibility::OpenedWindow SimAccessibility::openWindow(ProcessID pid, const WindowSpec& spec)
{
    QMutexLocker lock(&m_mutex);
    App& app = appLocked(pid);
    // Linked to the application only through its parent field, not the children list, so it is
    // reached through AXWindows rather than AXChildren.
    const NodeID id = addNodeLocked(pid, Kind::Window, 0);
    m_nodes[id].parent = app.node;
    Node& node = m_nodes[id];
    const auto put = [&node](const char* name, const std::optional<QString>& value) {
        putText(node.attributes, name, value);
    };
    put("AXRole", spec.role);
    put("AXSubrole", spec.subrole);
    put("AXTitle", spec.title);
    put("AXDocument", spec.document);
    put("AXIdentifier", spec.identifier);
    if (spec.frame) {
        node.attributes.insert(QStringLiteral("AXPosition"), spec.frame->topLeft());
        node.attributes.insert(QStringLiteral("AXSize"), spec.frame->size());
    }
    // AXMinimized is always stored, while text attributes missing from the spec stay absent.
    node.attributes.insert(QStringLiteral("AXMinimized"), spec.minimized);
    if (spec.listed) {
        SimWindowServer::Window window;
        window.ownerPID = pid;
        if (const auto running = m_workspace.runningApplication(pid))
            window.ownerName = running->localizedName;
        window.layer = spec.layer;
        // Bounds prefer listedBounds, then the frame, then an empty rectangle; the name prefers
        // listedName over the title.
        window.bounds = spec.listedBounds.value_or(spec.frame.value_or(QRectF()));
        window.name = spec.listedName ? spec.listedName : spec.title;
        // A window on another space is offscreen whatever the spec says; otherwise onscreen
        // defaults to not minimized.
        window.isOnscreen = spec.onAnotherSpace ? false : spec.onscreen.value_or(!spec.minimized);
        node.windowNumber = m_windowServer.addWindow(window);
    }
    node.onAnotherSpace = spec.onAnotherSpace;
    node.resizable = spec.resizable;
    node.movable = spec.movable;
    node.minimumSize = spec.minimumSize;
    // A new window goes to the back of the front-to-back list.
    app.windows.append(id);
    // Only the first visible window on this space takes focus, and it also becomes main even if a
    // main window was already set; a later window takes neither.
    if (app.focused == 0 && !spec.minimized && !spec.onAnotherSpace) {
        app.focused = id;
        app.main = id;
    }
    return OpenedWindow{id, node.windowNumber};
}

void SimAccessibility::closeWindow(NodeID window)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_nodes.find(window);
    if (it == m_nodes.end() || it->kind != Kind::Window)
        return;
    if (it->windowNumber != 0)
        m_windowServer.removeWindow(it->windowNumber);
    // Focus and main become 0 rather than passing to another window.
    forgetWindowLocked(appLocked(it->pid), window);
    // The elements inside go with the window: handles to them go stale.
    QList<NodeID> gone{window};
    // Walks the tree breadth first over a growing list; only Element descendants go, so menus or
    // other kinds below the window stay, while handles to removed nodes go stale.
    for (qsizetype i = 0; i < gone.size(); ++i)
        if (auto node = m_nodes.constFind(gone[i]); node != m_nodes.constEnd())
            for (NodeID child : node->children)
                if (m_nodes.value(child).kind == Kind::Element && !gone.contains(child))
                    gone.append(child);
    for (NodeID node : gone)
        m_nodes.remove(node);
}

// Moves a node to a fresh id so handles to the old id go stale while the node itself, including
// its window-server number, stays. Every reference held by the application, queued changes, menu
// press targets and children lists is rewritten. Returns 0 for an unknown id.
SimAccessibility::NodeID SimAccessibility::renewElement(NodeID window)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_nodes.find(window);
    if (it == m_nodes.end())
        return 0;
    Node node = *it;
    m_nodes.erase(it);
    node.id = m_nextNode++;
    m_nodes.insert(node.id, node);
    App& app = appLocked(node.pid);
    for (NodeID& w : app.windows)
        if (w == window)
            w = node.id;
    if (app.focused == window)
        app.focused = node.id;
    if (app.main == window)
        app.main = node.id;
    for (PendingFocus& p : app.pending)
        if (p.window == window)
            p.window = node.id;
    for (Node& other : m_nodes) {
        if (other.pressTarget == window)
            other.pressTarget = node.id;
        for (NodeID& child : other.children)
            if (child == window)
                child = node.id;
    }
    return node.id;
}

void SimAccessibility::setFocusedWindow(ProcessID pid, NodeID window)
{
    QMutexLocker lock(&m_mutex);
    App& app = appLocked(pid);
    // Clearing the queue drops queued main changes as well as focus ones; the id is taken as
    // given, without checking it names a window.
    app.pending.clear();
    app.focused = window;
}

void SimAccessibility::setMainWindow(ProcessID pid, NodeID window)
{
    QMutexLocker lock(&m_mutex);
    App& app = appLocked(pid);
    // Like setFocusedWindow, drops all queued changes before setting main directly.
    app.pending.clear();
    app.main = window;
}

SimAccessibility::NodeID SimAccessibility::focusedWindow(ProcessID pid)
{
    QMutexLocker lock(&m_mutex);
    App& app = appLocked(pid);
    // Due delayed changes are applied before answering, as an AX read would see them.
    settleLocked(app);
    return app.focused;
}

SimAccessibility::NodeID SimAccessibility::mainWindow(ProcessID pid)
{
    QMutexLocker lock(&m_mutex);
    App& app = appLocked(pid);
    settleLocked(app);
    return app.main;
}

// Const and creates no App record; unlike AXWindows it includes minimized windows and those on
// another space, front to back.
QList<SimAccessibility::NodeID> SimAccessibility::windows(ProcessID pid) const
{
    QMutexLocker lock(&m_mutex);
    auto it = m_apps.find(pid);
    return it == m_apps.end() ? QList<NodeID>() : it->windows;
}

bool SimAccessibility::isOnAnotherSpace(NodeID window) const
{
    QMutexLocker lock(&m_mutex);
    return m_nodes.value(window).onAnotherSpace;
}

bool SimAccessibility::isMinimized(NodeID window) const
{
    QMutexLocker lock(&m_mutex);
    // An unknown id reads as not minimized.
    return m_nodes.value(window).attributes.value(QStringLiteral("AXMinimized")).toBool();
}

void SimAccessibility::setMinimized(NodeID window, bool minimized)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_nodes.find(window);
    if (it == m_nodes.end() || it->kind != Kind::Window)
        return;
    // The same path as an AX write of AXMinimized, but with no recording, admission or settling.
    minimizeLocked(appLocked(it->pid), *it, minimized);
}

SimAccessibility::NodeID SimAccessibility::windowWithNumber(quint32 number) const
{
    QMutexLocker lock(&m_mutex);
    // Linear scan; 0 never matches, as it marks an unlisted window.
    for (const Node& node : m_nodes)
        if (node.kind == Kind::Window && node.windowNumber == number && number != 0)
            return node.id;
    return 0;
}

SimAccessibility::NodeID SimAccessibility::applicationNode(ProcessID pid)
{
    QMutexLocker lock(&m_mutex);
    // Creates the App record and its nodes if the pid has none yet.
    return appLocked(pid).node;
}

AccessibilityElement SimAccessibility::element(NodeID node) const
{
    QMutexLocker lock(&m_mutex);
    return elementLocked(node);
}

SimAccessibility::NodeID SimAccessibility::addElement(NodeID parent, const ElementSpec& spec)
{
    QMutexLocker lock(&m_mutex);
    if (!m_nodes.contains(parent))
        return 0;
    // The element inherits its parent's pid and is linked into its children, so it shows in the
    // parent's AXChildren.
    const NodeID id = addNodeLocked(m_nodes[parent].pid, Kind::Element, parent);
    const std::pair<const char*, const std::optional<QString>*> texts[] = {
        {"AXRole", &spec.role},   {"AXSubrole", &spec.subrole},
        {"AXTitle", &spec.title}, {"AXDescription", &spec.description},
        {"AXHelp", &spec.help},
    };
    for (const auto& [name, value] : texts)
        putText(m_nodes[id].attributes, name, *value);
    return id;
}

void SimAccessibility::removeElement(NodeID element)
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_nodes.constFind(element);
    // Only plain elements can be removed this way; windows go through closeWindow.
    if (it == m_nodes.cend() || it->kind != Kind::Element)
        return;
    // Unlinking from the parent keeps AXChildren free of a stale handle.
    if (auto parent = m_nodes.find(it->parent); parent != m_nodes.end())
        parent->children.removeAll(element);
    QList<NodeID> gone{element};
    for (qsizetype i = 0; i < gone.size(); ++i) {
        const auto node = m_nodes.constFind(gone[i]);
        if (node == m_nodes.cend())
            continue;
        for (NodeID child : node->children)
            if (m_nodes.value(child).kind == Kind::Element)
                gone.append(child);
    }
    for (NodeID node : gone)
        m_nodes.remove(node);
}

// A stored value shadows any computed one of that name. Writing AXMinimized here only changes the
// attribute and does not touch the window server or focus as setMinimized does.
void SimAccessibility::setAttribute(NodeID node, const QString& attribute, const QVariant& value)
{
    QMutexLocker lock(&m_mutex);
    if (m_nodes.contains(node))
        m_nodes[node].attributes.insert(attribute, value);
}

void SimAccessibility::removeAttribute(NodeID node, const QString& attribute)
{
    QMutexLocker lock(&m_mutex);
    // After removal, reads fall back to the computed value, or NoValue.
    if (m_nodes.contains(node))
        m_nodes[node].attributes.remove(attribute);
}

void SimAccessibility::retitleWindow(NodeID window, const QString& title)
{
    QMutexLocker lock(&m_mutex);
    if (!m_nodes.contains(window))
        return;
    for (auto it = m_nodes.begin(); it != m_nodes.end(); ++it) {
        // Menu items that press to this window are renamed with it, so a window menu stays in
        // step; the name listed in the window server is left as it was.
        if (it.key() == window || (it->kind == Kind::MenuItem && it->pressTarget == window))
            it->attributes.insert(QStringLiteral("AXTitle"), title);
    }
}

void SimAccessibility::setAttributeError(NodeID node, const QString& attribute, AccessibilityError error)
{
    QMutexLocker lock(&m_mutex);
    // Returned for every later read of that attribute on that node, ahead of stored and computed
    // values.
    if (m_nodes.contains(node))
        m_nodes[node].readErrors.insert(attribute, error);
}

void SimAccessibility::setActionError(NodeID node, const QString& action, AccessibilityError error)
{
    QMutexLocker lock(&m_mutex);
    // Checked after admission and before the action is dispatched.
    if (m_nodes.contains(node))
        m_nodes[node].actionErrors.insert(action, error);
}

void SimAccessibility::setRefusesFocus(NodeID window, bool refuses)
{
    QMutexLocker lock(&m_mutex);
    // Only refuses AX writes of AXMain and AXFocused; raising and menu presses still focus the
    // window.
    if (m_nodes.contains(window))
        m_nodes[window].refusesFocus = refuses;
}

void SimAccessibility::setResizable(NodeID window, bool resizable)
{
    QMutexLocker lock(&m_mutex);
    // Gates only AX writes of AXSize; setAttribute ignores it.
    if (m_nodes.contains(window))
        m_nodes[window].resizable = resizable;
}

void SimAccessibility::setMovable(NodeID window, bool movable)
{
    QMutexLocker lock(&m_mutex);
    // Gates only AX writes of AXPosition; setAttribute ignores it.
    if (m_nodes.contains(window))
        m_nodes[window].movable = movable;
}

void SimAccessibility::setWindowNumberLookupAvailable(bool available)
{
    QMutexLocker lock(&m_mutex);
    // Only affects later calls to lookUpWindowNumberFunction.
    m_lookupAvailable = available;
}

void SimAccessibility::setReportedWindowNumber(NodeID window, std::optional<quint32> number)
{
    QMutexLocker lock(&m_mutex);
    // nullopt returns the lookup to the window's real number.
    if (m_nodes.contains(window))
        m_nodes[window].reportedNumber = number;
}

SimAccessibility::NodeID SimAccessibility::addMenu(ProcessID pid, const QString& title)
{
    QMutexLocker lock(&m_mutex);
    App& app = appLocked(pid);
    // The bar item is a child of the menu bar and the menu a child of the item, so AXChildren
    // leads from the bar through the item to the menu and its items.
    const NodeID barItem = addNodeLocked(pid, Kind::MenuBarItem, app.menuBar);
    m_nodes[barItem].attributes.insert(QStringLiteral("AXRole"), QStringLiteral("AXMenuBarItem"));
    m_nodes[barItem].attributes.insert(QStringLiteral("AXTitle"), title);
    const NodeID menu = addNodeLocked(pid, Kind::Menu, barItem);
    m_nodes[menu].attributes.insert(QStringLiteral("AXRole"), QStringLiteral("AXMenu"));
    return menu;
}

SimAccessibility::NodeID SimAccessibility::addMenuItem(NodeID menu, const QString& title,
                                                       std::optional<QString> identifier, std::optional<bool> enabled,
                                                       NodeID targetWindow)
{
    QMutexLocker lock(&m_mutex);
    if (!m_nodes.contains(menu))
        return 0;
    // The item inherits the menu's pid; a target of 0 makes its press a no-op.
    const NodeID item = addNodeLocked(m_nodes[menu].pid, Kind::MenuItem, menu);
    Node& node = m_nodes[item];
    node.attributes.insert(QStringLiteral("AXRole"), QStringLiteral("AXMenuItem"));
    node.attributes.insert(QStringLiteral("AXTitle"), title);
    if (identifier)
        node.attributes.insert(QStringLiteral("AXIdentifier"), *identifier);
    // Without an explicit value no AXEnabled attribute is stored, and a press treats the item as
    // enabled.
    if (enabled)
        node.attributes.insert(QStringLiteral("AXEnabled"), *enabled);
    node.pressTarget = targetWindow;
    return item;
}

SimAccessibility::NodeID SimAccessibility::addSubmenu(NodeID item)
{
    QMutexLocker lock(&m_mutex);
    if (!m_nodes.contains(item))
        return 0;
    // The submenu is linked under the item, so the item's AXChildren lists it.
    const NodeID menu = addNodeLocked(m_nodes[item].pid, Kind::Menu, item);
    m_nodes[menu].attributes.insert(QStringLiteral("AXRole"), QStringLiteral("AXMenu"));
    return menu;
}

void SimAccessibility::setResponseDelay(ProcessID pid, double seconds)
{
    QMutexLocker lock(&m_mutex);
    // Compared with the effective time-out on each admitted call: a delay of 3 against a time-out
    // of 2 fails every call and adds 2 blocked seconds each time.
    appLocked(pid).responseDelay = seconds;
}

void SimAccessibility::setFailure(ProcessID pid, std::optional<AccessibilityError> error)
{
    QMutexLocker lock(&m_mutex);
    // Returned by every admitted call for the pid after the trust and running checks; nullopt
    // clears it.
    appLocked(pid).failure = error;
}

void SimAccessibility::setFocusDelay(ProcessID pid, double seconds)
{
    QMutexLocker lock(&m_mutex);
    // Only takes effect with a time source; 0 or below makes focus changes immediate.
    appLocked(pid).focusDelay = seconds;
}

void SimAccessibility::setTimeSource(std::function<double()> now)
{
    QMutexLocker lock(&m_mutex);
    // An empty function removes the clock: queued changes then all apply at the next settle and
    // new ones apply at once.
    m_now = std::move(now);
}

double SimAccessibility::blockedSeconds() const
{
    QMutexLocker lock(&m_mutex);
    // Total simulated waiting added by admitLocked since the last reset.
    return m_blocked;
}

void SimAccessibility::resetBlockedSeconds()
{
    QMutexLocker lock(&m_mutex);
    m_blocked = 0;
}

double SimAccessibility::messagingTimeout(ProcessID pid) const
{
    QMutexLocker lock(&m_mutex);
    // The effective time-out after the app, system-wide and default fallbacks.
    return timeoutLocked(pid);
}

} // namespace quillora::sim
