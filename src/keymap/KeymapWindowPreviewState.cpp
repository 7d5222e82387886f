#include "keymap/KeymapWindowPreviewState.h"

#include "common/KeyboardLayout.h"

#include <QPointer>
#include <QSet>

#include <algorithm>
#include <utility>

namespace quillora {

namespace layout = KeymapWindowPreviewLayout;

namespace {

bool sameKeyFrames(const layout::KeyFrames& a, const layout::KeyFrames& b)
{
    if (a.size() != b.size())
        return false;
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        const auto other = b.constFind(it.key());
        if (other == b.cend() || !exactlyEqual(it.value(), other.value()))
            return false;
    }
    return true;
}

} // namespace

KeymapWindowPreviewState::KeymapWindowPreviewState(double refreshInterval, Capture capture, Scheduler& scheduler,
                                                   const Clock& clock, WorkQueue::Mode queueMode, QObject* parent)
    : QObject(parent),
      m_capture(std::move(capture)),
      m_refreshInterval(refreshInterval),
      m_scheduler(scheduler),
      m_clock(clock),
      m_cache(std::make_shared<SnapshotCache>(snapshotCountLimit)),
      m_layoutQueue(QString::fromLatin1(layoutQueueLabel), 1, scheduler, queueMode),
      m_captureQueue(QString::fromLatin1(captureQueueLabel), 1, scheduler, queueMode)
{ }

KeymapWindowPreviewState::~KeymapWindowPreviewState()
{
    m_pendingStart.cancel();
    m_requestToken.cancel();
}

void KeymapWindowPreviewState::start(const Windows& windows, const KeyboardLayout& keyboardLayout, double delay)
{
    cancel();
    if (windows.isEmpty())
        return;

    Request request;
    request.generation = m_generation;
    request.windows = windows;
    request.keys = windows.keys();
    std::sort(request.keys.begin(), request.keys.end());
    request.keyFrames = layout::keyFrames(keyboardLayout);
    request.boardBounds = m_boardBounds;
    request.token = m_requestToken;

    // What is known already shows before any background work: the last layout, when it was made
    // for this very region and these very key frames (also when it placed nothing)...
    if (m_cachedPlacementBounds && exactlyEqual(*m_cachedPlacementBounds, m_boardBounds)
        && sameKeyFrames(m_cachedKeyFrames, request.keyFrames)) {
        QList<KeymapWindowPreviewPlacement> reused;
        for (quint16 key : std::as_const(request.keys)) {
            const auto it = m_cachedPlacements.constFind(key);
            if (it != m_cachedPlacements.cend())
                reused.append(*it);
        }
        setPlacements(std::move(reused));
    }
    // ...and every cached image of the page, however old: an outdated picture of the window
    // beats an empty frame until the new capture arrives.
    QHash<quint32, QImage> cached;
    for (const KeymapWindow& window : windows) {
        if (!window.windowID)
            continue;
        if (const auto snapshot = m_cache->value(*window.windowID))
            cached.insert(*window.windowID, snapshot->image);
    }
    if (!cached.isEmpty())
        setImages(std::move(cached));

    // The search is queued from a later turn, so the call that shows the panel returns at once.
    m_pendingStart = m_scheduler.postAfter(delay, [guard = QPointer(this), request] {
        if (!guard || guard->m_generation != request.generation)
            return;
        guard->m_pendingStart = ScheduledHandle();
        guard->queueLayout(request);
    });
}

void KeymapWindowPreviewState::cancel()
{
    ++m_generation;
    m_pendingStart.cancel();
    m_pendingStart = ScheduledHandle();
    // One token covers the request's layout and its captures; earlier requests' tokens were
    // cancelled when they ended.
    m_requestToken.cancel();
    m_requestToken = CancellationToken();
    if (!m_placements.isEmpty())
        setPlacements({});
    if (!m_images.isEmpty())
        setImages({});
}

void KeymapWindowPreviewState::queueLayout(const Request& request)
{
    const CancellationToken token = request.token;
    m_layoutQueue.run<QList<KeymapWindowPreviewPlacement>>(
        [request] {
            return layout::placements(request.keys, request.keyFrames, request.boardBounds, layout::previewSize(),
                                      layout::previewGap);
        },
        this,
        [this, request](QList<KeymapWindowPreviewPlacement> result) {
            if (m_generation == request.generation)
                finishLayout(request, result);
        },
        token);
}

void KeymapWindowPreviewState::finishLayout(const Request& request, const QList<KeymapWindowPreviewPlacement>& result)
{
    setPlacements(result);
    m_cachedPlacements.clear();
    for (const auto& placement : result)
        m_cachedPlacements.insert(placement.keyCode, placement);
    m_cachedPlacementBounds = request.boardBounds;
    m_cachedKeyFrames = request.keyFrames;
    refreshImages(request, result);
}

void KeymapWindowPreviewState::refreshImages(const Request& request,
                                             const QList<KeymapWindowPreviewPlacement>& placements)
{
    // Without a placement no thumbnail is drawn, so nothing is worth capturing.
    if (placements.isEmpty())
        return;
    m_captureQueue.async([placements, windows = request.windows, generation = request.generation, token = request.token,
                          cache = m_cache, capture = m_capture, refreshInterval = m_refreshInterval, clock = &m_clock,
                          scheduler = &m_scheduler, guard = QPointer(this)] {
        QSet<quint32> handled;
        for (const auto& placement : placements) {
            if (token.isCancelled())
                return;
            const auto window = windows.constFind(placement.keyCode);
            if (window == windows.cend() || !window->windowID || handled.contains(*window->windowID))
                continue;
            const quint32 windowID = *window->windowID;
            handled.insert(windowID);

            QImage image;
            const auto snapshot = cache->value(windowID);
            if (snapshot && clock->uptime() - snapshot->capturedAt < refreshInterval) {
                image = snapshot->image;
            } else if (capture) {
                // A capture under way is finished and kept even when the request ends meanwhile:
                // the next request can use it.
                const std::optional<QImage> captured = capture(windowID, layout::previewSize());
                if (captured && !captured->isNull()) {
                    image = *captured;
                    cache->insert(windowID, Snapshot{image, clock->uptime()});
                }
            }
            if (token.isCancelled())
                return;
            // A failed capture publishes nothing; an outdated image shown from the cache stays.
            if (image.isNull())
                continue;
            scheduler->post([guard, generation, windowID, image] {
                if (guard)
                    guard->showImage(generation, windowID, image);
            });
        }
    });
}

void KeymapWindowPreviewState::showImage(quint64 requestGeneration, quint32 windowID, const QImage& image)
{
    if (m_generation != requestGeneration)
        return;
    // The very image shown already (a reused snapshot, or a capture that handed back the same
    // image) is not published again.
    const auto shown = m_images.constFind(windowID);
    if (shown != m_images.cend() && shown->cacheKey() == image.cacheKey())
        return;
    m_images.insert(windowID, image);
    Q_EMIT imagesChanged();
}

void KeymapWindowPreviewState::setPlacements(QList<KeymapWindowPreviewPlacement> placements)
{
    m_placements = std::move(placements);
    Q_EMIT placementsChanged();
}

void KeymapWindowPreviewState::setImages(QHash<quint32, QImage> images)
{
    m_images = std::move(images);
    Q_EMIT imagesChanged();
}

} // namespace quillora
