#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <utility>

// The pictures of the tour's three clips, each in the shape of the clip's frame, made on the demo
// desktop by the panels' own managers: "clip-keymap-N" (the Keymap, a held key's preview, the
// window it jumps to), "clip-windows-N" (the window switcher's rail stepping through the windows,
// the window chosen, then the browser tab switcher) and "clip-launcher-N" (the launcher's two
// pages, then the desktop it covers). scripts/make-tour-clips strings them into the clips.
namespace tourclips {

QList<std::pair<QString, QImage>> render();

} // namespace tourclips
