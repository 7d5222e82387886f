#pragma once

#include <QString>

#include <optional>

namespace quillora {

/// The characters printed on a key: the main one and, where Shift types something else, the
/// shifted one above it.
struct KeyboardLegend {
    QString primary;
    std::optional<QString> secondary;

    bool operator==(const KeyboardLegend&) const = default;
};

} // namespace quillora
