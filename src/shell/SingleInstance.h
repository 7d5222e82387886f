#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class QLocalServer;
class QLocalSocket;

namespace quillora {

/// Keeps one running copy of the program per user. The running copy listens on a local socket;
/// a later start hands it its links (none: a request to show itself, as reopening an application
/// does) and ends.
///
/// A message is one line of compact JSON, `{"links": ["quillora://…", …]}`, at most
/// `maxMessageBytes` long, answered with "ok" once taken. What arrives on the socket is outside
/// input: a longer message, or one that is not of this form, is dropped with its connection.
///
/// Main thread only. `handOver` also works before the application object exists.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Handover {
        /// The running copy took the links.
        Delivered,
        /// No copy listens (no socket, or one left by a copy that crashed).
        NoRunningCopy,
        /// A copy listens but did not answer in time.
        NotAnswered,
    };

    static constexpr qsizetype maxMessageBytes = 64 * 1024;

    explicit SingleInstance(QString serverName = defaultServerName(), QObject* parent = nullptr);
    ~SingleInstance() override;

    /// "quillora.socket" in the user's runtime folder ($XDG_RUNTIME_DIR); without one, a name
    /// carrying the user id in the temporary folder.
    static QString defaultServerName();
    QString serverName() const { return m_serverName; }

    /// How long a later start waits to connect, and then for the answer. A copy that is still
    /// starting takes a while to answer (it answers between its start-up steps), so the answer
    /// is given much longer than the connection, which a listening copy's system makes at once.
    static constexpr int connectMilliseconds = 1000;
    static constexpr int answerMilliseconds = 20000;

    /// Hands `links` to the running copy, waiting `connectMilliseconds` at most to connect and
    /// `answerMilliseconds` for its answer.
    Handover handOver(const QList<QUrl>& links);

    /// The process id of the copy the last handover reached; none when none listened (or the
    /// system did not tell).
    std::optional<qint64> runningCopyProcess() const { return m_runningCopyProcess; }

    /// Makes this process the running copy: it listens from now on. A socket nobody answers on
    /// was left by a crash and is replaced. When a copy started at the same moment got there
    /// first, `links` are handed to it instead and the result says how that went. NoRunningCopy
    /// when this process listens now, or (logged) could make no socket and runs unguarded.
    Handover becomeRunningCopy(const QList<QUrl>& links);

    /// The message that hands over `links`, newline included.
    static QByteArray message(const QList<QUrl>& links);
    /// The links a message carries (its line, newline excluded); nothing when it is malformed.
    static std::optional<QList<QUrl>> readMessage(const QByteArray& line);

Q_SIGNALS:
    /// A later start handed over `links`; empty when it asks the running copy to show itself.
    void handedOver(const QList<QUrl>& links);

private:
    void acceptConnections();
    void readFrom(QLocalSocket* socket);

    QString m_serverName;
    QLocalServer* m_server = nullptr;
    std::optional<qint64> m_runningCopyProcess;
};

} // namespace quillora
