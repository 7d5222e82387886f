/*
 * Maps each keyboard finish to the raw text it is saved as and to its name in the interface
 * language, and maps raw text back to a finish by searching the list of all finishes. A new case
 * needs an entry in that list and in both switches; otherwise it cannot be parsed, or it gets an
 * empty text or name.
 */
#include "common/KeyboardFinish.h"

#include "base/EnumText.h"
#include "common/AppLocalization.h"

namespace quillora {

const QList<KeyboardFinish>& allKeyboardFinishes()
{
    // A function-local static, built on the first call and then handed out by reference. It lists
    // the cases in the enum's own order, which is also the order the settings show.
    static const QList<KeyboardFinish> finishes{
        KeyboardFinish::automatic, KeyboardFinish::spaceBlack, KeyboardFinish::silver, KeyboardFinish::spaceGray,
        KeyboardFinish::midnight,  KeyboardFinish::starlight,  KeyboardFinish::glass};
    return finishes;
}

QString toString(KeyboardFinish finish)
{
    // Each string is the case name spelled exactly, because this text is what gets saved; renaming
    // a case here changes what is written to settings.
    switch (finish) {
    case KeyboardFinish::automatic:
        return QStringLiteral("automatic");
    case KeyboardFinish::spaceBlack:
        return QStringLiteral("spaceBlack");
    case KeyboardFinish::silver:
        return QStringLiteral("silver");
    case KeyboardFinish::spaceGray:
        return QStringLiteral("spaceGray");
    case KeyboardFinish::midnight:
        return QStringLiteral("midnight");
    case KeyboardFinish::starlight:
        return QStringLiteral("starlight");
    case KeyboardFinish::glass:
        return QStringLiteral("glass");
    }
    // Reached only for a value outside the enum's seven cases, and gives an empty string.
    return {};
}

std::optional<KeyboardFinish> keyboardFinishFromString(QStringView text)
{
    // The candidates come from allKeyboardFinishes, so this can only ever return a finish that
    // appears in that list.
    return enumFromText(text, allKeyboardFinishes());
}

QString displayName(KeyboardFinish finish)
{
    // The English names are the keys passed to AppLocalization::localizedString, which returns the
    // text shown in the interface language.
    switch (finish) {
    case KeyboardFinish::automatic:
        return AppLocalization::localizedString(QStringLiteral("Automatic"));
    case KeyboardFinish::spaceBlack:
        return AppLocalization::localizedString(QStringLiteral("Space Black"));
    case KeyboardFinish::silver:
        return AppLocalization::localizedString(QStringLiteral("Silver"));
    case KeyboardFinish::spaceGray:
        return AppLocalization::localizedString(QStringLiteral("Space Gray"));
    case KeyboardFinish::midnight:
        return AppLocalization::localizedString(QStringLiteral("Midnight"));
    case KeyboardFinish::starlight:
        return AppLocalization::localizedString(QStringLiteral("Starlight"));
    case KeyboardFinish::glass:
        return AppLocalization::localizedString(QStringLiteral("Glass"));
    }
    // As in toString, this is reached only for a value outside the cases and gives an empty name.
    return {};
}

} // namespace quillora
