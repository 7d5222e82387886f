#include "app/Program.h"
#include "base/QtScheduler.h"
#include "common/AppLocalization.h"
#include "common/OnboardingProgress.h"
#include "common/SetupPermissionMonitor.h"
#include "input/SettingsStore.h"
#include "platform/ClipSurface.h"
#include "platform/native/NativeVideoPlayback.h"
#include "platform/sim/SimDesktop.h"
#include "setup/OnboardingVideoView.h"
#include "setup/OnboardingView.h"
#include "setup/OnboardingWindowController.h"
#include "shell/AppState.h"
#include "shell/QuilloraApp.h"
#include "support/NoPermissionGuide.h"
#include "support/SimFixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <vector>

using namespace quillora;

namespace {

/// Bound on waiting for the media framework: its first start on a fresh machine builds its
/// plugin registry, and a loaded machine decodes slowly. Usually a fraction of a second.
constexpr int kMediaTimeoutMs = 60000;

const QRegularExpression kFailureMessage(QStringLiteral("Clips cannot play here"));

platform::ClipSurface& surfaceOf(platform::VideoPlayer& player)
{
    return *static_cast<platform::ClipSurface*>(player.surface());
}

/// Mean difference of the colour channels of two pictures scaled to one small size, 0 to 255.
double difference(const QImage& a, const QImage& b)
{
    const QSize size(58, 34);
    const QImage x = a.scaled(size).convertToFormat(QImage::Format_RGB32);
    const QImage y = b.scaled(size).convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < size.height(); ++row)
        for (int column = 0; column < size.width(); ++column) {
            const QRgb p = x.pixel(column, row);
            const QRgb q = y.pixel(column, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * size.width() * size.height());
}

/// Whether the clips play here; where they cannot, the one warning that says so is expected.
bool clipsPlayHere()
{
    const bool decodes = native::NativeVideoPlayback::decodesClips();
    if (!decodes)
        QTest::ignoreMessage(QtWarningMsg, kFailureMessage);
    return decodes;
}

native::NativeVideoPlayer* clipPlayer(const OnboardingView& view)
{
    OnboardingVideoView* video = view.videoView();
    return video ? static_cast<native::NativeVideoPlayer*>(video->player()) : nullptr;
}

/// Waits until the clip of the page shown has shown `frames` more frames, or cannot play.
bool clipAdvances(const OnboardingView& view, int frames)
{
    native::NativeVideoPlayer* player = clipPlayer(view);
    if (!player)
        return false;
    const int until = player->framesShown() + frames;
    return QTest::qWaitFor([&] { return player->framesShown() >= until || player->hasFailed(); }, kMediaTimeoutMs)
           && player->framesShown() >= until;
}

/// The tour window on a simulated desktop, its clips played by the machine's own media framework.
struct Tour {
    Tour()
    {
        sim.platform().videoPlayback = &playback;
        settings = std::make_unique<SettingsStore>(sim.defaults);
        SetupPermissionMonitorOptions options;
        options.probeQueueMode = WorkQueue::Mode::Manual;
        options.performRequest = [](SetupPermissionKind) {};
        monitor = std::make_unique<SetupPermissionMonitor>(sim.platform(), sim.scheduler, guide, options);
        controller = std::make_unique<OnboardingWindowController>(*settings, *monitor, *sim.platform().application,
                                                                  sim.scheduler, sim.scheduler, [] {});
        controller->show();
    }

    OnboardingView& view() const { return controller->view(); }

    /// The `change`th page change (from 0) of a walk forward from the welcome page through the
    /// three clip pages and back, again and again, with Continue and Back as a user pages.
    void page(int change) const
    {
        const bool forward = change % 6 < 3;
        (forward ? view().primaryButton() : view().backButton())->click();
    }
    /// The page the walk is on after `changes` changes.
    static OnboardingStep pageAfter(int changes)
    {
        static const OnboardingStep walk[] = {OnboardingStep::welcome,  OnboardingStep::keymap,
                                              OnboardingStep::windows,  OnboardingStep::launcher,
                                              OnboardingStep::windows,  OnboardingStep::keymap};
        return walk[changes % 6];
    }

    native::NativeVideoPlayback playback;
    test::SimFixture sim;
    NoPermissionGuide guide;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<SetupPermissionMonitor> monitor;
    std::unique_ptr<OnboardingWindowController> controller;
};

} // namespace

/// The tour's clips on the machine's own media framework. Where it decodes the clips, a clip plays
/// while its page is on screen; everywhere, a clip that cannot play leaves its still in place.
class TestTourClips : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        AppLocalization::setShared(nullptr); // the program's own bundle, with the clips
    }

    void clipPlaysWhileItsPageIsOnScreen()
    {
        native::NativeVideoPlayback playback;
        const bool decodes = clipsPlayHere();
        QWidget window;
        window.resize(OnboardingVideoView::frameSize);
        auto* view = new OnboardingVideoView(playback, QStringLiteral("OnboardingLauncher"), false, &window);
        const QImage still(OnboardingVideoView::stillPath(QStringLiteral("OnboardingLauncher")));
        QVERIFY(!still.isNull());
        QVERIFY(view->hasClip());
        QVERIFY(!view->player()); // none before the view is on screen

        window.show();
        QVERIFY(view->player());
        auto& player = static_cast<native::NativeVideoPlayer&>(*view->player());
        QCOMPARE(surfaceOf(player).picture(), still);
        QVERIFY(player.isPlaying() || player.hasFailed());
        if (!decodes) {
            // No back end for the clips here: the still stays, and the tour goes on.
            QTRY_VERIFY_WITH_TIMEOUT(player.hasFailed(), kMediaTimeoutMs);
            QCOMPARE(surfaceOf(player).picture(), still);
            QVERIFY(playback.hasReportedFailure());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(player.framesShown() > 0 || player.hasFailed(), kMediaTimeoutMs);
        QVERIFY2(player.framesShown() > 0, "the clip decodes here but no frame reached the page");
        // The page shows a decoded frame: the clip's own picture, close to its still.
        const QImage frame = surfaceOf(player).picture();
        QCOMPARE(frame.size(), OnboardingVideoView::frameSize);
        QVERIFY2(difference(frame, still) < 12, qPrintable(QString::number(difference(frame, still))));
        QVERIFY(player.isPlaying() || player.hasFailed());

        // Hidden, the view lets its player go, and the playback stops and destroys it.
        window.hide();
        QVERIFY(!view->player());
        QTRY_COMPARE_WITH_TIMEOUT(playback.retiredPlayers(), 0, kMediaTimeoutMs);
    }

    void clipThatCannotPlayKeepsItsStillAndIsReportedOnce()
    {
        QTemporaryDir dir;
        const QString broken = QDir(dir.path()).filePath(QStringLiteral("broken.mp4"));
        {
            QFile file(broken);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(4096, 'x'));
        }
        QImage still(OnboardingVideoView::frameSize, QImage::Format_RGB32);
        still.fill(QColor(40, 90, 160));

        native::NativeVideoPlayback playback;
        QTest::ignoreMessage(QtWarningMsg, kFailureMessage);
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (attempt == 1)
                QTest::failOnWarning(kFailureMessage); // said once, not once per clip
            std::unique_ptr<platform::VideoPlayer> made = playback.makePlayer();
            auto& player = static_cast<native::NativeVideoPlayer&>(*made);
            QWidget* surface = player.surface();
            surface->resize(OnboardingVideoView::frameSize);
            player.setStill(still);
            QVERIFY(player.open(broken));
            player.setMuted(true);
            player.setLoopsForever(true);
            player.play();
            QTRY_VERIFY_WITH_TIMEOUT(player.hasFailed(), kMediaTimeoutMs);
            // Started again after its error (a decoder that gave up once may play the next
            // time), then given up on; without a back end there is nothing to start again.
            QCOMPARE(player.attempts(), native::NativeVideoPlayback::backEnd() ? native::NativeVideoPlayer::kAttempts : 0);
            QVERIFY(!player.isPlaying());
            QCOMPARE(player.framesShown(), 0);
            QCOMPARE(surfaceOf(player).picture(), still);
            player.play(); // a failed clip is not tried again
            QVERIFY(!player.isPlaying());
        }
        QVERIFY(playback.hasReportedFailure());
    }

    /// Every page change lets go of the page's player while its pipeline may be anywhere:
    /// loading, showing its first frame, playing. The back end ends the program when a player is
    /// destroyed with its pipeline running, so a player is stopped first and destroyed later.
    void pageChangesWhileClipsPlay_data()
    {
        QTest::addColumn<int>("changes");
        QTest::addColumn<int>("interval"); // milliseconds between changes; 0: at the clip's moments
        QTest::newRow("every 50 ms") << 500 << 50;
        // In turn: at once (no turn of the event loop between two changes), at the clip's first
        // frame, and with the clip well under way.
        QTest::newRow("at the clip's moments") << 20 << 0;
    }

    void pageChangesWhileClipsPlay()
    {
        QFETCH(int, changes);
        QFETCH(int, interval);
        if (!native::NativeVideoPlayback::decodesClips())
            QSKIP("no media back end decodes the clips here");
        Tour tour;
        // Paging never has more media players running down than the playback allows: a page's
        // clip waits for room instead.
        int mostRetiring = 0;
        if (interval > 0) {
            int made = 0;
            QTimer pace;
            pace.setInterval(interval);
            connect(&pace, &QTimer::timeout, &pace, [&] {
                tour.page(made);
                mostRetiring = std::max(mostRetiring, tour.playback.retiredPlayers());
                if (++made == changes)
                    pace.stop();
            });
            pace.start();
            // Each change builds a pipeline and lets one go on the main thread: a loaded machine
            // falls behind the pace.
            QTRY_VERIFY_WITH_TIMEOUT(!pace.isActive(), 4 * changes * interval + kMediaTimeoutMs);
        } else {
            for (int change = 0; change < changes; ++change) {
                tour.page(change);
                if (clipPlayer(tour.view()) && change % 3 > 0)
                    clipAdvances(tour.view(), change % 3 == 1 ? 1 : 5);
            }
        }
        QCOMPARE(toString(tour.view().step()), toString(Tour::pageAfter(changes)));
        QVERIFY2(mostRetiring <= native::NativeVideoPlayback::kMostRetiring, qPrintable(QString::number(mostRetiring)));
        // The clip of the page arrived at plays, and every player let go of is gone.
        QVERIFY(clipAdvances(tour.view(), 3));
        QTRY_COMPARE_WITH_TIMEOUT(tour.playback.retiredPlayers(), 0, kMediaTimeoutMs);
    }

    /// A clip opened while media players let go of still run down waits, on its still, until one
    /// of them has gone; one that goes before its turn never builds a pipeline.
    void clipWaitsForRoomWhilePlayersLetGoOfRunDown()
    {
        if (!native::NativeVideoPlayback::decodesClips())
            QSKIP("no media back end decodes the clips here");
        native::NativeVideoPlayback playback;
        const QImage still(OnboardingVideoView::stillPath(QStringLiteral("OnboardingKeymap")));
        const auto playing = [&] {
            std::unique_ptr<platform::VideoPlayer> player = playback.makePlayer();
            player->surface()->resize(OnboardingVideoView::frameSize);
            player->setStill(still);
            player->open(OnboardingVideoView::clipPath(QStringLiteral("OnboardingKeymap")));
            player->setLoopsForever(true);
            player->play();
            return player;
        };
        std::vector<std::unique_ptr<platform::VideoPlayer>> leaving;
        for (int i = 0; i < native::NativeVideoPlayback::kMostRetiring; ++i)
            leaving.push_back(playing());
        QCOMPARE(playback.waitingPlayers(), 0);
        for (auto& player : leaving)
            QTRY_VERIFY_WITH_TIMEOUT(static_cast<native::NativeVideoPlayer&>(*player).framesShown() > 0, kMediaTimeoutMs);
        leaving.clear();
        QCOMPARE(playback.retiredPlayers(), native::NativeVideoPlayback::kMostRetiring);

        std::unique_ptr<platform::VideoPlayer> passed = playing();
        std::unique_ptr<platform::VideoPlayer> made = playing();
        auto& waiting = static_cast<native::NativeVideoPlayer&>(*made);
        QCOMPARE(playback.waitingPlayers(), 2);
        QVERIFY(waiting.isPlaying());
        QVERIFY(!waiting.isDecoding());
        QCOMPARE(surfaceOf(waiting).picture(), still);
        // A player that opens another clip while it waits keeps its one place in the queue, and
        // leaves it as it goes.
        QVERIFY(passed->open(OnboardingVideoView::clipPath(QStringLiteral("OnboardingKeymap"))));
        QCOMPARE(playback.waitingPlayers(), 2);
        passed.reset();
        QCOMPARE(playback.waitingPlayers(), 1);

        QTRY_VERIFY_WITH_TIMEOUT(waiting.framesShown() > 0, kMediaTimeoutMs);
        QCOMPARE(playback.waitingPlayers(), 0);
        made.reset();
        QTRY_COMPARE_WITH_TIMEOUT(playback.retiredPlayers(), 0, kMediaTimeoutMs);
    }

    void closingTheWindowLetsItsClipGoAndShowingItStartsTheClipOver()
    {
        const bool decodes = clipsPlayHere();
        Tour tour;
        tour.page(0);
        native::NativeVideoPlayer* player = clipPlayer(tour.view());
        QVERIFY(player);
        QCOMPARE(clipAdvances(tour.view(), 3), decodes);

        // Closed, the tour keeps no player, and the one it had is stopped and destroyed.
        tour.controller->close();
        QVERIFY(!clipPlayer(tour.view()));
        QCOMPARE(tour.playback.retiredPlayers(), decodes ? 1 : 0);
        QTRY_COMPARE_WITH_TIMEOUT(tour.playback.retiredPlayers(), 0, kMediaTimeoutMs);
        tour.controller->show();
        QVERIFY(clipPlayer(tour.view()));
        QCOMPARE(clipAdvances(tour.view(), 3), decodes);

        // The window goes with its clip playing, as it does when the program quits.
        tour.controller.reset();
        QCOMPARE(tour.playback.retiredPlayers(), decodes ? 1 : 0);
        QTRY_COMPARE_WITH_TIMEOUT(tour.playback.retiredPlayers(), 0, kMediaTimeoutMs);
    }

    /// Quitting ends the event loop; then the program goes, with the tour's window and its
    /// playing clip, and after it the playback, before the application object: as the program's
    /// entry has it.
    void quittingWhileTheTourPlays()
    {
        const bool decodes = clipsPlayHere();
        QTemporaryDir home;
        QtScheduler scheduler;
        native::NativeVideoPlayback playback;
        auto program = std::make_unique<Program>(
            scheduler, scheduler,
            Program::Options{test::sourcePath(QStringLiteral("resources/demo/scenario.json")),
                             QDir(home.path()).filePath(QStringLiteral("defaults.cbor")), {}, &playback, false});
        program->start();
        // A first start shows the tour.
        QTRY_VERIFY_WITH_TIMEOUT(program->isBuilt() && program->app()->appState().showingOnboarding(), kMediaTimeoutMs);
        OnboardingWindowController& tour = program->app()->appState().onboardingWindowController();
        QTRY_VERIFY_WITH_TIMEOUT(tour.window().isVisible(), kMediaTimeoutMs);
        tour.view().primaryButton()->click();
        QCOMPARE(toString(tour.view().step()), toString(OnboardingStep::keymap));
        QCOMPARE(clipAdvances(tour.view(), 3), decodes);

        program->desktop()->processes().terminateCurrentApplication(); // the menu's Quit
        QVERIFY(program->desktop()->processes().terminateRequested());
        program.reset();
        QCOMPARE(playback.retiredPlayers(), decodes ? 1 : 0);
    }

    /// A compiled-in clip is played from a copy in the session's runtime folder, which the end of
    /// the session clears even after a program that did not end by its own Quit; the playback
    /// removes the copy when it goes.
    void compiledInClipIsCopiedToTheSessionsRuntimeFolder()
    {
        QTemporaryDir runtime;
        const QByteArray before = qgetenv("XDG_RUNTIME_DIR");
        const auto restore = qScopeGuard([&] {
            if (before.isEmpty())
                qunsetenv("XDG_RUNTIME_DIR");
            else
                qputenv("XDG_RUNTIME_DIR", before);
        });
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        QString copy;
        {
            native::NativeVideoPlayback playback;
            const QUrl source = playback.sourceFor(OnboardingVideoView::clipPath(QStringLiteral("OnboardingKeymap")));
            copy = source.toLocalFile();
            QVERIFY2(copy.startsWith(QDir(runtime.path()).canonicalPath() + QLatin1Char('/'))
                         || copy.startsWith(runtime.path() + QLatin1Char('/')),
                     qPrintable(copy));
            QVERIFY(QFile::exists(copy));
        }
        QVERIFY(!QFile::exists(copy));
    }

    void missingClipOpensNothing()
    {
        native::NativeVideoPlayback playback;
        std::unique_ptr<platform::VideoPlayer> player = playback.makePlayer();
        QVERIFY(!player->open(QStringLiteral("/nonexistent/clip.mp4")));
        player->play();
        QVERIFY(!player->isPlaying());
        QVERIFY(!playback.hasReportedFailure());
    }
};

QTEST_MAIN(TestTourClips)
#include "tst_tourclips.moc"
