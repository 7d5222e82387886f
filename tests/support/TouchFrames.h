#pragma once

#include "gestures/MTTouch.h"
#include "gestures/TwoFingerEdgeContact.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace quillora::test {

/// A touching contact (state 4) with path index and finger id `id` at normalized (`x`, `y`).
MTTouch touchAt(std::int32_t id, float x, float y, std::uint32_t state = 4);

/// The bytes the multitouch framework hands over for these records: 96 bytes each, little-endian,
/// written at the record's documented offsets (not through MTTouch's own layout).
QByteArray touchFrame(const QList<MTTouch>& touches);

/// A contact as the edge recognizers take it.
inline TwoFingerEdgeContact contactAt(std::int32_t id, double x, double y)
{
    return {id, {x, y}};
}

/// A recognizer's events in order, by their own `toString`, joined by ", ".
template <typename Events>
QString eventsText(const Events& events)
{
    QStringList texts;
    for (const auto& event : events)
        texts.append(event.toString());
    return texts.join(QStringLiteral(", "));
}

} // namespace quillora::test
