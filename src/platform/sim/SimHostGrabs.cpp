#include "platform/sim/SimHostGrabs.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QStringList>

#ifdef QUILLORA_HOST_X11
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>
#endif

namespace quillora::sim {

Q_LOGGING_CATEGORY(lcHostGrabs, "Quillora.Demo.Keyboard")

namespace {

// X's lock masks: Caps Lock and Num Lock, which a grab must look past.
constexpr quint16 xLock = 0x0002;
constexpr quint16 xNumLock = 0x0010;
constexpr quint16 lockVariants[] = {0, xLock, xNumLock, xLock | xNumLock};

} // namespace

SimHostGrabs::SimHostGrabs()
{
#ifdef QUILLORA_HOST_X11
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || !x11->display())
        return;
    m_connection = x11->connection();
    m_display = x11->display();
    m_root = xcb_setup_roots_iterator(xcb_get_setup(x11->connection())).data->root;
#endif
}

SimHostGrabs::~SimHostGrabs()
{
    for (auto it = m_holders.cbegin(); it != m_holders.cend(); ++it)
        ungrab(it.key());
#ifdef QUILLORA_HOST_X11
    if (m_connection)
        xcb_flush(static_cast<xcb_connection_t*>(m_connection));
#endif
}

void SimHostGrabs::hold(Combination combination)
{
    int& holders = m_holders[combination];
    if (holders++ == 0)
        grab(combination);
}

void SimHostGrabs::release(Combination combination)
{
    const auto it = m_holders.find(combination);
    if (it == m_holders.end())
        return;
    if (--*it > 0)
        return;
    m_holders.erase(it);
    ungrab(combination);
#ifdef QUILLORA_HOST_X11
    if (m_connection)
        xcb_flush(static_cast<xcb_connection_t*>(m_connection));
#endif
}

void SimHostGrabs::grab(Combination combination)
{
#ifdef QUILLORA_HOST_X11
    if (!m_connection)
        return;
    auto* connection = static_cast<xcb_connection_t*>(m_connection);
    xcb_void_cookie_t cookies[std::size(lockVariants)];
    for (size_t i = 0; i < std::size(lockVariants); ++i)
        cookies[i] = xcb_grab_key_checked(connection, 1, m_root, combination.modifiers | lockVariants[i],
                                          combination.hostKeyCode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    // One round trip answers all four.
    bool refused = false;
    for (const xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
            refused = true;
            free(error);
        }
    }
    if (refused && !m_reportedRefusals.contains(combination)) {
        m_reportedRefusals.insert(combination);
        qCWarning(lcHostGrabs, "The host keeps %s for itself; the demo cannot take it over.",
                  qPrintable(describe(combination)));
    }
#else
    Q_UNUSED(combination);
#endif
}

void SimHostGrabs::ungrab(Combination combination)
{
#ifdef QUILLORA_HOST_X11
    if (!m_connection)
        return;
    auto* connection = static_cast<xcb_connection_t*>(m_connection);
    for (const quint16 locks : lockVariants)
        xcb_ungrab_key(connection, combination.hostKeyCode, m_root, combination.modifiers | locks);
#else
    Q_UNUSED(combination);
#endif
}

QString SimHostGrabs::describe(Combination combination) const
{
    QStringList parts;
    const std::pair<quint16, const char*> names[] = {{0x04, "Ctrl"}, {0x08, "Alt"}, {0x40, "Super"}, {0x01, "Shift"}};
    for (const auto& [mask, name] : names)
        if (combination.modifiers & mask)
            parts << QString::fromLatin1(name);
    QString key = QStringLiteral("key %1").arg(combination.hostKeyCode);
#ifdef QUILLORA_HOST_X11
    if (m_display) {
        const KeySym keysym = XkbKeycodeToKeysym(static_cast<Display*>(m_display), combination.hostKeyCode, 0, 0);
        if (const char* name = keysym != NoSymbol ? XKeysymToString(keysym) : nullptr)
            key = QString::fromLatin1(name);
    }
#endif
    parts << key;
    return parts.join(u'+');
}

} // namespace quillora::sim
