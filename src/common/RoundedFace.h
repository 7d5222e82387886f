#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillora {

/// The rounded design of the system font, where the system has one: a sans-serif face with
/// rounded stroke ends, used for keycap letters. Without one installed, text keeps the plain
/// system font; nothing is reported.
namespace RoundedFace {

/// The rounded faces looked for, the preferred first.
const QStringList& candidates();

/// The first of `candidates` among `installed` (compared without regard to case), spelled as
/// installed; none when none is.
std::optional<QString> choose(const QStringList& installed);

/// The rounded face of this system, looked up once.
std::optional<QString> family();

/// `font` in the rounded face (size and weight kept), or unchanged without one.
QFont applied(QFont font);

} // namespace RoundedFace
} // namespace quillora
