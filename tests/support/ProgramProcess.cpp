/*
 * Runs the built program as a child process inside a folder tree of its own. The constructor makes
 * home, config, state and runtime folders and points the environment at them, and `start` launches
 * with that environment. The wait methods block up to 30 seconds each, while appending the child's
 * output and error to buffers that `start` clears. `waitUntilListening` retries connecting to the
 * socket in the runtime folder each time that folder changes.
 */
#include "support/ProgramProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLocalSocket>
#include <QSignalSpy>

namespace quillora::test {

namespace {

// Each single wait below has this limit.
constexpr int kWaitMilliseconds = 30000;

} // namespace

QString ProgramProcess::executable()
{
    return qEnvironmentVariable("QUILLORA_EXECUTABLE");
}

ProgramProcess::ProgramProcess()
    : ProgramProcess(QString())
{ }

ProgramProcess::ProgramProcess(const QString& folder)
    : m_folder(folder.isEmpty() ? m_ownFolder.path() : folder)
{
    const QDir dir(m_folder);
    for (const char* name : {"home", "config", "state", "runtime"})
        dir.mkpath(QLatin1String(name));
    environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), dir.filePath(QStringLiteral("state")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
    // Owner-only access, as the XDG runtime directory rules ask of that folder.
    QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The offscreen platform lets the child run without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Keeps a scenario set in the test's own environment from reaching the child.
    environment.remove(QStringLiteral("QUILLORA_SCENARIO"));
}

ProgramProcess::~ProgramProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(kWaitMilliseconds);
    }
}

QString ProgramProcess::serverName() const
{
    return QDir(m_folder).filePath(QStringLiteral("runtime/quillora.socket"));
}

void ProgramProcess::start(const QStringList& arguments)
{
    m_standardOutput.clear();
    m_standardError.clear();
    m_process.setProcessEnvironment(environment);
    m_process.start(executable(), arguments);
}

bool ProgramProcess::run(const QStringList& arguments)
{
    start(arguments);
    return waitForEnd();
}

bool ProgramProcess::waitForEnd()
{
    const bool ended = m_process.waitForFinished(kWaitMilliseconds);
    collectOutput();
    return ended;
}

bool ProgramProcess::waitForError(const QByteArray& text)
{
    // Makes `waitForReadyRead` wake on standard error data.
    m_process.setReadChannel(QProcess::StandardError);
    collectOutput();
    // Leaves the loop when the text shows up or when no data arrives for 30 seconds, which
    // includes the child ending.
    while (!m_standardError.contains(text)) {
        if (!m_process.waitForReadyRead(kWaitMilliseconds))
            break;
        collectOutput();
    }
    collectOutput();
    return m_standardError.contains(text);
}

bool ProgramProcess::waitUntilListening()
{
    // Watches the folder holding the socket, so that a failed attempt waits for a change there
    // instead of retrying at once.
    QFileSystemWatcher watcher({QFileInfo(serverName()).absolutePath()});
    QSignalSpy changed(&watcher, &QFileSystemWatcher::directoryChanged);
    for (;;) {
        QLocalSocket socket;
        socket.connectToServer(serverName());
        if (socket.waitForConnected(kWaitMilliseconds))
            return true;
        // Gives up when the child has ended or the folder stays unchanged for 30 seconds.
        if (m_process.state() == QProcess::NotRunning || !changed.wait(kWaitMilliseconds))
            return false;
    }
}

void ProgramProcess::collectOutput()
{
    // Appends, so output gathered across several waits accumulates until the next `start`.
    m_standardOutput += m_process.readAllStandardOutput();
    m_standardError += m_process.readAllStandardError();
}

} // namespace quillora::test
