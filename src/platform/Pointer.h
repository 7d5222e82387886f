#pragma once

#include <QPointF>

namespace quillora::platform {

/// The mouse pointer, in global display coordinates (top-left origin, y down).
class Pointer {
public:
    virtual ~Pointer() = default;
    virtual QPointF location() const = 0;
};

} // namespace quillora::platform
