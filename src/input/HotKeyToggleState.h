#pragma once

#include "input/HotKeyController.h"
#include "input/HotKeyShortcut.h"

#include <QSet>
#include <QString>

#include <optional>

namespace quillora {

/// The press, hold and toggle decisions of one shortcut, embedded in the hot-key monitor that
/// owns it and changed in place by its two operations. It acts on nothing itself: each answer
/// tells the owner whether to swallow the event and whether to prepare, show or hide its
/// overlay, or that another key went down while the shortcut is held.
///
/// Main thread only, like the owners' event taps and hot-key handlers.
struct HotKeyToggleState {
    struct Decision {
        enum class Kind {
            pass,
            consume,
            prepareAndConsume,
            prepareAndPass,
            showAndConsume,
            showAndPass,
            hideAndConsume,
            hideAndPass,
            /// Another key went down while the shortcut is held; see `keyCode`.
            heldKey,
        };

        Kind kind = Kind::pass;
        /// The other key, for `heldKey` only.
        quint16 keyCode = 0;

        static Decision heldKey(quint16 keyCode) { return {Kind::heldKey, keyCode}; }
        bool operator==(const Decision&) const = default;

        /// Whether the event is to be swallowed; for `heldKey` the owner decides.
        bool consumes() const;
        /// "pass", "showAndConsume", "heldKey(40)"…
        QString toString() const;
    };

    /// The shortcut watched; none lets every event pass.
    std::optional<HotKeyShortcut> shortcut;
    /// False: a key shortcut acts on its key down, a modifier-only one when its chord is
    /// released. True: a press prepares, its release shows or hides, and keys pressed meanwhile
    /// are reported. Fixed by the owner at creation.
    bool invokesOnKeyUp = false;
    /// A press of the shortcut is in progress.
    bool consumingPrimary = false;
    /// The owner acted on another key during this press; its release neither shows nor hides.
    bool didPerformHeldAction = false;
    /// Keys acted on during the press; their further key downs and their key ups are swallowed.
    QSet<quint16> consumedHeldKeyCodes;

    /// Decides on one event-tap event: `type` is the event type (KeyEventType), `flags` the
    /// event flags, `isOverlayVisible` the owner's overlay right now.
    Decision handle(quint32 type, quint16 keyCode, quint64 flags, bool isOverlayVisible);

    /// Decides on one hot-key phase; `primaryKeyIsDown` says whether the owner's own event tap
    /// still sees the shortcut's key held. Never answers `heldKey`.
    Decision handleCarbonPhase(HotKeyController::Phase phase, bool primaryKeyIsDown, bool isOverlayVisible);

    // The owner's duties, in one place each.

    /// The owner's shortcut setting changed: watch `newShortcut` and forget the press.
    void setShortcut(std::optional<HotKeyShortcut> newShortcut);
    /// The owner removed its event tap: forget the press.
    void resetPress();
    /// The owner acted on a `heldKey` decision: while a press is in progress, its release ends
    /// the press quietly and the key's further events are swallowed.
    void recordHeldAction(quint16 keyCode);

private:
    void beginPress();
    /// Ends the press: quietly after a held action, else toggling; `consume` picks the variant.
    Decision endPress(bool isOverlayVisible, bool consume);
};

} // namespace quillora
