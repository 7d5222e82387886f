#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace quillora {

/// The colour of the drawn keyboard. `automatic` follows the Mac's enclosure colour, `glass` is a
/// translucent dark look, the others name a colour. Saved as its raw text (the case name).
enum class KeyboardFinish { automatic, spaceBlack, silver, spaceGray, midnight, starlight, glass };

/// Every finish, in the order the settings list them.
const QList<KeyboardFinish>& allKeyboardFinishes();

/// The raw text, e.g. "spaceBlack".
QString toString(KeyboardFinish finish);

/// The finish whose raw text is exactly `text`; none for any other text.
std::optional<KeyboardFinish> keyboardFinishFromString(QStringView text);

/// The finish's name in the interface language ("Space Black", "Glass", ...).
QString displayName(KeyboardFinish finish);

} // namespace quillora
