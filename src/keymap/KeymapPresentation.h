#pragma once

#include "keymap/KeymapModel.h"

namespace quillora {

class KeymapHoldAndTap;
class KeymapRunningApps;
class KeymapWindowPages;

/// Getting the Keymap ready to show: the application it is about, its windows and the running
/// applications' keys, the keyboard, trust and Caps Lock; and the application last activated
/// other than this program, which a showing falls back on. Main thread only.
class KeymapPresentation {
public:
    KeymapPresentation(KeymapModelState& state, KeymapHoldAndTap& holdAndTap, KeymapWindowPages& windowPages,
                       KeymapRunningApps& runningApps);

    void prepareForPresentation(KeyboardLegendStyle legendStyle,
                                const std::optional<platform::RunningApplication>& targetApplication);
    /// Remembers `application` as the last external one unless it is this program or has quit.
    /// An activation announced without its application (process id 0) changes nothing.
    void noteActivation(const platform::RunningApplication& application);
    /// Reads Accessibility trust again and asks the shell to guide the user to that permission.
    void requestAccessibilityAccess();

private:
    /// The application the panel is about: `targetApplication` unless it has quit or is this
    /// program, else the frontmost application unless it is this program, else the last one
    /// activated; none once that has quit.
    std::optional<platform::RunningApplication>
    chooseTarget(const std::optional<platform::RunningApplication>& targetApplication) const;

    KeymapModelState& m_state;
    KeymapHoldAndTap& m_holdAndTap;
    KeymapWindowPages& m_windowPages;
    KeymapRunningApps& m_runningApps;
};

} // namespace quillora
