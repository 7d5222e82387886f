#include "setup/SettingsWindowController.h"

#include "base/Scheduler.h"
#include "common/AppLocalization.h"

#include <QCloseEvent>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace quillora {

namespace {

/// Hides instead of closing and reports each close.
class SettingsWindow final : public QWidget {
public:
    explicit SettingsWindow(std::function<void()> onClose)
        : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
          m_onClose(std::move(onClose))
    {
        setAttribute(Qt::WA_DeleteOnClose, false);
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        event->accept();
        if (m_onClose)
            m_onClose();
    }

private:
    std::function<void()> m_onClose;
};

} // namespace

SettingsWindowController::SettingsWindowController(QWidget* rootView, std::function<void()> onClose,
                                                   Scheduler& scheduler, QObject* parent)
    : QObject(parent),
      m_onClose(std::move(onClose)),
      m_rootView(rootView)
{
    m_window = std::make_unique<SettingsWindow>([this] {
        if (m_onClose)
            m_onClose();
    });
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The window's own size holds, not the root view's: the form scrolls within it.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(rootView, 0, Qt::AlignHCenter);
    retitle();
    // Titled and closable only: no resize control, so the window keeps the size it opens at.
    m_window->setFixedSize(contentSize());
    if (const QScreen* screen = m_window->screen()) {
        QRect frame(QPoint(), contentSize());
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

QWidget& SettingsWindowController::window() const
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
    m_window->setWindowTitle(title());
}

} // namespace quillora
