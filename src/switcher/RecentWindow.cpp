/*
 * Builds a window's preview key from its process id, window-service record id and window number.
 */
#include "switcher/RecentWindow.h"

namespace quillora {

QString RecentWindow::previewCacheKey() const
{
    return QString::number(runningApplication.processID) + u':' + keymapWindow.id + u':' + QString::number(id);
}

} // namespace quillora
