/*
 * Tests KeymapWindowPreviewState, which takes a page of windows keyed by key code, computes
 * thumbnail placements on a layout work queue and captures window images on a capture work queue.
 * Results come back through a scheduler and are published as placementsChanged and imagesChanged
 * signals. Fixture builds the state on manual queues and a manual scheduler so a test can step a
 * request through its stages, and it logs each publication as text. FakeCapture stands in for the
 * capture function: it records every call and returns image objects the test created, so a test
 * can tell a fresh capture from a reused snapshot by the object it gets. The tests cover
 * publication order, snapshot reuse by age and by cache capacity, superseded and cancelled
 * requests, reuse of the cached layout, and destruction with work still pending.
 */
#include "base/ManualScheduler.h"
#include "common/KeyboardLayout.h"
#include "keymap/KeymapWindowPreviewLayout.h"
#include "keymap/KeymapWindowPreviewState.h"
#include "platform/sim/SimInputSources.h"
#include "support/KeymapBoardRegion.h"

#include <QTest>
#include <QThread>

#include <algorithm>
#include <memory>

using namespace quillora;
namespace layout = quillora::KeymapWindowPreviewLayout;
using Placements = QList<KeymapWindowPreviewPlacement>;
using Codes = QList<quint16>;
using Numbers = QList<quint32>;
using Windows = KeymapWindowPreviewState::Windows;

namespace {

// ANSI key codes: spread over the board so that their thumbnails fit at full size.
constexpr quint16 keyA = 0;
constexpr quint16 keyT = 17;
constexpr quint16 key1 = 18;
constexpr quint16 keyN = 45;

// Builds a KeyboardLayout with modern legends from a fresh set of simulated input sources on each
// call.
KeyboardLayout layoutOf(KeyboardPhysicalLayout physical)
{
    sim::SimInputSources sources;
    return KeyboardLayout(physical, KeyboardLegendStyle::modern, sources);
}

const KeyboardLayout& ansi()
{
    // A function-local static is built once on first use, so every test sees the same key frames,
    // and exact comparisons against layout::keyFrames(ansi()) can hold.
    static const KeyboardLayout keyboard = layoutOf(KeyboardPhysicalLayout::ansi);
    return keyboard;
}

const KeyboardLayout& iso()
{
    static const KeyboardLayout keyboard = layoutOf(KeyboardPhysicalLayout::iso);
    return keyboard;
}

// Order-independent equality of two frame maps: sizes must match, and every key of a must be in b
// with an exactlyEqual frame. Two empty maps count as equal.
bool sameFrames(const layout::KeyFrames& a, const layout::KeyFrames& b)
{
    if (a.size() != b.size())
        return false;
    for (auto it = a.cbegin(); it != a.cend(); ++it)
        if (!b.contains(it.key()) || !exactlyEqual(it.value(), b.value(it.key())))
            return false;
    return true;
}

// A page of windows: key code → window number (none: a window the window server never paired).
Windows page(std::initializer_list<std::pair<quint16, std::optional<quint32>>> entries)
{
    // Each window gets the id and title "window-<key>", so key 17 gives "window-17". A nullopt
    // number stands for a window with no windowID, which is never captured.
    Windows windows;
    for (const auto& [key, number] : entries) {
        KeymapWindow window;
        window.id = QStringLiteral("window-%1").arg(key);
        window.title = window.id;
        window.windowID = number;
        windows.insert(key, window);
    }
    return windows;
}

// The layout the state should come to for `windows`.
Placements expectedLayout(const Windows& windows, const KeyboardLayout& keyboard, const QRectF& bounds)
{
    // Sorted ascending because the layout depends on key order; the state is expected to lay out
    // its page in this same order.
    Codes keys = windows.keys();
    std::sort(keys.begin(), keys.end());
    return layout::placements(keys, layout::keyFrames(keyboard), bounds, layout::previewSize(), layout::previewGap);
}

// Window captures whose images the test names and controls: a capture hands back the very
// image object last made for the window, so a test decides when a capture brings a new image.
struct FakeCapture {
    // Current image per window number; replaced by make, so a window returns only its latest
    // image.
    QHash<quint32, QImage> images;
    // Window numbers whose capture returns nullopt even when an image exists.
    QSet<quint32> failing;
    // Window numbers in the order the state asked for them; tests clear this to count one
    // request's captures.
    Numbers calls;
    QList<QSizeF> sizes;
    // Object name of the thread each capture ran on, checked in the Threads-mode test.
    QStringList threads;
    // Runs inside a capture, as if the main thread acted while the capture was under way.
    std::function<void(quint32)> during;
    // Test-chosen name per QImage cacheKey, so a returned image can be identified as a particular
    // object.
    QHash<qint64, QString> names;

    void make(quint32 windowID, const QString& name)
    {
        // Every image has the same content, so only its cacheKey tells one make call from another.
        QImage image(8, 4, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::darkCyan);
        names.insert(image.cacheKey(), name);
        images.insert(windowID, image);
    }

    // An image never made here reads as "?".
    QString nameOf(const QImage& image) const { return names.value(image.cacheKey(), QStringLiteral("?")); }

    // The call is recorded before `during` runs and before the result is chosen, so a cancel
    // issued from `during` still finds the capture counted. Without a made image, or for a failing
    // window, this returns nullopt.
    std::optional<QImage> operator()(quint32 windowID, const QSizeF& size)
    {
        calls << windowID;
        sizes << size;
        threads << QThread::currentThread()->objectName();
        if (during)
            during(windowID);
        if (failing.contains(windowID) || !images.contains(windowID))
            return std::nullopt;
        return images.value(windowID);
    }
};

// Where a request is on its way, in order.
enum class Stage { StartPending, LayoutQueued, LayoutOnItsWayBack, CapturesQueued, ImagesOnTheirWayBack };

// A state on manual queues and a manual scheduler, with a log of every publication.
struct Fixture {
    // snapshotReuse expects a snapshot 1.9 s old to be reused and one 2.0 s old to be captured
    // again, which matches the 2.0 passed here. The lambda reaches `capture` through this: members
    // are built in declaration order, so capture already exists.
    explicit Fixture(WorkQueue::Mode mode = WorkQueue::Mode::Manual)
        : state(std::make_unique<KeymapWindowPreviewState>(
            2.0, [this](quint32 id, const QSizeF& size) { return capture(id, size); }, scheduler, scheduler, mode))
    {
        // Logs the placed key codes in the state's own order, for example "placements [0 17 45]".
        QObject::connect(state.get(), &KeymapWindowPreviewState::placementsChanged, [this] {
            QStringList keys;
            for (const auto& p : state->placements())
                keys << QString::number(p.keyCode);
            log << QStringLiteral("placements [%1]").arg(keys.join(QLatin1Char(' ')));
        });
        QObject::connect(state.get(), &KeymapWindowPreviewState::imagesChanged,
                         [this] { log << QStringLiteral("images {%1}").arg(describeImages()); });
    }

    // Images as "number:name" pairs sorted by window number, so the text does not depend on how
    // images() orders its keys; window 7 holding image "7a" gives "7:7a".
    QString describeImages() const
    {
        Numbers numbers = state->images().keys();
        std::sort(numbers.begin(), numbers.end());
        QStringList parts;
        for (quint32 n : numbers)
            parts << QStringLiteral("%1:%2").arg(n).arg(capture.nameOf(state->images().value(n)));
        return parts.join(QLatin1Char(' '));
    }

    // A request for `windows` with no delay, as the Keymap model makes it.
    void start(const Windows& windows, const KeyboardLayout& keyboard = ansi()) { state->start(windows, keyboard, 0); }

    // Runs the main queue and both work queues until nothing is left.
    void settle()
    {
        // Repeats whole rounds until one runs nothing. A finished layout posts back to the
        // scheduler, which queues captures, which post back again, so a single round would stop
        // partway through.
        for (;;) {
            int ran = scheduler.runPending();
            ran += state->layoutQueue().runAll();
            ran += state->captureQueue().runAll();
            if (ran == 0)
                return;
        }
    }

    // Takes a fresh request step by step to `stage`.
    void runUntil(Stage stage)
    {
        // The checks are cumulative in Stage order. StartPending runs nothing, because start only
        // queues work; each later stage adds the next hop: scheduler, layout queue, scheduler,
        // capture queue.
        if (stage >= Stage::LayoutQueued)
            scheduler.runPending();
        if (stage >= Stage::LayoutOnItsWayBack)
            state->layoutQueue().runAll();
        if (stage >= Stage::CapturesQueued)
            scheduler.runPending();
        if (stage >= Stage::ImagesOnTheirWayBack)
            state->captureQueue().runAll();
    }

    // Every window of `windows` captures to an image named after it with `suffix`.
    void images(const Windows& windows, const QString& suffix)
    {
        // Windows without a number are skipped. Window 7 with suffix "a" gets an image named "7a".
        for (const auto& window : windows)
            if (window.windowID)
                capture.make(*window.windowID, QStringLiteral("%1%2").arg(*window.windowID).arg(suffix));
    }

    Numbers shownNumbers() const
    {
        Numbers numbers = state->images().keys();
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    }

    // Declared before state so that state, declared last, is destroyed first, while the scheduler
    // and capture it calls into still exist.
    ManualScheduler scheduler;
    FakeCapture capture;
    QStringList log;
    std::unique_ptr<KeymapWindowPreviewState> state;
};

} // namespace

class TestKeymapWindowPreviewState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void emptyPageAndCancelOnlyClear()
    {
        Fixture f;
        // Nothing shown yet: neither an empty page nor a cancel publishes anything.
        f.state->start({}, ansi(), 0);
        f.state->cancel();
        QVERIFY(f.log.isEmpty());
        // Each start and each cancel adds one to the generation: from 0, start makes 1 and cancel
        // makes 2. The three calls below bring it to 5.
        QCOMPARE(f.state->generation(), quint64(2));

        const Windows windows = page({{keyA, 7}});
        f.images(windows, QStringLiteral("a"));
        f.start(windows);
        f.settle();
        QCOMPARE(f.shownNumbers(), Numbers({7}));

        f.log.clear();
        // With something shown, an empty page clears placements and images at once and queues
        // nothing on any queue.
        f.state->start({}, ansi(), 0);
        QCOMPARE(f.log, QStringList({QStringLiteral("placements []"), QStringLiteral("images {}")}));
        QCOMPARE(f.scheduler.pendingCount(), 0);
        QCOMPARE(f.state->layoutQueue().pendingCount(), 0);
        QCOMPARE(f.state->captureQueue().pendingCount(), 0);

        f.log.clear();
        f.state->cancel();
        f.settle();
        QVERIFY(f.log.isEmpty());
        QCOMPARE(f.state->generation(), quint64(5));
    }

    void publicationOrderOfOneRequest()
    {
        Fixture f;
        // Window numbers in another order than their keys: images follow the placements.
        const Windows windows = page({{keyA, 30}, {keyT, 10}, {keyN, 20}});
        f.images(windows, QStringLiteral("a"));
        f.start(windows);
        f.settle();
        const Placements first = f.state->placements();
        QCOMPARE(first, expectedLayout(windows, ansi(), KeymapWindowPreviewState::wholeBoard));
        QCOMPARE(first.size(), 3);

        // 2.5 s is past the 2.0 s limit, so every snapshot is stale and is captured again; the new
        // images are made as "b" objects.
        f.scheduler.advance(2.5);
        f.images(windows, QStringLiteral("b"));
        f.log.clear();
        f.start(windows);
        // At once: a clear, then the cached layout, then the cached "a" snapshots, all before any
        // queue runs.
        const QStringList shownAtOnce = {
            QStringLiteral("placements []"),
            QStringLiteral("images {}"),
            QStringLiteral("placements [0 17 45]"),
            QStringLiteral("images {10:10a 20:20a 30:30a}"),
        };
        QCOMPARE(f.log, shownAtOnce);
        QCOMPARE(f.state->placements(), first);

        f.settle();
        // The fresh layout is published again, then each image is replaced one by one in placement
        // order. Key 0 is window 30, key 17 is window 10 and key 45 is window 20, so 30b comes
        // first.
        QCOMPARE(f.log,
                 shownAtOnce
                     + QStringList({
                         QStringLiteral("placements [0 17 45]"),
                         QStringLiteral("images {10:10a 20:20a 30:30b}"),
                         QStringLiteral("images {10:10b 20:20a 30:30b}"),
                         QStringLiteral("images {10:10b 20:20b 30:30b}"),
                     }));
        QCOMPARE(f.state->placements(), first);
        // Each capture asks for at most a full-size thumbnail, to the last bit.
        QCOMPARE(f.capture.sizes.size(), 6);
        // Plain == here demands the exact bits; QCOMPARE would compare the doubles fuzzily.
        for (const QSizeF& size : std::as_const(f.capture.sizes))
            QVERIFY(size.width() == 505.99999999999994 && size.height() == 284.62499999999994);
    }

    void snapshotReuse_data()
    {
        QTest::addColumn<double>("age");
        QTest::addColumn<bool>("captureFails");
        QTest::addColumn<bool>("sameImageBack");
        QTest::addColumn<int>("captures");
        QTest::addColumn<QString>("shownAfter");

        QTest::newRow("1.9 s old: used again") << 1.9 << false << false << 0 << "old";
        QTest::newRow("exactly 2.0 s old: captured again") << 2.0 << false << false << 1 << "new";
        QTest::newRow("an hour old, capture fails: the old one stays") << 3600.0 << true << false << 1 << "old";
        // No new image is made, so the capture returns the same object with the same cacheKey;
        // nothing is published, and "old" stays.
        QTest::newRow("captured again as the very same image") << 2.5 << false << true << 1 << "old";
    }

    void snapshotReuse()
    {
        QFETCH(double, age);
        QFETCH(bool, captureFails);
        QFETCH(bool, sameImageBack);
        QFETCH(int, captures);
        QFETCH(QString, shownAfter);

        Fixture f;
        const Windows windows = page({{keyA, 7}});
        f.capture.make(7, QStringLiteral("old"));
        f.start(windows);
        f.settle();
        // Counts only the second request's captures.
        f.capture.calls.clear();

        f.scheduler.advance(age);
        if (!sameImageBack)
            f.capture.make(7, QStringLiteral("new"));
        if (captureFails)
            f.capture.failing.insert(7);
        f.start(windows);
        // A cached image is shown at once, whatever its age.
        QCOMPARE(f.describeImages(), QStringLiteral("7:old"));
        f.log.clear();
        f.settle();
        QCOMPARE(f.capture.calls.size(), captures);
        QCOMPARE(f.describeImages(), QStringLiteral("7:") + shownAfter);
        // Only a new image object is published; the one shown at once is not shown again.
        QCOMPARE(f.log.filter(QStringLiteral("images")).size(), shownAfter == QStringLiteral("new") ? 1 : 0);

        // What the cache kept is what the next request shows at once.
        f.state->cancel();
        // Started after the cancel, so the images come straight from the cache.
        f.start(windows);
        QCOMPARE(f.describeImages(), QStringLiteral("7:") + shownAfter);
    }

    void eachWindowNumberCapturedOnce()
    {
        Fixture f;
        // Two keys stand for one window, and one window was never paired with a window number.
        const Windows windows = page({{keyA, 7}, {keyN, 7}, {keyT, std::nullopt}});
        f.images(windows, QStringLiteral("a"));
        f.start(windows);
        f.settle();
        QCOMPARE(f.state->placements().size(), 3);
        // Window 7 is captured once for its two keys, and the window with no number is never
        // captured; all three keys are still placed.
        QCOMPARE(f.capture.calls, Numbers({7}));
        QCOMPARE(f.shownNumbers(), Numbers({7}));
        QCOMPARE(f.log.filter(QStringLiteral("images")), QStringList({QStringLiteral("images {7:7a}")}));
    }

    void cacheKeepsAtMost48SnapshotsAcrossPages()
    {
        Fixture f;
        // Seven keys spread by the key choice, so every page fits and each page places all seven.
        const Codes keys = layout::keyCodes(7, KeyboardLayout::preferredBindingKeyCodes(), layout::keyFrames(ansi()));
        QCOMPARE(keys.size(), 7);
        const quint16 lowestKey = *std::min_element(keys.begin(), keys.end());
        // Seven pages of seven windows: 49 snapshots, one more than the cache keeps.
        QList<Windows> pages;
        for (int p = 0; p < 7; ++p) {
            Windows windows;
            for (int i = 0; i < keys.size(); ++i)
                windows.insert(keys[i], page({{keys[i], quint32(100 + 10 * p + i)}}).value(keys[i]));
            pages << windows;
            f.images(windows, QStringLiteral("a"));
            f.start(windows);
            f.settle();
            QCOMPARE(f.state->images().size(), 7);
            // Cancelling between pages makes the next start begin from nothing shown.
            f.state->cancel();
        }
        // One capture per window, since no number repeats across pages.
        QCOMPARE(f.capture.calls.size(), 49);

        // Back on the first page every image shows at once, but for the first captured (the
        // window of the lowest key, first in placement order), which made room for the last.
        f.capture.calls.clear();
        f.start(pages[0]);
        QCOMPARE(f.state->images().size(), 6);
        const quint32 evicted = *pages[0].value(lowestKey).windowID;
        QVERIFY(!f.state->images().contains(evicted));
        f.settle();
        QCOMPARE(f.capture.calls, Numbers({evicted}));
        QCOMPARE(f.state->images().size(), 7);

        // The last page lost nothing to eviction: all seven of its images show at once.
        f.start(pages[6]);
        QCOMPARE(f.state->images().size(), 7);
    }

    void supersededRequestsNeverPublish_data()
    {
        QTest::addColumn<int>("stage");
        QTest::addColumn<Numbers>("captures");

        // The second page is captured in placement order: key 18 (window 4) before key 45 (window
        // 3).
        QTest::newRow("before the first request's turn") << int(Stage::StartPending) << Numbers({4, 3});
        QTest::newRow("with the first layout queued") << int(Stage::LayoutQueued) << Numbers({4, 3});
        QTest::newRow("with the first layout on its way back") << int(Stage::LayoutOnItsWayBack) << Numbers({4, 3});
        QTest::newRow("with the first captures queued") << int(Stage::CapturesQueued) << Numbers({4, 3});
        // Captures that ran still fill the cache, but their images are dropped.
        QTest::newRow("with the first images on their way back")
            << int(Stage::ImagesOnTheirWayBack) << Numbers({1, 2, 4, 3});
    }

    void supersededRequestsNeverPublish()
    {
        QFETCH(int, stage);
        QFETCH(Numbers, captures);

        Fixture f;
        const Windows first = page({{keyA, 1}, {keyT, 2}});
        const Windows second = page({{key1, 4}, {keyN, 3}});
        f.images(first, QStringLiteral("a"));
        f.images(second, QStringLiteral("a"));
        f.start(first);
        f.runUntil(Stage(stage));

        // start(second) supersedes the first request wherever it stands; the log is cleared
        // afterwards, so any clearing that start publishes is left out.
        f.start(second);
        f.log.clear();
        f.settle();
        QCOMPARE(f.log,
                 QStringList({
                     QStringLiteral("placements [18 45]"),
                     QStringLiteral("images {4:4a}"),
                     QStringLiteral("images {3:3a 4:4a}"),
                 }));
        QCOMPARE(f.capture.calls, captures);
    }

    void cancelKeepsCapturedSnapshots_data()
    {
        QTest::addColumn<bool>("duringCapture");
        QTest::addColumn<Numbers>("shownAtNextStart");
        QTest::addColumn<Numbers>("capturedNext");

        // The cancel stops the operation at its next check, after the capture under way was kept.
        QTest::newRow("cancel while the first capture is under way") << true << Numbers({1}) << Numbers({2});
        // The first request's captures have all run, so both snapshots are cached and nothing is
        // captured again.
        QTest::newRow("cancel with the images on their way back") << false << Numbers({1, 2}) << Numbers();
    }

    void cancelKeepsCapturedSnapshots()
    {
        QFETCH(bool, duringCapture);
        QFETCH(Numbers, shownAtNextStart);
        QFETCH(Numbers, capturedNext);

        Fixture f;
        const Windows windows = page({{keyA, 1}, {keyT, 2}});
        f.images(windows, QStringLiteral("a"));
        f.start(windows);
        f.runUntil(Stage::CapturesQueued); // placements published
        if (duringCapture)
            f.capture.during = [&](quint32) { f.state->cancel(); };
        f.state->captureQueue().runAll();
        if (!duringCapture)
            f.state->cancel();
        f.capture.during = nullptr;
        f.settle();
        // A cancelled request never publishes images, including ones already captured.
        QVERIFY(f.log.filter(QStringLiteral("images")).isEmpty());
        QVERIFY(f.state->placements().isEmpty());

        f.capture.calls.clear();
        // Cached snapshots are shown at once at the next start; only the missing ones are captured
        // afterwards.
        f.start(windows);
        QCOMPARE(f.shownNumbers(), shownAtNextStart);
        f.settle();
        QCOMPARE(f.capture.calls, capturedNext);
        QCOMPARE(f.shownNumbers(), Numbers({1, 2}));
    }

    void cachedLayout_data()
    {
        QTest::addColumn<QRectF>("firstBounds");
        QTest::addColumn<QRectF>("secondBounds");
        QTest::addColumn<bool>("secondOnIso");
        QTest::addColumn<Codes>("secondKeys");
        QTest::addColumn<bool>("reused");

        const QRectF board = KeymapWindowPreviewState::wholeBoard;
        const QRectF panel = test::keymapPanelBoardRegion(1920, 1080);
        // Too small for any thumbnail: the layout places nothing.
        const QRectF tiny(0, 0, 100, 100);
        QTest::newRow("unchanged") << board << board << false << Codes({keyA, keyT}) << true;
        QTest::newRow("another page: only its known keys at once")
            << board << board << false << Codes({keyA, keyN}) << true;
        // The tiny region places nothing, yet the empty result is still cached and reused.
        QTest::newRow("an empty layout is reused as it is") << tiny << tiny << false << Codes({keyA, keyT}) << true;
        QTest::newRow("board region changed") << board << panel << false << Codes({keyA, keyT}) << false;
        // ISO key frames differ from ANSI ones, so the cached layout no longer applies.
        QTest::newRow("other key frames") << board << board << true << Codes({keyA, keyT}) << false;
    }

    void cachedLayout()
    {
        QFETCH(QRectF, firstBounds);
        QFETCH(QRectF, secondBounds);
        QFETCH(bool, secondOnIso);
        QFETCH(Codes, secondKeys);
        QFETCH(bool, reused);

        Fixture f;
        const Windows firstPage = page({{keyA, 1}, {keyT, 2}});
        f.images(firstPage, QStringLiteral("a"));
        f.state->setBoardBounds(firstBounds);
        f.start(firstPage);
        f.settle();
        const Placements first = expectedLayout(firstPage, ansi(), firstBounds);
        QCOMPARE(f.state->placements(), first);
        QVERIFY(f.state->cachedPlacementBounds() && exactlyEqual(*f.state->cachedPlacementBounds(), firstBounds));
        QVERIFY(sameFrames(f.state->cachedKeyFrames(), layout::keyFrames(ansi())));
        QCOMPARE(f.state->cachedPlacements().size(), first.size());
        for (const auto& p : first)
            QCOMPARE(f.state->cachedPlacements().value(p.keyCode), p);

        Windows secondPage;
        // Window numbers are key + 100, for example 100 for key A.
        for (quint16 key : secondKeys)
            secondPage.insert(key, page({{key, quint32(key + 100)}}).value(key));
        const KeyboardLayout& keyboard = secondOnIso ? iso() : ansi();
        f.state->setBoardBounds(secondBounds);
        f.log.clear();
        f.state->start(secondPage, keyboard, 0);

        // Expected at once: a clear only if the first layout showed something, then, when reused,
        // the cached placements of the second page's keys in the first layout's order.
        QStringList atOnce;
        if (!first.isEmpty())
            atOnce << QStringLiteral("placements []");
        Placements known;
        if (reused) {
            QStringList keys;
            for (const auto& p : first)
                if (secondKeys.contains(p.keyCode)) {
                    known << p;
                    keys << QString::number(p.keyCode);
                }
            atOnce << QStringLiteral("placements [%1]").arg(keys.join(QLatin1Char(' ')));
        }
        QCOMPARE(f.log.filter(QStringLiteral("placements")), atOnce);
        QCOMPARE(f.state->placements(), known);

        // The new layout replaces the cached one.
        f.settle();
        const Placements second = expectedLayout(secondPage, keyboard, secondBounds);
        QCOMPARE(f.state->placements(), second);
        QVERIFY(exactlyEqual(*f.state->cachedPlacementBounds(), secondBounds));
        QVERIFY(sameFrames(f.state->cachedKeyFrames(), layout::keyFrames(keyboard)));
        QCOMPARE(f.state->cachedPlacements().size(), second.size());
        for (const auto& p : second)
            QCOMPARE(f.state->cachedPlacements().value(p.keyCode), p);
    }

    void destructionDropsPendingWork_data()
    {
        QTest::addColumn<int>("stage");
        QTest::newRow("start pending") << int(Stage::StartPending);
        QTest::newRow("layout on its way back") << int(Stage::LayoutOnItsWayBack);
        QTest::newRow("images on their way back") << int(Stage::ImagesOnTheirWayBack);
    }

    void destructionDropsPendingWork()
    {
        QFETCH(int, stage);
        Fixture f;
        const Windows windows = page({{keyA, 1}, {keyT, 2}});
        f.images(windows, QStringLiteral("a"));
        f.start(windows);
        f.runUntil(Stage(stage));
        const int capturesBefore = f.capture.calls.size();

        // Destroys the state while its requests are still queued or posted back.
        f.state.reset();
        // What was on its way back to the state finds it gone and does nothing.
        f.scheduler.runPending();
        // Running what was posted back queues nothing new.
        QCOMPARE(f.scheduler.pendingCount(), 0);
        // No capture ran after the state was destroyed.
        QCOMPARE(f.capture.calls.size(), capturesBefore);
    }

    void capturesRunOnTheirOwnQueue()
    {
        // Threads mode runs the work queues on real threads, so the test waits for each queue and
        // then runs the scheduler to deliver its results.
        Fixture f(WorkQueue::Mode::Threads);
        QCOMPARE(f.state->layoutQueue().label(), QStringLiteral("Quillora.Keymap.WindowPreviewLayout"));
        QCOMPARE(f.state->captureQueue().label(), QStringLiteral("Quillora.Keymap.WindowPreviews"));
        QCOMPARE(f.state->layoutQueue().width(), 1);
        QCOMPARE(f.state->captureQueue().width(), 1);

        const Windows windows = page({{keyA, 1}, {keyT, 2}});
        f.images(windows, QStringLiteral("a"));
        f.start(windows);
        // Hands the start to the layout queue; the second runPending publishes the placements and
        // queues the captures, and the third delivers the images.
        f.scheduler.runPending();
        f.state->layoutQueue().waitForIdle();
        f.scheduler.runPending();
        QCOMPARE(f.state->placements().size(), 2);
        f.state->captureQueue().waitForIdle();
        f.scheduler.runPending();
        QCOMPARE(f.shownNumbers(), Numbers({1, 2}));
        // Both captures ran on the capture queue's thread, whose object name is the queue's label.
        QCOMPARE(f.capture.threads, QStringList(2, QStringLiteral("Quillora.Keymap.WindowPreviews")));
    }
};

QTEST_GUILESS_MAIN(TestKeymapWindowPreviewState)
#include "tst_keymapwindowpreviewstate.moc"
