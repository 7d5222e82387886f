#include "controls/KeyboardControlsHints.h"

#include "controls/KeyboardControlsHintView.h"
#include "input/SettingsStore.h"
#include "launcher/OverlayWindow.h"
#include "platform/Displays.h"
#include "platform/Platform.h"
#include "platform/Pointer.h"

namespace quillora {

KeyboardControlsHints::KeyboardControlsHints(SettingsStore& settings, platform::Platform& platform, QObject* parent)
    : QObject(parent),
      m_settings(settings),
      m_platform(platform),
      m_nowPlaying(*platform.distributedNotifications, *platform.workspace)
{ }

KeyboardControlsHints::~KeyboardControlsHints() = default;

KeyboardControlsHintView* KeyboardControlsHints::view() const
{
    return m_view.data();
}

const KeyboardLayout& KeyboardControlsHints::layout()
{
    const KeyboardPhysicalLayout physical = currentKeyboardPhysicalLayout(*m_platform.inputSources);
    const KeyboardLegendStyle style = m_settings.keyboardLegendStyle();
    if (!m_layout || m_layout->physicalLayout != physical || m_layout->legendStyle != style)
        m_layout.emplace(physical, style, *m_platform.inputSources);
    return *m_layout;
}

void KeyboardControlsHints::show(std::optional<KeyboardControlsMode> mode)
{
    if (!mode) {
        if (m_panel)
            m_panel->orderOut();
        m_mode.reset();
        return;
    }
    if (m_mode == mode)
        return;
    m_mode = mode;

    if (!m_panel) {
        m_panel = std::make_unique<OverlayWindow>(QRectF(0, 0, ContentWidth, ContentHeight));
        m_panel->setAlpha(1);
        // A card the user reads while typing: it never takes a click, the keyboard focus or the
        // front from the application being worked in.
        m_panel->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
        m_panel->setAttribute(Qt::WA_ShowWithoutActivating);
        m_panel->setFocusPolicy(Qt::NoFocus);
        m_panel->setIgnoresMouseEvents(true);
    }

    auto* view = new KeyboardControlsHintView(*mode, layout(), m_settings, m_nowPlaying, &m_pictures, m_panel.get());
    QWidget* previous = m_panel->contentView();
    m_panel->setContentView(view);
    delete previous;
    m_view = view;

    // The screen under the pointer, else the main one; with none the panel stays where it was.
    const QList<platform::Screen> screens = m_platform.displays->screens();
    std::optional<platform::Screen> screen = platform::screenContaining(screens, m_platform.pointer->location());
    if (!screen && !screens.isEmpty())
        screen = screens.first();
    // Placing the panel only when it moves keeps a change of mode to repainting the card.
    if (screen && m_panel->frame() != screen->frame)
        m_panel->setGeometry(screen->frame.toAlignedRect());
    // The new content takes the panel's size now rather than when the layout next runs, so that
    // its first paint already places the card.
    view->setGeometry(QRect(QPoint(0, 0), m_panel->size()));

    m_panel->orderFrontRegardless();
    // Showing the window gives the window system its handle; it must hear of the clicks too.
    m_panel->setIgnoresMouseEvents(true);
}

} // namespace quillora
