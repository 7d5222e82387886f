#pragma once

#include "base/LruCache.h"
#include "base/Scheduler.h"
#include "base/WorkQueue.h"
#include "tabs/BrowserTab.h"
#include "tabs/BrowserTabPreview.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quillora {

namespace platform {
class Workspace;
}

/// The pictures the tab switcher draws on its cards: window captures of tabs and images fetched
/// from the web. A memory tier bounded by count and cost, and image files under the user's cache
/// folder that survive restarts, trimmed to the newest 600 per subfolder.
///
/// Memory keys: "capture|tab|<tab id>" (that tab's own capture), "capture|url|<URL key>" (the
/// latest capture of any non-private tab with that URL key) and "web|<URL key>" (a page image or
/// icon). Files are named by `hash` of the URL key: "captures/<hash>.jpg" and
/// "web/<hash>.page.jpg" or "web/<hash>.icon.png".
///
/// Main thread only; every file read, write, deletion and prune runs on the serial disk queue,
/// which only sees the values handed to it. Pending work holds the cache weakly. Folders are
/// created owner-only (an existing one of the user's that is looser is tightened) and files
/// written owner-only: they are pictures of the user's pages. Files are replaced by renaming a
/// new file over them and read without following links, so a link planted in the cache is
/// replaced, or read as a missing file, and never leads outside. A picture stored while a disk
/// load of the same URL key runs wins over what the load reads.
class BrowserTabPreviewCache {
public:
    enum class WebKind { pageImage, icon };

    static constexpr const char* diskQueueLabel = "Quillora.BrowserTabs.PreviewDisk";
    static constexpr qsizetype memoryCountLimit = 400;
    static constexpr qint64 memoryCostLimit = 209715200;
    static constexpr int maximumDiskEntriesPerKind = 600;
    /// A web file older than this (seconds) is fetched again; one exactly this old is fresh.
    static constexpr double webFreshness = 604800;
    /// The prune runs this long (seconds) after the last successful write.
    static constexpr double pruneDelay = 10;
    static constexpr int jpegQuality = 72;
    /// Written for dates that cannot be read: such files count as the oldest.
    static constexpr double distantPast = -62135596800.0;

    /// "page" or "icon": part of the web file names.
    static QString rawText(WebKind kind);

    /// The user's cache folder, then the program's bundle identifier ("Quillora" without one),
    /// then "BrowserTabPreviews". None without a cache folder. Creates nothing.
    static std::optional<QString> defaultDirectory(const platform::Workspace& workspace);

    /// The first 16 bytes of the SHA-256 of the key's UTF-8 bytes, as 32 lowercase hex digits.
    static QString hash(const QString& urlKey);
    /// "<hash>.page.jpg" or "<hash>.icon.png".
    static QString webFileName(const QString& hash, WebKind kind);

    /// Reads the disk index (names and modification dates only, no file opened) before it
    /// returns. Without a directory the cache works in memory alone.
    BrowserTabPreviewCache(const std::optional<QString>& directory, Scheduler& scheduler, Clock& clock,
                           WorkQueue::Mode queueMode = WorkQueue::Mode::Threads);
    ~BrowserTabPreviewCache();

    BrowserTabPreviewCache(const BrowserTabPreviewCache&) = delete;
    BrowserTabPreviewCache& operator=(const BrowserTabPreviewCache&) = delete;

    /// Memory only: the tab's own capture, else its URL's capture, else the URL's web picture
    /// while its kind is known.
    std::optional<BrowserTabPreview> memoryPreview(const BrowserTab& tab);
    /// A capture held for the tab in memory (by id or by URL key) or on disk (by URL key).
    bool hasCapture(const BrowserTab& tab) const;
    /// Whether a web picture should be fetched for the tab: never with a capture or without a URL
    /// key or with a web picture in memory; else when none is on disk or it is stale at `now`
    /// (wall-clock seconds).
    bool needsWebPreview(const BrowserTab& tab, double now) const;
    /// Reads the tab's URL-key files in the background, the capture before the web file. The
    /// completion runs later on the main thread, at most once, and only when a picture was read.
    /// Returns at once for a tab with a memory picture, without a URL key or already loading.
    void loadDiskPreview(const BrowserTab& tab, std::function<void(const BrowserTabPreview&)> completion);
    /// Keeps a window capture: under the tab's id, and unless the tab is private or has no URL
    /// key, also under its URL key and on disk.
    void storeCapture(const QImage& image, const BrowserTab& tab);
    /// Keeps a fetched page image or icon for the URL key, replacing the other kind's file.
    void storeWebPreview(const QImage& image, WebKind kind, const QString& urlKey);

    const std::optional<QString>& capturesDirectory() const { return m_capturesDirectory; }
    const std::optional<QString>& webDirectory() const { return m_webDirectory; }
    /// The disk queue (tests drain it in manual mode).
    WorkQueue& diskQueue() { return m_diskQueue; }

    // The disk index, as the cache believes it (for tests).
    bool isCaptureIndexed(const QString& hash) const { return m_diskCaptureHashes.contains(hash); }
    std::optional<WebKind> indexedWebKind(const QString& hash) const;

private:
    struct DiskWebEntry {
        WebKind kind = WebKind::icon;
        double modifiedAt = distantPast;
    };
    /// The kinds of picture stored for a URL key while its disk load ran.
    struct StoredWhileLoading {
        bool capture = false;
        bool web = false;
    };
    /// The result of a disk load, handed back to the main thread.
    struct LoadedImage {
        QImage image;
        bool isCapture = false;
    };

    void assertMainThread(const char* operation) const;
    void insertIntoMemory(const QString& key, const QImage& image);
    void loadDiskIndex();
    void write(const QImage& image, const std::optional<QString>& path, bool asPNG);
    void schedulePrune();
    void prune();
    void applyPrune(const QStringList& removedPaths);

    /// Alive as long as the cache; work handed out holds it weakly.
    std::shared_ptr<BrowserTabPreviewCache*> m_self;
    Scheduler& m_scheduler;
    Clock& m_clock;
    LruCache<QString, QImage> m_memory{memoryCountLimit, memoryCostLimit};
    WorkQueue m_diskQueue;
    std::optional<QString> m_capturesDirectory;
    std::optional<QString> m_webDirectory;
    QHash<QString, WebKind> m_webKindByURLKey;
    QSet<QString> m_diskCaptureHashes;
    QHash<QString, DiskWebEntry> m_diskWebEntries;
    QSet<QString> m_diskLoadsInFlight;
    /// By URL key, for the loads in flight that a store overtook.
    QHash<QString, StoredWhileLoading> m_storedWhileLoading;
    ScheduledHandle m_pruneWorkItem;
};

} // namespace quillora
