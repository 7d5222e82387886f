#pragma once

#include "common/SetupPermissionSnapshot.h"

namespace quillora {

/// Whether the setup interface was already offered during the current stretch of missing
/// permissions, so that it is offered at most once per stretch.
struct SetupPermissionPresentationState {
    bool presentedCurrentIncompleteEpisode = false;

    /// Applies the episode rule to `snapshot` and returns whether to offer the settings window now:
    /// a complete snapshot ends the stretch (offer nothing); an incomplete one offers it only the
    /// first time in its stretch. Updates the flag in every case.
    bool shouldPresent(const SetupPermissionSnapshot& snapshot);

    bool operator==(const SetupPermissionPresentationState&) const = default;
};

} // namespace quillora
