/*
 * Runs an Xvfb server as a child process for as long as the object lives. The constructor passes
 * -displayfd 1, so the server prints the display number it chose on standard output. It reads that
 * line into `name`; any failure leaves `name` empty and explains itself in `problem`.
 */
#include "support/VirtualDisplay.h"

namespace quillora::test {

VirtualDisplay::VirtualDisplay()
{
    m_server.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                    QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("1280x800x24")});
    if (!m_server.waitForStarted(10000)) {
        problem = QStringLiteral("Xvfb cannot start (%1); scripts/bootstrap installs it").arg(m_server.errorString());
        return;
    }
    QByteArray number;
    // Reads until a whole line arrives. Each wait lasts up to 20 s, and a timeout or closed output
    // ends the loop without a newline.
    while (!number.contains('\n') && m_server.waitForReadyRead(20000))
        number += m_server.readAllStandardOutput();
    if (!number.contains('\n')) {
        problem = QStringLiteral("Xvfb did not start: %1")
                      .arg(QString::fromLocal8Bit(m_server.readAllStandardError()).trimmed());
        return;
    }
    name = u':' + QString::fromLatin1(number.trimmed());
}

VirtualDisplay::VirtualDisplay(QString whyNot)
    : problem(std::move(whyNot))
{ }

VirtualDisplay::~VirtualDisplay()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.terminate();
    // It is asked to quit first and is killed only if it has not finished within 5 s.
    if (!m_server.waitForFinished(5000))
        m_server.kill();
}

void VirtualDisplay::useForApplication() const
{
    if (name.isEmpty())
        return;
    qputenv("DISPLAY", name.toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
}

} // namespace quillora::test
