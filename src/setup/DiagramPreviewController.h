#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

namespace quillora {

class DiagramPreviewPanel;

namespace platform {
class Displays;
}

/// Opens a help diagram enlarged in a panel over the settings window, at most one at a time per
/// thumbnail: showing again replaces the previous panel. Main thread.
class DiagramPreviewController : public QObject {
    Q_OBJECT
public:
    static constexpr qreal widthShare = 0.9;
    static constexpr qreal heightShare = 0.85;
    static constexpr qreal widestPreview = 1400;

    explicit DiagramPreviewController(platform::Displays& displays, QObject* parent = nullptr);
    ~DiagramPreviewController() override;

    /// The preview's size for an image on a screen whose visible frame is `visibleFrame`: the
    /// image scaled (up or down) to the largest size within min(0.9 × width, 1400) by
    /// 0.85 × height.
    static QSizeF previewSize(const QSizeF& imageSize, const QRectF& visibleFrame);

    /// Closes any open preview, then shows `image` centred on the visible frame of the key
    /// window's screen (the main screen without a key window), as a child of the key window and
    /// key itself. Nothing without a screen or with an empty image.
    void show(const QImage& image);
    /// Takes the preview off its parent window, closes it, makes the parent key again and forgets
    /// the panel. Nothing when no panel is kept.
    void close();

    /// The preview opened last; it may be closed already (Escape leaves it here until the next
    /// show or `close`).
    DiagramPreviewPanel* panel() const;

private:
    platform::Displays& m_displays;
    QPointer<DiagramPreviewPanel> m_panel;
};

} // namespace quillora
