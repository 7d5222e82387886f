/*
 * Builds the window service's parts on a simulated desktop, and reads back the last record the
 * performance profile logged.
 */
#include "support/WindowServiceFixture.h"

#include <QFile>
#include <QJsonDocument>

namespace quillora::test {

// Members are built in the header's declaration order, and each takes references to members
// declared above it; listing needs reader, applications, discovery and capture, and
// windowActivation needs listing and pointerCentring.
WindowServiceFixture::WindowServiceFixture()
    : writer(logDir.path(), f.scheduler, WorkQueue::Mode::Manual),
      profile(f.scheduler, f.scheduler, writer, PerformanceProfile::BuildInfo{}),
      activation(f.desktop.workspace(), f.scheduler, f.scheduler),
      reader(*f.platform().accessibility),
      applications(*f.platform().workspace),
      discovery(*f.platform().windowServer),
      capture(*f.platform().permissions, *f.platform().windowServer, f.scheduler, profile),
      listing(reader, applications, discovery, capture),
      pointerCentring(reader, applications, discovery, *f.platform().displays, *f.platform().pointer, f.scheduler),
      windowActivation(reader, applications, listing, pointerCentring, activation, f.scheduler)
{ }

QJsonObject WindowServiceFixture::endProfileSession()
{
    profile.endKeymapSession(QStringLiteral("dismissed"));
    // The writer's queue is manual, so the log is written only once it runs here.
    writer.queue().runAll();
    QFile file(*writer.logFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    // Trailing empty lines, like the one after the final newline, are dropped so the last element
    // is the newest record.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(lines.last()).object();
}

} // namespace quillora::test
