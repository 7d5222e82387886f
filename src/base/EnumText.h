#pragma once

#include <QStringView>

#include <optional>

namespace quillora {

/// The case of `cases` whose raw text (its `toString`, found next to the enumeration) is exactly
/// `text`; none when no case matches. For the text-valued enumerations read from settings and
/// payloads, where an unknown text must give no value rather than a guess.
template <typename Range>
auto enumFromText(QStringView text, const Range& cases) -> std::optional<std::decay_t<decltype(*std::begin(cases))>>
{
    for (const auto& value : cases)
        if (text == toString(value))
            return value;
    return std::nullopt;
}

} // namespace quillora
