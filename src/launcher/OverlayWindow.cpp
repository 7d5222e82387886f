/*
 * A floating panel made from a frameless top-level widget: a margin-free vertical layout holds a
 * single content view. Alpha, mouse pass-through and frame rate are stored in fields, so reading
 * them returns what was written. The ordering calls map onto show, raise, activateWindow and hide.
 */
#include "launcher/OverlayWindow.h"

#include <QGuiApplication>
#include <QPalette>
#include <QVBoxLayout>
#include <QWindow>

namespace quillora {

OverlayWindow::OverlayWindow(const QRectF& contentRect, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_MouseTracking);
    setAttribute(Qt::WA_QuitOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setGeometry(contentRect.toAlignedRect());
    // The panel starts fully transparent, and alpha() reads 0 even where opacity is not applied.
    setAlpha(0);
}

QWidget* OverlayWindow::makeHostingView(QWidget* rootView)
{
    // The hosting view has no parent until setContentView adds it to a panel's layout, which
    // reparents it.
    auto* view = new QWidget;
    view->setFocusPolicy(Qt::StrongFocus);
    view->setAttribute(Qt::WA_TranslucentBackground);
    QPalette dark = view->palette();
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::ButtonText, Qt::white);
    view->setPalette(dark);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (rootView)
        layout->addWidget(rootView);
    return view;
}

void OverlayWindow::setAlpha(double alpha)
{
    m_alpha = alpha;
    // Window systems without compositing cannot fade a window; there the alpha is only kept.
    static const bool fades = !QGuiApplication::platformName().startsWith(QLatin1String("offscreen"))
        && !QGuiApplication::platformName().startsWith(QLatin1String("minimal"));
    if (fades)
        setWindowOpacity(alpha);
}

void OverlayWindow::setIgnoresMouseEvents(bool ignores)
{
    m_ignoresMouseEvents = ignores;
    setAttribute(Qt::WA_TransparentForMouseEvents, ignores);
    // The widget attribute only steers delivery inside the program; the window system needs to
    // be told as well so that the clicks reach the windows beneath.
    if (QWindow* handle = windowHandle())
        handle->setFlag(Qt::WindowTransparentForInput, ignores);
}

void OverlayWindow::setContentView(QWidget* view)
{
    if (m_contentView == view)
        return;
    if (m_contentView) {
        layout()->removeWidget(m_contentView);
        // The old view is detached, not deleted, so the caller is responsible for it from here on.
        m_contentView->setParent(nullptr);
    }
    m_contentView = view;
    if (view)
        layout()->addWidget(view);
}

void OverlayWindow::setFrame(const QRectF& frame)
{
    setGeometry(frame.toAlignedRect());
    update();
}

void OverlayWindow::setFramesPerSecond(double framesPerSecond)
{
    // Equal values emit nothing, so connected grids hear only real changes of rate.
    if (m_framesPerSecond == framesPerSecond)
        return;
    m_framesPerSecond = framesPerSecond;
    Q_EMIT framesPerSecondChanged(framesPerSecond);
}

void OverlayWindow::orderFrontRegardless()
{
    // show runs only when the panel is hidden, but raise runs every time, so an already visible
    // panel still comes to the front.
    if (!isVisible())
        show();
    raise();
}

void OverlayWindow::makeKeyAndOrderFront()
{
    orderFrontRegardless();
    activateWindow();
}

void OverlayWindow::orderOut()
{
    hide();
}

} // namespace quillora
