#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace quillora {

/// How a change of the page state moves the page strip on screen.
struct StripTransition {
    enum class Kind { none, spring, easeInOut };

    Kind kind = Kind::none;
    /// Seconds, for `easeInOut`.
    double duration = 0;

    /// The strip jumps (it follows a finger or the pointer).
    static StripTransition none() { return {}; }
    /// The page spring: mass 1, stiffness 300, damping 30, starting at rest.
    static StripTransition spring() { return {Kind::spring, 0}; }
    static StripTransition easeInOut(double seconds) { return {Kind::easeInOut, seconds}; }

    bool operator==(const StripTransition&) const = default;
};

/// The launcher's page state that its root view owns and its grid edits: the page shown, the
/// strip's extra shift while it is dragged or swiped, and the application being dragged for
/// reordering. Both sides hold the same object, so an edit by either is seen by the other at
/// once; each change says how the strip should move to show it.
///
/// Main thread only.
class LaunchpadPageState : public QObject {
    Q_OBJECT
    Q_PROPERTY(int pageIndex READ pageIndex NOTIFY pageIndexChanged)
    Q_PROPERTY(double interactiveOffsetX READ interactiveOffsetX NOTIFY interactiveOffsetXChanged)
public:
    using QObject::QObject;

    /// The page shown, counted from 0.
    int pageIndex() const { return m_pageIndex; }
    void setPageIndex(int pageIndex, StripTransition transition = StripTransition::none());

    /// Extra horizontal shift of the strip, in points; 0 at rest.
    double interactiveOffsetX() const { return m_interactiveOffsetX; }
    void setInteractiveOffsetX(double offset, StripTransition transition = StripTransition::none());

    /// The id of the application whose icon is being dragged to a new place; none otherwise.
    const std::optional<QString>& draggingID() const { return m_draggingID; }
    void setDraggingID(const std::optional<QString>& id);

Q_SIGNALS:
    void pageIndexChanged(int pageIndex, quillora::StripTransition transition);
    void interactiveOffsetXChanged(double offset, quillora::StripTransition transition);
    void draggingIDChanged(const std::optional<QString>& id);

private:
    int m_pageIndex = 0;
    double m_interactiveOffsetX = 0;
    std::optional<QString> m_draggingID;
};

} // namespace quillora
