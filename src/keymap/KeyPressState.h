#pragma once

#include <QObject>

namespace quillora {

/// Whether one key of the drawn keyboard is down. Each key view watches only the state of its
/// own key code, so a key press repaints one key. Main thread only.
class KeyPressState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPressed READ isPressed NOTIFY isPressedChanged)
public:
    explicit KeyPressState(QObject* parent = nullptr)
        : QObject(parent)
    { }

    bool isPressed() const { return m_pressed; }
    /// Signals only a real change.
    void setPressed(bool pressed);

Q_SIGNALS:
    void isPressedChanged(bool pressed);

private:
    bool m_pressed = false;
};

} // namespace quillora
