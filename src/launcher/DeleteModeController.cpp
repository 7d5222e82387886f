#include "launcher/DeleteModeController.h"

#include "input/KeyEventCodes.h"
#include "input/LocalEventMonitor.h"
#include "input/QtKeyTranslation.h"

#include <QKeyEvent>
#include <QPointer>

namespace quillora {

DeleteModeController::DeleteModeController(QObject* parent)
    : QObject(parent)
{ }

DeleteModeController::~DeleteModeController() = default;

void DeleteModeController::start()
{
    // A second monitor would outlive every stop; one is enough.
    if (m_monitor)
        return;
    QPointer<DeleteModeController> self(this);
    m_monitor = std::make_unique<LocalEventMonitor>(
        std::initializer_list<QEvent::Type>{QEvent::KeyPress, QEvent::KeyRelease}, [self](QObject*, QEvent* event) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Only the modifier keys' own presses and releases are flag changes.
            if (self && QtKeyTranslation::modifierFlagOfKey(key->key()) != 0)
                self->setDeleteMode((QtKeyTranslation::heldModifierFlags(*key) & ModifierFlag::option) != 0);
            return false; // the event goes on to where it was going
        });
}

void DeleteModeController::stop()
{
    m_monitor.reset();
    setDeleteMode(false);
}

void DeleteModeController::setDeleteMode(bool on)
{
    if (m_deleteMode == on)
        return;
    m_deleteMode = on;
    Q_EMIT isDeleteModeChanged(on);
}

} // namespace quillora
