#include "keymap/KeymapPreviewLayer.h"

#include "keymap/AnimatedKeymapHoldHUD.h"
#include "keymap/KeymapPreviewState.h"

#include <QEvent>

#include <cmath>

namespace quillora {

KeymapPreviewLayer::KeymapPreviewLayer(KeymapPreviewState& state, AppIconCache& icons, Scheduler& scheduler,
                                       const Clock& clock, QWidget* parent)
    : QWidget(parent),
      m_state(state),
      m_icons(icons),
      m_scheduler(scheduler),
      m_clock(clock)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&state, &KeymapPreviewState::previewChanged, this, &KeymapPreviewLayer::refresh);
    refresh();
}

KeymapPreviewLayer::~KeymapPreviewLayer() = default;

void KeymapPreviewLayer::refresh()
{
    const auto& preview = m_state.preview();
    if (!preview) {
        // Gone at once, with its entrance and whatever waited for its end. Its last events (it is
        // a plain widget by then) no longer come through the filter.
        if (m_hud) {
            m_hud->removeEventFilter(this);
            delete m_hud;
        }
        return;
    }
    if (m_hud) {
        m_hud->updatePreview(*preview);
        return;
    }
    m_hud = new AnimatedKeymapHoldHUD(*preview, m_icons, m_scheduler, m_clock, this);
    m_hud->installEventFilter(this);
    placeCard();
    m_hud->show();
    // Above the board, the header and the thumbnails.
    if (parentWidget())
        raise();
}

void KeymapPreviewLayer::placeCard()
{
    if (!m_hud)
        return;
    // The card proper is centred; the room for its shadow lies around it.
    const QRectF card = m_hud->cardRect();
    const QPointF topLeft = QRectF(rect()).center() - card.center();
    m_hud->move(int(std::round(topLeft.x())), int(std::round(topLeft.y())));
}

void KeymapPreviewLayer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeCard();
}

bool KeymapPreviewLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched == static_cast<QObject*>(m_hud.get()))
        placeCard();
    return QWidget::eventFilter(watched, event);
}

} // namespace quillora
