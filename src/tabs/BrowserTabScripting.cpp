/*
 * Reads and drives the tabs of a Chromium-family or Safari-family browser by Apple events: the
 * Automation permission, a snapshot of every window, the front tab, one tab's loading flag, and
 * selecting a tab. Each entry point first checks that it runs on the scripting queue. `perform`
 * then confirms that the process is the browser and turns thrown errors into results. A snapshot
 * sends one "getd" for every window, then `readWindow` builds a nine-item list per window in fixed
 * positions, which `parseWindows` and `parseWindow` read back into `BrowserScriptWindow` values.
 * `windowReference` and `tabAddress` check textual ids and indices before any event is sent.
 */
#include "tabs/BrowserTabScripting.h"

#include "base/WorkQueue.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"

#include <QtGlobal>

#include <cstring>
#include <limits>

namespace quillora {

using platform::AppleEvents;
using platform::fourCharCode;
using Descriptor = BrowserTabScripting::Descriptor;
using Events = BrowserTabAppleEvents;

quint32 BrowserTabScripting::tabClass(BrowserScriptingFamily family)
{
    // The tab class of each family's dictionary, used both to address every tab of a window and to
    // name one tab by index.
    return family == BrowserScriptingFamily::chromium ? fourCharCode("CrTb") : fourCharCode("bTab");
}

namespace {

// The get-data event code, sent for every property read in this file.
constexpr quint32 getd = fourCharCode("getd");
// A window list needs at least id, bounds, active index, tab ids, titles and addresses. Mode,
// loading flags and content processes (items 7 to 9) are read only when present.
constexpr int requiredItems = 6;

/// Each item of a list (or field of a record) by position; a position that yields nothing stays
/// in place as nothing, so per-tab lists keep their alignment.
std::vector<std::optional<Descriptor>> positions(const Descriptor& descriptor)
{
    std::vector<std::optional<Descriptor>> out;
    // Items are numbered from 1. A count of 0 or below yields an empty vector, and the reserve is
    // clamped so that a negative count cannot become a huge size.
    const int count = descriptor.numberOfItems();
    out.reserve(size_t(std::max(0, count)));
    for (int i = 1; i <= count; ++i)
        out.push_back(descriptor.item(i));
    return out;
}

/// The items that exist, for lists whose positions carry no meaning of their own (the windows).
std::vector<Descriptor> list(const Descriptor& descriptor)
{
    std::vector<Descriptor> out;
    for (auto& item : positions(descriptor))
        if (item)
            out.push_back(std::move(*item));
    return out;
}

/// The values read from each element, up to the first element without one: later elements
/// would otherwise land on the tab before their own.
template <typename T, typename Read>
QList<T> leadingValues(const std::optional<Descriptor>& descriptor, Read read)
{
    QList<T> out;
    if (!descriptor)
        return out;
    for (const auto& item : positions(*descriptor)) {
        const std::optional<T> value = item ? read(*item) : std::nullopt;
        // For tab ids "a", (none), "c" the result is just "a", so "c" is never paired with the
        // second tab.
        if (!value)
            break;
        out.append(*value);
    }
    return out;
}

std::optional<QString> address(const std::optional<Descriptor>& item)
{
    // Null and type replies, such as a tab without an address, read as no address. So do empty
    // text and the literal text "missing value".
    if (!item || item->descriptorType() == Descriptor::typeNull || item->descriptorType() == Descriptor::typeType)
        return std::nullopt;
    const auto text = item->stringValue();
    if (!text || text->isEmpty() || *text == QLatin1String("missing value"))
        return std::nullopt;
    return text;
}

bool dropsWindow(const BrowserTabScriptingError& error)
{
    // Only a vanished object or a failed coercion drops a window. Every other failure, such as a
    // timeout or a refusal, is rethrown by `snapshot` and ends it.
    return error.kind == BrowserTabScriptingError::Kind::failed
        && (error.code == AppleEvents::errAECoercionFail || error.code == AppleEvents::errAENoSuchObject);
}

/// The reply, or `fallback` when the browser cannot answer (a property it does not have).
Descriptor readOr(const Events& events, const Descriptor& object, const Descriptor& fallback)
{
    // Only `BrowserTabScriptingError` is swallowed here; a `std::system_error` still reaches
    // `perform`.
    try {
        return events.send(getd, object);
    } catch (const BrowserTabScriptingError&) {
        return fallback;
    }
}

std::optional<BrowserScriptWindow> parseWindow(const Descriptor& item)
{
    // With fewer than six items the whole window is dropped. Past this check, items 1 to 6 exist,
    // so dereferencing them is valid.
    if (!item.isList() || item.numberOfItems() < requiredItems)
        return std::nullopt;
    BrowserScriptWindow window;

    const auto id = item.item(1)->stringValue();
    if (!id)
        return std::nullopt;
    window.id = *id;

    const auto bounds = item.item(2);
    // Bounds must be exactly (left, top, right, bottom), the order `boundsList` produces.
    if (bounds->numberOfItems() != 4)
        return std::nullopt;
    qint32 edges[4];
    for (int i = 0; i < 4; ++i) {
        // A corner that is not a number is as unusable as a missing one.
        const auto edge = bounds->item(i + 1)->int32Value();
        if (!edge)
            return std::nullopt;
        edges[i] = *edge;
    }
    // Width and height are taken in double so that the subtraction cannot overflow 32 bits. For
    // example, edges (10, 20, 810, 620) give a rectangle at (10, 20) of 800 by 600.
    window.bounds = QRectF(edges[0], edges[1], double(edges[2]) - edges[0], double(edges[3]) - edges[1]);

    // An index that does not read as a number marks no tab active.
    window.activeTabIndex = item.item(3)->int32Value().value_or(0);

    // Tab ids stop at their first gap. Titles below keep every position, with the empty string for
    // a title that has no value.
    window.tabIDs = leadingValues<QString>(item.item(4), [](const Descriptor& d) { return d.stringValue(); });
    for (const auto& title : positions(*item.item(5)))
        window.titles.append(title ? title->stringValue().value_or(QString()) : QString());
    for (const auto& url : positions(*item.item(6)))
        window.urls.append(address(url));

    // Without a mode item, `isPrivate` and `isApp` keep their defaults. The match ignores case, so
    // "Incognito" also marks the window private.
    if (const auto mode = item.item(7)) {
        const QString text = mode->stringValue().value_or(QString()).toLower();
        window.isPrivate = text == QLatin1String("incognito");
        window.isApp = text == QLatin1String("app");
    }
    // Loading flags and content process ids stop at their first element without a value, for the
    // same alignment reason as the tab ids.
    window.loadingStates = leadingValues<bool>(item.item(8), [](const Descriptor& d) { return d.booleanValue(); });
    window.contentProcessIDs =
        leadingValues<platform::ProcessID>(item.item(9), [](const Descriptor& d) { return d.int32Value(); });
    return window;
}

} // namespace

BrowserTabScripting::BrowserTabScripting(platform::Platform& platform, WorkQueue& queue)
    : m_workspace(platform.workspace),
      m_appleEvents(platform.appleEvents),
      m_queue(&queue)
{ }

void BrowserTabScripting::requireQueue(const char* entryPoint) const
{
    // Events block for up to 30 s each; off the one serial queue they would stall the caller and
    // interleave with other requests to the same browser.
    if (!m_queue->isCurrent())
        qFatal("BrowserTabScripting::%s must run on the scripting queue %s", entryPoint, qPrintable(m_queue->label()));
}

bool BrowserTabScripting::validTarget(const SupportedBrowser& browser, platform::ProcessID processID) const
{
    // The process id must still belong to a running, non-terminated, regular app whose bundle
    // identifier is non-empty and equals the browser's. Otherwise events could reach a different
    // app that holds the same id.
    const auto app = m_workspace->runningApplication(processID);
    return app && !app->isTerminated && app->activationPolicy == platform::ActivationPolicy::Regular
        && !app->bundleIdentifier.isEmpty() && app->bundleIdentifier == browser.bundleIdentifier;
}

BrowserTabAppleEvents BrowserTabScripting::events(platform::ProcessID processID) const
{
    return BrowserTabAppleEvents(*m_appleEvents, processID);
}

BrowserTabScripting::AutomationPermission BrowserTabScripting::automationPermission(const SupportedBrowser& browser,
                                                                                    platform::ProcessID processID,
                                                                                    bool askUserIfNeeded) const
{
    requireQueue("automationPermission");
    if (!validTarget(browser, processID))
        return AutomationPermission::notRunning;
    // Wildcard event class and id ask whether any event may be sent to the target, not one
    // particular event.
    const auto status = m_appleEvents->determinePermissionToAutomateTarget(
        Descriptor::processIDTarget(processID), AppleEvents::wildCard, AppleEvents::wildCard, askUserIfNeeded);
    switch (status) {
    case AppleEvents::noErr:
        return AutomationPermission::granted;
    case AppleEvents::errAEEventWouldRequireUserConsent:
        return AutomationPermission::consentRequired;
    case AppleEvents::procNotFound:
        return AutomationPermission::notRunning;
    default:
        return AutomationPermission::denied;
    }
}

Descriptor BrowserTabScripting::readWindow(const Events& events, BrowserScriptingFamily family,
                                           const Descriptor& window)
{
    // The order of the pushes below fixes the positions `parseWindow` reads (1 to 9). Adding or
    // reordering an item here requires the same change there.
    const bool chromium = family == BrowserScriptingFamily::chromium;
    const auto everyTab = Events::everyTab(tabClass(family), window);
    // Taking `char[5]` lets only four-character literals, plus their terminator, reach
    // `fourCharCode`.
    const auto read = [&](const char(&property)[5], const Descriptor& of) {
        return events.send(getd, Events::property(fourCharCode(property), of));
    };
    const auto readOptional = [&](const char(&property)[5], const Descriptor& of, const Descriptor& fallback) {
        return readOr(events, Events::property(fourCharCode(property), of), fallback);
    };
    const auto emptyList = Descriptor::list();
    const auto normal = Descriptor::text(QStringLiteral("normal"));

    std::vector<Descriptor> items;
    items.reserve(9);
    items.push_back(read("ID  ", window));
    items.push_back(boundsList(read("pbnd", window)));
    // Safari has no active-index property on the window, so the index of its current tab ("cTab")
    // is read instead.
    items.push_back(chromium ? read("acTI", window) : read("pidx", Events::property(fourCharCode("cTab"), window)));
    // Safari tabs get no ids, so an empty list stands in. Likewise mode defaults to "normal" and
    // loading flags to empty; only Safari reads "wpid".
    items.push_back(chromium ? read("ID  ", everyTab) : emptyList);
    items.push_back(read("pnam", everyTab));
    items.push_back(read(chromium ? "URL " : "pURL", everyTab));
    // A browser without "mode" or "ldng" answers with an error that `readOr` replaces by the
    // fallback instead of failing the window.
    items.push_back(chromium ? readOptional("mode", window, normal) : normal);
    items.push_back(chromium ? readOptional("ldng", everyTab, emptyList) : emptyList);
    items.push_back(chromium ? emptyList : readOptional("wpid", everyTab, emptyList));
    return Descriptor::list(std::move(items));
}

BrowserTabScriptingResult<QList<BrowserScriptWindow>> BrowserTabScripting::snapshot(const SupportedBrowser& browser,
                                                                                    platform::ProcessID processID) const
{
    requireQueue("snapshot");
    return perform(browser, processID, [&](const Events& events) {
        std::vector<Descriptor> windowLists;
        // One event lists every window; `list` drops any position that yields no descriptor.
        for (const Descriptor& window : list(events.send(getd, Events::everyWindow()))) {
            try {
                windowLists.push_back(readWindow(events, browser.family, window));
            } catch (const BrowserTabScriptingError& error) {
                // The window closed, or answered in a shape we cannot use: the others still stand.
                if (!dropsWindow(error))
                    throw;
            }
        }
        // A window list that still fails to parse is left out here as well.
        return parseWindows(Descriptor::list(std::move(windowLists)));
    });
}

BrowserTabScriptingResult<BrowserTabActivity> BrowserTabScripting::frontTabActivity(const SupportedBrowser& browser,
                                                                                    platform::ProcessID processID) const
{
    requireQueue("frontTabActivity");
    return perform(browser, processID, [&](const Events& events) {
        // Window 1 by index is the frontmost window.
        const auto front = Events::window(1);
        const auto noSuchObject = BrowserTabScriptingError::failed(AppleEvents::errAENoSuchObject);
        BrowserTabActivity activity;
        const auto windowID = events.send(getd, Events::property(fourCharCode("ID  "), front)).stringValue();
        if (!windowID)
            throw noSuchObject;
        activity.windowID = *windowID;

        const bool chromium = browser.family == BrowserScriptingFamily::chromium;
        const auto index = chromium
            ? events.send(getd, Events::property(fourCharCode("acTI"), front))
            : events.send(getd, Events::property(fourCharCode("pidx"), Events::property(fourCharCode("cTab"), front)));
        // Checked before the tab is read: position 0 names no tab, and a negative one would name a
        // tab counted from the back.
        const qint32 tabIndex = index.int32Value().value_or(0);
        if (tabIndex < 1)
            throw noSuchObject;
        activity.tabIndex = tabIndex;
        // Only Chromium tabs have a scripting id. Its reply may lack a string value, which leaves
        // `scriptingID` empty.
        if (chromium)
            activity.scriptingID = events
                                       .send(getd,
                                             Events::property(fourCharCode("ID  "),
                                                              Events::tab(tabClass(browser.family), tabIndex, front)))
                                       .stringValue();
        return activity;
    });
}

std::optional<bool> BrowserTabScripting::isLoading(qint64 tabIndex, const QString& windowID,
                                                   const SupportedBrowser& browser, platform::ProcessID processID) const
{
    requireQueue("isLoading");
    // Checked before `perform`, so an unusable request sends no event at all.
    if (browser.family != BrowserScriptingFamily::chromium || tabIndex < 1
        || tabIndex > std::numeric_limits<qint32>::max())
        return std::nullopt;
    const auto result = perform(browser, processID, [&](const Events& events) {
        const auto tab = Events::tab(tabClass(browser.family), qint32(tabIndex), windowReference(windowID));
        return events.send(getd, Events::property(fourCharCode("ldng"), tab)).booleanValue();
    });
    // Every error result, and a reply that is not a boolean, both come out as none.
    return result.hasValue() ? result.value() : std::nullopt;
}

std::pair<Descriptor, qint32> BrowserTabScripting::tabAddress(const QString& windowID, qint64 tabIndex)
{
    // The window id is checked before the index, so a bad id throws even when the index is also
    // bad. Both throw -1.
    Descriptor window = windowReference(windowID);
    if (tabIndex < 1 || tabIndex > std::numeric_limits<qint32>::max())
        throw BrowserTabScriptingError::failed(-1);
    return {window, qint32(tabIndex)};
}

void BrowserTabScripting::selectTab(const Events& events, BrowserScriptingFamily family, const QString& windowID,
                                    qint64 tabIndex)
{
    // Any invalid id or index throws here, before `send`.
    const auto [window, index] = tabAddress(windowID, tabIndex);
    if (family == BrowserScriptingFamily::chromium)
        events.send(fourCharCode("setd"), Events::property(fourCharCode("acTI"), window), Descriptor::int32(index));
    else
        events.send(fourCharCode("setd"), Events::property(fourCharCode("cTab"), window),
                    Events::tab(tabClass(family), index, window));
}

Descriptor BrowserTabScripting::windowReference(const QString& windowID)
{
    const auto unusable = BrowserTabScriptingError::failed(-1);
    qsizetype at = 0;
    bool negative = false;
    // One leading "+" or "-" is accepted; "-" only matters for "-0".
    if (at < windowID.size() && (windowID[at] == QLatin1Char('+') || windowID[at] == QLatin1Char('-')))
        negative = windowID[at++] == QLatin1Char('-');
    // An empty string or a bare sign is rejected.
    if (at == windowID.size())
        throw unusable;
    qint64 value = 0;
    for (; at < windowID.size(); ++at) {
        const char16_t c = windowID[at].unicode();
        // Only ASCII digits count; spaces, letters and digits of other scripts reject the id.
        if (c < u'0' || c > u'9')
            throw unusable;
        value = value * 10 + (c - u'0');
        // Past the range of either sign: no 32-bit id, and no overflow of the running value.
        if (value > qint64(std::numeric_limits<qint32>::max()) + 1)
            throw unusable;
    }
    if (negative)
        value = -value;
    // "-0" becomes 0 and is accepted. "-5" is rejected, as is "2147483648", which got past the
    // loop bound of max + 1.
    if (value < 0 || value > std::numeric_limits<qint32>::max())
        throw unusable;
    return Events::windowWithID(qint32(value));
}

Descriptor BrowserTabScripting::boundsList(const Descriptor& bounds)
{
    // A list is assumed to be in (left, top, right, bottom) order already and is not checked here.
    if (bounds.descriptorType() == Descriptor::typeList)
        return bounds;
    const QByteArray data = bounds.data();
    if (bounds.descriptorType() == Descriptor::typeQDRectangle && data.size() == 8) {
        qint16 edges[4]; // top, left, bottom, right
        // The 8 bytes are copied in the host's byte order.
        std::memcpy(edges, data.constData(), sizeof edges);
        // A rectangle with top 20, left 10, bottom 620, right 810 becomes (10, 20, 810, 620).
        return Descriptor::list({Descriptor::int32(edges[1]), Descriptor::int32(edges[0]), Descriptor::int32(edges[3]),
                                 Descriptor::int32(edges[2])});
    }
    throw BrowserTabScriptingError::failed(AppleEvents::errAECoercionFail);
}

QList<BrowserScriptWindow> BrowserTabScripting::parseWindows(const Descriptor& windowLists)
{
    QList<BrowserScriptWindow> windows;
    // A position without a descriptor, or one that `parseWindow` rejects, is skipped, and the
    // remaining windows keep their order.
    for (const auto& item : positions(windowLists))
        if (item)
            if (auto window = parseWindow(*item))
                windows.append(std::move(*window));
    return windows;
}

} // namespace quillora
