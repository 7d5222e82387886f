#include "platform/sim/SimHostKeyboard.h"

#include "platform/sim/SimDesktop.h"

namespace quillora::sim {

SimHostKeyboard::SimHostKeyboard(SimDesktop& desktop, Scheduler& scheduler, SimHostKeyFeed::KeyPlaces keyPlaces)
    : m_hotKeys(desktop.hotKeys(), m_grabs),
      m_feed(desktop.eventTaps(), m_grabs, scheduler, std::move(keyPlaces))
{ }

} // namespace quillora::sim
