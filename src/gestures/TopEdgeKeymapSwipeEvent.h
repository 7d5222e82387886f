#pragma once

#include <QString>

namespace quillora {

/// The half of the trackpad a top-edge swipe came down in: the left half opens the Keymap on
/// windows, the right half on applications.
enum class TopEdgeKeymapSwipeRegion { leftHalf, rightHalf };

/// One step of a top-edge swipe, handed from the multitouch queue to the main thread: the Keymap
/// opens (`began`, with its half), is pushed away again (`dismissed`), or the fingers lifted
/// (`ended`). Compared on all fields; `region` is `leftHalf` except for `began`.
struct TopEdgeKeymapSwipeEvent {
    enum class Kind { began, dismissed, ended };

    Kind kind = Kind::began;
    TopEdgeKeymapSwipeRegion region = TopEdgeKeymapSwipeRegion::leftHalf;

    static TopEdgeKeymapSwipeEvent began(TopEdgeKeymapSwipeRegion region) { return {Kind::began, region}; }
    static TopEdgeKeymapSwipeEvent dismissed() { return {Kind::dismissed, {}}; }
    static TopEdgeKeymapSwipeEvent ended() { return {Kind::ended, {}}; }

    bool operator==(const TopEdgeKeymapSwipeEvent&) const = default;

    /// "began(leftHalf)", "dismissed" or "ended", for logs and test messages.
    QString toString() const;
};

} // namespace quillora
