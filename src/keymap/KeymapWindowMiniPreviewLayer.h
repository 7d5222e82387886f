#pragma once

#include "windows/KeymapWindow.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>

namespace quillora {

class AppIconCache;
class KeymapWindowMiniPreview;
class KeymapWindowPreviewState;
struct KeymapWindowPreviewPlacement;

/// The window thumbnails of the Keymap's windows mode, laid over the board from its top-left
/// corner: one `KeymapWindowMiniPreview` per published placement, in the placements' order
/// (later ones above), for as long as the page has a window for the key, the window has a
/// window-server number and its image has arrived. It follows the thumbnail state's published
/// placements and images and keeps nothing of its own. Outside the thumbnails it lets the
/// pointer through to the keys. Main thread only.
class KeymapWindowMiniPreviewLayer : public QWidget {
    Q_OBJECT
public:
    using OpenWindow = std::function<void(const KeymapWindow&)>;

    /// One thumbnail to draw.
    struct Item {
        quint16 keyCode = 0;
        KeymapWindow window;
        quint32 windowID = 0;
        /// In points from the board's top-left corner.
        QRectF frame;

        bool operator==(const Item&) const = default;
    };

    /// A placement's frame on a board drawn at `scale` points per unit: its size times the
    /// scale, centred at its centre times the scale.
    static QRectF frameInPoints(const QRectF& boardFrame, double scale);
    /// What is drawn, in order: the placements whose key has a window with a number and an image;
    /// frames from the board's top-left corner.
    static QList<Item> items(const QList<KeymapWindowPreviewPlacement>& placements,
                             const QHash<quint32, QImage>& images, const QHash<quint16, KeymapWindow>& windows,
                             double scale);

    KeymapWindowMiniPreviewLayer(KeymapWindowPreviewState& state, AppIconCache& icons, QWidget* parent = nullptr);
    ~KeymapWindowMiniPreviewLayer() override;

    /// The windows of the current page by key code.
    void setWindows(const QHash<quint16, KeymapWindow>& windows);
    /// Points per board unit.
    void setScale(double scale);
    /// Where the board's top-left corner lies in the layer (the layer may reach beyond the
    /// board, as thumbnails may); the origin by default.
    void setBoardOrigin(const QPointF& origin);
    void setOnOpenWindow(OpenWindow action) { m_onOpenWindow = std::move(action); }

    const QList<Item>& currentItems() const { return m_items; }
    /// The thumbnails drawn, bottom to top.
    QList<KeymapWindowMiniPreview*> previews() const;

private:
    void rebuild();

    KeymapWindowPreviewState& m_state;
    AppIconCache& m_icons;
    QHash<quint16, KeymapWindow> m_windows;
    double m_scale = 1;
    QPointF m_boardOrigin;
    OpenWindow m_onOpenWindow;
    QList<Item> m_items;
    // By key code, kept while their key keeps a thumbnail so that nothing flickers on a change.
    QHash<quint16, KeymapWindowMiniPreview*> m_previews;
};

} // namespace quillora
