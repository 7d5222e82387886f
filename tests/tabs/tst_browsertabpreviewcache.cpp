/*
 * Tests a preview cache that keeps one picture per tab in memory and writes JPEG captures and web
 * pictures under files named by a hash of a key built from a bundle identifier and a URL. Each
 * test builds a Fixture over a temporary folder, with a manual scheduler and a manual disk queue.
 * A test stores or plants files, then calls reopen() so a new cache rebuilds its index from the
 * folders. It then runs drain() so disk jobs run and their results reach the main thread. Lookups
 * are checked through describe(), which reduces a preview to its kind and the colour of its centre
 * pixel.
 */
#include "base/ManualScheduler.h"
#include "base/UserDefaults.h"
#include "catalog/AppStore.h"
#include "support/BrowserScriptingFixture.h"
#include "tabs/BrowserTabPreviewCache.h"
#include "tabs/BrowserTabStore.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace quillora;
using WebKind = BrowserTabPreviewCache::WebKind;
using Kind = BrowserTabPreview::Kind;

namespace {

// Two different bundle identifiers, so tests can check that pictures are never shared across
// browsers.
const QString Safari = QStringLiteral("com.apple.Safari");
const QString Chrome = QStringLiteral("com.google.Chrome");
const QString PageURL = QStringLiteral("https://example.com/a");
// A URL key joins the bundle identifier and the URL with '|'; the file names below come from its
// hash. Tab "a" built with the defaults has exactly this key.
const QString PageKey = Safari + QLatin1Char('|') + PageURL;

// Builds a tab whose title equals its id, so later code can find a published tab by title.
// Omitting the URL models a tab with no address; isPrivate marks a tab whose picture must stay its
// own.
BrowserTab tab(const QString& id, const QString& bundle = Safari, const std::optional<QString>& url = PageURL,
               bool isPrivate = false)
{
    BrowserTab t;
    t.id = id;
    t.bundleIdentifier = bundle;
    t.windowID = QStringLiteral("1");
    t.title = id;
    t.url = url;
    t.isPrivate = isPrivate;
    return t;
}

QImage solid(const QColor& color, QSize size = QSize(32, 20))
{
    // Only the three pure colours are allowed, so colorName can always tell the pictures apart
    // after JPEG encoding.
    Q_ASSERT(color == Qt::red || color == Qt::green || color == Qt::blue);
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

QColor named(const QString& name)
{
    // Any name other than "red" or "green" gives blue, so steps in the data tables must use one of
    // the three names.
    return name == "red" ? QColor(Qt::red) : name == "green" ? QColor(Qt::green) : QColor(Qt::blue);
}

/// The strongest channel of the centre pixel: survives JPEG.
QString colorName(const QImage& image)
{
    if (image.isNull())
        return QStringLiteral("none");
    // The centre pixel is read because JPEG blocks blur colour most near the edges of the frame.
    const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
    // The 200 and 60 bounds leave room for JPEG drift: pure red that comes back as, say, (254, 0,
    // 1) still counts as red, while a mixed colour gives "other".
    if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
        return QStringLiteral("red");
    if (c.green() > 200 && c.red() < 60 && c.blue() < 60)
        return QStringLiteral("green");
    if (c.blue() > 200 && c.red() < 60 && c.green() < 60)
        return QStringLiteral("blue");
    return QStringLiteral("other");
}

QString describe(const std::optional<BrowserTabPreview>& preview)
{
    if (!preview)
        return QStringLiteral("none");
    // Anything that is neither capture nor pageImage is reported as "icon", so the three strings
    // cover every kind in these tests.
    const char* kind = preview->kind == Kind::capture ? "capture" : preview->kind == Kind::pageImage ? "page" : "icon";
    return QString::fromLatin1(kind) + QLatin1Char(' ') + colorName(preview->image);
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // Qt's image writers pick the format from the name given, such as "JPEG" or "PNG". The bytes
    // go to memory so tests can write them to disk or cut and change them first.
    image.save(&buffer, format);
    return data;
}

/// A small JPEG whose frame header claims 40000 × 40000 pixels.
QByteArray hugeDeclaredJPEG()
{
    // Starts from a valid small JPEG so that only the declared size is wrong, not the rest of the
    // stream.
    QByteArray data = encoded(solid(Qt::red), "JPEG");
    // Finds the first baseline start-of-frame marker; the two-byte search keeps the two bytes
    // together as one marker.
    const qsizetype sof = data.indexOf(QByteArray("\xFF\xC0", 2));
    Q_ASSERT(sof > 0);
    // Marker, length (2), precision (1), then height and width, big-endian.
    for (qsizetype offset : {sof + 5, sof + 7}) {
        // Writes the same two bytes into height and then width, so both dimensions claim the size
        // named above.
        data[offset] = char(0x9C);
        data[offset + 1] = char(0x40);
    }
    return data;
}

void writeFile(const QString& path, const QByteArray& data, std::optional<double> modifiedAt = std::nullopt)
{
    // Creates missing parent folders, so tests can plant files in cache folders the cache has not
    // made yet.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
    file.close();
    // Without a date the file keeps the current time. With one, the file is opened again because
    // setFileTime works only on an open file. The seconds are turned into milliseconds.
    if (modifiedAt) {
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::fromMSecsSinceEpoch(qint64(*modifiedAt * 1000)),
                                 QFileDevice::FileModificationTime));
    }
}

QStringList fileNames(const QString& folder)
{
    // Hidden and system entries are listed too, so a temporary file whose name starts with a dot
    // would still show up in a comparison.
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

/// A cache over a temporary folder (or memory alone) with a manual scheduler and disk queue.
struct Fixture {
    // onDisk false gives a cache with no folder, which keeps pictures in memory alone.
    explicit Fixture(bool onDisk = true) { reopen(onDisk); }

    void reopen(bool onDisk = true)
    {
        // The old cache is destroyed before the new one is built, so the two never share the
        // folder. The new cache indexes whatever is on disk at this moment.
        cache.reset();
        // The scheduler is passed twice, once for main-thread delivery and once for timers.
        // WorkQueue::Mode::Manual keeps disk jobs queued until diskQueue().runAll() runs them.
        cache = std::make_unique<BrowserTabPreviewCache>(onDisk ? std::optional<QString>(root()) : std::nullopt,
                                                         scheduler, scheduler, WorkQueue::Mode::Manual);
    }
    QString root() const { return dir.filePath(QStringLiteral("cache/BrowserTabPreviews")); }
    QString captures() const { return root() + QStringLiteral("/captures"); }
    QString web() const { return root() + QStringLiteral("/web"); }
    QString capturePath(const QString& urlKey) const
    {
        // Same naming as the cache: hash of the URL key plus ".jpg" inside the captures folder.
        return captures() + QLatin1Char('/') + BrowserTabPreviewCache::hash(urlKey) + QStringLiteral(".jpg");
    }
    QString webPath(const QString& urlKey, WebKind kind) const
    {
        return web() + QLatin1Char('/')
            + BrowserTabPreviewCache::webFileName(BrowserTabPreviewCache::hash(urlKey), kind);
    }

    /// Runs the disk work and delivers its results, without moving time.
    void drain()
    {
        // Loops until neither queue did any work in a pass: a disk job posts its result to the
        // scheduler, and a delivered result may queue more disk work. Timers that are not yet due
        // stay pending because time does not move.
        while (cache->diskQueue().runAll() + scheduler.runPending() > 0) { }
    }

    /// The disk load's result; "none" when the completion did not run. Fails when it ran twice.
    QString load(const BrowserTab& t)
    {
        // Results are collected in a list so that a second call of the completion is seen, not
        // lost.
        QStringList results;
        cache->loadDiskPreview(t, [&](const BrowserTabPreview& p) { results.append(describe(p)); });
        drain();
        // A single load must complete once at most; two results are reported as a failure string
        // instead of either picture.
        if (results.size() > 1)
            return QStringLiteral("more than once");
        return results.value(0, QStringLiteral("none"));
    }

    QTemporaryDir dir;
    ManualScheduler scheduler;
    std::unique_ptr<BrowserTabPreviewCache> cache;
};

} // namespace

class TestBrowserTabPreviewCache : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Redirects standard locations to a test folder, so defaultDirectory never touches the real
    // user cache.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void names_data()
    {
        QTest::addColumn<QString>("urlKey");
        // The expected digest of each key; only its first 32 hex characters are used as the hash.
        QTest::addColumn<QString>("digest"); // sha256sum of the key's UTF-8 bytes
        QTest::newRow("ascii") << PageKey << "3aa888854e665bafc171b7f1532b03daf593fffe2eba663fdd0717e0b5da4d7c";
        // A key with non-ASCII letters checks that hashing works on the UTF-8 bytes of the string.
        QTest::newRow("non-ascii") << QStringLiteral("com.google.Chrome|https://пример.рф/страница?q=1")
                                   << "a8d040d99f15209c68257df1bd51a1c06e8af629ddff3624b9ca26325cd88061";
    }

    void names()
    {
        QFETCH(QString, urlKey);
        QFETCH(QString, digest);
        const QString h = BrowserTabPreviewCache::hash(urlKey);
        // The hash is the first 32 characters of the digest, and both web names put the kind
        // between that hash and the extension.
        QCOMPARE(h, digest.left(32));
        QCOMPARE(BrowserTabPreviewCache::webFileName(h, WebKind::pageImage), digest.left(32) + ".page.jpg");
        QCOMPARE(BrowserTabPreviewCache::webFileName(h, WebKind::icon), digest.left(32) + ".icon.png");

        Fixture f;
        // Splits the key back into its bundle and URL so the stored tab has exactly this URL key.
        f.cache->storeCapture(solid(Qt::red), tab("t", urlKey.section('|', 0, 0), urlKey.section('|', 1)));
        f.drain();
        // Storing a capture writes exactly one file into captures, named hash plus ".jpg".
        QCOMPARE(fileNames(f.captures()), QStringList{digest.left(32) + ".jpg"});
    }

    void defaultDirectory_data()
    {
        QTest::addColumn<QString>("bundle");
        QTest::addColumn<QString>("folder");
        QTest::newRow("bundle identifier") << "org.example.quillora"
                                           << "org.example.quillora";
        // An empty bundle identifier falls back to the fixed folder name.
        QTest::newRow("none") << ""
                              << "Quillora";
        // An identifier that holds path separators or is a parent reference also falls back, so
        // the cache can never be placed outside the caches folder.
        QTest::newRow("a path is never followed") << "../../elsewhere"
                                                  << "Quillora";
        QTest::newRow("parent folder") << ".."
                                       << "Quillora";
    }

    void defaultDirectory()
    {
        QFETCH(QString, bundle);
        QFETCH(QString, folder);
        sim::SimDesktop desktop;
        // The simulated workspace supplies the current application; only its bundle identifier is
        // changed before the folder is worked out.
        platform::RunningApplication self = desktop.workspace().currentApplication();
        self.bundleIdentifier = bundle;
        desktop.workspace().setCurrentApplication(self);
        const QString caches = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        // The result is the generic cache location, then the chosen folder, then
        // "BrowserTabPreviews".
        QCOMPARE(BrowserTabPreviewCache::defaultDirectory(desktop.workspace()),
                 std::optional<QString>(caches + "/" + folder + "/BrowserTabPreviews"));
    }

    void memoryLookups_data()
    {
        QTest::addColumn<QStringList>("steps"); // "capture <tab> <color>" or "web <page|icon> <color>"
        QTest::addColumn<QString>("lookedUp");
        QTest::addColumn<QString>("expected");
        // A tab's own capture comes first even when another tab with the same URL stored a capture
        // later.
        QTest::newRow("own capture beats a newer URL capture") << QStringList{"capture a red", "capture b blue"} << "a"
                                                               << "capture red";
        QTest::newRow("URL capture serves another tab") << QStringList{"capture a red"} << "b"
                                                        << "capture red";
        // A capture under the URL key beats a web picture, whatever order they were stored in.
        QTest::newRow("URL capture beats a web picture") << QStringList{"web page green", "capture a red"} << "b"
                                                         << "capture red";
        QTest::newRow("web picture when nothing else") << QStringList{"web icon green"} << "b"
                                                       << "icon green";
        // Only one web kind is kept per key; the later store replaces the earlier kind.
        QTest::newRow("latest web kind counts") << QStringList{"web icon green", "web page blue"} << "a"
                                                << "page blue";
        QTest::newRow("private capture seen by its tab") << QStringList{"capture p red"} << "p"
                                                         << "capture red";
        // A private tab's capture is kept for that tab alone, never under the shared URL key.
        QTest::newRow("private capture not shared") << QStringList{"capture p red"} << "a"
                                                    << "none";
        // Tab "c" has the other bundle identifier and so a different URL key; it sees neither the
        // capture nor the web picture.
        QTest::newRow("another browser shares nothing") << QStringList{"capture a red", "web page green"} << "c"
                                                        << "none";
        QTest::newRow("no URL: own capture only") << QStringList{"capture n red"} << "n"
                                                  << "capture red";
        // Tab "n" has no URL and so no URL key; it can see only a capture it stored itself.
        QTest::newRow("no URL: nothing shared") << QStringList{"capture a red"} << "n"
                                                << "none";
    }

    void memoryLookups()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, lookedUp);
        QFETCH(QString, expected);
        // Tabs "a" and "b" share PageKey. "c" differs only in bundle, "p" only in being private,
        // "n" only in having no URL.
        const QHash<QString, BrowserTab> tabs{{"a", tab("a")},
                                              {"b", tab("b")},
                                              {"c", tab("c", Chrome)},
                                              {"p", tab("p", Safari, PageURL, true)},
                                              {"n", tab("n", Safari, std::nullopt)}};
        Fixture f;
        for (const QString& step : steps) {
            const QStringList words = step.split(' ');
            // Each step reads "capture <tab> <colour>" or "web <page|icon> <colour>"; the colour
            // is always the third word.
            const QImage image = solid(named(words[2]));
            if (words[0] == "capture")
                f.cache->storeCapture(image, tabs[words[1]]);
            else
                f.cache->storeWebPreview(image, words[1] == "icon" ? WebKind::icon : WebKind::pageImage, PageKey);
        }
        // The lookup is made before drain(), so it checks memory alone without any disk work
        // having run.
        QCOMPARE(describe(f.cache->memoryPreview(tabs[lookedUp])), expected);
        f.drain();
        // Only non-private tabs with an address reach the disk.
        const bool sharedCapture = steps.contains("capture a red") || steps.contains("capture b blue");
        QCOMPARE(QFileInfo::exists(f.capturePath(PageKey)), sharedCapture);
    }

    void diskIndex_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("indexed"); // "capture", "page", "icon" or "no"
        QTest::newRow("capture") << "captures"
                                 << "h.jpg"
                                 << "capture";
        // Capture names must end in lowercase ".jpg" exactly; other spellings are not indexed.
        QTest::newRow("capture in capitals") << "captures"
                                             << "h.JPG"
                                             << "no";
        QTest::newRow("capture as jpeg") << "captures"
                                         << "h.jpeg"
                                         << "no";
        // A leftover temporary file with a suffix after ".jpg" is not mistaken for a finished
        // capture.
        QTest::newRow("leftover temporary file") << "captures"
                                                 << "h.jpg.Ab12Cd"
                                                 << "no";
        QTest::newRow("page image") << "web"
                                    << "h.page.jpg"
                                    << "page";
        QTest::newRow("icon") << "web"
                              << "h.icon.png"
                              << "icon";
        // The web kind comes from the middle piece of the name; the extension is not checked
        // against it.
        QTest::newRow("kind from the name, not the extension") << "web"
                                                               << "h.icon.jpg"
                                                               << "icon";
        QTest::newRow("one piece") << "web"
                                   << "h.jpg"
                                   << "no";
        // A web name must split into exactly three pieces: hash, kind and extension.
        QTest::newRow("three pieces") << "web"
                                      << "h.page.x.jpg"
                                      << "no";
        QTest::newRow("other middle piece") << "web"
                                            << "h.thumb.jpg"
                                            << "no";
        QTest::newRow("middle piece in capitals") << "web"
                                                  << "h.PAGE.jpg"
                                                  << "no";
        // Empty pieces from a doubled dot are dropped before counting, so this name still has
        // three pieces.
        QTest::newRow("empty pieces dropped") << "web"
                                              << "h..page.jpg"
                                              << "page";
    }

    void diskIndex()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, indexed);
        Fixture f;
        // The contents are never read while indexing, so any bytes serve; reopen() then builds the
        // index from the names.
        writeFile(f.root() + "/" + folder + "/" + name, "not opened");
        f.reopen();
        const auto kind = f.cache->indexedWebKind("h");
        // Checks capture before web kind, so a name that indexed as both would report "capture".
        const QString found = f.cache->isCaptureIndexed("h") ? "capture"
            : !kind                                          ? "no"
            : *kind == WebKind::icon                         ? "icon"
                                                             : "page";
        QCOMPARE(found, indexed);
    }

    void needsWebPreview_data()
    {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<double>("age");
        QTest::addColumn<bool>("needed");
        // A web file exactly seven days old is still fresh; one second older and a new web picture
        // is needed.
        QTest::newRow("exactly seven days") << "web file" << 604800.0 << false;
        QTest::newRow("one second later") << "web file" << 604801.0 << true;
        QTest::newRow("nothing on disk") << "none" << 0.0 << true;
        QTest::newRow("capture on disk") << "capture file" << 0.0 << false;
        // A capture on disk makes a web picture unneeded even when the web file is very old.
        QTest::newRow("capture on disk, stale web file") << "both files" << 1e7 << false;
        QTest::newRow("capture in memory") << "capture in memory" << 0.0 << false;
        QTest::newRow("web picture in memory") << "web in memory" << 0.0 << false;
        // A tab with no URL has no key to store a web picture under, so none is ever needed.
        QTest::newRow("no address") << "no URL" << 0.0 << false;
        // A dangling link is listed and indexed by name, but it has no date that can be read, so
        // it counts as old.
        QTest::newRow("unreadable date is old") << "web file, no date" << 0.0 << true;
    }

    void needsWebPreview()
    {
        QFETCH(QString, scene);
        QFETCH(double, age);
        QFETCH(bool, needed);
        Fixture f;
        // Ages are measured from the scheduler's wall clock, the same time passed to
        // needsWebPreview below.
        const double now = f.scheduler.wallTime();
        BrowserTab t = tab("a");
        if (scene == "web file" || scene == "both files")
            writeFile(f.webPath(PageKey, WebKind::pageImage), "x", now - age);
        if (scene == "capture file" || scene == "both files")
            writeFile(f.capturePath(PageKey), "x", now);
        if (scene == "web file, no date") {
            QDir().mkpath(f.web());
            QVERIFY(QFile::link("/nonexistent/picture", f.webPath(PageKey, WebKind::icon)));
        }
        // Reopened after the files are planted, so the new cache indexes them; the memory scenes
        // are stored after this so reopening does not lose them.
        f.reopen();
        if (scene == "capture in memory")
            f.cache->storeCapture(solid(Qt::red), tab("b"));
        if (scene == "web in memory")
            f.cache->storeWebPreview(solid(Qt::red), WebKind::icon, PageKey);
        if (scene == "no URL")
            t.url.reset();
        QCOMPARE(f.cache->needsWebPreview(t, now), needed);
    }

    void diskLoads_data()
    {
        QTest::addColumn<QString>("files");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("memoryAfter");
        QTest::newRow("capture wins over web file") << "capture red, icon green"
                                                    << "capture red"
                                                    << "capture red";
        QTest::newRow("web file alone") << "icon green"
                                        << "icon green"
                                        << "icon green";
        QTest::newRow("page image") << "page blue"
                                    << "page blue"
                                    << "page blue";
        // A capture that cannot be decoded does not stop the load; the web file is tried next and
        // serves.
        QTest::newRow("unreadable capture, web file serves") << "capture damaged, icon green"
                                                             << "icon green"
                                                             << "icon green";
        QTest::newRow("nothing indexed") << ""
                                         << "none"
                                         << "none";
    }

    void diskLoads()
    {
        QFETCH(QString, files);
        QFETCH(QString, expected);
        QFETCH(QString, memoryAfter);
        Fixture f;
        // Each entry reads "<capture|icon|page> <colour or damaged>". Icons are always PNG, so a
        // damaged icon is not possible in this table.
        for (const QString& file : files.split(", ", Qt::SkipEmptyParts)) {
            const QStringList words = file.split(' ');
            const QByteArray jpeg =
                words[1] == "damaged" ? QByteArray("damaged") : encoded(solid(named(words[1])), "JPEG");
            if (words[0] == "capture")
                writeFile(f.capturePath(PageKey), jpeg);
            else if (words[0] == "icon")
                writeFile(f.webPath(PageKey, WebKind::icon), encoded(solid(named(words[1])), "PNG"));
            else
                writeFile(f.webPath(PageKey, WebKind::pageImage), jpeg);
        }
        f.reopen();
        const QString h = BrowserTabPreviewCache::hash(PageKey);
        // Taken before the load so the test can check below that a failed capture is still indexed
        // after the web file served.
        const bool captureIndexed = f.cache->isCaptureIndexed(h);

        // Loads through tab "a"; the result is then looked up from memory through tab "b" to show
        // it was kept under the URL key.
        QCOMPARE(f.load(tab("a")), expected);
        QCOMPARE(describe(f.cache->memoryPreview(tab("b"))), memoryAfter);
        // A capture that failed while the web file served stays indexed for a later try.
        QCOMPARE(f.cache->isCaptureIndexed(h), captureIndexed);
        // With a picture in memory, a load returns at once.
        QCOMPARE(f.load(tab("b")), QStringLiteral("none"));
    }

    // Each row plants a capture and a page image that both fail: empty, cut short, another format
    // under the name, a declared size too large, or a folder in place of a file.
    void damagedFiles_data()
    {
        QTest::addColumn<QByteArray>("capture");
        QTest::addColumn<QByteArray>("webPage");
        QTest::newRow("empty files") << QByteArray() << QByteArray();
        QTest::newRow("truncated") << encoded(solid(Qt::red), "JPEG").left(100)
                                   << encoded(solid(Qt::red), "JPEG").left(60);
        QTest::newRow("other formats under the name")
            << encoded(solid(Qt::red), "PNG")
            << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>");
        QTest::newRow("huge declared size") << hugeDeclaredJPEG() << hugeDeclaredJPEG();
        QTest::newRow("folders") << QByteArray("folder") << QByteArray("folder");
    }

    // Files on disk are outside input: a damaged pair is dropped from the index and never tried
    // again in this run.
    void damagedFiles()
    {
        QFETCH(QByteArray, capture);
        QFETCH(QByteArray, webPage);
        Fixture f;
        for (const auto& [path, data] :
             {std::pair{f.capturePath(PageKey), capture}, std::pair{f.webPath(PageKey, WebKind::pageImage), webPage}}) {
            if (data == "folder")
                QVERIFY(QDir().mkpath(path));
            else
                writeFile(path, data);
        }
        f.reopen();
        const QString h = BrowserTabPreviewCache::hash(PageKey);
        // Folders named like pictures are indexed as well, since indexing goes by name alone.
        QVERIFY(f.cache->isCaptureIndexed(h));
        QCOMPARE(f.cache->indexedWebKind(h), std::optional<WebKind>(WebKind::pageImage));

        QCOMPARE(f.load(tab("a")), QStringLiteral("none"));
        QVERIFY(!f.cache->isCaptureIndexed(h));
        QCOMPARE(f.cache->indexedWebKind(h), std::nullopt);
        // Once both files are dropped nothing is on disk or in memory, so a web picture is needed
        // again.
        QVERIFY(f.cache->needsWebPreview(tab("a"), f.scheduler.wallTime()));

        // With nothing indexed, a second load queues no disk job and never calls its completion.
        f.cache->loadDiskPreview(tab("a"), [](const BrowserTabPreview&) { QFAIL("completed"); });
        QCOMPARE(f.cache->diskQueue().pendingCount(), 0);
    }

    void loadAlreadyInFlight()
    {
        Fixture f;
        writeFile(f.capturePath(PageKey), encoded(solid(Qt::red), "JPEG"));
        f.reopen();
        QStringList first;
        QStringList second;
        f.cache->loadDiskPreview(tab("a"), [&](const BrowserTabPreview& p) { first.append(describe(p)); });
        // Tab "b" shares the URL key with tab "a", whose load is still in flight; this second
        // request gets no completion of its own.
        f.cache->loadDiskPreview(tab("b"), [&](const BrowserTabPreview& p) { second.append(describe(p)); });
        f.drain();
        QCOMPARE(first, QStringList{"capture red"});
        // Only the first caller is told; the second must look in memory after the load is done.
        QCOMPARE(second, QStringList{});
        // Done loading: the key may load again (here it returns at once, the picture is in memory).
        QCOMPARE(describe(f.cache->memoryPreview(tab("b"))), QStringLiteral("capture red"));
    }

    void loadAfterCacheIsGone()
    {
        Fixture f;
        writeFile(f.capturePath(PageKey), encoded(solid(Qt::red), "JPEG"));
        f.reopen();
        bool completed = false;
        f.cache->loadDiskPreview(tab("a"), [&](const BrowserTabPreview&) { completed = true; });
        // The disk job runs and its result is posted to the scheduler, but it has not been
        // delivered yet.
        f.cache->diskQueue().runAll();
        // Destroying the cache before delivery must drop the result; advancing time then runs the
        // posted delivery without reaching the completion.
        f.cache.reset();
        f.scheduler.advance(60);
        QVERIFY(!completed);
    }

    void webKindReplacesOtherFile()
    {
        Fixture f;
        f.cache->storeWebPreview(solid(Qt::green), WebKind::icon, PageKey);
        f.drain();
        const QString h = BrowserTabPreviewCache::hash(PageKey);
        // An icon is written as PNG under the ".icon.png" name.
        QCOMPARE(fileNames(f.web()), QStringList{h + ".icon.png"});
        f.cache->storeWebPreview(solid(Qt::blue), WebKind::pageImage, PageKey);
        f.drain();
        // Storing a page image for the same key removes the icon file, so the web folder holds one
        // file per key.
        QCOMPARE(fileNames(f.web()), QStringList{h + ".page.jpg"});
        QCOMPARE(f.cache->indexedWebKind(h), std::optional<WebKind>(WebKind::pageImage));

        // What was written reads back, in its kind.
        f.reopen();
        QCOMPARE(f.load(tab("a")), QStringLiteral("page blue"));
    }

    // The disk work on its own thread: what is written there reads back in a later run.
    void roundTripOnThreads()
    {
        // Uses its own folder and scheduler instead of Fixture, because the disk queue here runs
        // on its own thread.
        QTemporaryDir dir;
        ManualScheduler scheduler;
        const QString root = dir.filePath("previews");
        {
            // No mode is given, so the disk queue runs jobs on its own thread instead of waiting
            // for runAll().
            BrowserTabPreviewCache cache(root, scheduler, scheduler);
            cache.storeCapture(solid(Qt::red), tab("a"));
            cache.storeWebPreview(solid(Qt::green), WebKind::icon, Chrome + "|" + PageURL);
            // Waits for the disk writes to finish before the cache is destroyed at the end of this
            // block.
            cache.diskQueue().waitForIdle();
            scheduler.runPending();
        }
        BrowserTabPreviewCache cache(root, scheduler, scheduler);
        QStringList results;
        // Tab "b" shares the capture's key; tab "c" matches the icon's key, built from the other
        // bundle identifier and the same URL.
        for (const BrowserTab& t : {tab("b"), tab("c", Chrome)})
            cache.loadDiskPreview(t, [&](const BrowserTabPreview& p) { results.append(describe(p)); });
        // The loads run on the disk thread; runPending then delivers both results on the test's
        // thread, in the order the loads were made.
        cache.diskQueue().waitForIdle();
        scheduler.runPending();
        QCOMPARE(results, (QStringList{"capture red", "icon green"}));
    }

    void memoryOnly()
    {
        Fixture f(false);
        f.cache->storeCapture(solid(Qt::red), tab("a"));
        f.cache->storeWebPreview(solid(Qt::green), WebKind::icon, PageKey);
        f.drain();
        // A cache with no folder never creates one, not even the root.
        QVERIFY(!QFileInfo::exists(f.root()));
        QCOMPARE(describe(f.cache->memoryPreview(tab("b"))), QStringLiteral("capture red"));
        // The index remembers the stored hash although there is no file to load.
        QVERIFY(f.cache->hasCapture(tab("b")));
        // Nothing is scheduled, so a cache with no folder has no prune timer waiting.
        QCOMPARE(f.scheduler.pendingCount(), 0);
    }

    void prunePostponedByWrites()
    {
        Fixture f;
        // The cache's own files carry the real date: the older ones are dated before it.
        const double now = double(QDateTime::currentSecsSinceEpoch());
        // Dates fall with the index, so old599 is the oldest file and old0 the newest.
        for (int i = 0; i < 600; ++i)
            writeFile(f.captures() + QString("/old%1.jpg").arg(i), "x", now - 1000 - i);
        f.reopen();
        const QString oldest = f.captures() + "/old599.jpg";
        for (int i = 0; i < 3; ++i) {
            f.cache->storeCapture(solid(Qt::red), tab("a", Safari, PageURL + QString::number(i)));
            f.drain();
            // Each store postpones the prune. The waits of 5, 5 and then 9.5 seconds never reach
            // the delay after the last write.
            f.scheduler.advance(i < 2 ? 5 : 9.5);
            f.drain();
            QVERIFY(QFileInfo::exists(oldest));
        }
        // Half a second more makes ten seconds since the last write, and the prune runs.
        f.scheduler.advance(0.5);
        f.drain();
        // 603 entries: the three oldest go.
        QVERIFY(!QFileInfo::exists(oldest));
        QVERIFY(!QFileInfo::exists(f.captures() + "/old597.jpg"));
        QVERIFY(QFileInfo::exists(f.captures() + "/old596.jpg"));
        // A nextDueIn of -1 shows that nothing is left scheduled after the prune.
        QCOMPARE(f.scheduler.nextDueIn(), -1.0);
    }

    void prune_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("existing"); // files already there; the test writes one more
        QTest::addColumn<int>("undated"); // of them, how many without a readable date
        QTest::addColumn<QStringList>("removed");
        // 600 planted plus the one stored make 601, so the single oldest file goes; with 599
        // planted the total is 600 and nothing goes.
        QTest::newRow("601 captures") << "captures" << 600 << 0 << QStringList{"f599"};
        QTest::newRow("600 captures") << "captures" << 599 << 0 << QStringList{};
        // 601 plus one make 602, two over. The two undated links go first, ahead of every dated
        // file.
        QTest::newRow("undated captures first") << "captures" << 601 << 2 << QStringList{"f0", "f1"};
        QTest::newRow("601 web files") << "web" << 600 << 0 << QStringList{"f599"};
        QTest::newRow("600 web files") << "web" << 599 << 0 << QStringList{};
        QTest::newRow("undated web file first") << "web" << 600 << 1 << QStringList{"f0"};
    }

    void prune()
    {
        QFETCH(QString, folder);
        QFETCH(int, existing);
        QFETCH(int, undated);
        QFETCH(QStringList, removed);
        Fixture f;
        const double now = double(QDateTime::currentSecsSinceEpoch());
        const bool isWeb = folder == "web";
        const QString dir = f.root() + "/" + folder;
        // Web files need a name with a kind to be indexed; captures need only ".jpg". The hash is
        // just "f" and the index.
        auto fileName = [&](int i) -> QString { return QString("f%1").arg(i) + (isWeb ? ".icon.png" : ".jpg"); };
        QDir().mkpath(dir);
        for (int i = 0; i < existing; ++i) {
            if (i < undated)
                QVERIFY(QFile::link("/nonexistent/picture", dir + "/" + fileName(i)));
            else
                writeFile(dir + "/" + fileName(i), "x", now - 1000 - i);
        }
        f.reopen();
        if (isWeb)
            f.cache->storeWebPreview(solid(Qt::green), WebKind::icon, PageKey);
        else
            f.cache->storeCapture(solid(Qt::red), tab("a"));
        f.drain();
        // Advances by the cache's own delay so the prune after the single write is due.
        f.scheduler.advance(BrowserTabPreviewCache::pruneDelay);
        f.drain();

        QStringList gone;
        QStringList unindexed;
        for (int i = 0; i < existing; ++i) {
            const QString h = QString("f%1").arg(i);
            const QFileInfo entry(dir + "/" + fileName(i));
            // exists() follows links and is false for a dangling one, so a link that is still
            // there must be ruled out by isSymLink before it can count as gone.
            if (!entry.isSymLink() && !entry.exists())
                gone.append(h);
            const bool indexed = isWeb ? f.cache->indexedWebKind(h).has_value() : f.cache->isCaptureIndexed(h);
            if (!indexed)
                unindexed.append(h);
        }
        QCOMPARE(gone, removed);
        // Every removed file must also leave the index, and nothing else may.
        QCOMPARE(unindexed, removed);
        // The new picture stays, in its file and in memory.
        QVERIFY(QFileInfo::exists(isWeb ? f.webPath(PageKey, WebKind::icon) : f.capturePath(PageKey)));
        // The new picture is found through tab "b", so it stays under the shared URL key in
        // memory.
        QVERIFY(f.cache->memoryPreview(tab("b")).has_value());
    }

    // A folder of the user's that was left open to others (an older version, a copied home
    // folder) is closed as soon as the cache meets it.
    void ownerOnly_data()
    {
        QTest::addColumn<bool>("existedOpen");
        QTest::newRow("made by the cache") << false;
        QTest::newRow("already there, open to all") << true;
    }

    void ownerOnly()
    {
        QFETCH(bool, existedOpen);
        Fixture f;
        if (existedOpen) {
            // Read, write and search for others and the group: a folder left open as if by an
            // older run.
            const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
            for (const QString& folder : {f.root(), f.captures(), f.web()}) {
                QVERIFY(QDir().mkpath(folder));
                QVERIFY(QFile::setPermissions(folder, open));
            }
            // Reopened so the cache meets the already open folders when it starts.
            f.reopen();
        }
        f.cache->storeCapture(solid(Qt::red), tab("a"));
        f.cache->storeWebPreview(solid(Qt::green), WebKind::icon, PageKey);
        f.drain();
        const auto ownerFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        const auto ownerFile = QFile::ReadOwner | QFile::WriteOwner;
        // The mask covers every read, write and execute bit, so any bit left for group or others
        // fails the comparison.
        const auto mask = ownerFolder | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
            | QFile::WriteOther | QFile::ExeOther;
        for (const QString& folder : {f.root(), f.captures(), f.web()})
            QCOMPARE(QFile::permissions(folder) & mask, ownerFolder);
        // When the cache makes the folders itself, the parent "cache" folder it creates is
        // owner-only too; a folder that was already there is not checked.
        if (!existedOpen)
            QCOMPARE(QFile::permissions(f.dir.filePath("cache")) & mask, ownerFolder);
        for (const QString& file : {f.capturePath(PageKey), f.webPath(PageKey, WebKind::icon)})
            QCOMPARE(QFile::permissions(file) & mask, ownerFile);
    }

    // A link planted where the cache keeps a file or a folder is replaced or refused, never
    // followed: what it points to, there or not, stays as it was.
    void plantedLinks_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("targetExists");
        // Each of the five places is tested with a link to an existing target and with a dangling
        // one.
        for (const char* where : {"capture file", "page image file", "icon file", "captures folder", "web folder"}) {
            QTest::newRow(qPrintable(QString("%1 to an existing one").arg(where))) << where << true;
            QTest::newRow(qPrintable(QString("%1, dangling").arg(where))) << where << false;
        }
    }

    void plantedLinks()
    {
        QFETCH(QString, where);
        QFETCH(bool, targetExists);
        Fixture f;
        const bool folder = where.endsWith("folder");
        const bool web = where.startsWith("page") || where.startsWith("icon") || where.startsWith("web");
        const WebKind kind = where.startsWith("icon") ? WebKind::icon : WebKind::pageImage;
        const QString linkPath =
            folder ? (web ? f.web() : f.captures()) : (web ? f.webPath(PageKey, kind) : f.capturePath(PageKey));
        // A file link points at a file inside "outside"; a folder link points at "outside" itself.
        const QString target = f.dir.filePath(folder ? "outside" : "outside/precious");
        QVERIFY(QDir().mkpath(f.dir.filePath("outside")));
        // For a dangling folder link the folder just made is removed again, so the link points at
        // nothing.
        if (folder && !targetExists)
            QVERIFY(QDir().rmdir(target));
        if (!folder && targetExists)
            writeFile(target, "precious");
        QVERIFY(QDir().mkpath(QFileInfo(linkPath).path()));
        QVERIFY(QFile::link(target, linkPath));
        f.reopen();

        if (web)
            f.cache->storeWebPreview(solid(Qt::green), kind, PageKey);
        else
            f.cache->storeCapture(solid(Qt::red), tab("a"));
        f.drain();
        // Runs the prune as well, so removing old files must not follow a link either.
        f.scheduler.advance(BrowserTabPreviewCache::pruneDelay);
        f.drain();

        QCOMPARE(QFileInfo::exists(target), targetExists);
        if (targetExists && folder)
            QCOMPARE(fileNames(target), QStringList{});
        if (targetExists && !folder) {
            QFile precious(target);
            QVERIFY(precious.open(QIODevice::ReadOnly));
            QCOMPARE(precious.readAll(), QByteArray("precious"));
        }
        // A file's link is replaced by the picture itself.
        if (!folder) {
            // The link itself is gone, replaced by a real file that the next run can load.
            QVERIFY(!QFileInfo(linkPath).isSymLink());
            f.reopen();
            // Tab "b" shares the URL key, so it loads what tab "a" or the web store wrote.
            QCOMPARE(f.load(tab("b")),
                     web ? QString(kind == WebKind::icon ? "icon green" : "page green") : QString("capture red"));
        }
    }

    // A link in the cache is read as a missing file, even when it points at a good picture.
    void linksAreNotRead()
    {
        Fixture f;
        const QString outside = f.dir.filePath("picture.jpg");
        writeFile(outside, encoded(solid(Qt::red), "JPEG"));
        QVERIFY(QDir().mkpath(f.captures()));
        // The link points at a valid red JPEG outside the cache, yet the load must not read it.
        QVERIFY(QFile::link(outside, f.capturePath(PageKey)));
        f.reopen();
        QCOMPARE(f.load(tab("a")), QStringLiteral("none"));
        // After the failed read the capture is no longer counted for the tab.
        QVERIFY(!f.cache->hasCapture(tab("a")));
    }

    // A store that comes while a disk load of the same URL key is under way is newer than what
    // the files held: the load's result, read or failed, gives way to it.
    void storeDuringLoad_data()
    {
        QTest::addColumn<QString>("onDisk"); // "capture red", "icon red" or "damaged"
        QTest::addColumn<QString>("stored"); // "capture green" or "page blue"
        QTest::newRow("failed read, newer capture") << "damaged"
                                                    << "capture green";
        QTest::newRow("failed read, newer page image") << "damaged"
                                                       << "page blue";
        QTest::newRow("older capture read, newer capture") << "capture red"
                                                           << "capture green";
        QTest::newRow("older icon read, newer page image") << "icon red"
                                                           << "page blue";
    }

    void storeDuringLoad()
    {
        QFETCH(QString, onDisk);
        QFETCH(QString, stored);
        Fixture f;
        if (onDisk == "damaged") {
            // Both files fail to decode, so the load would report nothing.
            writeFile(f.capturePath(PageKey), "damaged");
            writeFile(f.webPath(PageKey, WebKind::icon), "damaged");
        } else if (onDisk == "capture red") {
            writeFile(f.capturePath(PageKey), encoded(solid(Qt::red), "JPEG"));
        } else {
            writeFile(f.webPath(PageKey, WebKind::icon), encoded(solid(Qt::red), "PNG"));
        }
        f.reopen();

        QStringList delivered;
        f.cache->loadDiskPreview(tab("a"), [&](const BrowserTabPreview& p) { delivered.append(describe(p)); });
        // The files are read; their result has not reached the main thread yet.
        QCOMPARE(f.cache->diskQueue().runAll(), 1);
        if (stored == "capture green")
            f.cache->storeCapture(solid(Qt::green), tab("b"));
        else
            f.cache->storeWebPreview(solid(Qt::blue), WebKind::pageImage, PageKey);
        f.drain();

        // The load's completion never runs, whether the read succeeded or failed.
        QCOMPARE(delivered, QStringList{});
        // Tab "c" here is the other bundle's tab, with a different URL key from the one stored.
        QCOMPARE(describe(f.cache->memoryPreview(tab("c"))), stored);
        const QString h = BrowserTabPreviewCache::hash(PageKey);
        if (stored == "capture green")
            QVERIFY(f.cache->isCaptureIndexed(h));
        else
            QCOMPARE(f.cache->indexedWebKind(h), std::optional<WebKind>(WebKind::pageImage));
        // What the store wrote is what the next run reads.
        f.reopen();
        // After reopening, the disk holds what the store wrote, not the older or damaged file.
        QCOMPARE(f.load(tab("c")), stored);
    }

    // Publishing shows what memory holds and asks the disk for the rest.
    void storePublishing()
    {
        QTemporaryDir dir;
        test::BrowserScriptingFixture scene;
        UserDefaults defaults;
        // The app catalogue gets its own manual queue so its work runs only when the test asks.
        WorkQueue catalogQueue{QStringLiteral("Quillora.AppStore"), 1, scene.scheduler, WorkQueue::Mode::Manual};
        AppStore appStore{defaults, scene.desktop.platform(), catalogQueue};
        BrowserTabStore::Services services{scene.desktop.platform(), scene.scheduler, scene.scheduler, scene.queue,
                                           WorkQueue::Mode::Manual};
        // Points the store's preview cache at the temporary folder, so the planted capture below
        // is found.
        services.previewDirectory = dir.path();

        sim::SimBrowser& safari = scene.launch(SupportedBrowser{Safari, BrowserScriptingFamily::safari});
        sim::SimBrowser::Window window;
        window.bounds = QRect(100, 80, 900, 700);
        for (const char* name : {"one", "two"}) {
            sim::SimBrowser::Tab t;
            t.name = QString::fromLatin1(name);
            t.url = QStringLiteral("https://example.com/") + QString::fromLatin1(name);
            window.tabs.append(t);
        }
        scene.desktop.openBrowserWindow(safari, window);
        const QString twoKey = Safari + "|https://example.com/two";
        // A blue capture for tab "two" is planted on disk before the store starts, so its picture
        // can come only from a disk load.
        writeFile(dir.path() + "/captures/" + BrowserTabPreviewCache::hash(twoKey) + ".jpg",
                  encoded(solid(Qt::blue), "JPEG"));

        auto store = std::make_unique<BrowserTabStore>(
            appStore, [] { return false; }, [] { return false; }, [] { return false; }, services);
        BrowserTab one = tab("?", Safari, "https://example.com/one");
        // Tab "one" is stored in memory with a placeholder id; the capture is found through the
        // URL key once the real tab is listed.
        store->previewCache().storeCapture(solid(Qt::red), one);
        store->prepare();
        auto settle = [&] {
            // Runs the scene queue, the disk queue and the scheduler until one pass does no work,
            // like Fixture::drain with one more queue.
            while (scene.queue.runAll() + store->previewCache().diskQueue().runAll() + scene.scheduler.runPending()
                   > 0) { }
        };
        settle();

        QHash<QString, QString> published;
        for (const BrowserTab& t : store->tabs())
            published.insert(t.title, describe(store->previews().value(t.id)));
        // Tab "one" is published with the picture already in memory.
        QCOMPARE(published.value("one"), QStringLiteral("capture red"));
        // The disk load ran for the tab without a picture; it now waits in memory.
        BrowserTab two;
        for (const BrowserTab& t : store->tabs())
            if (t.title == "two")
                two = t;
        // The disk load for tab "two" has run during settle and put its picture in memory.
        QCOMPARE(describe(store->previewCache().memoryPreview(two)), QStringLiteral("capture blue"));
        store->finishPresentation();
        // Settles again so any work queued by finishPresentation runs before the test ends.
        settle();
    }
};

QTEST_GUILESS_MAIN(TestBrowserTabPreviewCache)
#include "tst_browsertabpreviewcache.moc"
