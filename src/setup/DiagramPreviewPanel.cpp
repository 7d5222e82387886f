/*
 * Builds the enlarged diagram's panel as a white, frameless, always-on-top tool window over its
 * parent, and closes it on Escape. Closing hides the panel and detaches it from its parent; the
 * user-facing close also raises and activates that parent again.
 */
#include "setup/DiagramPreviewPanel.h"

#include "input/KeyEventCodes.h"
#include "input/QtKeyTranslation.h"

#include <QKeyEvent>

namespace quillora {

DiagramPreviewPanel::DiagramPreviewPanel(QWidget* parentWindow)
    : QWidget(parentWindow, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_parentWindow(parentWindow)
{
    // Closing never deletes the panel; its lifetime stays with whoever holds the pointer.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
}

void DiagramPreviewPanel::closePanel()
{
    // Read into a guarded local before closing, so the parent is raised only if it still exists.
    QPointer<QWidget> former = m_parentWindow;
    closeWithoutOverride();
    if (former) {
        former->raise();
        former->activateWindow();
    }
}

void DiagramPreviewPanel::cancelOperation()
{
    closePanel();
}

void DiagramPreviewPanel::closeWithoutOverride()
{
    hide();
    // Off the settings window: it no longer moves with it or keeps it.
    if (parentWidget())
        setParent(nullptr, windowFlags());
}

void DiagramPreviewPanel::keyPressEvent(QKeyEvent* event)
{
    // Escape is matched on the shared key code translated from Qt's key and modifiers; every other
    // key goes to QWidget.
    if (QtKeyTranslation::virtualKeyCode(event->key(), event->modifiers()) == KeyCode::escape) {
        event->accept();
        cancelOperation();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace quillora
