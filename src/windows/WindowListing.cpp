/*
 * Builds the list of an application's switchable windows from two sources, its Accessibility tree
 * and the window server's list, and finds the window-server number of its front window. `windows`
 * first drops hidden or unanswering applications. It then filters each Accessibility window
 * through `acceptedDescriptor` and pairs the accepted descriptors with the deduplicated
 * window-server candidates through `WindowPairing`. `makeAccessibilityWindows` turns the paired
 * descriptors into entries, and `windowServerFallbacks` appends the candidates that no descriptor
 * took. `frontmostWindowID` tries the focused element's own number first, then title and frame
 * pairing, then the candidate list alone. The only state is the four referenced services, and the
 * listing only reads them.
 */
#include "windows/WindowListing.h"

#include "base/TextServices.h"
#include "windows/AccessibilityReader.h"
#include "windows/AccessibilityWindowPolicy.h"
#include "windows/RunningApplicationState.h"
#include "windows/WindowCapture.h"
#include "windows/WindowDiscoveryProvider.h"
#include "windows/WindowPairing.h"

#include <algorithm>

namespace quillora {

using platform::AccessibilityElement;
using platform::RunningApplication;

namespace {

// A window-server list holds each number once; should one repeat a number, its first entry
// stands for the window, so that no two listed windows share a number.
QList<DiscoveredWindow> withUniqueNumbers(const QList<DiscoveredWindow>& windows)
{
    QSet<quint32> seen;
    QList<DiscoveredWindow> out;
    out.reserve(windows.size());
    // Order is kept and the first entry of a number wins: numbers 5, 7, 5 give the entries for 5
    // (the first) and 7.
    for (const auto& w : windows)
        if (!seen.contains(w.id)) {
            seen.insert(w.id);
            out.append(w);
        }
    return out;
}

} // namespace

// The four services are held by reference, so each must outlive the listing.
WindowListing::WindowListing(const AccessibilityReader& reader, const RunningApplicationState& applications,
                             const WindowDiscoveryProvider& discovery, const WindowCapture& capture)
    : m_reader(reader),
      m_applications(applications),
      m_discovery(discovery),
      m_capture(capture)
{ }

// Takes the first of identifier and document that is non-blank after trimming, then the trimmed
// title. Identifier "  " with document "a.txt" gives "a.txt"; all blank at index 2 gives
// "window-2".
QString WindowListing::identityBase(const std::optional<QString>& identifier, const std::optional<QString>& document,
                                    const QString& title, int index)
{
    // Pointers let one loop skip an absent optional and fall through a present but blank one
    // alike.
    for (const auto* candidate : {&identifier, &document}) {
        if (*candidate) {
            const QString trimmed = TextServices::trimmed(**candidate);
            if (!trimmed.isEmpty())
                return trimmed;
        }
    }
    const QString trimmedTitle = TextServices::trimmed(title);
    if (!trimmedTitle.isEmpty())
        return trimmedTitle;
    return QStringLiteral("window-") + QString::number(index);
}

// A blank title is replaced by a 1-based name: app "Notes" at index 0 gives "Notes Window 1".
QString WindowListing::accessibilityWindowTitle(const QString& title, const QString& appName, int index)
{
    const QString trimmed = TextServices::trimmed(title);
    if (!trimmed.isEmpty())
        return trimmed;
    return appName + QStringLiteral(" Window ") + QString::number(index + 1);
}

// `index` is the count of windows accepted before this one, so accepted descriptors are numbered
// 0, 1, 2… with no gaps for rejected elements.
std::optional<AccessibilityWindowDescriptor>
WindowListing::acceptedDescriptor(const AccessibilityElement& element, int index,
                                  const std::optional<QString>& bundleIdentifier) const
{
    // The acceptance tests run on attributes read in turn; a window failing an early test
    // is not asked for the rest.
    const auto hidden = m_reader.attribute<bool>(QStringLiteral("AXHidden"), element);
    if (hidden.value_or(false))
        return std::nullopt;
    const auto role = m_reader.attribute<QString>(QStringLiteral("AXRole"), element);
    // The subrole is only read when a role exists; a missing role passes none for both.
    const auto subrole = role ? m_reader.attribute<QString>(QStringLiteral("AXSubrole"), element) : std::nullopt;
    // Title, document and main state are not read yet, so this first check passes a blank title,
    // no document and true for main.
    if (!AccessibilityWindowPolicy::isAcceptedWindow(role, subrole, QString(), std::nullopt, true, hidden,
                                                     bundleIdentifier))
        return std::nullopt;

    const QString title = m_reader.attribute<QString>(QStringLiteral("AXTitle"), element).value_or(QString());
    const auto document = m_reader.attribute<QString>(QStringLiteral("AXDocument"), element);
    // Only the Music client is checked a second time, now with its real title, document and AXMain
    // values.
    if (bundleIdentifier && *bundleIdentifier == AccessibilityWindowPolicy::MusicClientBundleIdentifier) {
        const auto isMain = m_reader.attribute<bool>(QStringLiteral("AXMain"), element);
        if (!AccessibilityWindowPolicy::isAcceptedWindow(role, subrole, title, document, isMain, hidden,
                                                         bundleIdentifier))
            return std::nullopt;
    }

    AccessibilityWindowDescriptor descriptor;
    descriptor.index = index;
    descriptor.element = element;
    // The title is stored trimmed; the document is stored as read, and `identityBase` trims it
    // later.
    descriptor.title = TextServices::trimmed(title);
    descriptor.document = document;
    descriptor.frame = m_reader.accessibilityFrame(element);
    // The number may be absent; pairing then falls back to title and frame, or to order.
    descriptor.windowServerID = m_reader.copyWindowServerID(element);
    return descriptor;
}

// Builds one entry per descriptor in index order. Ids are the identity base plus a per-base
// counter, so two windows both based on "Untitled" get "Untitled#0" and "Untitled#1".
QList<KeymapWindow> WindowListing::makeAccessibilityWindows(const ApplicationItem& app,
                                                            const QList<AccessibilityWindowDescriptor>& descriptors,
                                                            const QHash<int, DiscoveredWindow>& matchedCandidates) const
{
    QList<AccessibilityWindowDescriptor> ordered = descriptors;
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
    QHash<QString, int> occurrences;
    QList<KeymapWindow> windows;
    windows.reserve(ordered.size());
    for (const auto& descriptor : ordered) {
        const auto identifier = m_reader.attribute<QString>(QStringLiteral("AXIdentifier"), descriptor.element);
        const QString base = identityBase(identifier, descriptor.document, descriptor.title, descriptor.index);
        // The hash default-inserts 0 for a new base, so the first window with a base gets #0.
        int& seen = occurrences[base];
        KeymapWindow window;
        window.id = base + QLatin1Char('#') + QString::number(seen);
        ++seen;
        window.title = accessibilityWindowTitle(descriptor.title, app.name, descriptor.index);
        window.app = app;
        // A window-server number is set only when pairing matched this descriptor's index.
        if (const auto it = matchedCandidates.constFind(descriptor.index); it != matchedCandidates.constEnd())
            window.windowID = it->id;
        window.accessibilityElement = descriptor.element;
        windows.append(window);
    }
    return windows;
}

// Lists only off-screen candidates that no descriptor took and that the policy judges
// user-invokable. Their ids are "window-server-" plus the number, and they carry no Accessibility
// element.
QList<KeymapWindow> WindowListing::windowServerFallbacks(const ApplicationItem& app,
                                                         const QList<DiscoveredWindow>& candidates,
                                                         const QSet<quint32>& used, bool requiresFallbackPreview) const
{
    QList<KeymapWindow> fallbacks;
    for (const auto& candidate : candidates) {
        if (candidate.isOnscreen || used.contains(candidate.id))
            continue;
        if (!AccessibilityWindowPolicy::isLikelyUserInvokableWindowServerCandidate(app.bundleIdentifier,
                                                                                   candidate.title))
            continue;
        // The capture is tried at `CapturableTestSize`; a candidate whose capture yields nothing
        // is left out.
        if (requiresFallbackPreview && !m_capture.previewImage(candidate.id, CapturableTestSize))
            continue;
        KeymapWindow window;
        window.id = QStringLiteral("window-server-") + QString::number(candidate.id);
        window.title = candidate.title;
        window.app = app;
        window.windowID = candidate.id;
        fallbacks.append(window);
    }
    return fallbacks;
}

QList<KeymapWindow> WindowListing::windows(const RunningApplication& runningApplication, const ApplicationItem& app,
                                           const std::optional<QList<DiscoveredWindow>>& discoveredWindows,
                                           bool requiresFallbackPreview) const
{
    // The checks run in order: the running-application state, then the element's AXHidden, then
    // whether it stopped answering.
    const AccessibilityElement application = m_reader.application(runningApplication.processID);
    if (m_applications.isHidden(runningApplication))
        return {};
    const auto hidden = m_reader.attribute<bool>(QStringLiteral("AXHidden"), application);
    // An application that let its first call run out of time would let the next ones do the
    // same; it lists nothing rather than holding the caller once more.
    if (hidden.value_or(false) || m_reader.hasStoppedAnswering(runningApplication.processID))
        return {};
    const auto elements = m_reader.attribute<QList<AccessibilityElement>>(QStringLiteral("AXWindows"), application);
    // A failed AXWindows read lists nothing, not even window-server fallbacks.
    if (!elements)
        return {};

    // A caller's list is used even when it is empty; the provider is asked only when no list is
    // given.
    const QList<DiscoveredWindow> candidates =
        withUniqueNumbers(discoveredWindows ? *discoveredWindows : m_discovery.windows(runningApplication.processID));

    // An empty bundle identifier reaches the policy as none.
    const std::optional<QString> bundleIdentifier = runningApplication.bundleIdentifier.isEmpty()
        ? std::nullopt
        : std::optional<QString>(runningApplication.bundleIdentifier);
    QList<AccessibilityWindowDescriptor> descriptors;
    for (const auto& element : *elements)
        if (auto descriptor = acceptedDescriptor(element, int(descriptors.size()), bundleIdentifier))
            descriptors.append(*descriptor);

    const QHash<int, DiscoveredWindow> matches = WindowPairing::matchWindowServerCandidates(descriptors, candidates);
    QList<KeymapWindow> result = makeAccessibilityWindows(app, descriptors, matches);

    // Every number taken by pairing is excluded from the fallbacks, so no window is listed twice.
    QSet<quint32> used;
    for (const auto& matched : matches)
        used.insert(matched.id);
    // Fallbacks always follow all Accessibility windows.
    result.append(windowServerFallbacks(app, candidates, used, requiresFallbackPreview));
    return result;
}

std::optional<quint32>
WindowListing::frontmostWindowID(const ApplicationItem& app,
                                 const std::optional<RunningApplication>& runningApplication) const
{
    // A given running application is used as is; otherwise it is looked up, and none found gives
    // none.
    const std::optional<RunningApplication> running =
        runningApplication ? runningApplication : m_applications.runningApplication(app);
    if (!running)
        return std::nullopt;
    const AccessibilityElement application = m_reader.application(running->processID);
    const auto focused = m_reader.focusedWindow(application);
    // A number reported by the focused window itself wins over any guess from the list.
    if (focused)
        if (const auto number = m_reader.copyWindowServerID(*focused))
            return number;

    const QList<DiscoveredWindow> candidates = m_discovery.windows(running->processID);
    // Title and frame pairing needs both a focused window and at least one candidate; ties go to
    // the earliest candidate.
    if (focused && !candidates.isEmpty()) {
        const QString title = m_reader.attribute<QString>(QStringLiteral("AXTitle"), *focused).value_or(QString());
        if (const auto best =
                WindowPairing::bestWindowCandidate(title, m_reader.accessibilityFrame(*focused), candidates))
            return best->id;
    }
    // Without a focused window, or with no pairing result, the first on-screen candidate in list
    // order is taken. Failing that, a lone candidate is taken even when off-screen, and two or
    // more off-screen candidates give none.
    for (const auto& candidate : candidates)
        if (candidate.isOnscreen)
            return candidate.id;
    if (candidates.size() == 1)
        return candidates.first().id;
    return std::nullopt;
}

} // namespace quillora
