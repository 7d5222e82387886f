/*
 * Assigns keyboard key codes to window identifiers, with the active window handled first. A window
 * whose title starts with a candidate letter claims that key, and the first window in order to
 * claim a letter wins it. Windows that lose their letter take the nearest free key on the physical
 * layout, found by a breadth-first walk over key adjacency. After that, windows keep their
 * previous bindings when these fall in the leading pool of keys, and the rest take the first free
 * candidate. Claims made in the letter step hold in every later step.
 */
#include "windows/WindowShortcutAssigner.h"

#include "base/TextServices.h"
#include "common/KeyboardLayout.h"

namespace quillora::WindowShortcutAssigner {

namespace {

// How far apart two extents are along one axis; 0 when they overlap or touch.
double gap(double aMin, double aMax, double bMin, double bMax)
{
    // Example: extents [0, 10] and [12, 20] are 2 apart; [0, 10] and [10, 20] are 0 apart.
    if (bMin > aMax)
        return bMin - aMax;
    if (bMax < aMin)
        return aMin - bMax;
    return 0;
}

double squaredDistance(const QPointF& a, const QPointF& b)
{
    const double dx = a.x() - b.x();
    const double dy = a.y() - b.y();
    return dx * dx + dy * dy;
}

// The first user-perceived character of `text`. ASCII followed by ASCII (or by nothing) is a
// character of its own, which spares most titles the break iterator.
QString firstCharacter(const QString& text)
{
    if (text.isEmpty())
        return {};
    // A carriage return is excluded because "\r\n" forms a single user-perceived character.
    if (text[0].unicode() < 0x80 && (text.size() == 1 || (text[1].unicode() < 0x80 && text[0] != QLatin1Char('\r'))))
        return text.left(1);
    // Only the first 64 UTF-16 units are segmented, enough for the first character and cheaper on
    // long titles.
    const QStringList clusters = TextServices::graphemeClusters(text.left(64));
    return clusters.isEmpty() ? QString() : clusters.first();
}

} // namespace

std::optional<quint16> letterKey(const QString& title)
{
    const QString key = TextServices::trimmed(title).toLower();
    const QString initial = firstCharacter(key);
    // A character spanning more than one UTF-16 unit, such as an emoji or a letter with a
    // combining accent, maps to no key.
    if (initial.size() != 1)
        return std::nullopt;
    const auto& table = KeyboardLayout::alphanumericKeyCodesByCharacter();
    const auto it = table.constFind(initial[0]);
    // A character absent from the layout's table, such as most punctuation, gives no key.
    if (it == table.cend())
        return std::nullopt;
    return *it;
}

// Two keys are neighbours when their frames lie within `NeighbourDistance` on both axes, so the
// relation is symmetric. Every key gets an entry, possibly empty, and every pair is compared.
QMap<quint16, QList<quint16>> adjacentKeyCodes(const QMap<quint16, QRectF>& frames)
{
    QMap<quint16, QList<quint16>> neighbors;
    for (auto a = frames.cbegin(); a != frames.cend(); ++a) {
        QList<quint16>& list = neighbors[a.key()];
        for (auto c = frames.cbegin(); c != frames.cend(); ++c) {
            if (c.key() == a.key())
                continue;
            const QRectF& fa = a.value();
            const QRectF& fc = c.value();
            if (gap(fa.left(), fa.right(), fc.left(), fc.right()) <= NeighbourDistance
                && gap(fa.top(), fa.bottom(), fc.top(), fc.bottom()) <= NeighbourDistance)
                list.append(c.key());
        }
    }
    return neighbors;
}

// Walks outward ring by ring from `around` and returns from the first ring holding a free key. A
// free key is a candidate key that is unused and unclaimed, or claimed by `windowID` itself.
// `around` is never returned, and a key with no frame gives none.
std::optional<quint16> nearestFreeKey(quint16 around, const QList<quint16>& candidateKeyCodes,
                                      const QSet<quint16>& used, const QMap<quint16, QRectF>& frames,
                                      const QMap<quint16, QList<quint16>>& neighbors,
                                      const QHash<quint16, QString>& initialClaimant, const QString& windowID)
{
    const auto aroundFrame = frames.constFind(around);
    if (aroundFrame == frames.cend())
        return std::nullopt;
    QHash<quint16, int> rank;
    // A key listed twice ranks by its first place.
    for (int i = 0; i < candidateKeyCodes.size(); ++i)
        if (!rank.contains(candidateKeyCodes[i]))
            rank.insert(candidateKeyCodes[i], i);
    const QPointF centre = aroundFrame->center();

    QSet<quint16> visited{around};
    QList<quint16> ring{around};
    while (!ring.isEmpty()) {
        QList<quint16> next;
        QList<quint16> free;
        for (quint16 key : ring) {
            for (quint16 n : neighbors.value(key)) {
                if (visited.contains(n))
                    continue;
                visited.insert(n);
                next.append(n);
                const auto claimant = initialClaimant.constFind(n);
                if (rank.contains(n) && !used.contains(n)
                    && (claimant == initialClaimant.cend() || *claimant == windowID))
                    free.append(n);
            }
        }
        if (!free.isEmpty()) {
            quint16 best = free.first();
            double bestDistance = squaredDistance(frames.value(best).center(), centre);
            for (qsizetype i = 1; i < free.size(); ++i) {
                const double distance = squaredDistance(frames.value(free[i]).center(), centre);
                // Among equally distant keys, the one earlier in `candidateKeyCodes` wins.
                if (distance < bestDistance || (distance == bestDistance && rank.value(free[i]) < rank.value(best))) {
                    best = free[i];
                    bestDistance = distance;
                }
            }
            return best;
        }
        ring = next;
    }
    return std::nullopt;
}

QHash<QString, quint16> assign(const QStringList& windowIDs, const QHash<QString, quint16>& previousBindings,
                               const QList<quint16>& candidateKeyCodes, const QHash<QString, QString>& titlesByWindowID,
                               const std::optional<QString>& activeWindowID,
                               const QMap<quint16, QRectF>& keyFramesByCode)
{
    // The working order: the active item first. An identifier listed twice is one item, which
    // the result can only hold once.
    QStringList order;
    QSet<QString> seen;
    if (activeWindowID && windowIDs.contains(*activeWindowID)) {
        order.append(*activeWindowID);
        seen.insert(*activeWindowID);
    }
    for (const QString& id : windowIDs)
        if (!seen.contains(id)) {
            seen.insert(id);
            order.append(id);
        }

    const QSet<quint16> candidates(candidateKeyCodes.cbegin(), candidateKeyCodes.cend());
    // The pool holds as many leading candidates as there are window ids. With three windows and
    // keys a, s, d, f, a previous binding to f is not kept.
    const QList<quint16> pool = candidateKeyCodes.mid(0, windowIDs.size());
    const QSet<quint16> previousPool(pool.cbegin(), pool.cend());

    QHash<QString, std::optional<quint16>> letters;
    for (const QString& id : order) {
        const auto title = titlesByWindowID.constFind(id);
        letters.insert(id, title == titlesByWindowID.cend() ? std::nullopt : letterKey(*title));
    }

    QHash<quint16, QString> claimant;
    // Claims follow the working order, so of "Mail" and "Maps" the earlier in order claims M.
    for (const QString& id : order) {
        const auto letter = letters.value(id);
        if (letter && candidates.contains(*letter) && !claimant.contains(*letter))
            claimant.insert(*letter, id);
    }
    auto claimedByOther = [&claimant](quint16 key, const QString& id) {
        const auto it = claimant.constFind(key);
        return it != claimant.cend() && *it != id;
    };

    QHash<QString, quint16> result;
    QSet<quint16> used;
    auto give = [&result, &used](const QString& id, quint16 key) {
        result.insert(id, key);
        used.insert(key);
    };

    for (const QString& id : order) {
        const auto letter = letters.value(id);
        if (letter && claimant.value(*letter) == id && !used.contains(*letter))
            give(id, *letter);
    }

    // The nearest-key step needs key frames; without them, windows that lost their letter go on to
    // their previous or first free key.
    if (!keyFramesByCode.isEmpty()) {
        const QMap<quint16, QList<quint16>> neighbors = adjacentKeyCodes(keyFramesByCode);
        for (const QString& id : order) {
            const auto letter = letters.value(id);
            if (result.contains(id) || !letter)
                continue;
            if (const auto key =
                    nearestFreeKey(*letter, candidateKeyCodes, used, keyFramesByCode, neighbors, claimant, id))
                give(id, *key);
        }
    }

    for (const QString& id : order) {
        const auto previous = previousBindings.constFind(id);
        if (result.contains(id) || previous == previousBindings.cend())
            continue;
        if (previousPool.contains(*previous) && !claimedByOther(*previous, id) && !used.contains(*previous))
            give(id, *previous);
    }

    // Keys are tried in candidate order and a key claimed by another window is skipped, so the
    // earliest unclaimed free key is used.
    for (const QString& id : order) {
        if (result.contains(id))
            continue;
        std::optional<quint16> free;
        for (quint16 key : candidateKeyCodes)
            if (!claimedByOther(key, id) && !used.contains(key)) {
                free = key;
                break;
            }
        // Out of keys: this item and every later one go without.
        if (!free)
            break;
        give(id, *free);
    }
    return result;
}

} // namespace quillora::WindowShortcutAssigner
