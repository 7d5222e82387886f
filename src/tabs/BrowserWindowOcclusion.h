#pragma once

#include "platform/Types.h"
#include "tabs/BrowserWindowLayer.h"

#include <QList>
#include <QSet>

namespace quillora {

namespace platform {
class WindowServer;
}

/// Tells which browser windows are hidden behind another window, so that nothing is captured of
/// a window that shows nothing useful. Any thread.
namespace BrowserWindowOcclusion {

/// The on-screen windows, front to back, desktop elements left out. An entry without a window
/// number, an owner or bounds is skipped; a missing level reads as 0, a missing alpha as 1.
/// Empty when the list cannot be read.
QList<BrowserWindowLayer> currentLayers(const platform::WindowServer& windowServer);

/// The numbers of `windowIDs` whose window is fully covered by one single window in front of it:
/// an ordinary-level (0) window with alpha at least 0.99 that does not belong to
/// `ignoredProcessID` (the program's own panels never hide a browser window). Two windows that
/// hide it together do not count. The tested frame is inset by 1 point first, so a cover that
/// leaves only its outermost border free still counts. Pure.
QSet<quint32> fullyCoveredWindowIDs(const QSet<quint32>& windowIDs, const QList<BrowserWindowLayer>& layers,
                                    platform::ProcessID ignoredProcessID);

} // namespace BrowserWindowOcclusion

} // namespace quillora
