#include "setup/SettingsWindowController.h"

#include "base/Scheduler.h"
#include "common/AppLocalization.h"

#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace quillora {

SettingsWindowController::SettingsWindowController(QWidget* rootView, std::function<void()> onClose,
                                                   Scheduler& scheduler, QObject* parent)
    : QObject(parent),
      m_onClose(std::move(onClose)),
      m_rootView(rootView)
{
    // Its own opaque title bar, the same on every desktop, with or without a window manager.
    m_window = std::make_unique<TitledWindow>(
        TitledWindow::Options{contentSize(), WindowTitleBar::Background::opaque, false}, [this] {
            if (m_onClose)
                m_onClose();
        });
    // The window's own size holds, not the root view's: the form scrolls within it.
    m_window->setContent(rootView);
    retitle();
    if (const QScreen* screen = m_window->screen()) {
        QRect frame = m_window->geometry();
        frame.moveCenter(screen->availableGeometry().center());
        m_window->move(frame.topLeft());
    }

    // The language is announced before the lookups read it: the title waits a main-queue turn,
    // and a pending turn neither keeps the controller alive nor touches it once it is gone.
    if (AppLocalization* localization = AppLocalization::shared()) {
        connect(localization, &AppLocalization::languageChanged, this, [this, &scheduler] {
            QPointer<SettingsWindowController> self(this);
            scheduler.post([self] {
                if (self && self->m_window)
                    self->retitle();
            });
        });
    }
}

SettingsWindowController::~SettingsWindowController() = default;

TitledWindow& SettingsWindowController::window() const
{
    return *m_window;
}

void SettingsWindowController::showWindow()
{
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

QString SettingsWindowController::title()
{
    return AppLocalization::localizedString(QStringLiteral("Settings"));
}

void SettingsWindowController::retitle()
{
    m_window->retitle(title());
}

} // namespace quillora
