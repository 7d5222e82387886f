#pragma once

#include "common/SetupPermissionKind.h"

#include <QMetaType>

namespace quillora {

/// The state of the three privacy permissions at one moment.
struct SetupPermissionSnapshot {
    bool inputMonitoring = false;
    bool screenRecording = false;
    bool accessibility = false;

    /// Whether `kind` is granted: each kind by its own flag.
    bool isGranted(SetupPermissionKind kind) const;
    /// Whether all three are granted.
    bool isComplete() const { return inputMonitoring && screenRecording && accessibility; }

    bool operator==(const SetupPermissionSnapshot&) const = default;
};

} // namespace quillora

Q_DECLARE_METATYPE(quillora::SetupPermissionSnapshot)
