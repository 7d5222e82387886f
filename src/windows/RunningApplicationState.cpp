/*
 * Answers questions about a running application by asking the workspace again on every call. It
 * falls back to the caller's record only where the workspace no longer has the process. The lookup
 * walks the workspace's running list in order and returns the first instance that matches a
 * catalog record. An instance matches by bundle identifier, or by resolved bundle path when it has
 * no identifier.
 */
#include "windows/RunningApplicationState.h"

#include "platform/Workspace.h"

namespace quillora {

using platform::RunningApplication;

RunningApplicationState::RunningApplicationState(const platform::Workspace& workspace)
    : m_workspace(workspace)
{ }

bool RunningApplicationState::isTerminated(const RunningApplication& application) const
{
    if (application.isTerminated)
        return true;
    const auto current = m_workspace.runningApplication(application.processID);
    return !current || current->isTerminated;
}

bool RunningApplicationState::isHidden(const RunningApplication& application) const
{
    const auto current = m_workspace.runningApplication(application.processID);
    return current ? current->isHidden : application.isHidden;
}

bool RunningApplicationState::isActive(const RunningApplication& application) const
{
    const auto front = m_workspace.frontmostApplication();
    return front && front->processID == application.processID;
}

std::optional<RunningApplication> RunningApplicationState::runningApplication(const ApplicationItem& app,
                                                                              Policy policy) const
{
    const QList<RunningApplication> running = m_workspace.runningApplications();
    std::optional<QString> resolvedAppPath;
    for (const auto& candidate : running) {
        if (candidate.isTerminated
            || (policy == Policy::RegularOnly && candidate.activationPolicy != platform::ActivationPolicy::Regular))
            continue;
        // An instance that has an identifier is judged on it alone; a mismatch skips it rather
        // than falling through to the path test.
        if (!candidate.bundleIdentifier.isEmpty()) {
            if (candidate.bundleIdentifier == app.bundleIdentifier || candidate.bundleIdentifier == app.id)
                return candidate;
            continue;
        }
        if (candidate.bundlePath.isEmpty() || app.url.isEmpty())
            continue;
        // The record's path is resolved at most once per lookup, and only when some candidate
        // needs the path test.
        if (!resolvedAppPath)
            resolvedAppPath = ApplicationItem::resolvedPath(app.bundlePath());
        if (ApplicationItem::resolvedPath(candidate.bundlePath) == *resolvedAppPath)
            return candidate;
    }
    return std::nullopt;
}

} // namespace quillora
