/*
 * Opens a URL by recording it, refusing it with a change-log note when it starts with a refused
 * prefix, and otherwise handing an application bundle to the workspace, or any other URL, after an
 * "Opened" note, to the open handler.
 */
#include "platform/sim/SimUrlOpener.h"

#include "platform/sim/SimChangeLog.h"
#include "platform/sim/SimRecorder.h"
#include "platform/sim/SimWorkspace.h"

#include <QDir>
#include <QStringList>

namespace quillora::sim {

bool SimUrlOpener::isApplicationBundle(const QUrl& url)
{
    if (!url.isLocalFile())
        return false;
    const QString path = QDir::cleanPath(url.toLocalFile());
    // Cleaning drops a trailing slash, so "/x/Tool.app/" counts, while a bare ".app" name does
    // not.
    return path.endsWith(QLatin1String(".app"), Qt::CaseInsensitive) && path.size() > 4
        && !path.endsWith(QLatin1String("/.app"));
}

bool SimUrlOpener::open(const QUrl& url)
{
    const QString text = url.toString();
    m_recorder.record(QStringLiteral("open-url ") + text);
    for (const auto& prefix : m_refused)
        if (text.startsWith(prefix)) {
            m_changeLog.note(QStringLiteral("Could not open ") + text);
            return false;
        }
    // The launch or activation, or why there was none, is the workspace's to tell.
    if (isApplicationBundle(url))
        return !m_workspace.openBundle(url.toLocalFile(), platform::OpenConfiguration{}).error;
    m_changeLog.note(QStringLiteral("Opened ") + text);
    if (m_handler)
        m_handler(url);
    return true;
}

} // namespace quillora::sim
