#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace quillora::test {

/// The built program (QUILLORA_EXECUTABLE, set by ctest) run as a child process with a home,
/// settings, state and runtime folder of its own, so that tests running in parallel never share
/// a settings file or a single-copy socket. Children given one folder meet as later starts of
/// one user. A child still running at the end is killed.
class ProgramProcess {
public:
    /// The program's path; empty outside ctest (the test then skips).
    static QString executable();

    /// A child with folders of its own.
    ProgramProcess();
    /// A child with its folders in `folder`: a later start of the user of another child there.
    explicit ProgramProcess(const QString& folder);
    ~ProgramProcess();

    /// The child's environment, to adjust before it starts.
    QProcessEnvironment environment;

    /// The folder the child's settings, state and runtime folders are in.
    QString folder() const { return m_folder; }
    /// The single-copy socket of the child's user.
    QString serverName() const;

    void start(const QStringList& arguments);
    /// Starts the child and waits for its end (30 s at most); false when it did not end.
    bool run(const QStringList& arguments);
    /// Waits for the started child's end (30 s at most); false when it did not end.
    bool waitForEnd();
    /// With a running child: reads its standard error until `text` appeared in it; false when
    /// the child ended first or took longer than 30 s.
    bool waitForError(const QByteArray& text);
    /// Waits until the child's user has a copy that accepts connections on its socket.
    bool waitUntilListening();

    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    int exitCode() const { return m_process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }
    QByteArray standardOutput() const { return m_standardOutput; }
    QByteArray standardError() const { return m_standardError; }

private:
    void collectOutput();

    QTemporaryDir m_ownFolder;
    QString m_folder;
    QProcess m_process;
    QByteArray m_standardOutput;
    QByteArray m_standardError;
};

} // namespace quillora::test
