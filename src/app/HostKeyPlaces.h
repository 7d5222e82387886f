#pragma once

#include "common/KeyboardPhysicalLayout.h"
#include "input/QtKeyTranslation.h"
#include "platform/sim/SimHostKeyFeed.h"

namespace quillora {

/// The demo's host keys by their place on the simulated Mac's keyboard, read as the program reads
/// the keys typed into its own windows: the same key codes, ANSI, ISO and JIS alike.
inline sim::SimHostKeyFeed::KeyPlaces hostKeyPlaces(platform::InputSources& inputSources)
{
    return [&inputSources](quint8 hostKeyCode) {
        return QtKeyTranslation::virtualKeyCodeOfScanCode(hostKeyCode, currentKeyboardPhysicalLayout(inputSources));
    };
}

} // namespace quillora
