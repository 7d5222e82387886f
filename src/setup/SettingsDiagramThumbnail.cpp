/*
 * Makes a fixed-size button that shows a help image, read once from the resource bundle, and that
 * stays hidden when no image could be read. A click shows the full image in the preview
 * controller, and hiding the button closes that preview. Language changes reset the accessible
 * name, description and tooltip through retranslate. paintEvent keeps one scaled copy of the image
 * and draws it clipped to rounded corners under a thin outline.
 */
#include "setup/SettingsDiagramThumbnail.h"

#include "common/AppLocalization.h"
#include "setup/SetupStyle.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

namespace quillora {

namespace {

// English source text; retranslate runs it through localizedString each time the language changes.
const QString kHint = QStringLiteral("Click to enlarge. Click the image again or press Escape to close.");

} // namespace

SettingsDiagramThumbnail::SettingsDiagramThumbnail(const QString& name, const QString& title,
                                                   platform::Displays& displays, QWidget* parent)
    : QAbstractButton(parent),
      m_name(name),
      m_title(title),
      m_image(load(name)),
      m_preview(displays)
{
    setFixedSize(size());
    setCursor(Qt::PointingHandCursor);
    // The image is captured when the click arrives, so the preview always gets the image loaded at
    // construction.
    connect(this, &QAbstractButton::clicked, this, [this] { m_preview.show(m_image); });
    if (AppLocalization* localization = AppLocalization::shared())
        connect(localization, &AppLocalization::languageChanged, this, &SettingsDiagramThumbnail::retranslate);
    retranslate();
    // Hidden, so the layout gives it no room; paintEvent also returns early for a null image.
    if (!hasImage())
        setVisible(false);
}

QImage SettingsDiagramThumbnail::load(const QString& name)
{
    QImageReader reader(AppLocalization::resourceBundle() + QStringLiteral("/HelpDiagrams/") + name
                        + QStringLiteral(".webp"));
    // read() returns a null image when the file is absent or cannot be decoded.
    return reader.read();
}

QRectF SettingsDiagramThumbnail::imageRect() const
{
    if (m_image.isNull())
        return {};
    // A 400 by 100 image fits as 220 by 55 in the 220 by 110 button and sits at (0, 27.5).
    const QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void SettingsDiagramThumbnail::retranslate()
{
    setAccessibleName(AppLocalization::localizedString(m_title));
    setAccessibleDescription(AppLocalization::localizedString(kHint));
    setToolTip(AppLocalization::localizedString(kHint));
}

void SettingsDiagramThumbnail::hideEvent(QHideEvent* event)
{
    QAbstractButton::hideEvent(event);
    m_preview.close();
}

QPainterPath SettingsDiagramThumbnail::focusRingShape() const
{
    QPainterPath outline;
    outline.addRoundedRect(imageRect(), cornerRadius, cornerRadius);
    return outline;
}

void SettingsDiagramThumbnail::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF target = imageRect();
    // Scaled once per size and density, not on every repaint.
    const QSize pixels = (target.size() * p.device()->devicePixelRatioF()).toSize();
    if (m_scaled.size() != pixels)
        m_scaled = m_image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainterPath shape;
    shape.addRoundedRect(target, cornerRadius, cornerRadius);
    p.save();
    p.setClipPath(shape);
    p.drawImage(target, m_scaled);
    p.restore();
    QPainterPath outline;
    outline.addRoundedRect(target.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    p.setPen(QPen(SetupStyle::primary(palette(), outlineOpacity), 1));
    p.drawPath(outline);
}

} // namespace quillora
