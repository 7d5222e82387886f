#pragma once

#include "common/KeyboardLayout.h"
#include "controls/KeyboardControlsKeyPictures.h"
#include "controls/KeyboardControlsMode.h"
#include "controls/KeyboardNowPlaying.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace quillora {

class KeyboardControlsHintView;
class OverlayWindow;
class SettingsStore;

namespace platform {
struct Platform;
}

/// The floating card that shows, while a keyboard-controls mode is held, which keys do what. It
/// covers the whole screen under the pointer with a transparent panel that never takes a click
/// or the focus and never activates the program, and it owns the now-playing tracker whose track
/// the media card names. Main thread only.
class KeyboardControlsHints : public QObject {
    Q_OBJECT
public:
    /// The panel's size before it is first placed on a screen.
    static constexpr int ContentWidth = 304;
    static constexpr int ContentHeight = 216;

    /// No panel and no mode yet; tracking off.
    KeyboardControlsHints(SettingsStore& settings, platform::Platform& platform, QObject* parent = nullptr);
    ~KeyboardControlsHints() override;

    /// Shows the card for `mode`; no mode hides it. The mode shown already changes nothing, so
    /// holding the modifiers neither rebuilds nor moves the card. A new mode replaces the card's
    /// content and places the panel on the screen under the pointer (the main screen when the
    /// pointer is on none; where it was when there is no screen at all).
    void show(std::optional<KeyboardControlsMode> mode);

    KeyboardNowPlaying& nowPlaying() { return m_nowPlaying; }
    const std::optional<KeyboardControlsMode>& mode() const { return m_mode; }
    /// None until the first mode is shown; kept from then on.
    OverlayWindow* panel() const { return m_panel.get(); }
    /// The card's current content; none before the first mode.
    KeyboardControlsHintView* view() const;

private:
    const KeyboardLayout& layout();

    SettingsStore& m_settings;
    platform::Platform& m_platform;
    KeyboardNowPlaying m_nowPlaying;
    std::unique_ptr<OverlayWindow> m_panel;
    QPointer<KeyboardControlsHintView> m_view;
    std::optional<KeyboardControlsMode> m_mode;
    // The keyboard is built again only when its geometry or legend style changed; building it
    // reads every key's legend from the input source.
    std::optional<KeyboardLayout> m_layout;
    // The drawn keys, shared by every card the panel shows.
    KeyboardControlsKeyPictures m_pictures;
};

} // namespace quillora
