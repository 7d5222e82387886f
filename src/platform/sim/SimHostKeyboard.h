#pragma once

#include "platform/sim/SimHostGrabs.h"
#include "platform/sim/SimHostHotKeys.h"
#include "platform/sim/SimHostKeyFeed.h"

namespace quillora {
class Scheduler;
}

namespace quillora::sim {

class SimDesktop;

/// The demo's host keyboard on the simulated desktop: on the host's X display the program's hot
/// keys are pressed from the host keyboard, and every key reaches the desktop's event taps. It
/// starts with the desktop it is made for and stops before it goes.
///
/// The key feed is made last, so that it sees each host key event first (the last native event
/// filter installed runs first): a key a tap swallowed never presses a hot key either. Main
/// thread only.
class SimHostKeyboard {
public:
    SimHostKeyboard(SimDesktop& desktop, Scheduler& scheduler, SimHostKeyFeed::KeyPlaces keyPlaces);

    SimHostGrabs& grabs() { return m_grabs; }
    SimHostHotKeys& hotKeys() { return m_hotKeys; }
    SimHostKeyFeed& feed() { return m_feed; }

private:
    SimHostGrabs m_grabs;
    SimHostHotKeys m_hotKeys;
    SimHostKeyFeed m_feed;
};

} // namespace quillora::sim
