// How long the main thread is held at a time while the program starts on the demo desktop, from
// the moment a later start can reach it (its socket listens) until it is idle: each event the
// loop delivers is one hold, and a later start's handover waits for the one under way. Prints
// the longest hold and the longest few with what they delivered, for a first start (the tour
// opens) and a later one (run as a child process of its own, so that nothing is warm).
// `--later` runs only the later start; `--top N` lists N holds.
#include "BenchSupport.h"
#include "app/Program.h"
#include "base/QtScheduler.h"
#include "base/UserDefaults.h"
#include "platform/native/NativeVideoPlayback.h"
#include "shell/AppState.h"
#include "shell/QuilloraApp.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QMetaEnum>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cxxabi.h>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

using namespace quillora;

namespace {

struct Hold {
    double at = 0;
    double milliseconds = 0;
    QString what;
};

/// The application object that times every event its loop delivers (nested deliveries count
/// within the outermost one).
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth > 0 || !m_clock.isValid()) {
            ++m_depth;
            const bool result = QApplication::notify(receiver, event);
            --m_depth;
            return result;
        }
        const QString what = describe(receiver, event);
        const qint64 begin = m_clock.nsecsElapsed();
        ++m_depth;
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        const qint64 end = m_clock.nsecsElapsed();
        record(begin, end, what);
        return result;
    }

    void startClock() { m_clock.start(); }
    double now() const { return double(m_clock.nsecsElapsed()) / 1e9; }
    /// A stretch of work outside the loop (building objects before it runs).
    void recordOutside(qint64 begin, qint64 end, const QString& what) { record(begin, end, what); }
    qint64 nanoseconds() const { return m_clock.nsecsElapsed(); }

    /// The seconds since the last hold longer than `milliseconds`.
    double quietFor(double milliseconds) const
    {
        double last = 0;
        for (const Hold& hold : m_holds)
            if (hold.milliseconds > milliseconds)
                last = hold.at + hold.milliseconds / 1000;
        return now() - last;
    }

    std::vector<Hold> holds() const { return m_holds; }

    /// Names the event under way (a start-up step) in place of its receiver.
    void nameCurrent(const QString& name) { m_currentName = name; }

private:
    static QString describe(QObject* receiver, QEvent* event)
    {
        const QMetaEnum types = QMetaEnum::fromType<QEvent::Type>();
        const char* type = types.valueToKey(event->type());
        QString name = receiver->objectName();
        return QStringLiteral("%1 to %2%3")
            .arg(type ? QLatin1String(type) : QString::number(event->type()),
                 QLatin1String(receiver->metaObject()->className()),
                 name.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(name));
    }

    void record(qint64 begin, qint64 end, const QString& what)
    {
        const QString name = std::exchange(m_currentName, QString());
        m_holds.push_back({double(begin) / 1e9, double(end - begin) / 1e6, name.isEmpty() ? what : name});
    }

    QElapsedTimer m_clock;
    int m_depth = 0;
    std::vector<Hold> m_holds;
    QString m_currentName;
};

/// The main queue, with each task naming the function that queued it (its lambda's type), so a
/// long queued call shows where it came from.
class NamingScheduler final : public Scheduler {
public:
    NamingScheduler(Scheduler& inner, TimedApplication& app)
        : m_inner(inner),
          m_app(app)
    { }

    void post(Task task) override { m_inner.post(named(std::move(task))); }
    ScheduledHandle postAfter(double seconds, Task task) override
    {
        return m_inner.postAfter(seconds, named(std::move(task)));
    }
    ScheduledHandle repeating(double interval, Task task) override
    {
        return m_inner.repeating(interval, named(std::move(task)));
    }
    bool isMainThread() const override { return m_inner.isMainThread(); }

private:
    // "quillora::AppState::start()::{lambda()#1}" becomes "AppState::start() lambda 1".
    static QString nameOf(const Task& task)
    {
        int status = 0;
        char* plain = abi::__cxa_demangle(task.target_type().name(), nullptr, nullptr, &status);
        QString name = status == 0 && plain ? QString::fromLatin1(plain) : QString::fromLatin1(task.target_type().name());
        std::free(plain);
        name.remove(QStringLiteral("quillora::"));
        // Parameter lists only lengthen the name: "f(int, std::function<void (A&)>)" becomes "f()".
        for (qsizetype open = name.indexOf(QLatin1Char('(')); open >= 0; open = name.indexOf(QLatin1Char('('), open + 1)) {
            qsizetype close = open + 1;
            for (int depth = 1; close < name.size() && depth > 0; ++close)
                depth += name[close] == QLatin1Char('(') ? 1 : name[close] == QLatin1Char(')') ? -1 : 0;
            name.remove(open + 1, close - open - 2);
        }
        name.replace(QStringLiteral("::{lambda()#"), QStringLiteral(" lambda "));
        name.remove(QLatin1Char('}'));
        return name;
    }

    Task named(Task task)
    {
        return [this, name = nameOf(task), task = std::move(task)] {
            m_app.nameCurrent(QStringLiteral("queued call from %1").arg(name));
            task();
        };
    }

    Scheduler& m_inner;
    TimedApplication& m_app;
};

int runOnce(int argc, char** argv, bool later, int top)
{
    QTemporaryDir folder;
    bench::useOwnFoldersOffscreen(folder);
    TimedApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QString defaultsPath = folder.filePath(QStringLiteral("defaults.cbor"));
    if (later) {
        // The tour was offered before.
        UserDefaults earlier(defaultsPath);
        earlier.setBool(QStringLiteral("didPresentInitialOnboarding"), true);
        earlier.flush();
    }

    app.startClock();
    const qint64 builtAt = app.nanoseconds();
    QtScheduler qtScheduler;
    NamingScheduler scheduler(qtScheduler, app);
    native::NativeVideoPlayback videoPlayback;
    Program program(scheduler, qtScheduler,
                    {QStringLiteral(QUILLORA_SOURCE_DIR "/resources/demo/scenario.json"), defaultsPath, {},
                     &videoPlayback, false});
    app.recordOutside(builtAt, app.nanoseconds(), QStringLiteral("building the program's entry objects"));
    QObject::connect(&program, &Program::stepDone, &app,
                     [&app](const QString& step) { app.nameCurrent(QStringLiteral("start-up step \"%1\"").arg(step)); });
    program.start();

    // Idle: the program has launched, the Keymap's late warming is past, and for a second no event
    // took longer than a few milliseconds; at most 30 s.
    constexpr double kQuietSeconds = 1.0;
    constexpr double kBusyMilliseconds = 5.0;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        const bool started = program.isBuilt() && program.app()->appState().didStart();
        const bool settled = started && app.now() > AppState::keymapLateWarmDelay + kQuietSeconds
            && app.quietFor(kBusyMilliseconds) > kQuietSeconds;
        if (settled || app.now() > 30)
            QCoreApplication::exit(settled ? 0 : 1);
    });
    poll.start();
    const int status = QApplication::exec();
    poll.stop();

    std::vector<Hold> holds = app.holds();
    const double idleAt = app.now();
    std::sort(holds.begin(), holds.end(), [](const Hold& a, const Hold& b) { return a.milliseconds > b.milliseconds; });
    double busy = 0;
    for (const Hold& hold : holds)
        busy += hold.milliseconds;
    const char* kind = later ? "later start" : "first start";
    std::printf("%s: longest main-thread stall %.1f ms; idle after %.2f s (%zu events, %.0f ms busy)%s\n", kind,
                holds.empty() ? 0.0 : holds.front().milliseconds, idleAt, holds.size(), busy,
                status == 0 ? "" : " [did not settle within 30 s]");
    for (std::size_t i = 0; i < holds.size() && int(i) < top; ++i)
        std::printf("  %7.1f ms at %6.3f s  %s\n", holds[i].milliseconds, holds[i].at, qPrintable(holds[i].what));
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    bool laterOnly = false;
    int top = 8;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--later")
            laterOnly = true;
        else if (argument == "--top" && i + 1 < argc)
            top = QByteArray(argv[++i]).toInt();
    }
    if (laterOnly)
        return runOnce(argc, argv, true, top);
    const int status = runOnce(argc, argv, false, top);
    std::fflush(stdout);
    const QByteArray self = QFile::encodeName(QFileInfo(QFile::decodeName(argv[0])).absoluteFilePath());
    const QByteArray command = "'" + self + "' --later --top " + QByteArray::number(top);
    const int child = std::system(command.constData());
    return status == 0 && child == 0 ? 0 : 1;
}
