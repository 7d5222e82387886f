/*
 * Offers the setup interface at most once per stretch of incomplete snapshots, and re-arms when a
 * snapshot is complete.
 */
#include "common/SetupPermissionPresentationState.h"

namespace quillora {

bool SetupPermissionPresentationState::shouldPresent(const SetupPermissionSnapshot& snapshot)
{
    if (snapshot.isComplete()) {
        presentedCurrentIncompleteEpisode = false;
        return false;
    }
    if (presentedCurrentIncompleteEpisode)
        return false;
    // Set before returning true, so every later incomplete snapshot in this stretch returns false.
    presentedCurrentIncompleteEpisode = true;
    return true;
}

} // namespace quillora
