#pragma once

#include <functional>
#include <utility>

namespace quillora {

/// A two-way binding on one setting: how a control reads the current value and writes a new one.
/// The settings views hold no values of their own; every read goes back to the owner (usually a
/// `SettingsStore` property, whose setter saves all settings).
template <typename T>
struct SettingBinding {
    std::function<T()> get;
    std::function<void(const T&)> set;

    /// A binding on a getter and setter of `object`.
    template <typename Object, typename Value, typename Argument>
    static SettingBinding of(Object& object, Value (Object::*getter)() const, void (Object::*setter)(Argument))
    {
        return {[&object, getter] { return T((object.*getter)()); },
                [&object, setter](const T& value) { (object.*setter)(value); }};
    }
};

} // namespace quillora
