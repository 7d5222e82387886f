#pragma once

#include "base/CancellationToken.h"
#include "base/LruCache.h"
#include "base/Scheduler.h"
#include "base/WorkQueue.h"
#include "keymap/KeymapWindowPreviewLayout.h"
#include "keymap/KeymapWindowPreviewPlacement.h"
#include "windows/KeymapWindow.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

namespace quillora {

struct KeyboardLayout;

/// The window thumbnails of the Keymap's windows mode: where each thumbnail of the page goes
/// (`placements`) and the window images (`images`). The placement search and the captures run
/// on two serial background queues; what is already known (the last layout, when neither the
/// board region nor the key frames changed, and every cached image) is shown at once; captures
/// younger than the refresh interval are used again; results of an earlier request are dropped.
///
/// Every request carries the `generation` it began with; every step back on the main thread
/// checks it before it publishes or queues more work, and the background operations stop at
/// their next check once their request is cancelled.
///
/// Main thread only, except the capture function (on the capture queue).
class KeymapWindowPreviewState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<quillora::KeymapWindowPreviewPlacement> placements READ placements NOTIFY placementsChanged)
    Q_PROPERTY(QHash<quint32, QImage> images READ images NOTIFY imagesChanged)

public:
    /// Takes one window image, at most `maximumSize` pixels; nothing when the window cannot be
    /// captured. Called on the capture queue. An empty function stands for a desktop without
    /// window capture: every capture then fails, and only the placements are shown.
    using Capture = std::function<std::optional<QImage>(quint32 windowID, const QSizeF& maximumSize)>;
    /// A page of windows by key code.
    using Windows = QHash<quint16, KeymapWindow>;
    using KeyFrames = KeymapWindowPreviewLayout::KeyFrames;

    /// One captured window image and when the capture returned (`Clock::uptime`, so that a
    /// change of the wall clock does not make it look younger or older than it is).
    struct Snapshot {
        QImage image;
        double capturedAt = 0;
    };

    /// The most snapshots kept; they outlive requests, cancels and page changes.
    static constexpr qsizetype snapshotCountLimit = 48;
    /// The whole board, where thumbnails may go until the board says otherwise.
    static constexpr QRectF wholeBoard{0, 0, 3635, 1562};

    static constexpr const char* layoutQueueLabel = "Quillora.Keymap.WindowPreviewLayout";
    static constexpr const char* captureQueueLabel = "Quillora.Keymap.WindowPreviews";

    /// `refreshInterval`: a snapshot younger than this many seconds is used without a capture.
    /// `scheduler` and `clock` outlive the state.
    KeymapWindowPreviewState(double refreshInterval, Capture capture, Scheduler& scheduler, const Clock& clock,
                             WorkQueue::Mode queueMode = WorkQueue::Mode::Threads, QObject* parent = nullptr);
    /// Cancels the pending start and every queued or running operation; a capture under way
    /// finishes, its result is dropped.
    ~KeymapWindowPreviewState() override;

    KeymapWindowPreviewState(const KeymapWindowPreviewState&) = delete;
    KeymapWindowPreviewState& operator=(const KeymapWindowPreviewState&) = delete;

    /// Where the thumbnails of the current request go, in ascending key order.
    const QList<KeymapWindowPreviewPlacement>& placements() const { return m_placements; }
    /// The window images known for the current request, by window-server number.
    const QHash<quint32, QImage>& images() const { return m_images; }

    /// Begins a new request for `windows` on `layout`: cancels the current one (clearing what is
    /// shown), shows the cached layout and images at once, and queues the placement search after
    /// `delay` seconds (0: on a later turn of the main queue, so this call returns at once); the
    /// search's placements are then published and the images captured in placement order, each
    /// published on its own. An empty page only clears.
    void start(const Windows& windows, const KeyboardLayout& layout, double delay);
    /// Ends the current request: its pending start and operations are cancelled and what is
    /// shown is cleared (published only when something was shown). The snapshots stay.
    void cancel();

    /// The region thumbnails may take, in board units; the board writes it when its measured
    /// region changes, and the next `start` uses it.
    const QRectF& boardBounds() const { return m_boardBounds; }
    void setBoardBounds(const QRectF& bounds) { m_boardBounds = bounds; }

    /// The last completed layout, reused at `start` while `boardBounds` and the key frames stay
    /// exactly the same.
    const QHash<quint16, KeymapWindowPreviewPlacement>& cachedPlacements() const { return m_cachedPlacements; }
    const std::optional<QRectF>& cachedPlacementBounds() const { return m_cachedPlacementBounds; }
    const KeyFrames& cachedKeyFrames() const { return m_cachedKeyFrames; }

    /// Raised by every `start` and `cancel`.
    quint64 generation() const { return m_generation; }
    double refreshInterval() const { return m_refreshInterval; }

    WorkQueue& layoutQueue() { return m_layoutQueue; }
    WorkQueue& captureQueue() { return m_captureQueue; }

Q_SIGNALS:
    /// `placements` holds the new value.
    void placementsChanged();
    /// `images` holds the new value.
    void imagesChanged();

private:
    using SnapshotCache = LruCache<quint32, Snapshot>;

    struct Request {
        quint64 generation = 0;
        Windows windows;
        QList<quint16> keys;
        KeyFrames keyFrames;
        QRectF boardBounds;
        CancellationToken token;
    };

    void queueLayout(const Request& request);
    void finishLayout(const Request& request, const QList<KeymapWindowPreviewPlacement>& result);
    void refreshImages(const Request& request, const QList<KeymapWindowPreviewPlacement>& placements);
    void showImage(quint64 requestGeneration, quint32 windowID, const QImage& image);

    void setPlacements(QList<KeymapWindowPreviewPlacement> placements);
    void setImages(QHash<quint32, QImage> images);

    QList<KeymapWindowPreviewPlacement> m_placements;
    QHash<quint32, QImage> m_images;
    Capture m_capture;
    const double m_refreshInterval;
    Scheduler& m_scheduler;
    const Clock& m_clock;
    // Shared with the capture operations, which may still be storing a snapshot while the
    // state goes away.
    std::shared_ptr<SnapshotCache> m_cache;
    ScheduledHandle m_pendingStart;
    // The current request's operations; cancelling it stops them at their next check.
    CancellationToken m_requestToken;
    quint64 m_generation = 0;
    QRectF m_boardBounds = wholeBoard;
    QHash<quint16, KeymapWindowPreviewPlacement> m_cachedPlacements;
    std::optional<QRectF> m_cachedPlacementBounds;
    KeyFrames m_cachedKeyFrames;
    // Their destructors wait for a running operation; what an operation uses is its own copy,
    // the shared cache, or the scheduler and clock, which outlive the state.
    WorkQueue m_layoutQueue;
    WorkQueue m_captureQueue;
};

} // namespace quillora
