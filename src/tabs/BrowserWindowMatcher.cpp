#include "tabs/BrowserWindowMatcher.h"

#include "base/TextServices.h"

#include <array>
#include <cmath>

namespace quillora::BrowserWindowMatcher {

namespace {

/// An app window the fallback may still find when it has moved or been resized since the
/// snapshot: farther than this on any measure and only a title agreement can find it.
constexpr double fallbackReach = 80;
constexpr double farPenalty = 10000;
constexpr double disagreeingTitlePenalty = 500;

/// |left|, |top|, |width| and |height| differences, rectangles read standardised as the window
/// server does.
std::array<double, 4> differences(const QRectF& frame, const QRectF& bounds)
{
    const QRectF w = frame.normalized();
    const QRectF s = bounds.normalized();
    return {std::abs(w.x() - s.x()), std::abs(w.y() - s.y()), std::abs(w.width() - s.width()),
            std::abs(w.height() - s.height())};
}

bool within(const std::array<double, 4>& d, double limit)
{
    // Written so that a NaN difference fails.
    return d[0] <= limit && d[1] <= limit && d[2] <= limit && d[3] <= limit;
}

QString activeTitle(const BrowserTabSection& section)
{
    const auto tab = section.activeTab();
    return tab ? tab->title : QString();
}

/// The window of `among` closest to the section: near ones (within 80 points on every measure)
/// before far ones, agreeing titles before others, then the smallest summed difference; the
/// earlier window on equal scores. A window neither near nor agreeing is never taken.
std::optional<DiscoveredWindow> bestAppWindow(const BrowserTabSection& section, const QList<DiscoveredWindow>& among)
{
    const QString title = TextServices::trimmed(activeTitle(section));
    std::optional<DiscoveredWindow> best;
    double bestScore = 0;
    for (qsizetype i = 0; i < among.size(); ++i) {
        const auto d = differences(among[i].frame, section.bounds);
        const bool near = within(d, fallbackReach);
        const bool agrees = titlesAgree(among[i].title, title);
        if (!near && !agrees)
            continue;
        const double score =
            (near ? 0 : farPenalty) + d[0] + d[1] + d[2] + d[3] + (agrees ? 0 : disagreeingTitlePenalty);
        // A frame that is not a number cannot be ranked; left in, it would beat every later window.
        if (std::isnan(score))
            continue;
        if (!best || score < bestScore) {
            best = among[i];
            bestScore = score;
        }
    }
    return best;
}

/// The windows of other processes that belong to the browser's web apps, in list order.
QList<DiscoveredWindow> appWindowPool(const QList<DiscoveredWindow>& additionalWindows,
                                      const std::optional<QString>& bundleIdentifier,
                                      const BundleIdentifierLookup& bundleIdentifierOfProcess)
{
    QList<DiscoveredWindow> pool;
    if (!bundleIdentifier || bundleIdentifier->isEmpty() || !bundleIdentifierOfProcess)
        return pool;
    const QString prefix = *bundleIdentifier + QStringLiteral(".app.");
    // One look-up per process, however many windows it shows.
    QHash<platform::ProcessID, bool> belongs;
    for (const DiscoveredWindow& window : additionalWindows) {
        auto known = belongs.find(window.processID);
        if (known == belongs.end()) {
            const auto owner = bundleIdentifierOfProcess(window.processID);
            known = belongs.insert(window.processID, owner && owner->startsWith(prefix, Qt::CaseSensitive));
        }
        if (*known)
            pool.append(window);
    }
    return pool;
}

} // namespace

bool fits(const QRectF& frame, const QRectF& bounds, double tolerance)
{
    return within(differences(frame, bounds), tolerance);
}

bool titlesAgree(const QString& a, const QString& b)
{
    const QString x = TextServices::trimmed(a);
    const QString y = TextServices::trimmed(b);
    if (x.isEmpty() || y.isEmpty())
        return false;
    return TextServices::localizedCaseInsensitiveContains(x, y) || TextServices::localizedCaseInsensitiveContains(y, x);
}

QHash<QString, DiscoveredWindow> match(const QList<BrowserTabSection>& sections, const QList<DiscoveredWindow>& windows,
                                       double tolerance, const QList<DiscoveredWindow>& additionalWindows,
                                       const std::optional<QString>& bundleIdentifier,
                                       const BundleIdentifierLookup& bundleIdentifierOfProcess)
{
    QList<DiscoveredWindow> pool = appWindowPool(additionalWindows, bundleIdentifier, bundleIdentifierOfProcess);
    QHash<QString, DiscoveredWindow> result;

    // Web-app windows show under processes of their own; the browser lists such a window as an
    // app window, or as an ordinary window with its one tab, never with several tabs.
    for (const bool requireTitles : {true, false}) {
        for (const BrowserTabSection& section : sections) {
            if (result.contains(section.windowID) || pool.isEmpty() || !(section.isApp || section.tabs.size() == 1))
                continue;
            const QString title = activeTitle(section);
            for (qsizetype i = 0; i < pool.size(); ++i) {
                if (fits(pool[i].frame, section.bounds, tolerance)
                    && (!requireTitles || titlesAgree(pool[i].title, title))) {
                    result.insert(section.windowID, pool.takeAt(i));
                    break;
                }
            }
        }
    }

    QList<DiscoveredWindow> own = windows;
    QList<BrowserTabSection> unmatchedApps;
    for (const BrowserTabSection& section : sections) {
        if (result.contains(section.windowID))
            continue;
        QList<qsizetype> candidates;
        for (qsizetype i = 0; i < own.size(); ++i)
            if (fits(own[i].frame, section.bounds, tolerance))
                candidates.append(i);
        if (candidates.isEmpty()) {
            if (section.isApp)
                unmatchedApps.append(section);
            continue;
        }
        // Windows stacked exactly on one another tell apart only by their titles, which carry the
        // front tab's title.
        qsizetype chosen = candidates.first();
        const QString title = TextServices::trimmed(activeTitle(section));
        if (!title.isEmpty())
            for (const qsizetype i : candidates)
                if (own[i].title.contains(title, Qt::CaseSensitive)) {
                    chosen = i;
                    break;
                }
        result.insert(section.windowID, own.takeAt(chosen));
    }

    if (!unmatchedApps.isEmpty()) {
        QList<DiscoveredWindow> search = own + pool;
        for (const BrowserTabSection& section : unmatchedApps) {
            const auto choice = bestAppWindow(section, search);
            if (!choice)
                continue;
            result.insert(section.windowID, *choice);
            const quint32 taken = choice->id;
            search.removeIf([taken](const DiscoveredWindow& w) { return w.id == taken; });
        }
    }
    return result;
}

} // namespace quillora::BrowserWindowMatcher
