#pragma once

#include <QList>
#include <QtGlobal>

#include <functional>

namespace quillora::sim {

/// The installed event monitors of one kind, in installation order: each asked for a mask of
/// event types and, where the kind has several sorts of monitor, a `sort` (0 when it has one).
/// Handing an event over looks each monitor up again before its turn, since a handler may remove
/// monitors, its own included. Main thread only.
template <typename Event>
class SimMonitorList {
public:
    using Ref = quint64;
    using Handler = std::function<void(const Event&)>;

    /// Installs a monitor and returns its reference (from 1).
    Ref add(quint64 mask, Handler handler, int sort = 0)
    {
        const Ref ref = m_nextRef++;
        m_monitors.append(Monitor{ref, mask, sort, std::move(handler)});
        return ref;
    }

    /// Removes the monitor; false when there is none such.
    bool remove(Ref ref)
    {
        for (qsizetype i = 0; i < m_monitors.size(); ++i) {
            if (m_monitors[i].ref == ref) {
                m_monitors.removeAt(i);
                return true;
            }
        }
        return false;
    }

    QList<Ref> refs() const
    {
        QList<Ref> result;
        for (const Monitor& m : m_monitors)
            result.append(m.ref);
        return result;
    }

    /// Hands `event` to every monitor of `sort` whose mask holds `typeBit`. Returns how many saw it.
    int deliver(const Event& event, quint64 typeBit, int sort = 0)
    {
        int seen = 0;
        for (const Ref ref : refs()) {
            Handler handler;
            for (const Monitor& m : m_monitors)
                if (m.ref == ref && m.sort == sort && (m.mask & typeBit))
                    handler = m.handler;
            if (!handler)
                continue;
            ++seen;
            handler(event);
        }
        return seen;
    }

private:
    struct Monitor {
        Ref ref = 0;
        quint64 mask = 0;
        int sort = 0;
        Handler handler;
    };

    QList<Monitor> m_monitors;
    Ref m_nextRef = 1;
};

} // namespace quillora::sim
