/*
 * Builds a fixed-size window with the packaged icon, drawn as a 96-point squircle, above a bold
 * heading. Stretches weighted 2 above and 3 below put the content a little above the middle.
 * present centres the window on the screen's available area and brings it forward. closeEvent
 * accepts the close and then runs the callback.
 */
#include "shell/PlaceholderWindow.h"

#include "common/ApplicationIcon.h"
#include "common/Squircle.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

namespace quillora {

PlaceholderWindow::PlaceholderWindow(const QString& title, const QString& heading, const QSize& size,
                                     std::function<void()> onClose, QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_heading(heading),
      m_onClose(std::move(onClose))
{
    setWindowTitle(title);
    // These flags replace the ones passed to the base constructor, leaving only a title bar and a
    // close button.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(size);

    auto* layout = new QVBoxLayout(this);
    layout->addStretch(2);
    auto* icon = new QLabel(this);
    const QImage artwork = ApplicationIcon::packagedArtwork();
    // Without packaged artwork the icon label stays empty but keeps its place in the layout.
    if (!artwork.isNull()) {
        // The artwork is rendered at device pixels and tagged with the ratio: at ratio 2 it
        // becomes 192×192 pixels shown as 96×96 points.
        const qreal scale = devicePixelRatioF();
        QPixmap pixmap = QPixmap::fromImage(squircled(artwork, QSize(96, 96) * scale));
        pixmap.setDevicePixelRatio(scale);
        icon->setPixmap(pixmap);
    }
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto* label = new QLabel(this);
    // Plain text, so a heading that looks like markup shows literally.
    label->setTextFormat(Qt::PlainText);
    label->setText(heading);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setBold(true);
    label->setFont(font);
    layout->addWidget(label);
    layout->addStretch(3);
}

void PlaceholderWindow::present()
{
    if (const QScreen* screen = this->screen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    show();
    raise();
    activateWindow();
}

void PlaceholderWindow::closeEvent(QCloseEvent* event)
{
    // Accepting lets the close hide the window; the callback runs after that.
    event->accept();
    if (m_onClose)
        m_onClose();
}

} // namespace quillora
