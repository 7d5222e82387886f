#pragma once

#include "platform/UrlOpener.h"

#include <QStringList>

#include <functional>

namespace quillora::sim {

class SimChangeLog;
class SimRecorder;
class SimWorkspace;

/// Opens URLs as the desktop's open does. The URL of an application bundle launches the
/// application, or brings its running copy forward (`SimWorkspace::openBundle`), and fails for a
/// bundle that is missing or damaged; any other URL goes to the open handler (the desktop hands
/// it to the application it belongs to) and opens. Records every URL ("open-url <url>"); the
/// change log names each one opened, or the failure.
class SimUrlOpener final : public platform::UrlOpener {
public:
    SimUrlOpener(SimRecorder& recorder, SimWorkspace& workspace, SimChangeLog& changeLog)
        : m_recorder(recorder),
          m_workspace(workspace),
          m_changeLog(changeLog)
    { }
    bool open(const QUrl& url) override;

    /// URLs that start with one of these fail to open.
    void setRefusedPrefixes(const QStringList& prefixes) { m_refused = prefixes; }
    /// Runs for every URL but an application's that opened.
    void setOpenHandler(std::function<void(const QUrl&)> handler) { m_handler = std::move(handler); }

    /// Whether `url` names an application bundle (a local folder whose name ends in ".app").
    static bool isApplicationBundle(const QUrl& url);

private:
    SimRecorder& m_recorder;
    SimWorkspace& m_workspace;
    SimChangeLog& m_changeLog;
    QStringList m_refused;
    std::function<void(const QUrl&)> m_handler;
};

} // namespace quillora::sim
