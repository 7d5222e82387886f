/*
 * Carries out the Accessibility warning's action in a fixed order: the model's permission request,
 * then the privacy pane for Accessibility, then the optional dismissal.
 */
#include "keymap/KeymapAccessibilityLink.h"

#include "common/SetupPermissionKind.h"
#include "common/SetupPermissions.h"
#include "keymap/KeymapModel.h"

namespace quillora {

void KeymapAccessibilityLink::openAccessibilitySettings(KeymapModel& model, platform::UrlOpener& urlOpener)
{
    model.requestAccessibilityAccess();
    SetupPermissions(urlOpener).openPrivacyPane(privacyPaneAnchor(SetupPermissionKind::accessibility));
}

void KeymapAccessibilityLink::activate(KeymapModel& model, platform::UrlOpener& urlOpener,
                                       const std::function<void()>& dismiss)
{
    openAccessibilitySettings(model, urlOpener);
    // An empty function is not called; the settings pane opens either way.
    if (dismiss)
        dismiss();
}

} // namespace quillora
