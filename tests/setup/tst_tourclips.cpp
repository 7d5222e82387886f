#include "common/AppLocalization.h"
#include "platform/ClipSurface.h"
#include "platform/native/NativeVideoPlayback.h"
#include "setup/OnboardingVideoView.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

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
        const bool decodes = native::NativeVideoPlayback::decodesClips();
        if (!decodes)
            QTest::ignoreMessage(QtWarningMsg, kFailureMessage);
        QWidget window;
        window.resize(OnboardingVideoView::frameSize);
        auto* view = new OnboardingVideoView(playback, QStringLiteral("OnboardingLauncher"), false, &window);
        auto& player = static_cast<native::NativeVideoPlayer&>(view->player());
        const QImage still(OnboardingVideoView::stillPath(QStringLiteral("OnboardingLauncher")));
        QVERIFY(!still.isNull());
        QVERIFY(view->hasClip());
        QVERIFY(!player.isPlaying());
        QCOMPARE(surfaceOf(player).picture(), still);

        window.show();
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

        window.hide();
        QVERIFY(!player.isPlaying());
        QTRY_VERIFY_WITH_TIMEOUT(!player.isDecoding(), kMediaTimeoutMs);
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
