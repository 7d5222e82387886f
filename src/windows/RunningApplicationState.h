#pragma once

#include "catalog/ApplicationItem.h"
#include "platform/Types.h"

#include <optional>

namespace quillora {

namespace platform {
class Workspace;
}

/// What the workspace says of a running application now. A record a caller holds may be old
/// (an application hides, quits or comes to the front while a listing or a retry chain runs),
/// so every question is read live. Re-entrant; any thread.
class RunningApplicationState {
public:
    explicit RunningApplicationState(const platform::Workspace& workspace);

    /// The record says so, or the workspace no longer knows the process.
    bool isTerminated(const platform::RunningApplication& application) const;
    /// As the workspace has it now; the record's value when the workspace no longer knows it.
    bool isHidden(const platform::RunningApplication& application) const;
    /// Whether it is the frontmost application.
    bool isActive(const platform::RunningApplication& application) const;
    /// Which running applications a lookup considers.
    enum class Policy { RegularOnly, Any };

    /// The first running, not terminated instance of a catalog record, in the workspace's order:
    /// one whose bundle identifier equals the record's bundle identifier or its id, or, for an
    /// instance without an identifier, whose bundle path equals the record's once symbolic links
    /// are resolved. By default only regular applications count.
    std::optional<platform::RunningApplication> runningApplication(const ApplicationItem& app,
                                                                   Policy policy = Policy::RegularOnly) const;

private:
    const platform::Workspace& m_workspace;
};

} // namespace quillora
