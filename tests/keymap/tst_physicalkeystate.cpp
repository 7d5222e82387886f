/*
 * Runs PhysicalKeyState through scripted press and release events, using a ManualScheduler so
 * settle time passes only on w steps. Each step's result is logged in order. Releases that settle
 * later arrive through onRelease as "released N" between those results. The joined log therefore
 * checks both the verdicts and the moment each delayed release fires.
 */
#include "base/ManualScheduler.h"
#include "keymap/PhysicalKeyState.h"

#include <QTest>

using namespace quillora;

class TestPhysicalKeyState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A script of key events, one step per '|': "d 1" a press of key 1 and "D 1" one marked as a
    // repeat, "u 1" and "U 1" releases likewise, "t 1000" the time stamp of the events that
    // follow (milliseconds), "w 0.03" time passing, "reset". What comes of it: "first" or
    // "repeat" for a press, "now", "pending" or "repeat-up" for a release, "released 1" for a
    // release reported once it settled, and "·" at the end of each wait.
    void classifiesWhatTheWindowSystemReports_data()
    {
        QTest::addColumn<double>("settleTime");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");

        QTest::newRow("without a settle time a release counts at once") << 0.0 << "d 1|u 1" << "first|now";
        QTest::newRow("presses alone: a press of a key that is down repeats")
            << 0.0 << "d 1|d 1|d 1|u 1" << "first|repeat|repeat|now";
        QTest::newRow("marked halves of a repeat") << 0.05 << "d 1|U 1|D 1|u 1" << "first|repeat-up|repeat|pending";
        // The press 1 ms after an unmarked release, inside the 50 ms settle time, turns the pair
        // into a repeat, and no release is ever reported.
        QTest::newRow("an unmarked release and press a moment later")
            << 0.05 << "d 1|w 0.5|u 1|w 0.001|d 1|w 0.1" << "first|·|pending|·|repeat|·";
        // 0.049 s is short of 0.05, so nothing fires; the next 0.002 s passes it and the release
        // arrives.
        QTest::newRow("a release with no press behind it counts once the time passed")
            << 0.05 << "d 1|u 1|w 0.049|w 0.002" << "first|pending|·|released 1|·";
        // Key 2's press reports key 1's waiting release before its own result.
        QTest::newRow("an event of another key settles a waiting release")
            << 0.05 << "d 1|u 1|d 2|u 2" << "first|pending|released 1|first|pending";
        QTest::newRow("a press with the release's stamp is its other half")
            << 0.05 << "t 1000|d 1|u 1|d 1" << "first|pending|repeat";
        // Stamps are in milliseconds: both events at 1000 form a pair, while at 1200 the press is
        // 200 ms after the release, past the 50 ms settle time, so the release settles first.
        QTest::newRow("a press stamped later than a pair can be is a new press")
            << 0.05 << "t 1000|d 1|u 1|t 1200|d 1" << "first|pending|released 1|first";
        QTest::newRow("a release of a key never seen down counts at once") << 0.05 << "u 3" << "now";
        QTest::newRow("a repeat of a key pressed before we looked holds it down")
            << 0.05 << "D 4|u 4|w 0.1" << "repeat|pending|released 4|·";
        // Reset forgets both the waiting release and that key 1 was down, so nothing arrives
        // during the wait and the next release counts at once.
        QTest::newRow("reset drops a waiting release") << 0.05 << "d 1|u 1|reset|w 0.1|u 1" << "first|pending|·|now";
    }

    void classifiesWhatTheWindowSystemReports()
    {
        QFETCH(double, settleTime);
        QFETCH(QString, script);
        QFETCH(QString, expected);
        ManualScheduler scheduler;
        PhysicalKeyState keys(scheduler, settleTime);
        QStringList log;
        keys.onRelease = [&](quint16 keyCode) { log << QStringLiteral("released %1").arg(keyCode); };
        // The stamp stays 0 until a t step and then applies to every later event.
        quint64 stamp = 0;
        for (const QString& step : script.split(u'|')) {
            const QStringList parts = step.split(u' ');
            const QString verb = parts.value(0);
            const QString argument = parts.value(1);
            if (verb == QLatin1String("t")) {
                stamp = argument.toULongLong();
            } else if (verb == QLatin1String("w")) {
                scheduler.advance(argument.toDouble());
                log << QStringLiteral("·");
            } else if (verb == QLatin1String("reset")) {
                keys.reset();
            } else if (verb.toLower() == QLatin1String("d")) {
                const auto press = keys.press(quint16(argument.toUInt()), verb == QLatin1String("D"), stamp);
                log << (press == PhysicalKeyState::Press::first ? QStringLiteral("first") : QStringLiteral("repeat"));
            } else if (verb.toLower() == QLatin1String("u")) {
                switch (keys.release(quint16(argument.toUInt()), verb == QLatin1String("U"), stamp)) {
                case PhysicalKeyState::Release::now:
                    log << QStringLiteral("now");
                    break;
                case PhysicalKeyState::Release::pending:
                    log << QStringLiteral("pending");
                    break;
                case PhysicalKeyState::Release::repeat:
                    log << QStringLiteral("repeat-up");
                    break;
                }
            } else {
                QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
            }
        }
        QCOMPARE(log.join(u'|'), expected);
    }
};

QTEST_GUILESS_MAIN(TestPhysicalKeyState)
#include "tst_physicalkeystate.moc"
