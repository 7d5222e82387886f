/*
 * Tests PerformanceProfile, which gathers timings for a keymap session and writes a JSON start
 * line and summary line through PerformanceLogWriter. It also tests the writer's own file
 * handling. ProfileFixture drives the profile's clock and frame ticks with a ManualScheduler and
 * runs the writer in Manual mode, so nothing reaches the file until the test runs the queue.
 * beginKeymapShow opens a session. didShow writes the start line and schedules the frame tick, and
 * the summary is written by endKeymapSession or by the next beginKeymapShow. Further tests cover
 * the percentile and rounding helpers, sample caps, concurrent recording, log rotation at a size
 * limit, flushing when the writer is destroyed, failed writes, and the choice of log folder.
 */
#include "base/ManualScheduler.h"
#include "common/KeymapMode.h"
#include "common/PerformanceLogWriter.h"
#include "common/PerformanceProfile.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace quillora;

namespace {

// This is a fixed 1728 by 1117 point screen at scale 2; only the maximum frame rate varies.
platform::Screen screenAt(double fps)
{
    platform::Screen screen;
    screen.frame = QRectF(0, 0, 1728, 1117);
    screen.backingScaleFactor = 2.0;
    screen.maximumFramesPerSecond = fps;
    return screen;
}

/// A profile writing to a fresh folder, with time and the writer's queue driven by hand.
struct ProfileFixture {
    // Members are initialised in declaration order: scheduler, dir, writer, profile. The writer
    // can therefore use the folder and scheduler, and the profile can use the writer, each already
    // built.
    ProfileFixture()
        : writer(dir.path(), scheduler, WorkQueue::Mode::Manual),
          profile(scheduler, scheduler, writer, PerformanceProfile::BuildInfo{"1.4", "140", "Test OS 2"})
    { }

    /// The log's lines so far, after letting the writer run.
    QList<QByteArray> rawLines()
    {
        // Queued appends run first, so the file reflects every record handed to the writer so far.
        writer.queue().runAll();
        QFile file(*writer.logFilePath());
        // If the writer has not created the file yet, the result is no lines.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> lines = file.readAll().split('\n');
        // The final line feed leaves an empty piece after the split, which is dropped.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    QList<QJsonObject> records()
    {
        QList<QJsonObject> out;
        for (const auto& line : rawLines())
            out << QJsonDocument::fromJson(line).object();
        return out;
    }

    /// The one summary the log holds, after ending the open session.
    QJsonObject summaryAfterEnding(const QString& reason = QStringLiteral("dismissed"))
    {
        // Ending the session queues its summary, and that summary is the last record in the log.
        profile.endKeymapSession(reason);
        const auto all = records();
        return all.isEmpty() ? QJsonObject() : all.last();
    }

    ManualScheduler scheduler;
    QTemporaryDir dir;
    PerformanceLogWriter writer;
    PerformanceProfile profile;
};

} // namespace

class TestPerformanceProfile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void modesKeepTheirRawTexts()
    {
        QStringList texts;
        for (auto mode : allKeymapModes()) {
            texts << toString(mode);
            QVERIFY(keymapModeFromString(toString(mode)) == mode);
        }
        QCOMPARE(texts, (QStringList{"windows", "apps", "favorites", "zen"}));
        QVERIFY(!keymapModeFromString(QStringLiteral("Windows")));
        QVERIFY(!keymapModeFromString(QStringLiteral("unknown")));
    }

    // Every recorder and didShow is ignored while no session is open. No tick is scheduled, no
    // write is queued, and no file is created.
    void recordersDoNothingWithoutASession()
    {
        ProfileFixture f;
        f.profile.recordShowStage(QStringLiteral("warm"), 0.1);
        f.profile.recordKeyEvent(0.01);
        f.profile.recordModeChange();
        f.profile.recordPreviewPublish();
        f.profile.recordPreviewCapture(0.01, 100);
        f.profile.recordPreviewCaptureFailure();
        f.profile.didShow(KeymapMode::windows, screenAt(60));
        f.profile.endKeymapSession(QStringLiteral("dismissed"));
        QVERIFY(!f.profile.hasSession());
        QCOMPARE(f.scheduler.pendingCount(), 0);
        QCOMPARE(f.writer.queue().pendingCount(), 0);
        QVERIFY(!QFile::exists(*f.writer.logFilePath()));
    }

    void newShowEndsTheOpenSessionAsReplaced()
    {
        ProfileFixture f;
        f.profile.beginKeymapShow(true);
        f.profile.recordModeChange();
        // The second show closes the first session with reason "replaced". The new session starts
        // with zeroed counters and its own id.
        f.profile.beginKeymapShow(false);
        QVERIFY(f.profile.hasSession());
        f.profile.endKeymapSession(QStringLiteral("dismissed"));

        const auto records = f.records();
        QCOMPARE(records.size(), 2);
        QCOMPARE(records[0].value("reason").toString(), QStringLiteral("replaced"));
        QCOMPARE(records[0].value("was_warmed").toBool(), true);
        QCOMPARE(records[0].value("mode_change_count").toInt(), 1);
        QCOMPARE(records[1].value("reason").toString(), QStringLiteral("dismissed"));
        QCOMPARE(records[1].value("was_warmed").toBool(), false);
        QCOMPARE(records[1].value("mode_change_count").toInt(), 0);
        QVERIFY(records[0].value("session_id").toString() != records[1].value("session_id").toString());
    }

    void sessionEndedBeforeShowingWritesOnlyItsSummary()
    {
        ProfileFixture f;
        f.profile.beginKeymapShow(false);
        // A quarter second passes with no didShow, so session_duration_ms is 250 and
        // visible_duration_ms is 0.
        f.scheduler.advance(0.25);
        f.profile.endKeymapSession(QStringLiteral("dismissed"));

        const auto lines = f.rawLines();
        QCOMPARE(lines.size(), 1);
        const QString id = QJsonDocument::fromJson(lines[0]).object().value("session_id").toString();
        // The session id is an uppercase hexadecimal UUID in 8-4-4-4-12 form.
        QVERIFY(
            QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(id).hasMatch());
        // Keys appear in alphabetical order. Without a didShow, the mode is "unknown" and only
        // counters are written, with no timing lists or display fields.
        const QByteArray expected = "{\"event\":\"keymap_session_summary\",\"frame_sample_count\":0,"
                                    "\"frame_samples_truncated\":false,\"main_tick_over_100ms_count\":0,"
                                    "\"main_tick_over_25ms_count\":0,\"main_tick_over_50ms_count\":0,"
                                    "\"mode\":\"unknown\",\"mode_change_count\":0,"
                                    "\"preview_capture_failure_count\":0,\"preview_publish_count\":0,"
                                    "\"reason\":\"dismissed\",\"session_duration_ms\":250,\"session_id\":\""
            + id.toLatin1()
            + "\",\"timestamp\":\"2027-01-15T08:00:00Z\",\"visible_duration_ms\":0,\"was_warmed\":false}";
        QCOMPARE(lines[0], expected);
    }

    void visibleSessionWritesExactStartAndSummaryLines()
    {
        ProfileFixture f;
        f.profile.beginKeymapShow(false);
        f.profile.recordShowStage(QStringLiteral("prepare"), 0.0123);
        // Two "present" stages of 1 and 4 ms give show_present_ms 4 in the summary. prepare 0.0123
        // s and total 0.0305 s become 12.3 and 30.5 ms.
        f.profile.recordShowStage(QStringLiteral("present"), 0.001);
        f.profile.recordShowStage(QStringLiteral("present"), 0.004);
        f.profile.recordShowStage(QStringLiteral("total"), 0.0305);
        f.scheduler.advance(0.25);
        // The show happens 0.25 s in. With 0.5 s more to follow, the summary reports a session of
        // 750 ms and a visible time of 500 ms.
        f.profile.didShow(KeymapMode::apps, screenAt(24));
        // 24 frames per second ticks at the 30 per second floor: fifteen 33.3 ms samples.
        f.scheduler.advance(0.5);
        // Key times of 40, 10, 30 and 20 ms sort to 10, 20, 30, 40. That gives an average of 25
        // and a max of 40. p50 is at index round(0.5 × 3) = 2, giving 30, and p95 and p99 round to
        // index 3, giving 40.
        for (double seconds : {0.04, 0.01, 0.03, 0.02})
            f.profile.recordKeyEvent(seconds);
        f.profile.recordModeChange();
        f.profile.recordModeChange();
        f.profile.recordPreviewPublish();
        // 2,000,000 and 1,000,000 pixels are 2 and 1 megapixels, averaging 1.5. Captures of 5 and
        // 15 ms average 10, and p50 of two values takes the upper one, 15.
        f.profile.recordPreviewCapture(0.005, 2'000'000);
        f.profile.recordPreviewCapture(0.015, 1'000'000);
        f.profile.recordPreviewCaptureFailure();
        f.profile.endKeymapSession(QStringLiteral("dismissed"));

        const auto lines = f.rawLines();
        QCOMPARE(lines.size(), 2);
        const QByteArray id = QJsonDocument::fromJson(lines[0]).object().value("session_id").toString().toLatin1();
        const QByteArray expectedStart =
            "{\"build\":\"140\",\"display_height_points\":1117,\"display_max_fps\":24,\"display_scale\":2,"
            "\"display_width_points\":1728,\"event\":\"keymap_session_start\",\"macos\":\"Test OS 2\","
            "\"mode\":\"apps\",\"session_id\":\""
            + id + "\",\"timestamp\":\"2027-01-15T08:00:00Z\",\"version\":\"1.4\",\"was_warmed\":false}";
        const QByteArray expectedSummary =
            "{\"event\":\"keymap_session_summary\",\"frame_sample_count\":15,\"frame_samples_truncated\":false,"
            "\"key_handler_ms_average\":25,\"key_handler_ms_count\":4,\"key_handler_ms_max\":40,"
            "\"key_handler_ms_p50\":30,\"key_handler_ms_p95\":40,\"key_handler_ms_p99\":40,"
            "\"main_tick_ms_average\":33.33,\"main_tick_ms_count\":15,\"main_tick_ms_max\":33.33,"
            "\"main_tick_ms_p50\":33.33,\"main_tick_ms_p95\":33.33,\"main_tick_ms_p99\":33.33,"
            "\"main_tick_over_100ms_count\":0,\"main_tick_over_25ms_count\":15,\"main_tick_over_50ms_count\":0,"
            "\"mode\":\"apps\",\"mode_change_count\":2,\"preview_capture_failure_count\":1,"
            "\"preview_capture_ms_average\":10,\"preview_capture_ms_count\":2,\"preview_capture_ms_max\":15,"
            "\"preview_capture_ms_p50\":15,\"preview_capture_ms_p95\":15,\"preview_capture_ms_p99\":15,"
            "\"preview_megapixels_average\":1.5,\"preview_megapixels_count\":2,\"preview_megapixels_max\":2,"
            "\"preview_megapixels_p50\":2,\"preview_megapixels_p95\":2,\"preview_megapixels_p99\":2,"
            "\"preview_publish_count\":1,\"reason\":\"dismissed\",\"session_duration_ms\":750,\"session_id\":\""
            + id
            + "\",\"show_prepare_ms\":12.3,\"show_present_ms\":4,\"show_total_ms\":30.5,"
              "\"timestamp\":\"2027-01-15T08:00:00Z\",\"visible_duration_ms\":500,\"was_warmed\":false}";
        QCOMPARE(lines[0], expectedStart);
        QCOMPARE(lines[1], expectedSummary);
        // Ending the session also cancels the frame tick, so nothing is left scheduled.
        QCOMPARE(f.scheduler.pendingCount(), 0);
    }

    void tickIntervalFollowsTheDisplayRate_data()
    {
        QTest::addColumn<bool>("hasScreen");
        QTest::addColumn<double>("fps");
        QTest::addColumn<double>("interval");
        QTest::addColumn<QByteArray>("displayFields");
        // A rate below 30, including an unknown 0, ticks at 30 per second, while 120 is kept as
        // is. With no screen, the tick runs at 60 and the start line records 0 by 0 points at
        // scale 1 and 60 fps.
        QTest::newRow("24 fps is raised to 30") << true << 24.0 << 1.0 / 30 << QByteArray("1728 1117 2 24");
        QTest::newRow("120 fps") << true << 120.0 << 1.0 / 120 << QByteArray("1728 1117 2 120");
        QTest::newRow("unknown rate ticks at 30") << true << 0.0 << 1.0 / 30 << QByteArray("1728 1117 2 0");
        QTest::newRow("no screen counts as 60") << false << 0.0 << 1.0 / 60 << QByteArray("0 0 1 60");
    }

    void tickIntervalFollowsTheDisplayRate()
    {
        QFETCH(bool, hasScreen);
        QFETCH(double, fps);
        QFETCH(double, interval);
        QFETCH(QByteArray, displayFields);
        ProfileFixture f;
        f.profile.beginKeymapShow(true);
        f.profile.didShow(KeymapMode::windows, hasScreen ? std::optional(screenAt(fps)) : std::nullopt);
        // The one pending task is the frame tick scheduled by didShow.
        QCOMPARE(f.scheduler.pendingCount(), 1);
        QVERIFY(qFuzzyCompare(f.scheduler.nextDueIn(), interval));

        // The first tick already yields a sample, one interval long.
        f.scheduler.advance(interval);
        const QJsonObject start = f.records().first();
        const QJsonObject summary = f.summaryAfterEnding();
        QCOMPARE(summary.value("frame_sample_count").toInt(), 1);
        QVERIFY(qFuzzyCompare(summary.value("main_tick_ms_max").toDouble(),
                              PerformanceProfile::roundedToTwoDecimals(interval * 1000)));
        // The display fields are joined into one string so a failure shows all four together;
        // QByteArray::number prints 2.0 as "2".
        const QByteArray fields = QByteArray::number(start.value("display_width_points").toDouble()) + ' '
            + QByteArray::number(start.value("display_height_points").toDouble()) + ' '
            + QByteArray::number(start.value("display_scale").toDouble()) + ' '
            + QByteArray::number(start.value("display_max_fps").toInt());
        QCOMPARE(fields, displayFields);
        QCOMPARE(f.scheduler.pendingCount(), 0);
    }

    void listsAreCapped_data()
    {
        QTest::addColumn<int>("ticks");
        QTest::addColumn<int>("keyEvents");
        QTest::addColumn<int>("keptTicks");
        QTest::addColumn<bool>("truncated");
        QTest::addColumn<int>("keptKeyEvents");
        // Frame samples are capped at 7200 and key events at 1024. Going past the frame cap sets
        // frame_samples_truncated, while extra key events are simply not kept.
        QTest::newRow("at the caps") << 7200 << 1024 << 7200 << false << 1024;
        QTest::newRow("one past the caps") << 7201 << 1025 << 7200 << true << 1024;
    }

    void listsAreCapped()
    {
        QFETCH(int, ticks);
        QFETCH(int, keyEvents);
        QFETCH(int, keptTicks);
        QFETCH(bool, truncated);
        QFETCH(int, keptKeyEvents);
        ProfileFixture f;
        f.profile.beginKeymapShow(true);
        f.profile.didShow(KeymapMode::windows, screenAt(60));
        // Advancing (ticks + 0.5) / 60 seconds passes exactly that many 60 fps ticks without
        // reaching the next one; advance returns the number that fired.
        QCOMPARE(f.scheduler.advance((ticks + 0.5) / 60.0), ticks);
        for (int i = 0; i < keyEvents; ++i)
            f.profile.recordKeyEvent(0.001);
        const QJsonObject summary = f.summaryAfterEnding();
        QCOMPARE(summary.value("frame_sample_count").toInt(), keptTicks);
        QCOMPARE(summary.value("main_tick_ms_count").toInt(), keptTicks);
        QCOMPARE(summary.value("frame_samples_truncated").toBool(), truncated);
        QCOMPARE(summary.value("key_handler_ms_count").toInt(), keptKeyEvents);
    }

    void percentileRoundsItsIndexHalvesAwayFromZero_data()
    {
        QTest::addColumn<QList<double>>("sorted");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<double>("expected");
        // The index is fraction × (n − 1), rounded half away from zero and clamped to the last
        // element. For four values at 0.5 that is 1.5, rounded to 2, and for three values at 1.5
        // it is 3, clamped to 2.
        QTest::newRow("p50 of four takes index 2") << QList<double>{10, 20, 30, 40} << 0.5 << 30.0;
        QTest::newRow("p95 of four") << QList<double>{10, 20, 30, 40} << 0.95 << 40.0;
        QTest::newRow("p50 of two takes the upper") << QList<double>{1, 2} << 0.5 << 2.0;
        QTest::newRow("p50 of three takes the middle") << QList<double>{1, 2, 3} << 0.5 << 2.0;
        QTest::newRow("one value") << QList<double>{7} << 0.99 << 7.0;
        QTest::newRow("fraction beyond one stays in the list") << QList<double>{1, 2, 3} << 1.5 << 3.0;
    }

    void percentileRoundsItsIndexHalvesAwayFromZero()
    {
        QFETCH(QList<double>, sorted);
        QFETCH(double, fraction);
        QFETCH(double, expected);
        QCOMPARE(PerformanceProfile::percentile(fraction, std::vector<double>(sorted.begin(), sorted.end())), expected);
    }

    void roundingKeepsTwoDecimalsHalvesAwayFromZero_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("expected");
        // Rounding goes half away from zero, so 0.125 becomes 0.13 and -0.125 becomes -0.13.
        QTest::newRow("half up") << 0.125 << 0.13;
        QTest::newRow("negative half away") << -0.125 << -0.13;
        QTest::newRow("below half") << 33.3333 << 33.33;
        QTest::newRow("whole") << 40.0 << 40.0;
    }

    void roundingKeepsTwoDecimalsHalvesAwayFromZero()
    {
        QFETCH(double, value);
        QFETCH(double, expected);
        QCOMPARE(PerformanceProfile::roundedToTwoDecimals(value), expected);
    }

    void recordersMayRunOnManyThreadsAtOnce()
    {
        ProfileFixture f;
        f.profile.beginKeymapShow(true);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&f] {
                for (int i = 0; i < 500; ++i) {
                    f.profile.recordModeChange();
                    f.profile.recordPreviewCapture(0.001, 10);
                }
            });
        for (auto& thread : threads)
            thread.join();
        const QJsonObject summary = f.summaryAfterEnding();
        // All 2000 mode changes are counted, while the capture samples stop at the 1024 cap.
        QCOMPARE(summary.value("mode_change_count").toInt(), 2000);
        QCOMPARE(summary.value("preview_capture_ms_count").toInt(), 1024);
    }

    void logMovesAsideOnlyPastTheLimit_data()
    {
        QTest::addColumn<qint64>("existingSize");
        QTest::addColumn<bool>("moved");
        // 5242880 is 5 × 1024 × 1024. A log of that size or larger is moved to the ".1" file
        // before the next append, and anything smaller stays where it is.
        QTest::newRow("exactly 5242879 bytes stays") << qint64(5242879) << false;
        QTest::newRow("one byte more is moved aside") << qint64(5242880) << true;
    }

    void logMovesAsideOnlyPastTheLimit()
    {
        QFETCH(qint64, existingSize);
        QFETCH(bool, moved);
        ManualScheduler scheduler;
        QTemporaryDir dir;
        PerformanceLogWriter writer(dir.path(), scheduler, WorkQueue::Mode::Manual);
        const QString log = *writer.logFilePath();
        const QString rotated = *writer.rotatedFilePath();
        QCOMPARE(log, QDir(dir.path()).filePath("performance.jsonl"));
        QCOMPARE(rotated, log + ".1");
        {
            QFile file(log);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(existingSize));
            QFile old(rotated);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("older rotated log\n");
        }

        // The record's keys are written sorted (a, b, event), whatever order they were given in.
        writer.append({{"event", "next"}, {"b", 2}, {"a", true}});
        writer.queue().runAll();

        const QByteArray line = "{\"a\":true,\"b\":2,\"event\":\"next\"}\n";
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QFile old(rotated);
        QVERIFY(old.open(QIODevice::ReadOnly));
        // When rotated, the oversized log replaces the older ".1" file, and the new log holds only
        // the new line. Otherwise the line is appended and the ".1" file is untouched.
        if (moved) {
            QCOMPARE(file.readAll(), line);
            QCOMPARE(old.size(), existingSize);
        } else {
            QCOMPARE(file.size(), existingSize + line.size());
            QVERIFY(file.seek(existingSize));
            QCOMPARE(file.readAll(), line);
            QCOMPARE(old.readAll(), QByteArray("older rotated log\n"));
        }
    }

    void queuedRecordsAreWrittenBeforeTheWriterGoes()
    {
        // The program's last summary is queued as it quits; it must still reach the file.
        ManualScheduler scheduler;
        QTemporaryDir dir;
        QString log;
        constexpr int count = 200;
        {
            // In Threads mode, the appends are still pending when the writer goes out of scope,
            // and leaving the block must write all 200 of them.
            PerformanceLogWriter writer(dir.path(), scheduler, WorkQueue::Mode::Threads);
            log = *writer.logFilePath();
            for (int i = 0; i < count; ++i)
                writer.append({{"event", "keymap_session_summary"}, {"n", i}});
        }
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        // Splitting on line feeds leaves one empty piece after the last line, giving count + 1.
        QCOMPARE(lines.size(), count + 1); // each line ends with a line feed
        QCOMPARE(lines.at(count - 1), QByteArray("{\"event\":\"keymap_session_summary\",\"n\":199}"));
    }

    void failedWriteIsLoggedAndDropped()
    {
        ManualScheduler scheduler;
        QTemporaryDir dir;
        // A file where the log folder should be: the folder cannot be made.
        const QString folder = dir.filePath(QStringLiteral("Quillora"));
        {
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        PerformanceLogWriter writer(folder, scheduler, WorkQueue::Mode::Manual);
        // ignoreMessage both silences the expected critical message and fails the test if that
        // message never appears.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Could not append performance log: "));
        writer.append({{"event", "lost"}});
        // runAll returns 1: the one append ran and failed, and it was not queued again.
        QCOMPARE(writer.queue().runAll(), 1);

        // Nothing is retried; the next record starts from scratch and succeeds.
        QVERIFY(QFile::remove(folder));
        writer.append({{"event", "kept"}});
        QCOMPARE(writer.queue().runAll(), 1);
        QFile file(*writer.logFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("{\"event\":\"kept\"}\n"));
    }

    void logFolderIsTheStateFolder_data()
    {
        QTest::addColumn<QByteArray>("stateHome");
        QTest::addColumn<QByteArray>("home");
        QTest::addColumn<QString>("expected");
        // An absolute XDG_STATE_HOME is used directly; a relative one is ignored in favour of
        // HOME/.local/state. With neither variable set, there is no folder and logging is off.
        QTest::newRow("XDG_STATE_HOME") << QByteArray("/var/state") << QByteArray("/home/ann")
                                        << QStringLiteral("/var/state/Quillora");
        QTest::newRow("relative XDG_STATE_HOME is ignored")
            << QByteArray("state") << QByteArray("/home/ann") << QStringLiteral("/home/ann/.local/state/Quillora");
        QTest::newRow("unset or empty") << QByteArray() << QByteArray("/home/ann")
                                        << QStringLiteral("/home/ann/.local/state/Quillora");
        QTest::newRow("no home switches logging off") << QByteArray() << QByteArray() << QString();
    }

    void logFolderIsTheStateFolder()
    {
        QFETCH(QByteArray, stateHome);
        QFETCH(QByteArray, home);
        QFETCH(QString, expected);
        // Both variables are restored before QCOMPARE, because a failing compare returns early and
        // would otherwise leave the environment changed for the tests that follow.
        const QByteArray savedState = qgetenv("XDG_STATE_HOME");
        const QByteArray savedHome = qgetenv("HOME");
        qputenv("XDG_STATE_HOME", stateHome);
        qputenv("HOME", home);
        const auto folder = PerformanceLogWriter::defaultLogFolder();
        const auto restore = [](const char* name, const QByteArray& saved) {
            // A null saved value is treated as unset, so the variable is removed rather than set
            // to empty.
            if (saved.isNull())
                qunsetenv(name);
            else
                qputenv(name, saved);
        };
        restore("XDG_STATE_HOME", savedState);
        restore("HOME", savedHome);
        QCOMPARE(folder.value_or(QString()), expected);

        ManualScheduler scheduler;
        // A writer built with no folder has no log path and queues nothing on append.
        PerformanceLogWriter writer(folder, scheduler, WorkQueue::Mode::Manual);
        QCOMPARE(writer.logFilePath().has_value(), !expected.isEmpty());
        if (expected.isEmpty()) {
            writer.append({{"event", "ignored"}});
            QCOMPARE(writer.queue().pendingCount(), 0);
        }
    }
};

QTEST_GUILESS_MAIN(TestPerformanceProfile)
#include "tst_performanceprofile.moc"
