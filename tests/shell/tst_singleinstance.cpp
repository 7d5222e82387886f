/*
 * Tests the handover between a later start and the copy already running: how a list of links is
 * encoded as one newline-ended JSON line and read back, how the running copy's local socket server
 * takes or drops what a client sends, how a socket file left by a crash is replaced, and how the
 * built program behaves end to end through ProgramProcess. Raw Unix-socket helpers fake two
 * failures: a crashed copy, which is a bound file with no listener, and a copy that reads but
 * never answers. Listening bundles a temporary folder, an instance and a spy on its handedOver
 * signal for in-process tests.
 */
#include "shell/SingleInstance.h"
#include "support/ProgramProcess.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

using namespace quillora;
using quillora::test::ProgramProcess;
using Handover = SingleInstance::Handover;

// Lets QVariant hold the link list carried by handedOver, so spy arguments can be read back with
// value<QList<QUrl>>().
Q_DECLARE_METATYPE(QList<QUrl>)

namespace {

// What a copy that crashed leaves behind: a socket file nobody listens on.
bool leaveStaleSocket(const QString& path)
{
    // Binding creates the socket file, and closing without listen or unlink leaves that file
    // behind with nothing accepting on it.
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL, so a name that fills it entirely is refused
    // rather than cut short.
    if (name.size() >= qsizetype(sizeof address.sun_path))
        return false;
    // The copy takes size() + 1 bytes so the NUL that QByteArray keeps after its data ends the
    // path.
    std::memcpy(address.sun_path, name.constData(), name.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    // True only when bind worked and the file is really there; callers treat false as a broken
    // setup.
    return bound && QFileInfo::exists(path);
}

QList<QUrl> urls(const QStringList& texts)
{
    QList<QUrl> result;
    for (const QString& text : texts)
        result.append(QUrl(text, QUrl::StrictMode));
    return result;
}

// A well-formed message padded with spaces (JSON allows them) to `size` bytes, newline excluded.
QByteArray paddedMessage(qsizetype size)
{
    // message() always ends in one newline, so chopping it and padding with spaces makes the line
    // exactly size bytes; maxMessageBytes + 1 gives a line one byte over the bound.
    QByteArray line = SingleInstance::message({});
    line.chop(1);
    return line + QByteArray(size - line.size(), ' ');
}

/// A copy that listens on `path` but never answers: it takes one connection, reads what comes
/// and hangs up. Its own process is the copy a later start reaches.
class SilentCopy {
public:
    explicit SilentCopy(const QString& path)
    {
        const QByteArray name = QFile::encodeName(path);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (name.size() >= qsizetype(sizeof address.sun_path))
            return;
        std::memcpy(address.sun_path, name.constData(), name.size() + 1);
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // On a failed bind or listen the descriptor is closed and reset to -1, so isListening()
        // reports the failure and the destructor skips it.
        if (m_fd >= 0
            && (::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
                || ::listen(m_fd, 4) != 0)) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~SilentCopy()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool isListening() const { return m_fd >= 0; }

    /// Waits (30 s at most) for a later start, reads its message and hangs up without an answer;
    /// the message read, empty when none came.
    QByteArray hangUpOnNextStart()
    {
        // POLLIN on a listening socket signals a pending connection; with no start within 30 s,
        // nothing is accepted.
        pollfd waiting{m_fd, POLLIN, 0};
        if (::poll(&waiting, 1, 30000) != 1)
            return {};
        const int connection = ::accept(m_fd, nullptr, nullptr);
        if (connection < 0)
            return {};
        QByteArray message;
        char buffer[4096];
        pollfd reading{connection, POLLIN, 0};
        // Reads until the data ends in a newline, the peer closes (read returns 0), a read fails,
        // or 30 s pass with no data.
        while (!message.endsWith('\n') && ::poll(&reading, 1, 30000) == 1) {
            const ssize_t count = ::read(connection, buffer, sizeof buffer);
            if (count <= 0)
                break;
            message.append(buffer, count);
        }
        ::close(connection);
        return message;
    }

private:
    int m_fd = -1;
};

/// A running copy in this process, listening on a socket in a folder of its own.
struct Listening {
    // Members are built in declaration order, so dir exists before instance takes a path in it,
    // and instance exists before the spy watches it.
    Listening()
        : instance(dir.filePath(QStringLiteral("quillora.socket"))),
          received(&instance, &SingleInstance::handedOver)
    { }

    /// Connects a client and writes `bytes`; the client stays open.
    std::unique_ptr<QLocalSocket> send(const QByteArray& bytes)
    {
        auto client = std::make_unique<QLocalSocket>();
        client->connectToServer(instance.serverName());
        // Gives nullptr when no connection is made within 5 s; callers check for this with
        // QVERIFY.
        if (!client->waitForConnected(5000))
            return nullptr;
        client->write(bytes);
        client->flush();
        // The client is returned still open, so any disconnect the test sees comes from the
        // running copy.
        return client;
    }

    QTemporaryDir dir;
    SingleInstance instance;
    QSignalSpy received;
};

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Messages

    void aMessageCarriesItsLinks_data()
    {
        QTest::addColumn<QStringList>("links");
        QTest::newRow("none: come forward") << QStringList();
        QTest::newRow("one") << QStringList{"quillora://settings"};
        QTest::newRow("several, in order, with encoded text") << QStringList{
            "quillora://other", "quillora:///settings", "quillora://settings?target=G%C3%A9n%C3%A9ral%20x"};
    }

    void aMessageCarriesItsLinks()
    {
        QFETCH(QStringList, links);
        // The encoded message is exactly one line, and readMessage, given it without its newline,
        // returns the same links in the same order.
        const QByteArray message = SingleInstance::message(urls(links));
        QVERIFY(message.endsWith('\n'));
        QCOMPARE(message.count('\n'), 1);
        QCOMPARE(SingleInstance::readMessage(message.chopped(1)), std::optional(urls(links)));
    }

    void malformedMessagesCarryNothing_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("quillora://settings");
        QTest::newRow("cut short") << QByteArray("{\"links\":[\"quillora://settings\"]");
        QTest::newRow("a list") << QByteArray("[\"quillora://settings\"]");
        QTest::newRow("no links") << QByteArray("{}");
        QTest::newRow("links that are not a list") << QByteArray("{\"links\":\"quillora://settings\"}");
        QTest::newRow("a link that is not text") << QByteArray("{\"links\":[1]}");
        QTest::newRow("a link of another scheme") << QByteArray("{\"links\":[\"file:///etc/passwd\"]}");
        QTest::newRow("an invalid link") << QByteArray("{\"links\":[\"quillora://%%%\"]}");
        // One byte over maxMessageBytes, newline left out, is refused even though the JSON itself
        // is valid.
        QTest::newRow("one byte over the bound") << paddedMessage(SingleInstance::maxMessageBytes + 1);
    }

    void malformedMessagesCarryNothing()
    {
        QFETCH(QByteArray, line);
        // Each malformed line yields nullopt rather than an empty list, which would mean come
        // forward.
        QCOMPARE(SingleInstance::readMessage(line), std::nullopt);
    }

    // The running copy

    void theRunningCopyTakesOnlyWellFormedMessages_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QStringList>("links");
        QTest::newRow("links") << SingleInstance::message(urls({"quillora://settings", "quillora://other"})) << true
                               << QStringList{"quillora://settings", "quillora://other"};
        QTest::newRow("come forward") << SingleInstance::message({}) << true << QStringList();
        // Exactly maxMessageBytes plus a newline is taken, so the bound counts the line without
        // its newline.
        QTest::newRow("exactly at the bound") << paddedMessage(SingleInstance::maxMessageBytes) + '\n'
                                              << true << QStringList();
        QTest::newRow("a malformed line") << QByteArray("hello\n") << false << QStringList();
        QTest::newRow("a link of another scheme")
            << QByteArray("{\"links\":[\"https://example.com\"]}\n") << false << QStringList();
        // With no newline at all, the copy must give up once the bound is passed instead of
        // waiting for the end of the line.
        QTest::newRow("a line without end, past the bound")
            << QByteArray(SingleInstance::maxMessageBytes + 1, 'a') << false << QStringList();
        QTest::newRow("a line past the bound") << paddedMessage(SingleInstance::maxMessageBytes + 1) + '\n'
                                               << false << QStringList();
    }

    void theRunningCopyTakesOnlyWellFormedMessages()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, taken);
        QFETCH(QStringList, links);
        Listening copy;
        // NoRunningCopy here means nothing answered on the path, so this instance now listens on
        // it.
        QCOMPARE(copy.instance.becomeRunningCopy({}), Handover::NoRunningCopy);
        const auto client = copy.send(bytes);
        QVERIFY(client);
        // The copy ends every connection: after its answer, or at once.
        QSignalSpy ended(client.get(), &QLocalSocket::disconnected);
        QVERIFY(ended.wait(5000));
        // A taken message gets "ok\n" before the hang-up; a refused one gets a hang-up with
        // nothing written.
        QCOMPARE(client->readAll(), taken ? QByteArray("ok\n") : QByteArray());
        QCOMPARE(copy.received.size(), taken ? 1 : 0);
        if (taken)
            QCOMPARE(copy.received.first().first().value<QList<QUrl>>(), urls(links));

        // It goes on taking messages.
        copy.received.clear();
        // After a refused or finished connection, the server still takes new ones.
        QVERIFY(copy.send(SingleInstance::message(urls({"quillora://settings"}))));
        QVERIFY(copy.received.wait(5000));
        QCOMPARE(copy.received.first().first().value<QList<QUrl>>(), urls({"quillora://settings"}));
    }

    void aSocketLeftByACrashIsReplaced()
    {
        Listening copy;
        QVERIFY(leaveStaleSocket(copy.instance.serverName()));
        // Meeting the stale file, handOver reports no running copy rather than a failure.
        QCOMPARE(copy.instance.handOver({}), Handover::NoRunningCopy);
        // Listening on the same path must then succeed, which shows the stale file was replaced.
        QCOMPARE(copy.instance.becomeRunningCopy({}), Handover::NoRunningCopy);
        QVERIFY(copy.send(SingleInstance::message({})));
        QVERIFY(copy.received.wait(5000));
    }

    // The program

    void laterStartsGoToTheRunningCopy()
    {
        // Program-level tests need the built executable and are skipped without it.
        if (ProgramProcess::executable().isEmpty())
            QSKIP("QUILLORA_EXECUTABLE names the built program when run through ctest");
        ProgramProcess running;
        running.start({});
        QVERIFY(running.waitUntilListening());

        // A link reaches the running copy's open-URL handling, which logs one it cannot use.
        ProgramProcess later(running.folder());
        QVERIFY(later.run({QStringLiteral("quillora://nothing-here")}));
        QCOMPARE(later.exitCode(), 0);
        // The later start reports the handover on its own standard error and exits with 0.
        QVERIFY2(later.standardError().contains("running already"), later.standardError().constData());
        QVERIFY(running.waitForError("Ignored the link quillora://nothing-here: it names nothing the program opens."));

        // Without links, a request to come forward; handing it over needs no display.
        ProgramProcess withoutDisplay(running.folder());
        // Removing every display variable shows that handing over happens before any display is
        // needed.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            withoutDisplay.environment.remove(QLatin1String(name));
        QVERIFY(withoutDisplay.run({}));
        QCOMPARE(withoutDisplay.exitCode(), 0);

        // An invalid link is logged once, by the start that was given it; the rest are handed over.
        QVERIFY(later.run({QStringLiteral("quillora://%%%"), QStringLiteral("quillora://also-nothing")}));
        QCOMPARE(later.exitCode(), 0);
        // The invalid link is checked and logged by the later start alone and never sent on, so
        // the running copy's log never contains it.
        QCOMPARE(later.standardError().count("Ignored the link"), 1);
        QVERIFY(later.standardError().contains("Ignored the link quillora://%%%: it is not a valid link."));
        QVERIFY(running.waitForError("Ignored the link quillora://also-nothing"));
        QVERIFY(!running.standardError().contains("%%%"));

        // The probe answers for itself.
        QVERIFY(later.run({QStringLiteral("--check-screen-recording")}));
        QCOMPARE(later.exitCode(), 0);
        QCOMPARE(later.standardOutput(), QByteArray("granted\n"));
        QCOMPARE(later.standardError(), QByteArray());

        QVERIFY(running.isRunning());
        // The running copy itself never reported finding another copy.
        QVERIFY(!running.standardError().contains("running already"));
    }

    void aCrashedCopysSocketDoesNotStopTheNextStart()
    {
        if (ProgramProcess::executable().isEmpty())
            QSKIP("QUILLORA_EXECUTABLE names the built program when run through ctest");
        ProgramProcess running;
        // The stale file is made before the program starts, so the program has to replace it to
        // start listening.
        QVERIFY(leaveStaleSocket(running.serverName()));
        running.start({});
        QVERIFY(running.waitUntilListening());
        ProgramProcess later(running.folder());
        QVERIFY(later.run({QStringLiteral("quillora://nothing-here")}));
        QCOMPARE(later.exitCode(), 0);
        QVERIFY(running.waitForError("Ignored the link quillora://nothing-here"));
    }

    void aCopyThatDoesNotAnswerIsNamedWithWhatToDo()
    {
        if (ProgramProcess::executable().isEmpty())
            QSKIP("QUILLORA_EXECUTABLE names the built program when run through ctest");
        ProgramProcess later;
        // The silent copy sits on the path the later start will use, so the later start reaches
        // this test process.
        SilentCopy copy(later.serverName());
        QVERIFY(copy.isListening());
        later.start({QStringLiteral("quillora://settings")});
        // The exact encoded message arrives before the hang-up.
        QCOMPARE(copy.hangUpOnNextStart(), SingleInstance::message(urls({"quillora://settings"})));
        QVERIFY(later.waitForEnd());
        // Exit code 1 marks the failed handover.
        QCOMPARE(later.exitCode(), 1);
        // The copy it reached is this process: the message names it and how to end it.
        const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid());
        QVERIFY2(later.standardError().contains(QByteArray("running already (process " + pid + ") but did not answer")),
                 later.standardError().constData());
        QVERIFY2(later.standardError().contains(QByteArray("`kill " + pid + "`")), later.standardError().constData());
    }
};

// A QCoreApplication without a GUI runs the tests; it provides the event loop the spies wait on
// and the pid checked above.
QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
