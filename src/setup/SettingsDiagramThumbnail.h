#pragma once

#include "setup/DiagramPreviewController.h"
#include "setup/FocusRingShape.h"

#include <QAbstractButton>
#include <QImage>

namespace quillora {

namespace platform {
class Displays;
}

/// A help diagram in the settings form: the picture fitted into 220 by 110 points with rounded
/// corners and a faint outline; a click opens it enlarged (`DiagramPreviewController`). The
/// picture is the WebP file "HelpDiagrams/<name>.webp" of the resource bundle, read once when
/// the thumbnail is made; without it the thumbnail stays hidden and takes no space. Going away
/// (hidden or destroyed) closes its preview. Main thread.
class SettingsDiagramThumbnail : public QAbstractButton, public FocusRingShape {
    Q_OBJECT
public:
    static constexpr QSize size() { return {220, 110}; }
    static constexpr qreal cornerRadius = 8;
    static constexpr qreal outlineOpacity = 0.1;

    /// `title` is the English accessibility name.
    SettingsDiagramThumbnail(const QString& name, const QString& title, platform::Displays& displays,
                             QWidget* parent = nullptr);

    /// The diagram's picture: none when the file is missing or cannot be decoded.
    static QImage load(const QString& name);

    QString name() const { return m_name; }
    bool hasImage() const { return !m_image.isNull(); }
    const QImage& image() const { return m_image; }
    /// Where the picture is drawn: fitted into the thumbnail and centred.
    QRectF imageRect() const;
    DiagramPreviewController& preview() { return m_preview; }

    QSize sizeHint() const override { return size(); }
    QSize minimumSizeHint() const override { return size(); }
    /// The focus ring hugs the picture.
    QPainterPath focusRingShape() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void retranslate();

    QString m_name;
    QString m_title;
    QImage m_image;
    QImage m_scaled;
    DiagramPreviewController m_preview;
};

} // namespace quillora
