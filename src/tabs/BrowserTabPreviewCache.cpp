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
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <utility>

namespace quillora {

namespace {

const QString captureTabPrefix = QStringLiteral("capture|tab|");
const QString captureURLPrefix = QStringLiteral("capture|url|");
const QString webPrefix = QStringLiteral("web|");
const QString capturesFolderName = QStringLiteral("captures");
const QString webFolderName = QStringLiteral("web");
const QString captureSuffix = QStringLiteral(".jpg");

constexpr QFile::Permissions ownerOnlyFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions ownerOnlyFile = QFile::ReadOwner | QFile::WriteOwner;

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

double modificationTime(const QFileInfo& info)
{
    const QDateTime date = info.fileTime(QFileDevice::FileModificationTime);
    return date.isValid() ? double(date.toMSecsSinceEpoch()) / 1000.0 : BrowserTabPreviewCache::distantPast;
}

/// Every entry of a folder, hidden ones included, with its date; empty when it cannot be listed.
QFileInfoList listEntries(const QString& folder)
{
    return QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                      QDir::NoSort);
}

/// Creates the folder and any missing parents, each readable by its owner alone. Errors are
/// left to the write that follows.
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
        QDir().mkdir(each, ownerOnlyFolder);
}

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

bool writeAtomically(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(ownerOnlyFile);
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

/// A picture file read back; null when missing, damaged or not in the expected format. The
/// reader's allocation limit keeps a file that declares huge dimensions from being decoded.
QImage readImage(const QString& path, bool isPNG)
{
    if (!QFileInfo(path).isFile())
        return {};
    QImageReader reader(path, fileFormat(isPNG));
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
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
        for (const QFileInfo& entry : listEntries(*m_capturesDirectory)) {
            const QString name = entry.fileName();
            if (name.endsWith(captureSuffix))
                m_diskCaptureHashes.insert(name.chopped(captureSuffix.size()));
        }
    }
    if (m_webDirectory) {
        for (const QFileInfo& entry : listEntries(*m_webDirectory)) {
            const QStringList pieces =
                withoutLastExtension(entry.fileName()).split(QLatin1Char('.'), Qt::SkipEmptyParts);
            if (pieces.size() != 2)
                continue;
            if (pieces[1] == rawText(WebKind::pageImage))
                m_diskWebEntries.insert(pieces[0], DiskWebEntry{WebKind::pageImage, modificationTime(entry)});
            else if (pieces[1] == rawText(WebKind::icon))
                m_diskWebEntries.insert(pieces[0], DiskWebEntry{WebKind::icon, modificationTime(entry)});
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
            if (loaded.isCapture) {
                cache.insertIntoMemory(captureURLKey(key), loaded.image);
                if (completion)
                    completion(BrowserTabPreview::capture(loaded.image));
            } else if (!loaded.image.isNull()) {
                cache.insertIntoMemory(webKey(key), loaded.image);
                cache.m_webKindByURLKey.insert(key, kind);
                if (completion)
                    completion(webPreview(loaded.image, kind));
            } else {
                cache.m_diskCaptureHashes.remove(h);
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

    const QString h = hash(urlKey);
    // A hash keeps one web file: the other kind's goes first (the queue is serial, so before the
    // write below).
    if (const auto entry = m_diskWebEntries.constFind(h);
        entry != m_diskWebEntries.cend() && entry->kind != kind && m_webDirectory) {
        const QString stale = QDir(*m_webDirectory).filePath(webFileName(h, entry->kind));
        m_diskQueue.async([stale] { QFile::remove(stale); });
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
        createOwnerOnlyFolders(QFileInfo(path).path());
        writeAtomically(path, data);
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
            const QFileInfoList entries = listEntries(folder);
            if (entries.size() <= limit)
                continue;
            QList<std::pair<double, QString>> dated;
            dated.reserve(entries.size());
            for (const QFileInfo& entry : entries)
                dated.append({modificationTime(entry), entry.absoluteFilePath()});
            // Newest first; equal dates keep the listing order.
            std::stable_sort(dated.begin(), dated.end(),
                             [](const auto& a, const auto& b) { return a.first > b.first; });
            for (qsizetype i = limit; i < dated.size(); ++i) {
                QFile::remove(dated[i].second);
                // Out of the index even when the deletion failed: the file is seen again at the
                // next start.
                removed.append(dated[i].second);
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
