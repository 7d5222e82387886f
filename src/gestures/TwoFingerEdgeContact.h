#pragma once

#include <QList>
#include <QPointF>

#include <cstdint>

namespace quillora {

struct MTTouch;

/// One contact as the edge recognizers see it: the record's path index, which stays the same while
/// the finger stays down, and its normalized position clamped to 0...1 on each axis.
struct TwoFingerEdgeContact {
    std::int32_t id = 0;
    QPointF position;

    /// Exact, unlike QPointF's own fuzzy comparison.
    bool operator==(const TwoFingerEdgeContact& other) const
    {
        return id == other.id && position.x() == other.position.x() && position.y() == other.position.y();
    }

    static TwoFingerEdgeContact fromTouch(const MTTouch& touch);

    /// One contact per record, in record order, whatever the record's state.
    static QList<TwoFingerEdgeContact> fromTouches(const QList<MTTouch>& touches);
};

} // namespace quillora
