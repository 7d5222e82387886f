#pragma once

#include <QProcess>
#include <QString>

namespace quillora::test {

/// A virtual X display of the test's own: Xvfb picks a display number nobody uses and writes it
/// out once it takes clients. It stops with this object.
class VirtualDisplay {
public:
    /// Starts the display and waits until it takes clients.
    VirtualDisplay();
    /// A display that is not started, for the reason given.
    explicit VirtualDisplay(QString whyNot);
    ~VirtualDisplay();

    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    /// Makes this process's application open the display on the X platform; call before the
    /// application is made. Does nothing when the display did not start.
    void useForApplication() const;

    /// ":3"; empty when it did not start.
    QString name;
    /// Why it did not start.
    QString problem;

private:
    QProcess m_server;
};

} // namespace quillora::test
