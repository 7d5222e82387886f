#include "keymap/KeyPointerCursorInstaller.h"

#include <QEvent>

namespace quillora {

KeyPointerCursorInstaller::KeyPointerCursorInstaller(QWidget& widget, bool isEnabled)
    : QObject(&widget),
      m_widget(&widget)
{
    // Only a size change can make the widget empty or not (a hidden widget hears of it when
    // shown); a move keeps the cursor as it is.
    widget.installEventFilter(this);
    setEnabled(isEnabled);
}

void KeyPointerCursorInstaller::setEnabled(bool enabled)
{
    if (m_isEnabled == enabled)
        return;
    m_isEnabled = enabled;
    updateCursor();
}

bool KeyPointerCursorInstaller::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_widget && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        updateCursor();
    return false;
}

void KeyPointerCursorInstaller::updateCursor()
{
    if (!m_widget)
        return;
    const bool wanted = m_isEnabled && !m_widget->size().isEmpty();
    if (wanted == m_showsPointingHand)
        return;
    m_showsPointingHand = wanted;
    if (wanted)
        m_widget->setCursor(Qt::PointingHandCursor);
    else
        m_widget->unsetCursor();
}

} // namespace quillora
