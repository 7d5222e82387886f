#include "platform/sim/SimUrlOpener.h"

#include "platform/sim/SimRecorder.h"

#include <QStringList>

namespace quillora::sim {

bool SimUrlOpener::open(const QUrl& url)
{
    const QString text = url.toString();
    m_recorder.record(QStringLiteral("open-url ") + text);
    for (const auto& prefix : m_refused)
        if (text.startsWith(prefix))
            return false;
    if (m_handler)
        m_handler(url);
    return true;
}

} // namespace quillora::sim
