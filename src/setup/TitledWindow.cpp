#include "setup/TitledWindow.h"

#include "setup/FocusRing.h"

#include <QAction>
#include <QCloseEvent>
#include <QEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QWindow>

namespace quillora {

TitledWindow::TitledWindow(const Options& options, std::function<void()> onClose)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_onClose(std::move(onClose)),
      m_movableByBackground(options.movableByBackground)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(windowSize(options.contentSize));
    m_titleBar = new WindowTitleBar(
        options.titleBackground, [this] { close(); }, this);
    m_titleBar->setGeometry(0, 0, width(), WindowTitleBar::height);

    // The close command of the front window. A focused control that wants the keys (a shortcut
    // recorder) claims them before the command sees them.
    m_closeAction = new QAction(this);
    m_closeAction->setShortcut(QKeySequence(QKeyCombination(Qt::MetaModifier, Qt::Key_W)));
    m_closeAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_closeAction, &QAction::triggered, this, [this] { close(); });
    addAction(m_closeAction);

    m_focusRing = FocusRing::install(*this);
}

QSize TitledWindow::windowSize(const QSize& contentSize)
{
    return contentSize + QSize(0, WindowTitleBar::height);
}

void TitledWindow::setContent(QWidget* content)
{
    if (m_content == content)
        return;
    delete m_content;
    m_content = content;
    if (!content)
        return;
    content->setParent(this);
    content->setGeometry(0, WindowTitleBar::height, width(), height() - WindowTitleBar::height);
    // The bar stays over the content (its shadow and transitions included).
    m_titleBar->raise();
    content->show();
}

void TitledWindow::retitle(const QString& title)
{
    setWindowTitle(title);
    m_titleBar->retranslate();
}

void TitledWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (m_onClose)
        m_onClose();
}

void TitledWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowTitleChange)
        m_titleBar->update();
    QWidget::changeEvent(event);
}

void TitledWindow::mousePressEvent(QMouseEvent* event)
{
    // A press the content left alone reaches the window: on the bar it starts a move, and on the
    // content's background too where the window moves by its background.
    const bool onBar = event->position().y() < WindowTitleBar::height;
    if (event->button() == Qt::LeftButton && (onBar || m_movableByBackground)) {
        m_dragging = !(windowHandle() && windowHandle()->startSystemMove());
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    }
    QWidget::mousePressEvent(event);
}

void TitledWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - m_dragOffset);
    QWidget::mouseMoveEvent(event);
}

void TitledWindow::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

} // namespace quillora
