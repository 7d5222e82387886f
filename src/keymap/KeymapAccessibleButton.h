#pragma once

class QWidget;

namespace quillora {

/// What a Keymap widget that acts as a button (a key, a window thumbnail) tells accessibility:
/// whether it is a button now (a key that cannot be clicked is only described), whether it is
/// left out altogether, and what its default action does. A widget inherits this next to
/// QWidget and calls `install()` once; its accessibility element then has the button role and
/// the press action exactly while `isAccessibleButton()` holds, and is reported invisible while
/// `isAccessiblyAbsent()` holds. Its label is the widget's accessible name. Main thread only.
class KeymapAccessibleButton {
public:
    virtual ~KeymapAccessibleButton() = default;

    virtual bool isAccessibleButton() const = 0;
    virtual bool isAccessiblyAbsent() const { return false; }
    /// The default action; called only while `isAccessibleButton()` holds.
    virtual void accessiblePress() = 0;

    /// Puts in the accessibility factory for such widgets (once per process).
    static void install();
};

} // namespace quillora
