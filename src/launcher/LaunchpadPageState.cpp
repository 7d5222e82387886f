/*
 * Setters store a value and emit its change signal with the given transition. An equal value
 * returns early, so repeating the current value with a different transition emits nothing.
 */
#include "launcher/LaunchpadPageState.h"

namespace quillora {

void LaunchpadPageState::setPageIndex(int pageIndex, StripTransition transition)
{
    if (m_pageIndex == pageIndex)
        return;
    m_pageIndex = pageIndex;
    Q_EMIT pageIndexChanged(pageIndex, transition);
}

void LaunchpadPageState::setInteractiveOffsetX(double offset, StripTransition transition)
{
    if (m_interactiveOffsetX == offset)
        return;
    m_interactiveOffsetX = offset;
    Q_EMIT interactiveOffsetXChanged(offset, transition);
}

void LaunchpadPageState::setDraggingID(const std::optional<QString>& id)
{
    if (m_draggingID == id)
        return;
    m_draggingID = id;
    Q_EMIT draggingIDChanged(id);
}

} // namespace quillora
