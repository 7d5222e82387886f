#pragma once

#include "platform/Displays.h"
#include "platform/Pointer.h"

#include <atomic>

namespace quillora::sim {

class SimRecorder;

/// Screens and the pointer of the simulated desktop. Moving the pointer for the program records
/// "warp-pointer x,y" and "post-mouse-moved x,y"; connecting and disconnecting mouse and cursor
/// records "associate-cursor on" or "associate-cursor off" (also when it fails).
class SimDisplays final : public platform::Displays, public platform::Pointer {
    Q_OBJECT
public:
    using platform::Displays::Displays;

    QList<platform::Screen> screens() const override { return m_screens; }
    QPointF location() const override { return m_pointer; }
    void warp(const QPointF& location) override;
    bool postMouseMoved(const QPointF& location) override;
    qint32 associateMouseAndCursorPosition(bool connected) override;

    // Scenario API.
    void setScreens(const QList<platform::Screen>& screens);
    void addScreen(const platform::Screen& screen);
    void movePointer(const QPointF& location) { m_pointer = location; }
    void setRecorder(SimRecorder* recorder) { m_recorder = recorder; }
    /// Mouse-moved events cannot be created (as when the event system refuses).
    void setMouseEventsUnavailable(bool unavailable) { m_mouseEventsUnavailable = unavailable; }
    /// Whether mouse movement no longer moves the cursor. Any thread.
    bool isCursorDetached() const { return m_cursorDetached; }
    /// The error status the association answers from now on (0 succeeds and takes effect; any
    /// other value leaves the cursor as it is). Any thread.
    void setCursorAssociationError(qint32 error) { m_cursorAssociationError = error; }

private:
    QList<platform::Screen> m_screens;
    QPointF m_pointer;
    SimRecorder* m_recorder = nullptr;
    bool m_mouseEventsUnavailable = false;
    std::atomic<bool> m_cursorDetached = false;
    std::atomic<qint32> m_cursorAssociationError = 0;
};

} // namespace quillora::sim
