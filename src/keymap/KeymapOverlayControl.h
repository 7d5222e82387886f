#pragma once

#include "common/KeymapMode.h"
#include "platform/Types.h"

#include <QObject>

#include <optional>

namespace quillora {

/// What the Keymap's callers outside the panel use of its overlay manager: the shortcut
/// monitors, the trackpad and the other overlays show, prepare and hide the Keymap through
/// this and nothing more. Callers hold it weakly (`QPointer`), because the manager may be gone
/// when their queued work runs. The tests of those callers drive a recording stand-in.
class KeymapOverlayControl : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~KeymapOverlayControl() override = default;

    /// The panel is presented.
    virtual bool isVisible() const = 0;

    /// Builds a presentation ahead of time for the application that is in front, so that the
    /// next `show` for the same application only has to put the panel on screen.
    virtual void prepareForShow(const std::optional<platform::RunningApplication>& targetApplication) = 0;

    /// Shows the panel on `screen` (none: the screen under the pointer) for `targetApplication`
    /// (none: the frontmost application), in `initialMode` when one is given.
    virtual void show(const std::optional<platform::Screen>& screen,
                      const std::optional<platform::RunningApplication>& targetApplication,
                      std::optional<KeymapMode> initialMode) = 0;

    virtual void hide() = 0;

    /// Opens the favourite application bound to `keyCode` while the shortcut is held; false
    /// when the key has no favourite.
    virtual bool openFavoriteApp(quint16 keyCode) = 0;

Q_SIGNALS:
    void isVisibleChanged(bool isVisible);
};

} // namespace quillora
