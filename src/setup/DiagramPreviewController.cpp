/*
 * Shows an image by itself in a small panel centred on the screen that holds the active window,
 * sized by previewSize, with one button covering the panel that closes it on a click. show first
 * closes any earlier preview, so m_panel holds at most one panel. close hands activation back to
 * the panel's parent window, and the destructor deletes a panel still open.
 */
#include "setup/DiagramPreviewController.h"

#include "common/AppLocalization.h"
#include "platform/Displays.h"
#include "setup/DiagramPreviewPanel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>

#include <algorithm>

namespace quillora {

namespace {

/// The preview's one control: the whole image, scaled to the button (up or down); a click
/// closes the preview.
class ImageButton final : public QAbstractButton {
public:
    ImageButton(const QImage& image, QWidget* parent)
        : QAbstractButton(parent),
          m_image(image)
    {
        // The button never takes focus; show gives keyboard focus to the panel instead.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The image is fitted inside the button and centred, e.g. a 400×200 image in a 100×100
        // button is drawn 100×50 at y 25.
        const QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        p.drawImage(QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted), m_image);
    }

private:
    QImage m_image;
};

} // namespace

DiagramPreviewController::DiagramPreviewController(platform::Displays& displays, QObject* parent)
    : QObject(parent),
      m_displays(displays)
{ }

DiagramPreviewController::~DiagramPreviewController()
{
    // m_panel is a QPointer, so data() is null once the panel is gone and the delete does nothing.
    delete m_panel.data();
}

DiagramPreviewPanel* DiagramPreviewController::panel() const
{
    return m_panel;
}

QSizeF DiagramPreviewController::previewSize(const QSizeF& imageSize, const QRectF& visibleFrame)
{
    // An empty image gets an empty size, which keeps the divisions below from dividing by zero.
    if (imageSize.isEmpty())
        return {};
    const qreal allowedWidth = std::min(widthShare * visibleFrame.width(), widestPreview);
    const qreal allowedHeight = heightShare * visibleFrame.height();
    // The smaller ratio keeps the aspect ratio within both limits; it may exceed 1, so a small
    // image is enlarged.
    const qreal scale = std::min(allowedHeight / imageSize.height(), allowedWidth / imageSize.width());
    return imageSize * scale;
}

void DiagramPreviewController::show(const QImage& image)
{
    close();
    if (image.isNull())
        return;
    const QList<platform::Screen> screens = m_displays.screens();
    QWidget* keyWindow = QApplication::activeWindow();
    std::optional<platform::Screen> screen;
    // The screen under the active window's centre, else the first listed screen; with no screens
    // nothing is shown.
    if (keyWindow)
        screen = platform::screenContaining(screens, keyWindow->frameGeometry().center());
    if (!screen && !screens.isEmpty())
        screen = screens.first();
    if (!screen)
        return;
    const QRectF visible = screen->visibleFrame;
    const QSizeF size = previewSize(QSizeF(image.size()), visible);

    auto* panel = new DiagramPreviewPanel(keyWindow);
    panel->setWindowTitle(AppLocalization::localizedString(QStringLiteral("Image Preview")));
    auto* button = new ImageButton(image, panel);
    button->setAccessibleName(AppLocalization::localizedString(QStringLiteral("Close image")));
    connect(button, &QAbstractButton::clicked, this, &DiagramPreviewController::close);
    panel->setFixedSize(size.toSize());
    button->setGeometry(panel->rect());
    panel->move(QPointF(visible.center().x() - size.width() / 2, visible.center().y() - size.height() / 2).toPoint());
    m_panel = panel;
    panel->show();
    panel->raise();
    panel->activateWindow();
    panel->setFocus(Qt::OtherFocusReason);
}

void DiagramPreviewController::close()
{
    if (!m_panel)
        return;
    DiagramPreviewPanel* panel = m_panel;
    // Cleared before the panel closes, so any call back into close during closeWithoutOverride
    // returns at once.
    m_panel.clear();
    // A QPointer, so a parent window destroyed meanwhile is skipped rather than raised.
    QPointer<QWidget> former = panel->parentWindow();
    panel->closeWithoutOverride();
    // Not deleted here: the click that asked for the close is still being delivered to it.
    panel->deleteLater();
    if (former) {
        former->raise();
        former->activateWindow();
    }
}

} // namespace quillora
