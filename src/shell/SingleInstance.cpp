/*
 * Keeps one copy of the program running per user over a local socket. A new start first calls
 * `becomeRunningCopy`: if it can listen, it becomes the running copy; if the name is taken, it
 * sends its links with `handOver` and waits for the answer. A stale socket, one nobody answers on,
 * is removed and listened on again. On the running side, `acceptConnections` and `readFrom` read
 * one newline-terminated JSON line per connection and check it with `readMessage`. They answer
 * "ok", then emit `handedOver`; any overlong or malformed message closes the connection.
 */
#include "shell/SingleInstance.h"

#include "shell/AppState.h"
#include "shell/CommandLine.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <unistd.h>

namespace quillora {

namespace {

// The answer includes its newline, so the reader can wait for one full line and compare the bytes
// exactly.
const QLatin1String kLinks("links");
const QByteArray kAnswer("ok\n");

// The process at the other end of a connected local socket.
std::optional<qint64> peerProcess(const QLocalSocket& socket)
{
    // Uses Linux's SO_PEERCRED to ask the kernel for the peer's credentials. A failed call, or a
    // pid that is not positive, is reported as unknown.
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0
        || credentials.pid <= 0)
        return std::nullopt;
    return credentials.pid;
}

} // namespace

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent),
      m_serverName(std::move(serverName))
{ }

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultServerName()
{
    // The runtime folder is used only when it is set and really is a directory; otherwise the user
    // id keeps different users' sockets in the shared temporary folder apart.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return QDir(runtime).filePath(QStringLiteral("quillora.socket"));
    return QDir(QDir::tempPath()).filePath(QStringLiteral("quillora-%1.socket").arg(::getuid()));
}

SingleInstance::Handover SingleInstance::handOver(const QList<QUrl>& links)
{
    // Cleared first so that a failed connection reports no running copy, not the one from an
    // earlier handover.
    m_runningCopyProcess.reset();
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(connectMilliseconds))
        return Handover::NoRunningCopy;
    // Recorded once connected, even if the answer never comes.
    m_runningCopyProcess = peerProcess(socket);
    // One bound for the whole answer, however it arrives.
    QDeadlineTimer deadline(answerMilliseconds);
    socket.write(message(links));
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return Handover::NotAnswered;
    // Waits for a full line. More than three bytes without a newline can no longer be "ok\n", so
    // the wait stops early. For example, four bytes with no newline end it as NotAnswered.
    while (!socket.canReadLine()) {
        if (socket.bytesAvailable() > kAnswer.size() || deadline.hasExpired()
            || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return Handover::NotAnswered;
    }
    // The line is compared newline included; anything other than exactly "ok\n" counts as not
    // answered.
    return socket.readLine() == kAnswer ? Handover::Delivered : Handover::NotAnswered;
}

SingleInstance::Handover SingleInstance::becomeRunningCopy(const QList<QUrl>& links)
{
    // A repeat call replaces the earlier server instead of leaving a second one listening.
    delete m_server;
    m_server = new QLocalServer(this);
    // In the temporary folder others could reach the socket; only this user may.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    // A successful listen means this process is now the running copy, reported as NoRunningCopy.
    if (m_server->listen(m_serverName))
        return Handover::NoRunningCopy;
    // The name is taken. If a copy accepts the connection, its result (Delivered or NotAnswered)
    // is passed back as it is; only when none connects is the socket treated as left by a crash,
    // removed and listened on again.
    if (m_server->serverError() == QAbstractSocket::AddressInUseError) {
        if (const Handover handover = handOver(links); handover != Handover::NoRunningCopy)
            return handover;
        QLocalServer::removeServer(m_serverName);
        if (m_server->listen(m_serverName))
            return Handover::NoRunningCopy;
    }
    // Any other failure still lets this process run, only without the guard.
    qCWarning(lcShell, "Could not listen on %s (%s): a later start runs a second copy.", qPrintable(m_serverName),
              qPrintable(m_server->errorString()));
    return Handover::NoRunningCopy;
}

QByteArray SingleInstance::message(const QList<QUrl>& links)
{
    QJsonArray array;
    // Fully encoded links carry no raw spaces or non-ASCII, and compact JSON holds no newline, so
    // the message stays on one line.
    for (const QUrl& link : links)
        array.append(link.toString(QUrl::FullyEncoded));
    return QJsonDocument(QJsonObject{{kLinks, array}}).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<QList<QUrl>> SingleInstance::readMessage(const QByteArray& line)
{
    // The same bound as the reader enforces on the socket, so a parsed line never exceeds it.
    if (line.size() > maxMessageBytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue value = document.object().value(kLinks);
    if (!value.isArray())
        return std::nullopt;
    QList<QUrl> links;
    // A single entry that is not a string, or not a program link, rejects the whole message. An
    // empty array is valid and yields an empty list, meaning "show yourself".
    for (const QJsonValue& item : value.toArray()) {
        const QUrl url(item.toString(), QUrl::StrictMode);
        if (!item.isString() || !CommandLine::isProgramLink(url))
            return std::nullopt;
        links.append(url);
    }
    return links;
}

void SingleInstance::acceptConnections()
{
    // Drains every pending connection. Each socket deletes itself once disconnected, and reads
    // again whenever more data arrives.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // Data can already be buffered when the connection is taken, before any readyRead.
        readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket* socket)
{
    const auto drop = [this, socket](const char* what) {
        qCWarning(lcShell, "Dropped %s message on %s.", what, qPrintable(m_serverName));
        socket->abort();
        socket->deleteLater();
    };
    // Keeps waiting for the rest of a partial line, but drops the peer once it has sent more than
    // the limit without a newline.
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > maxMessageBytes)
            drop("an overlong");
        return;
    }
    // readLine keeps one byte of its bound for a terminating zero.
    QByteArray line = socket->readLine(maxMessageBytes + 2);
    if (!line.endsWith('\n'))
        return drop("an overlong");
    line.chop(1);
    const std::optional<QList<QUrl>> links = readMessage(line);
    if (!links)
        return drop("a malformed");
    // The answer is written and flushed before disconnecting so the sender sees "ok" before the
    // connection closes; the disconnect then triggers the socket's deleteLater.
    socket->write(kAnswer);
    socket->flush();
    socket->disconnectFromServer();
    Q_EMIT handedOver(*links);
}

} // namespace quillora
