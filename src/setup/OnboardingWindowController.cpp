#include "setup/OnboardingWindowController.h"

#include "base/Scheduler.h"
#include "common/AppLocalization.h"
#include "common/OnboardingProgress.h"
#include "common/SetupCopy.h"
#include "input/SettingsStore.h"
#include "platform/Application.h"
#include "setup/OnboardingView.h"
#include "setup/TitledWindow.h"

#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace quillora {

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
    // The page runs up under a transparent title bar, and the whole page is a handle to move it.
    m_window = std::make_unique<TitledWindow>(
        TitledWindow::Options{contentSize(), WindowTitleBar::Background::transparent, true}, [this] {
            if (m_onClose)
                m_onClose();
        });
    // Finishing the tour closes the window the way its close button does.
    m_view = new OnboardingView(
        settings, setupPermissions, m_progress, scheduler, clock, [this] { close(); }, m_window.get());
    m_window->setContent(m_view);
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

TitledWindow& OnboardingWindowController::window() const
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
    m_window->retitle(localized(SetupCopy::welcomeTitle));
}

QSize OnboardingWindowController::windowSize()
{
    return TitledWindow::windowSize(contentSize());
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
