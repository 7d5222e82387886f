#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace quillora {

/// Shows the pointing hand over a widget of the Keymap that can be clicked (a key, a window
/// thumbnail, a control of the header) while it is enabled and the widget is not empty; the
/// window's normal cursor otherwise. The cursor is the widget's own, so it follows the widget
/// wherever it is moved or resized, and its children without a cursor of their own show it too.
///
/// Setting `isEnabled` to the value it has changes nothing (a cursor the widget's owner set stays
/// while the installer has never been enabled). Lives as long as the widget, as its child. Main
/// thread only.
class KeyPointerCursorInstaller : public QObject {
    Q_OBJECT
public:
    explicit KeyPointerCursorInstaller(QWidget& widget, bool isEnabled = false);

    bool isEnabled() const { return m_isEnabled; }
    void setEnabled(bool enabled);

    /// Whether the widget shows the pointing hand now.
    bool showsPointingHand() const { return m_showsPointingHand; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Gives the widget the pointing hand or takes it away again, as the state asks.
    void updateCursor();

    QPointer<QWidget> m_widget;
    bool m_isEnabled = false;
    bool m_showsPointingHand = false;
};

} // namespace quillora
