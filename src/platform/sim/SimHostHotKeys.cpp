#include "platform/sim/SimHostHotKeys.h"

#include "platform/sim/SimHostGrabs.h"
#include "platform/sim/SimHotKeys.h"

#include <QGuiApplication>
#include <QHash>

#ifdef QUILLORA_HOST_X11
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>
#endif

namespace quillora::sim {

namespace {

// Carbon's modifier bits.
constexpr quint32 carbonCommand = 0x0100;
constexpr quint32 carbonShift = 0x0200;
constexpr quint32 carbonOption = 0x0800;
constexpr quint32 carbonControl = 0x1000;

// The X modifiers a combination is made of.
constexpr quint16 combinationModifiers = SimHostGrabs::hostModifiers(true, true, true, true);

// Virtual key codes of the keys the demo maps, and their X keysyms.
const QHash<quint32, quint32>& keysyms()
{
    static const QHash<quint32, quint32> table = [] {
        QHash<quint32, quint32> t;
        const char* letters = "asdfhgzxcv?bqweryt";
        for (quint32 code = 0; letters[code]; ++code)
            if (letters[code] != '?')
                t.insert(code, quint32(letters[code]));
        const std::pair<quint32, char> more[] = {
            {31, 'o'}, {32, 'u'}, {34, 'i'}, {35, 'p'}, {37, 'l'}, {38, 'j'}, {40, 'k'},
            {45, 'n'}, {46, 'm'}, {18, '1'}, {19, '2'}, {20, '3'}, {21, '4'}, {23, '5'},
            {22, '6'}, {26, '7'}, {28, '8'}, {25, '9'}, {29, '0'}, {49, ' '},
        };
        for (const auto& [code, character] : more)
            t.insert(code, quint32(character));
        t.insert(36, 0xff0d); // Return
        t.insert(48, 0xff09); // Tab
        t.insert(51, 0xff08); // Delete (BackSpace)
        t.insert(53, 0xff1b); // Escape
        t.insert(123, 0xff51); // Left
        t.insert(126, 0xff52); // Up
        t.insert(124, 0xff53); // Right
        t.insert(125, 0xff54); // Down
        const quint32 functionKeys[] = {122, 120, 99,  118, 96,  97,  98, 100, 101, 109,
                                        103, 111, 105, 107, 113, 106, 64, 79,  80,  90};
        for (quint32 i = 0; i < 20; ++i)
            t.insert(functionKeys[i], 0xffbe + i); // F1...
        return t;
    }();
    return table;
}

} // namespace

std::optional<SimHostHotKeys::HostCombination> SimHostHotKeys::hostCombination(quint32 keyCode, quint32 carbonModifiers)
{
    const auto found = keysyms().constFind(keyCode);
    if (found == keysyms().cend())
        return std::nullopt;
    return HostCombination{*found,
                           SimHostGrabs::hostModifiers(carbonModifiers & carbonShift, carbonModifiers & carbonControl,
                                                       carbonModifiers & carbonOption,
                                                       carbonModifiers & carbonCommand)};
}

SimHostHotKeys::SimHostHotKeys(SimHotKeys& hotKeys, SimHostGrabs& grabs)
    : m_hotKeys(hotKeys),
      m_hostGrabs(grabs)
{
#ifdef QUILLORA_HOST_X11
    if (!m_hostGrabs.isActive())
        return;
    // A key held down repeats as presses alone, which the held flag below drops: a hot key
    // fires once per press, as the system's do.
    XkbSetDetectableAutoRepeat(static_cast<Display*>(m_hostGrabs.display()), True, nullptr);
    qGuiApp->installNativeEventFilter(this);
    m_hotKeys.setRegistrationsObserver([this] { sync(); });
    sync();
#endif
}

SimHostHotKeys::~SimHostHotKeys()
{
    if (!isActive())
        return;
    m_hotKeys.setRegistrationsObserver(nullptr);
    for (const Grab& grab : std::as_const(m_grabs))
        m_hostGrabs.release({grab.hostKeyCode, grab.modifiers});
    if (qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
}

bool SimHostHotKeys::isActive() const
{
    return m_hostGrabs.isActive();
}

void SimHostHotKeys::sync()
{
#ifdef QUILLORA_HOST_X11
    if (!isActive())
        return;
    QList<Grab> grabs;
    for (const SimHotKeys::Registration& registration : m_hotKeys.ownRegistrations()) {
        const auto host = hostCombination(registration.keyCode, registration.modifiers);
        if (!host)
            continue;
        const auto hostKeyCode = quint8(XKeysymToKeycode(static_cast<Display*>(m_hostGrabs.display()), host->keysym));
        if (hostKeyCode == 0)
            continue;
        grabs.append(Grab{hostKeyCode, host->modifiers, registration.keyCode, registration.modifiers});
        m_hostGrabs.hold({hostKeyCode, host->modifiers});
    }
    // Held anew before the old ones go, so that a combination kept across the change is never let go of.
    for (const Grab& grab : std::as_const(m_grabs))
        m_hostGrabs.release({grab.hostKeyCode, grab.modifiers});
    m_grabs = grabs;
#endif
}

SimHostHotKeys::KeyDecision SimHostHotKeys::decide(QList<Grab>& grabs, const HostKeyEvent& event)
{
    using Action = KeyDecision::Action;
    if (!event.isPress) {
        // Whatever modifiers were let go of first, and wherever the release went: the panel that
        // the press showed may have taken the keyboard meanwhile.
        for (qsizetype i = 0; i < grabs.size(); ++i) {
            Grab& grab = grabs[i];
            if (grab.hostKeyCode != event.hostKeyCode || !grab.isDown)
                continue;
            grab.isDown = false;
            return {Action::release, i, event.onRoot};
        }
        return {};
    }
    const quint16 held = event.state & combinationModifiers;
    for (qsizetype i = 0; i < grabs.size(); ++i) {
        Grab& grab = grabs[i];
        if (grab.hostKeyCode != event.hostKeyCode || grab.modifiers != held)
            continue;
        // A held key repeats as presses alone.
        if (grab.isDown)
            return {Action::none, i, true};
        grab.isDown = true;
        return {Action::press, i, true};
    }
    return {};
}

bool SimHostHotKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result)
{
    Q_UNUSED(result);
#ifdef QUILLORA_HOST_X11
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const quint8 type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    const KeyDecision decision =
        decide(m_grabs, {type == XCB_KEY_PRESS, key->detail, key->state, key->event == m_hostGrabs.root()});
    if (decision.action != KeyDecision::Action::none) {
        // A copy: the hot key's work may change the registrations, and with them the grabs.
        const Grab grab = m_grabs.at(decision.grab);
        if (decision.action == KeyDecision::Action::press)
            m_hotKeys.press(grab.keyCode, grab.carbonModifiers);
        else
            m_hotKeys.release(grab.keyCode, grab.carbonModifiers);
    }
    return decision.consumed;
#else
    Q_UNUSED(eventType);
    Q_UNUSED(message);
    return false;
#endif
}

} // namespace quillora::sim
