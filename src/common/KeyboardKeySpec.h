#pragma once

#include "common/KeyboardLegend.h"

#include <QRectF>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace quillora {

/// One key of the drawn keyboard.
struct KeyboardKeySpec {
    /// What a key is: it decides how the key is drawn and what a click on it does. Function keys
    /// carry their symbol image name and label, modifiers their label and symbol (if any), arrows
    /// their symbol; the other kinds carry nothing. Two kinds are equal when their cases and
    /// texts are.
    class Kind {
    public:
        /// `deleteKey` and `returnKey` because `delete` and `return` are reserved words.
        enum class Case {
            function,
            modifier,
            arrow,
            escape,
            touchID,
            printable,
            tab,
            capsLock,
            shift,
            space,
            deleteKey,
            returnKey,
        };

        static Kind function(const QString& symbol, const QString& label);
        static Kind modifier(const QString& label, const std::optional<QString>& symbol);
        static Kind arrow(const QString& symbol);
        /// One of the kinds without texts (escape to returnKey).
        static Kind plain(Case kindCase);

        Case kindCase() const { return m_case; }
        /// The function key's symbol image name, the modifier's symbol (none for eisu and kana)
        /// or the arrow's symbol; none for the other kinds.
        const std::optional<QString>& symbol() const { return m_symbol; }
        /// The function key's or the modifier's label; empty for the other kinds.
        const QString& label() const { return m_label; }

        bool operator==(const Kind&) const = default;

    private:
        Kind(Case kindCase, std::optional<QString> symbol, QString label);

        Case m_case = Case::printable;
        std::optional<QString> m_symbol;
        QString m_label;
    };

    /// Unique within a layout ("escape", "f1", "number-0", "q-row-letter-3", ...).
    QString id;
    /// The macOS virtual key code; none only for the Touch ID key.
    std::optional<quint16> keyCode;
    /// The key's rectangle on the 3635 by 1562 board, origin top-left, y down.
    QRectF frame;
    Kind kind = Kind::plain(Kind::Case::printable);
    /// None for keys drawn from their kind alone (function, modifier, space, Touch ID, arrows).
    std::optional<KeyboardLegend> legend;

    bool operator==(const KeyboardKeySpec&) const = default;
};

} // namespace quillora
