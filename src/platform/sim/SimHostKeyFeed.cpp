#include "platform/sim/SimHostKeyFeed.h"

#include "platform/sim/SimEventTaps.h"

#include <QGuiApplication>
#include <QLoggingCategory>

#include <cstring>

#ifdef QUILLORA_HOST_X11
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <xcb/xcb.h>
#endif

namespace quillora::sim {

Q_LOGGING_CATEGORY(lcHostKeyFeed, "Quillora.Demo.Keyboard")

using platform::EventTaps;

namespace {

// Modifier flags of keyboard events.
constexpr quint64 capsLockFlag = 0x10000;
constexpr quint64 shiftFlag = 0x20000;
constexpr quint64 controlFlag = 0x40000;
constexpr quint64 optionFlag = 0x80000;
constexpr quint64 commandFlag = 0x100000;

// The wire form of XInput 2's raw key events as the X connection hands them over: a generic
// event (35) of the extension, its event type at byte 8, the server time at byte 12 and the key
// code at byte 16.
constexpr quint8 genericEvent = 35;
constexpr quint16 rawKeyPress = 13;
constexpr quint16 rawKeyRelease = 14;

// The modifier flag a modifier key holds down, by virtual key code (left and right alike); 0
// for the other keys.
quint64 modifierFlagOfKey(quint16 keyCode)
{
    switch (keyCode) {
    case 56:
    case 60:
        return shiftFlag;
    case 59:
    case 62:
        return controlFlag;
    case 58:
    case 61:
        return optionFlag;
    case 55:
    case 54:
        return commandFlag;
    case 57:
        return capsLockFlag;
    default:
        return 0;
    }
}

} // namespace

SimHostKeyFeed::SimHostKeyFeed(SimEventTaps& taps, SimHostGrabs& grabs, Scheduler& scheduler, KeyPlaces keyPlaces)
    : m_taps(taps),
      m_grabs(grabs),
      m_scheduler(scheduler),
      m_keyPlaces(std::move(keyPlaces))
{
    m_taps.setTapsObserver([this] { dropClaimsOfStoppedTaps(); });
#ifdef QUILLORA_HOST_X11
    if (!m_grabs.isActive()) {
        qCInfo(lcHostKeyFeed,
               "Not on an X display: the host keyboard does not reach the simulated desktop's event "
               "taps (the Keymap's Control-Command, the window switcher and the keyboard controls).");
        return;
    }
    auto* display = static_cast<Display*>(m_grabs.display());
    int opcode = 0;
    int firstEvent = 0;
    int firstError = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &firstEvent, &firstError)) {
        qCInfo(lcHostKeyFeed,
               "The X display has no XInput extension: the host keyboard does not reach the simulated "
               "desktop's event taps.");
        return;
    }
    m_xinputOpcode = quint8(opcode);

    // Raw key events of the master keyboards, added to whatever this connection already asked of
    // the root window for them: a selection replaces the one before.
    const Window root = m_grabs.root();
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    int count = 0;
    if (XIEventMask* selected = XIGetSelectedEvents(display, root, &count)) {
        for (int i = 0; i < count; ++i)
            if (selected[i].deviceid == XIAllMasterDevices)
                std::memcpy(bits, selected[i].mask, std::min<size_t>(sizeof bits, size_t(selected[i].mask_len)));
        XFree(selected);
    }
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
    XISelectEvents(display, root, &mask, 1);
    XFlush(display);

    // A key the host repeats comes as presses alone, with one release at the end, as the taps
    // want it; not as release and press pairs.
    XkbSetDetectableAutoRepeat(display, True, nullptr);

    // The host's repeat, and Caps Lock as it stands.
    if (XkbDescPtr keyboard = XkbAllocKeyboard()) {
        if (XkbGetControls(display, XkbRepeatKeysMask | XkbPerKeyRepeatMask, keyboard) == Success && keyboard->ctrls) {
            Repeat repeat;
            repeat.enabled = keyboard->ctrls->enabled_ctrls & XkbRepeatKeysMask;
            repeat.delay = keyboard->ctrls->repeat_delay / 1000.0;
            repeat.interval = std::max(1u, uint(keyboard->ctrls->repeat_interval)) / 1000.0;
            for (int key = 0; key < 256; ++key)
                repeat.keys[key] = (keyboard->ctrls->per_key_repeat[key / 8] >> (key % 8)) & 1;
            m_repeat = repeat;
        }
        XkbFreeKeyboard(keyboard, 0, True);
    }
    XkbStateRec state;
    if (XkbGetState(display, XkbUseCoreKbd, &state) == Success && (state.locked_mods & LockMask)) {
        m_capsLock = true;
        m_flags = capsLockFlag;
    }

    qGuiApp->installNativeEventFilter(this);
    m_isActive = true;
#else
    qCInfo(lcHostKeyFeed, "Built without X11: the host keyboard does not reach the simulated desktop's event taps.");
#endif
}

SimHostKeyFeed::~SimHostKeyFeed()
{
    m_taps.setTapsObserver(nullptr);
    stopRepeating();
    m_grabSync.cancel();
    releaseGrabs();
#ifdef QUILLORA_HOST_X11
    if (!m_isActive)
        return;
    if (qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
    // The rest of this connection's selection stays as it was.
    auto* display = static_cast<Display*>(m_grabs.display());
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    int count = 0;
    if (XIEventMask* selected = XIGetSelectedEvents(display, m_grabs.root(), &count)) {
        for (int i = 0; i < count; ++i)
            if (selected[i].deviceid == XIAllMasterDevices)
                std::memcpy(bits, selected[i].mask, std::min<size_t>(sizeof bits, size_t(selected[i].mask_len)));
        XFree(selected);
    }
    XIClearMask(bits, XI_RawKeyPress);
    XIClearMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
    XISelectEvents(display, m_grabs.root(), &mask, 1);
    XFlush(display);
#endif
}

void SimHostKeyFeed::setRepeat(const Repeat& repeat)
{
    m_repeat = repeat;
    stopRepeating();
}

void SimHostKeyFeed::press(quint8 hostKeyCode)
{
    ++m_hostEventCount;
    const std::optional<quint16> keyCode = m_keyPlaces ? m_keyPlaces(hostKeyCode) : std::nullopt;
    if (!keyCode)
        return;
    const bool wasDown = m_down.test(hostKeyCode);
    m_down.set(hostKeyCode);
    if (const quint64 flag = modifierFlagOfKey(*keyCode)) {
        // Modifiers never repeat.
        if (!wasDown)
            modifierChanged(hostKeyCode, *keyCode, flag, true);
        return;
    }
    if (wasDown) {
        // The host repeats the key itself: its pace, not the feed's.
        if (m_repeatingKey == hostKeyCode)
            stopRepeating();
    } else if (m_repeat.enabled && m_repeat.keys.test(hostKeyCode)) {
        startRepeating(hostKeyCode);
    }
    keyDown(hostKeyCode, *keyCode, wasDown);
}

void SimHostKeyFeed::release(quint8 hostKeyCode)
{
    ++m_hostEventCount;
    const std::optional<quint16> keyCode = m_keyPlaces ? m_keyPlaces(hostKeyCode) : std::nullopt;
    if (!keyCode)
        return;
    const bool wasDown = m_down.test(hostKeyCode);
    m_down.reset(hostKeyCode);
    if (const quint64 flag = modifierFlagOfKey(*keyCode)) {
        if (wasDown)
            modifierChanged(hostKeyCode, *keyCode, flag, false);
        return;
    }
    if (m_repeatingKey == hostKeyCode)
        stopRepeating();
    // Also for a key held since before the feed began: the taps see its key up as they would.
    const EventTaps::TapRef tap = m_taps.type(EventTaps::keyUp, *keyCode, m_flags);
    m_swallowedRelease[hostKeyCode] = tap != 0;
}

void SimHostKeyFeed::modifierChanged(quint8 hostKeyCode, quint16 keyCode, quint64 flag, bool isDown)
{
    if (flag == capsLockFlag) {
        // Caps Lock changes on its press alone: it locks, and the next press unlocks.
        if (!isDown) {
            m_swallowedRelease.reset(hostKeyCode);
            return;
        }
        m_capsLock = !m_capsLock;
    } else if (isDown) {
        m_heldModifiers.insert(hostKeyCode, flag);
    } else {
        m_heldModifiers.remove(hostKeyCode);
    }
    quint64 flags = m_capsLock ? capsLockFlag : 0;
    for (const quint64 held : std::as_const(m_heldModifiers))
        flags |= held;
    m_flags = flags;
    const EventTaps::TapRef tap = m_taps.type(EventTaps::flagsChanged, keyCode, m_flags);
    (isDown ? m_swallowedPress : m_swallowedRelease)[hostKeyCode] = tap != 0;
}

void SimHostKeyFeed::keyDown(quint8 hostKeyCode, quint16 keyCode, bool isAutorepeat)
{
    const EventTaps::TapRef tap = m_taps.type(EventTaps::keyDown, keyCode, m_flags, isAutorepeat);
    m_swallowedPress[hostKeyCode] = tap != 0;
    const SimHostGrabs::Combination combination{hostKeyCode,
                                                SimHostGrabs::hostModifiers(m_flags & shiftFlag, m_flags & controlFlag,
                                                                            m_flags & optionFlag,
                                                                            m_flags & commandFlag)};
    if (tap != 0) {
        // A tap its own callback removed claims nothing.
        if (!m_taps.isTapEnabled(tap))
            return;
        const auto claim = m_claims.find(combination);
        if (claim == m_claims.end()) {
            m_claims.insert(combination, tap);
            scheduleGrabSync();
        } else {
            *claim = tap;
        }
        return;
    }
    if (m_claims.remove(combination))
        scheduleGrabSync();
}

void SimHostKeyFeed::startRepeating(quint8 hostKeyCode)
{
    stopRepeating();
    m_repeatingKey = hostKeyCode;
    const auto repeatOnce = [this, hostKeyCode] {
        const std::optional<quint16> keyCode = m_keyPlaces(hostKeyCode);
        if (m_down.test(hostKeyCode) && keyCode)
            keyDown(hostKeyCode, *keyCode, true);
    };
    m_repeatTimer = m_scheduler.postAfter(m_repeat.delay, [this, repeatOnce] {
        m_repeatTimer = m_scheduler.repeating(m_repeat.interval, repeatOnce);
        repeatOnce();
    });
}

void SimHostKeyFeed::stopRepeating()
{
    m_repeatTimer.cancel();
    m_repeatTimer = {};
    m_repeatingKey.reset();
}

void SimHostKeyFeed::dropClaimsOfStoppedTaps()
{
    bool dropped = false;
    for (auto it = m_claims.begin(); it != m_claims.end();) {
        if (m_taps.isTapEnabled(it.value())) {
            ++it;
            continue;
        }
        it = m_claims.erase(it);
        dropped = true;
    }
    if (dropped)
        scheduleGrabSync();
}

void SimHostKeyFeed::scheduleGrabSync()
{
    if (m_grabSync.isValid() && !m_grabSync.isCancelled())
        return;
    m_grabSync = m_scheduler.postAfter(0, [this] {
        m_grabSync = {};
        syncGrabs();
    });
}

void SimHostKeyFeed::syncGrabs()
{
    for (auto it = m_claims.cbegin(); it != m_claims.cend(); ++it) {
        if (m_grabbed.contains(it.key()))
            continue;
        m_grabs.hold(it.key());
        m_grabbed.insert(it.key());
    }
    for (auto it = m_grabbed.begin(); it != m_grabbed.end();) {
        if (m_claims.contains(*it)) {
            ++it;
            continue;
        }
        m_grabs.release(*it);
        it = m_grabbed.erase(it);
    }
}

void SimHostKeyFeed::releaseGrabs()
{
    for (const SimHostGrabs::Combination& combination : std::as_const(m_grabbed))
        m_grabs.release(combination);
    m_grabbed.clear();
}

std::optional<SimHostKeyFeed::RawKey> SimHostKeyFeed::rawKey(const void* event, quint8 xinputOpcode)
{
    const auto* bytes = static_cast<const unsigned char*>(event);
    if (!bytes || xinputOpcode == 0 || (bytes[0] & 0x7f) != genericEvent || bytes[1] != xinputOpcode)
        return std::nullopt;
    quint16 type = 0;
    std::memcpy(&type, bytes + 8, sizeof type);
    if (type != rawKeyPress && type != rawKeyRelease)
        return std::nullopt;
    quint32 time = 0;
    std::memcpy(&time, bytes + 12, sizeof time);
    quint32 detail = 0;
    std::memcpy(&detail, bytes + 16, sizeof detail);
    // X key codes run from 8 to 255; anything else is no key of a keyboard.
    if (detail < 8 || detail > 255)
        return std::nullopt;
    return RawKey{type == rawKeyPress, quint8(detail), time};
}

bool SimHostKeyFeed::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result)
{
    Q_UNUSED(result);
#ifdef QUILLORA_HOST_X11
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const quint8 type = event->response_type & 0x7f;
    if (type == genericEvent) {
        const std::optional<RawKey> key = rawKey(message, m_xinputOpcode);
        if (!key)
            return false;
        m_lastRawKey = key;
        if (key->isPress)
            press(key->hostKeyCode);
        else
            release(key->hostKeyCode);
        return true;
    }
    // A key event another client sent was never typed: no tap saw it.
    if ((type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) || (event->response_type & 0x80))
        return false;
    auto* key = static_cast<xcb_key_press_event_t*>(message);
    const bool isPress = type == XCB_KEY_PRESS;
    const quint8 code = key->detail;
    // A key event is the twin of the raw event just before it (the same key, the same time), or
    // the only word of a key: the X server holds raw events back from a program while a grab of
    // its own holds the keyboard (one of the demo's, from the press that sets it off until that key
    // comes up), and repeats a held key in key events alone.
    const bool hasRawTwin = m_lastRawKey == RawKey{isPress, code, key->time};
    m_lastRawKey.reset();
    if (!hasRawTwin) {
        if (isPress)
            press(code);
        else
            release(code);
    }
    const SimHostGrabs::Combination combination{
        code, quint16(key->state & SimHostGrabs::hostModifiers(true, true, true, true))};
    return keepFromOthers(isPress, code, combination, key->event == m_grabs.root(), message);
#else
    Q_UNUSED(eventType);
    Q_UNUSED(message);
    return false;
#endif
}

bool SimHostKeyFeed::keepFromOthers(bool isPress, quint8 hostKeyCode, SimHostGrabs::Combination combination,
                                    bool onRoot, void* keyEvent)
{
    // The raw event of the same key came first, so the taps' verdict is known. Reported on the
    // root window, the key came through a grab while another client has the focus: unless a tap
    // swallowed it or a hot key takes it, it goes on to that client.
    if (isPress) {
        m_hotKeyDown.reset(hostKeyCode);
        m_forwardRelease.reset(hostKeyCode);
        if (m_swallowedPress.test(hostKeyCode))
            return true;
        if (!onRoot)
            return false;
        const int ownHolds = m_grabbed.contains(combination) ? 1 : 0;
        if (m_grabs.holders(combination) > ownHolds) {
            m_hotKeyDown.set(hostKeyCode);
            return false;
        }
        m_forwardRelease.set(hostKeyCode);
        return forward(keyEvent);
    }
    if (m_hotKeyDown.test(hostKeyCode)) {
        m_hotKeyDown.reset(hostKeyCode);
        return false;
    }
    if (m_swallowedRelease.test(hostKeyCode))
        return true;
    m_forwardRelease.reset(hostKeyCode);
    // Also the release of a key whose press the host had before the grab began.
    return onRoot ? forward(keyEvent) : false;
}

bool SimHostKeyFeed::forward(void* keyEvent) const
{
#ifdef QUILLORA_HOST_X11
    auto* connection = static_cast<xcb_connection_t*>(m_grabs.connection());
    const auto* key = static_cast<const xcb_key_press_event_t*>(keyEvent);
    xcb_window_t target = XCB_NONE;
    if (xcb_get_input_focus_reply_t* focus =
            xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)) {
        target = focus->focus;
        free(focus);
    }
    // With the focus following the pointer, the key goes where the pointer is.
    if (target == XCB_NONE || target == XCB_INPUT_FOCUS_POINTER_ROOT || target == m_grabs.root())
        target = key->child;
    if (target == XCB_NONE)
        return true;
    xcb_key_press_event_t copy = *key;
    copy.event = target;
    copy.child = XCB_NONE;
    const bool isPress = (key->response_type & 0x7f) == XCB_KEY_PRESS;
    xcb_send_event(connection, 1, target, isPress ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                   reinterpret_cast<const char*>(&copy));
    xcb_flush(connection);
    return true;
#else
    Q_UNUSED(keyEvent);
    return false;
#endif
}

} // namespace quillora::sim
