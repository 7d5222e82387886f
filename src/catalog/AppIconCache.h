#pragma once

#include "base/LruCache.h"
#include "base/WorkQueue.h"
#include "catalog/ApplicationItem.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <mutex>

namespace quillora {

class Scheduler;

namespace platform {
class Workspace;
}

/// The one store of application icons: each icon is fetched from the workspace once, drawn into
/// a 128 by 128 image and kept in memory, so that the launcher's pages, the Keymap's keys and
/// the switcher's cards draw icons without reading icon files again. Loads run on the
/// "Quillora.AppIconCache" queue, four at a time; a request for an icon already loading joins
/// that load; results reach their callers on the main thread.
///
/// One instance per process, owned by the composition root; the launcher empties it when its
/// panel closes.
class AppIconCache {
public:
    using Completion = std::function<void(const QImage&)>;

    static constexpr QSize iconPixelSize{128, 128};
    static constexpr qsizetype CountLimit = 256;
    static constexpr qint64 CostLimit = 50331648; // 48 MiB

    AppIconCache(platform::Workspace& workspace, Scheduler& scheduler, WorkQueue::Mode mode = WorkQueue::Mode::Threads);
    ~AppIconCache();

    AppIconCache(const AppIconCache&) = delete;
    AppIconCache& operator=(const AppIconCache&) = delete;

    /// Loads the application's icon unless it is cached or loading. The completion (none: a
    /// prefetch) runs once on the main thread: for a cached icon asked for on the main thread,
    /// before this returns; otherwise on a later turn, the completions of one load in the order
    /// they were registered.
    void loadIcon(const ApplicationItem& app, Completion completion = {});

    /// What a view showing one application's icon asks: `show` gets the cached icon at once,
    /// before this returns and without a load; otherwise the loaded icon, unless by then `view` is
    /// gone or `shownID()` names another application (the view moved on, and must never show
    /// the previous application's icon). Main thread.
    void showIcon(const ApplicationItem& app, QObject* view, std::function<QString()> shownID,
                  std::function<void(const QImage&)> show);

    /// Icons by application id; views read it for a synchronous hit before asking for a load.
    LruCache<QString, QImage>& cache() { return m_cache; }
    /// Shown while an icon has not arrived: the generic application icon at 128 by 128.
    const QImage& placeholder() const { return m_placeholder; }

    /// The render scale of the application's icon (at most 1); 1 for an icon never loaded.
    double renderScale(const ApplicationItem& app);

    /// Empties the cache and the remembered scales; loads under way still store their images
    /// and call their completions.
    void removeAll();

    /// The load queue (tests run a manual one by hand).
    WorkQueue& queue() { return m_queue; }

    /// `source` drawn into a new image of `size` (a single bitmap, whatever the source held).
    static QImage rasterizedIcon(const QImage& source, const QSize& size);
    /// Bytes a cached image stands for: max(1, width) × max(1, height) × 4.
    static qint64 cacheCost(const QImage& image);

private:
    void finishLoad(const QString& id, const QImage& icon);
    void deliver(const QImage& icon, Completion completion);

    platform::Workspace& m_workspace;
    Scheduler& m_scheduler;
    LruCache<QString, QImage> m_cache{CountLimit, CostLimit};
    QImage m_placeholder;
    std::mutex m_lock; // guards the two tables below
    QHash<QString, QList<Completion>> m_inFlight;
    QHash<QString, double> m_renderScales;
    // Last, so that it goes first: its destruction waits for running loads, which use the rest.
    WorkQueue m_queue;
};

} // namespace quillora
