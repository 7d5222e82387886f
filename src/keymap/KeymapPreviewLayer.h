#pragma once

#include <QPointer>
#include <QWidget>

namespace quillora {

class AnimatedKeymapHoldHUD;
class AppIconCache;
class Clock;
class KeymapPreviewState;
class Scheduler;

/// Lies over the whole Keymap panel and shows the held-key card while the preview state has a
/// preview: the card centred, above everything else of the panel, never taking clicks (the board
/// under it keeps them). A new hold brings a new card with its entrance; clearing the preview
/// removes the card at once. The owner sizes the layer to the panel. Main thread only.
class KeymapPreviewLayer : public QWidget {
    Q_OBJECT
public:
    KeymapPreviewLayer(KeymapPreviewState& state, AppIconCache& icons, Scheduler& scheduler, const Clock& clock,
                       QWidget* parent = nullptr);
    ~KeymapPreviewLayer() override;

    /// The card's host while a preview is shown; none otherwise.
    AnimatedKeymapHoldHUD* hud() const { return m_hud; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void placeCard();

    KeymapPreviewState& m_state;
    AppIconCache& m_icons;
    Scheduler& m_scheduler;
    const Clock& m_clock;
    QPointer<AnimatedKeymapHoldHUD> m_hud;
};

} // namespace quillora
