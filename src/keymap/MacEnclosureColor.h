#pragma once

#include "common/KeyboardFinish.h"

#include <QColor>
#include <QList>
#include <QString>

namespace quillora {

/// The enclosure colours of the Macs the program knows, each drawn as the keyboard's chassis.
enum class MacEnclosureColor { spaceBlack, silver, spaceGray, midnight, starlight };

/// Every colour, in the order above.
const QList<MacEnclosureColor>& allMacEnclosureColors();

/// The opaque sRGB colour of the chassis in this enclosure colour.
QColor chassisColor(MacEnclosureColor color);

/// The finish named after the colour (they share their names).
KeyboardFinish keyboardFinish(MacEnclosureColor color);

/// The colour's name in the interface language: the name of the finish of the same name.
QString displayName(MacEnclosureColor color);

} // namespace quillora
