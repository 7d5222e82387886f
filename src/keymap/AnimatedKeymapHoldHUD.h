#pragma once

#include "keymap/KeymapHeldPreview.h"
#include "launcher/ValueAnimator.h"

#include <QWidget>

#include <optional>

namespace quillora {

class AppIconCache;
class Clock;
class KeymapHoldHUD;
class Scheduler;

/// Hosts the held-key card for one hold of a key and plays its entrance: made invisible (opacity
/// 0, 97 %), it fades in from 70 % and grows to full size over 0.14 s, ease-in, about the middle
/// of the card's top edge, starting on the main queue's next turn so that it has been placed and
/// sized first. Previews that arrive meanwhile wait, the newest replacing older ones, and are
/// shown once when the entrance ends, so the content never changes under the animation; after
/// it, each preview replaces the card's content in place. During the entrance the card is drawn
/// once into a picture, which every frame only copies.
///
/// Destroying the view (the preview was cleared) drops the animation and any waiting preview at
/// once. Never takes clicks. Main thread only.
class AnimatedKeymapHoldHUD : public QWidget {
    Q_OBJECT
public:
    static constexpr double EntranceDuration = 0.14;
    static constexpr double EntranceStartOpacity = 0.7;
    static constexpr double EntranceStartScale = 0.97;

    AnimatedKeymapHoldHUD(const KeymapHeldPreview& preview, AppIconCache& icons, Scheduler& scheduler,
                          const Clock& clock, QWidget* parent = nullptr);
    ~AnimatedKeymapHoldHUD() override;

    /// A newer value of the preview (a refresh, or another key's).
    void updatePreview(const KeymapHeldPreview& preview);

    /// True when `displayed` shows the same key, the same window (or none for both) and the very
    /// same image (or none for both); titles and applications do not count.
    static bool isDisplaying(const std::optional<KeymapHeldPreview>& displayed, const KeymapHeldPreview& preview);

    bool isAnimatingEntrance() const { return m_isAnimatingEntrance; }
    /// What the card shows.
    const std::optional<KeymapHeldPreview>& displayedPreview() const { return m_displayedPreview; }
    /// The newest preview that arrived during the entrance.
    const std::optional<KeymapHeldPreview>& pendingPreview() const { return m_pendingPreview; }

    /// How the card is drawn now: its opacity and its scale about the top edge's middle.
    double presentationOpacity() const { return m_opacity; }
    double presentationScale() const { return m_scale; }
    /// Whether the card is drawn from a picture (only during the entrance).
    bool isRasterized() const;

    KeymapHoldHUD& card() const { return *m_card; }
    /// The card proper within this view (the rest is room for its shadow).
    QRectF cardRect() const;

    QSize sizeHint() const override;

private:
    class EntranceEffect;

    void animateEntrance();
    void finishEntrance();
    void display(const KeymapHeldPreview& preview);
    void setPresentation(double opacity, double scale);

    KeymapHoldHUD* m_card = nullptr;
    EntranceEffect* m_effect = nullptr; // only during the entrance; the view owns it
    ValueAnimator m_entrance;
    bool m_isAnimatingEntrance = false;
    std::optional<KeymapHeldPreview> m_displayedPreview;
    std::optional<KeymapHeldPreview> m_pendingPreview;
    double m_opacity = 1;
    double m_scale = 1;
};

} // namespace quillora
