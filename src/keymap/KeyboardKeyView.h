#pragma once

#include "catalog/ApplicationItem.h"
#include "common/KeyboardFinish.h"
#include "common/KeyboardKeySpec.h"
#include "common/KeymapMode.h"
#include "keymap/KeyAssignment.h"
#include "keymap/KeymapAccessibleButton.h"
#include "keymap/KeymapAppIcon.h"
#include "windows/KeymapWindow.h"

#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace quillora {

class AppIconCache;
class Clock;
class Scheduler;
class ValueAnimator;
class KeyPressState;
class KeyPointerCursorInstaller;
class KeyRightClickMonitor;
class KeyboardKeyAssignedContent;
class KeyboardKeyShadowCache;
class KeymapKeyPopover;

/// One key of the Keymap board: the cap, what is drawn on it, the hover lift, the press, the
/// clicks, the key's popover and the accessibility description. It owns no model state; the
/// board decides what a click does and whether the popover shows.
///
/// The widget is the key's face: it takes the pointer there and nowhere else. What it draws
/// reaches beyond the face (the cap's shadow below it, the lift, the press), so on the board the
/// board paints it (`paintFace`) and the key only says when its look changed (`setOnLookChange`);
/// on its own the key paints itself, within its face. Main thread only.
class KeyboardKeyView : public QWidget, public KeymapAccessibleButton {
    Q_OBJECT
public:
    /// Everything the board hands a key.
    struct Inputs {
        KeyboardKeySpec spec;
        std::optional<KeymapWindow> window;
        std::optional<ApplicationItem> runningApp;
        std::optional<ApplicationItem> favoriteApp;
        bool favoriteIsRunning = false;
        KeymapMode mode = KeymapMode::windows;
        KeyboardFinish keyboardFinish = KeyboardFinish::automatic;
        bool transparentKeyboardFrame = false;
        bool isCapsLockOn = false;
        /// The board's binding: whether this key's popover shows.
        bool isPickerPresented = false;
    };

    /// Everything the drawing of a key depends on: two keys that look alike draw the same pixels.
    struct Look {
        KeyboardKeySpec spec;
        QSize size;
        bool invisible = false;
        bool assigned = false;
        QString title;
        QString appID;
        bool runningDot = false;
        qint64 icon = 0;
        bool glass = false;
        bool capsLockOn = false;
        bool pressed = false;
        /// How far the pointer's look has come: 0 off the key, 1 on it.
        double hover = 0;
        double scale = 1;

        bool operator==(const Look&) const = default;
    };

    /// What is bound to the key in `inputs.mode`; only the source field of that mode is read.
    static std::optional<KeyAssignment> assignment(const Inputs& inputs);
    /// Whether the key takes clicks: never a transparent key without an assignment, the space bar
    /// always, Touch ID never, every other kind exactly when it has a key code.
    static bool isClickable(const KeyboardKeySpec& spec, bool transparentKeyboardFrame, bool hasAssignment);
    /// The ISO return, taller than one row, takes the L-shaped cap.
    static bool isTallReturn(const KeyboardKeySpec& spec);
    static QColor defaultForeground(bool glass, bool hasAssignment);
    /// Where the content goes in a face of `size`: inset by max(0.09 h, 2), moved down by
    /// max(0.02 h, 0.5) while pressed.
    static QRectF contentRect(const QSizeF& size, bool isPressed);
    static double hoverScale(bool glass, bool isHovering, bool clickable, bool isPressed);
    /// How far what a key with a face of `size` draws may reach beyond the face, in whole
    /// points: the cap's rim and shadow, the lift, the press and the icon's shadow.
    static QMargins paintMargins(const QSizeF& size);
    static QString accessibilityLabel(const KeyboardKeySpec& spec, const std::optional<KeyAssignment>& assignment);

    /// `scheduler` and `clock` run the hover animation.
    KeyboardKeyView(AppIconCache& icons, Scheduler& scheduler, const Clock& clock,
                    const KeyPressState* pressState = nullptr, QWidget* parent = nullptr);
    ~KeyboardKeyView() override;

    void setInputs(const Inputs& inputs);
    const Inputs& inputs() const { return m_inputs; }
    void setPressState(const KeyPressState* pressState);
    /// Shadows shared with the other keys of the board (it outlives the key); none renders the
    /// shadow at every paint.
    void setShadowCache(KeyboardKeyShadowCache* shadows) { m_shadows = shadows; }
    /// Icon artworks shared with the other keys of the board (it outlives the key).
    void setArtworkCache(KeymapAppIcon::ArtworkCache* artworks);

    /// Whoever draws the key (the board) is told whenever its look changes: its state, what it
    /// shows, its size, the lift while it animates, an icon arriving. With nobody told, the key
    /// repaints itself.
    void setOnLookChange(std::function<void()> changed) { m_onLookChange = std::move(changed); }
    /// Paints the key as it looks now, its face's top-left corner at `origin`; it reaches
    /// `paintMargins` beyond the face.
    void paintFace(QPainter& p, const QPointF& origin);
    /// Makes the rendering of the key's cap as it looks now in the shared shadows at
    /// `pixelRatio`, ahead of its first paint; false when there was nothing to make.
    bool prepareCap(double pixelRatio);
    /// Paints a key with `inputs` and a face of `size`, its top-left corner at `origin`, drawn at
    /// `scale` (the lift) with the cap `hover` of the way (0 to 1) to its look under the
    /// pointer; `content` draws what is bound to it (none draws no binding). What the key view
    /// paints, for a key that is no view (one of another mode, drawn ahead).
    static void paintFace(QPainter& p, const QPointF& origin, const QSize& size, const Inputs& inputs, double scale,
                          double hover, bool pressed, KeyboardKeyShadowCache* shadows,
                          KeyboardKeyAssignedContent* content);
    /// The look of a key with `inputs` and a face of `size` at rest, `content` holding its binding.
    static Look restingLook(const Inputs& inputs, const QSize& size, const KeyboardKeyAssignedContent* content);
    /// How the key looks now.
    Look look() const { return currentLook(); }
    /// Neither hovered nor pressed nor lifted (nor on the way there): the key looks the way it
    /// does when nothing happens to it.
    bool isAtRest() const;

    void setOnClick(std::function<void()> action) { m_onClick = std::move(action); }
    void setOnRightClick(std::function<void()> action);
    /// The write half of the popover binding: called with false when the user dismisses the
    /// popover (a click outside it, Escape). The board answers with new inputs.
    void setOnPickerPresentedChange(std::function<void(bool)> write) { m_writePickerPresented = std::move(write); }
    /// Builds the popover's content; asked each time the popover opens and on `reloadPicker`.
    void setPicker(std::function<QWidget*()> picker) { m_picker = std::move(picker); }
    /// Rebuilds the content of a popover that shows (the board's state for the key changed).
    void reloadPicker();
    /// The popover while it shows; none otherwise.
    KeymapKeyPopover* popover() const;

    std::optional<KeyAssignment> currentAssignment() const { return assignment(m_inputs); }
    bool isClickable() const;
    /// The mouse flag first, else the key's press state.
    bool isPressed() const;
    bool isHovering() const { return m_isHovering; }
    bool isMousePressed() const { return m_isMousePressed; }
    /// Nothing drawn, no hit area and no accessibility element.
    bool isInvisible() const;
    /// The scale the face is drawn at now (the lift, which comes and goes with the hover).
    double currentScale() const;

    /// The accessibility element: a button while clickable, absent while invisible; its
    /// default action is a click.
    bool isAccessibleButton() const override;
    bool isAccessiblyAbsent() const override { return isInvisible(); }
    void accessiblePress() override;

    KeyPointerCursorInstaller* cursorInstaller() const { return m_cursor; }
    KeyRightClickMonitor* rightClickMonitor() const { return m_rightClick; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void refresh();
    void setHovering(bool hovering);
    void updateHover();
    void syncPopover();
    Look currentLook() const;
    /// Tells whoever draws the key when its look changed.
    void lookMayHaveChanged();

    AppIconCache& m_icons;
    QPointer<const KeyPressState> m_pressState;
    Inputs m_inputs;
    std::function<void()> m_onClick;
    std::function<void()> m_onRightClick;
    bool m_isHovering = false;
    bool m_isMousePressed = false;
    bool m_pointerInside = false;
    // How far the key has come to its look under the pointer (0 to 1): one animation carries
    // the lift and the cap's tint alike.
    double m_hover = 0;
    std::unique_ptr<ValueAnimator> m_animation;
    KeyPointerCursorInstaller* m_cursor = nullptr;
    KeyRightClickMonitor* m_rightClick = nullptr;
    KeyboardKeyAssignedContent* m_assigned = nullptr;
    KeyboardKeyShadowCache* m_shadows = nullptr;
    KeymapAppIcon::ArtworkCache* m_artworks = nullptr;
    std::function<void()> m_onLookChange;
    Look m_look;
    std::function<void(bool)> m_writePickerPresented;
    std::function<QWidget*()> m_picker;
    // A child window of the key, kept while the key lives and shown while the binding says so.
    KeymapKeyPopover* m_popover = nullptr;
};

} // namespace quillora
