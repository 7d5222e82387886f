/*
 * Keeps the simulated screens and pointer position. The scenario setters replace or extend the
 * screen list and emit screensChanged. The program's pointer calls update the stored position and,
 * when a recorder is set, log one line per call.
 */
#include "platform/sim/SimDisplays.h"

#include "platform/sim/SimRecorder.h"

#include <QLocale>

namespace quillora::sim {

void SimDisplays::setScreens(const QList<platform::Screen>& screens)
{
    m_screens = screens;
    Q_EMIT screensChanged();
}

void SimDisplays::addScreen(const platform::Screen& screen)
{
    m_screens.append(screen);
    Q_EMIT screensChanged();
}

namespace {

// Formats a point as "x,y" in the shortest decimal form that reads back to the same value; for
// example, (10.5, 3.0) gives "10.5,3".
QString describePoint(const QPointF& p)
{
    return QString::number(p.x(), 'g', QLocale::FloatingPointShortest) + QLatin1Char(',')
        + QString::number(p.y(), 'g', QLocale::FloatingPointShortest);
}

} // namespace

void SimDisplays::warp(const QPointF& location)
{
    m_pointer = location;
    if (m_recorder)
        m_recorder->record(QStringLiteral("warp-pointer ") + describePoint(location));
}

bool SimDisplays::postMouseMoved(const QPointF& location)
{
    // A refused move leaves the pointer where it was and records nothing.
    if (m_mouseEventsUnavailable)
        return false;
    m_pointer = location;
    if (m_recorder)
        m_recorder->record(QStringLiteral("post-mouse-moved ") + describePoint(location));
    return true;
}

qint32 SimDisplays::associateMouseAndCursorPosition(bool connected)
{
    // The error is read once, so the recorded call and the state change agree. The call is
    // recorded whatever the error, but only an error of 0 changes the detached state.
    const qint32 error = m_cursorAssociationError;
    if (m_recorder)
        m_recorder->record(connected ? QStringLiteral("associate-cursor on") : QStringLiteral("associate-cursor off"));
    if (error == 0)
        m_cursorDetached = !connected;
    return error;
}

} // namespace quillora::sim
