/*
 * Runs the built program as a child process and checks what a user sees: its exit status, its
 * standard error compared exactly, and its standard output matched against a regular expression.
 * answers_data lists the cases as rows, and answers runs each one. For each row, answers writes
 * the scenario bytes to scenario.json in the process's folder and applies the environment changes.
 * It then replaces "%dir" with that folder in the arguments, the environment values and the
 * expected error before running. helpNamesEveryOptionAndTheLinks checks the usage text on its own,
 * and init skips every test when no executable is known.
 */
#include "support/ProgramProcess.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

using quillora::test::ProgramProcess;

namespace {

// Removing all three variables leaves the program without any display; rows pass this list as
// environment changes in the bare "NAME" form, which removes each one.
const QStringList kNoDisplay{QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"),
                             QStringLiteral("QT_QPA_PLATFORM")};

} // namespace

// The program's answers to its command line and to a scenario it cannot use, as a user sees them:
// what it prints and the status it ends with.
class TestCommandLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        if (ProgramProcess::executable().isEmpty())
            QSKIP("QUILLORA_EXECUTABLE names the built program when run through ctest");
    }

    void answers_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // "NAME=value" sets a variable, "NAME" removes it.
        QTest::addColumn<QStringList>("environment");
        // Written to %dir/scenario.json.
        QTest::addColumn<QByteArray>("scenario");
        QTest::addColumn<int>("status");
        // A row's "^$" here demands that nothing at all is printed on standard output.
        QTest::addColumn<QString>("standardOutput"); // a pattern
        QTest::addColumn<QString>("standardError");

        // Appended to every usage error; all such rows expect status 2, unlike the display
        // failures below, which expect 1.
        const QString see = QStringLiteral(" (see --help)\n");
        const QString noDisplay = QStringLiteral(
            "Quillora: no display (DISPLAY is not set): start it with `make run`, which makes a virtual display, "
            "or set QT_QPA_PLATFORM=offscreen.\n");
        const QString scenario = QStringLiteral("%dir/scenario.json");

        QTest::newRow("unknown option") << QStringList{"--bogus"} << QStringList() << QByteArray("{}") << 2 << "^$"
                                        << "Quillora: Unknown option 'bogus'." + see;
        QTest::newRow("unknown short option") << QStringList{"-x"} << QStringList() << QByteArray("{}") << 2 << "^$"
                                              << "Quillora: Unknown option 'x'." + see;
        QTest::newRow("scenario option without its file")
            << QStringList{"--scenario"} << QStringList() << QByteArray("{}") << 2 << "^$"
            << "Quillora: Missing value after '--scenario'." + see;
        QTest::newRow("argument that is not a link")
            << QStringList{"settings"} << QStringList() << QByteArray("{}") << 2 << "^$"
            << "Quillora: 'settings' is neither an option nor a quillora: link." + see;
        QTest::newRow("link of another scheme")
            << QStringList{"https://example.com"} << QStringList() << QByteArray("{}") << 2 << "^$"
            << "Quillora: 'https://example.com' is neither an option nor a quillora: link." + see;

        const QString missing =
            QStringLiteral("Quillora: cannot read the scenario %dir/missing.json: No such file or directory\n");
        QTest::newRow("missing scenario") << QStringList{"--scenario", "%dir/missing.json"} << QStringList()
                                          << QByteArray("{}") << 2 << "^$" << missing;
        QTest::newRow("missing scenario named by the environment")
            << QStringList() << QStringList{"QUILLORA_SCENARIO=%dir/missing.json"} << QByteArray("{}") << 2 << "^$"
            << missing;
        // QUILLORA_SCENARIO names the readable scenario.json, holding "{}", while --scenario names
        // a missing file; the expected error names missing.json, so the option must take
        // precedence.
        QTest::newRow("the option wins over the environment")
            << QStringList{"--scenario", "%dir/missing.json"} << QStringList{"QUILLORA_SCENARIO=" + scenario}
            << QByteArray("{}") << 2 << "^$" << missing;
        QTest::newRow("scenario that is a folder")
            << QStringList{"--scenario", "%dir"} << QStringList() << QByteArray("{}") << 2 << "^$"
            << "Quillora: cannot read the scenario %dir: it is a folder\n";
        QTest::newRow("malformed scenario")
            << QStringList{"--scenario", scenario} << QStringList()
            << QByteArray("{\n  \"screens\": [\n    {\"id\": 1,}\n  ]\n}\n") << 2 << "^$"
            << "Quillora: the scenario %dir/scenario.json is not valid JSON: line 3, column 15: object is missing "
               "after a comma\n";
        // Counting characters, the column is 23; counting UTF-8 bytes would give 24, because Ü
        // takes two bytes.
        QTest::newRow("columns count characters, not bytes")
            << QStringList{"--scenario", scenario} << QStringList() << QByteArray("{\"name\": \"Übersicht\" x}") << 2
            << "^$"
            << "Quillora: the scenario %dir/scenario.json is not valid JSON: line 1, column 23: "
               "unterminated object\n";
        QTest::newRow("empty scenario")
            << QStringList{"--scenario", scenario} << QStringList() << QByteArray() << 2 << "^$"
            << "Quillora: the scenario %dir/scenario.json is not valid JSON: line 1, column 1: illegal value\n";
        QTest::newRow("scenario that is a list")
            << QStringList{"--scenario", scenario} << QStringList() << QByteArray("[1, 2]") << 2 << "^$"
            << "Quillora: the scenario %dir/scenario.json is not a JSON object\n";
        QTest::newRow("the probe with a broken scenario")
            << QStringList{"--check-screen-recording", "--scenario", scenario} << QStringList() << QByteArray("{") << 2
            << "^$"
            << "Quillora: the scenario %dir/scenario.json is not valid JSON: line 1, column 2: "
               "unterminated object\n";

        QTest::newRow("no display") << QStringList() << kNoDisplay << QByteArray("{}") << 1 << "^$" << noDisplay;
        // The xcb platform is forced so that the program tries display :7999 itself, and the row
        // expects that connection to fail with status 1.
        QTest::newRow("a display that cannot be opened")
            << QStringList() << QStringList{"QT_QPA_PLATFORM=xcb", "DISPLAY=:7999"} << QByteArray("{}") << 1 << "^$"
            << "Quillora: no display: could not connect to display :7999\n";
        // The link warning must appear exactly once and before the display message, since standard
        // error is compared whole.
        QTest::newRow("an invalid link is logged once")
            << QStringList{"quillora://%%%"} << kNoDisplay << QByteArray("{}") << 1 << "^$"
            << "Quillora.App: Ignored the link quillora://%%%: it is not a valid link.\n" + noDisplay;

        // These rows succeed without any display; an empty QString as expected error means
        // standard error must be empty.
        QTest::newRow("version, without a display") << QStringList{"--version"} << kNoDisplay << QByteArray("{}") << 0
                                                    << "^Quillora \\d+\\.\\d+\\.\\d+\\n$" << QString();
        QTest::newRow("the probe, without a display") << QStringList{"--check-screen-recording"} << kNoDisplay
                                                      << QByteArray("{}") << 0 << "^granted\\n$" << QString();
        // A scenario whose permissions set screenRecording to false turns the probe's answer from
        // "granted" into "denied".
        QTest::newRow("the probe reads the scenario")
            << QStringList{"--check-screen-recording", "--scenario", scenario} << QStringList()
            << QByteArray("{\"permissions\": {\"screenRecording\": false}}") << 0 << "^denied\\n$" << QString();
    }

    void answers()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, environment);
        QFETCH(QByteArray, scenario);
        QFETCH(int, status);
        QFETCH(QString, standardOutput);
        QFETCH(QString, standardError);

        // The scenario file is written into the process's own folder before the run, so %dir paths
        // in arguments and environment resolve to it.
        ProgramProcess program;
        const QString dir = program.folder();
        QFile file(QDir(dir).filePath(QStringLiteral("scenario.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(scenario);
        file.close();
        // Each change is split at its first '=': without one the variable is removed, and with one
        // the rest becomes the value after %dir substitution.
        for (const QString& change : std::as_const(environment)) {
            const qsizetype equals = change.indexOf(u'=');
            if (equals < 0)
                program.environment.remove(change);
            else
                program.environment.insert(change.left(equals),
                                           change.mid(equals + 1).replace(QLatin1String("%dir"), dir));
        }
        for (QString& argument : arguments)
            argument.replace(QLatin1String("%dir"), dir);

        QVERIFY(program.run(arguments));
        // Checked before the output, so a crash fails here instead of showing up as a confusing
        // text mismatch.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(QString::fromUtf8(program.standardError()), standardError.replace(QLatin1String("%dir"), dir));
        // On a mismatch, the raw standard output is shown as the failure message.
        QVERIFY2(QRegularExpression(standardOutput).match(QString::fromUtf8(program.standardOutput())).hasMatch(),
                 program.standardOutput().constData());
        // The exit code is compared last, so an unexpected status is reported only once the texts
        // have matched.
        QCOMPARE(program.exitCode(), status);
    }

    void helpNamesEveryOptionAndTheLinks()
    {
        ProgramProcess program;
        // Help must print with no display at all, just like --version.
        for (const QString& name : kNoDisplay)
            program.environment.remove(name);
        QVERIFY(program.run({QStringLiteral("--help")}));
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(program.standardError(), QByteArray());
        const QString help = QString::fromUtf8(program.standardOutput());
        QVERIFY2(help.startsWith(QLatin1String("Usage: quillora [options] [links...]\n")), qPrintable(help));
        for (const char* item : {"--scenario <file>", "--check-screen-recording", "-h, --help", "-v, --version",
                                 "quillora://settings", "QUILLORA_SCENARIO"})
            QVERIFY2(help.contains(QLatin1String(item)), item);
        // Qt's own options are not the program's.
        QVERIFY(!help.contains(QLatin1String("--help-all")));
    }
};

// The test process itself needs no GUI; only the child program would open a display.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
