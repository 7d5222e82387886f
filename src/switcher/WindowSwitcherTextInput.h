#pragma once

#include <QString>

namespace quillora {

/// What one key press contributes to a switcher's search field.
struct WindowSwitcherTextInput {
    enum class Kind {
        /// Printable characters typed without Control or Command; `text` holds them.
        insert,
        /// Delete without Option or Command.
        deleteBackward,
        /// Option-Delete or Command-Delete: the whole field.
        clear,
    };

    Kind kind = Kind::insert;
    /// The inserted characters; empty for the other kinds.
    QString text;

    static WindowSwitcherTextInput insert(const QString& text) { return {Kind::insert, text}; }
    static WindowSwitcherTextInput deleteBackward() { return {Kind::deleteBackward, {}}; }
    static WindowSwitcherTextInput clear() { return {Kind::clear, {}}; }

    bool operator==(const WindowSwitcherTextInput&) const = default;
};

} // namespace quillora
