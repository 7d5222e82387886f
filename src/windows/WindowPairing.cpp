#include "windows/WindowPairing.h"

#include "windows/WindowTitleMatcher.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace quillora::WindowPairing {

namespace {

// A candidate with its title normalised once per listing: matching compares every unresolved
// descriptor with every candidate, and normalising is the costly part of a comparison.
struct NormalizedCandidate {
    DiscoveredWindow window;
    QString title;
};

QList<NormalizedCandidate> normalizedCandidates(const QList<DiscoveredWindow>& candidates)
{
    QList<NormalizedCandidate> out;
    out.reserve(candidates.size());
    for (const auto& c : candidates)
        out.append({c, WindowTitleMatcher::normalized(c.title)});
    return out;
}

double frameDistance(const QRectF& a, const QRectF& b)
{
    return std::abs(a.left() - b.left()) + std::abs(a.top() - b.top()) + std::abs(a.width() - b.width())
        + std::abs(a.height() - b.height());
}

// The best of `candidates` for a normalised title and an optional frame, skipping those `skip`
// rejects.
template <typename Skip>
const NormalizedCandidate* bestCandidate(const QString& normalizedTitle, const std::optional<QRectF>& frame,
                                         const QList<NormalizedCandidate>& candidates, Skip skip)
{
    const NormalizedCandidate* best = nullptr;
    double bestScore = 0;
    for (const auto& candidate : candidates) {
        if (skip(candidate))
            continue;
        double score = WindowTitleMatcher::matchPenaltyOfNormalized(normalizedTitle, candidate.title);
        if (frame)
            score += frameDistance(candidate.window.frame, *frame);
        if (!best || score < bestScore) {
            best = &candidate;
            bestScore = score;
        }
    }
    return best;
}

} // namespace

QHash<int, DiscoveredWindow> matchWindowServerCandidates(const QList<AccessibilityWindowDescriptor>& descriptors,
                                                         const QList<DiscoveredWindow>& candidates)
{
    QHash<int, DiscoveredWindow> matches;
    QHash<quint32, const DiscoveredWindow*> byNumber;
    for (const auto& candidate : candidates)
        if (!byNumber.contains(candidate.id))
            byNumber.insert(candidate.id, &candidate);
    QSet<quint32> used;

    // By number: the first descriptor to report a number takes it.
    QList<const AccessibilityWindowDescriptor*> unresolved;
    for (const auto& descriptor : descriptors) {
        if (!descriptor.windowServerID) {
            unresolved.append(&descriptor);
            continue;
        }
        const auto it = byNumber.constFind(*descriptor.windowServerID);
        // A number the list does not hold (a window too small to be listed, say) leaves the
        // descriptor unmatched, as does a number an earlier descriptor took.
        if (it == byNumber.constEnd() || used.contains(*descriptor.windowServerID))
            continue;
        used.insert(*descriptor.windowServerID);
        matches.insert(descriptor.index, **it);
    }
    if (unresolved.isEmpty())
        return matches;

    const QList<NormalizedCandidate> normalized = normalizedCandidates(candidates);

    // Primary descriptors have something to be matched by: a frame or a title that some
    // candidate's title matches.
    QList<const AccessibilityWindowDescriptor*> remaining;
    for (const auto* descriptor : unresolved) {
        const QString title = WindowTitleMatcher::normalized(descriptor->title);
        bool primary = descriptor->frame.has_value();
        if (!primary && !descriptor->title.isEmpty())
            primary = std::any_of(normalized.cbegin(), normalized.cend(), [&title](const NormalizedCandidate& c) {
                return WindowTitleMatcher::matchPenaltyOfNormalized(title, c.title)
                    < WindowTitleMatcher::NoMatchPenalty;
            });
        if (!primary) {
            remaining.append(descriptor);
            continue;
        }
        const NormalizedCandidate* best =
            bestCandidate(title, descriptor->frame, normalized,
                          [&used](const NormalizedCandidate& c) { return used.contains(c.window.id); });
        if (!best)
            continue;
        used.insert(best->window.id);
        matches.insert(descriptor->index, best->window);
    }

    // The rest pair up in order.
    QList<const DiscoveredWindow*> left;
    for (const auto& candidate : candidates)
        if (!used.contains(candidate.id))
            left.append(&candidate);
    for (qsizetype i = 0; i < remaining.size() && i < left.size(); ++i)
        matches.insert(remaining[i]->index, *left[i]);
    return matches;
}

std::optional<DiscoveredWindow> bestWindowCandidate(const QString& title, const std::optional<QRectF>& frame,
                                                    const QList<DiscoveredWindow>& candidates)
{
    const QList<NormalizedCandidate> normalized = normalizedCandidates(candidates);
    const NormalizedCandidate* best = bestCandidate(WindowTitleMatcher::normalized(title), frame, normalized,
                                                    [](const NormalizedCandidate&) { return false; });
    if (!best)
        return std::nullopt;
    return best->window;
}

} // namespace quillora::WindowPairing
