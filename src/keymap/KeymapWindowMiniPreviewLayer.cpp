#include "keymap/KeymapWindowMiniPreviewLayer.h"

#include "keymap/KeymapWindowMiniPreview.h"
#include "keymap/KeymapWindowPreviewState.h"

#include <QRegion>

namespace quillora {

QRectF KeymapWindowMiniPreviewLayer::frameInPoints(const QRectF& boardFrame, double scale)
{
    const QSizeF size(boardFrame.width() * scale, boardFrame.height() * scale);
    const QPointF centre(boardFrame.center().x() * scale, boardFrame.center().y() * scale);
    return QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size);
}

QList<KeymapWindowMiniPreviewLayer::Item>
KeymapWindowMiniPreviewLayer::items(const QList<KeymapWindowPreviewPlacement>& placements,
                                    const QHash<quint32, QImage>& images, const QHash<quint16, KeymapWindow>& windows,
                                    double scale)
{
    QList<Item> result;
    for (const KeymapWindowPreviewPlacement& placement : placements) {
        const auto window = windows.constFind(placement.keyCode);
        if (window == windows.constEnd() || !window->windowID || !images.contains(*window->windowID))
            continue;
        result.append({placement.keyCode, *window, *window->windowID, frameInPoints(placement.frame, scale)});
    }
    return result;
}

KeymapWindowMiniPreviewLayer::KeymapWindowMiniPreviewLayer(KeymapWindowPreviewState& state, AppIconCache& icons,
                                                           QWidget* parent)
    : QWidget(parent),
      m_state(state),
      m_icons(icons)
{
    connect(&m_state, &KeymapWindowPreviewState::placementsChanged, this, &KeymapWindowMiniPreviewLayer::rebuild);
    connect(&m_state, &KeymapWindowPreviewState::imagesChanged, this, &KeymapWindowMiniPreviewLayer::rebuild);
    rebuild();
}

KeymapWindowMiniPreviewLayer::~KeymapWindowMiniPreviewLayer() = default;

void KeymapWindowMiniPreviewLayer::setWindows(const QHash<quint16, KeymapWindow>& windows)
{
    if (windows == m_windows)
        return;
    m_windows = windows;
    rebuild();
}

void KeymapWindowMiniPreviewLayer::setScale(double scale)
{
    if (scale == m_scale)
        return;
    m_scale = scale;
    rebuild();
}

void KeymapWindowMiniPreviewLayer::setBoardOrigin(const QPointF& origin)
{
    if (origin == m_boardOrigin)
        return;
    m_boardOrigin = origin;
    rebuild();
}

QList<KeymapWindowMiniPreview*> KeymapWindowMiniPreviewLayer::previews() const
{
    QList<KeymapWindowMiniPreview*> result;
    for (const Item& item : m_items)
        result.append(m_previews.value(item.keyCode));
    return result;
}

void KeymapWindowMiniPreviewLayer::rebuild()
{
    const QList<Item> next = items(m_state.placements(), m_state.images(), m_windows, m_scale);
    QHash<quint16, KeymapWindowMiniPreview*> kept;
    QRegion hitArea;
    for (const Item& item : next) {
        KeymapWindowMiniPreview* preview = m_previews.take(item.keyCode);
        if (!preview)
            preview = new KeymapWindowMiniPreview(m_icons, this);
        preview->setContent(item.window, m_state.images().value(item.windowID), item.frame.translated(m_boardOrigin));
        const KeymapWindow window = item.window;
        preview->setOnClick([this, window] {
            if (m_onOpenWindow)
                m_onOpenWindow(window);
        });
        preview->show();
        // In placement order, each above the ones before it.
        preview->raise();
        kept.insert(item.keyCode, preview);
        hitArea += preview->geometry();
    }
    // Those whose thumbnail went away; one of them may be running its click (opening a window
    // ends the request), so it goes later.
    for (KeymapWindowMiniPreview* gone : std::as_const(m_previews)) {
        gone->hide();
        gone->deleteLater();
    }
    m_previews = kept;
    m_items = next;
    // Only the thumbnails take the pointer; the keys under the rest of the layer stay reachable.
    setAttribute(Qt::WA_TransparentForMouseEvents, next.isEmpty());
    if (next.isEmpty())
        clearMask();
    else
        setMask(hitArea);
    // Without thumbnails the layer stays off screen: showing or hiding a layer as large as the
    // panel repaints the whole panel under it, as at every change into and out of windows mode.
    setVisible(!next.isEmpty());
}

} // namespace quillora
