/*
 * Maps each permission kind to its own flag in the snapshot.
 */
#include "common/SetupPermissionSnapshot.h"

namespace quillora {

bool SetupPermissionSnapshot::isGranted(SetupPermissionKind kind) const
{
    switch (kind) {
    case SetupPermissionKind::screenRecording:
        return screenRecording;
    case SetupPermissionKind::inputMonitoring:
        return inputMonitoring;
    case SetupPermissionKind::accessibility:
        return accessibility;
    }
    // Reached only by a value outside the three enumerators, which counts as not granted.
    return false;
}

} // namespace quillora
