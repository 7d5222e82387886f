/*
 * Builds KeyboardKeySpec::Kind values through named factories behind a private constructor. Each
 * factory fills only the texts its case carries.
 */
#include "common/KeyboardKeySpec.h"

namespace quillora {

KeyboardKeySpec::Kind::Kind(Case kindCase, std::optional<QString> symbol, QString label)
    : m_case(kindCase),
      m_symbol(std::move(symbol)),
      m_label(std::move(label))
{ }

KeyboardKeySpec::Kind KeyboardKeySpec::Kind::function(const QString& symbol, const QString& label)
{
    return Kind(Case::function, symbol, label);
}

KeyboardKeySpec::Kind KeyboardKeySpec::Kind::modifier(const QString& label, const std::optional<QString>& symbol)
{
    return Kind(Case::modifier, symbol, label);
}

KeyboardKeySpec::Kind KeyboardKeySpec::Kind::arrow(const QString& symbol)
{
    // An arrow carries only its symbol, so its label is left empty.
    return Kind(Case::arrow, symbol, QString());
}

KeyboardKeySpec::Kind KeyboardKeySpec::Kind::plain(Case kindCase)
{
    // In debug builds, this catches a case that carries texts being made without them.
    Q_ASSERT(kindCase != Case::function && kindCase != Case::modifier && kindCase != Case::arrow);
    return Kind(kindCase, std::nullopt, QString());
}

} // namespace quillora
