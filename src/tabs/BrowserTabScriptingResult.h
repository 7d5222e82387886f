#pragma once

#include "tabs/BrowserTabScriptingError.h"

#include <utility>
#include <variant>

namespace quillora {

/// What a scripting request came back with: its value, or why it failed.
template <typename T>
class BrowserTabScriptingResult {
public:
    BrowserTabScriptingResult(T value)
        : m_outcome(std::in_place_index<0>, std::move(value))
    { }
    BrowserTabScriptingResult(BrowserTabScriptingError error)
        : m_outcome(std::in_place_index<1>, error)
    { }

    bool hasValue() const { return m_outcome.index() == 0; }
    /// Only when `hasValue()`.
    const T& value() const { return std::get<0>(m_outcome); }
    /// Only when not `hasValue()`.
    BrowserTabScriptingError error() const { return std::get<1>(m_outcome); }

    bool operator==(const BrowserTabScriptingResult&) const = default;

private:
    std::variant<T, BrowserTabScriptingError> m_outcome;
};

} // namespace quillora
