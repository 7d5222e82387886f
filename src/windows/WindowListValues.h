#pragma once

#include <QRectF>
#include <QVariant>

#include <optional>

namespace quillora {

/// Reads the values of a window-server list entry, which are outside input: a key may be missing
/// or hold another type, and a number may not be finite. Every reader of the list converts
/// through these, so all of them agree on what an entry says. Pure; any thread.
namespace WindowListValues {

/// The integer value of a number (`platform::isNumberValue`), cut towards zero. None for
/// anything else, and for a value that is not finite: it must not reach an integer conversion.
std::optional<qint64> integer(const QVariant& value);

/// A finite number, or none.
std::optional<double> finiteNumber(const QVariant& value);

/// The rectangle of a bounds dictionary ("X", "Y", "Width", "Height", all finite numbers),
/// standardised (a negative size describes the same area as its mirror), or none.
std::optional<QRectF> bounds(const QVariant& value);

} // namespace WindowListValues

} // namespace quillora
