#include "platform/sim/SimDisplays.h"

namespace quillora::sim {

void SimDisplays::setScreens(const QList<platform::Screen>& screens)
{
    m_screens = screens;
    Q_EMIT screensChanged();
}

void SimDisplays::addScreen(const platform::Screen& screen)
{
    m_screens.append(screen);
    Q_EMIT screensChanged();
}

} // namespace quillora::sim
