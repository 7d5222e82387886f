#pragma once

// What the benchmarks that start the whole program share: the program as its entry runs it on the
// demo desktop, as a later start (the tour was offered before, so global input runs at once), in
// folders of its own, offscreen, and the readings they take of the process.

#include "BenchSupport.h"
#include "app/Program.h"
#include "base/FreedMemory.h"
#include "base/QtScheduler.h"
#include "base/UserDefaults.h"
#include "platform/native/NativeVideoPlayback.h"
#include "shell/AppState.h"
#include "shell/QuilloraApp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace quillora::bench {

/// A field of /proc/self/status in kB ("VmRSS"), or -1.
inline long statusKilobytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLong();
    return -1;
}

/// The process's resident memory in MB, or a negative figure when it cannot be read.
inline double residentMegabytes()
{
    return double(statusKilobytes("VmRSS")) / 1024;
}

/// Runs the event loop until `done` holds or `limit` seconds have gone by; whether it held.
inline bool runUntil(const std::function<bool()>& done, double limit)
{
    QElapsedTimer clock;
    clock.start();
    bool held = done();
    if (held)
        return true;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        held = done();
        if (held || double(clock.elapsed()) / 1000 > limit)
            QCoreApplication::exit(0);
    });
    poll.start();
    QApplication::exec();
    return held;
}

/// Runs the event loop for `seconds`.
inline void runFor(double seconds)
{
    QElapsedTimer clock;
    clock.start();
    runUntil([&] { return double(clock.elapsed()) / 1000 >= seconds; }, seconds + 1);
}

/// The pixel density of Qt's first screen (QT_SCALE_FACTOR sets it offscreen).
inline double screenPixelRatio()
{
    return QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1;
}

/// The program as its entry builds it, started later than its first start, in folders of its
/// own and offscreen. `adjustDefaults` changes the settings before it starts.
class RunningProgram {
public:
    RunningProgram(int& argc, char** argv, const std::function<void(UserDefaults&)>& adjustDefaults = {})
    {
        // As the program's entry does, before any thread starts.
        FreedMemory::limitRetainedHeaps();
        useOwnFoldersOffscreen(m_folder);
        m_app = std::make_unique<QApplication>(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        const QString defaultsPath = m_folder.filePath(QStringLiteral("defaults.cbor"));
        {
            UserDefaults earlier(defaultsPath);
            earlier.setBool(QStringLiteral("didPresentInitialOnboarding"), true);
            if (adjustDefaults)
                adjustDefaults(earlier);
            earlier.flush();
        }
        m_program = std::make_unique<Program>(
            m_scheduler, m_scheduler,
            Program::Options{QStringLiteral(QUILLORA_SOURCE_DIR "/resources/demo/scenario.json"),
                             defaultsPath,
                             {},
                             &m_videoPlayback,
                             false});
        m_program->start();
        m_clock.start();
    }

    ~RunningProgram()
    {
        // The program goes before the application object its windows need.
        m_program.reset();
    }

    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    Program& program() { return *m_program; }
    /// The shell's composition root, once the program is built and has started; else none.
    AppState* appState() const
    {
        if (!m_program->isBuilt() || !m_program->app()->appState().didStart())
            return nullptr;
        return &m_program->app()->appState();
    }
    /// Seconds since the program was asked to start.
    double seconds() const { return double(m_clock.elapsed()) / 1000; }

private:
    QTemporaryDir m_folder;
    std::unique_ptr<QApplication> m_app;
    QtScheduler m_scheduler;
    native::NativeVideoPlayback m_videoPlayback;
    std::unique_ptr<Program> m_program;
    QElapsedTimer m_clock;
};

/// Runs this benchmark program again, once per entry of `runs`, each in a process of its own so
/// that none inherits another's heap: with `--run` and the entry, and with the environment
/// variables of the entry set. Whether every run succeeded.
struct SeparateRun {
    QByteArray argument;
    QList<std::pair<QByteArray, QByteArray>> environment;
};
inline bool runSeparately(char** argv, const QList<SeparateRun>& runs)
{
    const QByteArray self = QFile::encodeName(QFileInfo(QFile::decodeName(argv[0])).absoluteFilePath());
    bool succeeded = true;
    for (const SeparateRun& run : runs) {
        std::fflush(stdout);
        QByteArray command;
        for (const auto& [name, value] : run.environment)
            command += name + "='" + value + "' ";
        command += "'" + self + "' --run " + run.argument;
        succeeded = std::system(command.constData()) == 0 && succeeded;
    }
    return succeeded;
}

/// The value after `--run` on the command line, or none.
inline QByteArray runArgument(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--run")
            return QByteArray(argv[i + 1]);
    return {};
}

} // namespace quillora::bench
