#include "keymap/KeymapWindowPreviewLayout.h"

#include "common/KeyboardLayout.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace quillora::KeymapWindowPreviewLayout {

namespace {

// The key choice measures distances in units of roughly a thumbnail plus a gap, so that
// "one unit apart" means two thumbnails can sit side by side.
constexpr double kBoardCentreX = 1817.5;
constexpr double kBoardCentreY = 781;
constexpr double kSpreadUnitX = 744;
constexpr double kSpreadUnitY = 521.625;
constexpr double kCompactUnitX = 524;
constexpr double kCompactUnitY = 539.625;
// A replacement key must lie within one thumbnail width of the key it replaces (the width,
// squared).
constexpr double kAnchorRadiusSquared = 256035.99999999994;
constexpr int kRefinementIterations = 4;
constexpr double kRefinementThreshold = -0.0001;
// Below this many windows the compact choice is good enough on its own.
constexpr int kBalancedMinimumCount = 5;

struct Point {
    double x = 0;
    double y = 0;
};

Point centre(const QRectF& rect)
{
    return {rect.x() + rect.width() / 2, rect.y() + rect.height() / 2};
}

bool isAlphanumeric(quint16 keyCode)
{
    return KeyboardLayout::alphanumericKeyCodes().contains(keyCode);
}

// A key of the key choice: its code, centre and group.
struct ChoiceKey {
    quint16 code = 0;
    Point centre;
    bool alphanumeric = false;
};

// The keys that have a frame, each at its first occurrence, in order.
std::vector<ChoiceKey> framedKeys(const QList<quint16>& keyCodes, const KeyFrames& keyFramesByCode)
{
    std::vector<ChoiceKey> keys;
    keys.reserve(keyCodes.size());
    QSet<quint16> seen;
    for (quint16 code : keyCodes) {
        const auto frame = keyFramesByCode.constFind(code);
        if (frame == keyFramesByCode.cend() || seen.contains(code))
            continue;
        seen.insert(code);
        keys.push_back({code, centre(*frame), isAlphanumeric(code)});
    }
    return keys;
}

QList<quint16> codesOf(const std::vector<ChoiceKey>& keys)
{
    QList<quint16> codes;
    codes.reserve(qsizetype(keys.size()));
    for (const auto& key : keys)
        codes.append(key.code);
    return codes;
}

double squared(double value)
{
    return value * value;
}

double spreadDistance(const Point& a, const Point& b)
{
    return squared((a.x - b.x) / kSpreadUnitX) + squared((a.y - b.y) / kSpreadUnitY);
}

// Distance from `point` to `anchor` in the units of the compact choice.
double compactDistance(const Point& point, const Point& anchor)
{
    return squared((point.x - anchor.x) / kCompactUnitX) + squared((point.y - anchor.y) / kCompactUnitY);
}

// Pushes keys apart, with an extra penalty while their centres are less than a unit apart both
// across and down (their thumbnails would overlap).
double pairCost(const Point& a, const Point& b)
{
    const double dx = std::abs(a.x - b.x) / kCompactUnitX;
    const double dy = std::abs(a.y - b.y) / kCompactUnitY;
    const double e = dx * dx + dy * dy;
    return 1 / (e * e + 0.01) + 10 * std::max(0.0, 1 - dx) * std::max(0.0, 1 - dy);
}

// Letters and digits first while any remain, then the other keys.
bool takesAlphanumeric(const std::vector<ChoiceKey>& remaining)
{
    return std::any_of(remaining.cbegin(), remaining.cend(), [](const ChoiceKey& key) { return key.alphanumeric; });
}

// The key a step of the choice takes: the winner, or, when no key won (only possible with
// coordinates that are not finite), the first key of the group, so that the loops always end.
size_t takenIndex(const std::vector<ChoiceKey>& remaining, int best, bool alphanumeric)
{
    if (best >= 0)
        return size_t(best);
    const auto first = std::find_if(remaining.cbegin(), remaining.cend(),
                                    [&](const ChoiceKey& key) { return key.alphanumeric == alphanumeric; });
    return size_t(first - remaining.cbegin());
}

// Moves remaining[index] to the end of `result`, with the matching entry of `perKey`.
void takeKey(std::vector<ChoiceKey>& remaining, std::vector<double>& perKey, size_t index,
             std::vector<ChoiceKey>& result)
{
    result.push_back(remaining[index]);
    remaining.erase(remaining.begin() + std::ptrdiff_t(index));
    perKey.erase(perKey.begin() + std::ptrdiff_t(index));
}

// ---- The search -------------------------------------------------------------------------------

struct Candidate {
    QRectF frame;
    double scale = 1;
    double clearance = 0;
    int preferencePenalty = 0;
    // From the thumbnail's centre to its key's centre.
    double distance = 0;
};

struct SearchKey {
    quint16 code = 0;
    QRectF frame;
    std::vector<Candidate> candidates;
};

int preferencePenalty(quint16 keyCode, const QRectF& key, const QRectF& rect, double boardMidX)
{
    const bool entirelyLeft = rect.x() + rect.width() <= key.x();
    const bool entirelyRight = rect.x() >= key.x() + key.width();
    if (sidePreferredKeyCodes().contains(keyCode)) {
        const bool outwardIsLeft = centre(key).x < boardMidX;
        return (outwardIsLeft ? entirelyLeft : entirelyRight) ? 0 : 1;
    }
    // Above or below the key.
    return !entirelyLeft && !entirelyRight ? 0 : 1;
}

std::vector<Candidate> candidatesFor(quint16 keyCode, const QRectF& key, const std::vector<QRectF>& obstacles,
                                     const QRectF& region, const QSizeF& previewSize, double gap,
                                     const QList<double>& scales)
{
    const double boardMidX = region.x() + region.width() / 2;
    const Point keyCentre = centre(key);
    std::vector<Candidate> candidates;
    for (double scale : scales) {
        const double clearance = std::max(scale * gap, minimumClearance);
        const QSizeF size(scale * previewSize.width(), scale * previewSize.height());
        for (const QRectF& rect : adjacentFrames(key, size, clearance, boardMidX)) {
            if (!contains(region, rect))
                continue;
            const bool blocked = std::any_of(obstacles.cbegin(), obstacles.cend(), [&](const QRectF& obstacle) {
                return intersects(enlarged(obstacle, clearance / 2), rect);
            });
            if (blocked)
                continue;
            const Point c = centre(rect);
            candidates.push_back({rect, scale, clearance, preferencePenalty(keyCode, key, rect, boardMidX),
                                  std::sqrt(squared(c.x - keyCentre.x) + squared(c.y - keyCentre.y))});
        }
    }
    return candidates;
}

// Which candidates of a later key stay possible once an earlier key has taken one of its own:
// bit a of row b says candidate a of the later key keeps its distance from candidate b of the
// earlier one. Worked out once per pair of keys, so growing a partial layout is a few ANDs per
// placed thumbnail instead of a rectangle test per thumbnail and candidate.
class CompatibilityMasks {
public:
    explicit CompatibilityMasks(const std::vector<const SearchKey*>& order)
        : m_order(order)
    {
        const size_t count = order.size();
        m_words.resize(count);
        m_offsets.assign(count * count, 0);
        size_t total = 0;
        for (size_t i = 0; i < count; ++i) {
            m_words[i] = (order[i]->candidates.size() + 63) / 64;
            for (size_t j = 0; j < i; ++j) {
                m_offsets[i * count + j] = total;
                total += order[j]->candidates.size() * m_words[i];
            }
        }
        m_bits.assign(total, 0);
        for (size_t i = 0; i < count; ++i) {
            const auto& later = order[i]->candidates;
            for (size_t j = 0; j < i; ++j) {
                const auto& earlier = order[j]->candidates;
                for (size_t b = 0; b < earlier.size(); ++b) {
                    std::uint64_t* row = m_bits.data() + rowOffset(i, j, b);
                    for (size_t a = 0; a < later.size(); ++a) {
                        // The placed thumbnail grows by half the larger clearance; the new
                        // candidate is tested as it is.
                        const double margin = std::max(later[a].clearance, earlier[b].clearance) / 2;
                        if (!intersects(enlarged(earlier[b].frame, margin), later[a].frame))
                            row[a / 64] |= std::uint64_t(1) << (a % 64);
                    }
                }
            }
        }
    }

    size_t words(size_t key) const { return m_words[key]; }

    const std::uint64_t* row(size_t later, size_t earlier, size_t candidate) const
    {
        return m_bits.data() + rowOffset(later, earlier, candidate);
    }

private:
    size_t rowOffset(size_t later, size_t earlier, size_t candidate) const
    {
        return m_offsets[later * m_order.size() + earlier] + candidate * m_words[later];
    }

    const std::vector<const SearchKey*>& m_order;
    std::vector<size_t> m_words;
    std::vector<size_t> m_offsets;
    std::vector<std::uint64_t> m_bits;
};

// A partial layout: the candidate each key of the search order took so far lives in the beam's
// flat choice array (beam index × key count), so a state is a few numbers plus one row there.
struct SearchState {
    double distance = 0;
    double scaleScore = 0;
    int preferencePenalty = 0;
};

// A new state before the beam is cut: which state it grows, by which candidate, and its rank.
struct Expansion {
    SearchState state;
    int parent = 0;
    int candidate = 0;
    int creation = 0;
};

// Higher scale score first, then lower penalty, then lower distance, then the state made first.
// A total order, so partial sorting keeps exactly the states a stable sort would.
bool ranksBefore(const Expansion& a, const Expansion& b)
{
    if (a.state.scaleScore != b.state.scaleScore)
        return a.state.scaleScore > b.state.scaleScore;
    if (a.state.preferencePenalty != b.state.preferencePenalty)
        return a.state.preferencePenalty < b.state.preferencePenalty;
    if (a.state.distance != b.state.distance)
        return a.state.distance < b.state.distance;
    return a.creation < b.creation;
}

} // namespace

QSizeF previewSize()
{
    return {std::nextafter(506.0, 0.0), std::nextafter(284.625, 0.0)};
}

const QSet<quint16>& sidePreferredKeyCodes()
{
    static const QSet<quint16> codes{18, 29, 37};
    return codes;
}

const QList<SearchPass>& searchPasses()
{
    static const QList<SearchPass> passes{
        {{1.0}, 64},
        {{1.0, 0.86, 0.72, 0.58, 0.46, 0.36}, 512},
        {{1.0, 0.58, 0.36, 0.2, 0.1, 0.05}, 512},
    };
    return passes;
}

bool intersects(const QRectF& a, const QRectF& b)
{
    return a.x() < b.x() + b.width() && b.x() < a.x() + a.width() && a.y() < b.y() + b.height()
        && b.y() < a.y() + a.height();
}

bool contains(const QRectF& region, const QRectF& inner)
{
    return region.x() <= inner.x() && inner.x() + inner.width() <= region.x() + region.width()
        && region.y() <= inner.y() && inner.y() + inner.height() <= region.y() + region.height();
}

QRectF enlarged(const QRectF& rect, double amount)
{
    return {rect.x() - amount, rect.y() - amount, rect.width() + 2 * amount, rect.height() + 2 * amount};
}

KeyFrames keyFrames(const KeyboardLayout& layout)
{
    using Case = KeyboardKeySpec::Kind::Case;
    KeyFrames frames;
    for (const auto& key : layout.keys) {
        if (!key.keyCode || frames.contains(*key.keyCode))
            continue;
        const Case kind = key.kind.kindCase();
        if (kind == Case::function || kind == Case::escape || kind == Case::touchID || kind == Case::space)
            continue;
        frames.insert(*key.keyCode, key.frame);
    }
    return frames;
}

QList<quint16> keyCodes(int count, const QList<quint16>& candidates, const KeyFrames& keyFramesByCode)
{
    const QList<quint16> order = previewFriendlyKeyOrder(candidates, keyFramesByCode);
    const int n = int(std::min<qsizetype>(order.size(), std::max(count, 0)));
    if (n < kBalancedMinimumCount)
        return compactKeyCodes(n, order, keyFramesByCode);
    return balancedKeyCodes(order.first(n), order, keyFramesByCode);
}

QList<quint16> previewFriendlyKeyOrder(const QList<quint16>& keyCodes, const KeyFrames& keyFramesByCode)
{
    std::vector<ChoiceKey> remaining = framedKeys(keyCodes, keyFramesByCode);
    std::stable_partition(remaining.begin(), remaining.end(), [](const ChoiceKey& key) { return key.alphanumeric; });
    std::vector<ChoiceKey> result;
    if (remaining.empty())
        return {};
    result.reserve(remaining.size());
    result.push_back(remaining.front());
    remaining.erase(remaining.begin());
    // Each remaining key's distance to the nearest key taken so far, kept up to date as keys
    // are taken (the minimum does not depend on the order it is taken in).
    std::vector<double> nearest(remaining.size(), std::numeric_limits<double>::infinity());
    while (!remaining.empty()) {
        const Point& last = result.back().centre;
        for (size_t i = 0; i < remaining.size(); ++i)
            nearest[i] = std::min(nearest[i], spreadDistance(remaining[i].centre, last));
        const bool alphanumeric = takesAlphanumeric(remaining);
        int best = -1;
        double bestDistance = -1.0;
        for (size_t i = 0; i < remaining.size(); ++i) {
            if (remaining[i].alphanumeric == alphanumeric && nearest[i] > bestDistance) {
                bestDistance = nearest[i];
                best = int(i);
            }
        }
        takeKey(remaining, nearest, takenIndex(remaining, best, alphanumeric), result);
    }
    return codesOf(result);
}

QList<quint16> compactKeyCodes(int count, const QList<quint16>& candidates, const KeyFrames& keyFramesByCode)
{
    std::vector<ChoiceKey> remaining = framedKeys(candidates, keyFramesByCode);
    if (count <= 0 || remaining.empty())
        return {};
    const Point boardCentre{kBoardCentreX, kBoardCentreY};
    std::vector<ChoiceKey> result{remaining.front()};
    remaining.erase(remaining.begin());
    // Each remaining key's pair costs with the keys taken so far, summed in the order they were
    // taken.
    std::vector<double> crowding(remaining.size(), 0.0);
    while (int(result.size()) < count && !remaining.empty()) {
        const Point& last = result.back().centre;
        for (size_t i = 0; i < remaining.size(); ++i)
            crowding[i] += pairCost(remaining[i].centre, last);
        const bool alphanumeric = takesAlphanumeric(remaining);
        int best = -1;
        double bestScore = std::numeric_limits<double>::infinity();
        for (size_t i = 0; i < remaining.size(); ++i) {
            if (remaining[i].alphanumeric != alphanumeric)
                continue;
            const double score = compactDistance(remaining[i].centre, boardCentre) + crowding[i];
            if (score < bestScore) {
                bestScore = score;
                best = int(i);
            }
        }
        takeKey(remaining, crowding, takenIndex(remaining, best, alphanumeric), result);
    }
    return codesOf(result);
}

QList<quint16> balancedKeyCodes(const QList<quint16>& selection, const QList<quint16>& candidates,
                                const KeyFrames& keyFramesByCode)
{
    if (selection.size() < 3)
        return selection;
    std::vector<ChoiceKey> chosen = framedKeys(selection, keyFramesByCode);
    // Keys without a frame (or repeated) cannot be weighed; such a selection is kept as it is.
    if (chosen.size() != size_t(selection.size()))
        return selection;
    const std::vector<ChoiceKey> pool = framedKeys(candidates, keyFramesByCode);
    std::vector<Point> anchors;
    anchors.reserve(chosen.size());
    for (const auto& key : chosen)
        anchors.push_back(key.centre);
    QSet<quint16> inSelection(selection.cbegin(), selection.cend());

    for (int iteration = 0; iteration < kRefinementIterations; ++iteration) {
        double bestDelta = kRefinementThreshold;
        int bestPosition = -1;
        const ChoiceKey* bestKey = nullptr;
        for (size_t p = 1; p < chosen.size(); ++p) {
            const ChoiceKey& current = chosen[p];
            const Point& anchor = anchors[p];
            for (const ChoiceKey& candidate : pool) {
                if (inSelection.contains(candidate.code) || candidate.alphanumeric != current.alphanumeric)
                    continue;
                if (squared(candidate.centre.x - anchor.x) + squared(candidate.centre.y - anchor.y)
                    > kAnchorRadiusSquared)
                    continue;
                double crowdingChange = 0;
                for (size_t k = 0; k < chosen.size(); ++k) {
                    if (k != p)
                        crowdingChange +=
                            pairCost(candidate.centre, chosen[k].centre) - pairCost(current.centre, chosen[k].centre);
                }
                const double delta = compactDistance(candidate.centre, anchor) - compactDistance(current.centre, anchor)
                    + crowdingChange;
                if (delta < bestDelta) {
                    bestDelta = delta;
                    bestPosition = int(p);
                    bestKey = &candidate;
                }
            }
        }
        if (bestPosition < 0)
            break;
        inSelection.remove(chosen[size_t(bestPosition)].code);
        inSelection.insert(bestKey->code);
        chosen[size_t(bestPosition)] = *bestKey;
    }
    return codesOf(chosen);
}

QList<QRectF> adjacentFrames(const QRectF& keyFrame, const QSizeF& size, double gap, double boardMidX)
{
    const double w = size.width();
    const double h = size.height();
    const double minX = keyFrame.x();
    const double maxX = keyFrame.x() + keyFrame.width();
    const double minY = keyFrame.y();
    const double maxY = keyFrame.y() + keyFrame.height();
    const Point mid = centre(keyFrame);
    const double leftX = minX - gap - w;
    const double rightX = maxX + gap;
    const bool outwardIsLeft = mid.x < boardMidX;
    const double outwardX = outwardIsLeft ? leftX : rightX;
    const double inwardX = outwardIsLeft ? rightX : leftX;
    const double centredY = mid.y - h / 2;
    const double belowY = maxY + gap;
    const double aboveY = minY - gap - h;
    const double centredX = mid.x - w / 2;
    const double points[12][2] = {
        {outwardX, centredY}, {inwardX, centredY}, {outwardX, minY},   {inwardX, minY},
        {outwardX, maxY - h}, {inwardX, maxY - h}, {centredX, belowY}, {centredX, aboveY},
        {minX, belowY},       {minX, aboveY},      {maxX - w, belowY}, {maxX - w, aboveY},
    };
    QList<QRectF> frames;
    frames.reserve(12);
    for (const auto& point : points) {
        const bool repeated = std::any_of(frames.cbegin(), frames.cend(), [&](const QRectF& frame) {
            return frame.x() == point[0] && frame.y() == point[1];
        });
        if (!repeated)
            frames.append(QRectF(point[0], point[1], w, h));
    }
    return frames;
}

QList<KeymapWindowPreviewPlacement> searchPlacements(const QList<quint16>& keyCodes, const KeyFrames& keyFramesByCode,
                                                     const QRectF& boardBounds, const QSizeF& previewSize, double gap,
                                                     const QList<double>& scales, int beamWidth)
{
    std::vector<SearchKey> keys;
    keys.reserve(keyCodes.size());
    std::vector<QRectF> obstacles;
    obstacles.reserve(keyCodes.size());
    for (quint16 code : keyCodes) {
        const auto frame = keyFramesByCode.constFind(code);
        if (frame == keyFramesByCode.cend())
            return {};
        keys.push_back({code, *frame, {}});
        obstacles.push_back(*frame);
    }
    for (auto& key : keys)
        key.candidates = candidatesFor(key.code, key.frame, obstacles, boardBounds, previewSize, gap, scales);

    // Most constrained keys first; equal ones keep the caller's order.
    std::vector<const SearchKey*> order;
    order.reserve(keys.size());
    for (const auto& key : keys)
        order.push_back(&key);
    std::stable_sort(order.begin(), order.end(), [](const SearchKey* a, const SearchKey* b) {
        return a->candidates.size() < b->candidates.size();
    });
    // The first key in that order has no candidate at all: nothing can grow.
    if (!order.empty() && order.front()->candidates.empty())
        return {};

    const CompatibilityMasks masks(order);
    const size_t keyCount = order.size();
    const size_t width = size_t(std::max(beamWidth, 1));
    std::vector<SearchState> beam{SearchState{}};
    std::vector<int> choices; // beam.size() × keyCount; a state's first `depth` entries are set
    std::vector<Expansion> expansions;
    std::vector<std::uint64_t> allowed;
    for (size_t depth = 0; depth < keyCount; ++depth) {
        const auto& candidates = order[depth]->candidates;
        const size_t words = masks.words(depth);
        allowed.resize(words);
        expansions.clear();
        int creation = 0;
        for (size_t s = 0; s < beam.size(); ++s) {
            std::fill(allowed.begin(), allowed.end(), ~std::uint64_t(0));
            const int* taken = choices.data() + s * keyCount;
            for (size_t j = 0; j < depth; ++j) {
                const std::uint64_t* row = masks.row(depth, j, size_t(taken[j]));
                for (size_t w = 0; w < words; ++w)
                    allowed[w] &= row[w];
            }
            for (size_t w = 0; w < words; ++w) {
                for (std::uint64_t bits = allowed[w]; bits != 0; bits &= bits - 1) {
                    const size_t a = w * 64 + size_t(std::countr_zero(bits));
                    if (a >= candidates.size())
                        break;
                    const Candidate& candidate = candidates[a];
                    const SearchState& parent = beam[s];
                    expansions.push_back({{parent.distance + candidate.distance, parent.scaleScore + candidate.scale,
                                           parent.preferencePenalty + candidate.preferencePenalty},
                                          int(s),
                                          int(a),
                                          creation++});
                }
            }
        }
        if (expansions.empty())
            return {};
        const size_t kept = std::min(width, expansions.size());
        std::partial_sort(expansions.begin(), expansions.begin() + std::ptrdiff_t(kept), expansions.end(), ranksBefore);
        std::vector<SearchState> nextBeam;
        nextBeam.reserve(kept);
        std::vector<int> nextChoices(kept * keyCount, 0);
        for (size_t e = 0; e < kept; ++e) {
            const Expansion& expansion = expansions[e];
            nextBeam.push_back(expansion.state);
            std::copy_n(choices.data() + size_t(expansion.parent) * keyCount, depth, nextChoices.data() + e * keyCount);
            nextChoices[e * keyCount + depth] = expansion.candidate;
        }
        beam = std::move(nextBeam);
        choices = std::move(nextChoices);
    }

    // The best state, listed in the caller's key order.
    QList<KeymapWindowPreviewPlacement> result;
    result.reserve(qsizetype(keys.size()));
    for (const auto& key : keys) {
        const size_t position = size_t(std::find(order.cbegin(), order.cend(), &key) - order.cbegin());
        result.append({key.code, key.candidates[size_t(choices[position])].frame});
    }
    return result;
}

QList<KeymapWindowPreviewPlacement> placements(const QList<quint16>& windowKeyCodes, const KeyFrames& keyFramesByCode,
                                               const QRectF& boardBounds, const QSizeF& previewSize, double gap)
{
    const QList<quint16> keys = codesOf(framedKeys(windowKeyCodes, keyFramesByCode));
    const auto& passes = searchPasses();
    QList<KeymapWindowPreviewPlacement> result;
    for (const SearchPass& pass : passes) {
        result = searchPlacements(keys, keyFramesByCode, boardBounds, previewSize, gap, pass.scales, pass.beamWidth);
        if (result.size() == keys.size())
            return result;
    }
    // The last pass gives every key or nothing.
    return result;
}

} // namespace quillora::KeymapWindowPreviewLayout
