#include "tabs/BrowserTabPreviewCache.h"

#include "platform/Workspace.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillora {

namespace {

const QString captureTabPrefix = QStringLiteral("capture|tab|");
const QString captureURLPrefix = QStringLiteral("capture|url|");
const QString webPrefix = QStringLiteral("web|");
const QString capturesFolderName = QStringLiteral("captures");
const QString webFolderName = QStringLiteral("web");
const QString captureSuffix = QStringLiteral(".jpg");

QString captureKey(const QString& tabID)
{
    return captureTabPrefix + tabID;
}
QString captureURLKey(const QString& urlKey)
{
    return captureURLPrefix + urlKey;
}
QString webKey(const QString& urlKey)
{
    return webPrefix + urlKey;
}

BrowserTabPreview webPreview(const QImage& image, BrowserTabPreviewCache::WebKind kind)
{
    return kind == BrowserTabPreviewCache::WebKind::icon ? BrowserTabPreview::icon(image)
                                                         : BrowserTabPreview::pageImage(image);
}

/// The format a file of that kind was written in; reading forces it, so a file replaced by
/// something else never reaches another decoder.
QByteArray fileFormat(bool isPNG)
{
    return isPNG ? QByteArrayLiteral("png") : QByteArrayLiteral("jpeg");
}

/// "a.page.jpg" → "a.page"; a name without an extension stays as it is.
QString withoutLastExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

/// One entry of a cache folder and its date.
struct FolderEntry {
    QString name;
    double modifiedAt = BrowserTabPreviewCache::distantPast;
};

double toSeconds(const timespec& time)
{
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

/// Makes a folder of the user's that others may enter owner-only; false for a folder that is not
/// the user's (nothing of the cache goes there).
bool ownAndTighten(int fd)
{
    struct stat info { };
    if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    if ((info.st_mode & 077) != 0)
        return ::fchmod(fd, S_IRWXU) == 0;
    return true;
}

/// Creates the folder and any missing parents, each readable by its owner alone. Errors are
/// left to the opening that follows.
void createOwnerOnlyFolders(const QString& folder)
{
    QStringList missing;
    QString path = QDir::cleanPath(folder);
    while (!path.isEmpty() && !QFileInfo::exists(path)) {
        missing.prepend(path);
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            break;
        path = parent;
    }
    for (const QString& each : std::as_const(missing))
        ::mkdir(QFile::encodeName(each).constData(), S_IRWXU);
}

/// A subfolder of the cache ("captures", "web") opened as a handle, without following a link at
/// its own name or at any name inside it: whatever is planted there, nothing is written, read,
/// listed or deleted outside the cache. The cache root above it is the user's own choice of
/// place and may be reached through links, but it must belong to the user; the root and the
/// subfolder are tightened to owner-only when they are looser. Used on the disk queue (and once
/// at start, for the index).
class CacheFolder {
public:
    CacheFolder(const QString& path, bool create)
    {
        const QFileInfo info(QDir::cleanPath(path));
        const QByteArray parent = QFile::encodeName(info.path());
        const QByteArray name = QFile::encodeName(info.fileName());
        if (create)
            createOwnerOnlyFolders(info.path());
        const int root = ::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (root < 0)
            return;
        if (ownAndTighten(root)) {
            if (create)
                ::mkdirat(root, name.constData(), S_IRWXU);
            m_fd = ::openat(root, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (m_fd >= 0 && !ownAndTighten(m_fd)) {
                ::close(m_fd);
                m_fd = -1;
            }
        }
        ::close(root);
    }
    ~CacheFolder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CacheFolder(const CacheFolder&) = delete;
    CacheFolder& operator=(const CacheFolder&) = delete;

    bool isOpen() const { return m_fd >= 0; }

    /// Every entry, hidden ones included; a link or anything else that is no plain file counts
    /// as undated. Empty when the folder cannot be listed.
    QList<FolderEntry> list() const
    {
        QList<FolderEntry> entries;
        if (m_fd < 0)
            return entries;
        const int listing = ::dup(m_fd);
        DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
        if (!dir) {
            if (listing >= 0)
                ::close(listing);
            return entries;
        }
        ::rewinddir(dir);
        while (const dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            FolderEntry each{QFile::decodeName(entry->d_name), BrowserTabPreviewCache::distantPast};
            struct stat info { };
            if (::fstatat(m_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
                each.modifiedAt = toSeconds(info.st_mtim);
            entries.append(each);
        }
        ::closedir(dir);
        return entries;
    }

    /// The picture in the file `name`, decoded in `format` alone; null when it is missing, a link,
    /// no plain file, damaged or not in that format. The reader's allocation limit keeps a file
    /// that declares huge dimensions from being decoded.
    QImage readImage(const QString& name, const QByteArray& format) const
    {
        if (m_fd < 0)
            return {};
        // Never blocks on a pipe planted under the name.
        const int fd =
            ::openat(m_fd, QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return {};
        struct stat info { };
        QFile file;
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)
            || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return {};
        }
        QImageReader reader(&file, format);
        reader.setAutoDetectImageFormat(false);
        reader.setDecideFormatFromContent(false);
        QImage image;
        if (!reader.read(&image))
            return {};
        return image;
    }

    /// Replaces the file `name` at once: the data goes to a new owner-only file of the folder,
    /// created exclusively, which is then renamed over the name. A link at the name is replaced,
    /// never followed.
    bool write(const QString& name, const QByteArray& data) const
    {
        if (m_fd < 0)
            return false;
        const QByteArray target = QFile::encodeName(name);
        for (int attempt = 0; attempt < 4; ++attempt) {
            const QByteArray temporary =
                "." + target + "." + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
            const int fd = ::openat(m_fd, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                    S_IRUSR | S_IWUSR);
            if (fd < 0) {
                if (errno == EEXIST)
                    continue;
                return false;
            }
            const bool written = writeAll(fd, data);
            const bool closed = ::close(fd) == 0;
            if (written && closed && ::renameat(m_fd, temporary.constData(), m_fd, target.constData()) == 0)
                return true;
            ::unlinkat(m_fd, temporary.constData(), 0);
            return false;
        }
        return false;
    }

    /// Deletes the entry `name` (a link itself, never what it points to).
    bool remove(const QString& name) const
    {
        return m_fd >= 0 && ::unlinkat(m_fd, QFile::encodeName(name).constData(), 0) == 0;
    }

private:
    static bool writeAll(int fd, const QByteArray& data)
    {
        qsizetype done = 0;
        while (done < data.size()) {
            const ssize_t wrote = ::write(fd, data.constData() + done, size_t(data.size() - done));
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0)
                return false;
            done += wrote;
        }
        return true;
    }

    int m_fd = -1;
};

QByteArray encode(const QImage& image, bool asPNG)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, fileFormat(asPNG));
    if (!asPNG)
        writer.setQuality(BrowserTabPreviewCache::jpegQuality);
    if (!writer.write(image))
        return {};
    return data;
}

/// The folder and the name of a cache file.
std::pair<QString, QString> splitPath(const QString& path)
{
    const QFileInfo info(path);
    return {info.path(), info.fileName()};
}

/// A picture file read back; null when missing, a link, damaged or not in the expected format.
QImage readImage(const QString& path, bool isPNG)
{
    const auto [folder, name] = splitPath(path);
    return CacheFolder(folder, false).readImage(name, fileFormat(isPNG));
}

} // namespace

QString BrowserTabPreviewCache::rawText(WebKind kind)
{
    return kind == WebKind::icon ? QStringLiteral("icon") : QStringLiteral("page");
}

std::optional<QString> BrowserTabPreviewCache::defaultDirectory(const platform::Workspace& workspace)
{
    const QString caches = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (caches.isEmpty())
        return std::nullopt;
    QString bundle = workspace.currentApplication().bundleIdentifier;
    // One folder name, never a path: anything else would place the files outside the cache folder.
    if (bundle.isEmpty() || bundle == QLatin1String(".") || bundle == QLatin1String("..")
        || bundle.contains(QLatin1Char('/')) || bundle.contains(QLatin1Char('\\')))
        bundle = QStringLiteral("Quillora");
    return QDir(caches).filePath(bundle + QStringLiteral("/BrowserTabPreviews"));
}

QString BrowserTabPreviewCache::hash(const QString& urlKey)
{
    return QString::fromLatin1(QCryptographicHash::hash(urlKey.toUtf8(), QCryptographicHash::Sha256).left(16).toHex());
}

QString BrowserTabPreviewCache::webFileName(const QString& hash, WebKind kind)
{
    return hash + QLatin1Char('.') + rawText(kind)
        + (kind == WebKind::icon ? QStringLiteral(".png") : QStringLiteral(".jpg"));
}

BrowserTabPreviewCache::BrowserTabPreviewCache(const std::optional<QString>& directory, Scheduler& scheduler,
                                               Clock& clock, WorkQueue::Mode queueMode)
    : m_self(std::make_shared<BrowserTabPreviewCache*>(this)),
      m_scheduler(scheduler),
      m_clock(clock),
      m_diskQueue(QString::fromLatin1(diskQueueLabel), 1, scheduler, queueMode)
{
    if (directory && !directory->isEmpty()) {
        const QDir root(*directory);
        m_capturesDirectory = root.filePath(capturesFolderName);
        m_webDirectory = root.filePath(webFolderName);
    }
    loadDiskIndex();
}

BrowserTabPreviewCache::~BrowserTabPreviewCache()
{
    m_pruneWorkItem.cancel();
}

std::optional<BrowserTabPreviewCache::WebKind> BrowserTabPreviewCache::indexedWebKind(const QString& hash) const
{
    const auto it = m_diskWebEntries.constFind(hash);
    if (it == m_diskWebEntries.cend())
        return std::nullopt;
    return it->kind;
}

void BrowserTabPreviewCache::assertMainThread(const char* operation) const
{
    if (!m_scheduler.isMainThread())
        qFatal("BrowserTabPreviewCache::%s must run on the main thread", operation);
}

void BrowserTabPreviewCache::insertIntoMemory(const QString& key, const QImage& image)
{
    m_memory.insert(key, image, qint64(image.width()) * qint64(image.height()) * 4);
}

// Names and dates only: no file is opened before the first load asks for it.
void BrowserTabPreviewCache::loadDiskIndex()
{
    if (m_capturesDirectory) {
        for (const FolderEntry& entry : CacheFolder(*m_capturesDirectory, false).list()) {
            if (entry.name.endsWith(captureSuffix))
                m_diskCaptureHashes.insert(entry.name.chopped(captureSuffix.size()));
        }
    }
    if (m_webDirectory) {
        for (const FolderEntry& entry : CacheFolder(*m_webDirectory, false).list()) {
            const QStringList pieces = withoutLastExtension(entry.name).split(QLatin1Char('.'), Qt::SkipEmptyParts);
            if (pieces.size() != 2)
                continue;
            if (pieces[1] == rawText(WebKind::pageImage))
                m_diskWebEntries.insert(pieces[0], DiskWebEntry{WebKind::pageImage, entry.modifiedAt});
            else if (pieces[1] == rawText(WebKind::icon))
                m_diskWebEntries.insert(pieces[0], DiskWebEntry{WebKind::icon, entry.modifiedAt});
        }
    }
}

std::optional<BrowserTabPreview> BrowserTabPreviewCache::memoryPreview(const BrowserTab& tab)
{
    assertMainThread("memoryPreview");
    if (const auto own = m_memory.value(captureKey(tab.id)))
        return BrowserTabPreview::capture(*own);
    const auto urlKey = tab.urlPreviewKey();
    if (!urlKey)
        return std::nullopt;
    if (const auto shared = m_memory.value(captureURLKey(*urlKey)))
        return BrowserTabPreview::capture(*shared);
    const auto kind = m_webKindByURLKey.constFind(*urlKey);
    if (kind == m_webKindByURLKey.cend())
        return std::nullopt;
    if (const auto web = m_memory.value(webKey(*urlKey)))
        return webPreview(*web, *kind);
    return std::nullopt;
}

bool BrowserTabPreviewCache::hasCapture(const BrowserTab& tab) const
{
    if (m_memory.contains(captureKey(tab.id)))
        return true;
    const auto urlKey = tab.urlPreviewKey();
    if (!urlKey)
        return false;
    return m_memory.contains(captureURLKey(*urlKey)) || m_diskCaptureHashes.contains(hash(*urlKey));
}

bool BrowserTabPreviewCache::needsWebPreview(const BrowserTab& tab, double now) const
{
    if (hasCapture(tab))
        return false;
    const auto urlKey = tab.urlPreviewKey();
    if (!urlKey)
        return false;
    if (m_webKindByURLKey.contains(*urlKey) && m_memory.contains(webKey(*urlKey)))
        return false;
    const auto entry = m_diskWebEntries.constFind(hash(*urlKey));
    if (entry == m_diskWebEntries.cend())
        return true;
    return now - entry->modifiedAt > webFreshness;
}

void BrowserTabPreviewCache::loadDiskPreview(const BrowserTab& tab,
                                             std::function<void(const BrowserTabPreview&)> completion)
{
    assertMainThread("loadDiskPreview");
    if (memoryPreview(tab))
        return;
    const auto urlKey = tab.urlPreviewKey();
    if (!urlKey || m_diskLoadsInFlight.contains(*urlKey))
        return;

    const QString h = hash(*urlKey);
    std::optional<QString> capturePath;
    if (m_capturesDirectory && m_diskCaptureHashes.contains(h))
        capturePath = QDir(*m_capturesDirectory).filePath(h + captureSuffix);
    std::optional<QString> webPath;
    WebKind kind = WebKind::icon;
    if (const auto entry = m_diskWebEntries.constFind(h); entry != m_diskWebEntries.cend() && m_webDirectory) {
        kind = entry->kind;
        webPath = QDir(*m_webDirectory).filePath(webFileName(h, kind));
    }
    if (!capturePath && !webPath)
        return;

    m_diskLoadsInFlight.insert(*urlKey);
    std::weak_ptr<BrowserTabPreviewCache*> weak = m_self;
    Scheduler* main = &m_scheduler;
    m_diskQueue.async([capturePath, webPath, kind, weak, main, key = *urlKey, h, completion = std::move(completion)] {
        LoadedImage loaded;
        if (capturePath) {
            loaded.image = readImage(*capturePath, false);
            loaded.isCapture = !loaded.image.isNull();
        }
        // A capture that cannot be read stays indexed: the web file may still serve, and a later
        // load tries the capture again.
        if (loaded.image.isNull() && webPath)
            loaded.image = readImage(*webPath, kind == WebKind::icon);
        main->post([weak, key, h, kind, loaded, completion] {
            const auto self = weak.lock();
            if (!self)
                return;
            BrowserTabPreviewCache& cache = **self;
            cache.m_diskLoadsInFlight.remove(key);
            // What was stored while the files were read is newer than what they held, and its
            // index entries are its own: the read gives way to it.
            const StoredWhileLoading newer = cache.m_storedWhileLoading.take(key);
            if (loaded.isCapture) {
                if (newer.capture)
                    return;
                cache.insertIntoMemory(captureURLKey(key), loaded.image);
                if (completion)
                    completion(BrowserTabPreview::capture(loaded.image));
            } else if (!loaded.image.isNull()) {
                if (newer.web)
                    return;
                cache.insertIntoMemory(webKey(key), loaded.image);
                cache.m_webKindByURLKey.insert(key, kind);
                if (completion)
                    completion(webPreview(loaded.image, kind));
            } else {
                if (!newer.capture)
                    cache.m_diskCaptureHashes.remove(h);
                if (!newer.web)
                    cache.m_diskWebEntries.remove(h);
            }
        });
    });
}

void BrowserTabPreviewCache::storeCapture(const QImage& image, const BrowserTab& tab)
{
    assertMainThread("storeCapture");
    if (image.isNull())
        return;
    insertIntoMemory(captureKey(tab.id), image);
    // A private tab's picture is seen by that tab alone and never reaches the disk.
    if (tab.isPrivate)
        return;
    const auto urlKey = tab.urlPreviewKey();
    if (!urlKey)
        return;
    insertIntoMemory(captureURLKey(*urlKey), image);
    if (m_diskLoadsInFlight.contains(*urlKey))
        m_storedWhileLoading[*urlKey].capture = true;
    const QString h = hash(*urlKey);
    m_diskCaptureHashes.insert(h);
    if (m_capturesDirectory)
        write(image, QDir(*m_capturesDirectory).filePath(h + captureSuffix), false);
}

void BrowserTabPreviewCache::storeWebPreview(const QImage& image, WebKind kind, const QString& urlKey)
{
    assertMainThread("storeWebPreview");
    if (image.isNull())
        return;
    insertIntoMemory(webKey(urlKey), image);
    m_webKindByURLKey.insert(urlKey, kind);
    if (m_diskLoadsInFlight.contains(urlKey))
        m_storedWhileLoading[urlKey].web = true;

    const QString h = hash(urlKey);
    // A hash keeps one web file: the other kind's goes first (the queue is serial, so before the
    // write below).
    if (const auto entry = m_diskWebEntries.constFind(h);
        entry != m_diskWebEntries.cend() && entry->kind != kind && m_webDirectory) {
        m_diskQueue.async([folder = *m_webDirectory, stale = webFileName(h, entry->kind)] {
            CacheFolder(folder, false).remove(stale);
        });
    }
    m_diskWebEntries.insert(h, DiskWebEntry{kind, m_clock.wallTime()});
    if (m_webDirectory)
        write(image, QDir(*m_webDirectory).filePath(webFileName(h, kind)), kind == WebKind::icon);
}

void BrowserTabPreviewCache::write(const QImage& image, const std::optional<QString>& path, bool asPNG)
{
    if (!path || image.isNull())
        return;
    std::weak_ptr<BrowserTabPreviewCache*> weak = m_self;
    Scheduler* main = &m_scheduler;
    m_diskQueue.async([image, path = *path, asPNG, weak, main] {
        const QByteArray data = encode(image, asPNG);
        if (data.isEmpty())
            return;
        const auto [folder, name] = splitPath(path);
        CacheFolder(folder, true).write(name, data);
        main->post([weak] {
            if (const auto self = weak.lock())
                (*self)->schedulePrune();
        });
    });
}

void BrowserTabPreviewCache::schedulePrune()
{
    m_pruneWorkItem.cancel();
    std::weak_ptr<BrowserTabPreviewCache*> weak = m_self;
    m_pruneWorkItem = m_scheduler.postAfter(pruneDelay, [weak] {
        if (const auto self = weak.lock())
            (*self)->prune();
    });
}

void BrowserTabPreviewCache::prune()
{
    QStringList folders;
    if (m_capturesDirectory)
        folders.append(*m_capturesDirectory);
    if (m_webDirectory)
        folders.append(*m_webDirectory);
    if (folders.isEmpty())
        return;
    std::weak_ptr<BrowserTabPreviewCache*> weak = m_self;
    Scheduler* main = &m_scheduler;
    m_diskQueue.async([folders, weak, main, limit = maximumDiskEntriesPerKind] {
        QStringList removed;
        for (const QString& folder : folders) {
            const CacheFolder opened(folder, false);
            QList<FolderEntry> entries = opened.list();
            if (entries.size() <= limit)
                continue;
            // Newest first; equal dates keep the listing order.
            std::stable_sort(entries.begin(), entries.end(),
                             [](const FolderEntry& a, const FolderEntry& b) { return a.modifiedAt > b.modifiedAt; });
            for (qsizetype i = limit; i < entries.size(); ++i) {
                opened.remove(entries[i].name);
                // Out of the index even when the deletion failed: the file is seen again at the
                // next start.
                removed.append(QDir(folder).filePath(entries[i].name));
            }
        }
        if (removed.isEmpty())
            return;
        main->post([weak, removed] {
            if (const auto self = weak.lock())
                (*self)->applyPrune(removed);
        });
    });
}

void BrowserTabPreviewCache::applyPrune(const QStringList& removedPaths)
{
    for (const QString& path : removedPaths) {
        const QFileInfo info(path);
        const QStringList pieces = withoutLastExtension(info.fileName()).split(QLatin1Char('.'), Qt::SkipEmptyParts);
        const QString h = pieces.isEmpty() ? QString() : pieces.first();
        if (info.dir().dirName() == webFolderName)
            m_diskWebEntries.remove(h);
        else
            m_diskCaptureHashes.remove(h);
    }
}

} // namespace quillora
