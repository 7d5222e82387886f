/*
 * A widget for one key of the board that turns the `Inputs` handed to it, its press state and the
 * pointer into what the key draws and does. Nearly every change (new inputs, a press, the pointer
 * entering or leaving, a resize) runs through `refresh`, which sets mouse transparency, cursor,
 * right-click and accessible name, then lays out the bound content, retargets the hover animation,
 * syncs the popover and reports a changed `Look`. The hover animation feeds `m_hover`, from which
 * `currentScale` derives the lift. The static `paintFace` draws from inputs alone, so the board
 * can paint keys that have no view.
 */
#include "keymap/KeyboardKeyView.h"

#include "base/Scheduler.h"
#include "common/AppLocalization.h"
#include "keymap/KeyPointerCursorInstaller.h"
#include "keymap/KeyPressState.h"
#include "keymap/KeyRightClickMonitor.h"
#include "keymap/KeyboardKeyAssignedContent.h"
#include "keymap/KeyboardKeyBase.h"
#include "keymap/KeyboardKeyDefaultContent.h"
#include "keymap/KeymapKeyPopover.h"
#include "launcher/ValueAnimator.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace quillora {

namespace {
constexpr double kHoverScale = 1.012;
constexpr double kHoverSeconds = 0.1;
/// One row of the board in board units: a taller return is the ISO one.
constexpr double kRowHeight = 219;
} // namespace

std::optional<KeyAssignment> KeyboardKeyView::assignment(const Inputs& inputs)
{
    // Each mode reads only its own source field; zen never binds anything, and only favorites can
    // show the running dot.
    switch (inputs.mode) {
    case KeymapMode::windows:
        if (!inputs.window)
            return std::nullopt;
        return KeyAssignment{inputs.window->title, inputs.window->app, false};
    case KeymapMode::apps:
        if (!inputs.runningApp)
            return std::nullopt;
        return KeyAssignment{inputs.runningApp->name, *inputs.runningApp, false};
    case KeymapMode::favorites:
        if (!inputs.favoriteApp)
            return std::nullopt;
        return KeyAssignment{inputs.favoriteApp->name, *inputs.favoriteApp, inputs.favoriteIsRunning};
    case KeymapMode::zen:
        return std::nullopt;
    }
    return std::nullopt;
}

bool KeyboardKeyView::isClickable(const KeyboardKeySpec& spec, bool transparentKeyboardFrame, bool hasAssignment)
{
    // Checked before the kind, so on a transparent frame even the space bar takes no clicks
    // without a binding.
    if (transparentKeyboardFrame && !hasAssignment)
        return false;
    switch (spec.kind.kindCase()) {
    case KeyboardKeySpec::Kind::Case::space:
        return true;
    case KeyboardKeySpec::Kind::Case::touchID:
        return false;
    default:
        return spec.keyCode.has_value();
    }
}

bool KeyboardKeyView::isTallReturn(const KeyboardKeySpec& spec)
{
    // A return key whose frame is 438 units high, two rows, is the ISO one; one 219 high is not.
    return spec.kind.kindCase() == KeyboardKeySpec::Kind::Case::returnKey && spec.frame.height() > kRowHeight;
}

QColor KeyboardKeyView::defaultForeground(bool glass, bool hasAssignment)
{
    // On glass the alpha follows the binding; otherwise the gray is fixed whatever `hasAssignment`
    // says.
    if (glass)
        return QColor::fromRgbF(1, 1, 1, hasAssignment ? 0.96f : 0.64f);
    return QColor(216, 216, 216);
}

QRectF KeyboardKeyView::contentRect(const QSizeF& size, bool isPressed)
{
    QRectF content = KeyboardKeyDefaultContent::contentArea(QRectF(QPointF(0, 0), size));
    if (isPressed)
        content.translate(0, std::max(0.02 * size.height(), 0.5));
    return content;
}

double KeyboardKeyView::hoverScale(bool glass, bool isHovering, bool clickable, bool isPressed)
{
    return !glass && isHovering && clickable && !isPressed ? kHoverScale : 1.0;
}

QMargins KeyboardKeyView::paintMargins(const QSizeF& size)
{
    // A negative height is treated as zero.
    const double h = std::max(size.height(), 0.0);
    // The cap at rest: the outer half of its rim and its shadow, whose blur fades out within
    // 1.5 radii and a pixel or so of rounding; the shadow lies lower by its offset.
    const KeyboardKeyBase::Appearance rest = KeyboardKeyBase{}.appearance(h);
    const double blur = 1.5 * rest.shadow->radius + 1.5;
    const double lift = (kHoverScale - 1) / 2 * std::max(size.width(), h);
    double side = rest.rimWidth / 2 + blur + lift;
    // The icon in the content's top-right corner casts a shadow that may pass the face's edge on
    // a small key.
    const double iconShadow =
        1.5 * KeymapAppIcon::iconGeometry(KeyboardKeyAssignedContent::metrics(size, true).iconSize, 1).shadowRadius + 2.5;
    // The icon's shadow is measured from the content inset, max(0.09 h, 2), which `contentRect`
    // also uses, so only what reaches past that inset widens the margin.
    side = std::max(side, iconShadow - std::max(0.09 * h, 2.0) + 1);
    // The bottom also takes the shadow's drop and the cap's press offset.
    const double below = side + rest.shadow->offset.y() + KeyboardKeyBase{false, false, false, true}.appearance(h).pressOffset;
    // Rounded up, plus one point to spare: a side of 7.2 gives 9.
    const int s = int(std::ceil(side)) + 1;
    return QMargins(s, s, s, int(std::ceil(below)) + 1);
}

QString KeyboardKeyView::accessibilityLabel(const KeyboardKeySpec& spec, const std::optional<KeyAssignment>& assignment)
{
    // Without a binding the label is the legend's primary text, or the spec's id when there is no
    // legend.
    if (!assignment)
        return spec.legend ? spec.legend->primary : spec.id;
    QString label;
    // With legend "q", title "Mail" and the running dot this builds "Q, Mail, " then the localized
    // "running".
    if (spec.legend)
        label = spec.legend->primary.toUpper() + QStringLiteral(", ");
    label += assignment->title;
    if (assignment->showsRunningDot)
        label += QStringLiteral(", ") + AppLocalization::localizedString(QStringLiteral("running"));
    return label;
}

KeyboardKeyView::KeyboardKeyView(AppIconCache& icons, Scheduler& scheduler, const Clock& clock,
                                 const KeyPressState* pressState, QWidget* parent)
    : QWidget(parent),
      m_icons(icons),
      m_animation(std::make_unique<ValueAnimator>(scheduler, clock))
{
    KeymapAccessibleButton::install();
    setAttribute(Qt::WA_Hover);
    m_animation->setOnValue([this](double value) {
        m_hover = value;
        lookMayHaveChanged();
    });
    // Both helpers are made before `setPressState`, because the `refresh` it runs uses them.
    m_cursor = new KeyPointerCursorInstaller(*this);
    m_rightClick = new KeyRightClickMonitor(*this, false, [this] {
        // Checked at each right click, so an action set later still runs.
        if (m_onRightClick)
            m_onRightClick();
    });
    setPressState(pressState);
    refresh();
}

KeyboardKeyView::~KeyboardKeyView() = default;

void KeyboardKeyView::setInputs(const Inputs& inputs)
{
    m_inputs = inputs;
    refresh();
}

void KeyboardKeyView::setPressState(const KeyPressState* pressState)
{
    // The old state's signal must no longer refresh this key; `m_pressState` becomes null by
    // itself if that state is destroyed.
    if (m_pressState)
        disconnect(m_pressState, nullptr, this, nullptr);
    m_pressState = pressState;
    if (m_pressState)
        connect(m_pressState, &KeyPressState::isPressedChanged, this, [this] { refresh(); });
    refresh();
}

void KeyboardKeyView::setArtworkCache(KeymapAppIcon::ArtworkCache* artworks)
{
    m_artworks = artworks;
    // Content made later picks up `m_artworks` when it is created in `refresh`.
    if (m_assigned)
        m_assigned->setArtworkCache(artworks);
}

void KeyboardKeyView::setOnRightClick(std::function<void()> action)
{
    m_onRightClick = std::move(action);
}

bool KeyboardKeyView::isClickable() const
{
    return isClickable(m_inputs.spec, m_inputs.transparentKeyboardFrame, currentAssignment().has_value());
}

bool KeyboardKeyView::isPressed() const
{
    // The mouse press wins; otherwise the shared press state decides, none counting as not
    // pressed.
    if (m_isMousePressed)
        return true;
    return m_pressState && m_pressState->isPressed();
}

bool KeyboardKeyView::isInvisible() const
{
    return m_inputs.transparentKeyboardFrame && !currentAssignment();
}

bool KeyboardKeyView::isAccessibleButton() const
{
    return !isInvisible() && isClickable();
}

void KeyboardKeyView::accessiblePress()
{
    // Runs the same action as a left click, without the press look.
    if (isAccessibleButton() && m_onClick)
        m_onClick();
}

KeymapKeyPopover* KeyboardKeyView::popover() const
{
    // A popover that exists but is hidden counts as none.
    return m_popover && m_popover->isVisible() ? m_popover : nullptr;
}

void KeyboardKeyView::reloadPicker()
{
    // New content goes in only while the popover shows; `syncPopover` then closes it if the picker
    // gave none.
    if (popover())
        m_popover->setContent(m_picker ? m_picker() : nullptr);
    syncPopover();
}

void KeyboardKeyView::syncPopover()
{
    // An invisible key, or one not on screen, has no face to anchor to.
    const bool shows = m_inputs.isPickerPresented && !isInvisible() && isVisible();
    // Closing clears the content, so the next opening asks `m_picker` afresh.
    if (!shows) {
        if (m_popover && m_popover->isVisible()) {
            m_popover->closeQuietly();
            // The next opening starts from fresh content.
            m_popover->setContent(nullptr);
        }
        return;
    }
    if (!m_popover) {
        m_popover = new KeymapKeyPopover(this);
        // A dismissal by the user clears the content and writes false back to the board's binding.
        m_popover->setOnDismiss([this] {
            m_popover->setContent(nullptr);
            if (m_writePickerPresented)
                m_writePickerPresented(false);
        });
    }
    // Content is built only on opening; a popover that already shows keeps its content across
    // refreshes until `reloadPicker`.
    if (!m_popover->isVisible() && !m_popover->content())
        m_popover->setContent(m_picker ? m_picker() : nullptr);
    // Nothing to show (no binding behind the key any more): no empty popover either.
    if (!m_popover->content()) {
        m_popover->closeQuietly();
        return;
    }
    // Called at every sync, which also places the popover at the key again.
    m_popover->showAt(*this);
}

void KeyboardKeyView::refresh()
{
    const auto assigned = currentAssignment();
    const bool clickable = isClickable();
    const bool invisible = isInvisible();
    // An invisible key lets the pointer through to whatever lies below.
    setAttribute(Qt::WA_TransparentForMouseEvents, invisible);
    m_cursor->setEnabled(clickable);
    // Right clicks are watched only in the windows and apps modes.
    m_rightClick->setEnabled(clickable && (m_inputs.mode == KeymapMode::windows || m_inputs.mode == KeymapMode::apps));
    setAccessibleName(invisible ? QString() : accessibilityLabel(m_inputs.spec, assigned));
    if (auto* localization = AppLocalization::shared())
        setLayoutDirection(localization->layoutDirection());

    // Content is made on the first binding and kept afterwards; it is painted only while there is
    // a binding.
    if (assigned && !invisible) {
        if (!m_assigned) {
            m_assigned = new KeyboardKeyAssignedContent(m_icons, this);
            m_assigned->setArtworkCache(m_artworks);
            m_assigned->setOnIconChange([this] { lookMayHaveChanged(); });
        }
        // The content rect depends on the press, so pressing and releasing move the bound content
        // down and back.
        m_assigned->setContent(*assigned, m_inputs.spec.legend, size(), contentRect(size(), isPressed()),
                               m_inputs.keyboardFinish);
    }
    // A key that stops being clickable stops counting as hovered.
    setHovering(m_pointerInside && clickable);
    // Must follow `setHovering`, which only stores the flag; this retargets the animation.
    updateHover();
    syncPopover();
    // Last, so the look compares everything the steps above changed.
    lookMayHaveChanged();
}

namespace {

// The icon enters the look by its cache key, so an arriving or changed icon counts as a new look.
KeyboardKeyView::Look lookOf(const KeyboardKeyView::Inputs& inputs, const QSize& size,
                             const KeyboardKeyAssignedContent* content, bool pressed, double hover, double scale)
{
    KeyboardKeyView::Look look;
    look.spec = inputs.spec;
    look.size = size;
    const auto assigned = KeyboardKeyView::assignment(inputs);
    look.invisible = inputs.transparentKeyboardFrame && !assigned;
    if (assigned) {
        look.assigned = true;
        look.title = assigned->title;
        look.appID = assigned->app.id;
        look.runningDot = assigned->showsRunningDot;
        if (content && content->icon())
            look.icon = content->icon()->cacheKey();
    }
    look.glass = inputs.keyboardFinish == KeyboardFinish::glass;
    look.capsLockOn = inputs.isCapsLockOn;
    look.pressed = pressed;
    look.hover = hover;
    look.scale = scale;
    return look;
}

} // namespace

KeyboardKeyView::Look KeyboardKeyView::currentLook() const
{
    return lookOf(m_inputs, size(), m_assigned, isPressed(), m_hover, currentScale());
}

KeyboardKeyView::Look KeyboardKeyView::restingLook(const Inputs& inputs, const QSize& size,
                                                   const KeyboardKeyAssignedContent* content)
{
    // Unpressed, with no hover and no lift.
    return lookOf(inputs, size, content, false, 0.0, 1.0);
}

void KeyboardKeyView::lookMayHaveChanged()
{
    Look look = currentLook();
    // Equal looks skip the notice, so the many refreshes that change nothing repaint nothing.
    if (look == m_look)
        return;
    m_look = std::move(look);
    // With a board listening, the key leaves its painting to the board.
    if (m_onLookChange)
        m_onLookChange();
    else
        update();
}

bool KeyboardKeyView::isAtRest() const
{
    // A running animation counts as not at rest, even on its way back to zero.
    return !isPressed() && !m_isHovering && m_hover == 0 && !m_animation->isRunning();
}

double KeyboardKeyView::currentScale() const
{
    // The lift the key has under the pointer, as far as the hover has come.
    const double lifted = hoverScale(m_inputs.keyboardFinish == KeyboardFinish::glass, true, isClickable(), isPressed());
    // Interpolates the lift by the hover: halfway (0.5) on a clickable, unpressed, non-glass key
    // gives 1 + 0.012 × 0.5 = 1.006; pressed or glass gives 1.
    return 1 + (lifted - 1) * m_hover;
}

void KeyboardKeyView::setHovering(bool hovering)
{
    m_isHovering = hovering;
}

void KeyboardKeyView::updateHover()
{
    const double target = m_isHovering ? 1.0 : 0.0;
    // One animation moves the lift and the cap's tint together, except on glass, where the tint
    // follows the pointer at once (and there is no lift). A press needs none: it takes the lift
    // away, and its look wins over the pointer's.
    if (m_inputs.keyboardFinish == KeyboardFinish::glass) {
        // Glass jumps to the target and stops any easing still running.
        if (m_hover != target || m_animation->isRunning())
            m_animation->jump(target);
        return;
    }
    // Eases only when the target changes, so repeated refreshes don't restart a running hover.
    if (m_animation->target() != target)
        m_animation->animateEased(target, kHoverSeconds);
}

void KeyboardKeyView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintFace(p, QPointF(0, 0));
}

void KeyboardKeyView::paintFace(QPainter& p, const QPointF& origin)
{
    // The member form only fills the static one from the view's own state.
    paintFace(p, origin, size(), m_inputs, currentScale(), m_hover, isPressed(), m_shadows, m_assigned);
}

namespace {

// The cap as it looks off the pointer; the hover is laid on when it is painted.
KeyboardKeyBase capOf(const KeyboardKeyView::Inputs& inputs, bool pressed, bool assigned)
{
    // Hover and scale are left out here; `paintHovering` lays them on.
    KeyboardKeyBase base;
    base.isISOReversedReturn = KeyboardKeyView::isTallReturn(inputs.spec);
    base.hasAssignment = assigned;
    base.isPressed = pressed;
    base.finish = inputs.keyboardFinish;
    return base;
}

} // namespace

bool KeyboardKeyView::prepareCap(double pixelRatio)
{
    const bool assigned = assignment(m_inputs).has_value();
    // Nothing is made without a shared cache, for an invisible key or for an empty face.
    if (!m_shadows || (m_inputs.transparentKeyboardFrame && !assigned) || size().isEmpty())
        return false;
    // Lifted, or on the way to its look under the pointer, the cap is drawn from other
    // renderings: only the key off the pointer is made.
    if (currentScale() != 1.0 || m_hover != 0)
        return false;
    // Hands the resting cap to `KeyboardKeyBase::prepare`, which reports whether anything was
    // made.
    return capOf(m_inputs, isPressed(), assigned).prepare(QSizeF(size()), pixelRatio, *m_shadows);
}

void KeyboardKeyView::paintFace(QPainter& p, const QPointF& origin, const QSize& size, const Inputs& inputs,
                                double scale, double hover, bool pressed, KeyboardKeyShadowCache* shadows,
                                KeyboardKeyAssignedContent* content)
{
    const auto assigned = assignment(inputs);
    // An invisible key draws nothing, matching `isInvisible`.
    if (inputs.transparentKeyboardFrame && !assigned)
        return;
    p.save();
    // The keyboard reads left to right in every language, what is written on it included; the
    // key's own direction is its popover's.
    p.setLayoutDirection(Qt::LeftToRight);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF face(QPointF(0, 0), QSizeF(size));
    // Scales about the face's center, so the lift grows the key evenly on all sides: at 1.012 a
    // 100×40 face gains 0.6 points left and right and 0.24 above and below.
    p.translate(origin + face.center());
    p.scale(scale, scale);
    p.translate(-face.center());

    const KeyboardKeyBase base = capOf(inputs, pressed, assigned.has_value());
    base.paintHovering(p, face, hover, shadows);

    if (!assigned) {
        const auto items = KeyboardKeyDefaultContent::layout(inputs.spec, face.size(),
                                                             contentRect(face.size(), pressed), inputs.isCapsLockOn);
        KeyboardKeyDefaultContent::paint(p, items,
                                         defaultForeground(inputs.keyboardFinish == KeyboardFinish::glass, false));
    } else if (content) {
        // The content lifts and moves with the cap: one face.
        content->paint(p);
    }
    // Restores the painter so the board's next key starts from its own state.
    p.restore();
}

void KeyboardKeyView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        // Other buttons are ignored and go on to the parent.
        event->ignore();
        return;
    }
    // A second press while one is held changes nothing.
    if (isClickable() && !m_isMousePressed) {
        m_isMousePressed = true;
        refresh();
    }
    event->accept();
}

void KeyboardKeyView::mouseReleaseEvent(QMouseEvent* event)
{
    // A release without a press taken here is ignored.
    if (event->button() != Qt::LeftButton || !m_isMousePressed) {
        event->ignore();
        return;
    }
    // Released anywhere: the click counts when the key is still clickable now.
    const bool clickable = isClickable();
    // The flag is cleared before `refresh`, so the look is unpressed before the click runs.
    m_isMousePressed = false;
    refresh();
    if (clickable && m_onClick)
        m_onClick();
}

void KeyboardKeyView::enterEvent(QEnterEvent*)
{
    // Only the pointer's position is kept; `refresh` derives hovering from it and from
    // clickability.
    m_pointerInside = true;
    refresh();
}

void KeyboardKeyView::leaveEvent(QEvent*)
{
    m_pointerInside = false;
    refresh();
}

void KeyboardKeyView::resizeEvent(QResizeEvent*)
{
    // The content's rect and layout depend on the size.
    refresh();
}

void KeyboardKeyView::showEvent(QShowEvent*)
{
    // Showing may open the popover the binding asks for, since `syncPopover` needs the key
    // visible.
    syncPopover();
}

void KeyboardKeyView::moveEvent(QMoveEvent*)
{
    // The popover follows its key.
    if (popover())
        m_popover->showAt(*this);
}

} // namespace quillora
