/*
 * Wraps the recorder child widget and forwards the owner's callbacks into it. It keeps the
 * recorder sized to cover this view and asks it for focus only when the focus identifier changes.
 */
#include "input/HotKeyRecorderView.h"

#include "input/HotKeyRecorderNSView.h"

namespace quillora {

HotKeyRecorderView::HotKeyRecorderView(Scheduler& scheduler, const QUuid& focusID, Callbacks callbacks, QWidget* parent)
    : QWidget(parent),
      m_recorder(new HotKeyRecorderNSView(scheduler, this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    updateRecorder(focusID, std::move(callbacks));
}

void HotKeyRecorderView::updateRecorder(const QUuid& focusID, Callbacks callbacks)
{
    m_focusID = focusID;
    m_recorder->onShortcut = std::move(callbacks.onShortcut);
    m_recorder->onCancel = std::move(callbacks.onCancel);
    m_recorder->onClear = std::move(callbacks.onClear);
    m_recorder->onConfirm = std::move(callbacks.onConfirm);
    m_recorder->onInvalid = std::move(callbacks.onInvalid);
    // m_lastFocusID starts empty, so the constructor's call always requests focus; later updates
    // with the same identifier leave the focus alone.
    if (m_lastFocusID != focusID) {
        m_lastFocusID = focusID;
        m_recorder->requestFocusLater();
    }
}

void HotKeyRecorderView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The recorder fills this view, so its frame is the area whose clicks it counts as inside.
    m_recorder->setGeometry(rect());
}

} // namespace quillora
