/*
 * Turns a hot-key failure into a localized message that carries the operating system's status code
 * as a signed 64-bit number.
 */
#include "input/HotKeyError.h"

#include "common/AppLocalization.h"

namespace quillora {

QString HotKeyError::localizedDescription() const
{
    const QVariantList arguments{qlonglong(status)};
    switch (kind) {
    case Kind::eventHandler:
        return AppLocalization::format(
            QStringLiteral("The global shortcut event handler could not be installed (OSStatus %lld)."), arguments);
    case Kind::registration:
        // Registration failures, and any kind value outside the enum, fall through to the shared
        // message after the switch.
        break;
    }
    return AppLocalization::format(
        QStringLiteral("The shortcut could not be registered. It may already be used by another app (OSStatus %lld)."),
        arguments);
}

} // namespace quillora
