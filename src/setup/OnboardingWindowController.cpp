#include "setup/OnboardingWindowController.h"

#include "base/Scheduler.h"
#include "common/AppLocalization.h"
#include "common/OnboardingProgress.h"
#include "common/SetupCopy.h"
#include "input/SettingsStore.h"
#include "platform/Application.h"
#include "setup/OnboardingTitleBar.h"
#include "setup/OnboardingView.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace quillora {

namespace {

/// The tour's window: frameless, with its own title bar over the page (the window system's title
/// bar would not let the page run up under it); hides instead of closing, reports each close, and
/// moves when its background is dragged (the title bar is part of the page, so the whole page is a
/// handle). The move is the window system's own where it offers one, else the window follows the
/// pointer itself.
class OnboardingWindow final : public QWidget {
public:
    explicit OnboardingWindow(std::function<void()> onClose)
        : QWidget(nullptr, Qt::Window),
          m_onClose(std::move(onClose))
    {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        setAttribute(Qt::WA_DeleteOnClose, false);
        setFixedSize(OnboardingWindowController::windowSize());
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        event->accept();
        if (m_onClose)
            m_onClose();
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) {
            m_dragging = !(windowHandle() && windowHandle()->startSystemMove());
            m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
        }
        QWidget::mousePressEvent(event);
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (m_dragging && (event->buttons() & Qt::LeftButton))
            move(event->globalPosition().toPoint() - m_dragOffset);
        QWidget::mouseMoveEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        m_dragging = false;
        QWidget::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onClose;
    QPoint m_dragOffset;
    bool m_dragging = false;
};

} // namespace

OnboardingWindowController::OnboardingWindowController(SettingsStore& settings,
                                                       SetupPermissionMonitor& setupPermissions,
                                                       platform::Application& application, Scheduler& scheduler,
                                                       const Clock& clock, std::function<void()> onClose,
                                                       QObject* parent)
    : QObject(parent),
      m_progress(settings.onboardingProgress()),
      m_application(application),
      m_onClose(std::move(onClose))
{
    m_window = std::make_unique<OnboardingWindow>([this] {
        if (m_onClose)
            m_onClose();
    });
    m_titleBar = new OnboardingTitleBar([this] { close(); }, m_window.get());
    m_titleBar->setGeometry(0, 0, windowSize().width(), OnboardingTitleBar::height);
    // Finishing the tour closes the window the way its close button does.
    m_view = new OnboardingView(
        settings, setupPermissions, m_progress, scheduler, clock, [this] { close(); }, m_window.get());
    m_view->setGeometry(QRect(QPoint(0, OnboardingTitleBar::height), contentSize()));
    retitle();
    centre();

    // Language changes arrive a main-queue turn later; a pending delivery must not keep the
    // controller alive or touch it once it is gone.
    if (AppLocalization* localization = AppLocalization::shared()) {
        connect(localization, &AppLocalization::languageChanged, this, [this, &scheduler] {
            QPointer<OnboardingWindowController> self(this);
            scheduler.post([self] {
                if (self)
                    self->retitle();
            });
        });
    }
}

OnboardingWindowController::~OnboardingWindowController() = default;

QWidget& OnboardingWindowController::window() const
{
    return *m_window;
}

void OnboardingWindowController::show()
{
    if (!m_progress.isInProgress())
        m_progress.move(OnboardingStep::welcome);
    centre();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    m_application.activate(true);
}

void OnboardingWindowController::close()
{
    m_window->close();
}

void OnboardingWindowController::retitle()
{
    m_window->setWindowTitle(localized(SetupCopy::welcomeTitle));
    // The bar reads in the page's direction: its buttons at the leading end.
    m_titleBar->setLayoutDirection(m_view->layoutDirection());
    m_titleBar->retranslate();
}

QSize OnboardingWindowController::windowSize()
{
    return contentSize() + QSize(0, OnboardingTitleBar::height);
}

void OnboardingWindowController::centre()
{
    if (const QScreen* screen = m_window->screen()) {
        QRect frame = m_window->geometry();
        frame.moveCenter(screen->availableGeometry().center());
        m_window->move(frame.topLeft());
    }
}

} // namespace quillora
