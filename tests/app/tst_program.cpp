#include "app/Program.h"
#include "base/ManualScheduler.h"
#include "base/UserDefaults.h"
#include "platform/Application.h"
#include "platform/sim/SimDesktop.h"
#include "shell/AppState.h"
#include "shell/QuilloraApp.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quillora;

namespace {

QList<QUrl> urls(const QStringList& texts)
{
    QList<QUrl> result;
    for (const QString& text : texts)
        result.append(QUrl(text));
    return result;
}

/// The program on a one-screen desktop with no applications, its settings in a folder of its
/// own, its queues run by hand. `events` lists what the desktop hands the program, in order:
/// "launched", "open <links>" and "reopen".
struct Run {
    Run()
    {
        QFile scenario(folder.filePath(QStringLiteral("scenario.json")));
        if (scenario.open(QIODevice::WriteOnly))
            scenario.write(R"({"screens": [{"frame": [0, 0, 1728, 1117], "builtIn": true}]})");
        // A later launch: the tour was offered before.
        UserDefaults defaults(folder.filePath(QStringLiteral("defaults.cbor")));
        defaults.setBool(QStringLiteral("didPresentInitialOnboarding"), true);
        defaults.flush();
        program = std::make_unique<Program>(
            scheduler, scheduler,
            Program::Options{scenario.fileName(), folder.filePath(QStringLiteral("defaults.cbor")), {}, nullptr, false,
                             WorkQueue::Mode::Manual});
        QObject::connect(program.get(), &Program::stepDone, program.get(), [this](const QString& step) {
            steps << step;
            if (step == QLatin1String("desktop"))
                watch(program->desktop()->application());
            if (onStep)
                onStep(step);
        });
    }

    void watch(platform::Application& application)
    {
        QObject::connect(&application, &platform::Application::didFinishLaunching, program.get(),
                         [this] { events << QStringLiteral("launched"); });
        QObject::connect(&application, &platform::Application::openUrlsRequested, program.get(),
                         [this](const QList<QUrl>& links) {
                             QStringList texts;
                             for (const QUrl& link : links)
                                 texts << link.toString();
                             events << QStringLiteral("open ") + texts.join(u' ');
                         });
        QObject::connect(&application, &platform::Application::reopenRequested, program.get(),
                         [this] { events << QStringLiteral("reopen"); });
    }

    QTemporaryDir folder;
    ManualScheduler scheduler;
    std::unique_ptr<Program> program;
    std::function<void(const QString&)> onStep;
    QStringList steps;
    QStringList events;
};

} // namespace

class TestProgram : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void buildsNothingUntilTheQueueTurnsThenOneStepPerTurn()
    {
        Run run;
        run.program->start();
        // The event loop gets its first turn before anything is built: a later start is answered.
        QVERIFY(!run.program->desktop());
        QVERIFY(run.steps.isEmpty());
        QVERIFY(!run.program->isBuilt());

        // Work queued during a step (as a socket's message is) runs before the next step.
        run.onStep = [&run](const QString& step) {
            run.scheduler.post([&run, step] { run.steps << QStringLiteral("after ") + step; });
        };
        run.scheduler.runPending();
        QStringList expected;
        for (const QString& step : Program::stepNames())
            expected << step << QStringLiteral("after ") + step;
        QCOMPARE(run.steps, expected);
        QVERIFY(run.program->isBuilt());
        QVERIFY(run.program->app()->appState().didStart());
        // Nothing draws the desktop's windows and levels: its changes are logged instead.
        QVERIFY(run.program->desktop()->changeLog().isOn());
    }

    void handoversWaitForTheLaunchAndKeepTheirOrder_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::newRow("before the first turn") << QString();
        for (const QString& step : Program::stepNames())
            QTest::newRow(qPrintable(QStringLiteral("after the step ") + step)) << step;
        QTest::newRow("once launched") << QStringLiteral("launched");
    }

    void handoversWaitForTheLaunchAndKeepTheirOrder()
    {
        QFETCH(QString, moment);
        Run run;
        const auto handOver = [&run] {
            run.program->takeHandover(urls({"quillora://second", "quillora://third"}));
            run.program->takeHandover({});
        };
        run.onStep = [&](const QString& step) {
            if (step == moment)
                handOver();
        };
        run.program->start(urls({"quillora://first"}));
        if (moment.isEmpty())
            handOver();
        run.scheduler.runPending();
        if (moment == QLatin1String("launched")) {
            QVERIFY(run.program->isBuilt());
            handOver();
        }
        // The links of the command line come with the launch; later starts' follow, in order.
        QCOMPARE(run.events, (QStringList{"launched", "open quillora://first", "open quillora://second quillora://third",
                                          "reopen"}));
    }

    void startingTwiceBuildsOnce()
    {
        Run run;
        run.program->start(urls({"quillora://first"}));
        run.program->start(urls({"quillora://again"}));
        run.scheduler.runPending();
        QCOMPARE(run.steps, Program::stepNames());
        QCOMPARE(run.events, (QStringList{"launched", "open quillora://first"}));
    }
};

QTEST_MAIN(TestProgram)
#include "tst_program.moc"
