#pragma once

#include "platform/Displays.h"
#include "platform/Pointer.h"

namespace quillora::sim {

/// Screens and the pointer of the simulated desktop.
class SimDisplays final : public platform::Displays, public platform::Pointer {
    Q_OBJECT
public:
    using platform::Displays::Displays;

    QList<platform::Screen> screens() const override { return m_screens; }
    QPointF location() const override { return m_pointer; }

    // Scenario API.
    void setScreens(const QList<platform::Screen>& screens);
    void addScreen(const platform::Screen& screen);
    void movePointer(const QPointF& location) { m_pointer = location; }

private:
    QList<platform::Screen> m_screens;
    QPointF m_pointer;
};

} // namespace quillora::sim
