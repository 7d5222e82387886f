/*
 * Keeps rasterized application icons in a size- and count-limited cache keyed by application id,
 * and loads missing ones on a work queue. loadIcon first looks in the cache. On a miss it takes
 * m_lock and either joins a load already running for that id or registers a new one. The queued
 * job rasterizes the workspace's icon, records its render scale, stores the image and calls
 * finishLoad, which posts every waiting completion in one batch. showIcon wraps loadIcon so that a
 * view which was destroyed, or which moved on to another id, is not updated. m_lock guards
 * m_inFlight and m_renderScales, while m_cache is used without it.
 */
#include "catalog/AppIconCache.h"

#include "base/Scheduler.h"
#include "catalog/AppIconContentScale.h"
#include "platform/Workspace.h"

#include <QPainter>
#include <QPointer>

namespace quillora {

AppIconCache::AppIconCache(platform::Workspace& workspace, Scheduler& scheduler, WorkQueue::Mode mode)
    : m_workspace(workspace),
      m_scheduler(scheduler),
      m_placeholder(rasterizedIcon(workspace.genericApplicationIcon(), iconPixelSize)),
      m_queue(QStringLiteral("Quillora.AppIconCache"), 4, scheduler, mode)
{ }

AppIconCache::~AppIconCache() = default;

QImage AppIconCache::rasterizedIcon(const QImage& source, const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (source.isNull())
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Source mode writes the scaled pixels, alpha included, instead of blending them over the
    // cleared background.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRect(QPoint(0, 0), size), source, source.rect());
    return image;
}

qint64 AppIconCache::cacheCost(const QImage& image)
{
    // Uses the byte size of a 32-bit image, so a 128 by 128 icon costs 65536; the max(1, …) keeps
    // even a null image at a cost of 4.
    return qint64(std::max(1, image.width())) * std::max(1, image.height()) * 4;
}

void AppIconCache::deliver(const QImage& icon, Completion completion)
{
    if (!completion)
        return;
    // A hit requested on the main thread completes before loadIcon returns; from any other thread
    // it goes through the scheduler.
    if (m_scheduler.isMainThread())
        completion(icon);
    else
        m_scheduler.post([completion = std::move(completion), icon] { completion(icon); });
}

void AppIconCache::showIcon(const ApplicationItem& app, QObject* view, std::function<QString()> shownID,
                            std::function<void(const QImage&)> show)
{
    if (app.id.isEmpty())
        return;
    if (std::optional<QImage> hit = m_cache.value(app.id)) {
        show(*hit);
        return;
    }
    loadIcon(app,
             [guard = QPointer<QObject>(view), id = app.id, shownID = std::move(shownID),
              show = std::move(show)](const QImage& icon) {
                 // Both checks run when the load finishes, not when it was requested, because the
                 // cell may have been destroyed or reused in the meantime.
                 if (guard && shownID() == id)
                     show(icon);
             });
}

void AppIconCache::loadIcon(const ApplicationItem& app, Completion completion)
{
    // This first look takes no lock, so a cached icon is served without contending with running
    // loads.
    if (std::optional<QImage> hit = m_cache.value(app.id))
        return deliver(*hit, std::move(completion));
    {
        std::unique_lock lock(m_lock);
        // A load may have finished since the first look.
        if (std::optional<QImage> hit = m_cache.value(app.id)) {
            lock.unlock();
            return deliver(*hit, std::move(completion));
        }
        // A second request for an id that is already loading only appends its completion, so each
        // id is fetched once however many views ask.
        const auto running = m_inFlight.find(app.id);
        if (running != m_inFlight.end()) {
            if (completion)
                running->append(std::move(completion));
            return;
        }
        QList<Completion> waiting;
        if (completion)
            waiting.append(std::move(completion));
        // The entry is inserted even with no completion (a prefetch), so that later requests find
        // it and join this load.
        m_inFlight.insert(app.id, waiting);
    }

    const QString path = app.bundlePath();
    const QString id = app.id;
    m_queue.async([this, path, id] {
        const QImage icon = rasterizedIcon(m_workspace.iconForFile(path), iconPixelSize);
        const double scale = AppIconContentScale::renderScale(icon);
        {
            std::lock_guard lock(m_lock);
            m_renderScales.insert(id, scale);
        }
        // The image is stored before finishLoad removes the in-flight entry; in the reverse order,
        // a request arriving between the two steps would start a second load.
        m_cache.insert(id, icon, cacheCost(icon));
        finishLoad(id, icon);
    });
}

void AppIconCache::finishLoad(const QString& id, const QImage& icon)
{
    QList<Completion> waiting;
    {
        std::lock_guard lock(m_lock);
        waiting = m_inFlight.take(id);
    }
    if (waiting.isEmpty())
        return;
    // All waiters of one load run in a single posted task, in the order they registered.
    m_scheduler.post([waiting = std::move(waiting), icon] {
        for (const Completion& completion : waiting)
            completion(icon);
    });
}

double AppIconCache::renderScale(const ApplicationItem& app)
{
    {
        std::lock_guard lock(m_lock);
        const auto known = m_renderScales.constFind(app.id);
        if (known != m_renderScales.cend())
            return *known;
    }
    // No remembered scale, so the cached image is measured instead; the lock is not held while
    // measuring, so two callers may both compute and insert the same value.
    const std::optional<QImage> icon = m_cache.value(app.id);
    if (!icon)
        return 1;
    const double scale = AppIconContentScale::renderScale(*icon);
    std::lock_guard lock(m_lock);
    m_renderScales.insert(app.id, scale);
    return scale;
}

void AppIconCache::removeAll()
{
    // m_inFlight is left untouched, so loads under way still deliver and store their images
    // afterwards.
    m_cache.clear();
    std::lock_guard lock(m_lock);
    m_renderScales.clear();
}

} // namespace quillora
