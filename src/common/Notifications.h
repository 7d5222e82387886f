#pragma once

#include "common/SetupPermissionKind.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace quillora {

/// The process-local notifications through which features that hold no reference to each other
/// talk: the launcher panel's input reaching the launcher view, the launcher's show and hide
/// announcements, and requests to the shell. Each name is built once, on first use.
namespace Notifications {

const QString& overlayKeyDown();
const QString& overlayScrollWheel();
const QString& overlayNavigatePage();
const QString& overlayWillShow();
const QString& overlayWillHide();
const QString& overlayDidHide();
const QString& openSettingsRequested();
const QString& globalInputSafetyDidTrip();
/// Object: the `SetupPermissionKind` to set up (see `permissionKindObject`).
const QString& openPermissionSetupRequested();

/// The object to post with `openPermissionSetupRequested`.
QVariant permissionKindObject(SetupPermissionKind kind);

/// The permission kind carried as the object of `openPermissionSetupRequested`; none when the
/// object is missing or anything other than a kind (a text naming a kind included), so that the
/// receiver ignores the request.
std::optional<SetupPermissionKind> permissionKind(const QVariant& object);

} // namespace Notifications

/// Payload of `overlayKeyDown`: one key pressed in the launcher while no text field has focus.
struct OverlayKeyDownPayload {
    /// Virtual key code; none when the payload held no readable 16-bit code.
    std::optional<quint16> keyCode;
    /// The key's characters ignoring modifiers; empty when it has none.
    QString characters;

    QVariantMap toUserInfo() const;
    /// Reads a payload; a missing or mistyped value takes its default (no key code, no text).
    static OverlayKeyDownPayload read(const QVariantMap& userInfo);

    bool operator==(const OverlayKeyDownPayload&) const = default;
};

/// Payload of `overlayNavigatePage`: one page step, -1 (previous) or +1 (next).
struct OverlayNavigatePagePayload {
    qint64 delta = 0;

    QVariantMap toUserInfo() const;
    /// A missing or mistyped "delta" reads as 0 (no step).
    static OverlayNavigatePagePayload read(const QVariantMap& userInfo);

    bool operator==(const OverlayNavigatePagePayload&) const = default;
};

/// Bits of a scroll event's gesture phase and momentum phase.
namespace ScrollPhase {
inline constexpr quint64 none = 0;
inline constexpr quint64 began = 1;
inline constexpr quint64 stationary = 2;
inline constexpr quint64 changed = 4;
inline constexpr quint64 ended = 8;
inline constexpr quint64 cancelled = 16;
inline constexpr quint64 mayBegin = 32;
} // namespace ScrollPhase

/// Payload of `overlayScrollWheel`: one scroll-wheel or swipe event over the launcher.
struct OverlayScrollWheelPayload {
    double dx = 0;
    double dy = 0;
    /// Gesture phase bits; none when the payload held no readable phase.
    std::optional<quint64> phase;
    quint64 momentumPhase = ScrollPhase::none;
    /// A swipe-gesture event rather than a scroll event.
    bool isSwipe = false;
    /// Precise (trackpad) deltas rather than wheel steps.
    bool precise = false;
    /// Event time, seconds since the system started.
    double timestamp = 0;

    /// The phase says the gesture ends (ended or cancelled bit); an absent phase does not.
    bool isEnding() const;
    /// The event belongs to momentum scrolling.
    bool hasMomentum() const { return momentumPhase != ScrollPhase::none; }

    QVariantMap toUserInfo() const;
    /// Reads a payload; a missing or mistyped value takes its default.
    static OverlayScrollWheelPayload read(const QVariantMap& userInfo);

    bool operator==(const OverlayScrollWheelPayload&) const = default;
};

} // namespace quillora
