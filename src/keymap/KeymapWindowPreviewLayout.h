#pragma once

#include "keymap/KeymapWindowPreviewPlacement.h"

#include <QHash>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QtGlobal>

namespace quillora {

struct KeyboardLayout;

/// Where the window thumbnails of the Keymap's windows mode go, and which keys a page of windows
/// should take so that its thumbnails fit around them. All geometry is in board units (3635 by
/// 1562, origin top-left, y down). Every function is pure and deterministic, and safe to call
/// from any thread: the key choice runs on the main thread, the placement search on the
/// thumbnails' background layout queue.
namespace KeymapWindowPreviewLayout {

using KeyFrames = QHash<quint16, QRectF>;

/// A thumbnail at full size: the doubles just below 506 by 284.625, a 16:9 shape that stays
/// clear of a key's width at the board's pitch.
QSizeF previewSize();
/// The space between a thumbnail and its key at full size.
inline constexpr double previewGap = 18;
/// The spacing that still applies to the smallest thumbnails.
inline constexpr double minimumClearance = 2;
/// Keys whose thumbnail prefers to sit beside them, on the outward side: 1 and 0 at the ends of
/// the number row and L, whose neighbours above and below are usually taken.
const QSet<quint16>& sidePreferredKeyCodes();

/// One run of the beam search: the thumbnail scales tried for every key, in order, and how many
/// partial layouts are kept after each key.
struct SearchPass {
    QList<double> scales;
    int beamWidth = 0;
};
/// Full size first; then, only when that fails, two passes that shrink the thumbnails.
const QList<SearchPass>& searchPasses();

// Rectangles, with the conventions the placement relies on spelled out.

/// Whether `a` and `b` share some area. Rectangles that only touch along an edge or at a
/// corner do not intersect, so every spacing below is an "at least".
bool intersects(const QRectF& a, const QRectF& b);
/// Whether `inner` lies inside `region`; it may lie on the region's edges.
bool contains(const QRectF& region, const QRectF& inner);
/// `rect` grown by `amount` on every side.
QRectF enlarged(const QRectF& rect, double amount);

/// The frame of every key that can stand for a window: every key with a code except the
/// function keys, Escape, Touch ID and Space. When two keys share a code the first one in the
/// layout's key order wins.
KeyFrames keyFrames(const KeyboardLayout& layout);

/// The keys a page of `count` windows should take among `candidates` (in the caller's order of
/// preference), in a thumbnail-friendly order: spread out by `previewFriendlyKeyOrder`, then the
/// compact choice for 1 to 4 windows or the balanced refinement for 5 or more. Candidates
/// without a frame are left out; a count above the number of candidates is cut to it; a count
/// of 0 or less gives no keys. Letter and digit keys are always used before other keys.
QList<quint16> keyCodes(int count, const QList<quint16>& candidates, const KeyFrames& keyFramesByCode);

// The three steps of keyCodes, in the order it runs them.

/// Farthest-point order: the keys with a frame, each once, starting with the first letter or
/// digit key (the first other key when there is none), then repeatedly the key farthest from
/// those already taken; all letter and digit keys come before any other key, and ties go to
/// the earlier key.
QList<quint16> previewFriendlyKeyOrder(const QList<quint16>& keyCodes, const KeyFrames& keyFramesByCode);
/// The first of `candidates` (a farthest-point order), then repeatedly the key closest to the
/// board's centre and least crowded by those already taken, until `count` keys are chosen.
QList<quint16> compactKeyCodes(int count, const QList<quint16>& candidates, const KeyFrames& keyFramesByCode);
/// Improves `selection` by at most four swaps with keys of `candidates`: each for a key of the
/// same group (letter-or-digit or other) within one thumbnail width of the key that held the
/// position at the start, and only for a gain above 0.0001. The first key never changes;
/// selections of fewer than 3 keys are returned as they are.
QList<quint16> balancedKeyCodes(const QList<quint16>& selection, const QList<quint16>& candidates,
                                const KeyFrames& keyFramesByCode);

/// The twelve places a thumbnail of `size` can take around `keyFrame`, `gap` away from it, in
/// order of preference: beside it (outward side first: the left when the key's centre is left
/// of `boardMidX`, else the right), centred, then top-aligned, then bottom-aligned; centred
/// below, centred above; below and above, left-aligned then right-aligned. Exact repeats are
/// dropped.
QList<QRectF> adjacentFrames(const QRectF& keyFrame, const QSizeF& size, double gap, double boardMidX);

/// One pass of the beam search: a thumbnail per key at one of `scales`, inside `boardBounds`,
/// clear of every key of the pass and of the other thumbnails. Returns a placement for every
/// key, in the order of `keyCodes`, or an empty list when some key cannot be placed (also when
/// a key has no frame).
QList<KeymapWindowPreviewPlacement> searchPlacements(const QList<quint16>& keyCodes, const KeyFrames& keyFramesByCode,
                                                     const QRectF& boardBounds, const QSizeF& previewSize, double gap,
                                                     const QList<double>& scales, int beamWidth);

/// A thumbnail for every key of `windowKeyCodes` that has a frame (each key once, in the given
/// order): full size when they all fit, else smaller; an empty list when even the smallest
/// thumbnails do not fit.
QList<KeymapWindowPreviewPlacement> placements(const QList<quint16>& windowKeyCodes, const KeyFrames& keyFramesByCode,
                                               const QRectF& boardBounds, const QSizeF& previewSize, double gap);

} // namespace KeymapWindowPreviewLayout

} // namespace quillora
