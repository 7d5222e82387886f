/*
 * Writes one log line per change on the simulated desktop, and only once `start` has handed it a
 * scheduler. The frames a window goes through are gathered into one waiting entry that keeps the
 * first `from` and the latest `to`. Each new frame cancels the entry's settle timer and posts it
 * again, and the line is written when the timer fires. Any plain `note`, and the destructor, first
 * flush every waiting entry, so frame lines come out before any later line. The state is held
 * through a shared pointer that timers reach by a weak one, so a timer that fires after the log is
 * gone does nothing.
 */
#include "platform/sim/SimChangeLog.h"

#include <QLoggingCategory>

#include <algorithm>

namespace quillora::sim {

namespace {

Q_LOGGING_CATEGORY(lcDesktop, "Quillora.Demo.Desktop")

QString describeFrame(const QRectF& frame)
{
    return QStringLiteral("(%1, %2) %3×%4")
        .arg(QString::number(frame.x()), QString::number(frame.y()), QString::number(frame.width()),
             QString::number(frame.height()));
}

// Names and titles come from the scenario: a control character or line break in one must not
// break the one line per change.
void write(QString line)
{
    // Each control character, line separator or paragraph separator becomes a space; a title
    // "A\nB" is logged as "A B".
    for (QChar& c : line)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
            || c.category() == QChar::Separator_Paragraph)
            c = u' ';
    qCInfo(lcDesktop).noquote() << line;
}

} // namespace

SimChangeLog::SimChangeLog()
    : m_state(std::make_shared<State>())
{ }

SimChangeLog::~SimChangeLog()
{
    QMutexLocker lock(&m_state->mutex);
    // Flushing for window 0 writes every line still waiting and cancels its timer, so nothing
    // noted is lost when the log goes.
    m_state->flushLocked(0);
}

void SimChangeLog::start(Scheduler& scheduler)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->scheduler = &scheduler;
}

bool SimChangeLog::isOn() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->scheduler != nullptr;
}

void SimChangeLog::note(const QString& line)
{
    QMutexLocker lock(&m_state->mutex);
    if (!m_state->scheduler)
        return;
    // Waiting frame lines are written first, which keeps the lines in the order the changes were
    // noted.
    m_state->flushLocked(0);
    write(line);
}

void SimChangeLog::noteFrame(quint64 window, const QString& name, const QRectF& from, const QRectF& to)
{
    QMutexLocker lock(&m_state->mutex);
    // Before `start` nothing is kept, and a frame noted as unchanged adds nothing.
    if (!m_state->scheduler || from == to)
        return;
    auto it = std::find_if(m_state->moving.begin(), m_state->moving.end(),
                           [window](const Moving& m) { return m.window == window; });
    // Only a new entry takes `from`; later calls update only `to`, so the line spans the whole
    // animation.
    if (it == m_state->moving.end())
        it = m_state->moving.insert(m_state->moving.end(), Moving{window, name, from, to, {}});
    it->name = name;
    it->to = to;
    // Restarting the timer pushes the line back to `settleSeconds` after the latest frame.
    it->settle.cancel();
    // A timer that fires after the log is destroyed finds no state through the weak pointer and
    // writes nothing.
    std::weak_ptr<State> weak = m_state;
    it->settle = m_state->scheduler->postAfter(settleSeconds, [weak, window] {
        if (const auto state = weak.lock()) {
            QMutexLocker lock(&state->mutex);
            state->flushLocked(window);
        }
    });
}

void SimChangeLog::State::flushLocked(quint64 window)
{
    for (qsizetype i = 0; i < moving.size();) {
        const Moving& m = moving[i];
        if (window != 0 && m.window != window) {
            ++i;
            continue;
        }
        m.settle.cancel();
        // From (0, 0) 100×100 to (10, 0) 100×100 is "Moved" only; a window back at its starting
        // frame is neither moved nor resized, so its entry is dropped without a line.
        const bool moved = m.from.topLeft() != m.to.topLeft();
        const bool resized = m.from.size() != m.to.size();
        if (moved || resized)
            write(QStringLiteral("%1 %2 to %3")
                      .arg(moved && resized ? QStringLiteral("Moved and resized")
                               : moved      ? QStringLiteral("Moved")
                                            : QStringLiteral("Resized"),
                           m.name, describeFrame(m.to)));
        // `i` is not advanced here, because removing the entry shifts the next one into place `i`.
        moving.removeAt(i);
    }
}

QString SimChangeLog::windowName(const QString& application, const QString& title)
{
    // Without a title the window is named by its application alone, as "a window of Notes".
    if (title.isEmpty())
        return QStringLiteral("a window of %1").arg(application);
    return QStringLiteral("%1 “%2”").arg(application, title);
}

} // namespace quillora::sim
