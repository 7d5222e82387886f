#pragma once

#include <QMutex>
#include <QStringList>

namespace quillora::sim {

/// What the program asked of the simulated desktop, one line per action ("activate 512",
/// "open-url x-apple…"), so tests compare whole sequences.
class SimRecorder {
public:
    void record(const QString& action);
    QStringList actions() const;
    /// Returns the actions and forgets them.
    QStringList take();
    void clear();
    /// Actions starting with `prefix`.
    QStringList actionsWithPrefix(const QString& prefix) const;

private:
    mutable QMutex m_mutex;
    QStringList m_actions;
};

} // namespace quillora::sim
