/*
 * Tests how KeyboardMediaMetadata reads player notification dictionaries and how
 * KeyboardNowPlaying tracks which player's track is current. A TrackerFixture runs a short script
 * of steps: it launches, quits or marks applications terminated in the simulated workspace, and
 * posts Music or Spotify distributed notifications. The tracker is then asked for its metadata
 * label and for the bundle identifier of its source. Other tests check that turning the tracker on
 * observes each notification once, that turning it off clears its state and stops observing, and
 * that a destroyed tracker leaves no observer behind.
 */
#include "controls/KeyboardMediaMetadata.h"
#include "controls/KeyboardNowPlaying.h"
#include "support/SimFixture.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace quillora;
using namespace quillora::test;

Q_DECLARE_METATYPE(std::optional<quillora::KeyboardMediaMetadata>)

namespace {

const QString musicNotification = QStringLiteral("com.apple.Music.playerInfo");
const QString spotifyNotification = QStringLiteral("com.spotify.client.PlaybackStateChanged");

// The artist key is added only for a valid QVariant, so rows can either leave it out or pass
// something that is not text.
QVariantMap playing(const QVariant& name, const QVariant& artist = {})
{
    QVariantMap info{{QStringLiteral("Player State"), QStringLiteral("Playing")}, {QStringLiteral("Name"), name}};
    if (artist.isValid())
        info.insert(QStringLiteral("Artist"), artist);
    return info;
}

std::optional<KeyboardMediaMetadata> track(const QString& title, const QString& artist = {})
{
    // Builds the expected metadata for a row; an omitted artist is an empty string.
    return KeyboardMediaMetadata{title, artist};
}

// A title of `count` user-perceived characters made of `character`.
QString repeated(const QString& character, int count)
{
    // The result has count user-perceived characters only when character is itself a single
    // grapheme, as the letter, the emoji sequence and "e" plus a combining accent all are.
    QString text;
    for (int i = 0; i < count; ++i)
        text += character;
    return text;
}

// A tracker on the simulated desktop, switched on, and a script to drive it: "launch Music",
// "quit Spotify", "ending Music", "Music plays <name>[|<artist>]", "Spotify reports Paused".
struct TrackerFixture {
    // Every scripted test starts with the tracker already on, so onceOnAndForgottenWhenOff turns
    // it on a second time.
    TrackerFixture() { tracker.setEnabled(true); }

    sim::SimDistributedNotifications& notifications() { return f.desktop.distributedNotifications(); }

    void run(const QString& step)
    {
        // Mail is not a player; it lets a test quit an unrelated application.
        static const QHash<QString, QString> bundles{{QStringLiteral("Music"), QStringLiteral("com.apple.Music")},
                                                     {QStringLiteral("Spotify"), QStringLiteral("com.spotify.client")},
                                                     {QStringLiteral("Mail"), QStringLiteral("com.apple.mail")}};
        const QString verb = step.section(u' ', 0, 0);
        const QString subject = step.section(u' ', 1, 1);
        if (verb == QLatin1String("launch")) {
            platform::RunningApplication app;
            app.bundleIdentifier = bundles.value(subject);
            app.localizedName = subject;
            // Keeps the pid for later quit and ending steps; quit removes the entry with take, so
            // quitting the same name twice would terminate pid 0.
            pids.insert(subject, f.desktop.workspace().launch(app));
            return;
        }
        if (verb == QLatin1String("quit")) {
            f.desktop.workspace().terminate(pids.take(subject));
            return;
        }
        if (verb == QLatin1String("ending")) { // quit, still listed, not yet announced
            f.desktop.workspace().markTerminated(pids.value(subject));
            return;
        }
        // Any verb other than launch, quit or ending names the player: "Music" posts Music's
        // notification, and every other word posts Spotify's.
        const QString name = verb == QLatin1String("Music") ? musicNotification : spotifyNotification;
        const QString what = step.section(u' ', 1, 1);
        // The rest runs from the third space-separated field, so extra spaces survive; "Music
        // plays  Song |Band" gives " Song " and "Band", which metadata trims to "Song — Band".
        const QString rest = step.section(u' ', 2);
        if (what == QLatin1String("plays")) {
            const QStringList parts = rest.split(u'|');
            notifications().post(name, playing(parts[0], parts.size() > 1 ? QVariant(parts[1]) : QVariant()));
        } else {
            // Any word other than "plays" is sent as the player state, with a fixed name "Song".
            notifications().post(name, {{QStringLiteral("Player State"), rest}, {QStringLiteral("Name"), "Song"}});
        }
    }

    SimFixture f;
    // The tracker observes through the fixture's platform, so f must be declared before it.
    KeyboardNowPlaying tracker{*f.platform().distributedNotifications, *f.platform().workspace};
    QHash<QString, platform::ProcessID> pids;
};

} // namespace

class TestNowPlaying : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void metadataFromNotification_data()
    {
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<std::optional<KeyboardMediaMetadata>>("expected");
        QTest::addColumn<QString>("label");
        const std::optional<KeyboardMediaMetadata> none;
        // Name and artist are trimmed of spaces, tabs and newlines, and the label joins them with
        // an em dash; with no usable artist, the label is the name alone.
        QTest::newRow("padded name and artist")
            << playing("  Blue in Green \n", " Miles Davis\t") << track("Blue in Green", "Miles Davis")
            << QStringLiteral("Blue in Green \u2014 Miles Davis");
        QTest::newRow("no artist") << playing("Intro") << track("Intro") << QStringLiteral("Intro");
        QTest::newRow("artist not text") << playing("Intro", 42) << track("Intro") << QStringLiteral("Intro");
        QTest::newRow("artist only spaces") << playing("Intro", "   ") << track("Intro") << QStringLiteral("Intro");
        // The name must be non-blank text, and the state must be exactly "Playing" in that case;
        // anything else gives no metadata.
        QTest::newRow("name only spaces") << playing("   ", "Someone") << none << QString();
        QTest::newRow("name not text") << playing(7, "Someone") << none << QString();
        QTest::newRow("name missing") << QVariantMap{{"Player State", "Playing"}} << none << QString();
        QTest::newRow("paused") << QVariantMap{{"Player State", "Paused"}, {"Name", "Intro"}} << none << QString();
        QTest::newRow("state not text") << QVariantMap{{"Player State", true}, {"Name", "Intro"}} << none << QString();
        QTest::newRow("state in other case")
            << QVariantMap{{"Player State", "playing"}, {"Name", "Intro"}} << none << QString();
        QTest::newRow("empty info") << QVariantMap() << none << QString();
        // Name and artist are each cut to 256 user-perceived characters, never splitting a
        // grapheme, so 300 "e" plus accent pairs keep 256 whole pairs.
        QTest::newRow("300 letters keep 256") << playing(repeated("a", 300), repeated("b", 300))
                                              << track(repeated("a", 256), repeated("b", 256)) << QString();
        // A family emoji is one character of seven code points; none is split.
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
        QTest::newRow("300 emoji sequences keep 256")
            << playing(repeated(family, 300)) << track(repeated(family, 256)) << QString();
        QTest::newRow("accented letters keep 256") << playing(repeated(QStringLiteral("e\u0301"), 300))
                                                   << track(repeated(QStringLiteral("e\u0301"), 256)) << QString();
    }
    void metadataFromNotification()
    {
        QFETCH(QVariantMap, info);
        QFETCH(std::optional<KeyboardMediaMetadata>, expected);
        QFETCH(QString, label);
        const auto metadata = KeyboardMediaMetadata::fromNotificationInfo(info);
        QCOMPARE(metadata, expected);
        // The label is checked only in rows that give one.
        if (!label.isEmpty())
            QCOMPARE(metadata->label(), label);
    }

    void tracking_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("source");
        QTest::newRow("music plays") << QStringList{"launch Music", "Music plays  Song |Band"} << "Song \u2014 Band"
                                     << "com.apple.Music";
        // A notification from a player that is not running is ignored, and it does not disturb
        // another player's track.
        QTest::newRow("player not running counts as not playing")
            << QStringList{"Music plays Song|Band"} << QString() << QString();
        // Once Music is marked terminated, its next notification clears the track it set, even
        // before the quit is announced.
        QTest::newRow("terminated player clears its own track")
            << QStringList{"launch Music", "Music plays Song", "ending Music", "Music plays Other"} << QString()
            << QString();
        QTest::newRow("player not running leaves the other's track")
            << QStringList{"launch Spotify", "Spotify plays Tune", "Music plays Song"} << "Tune"
            << "com.spotify.client";
        QTest::newRow("blank name clears the current player's track")
            << QStringList{"launch Music", "Music plays Song", "Music plays    "} << QString() << QString();
        QTest::newRow("music paused clears music")
            << QStringList{"launch Music", "Music plays Song", "Music reports Paused"} << QString() << QString();
        QTest::newRow("music paused leaves spotify")
            << QStringList{"launch Music", "launch Spotify", "Music plays Song", "Spotify plays Tune|DJ",
                           "Music reports Paused"}
            << "Tune \u2014 DJ"
            << "com.spotify.client";
        // The most recent player to report playing becomes the source.
        QTest::newRow("spotify replaces music")
            << QStringList{"launch Music", "launch Spotify", "Music plays Song", "Spotify plays Tune"} << "Tune"
            << "com.spotify.client";
        // Quitting the current source clears it; quitting Mail or the other player leaves it as it
        // was.
        QTest::newRow("quitting the current player clears")
            << QStringList{"launch Music", "Music plays Song", "quit Music"} << QString() << QString();
        QTest::newRow("quitting another application keeps")
            << QStringList{"launch Music", "launch Mail", "Music plays Song", "quit Mail"} << "Song"
            << "com.apple.Music";
        QTest::newRow("quitting the other player keeps")
            << QStringList{"launch Music", "launch Spotify", "Spotify plays Tune", "Music plays Song", "quit Spotify"}
            << "Song"
            << "com.apple.Music";
    }
    void tracking()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, label);
        QFETCH(QString, source);
        TrackerFixture t;
        for (const QString& step : steps)
            t.run(step);
        // A missing track compares as an empty label and a missing source as an empty string.
        QCOMPARE(t.tracker.metadata() ? t.tracker.metadata()->label() : QString(), label);
        QCOMPARE(t.tracker.currentSource().value_or(QString()), source);
    }

    void onceOnAndForgottenWhenOff()
    {
        TrackerFixture t;
        t.tracker.setEnabled(true);
        // Turning it on while already on keeps exactly one observer per notification.
        QCOMPARE(t.notifications().observerCount(musicNotification), 1);
        QCOMPARE(t.notifications().observerCount(spotifyNotification), 1);

        QSignalSpy changes(&t.tracker, &KeyboardNowPlaying::metadataChanged);
        t.run("launch Music");
        t.run("Music plays Song");
        // A repeated identical track emits no change, so only the first report counts.
        t.run("Music plays Song"); // the same track again announces nothing
        QCOMPARE(changes.count(), 1);

        // Turning it off clears both the track and the source, emits one more change, and removes
        // the observers.
        t.tracker.setEnabled(false);
        QVERIFY(!t.tracker.metadata());
        QVERIFY(!t.tracker.currentSource());
        QCOMPARE(changes.count(), 2);
        QCOMPARE(t.notifications().observerCount(musicNotification), 0);
        // A report sent while off is not seen, and turning it on again does not restore it.
        t.run("Music plays Later");
        QVERIFY(!t.tracker.metadata());

        // On again: nothing until the player next reports.
        t.tracker.setEnabled(true);
        QVERIFY(!t.tracker.metadata());
        t.run("Music plays Again");
        QCOMPARE(t.tracker.metadata(), track("Again"));
    }

    // After the tracker is destroyed, its observers are gone, and a later post must reach nothing;
    // the test passes if the post does not crash.
    void goneTrackerIsNotCalled()
    {
        SimFixture f;
        auto tracker =
            std::make_unique<KeyboardNowPlaying>(*f.platform().distributedNotifications, *f.platform().workspace);
        tracker->setEnabled(true);
        tracker.reset();
        QCOMPARE(f.desktop.distributedNotifications().observerCount(musicNotification), 0);
        f.desktop.distributedNotifications().post(musicNotification, playing("Song"));
    }
};

QTEST_GUILESS_MAIN(TestNowPlaying)
#include "tst_nowplaying.moc"
