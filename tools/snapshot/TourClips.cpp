#include "TourClips.h"

#include "DemoScenes.h"

#include "switcher/WindowSwitcherOverlayManager.h"

namespace tourclips {

namespace {

using namespace demoscenes;
using Pictures = QList<std::pair<QString, QImage>>;

/// Room around a panel's own area in its clip's frame.
constexpr double margin = 36;

/// The pictures of one clip, numbered in the order they come.
class Clip {
public:
    Clip(Pictures& pictures, const QString& name)
        : m_pictures(pictures),
          m_name(name)
    { }

    void add(const QImage& picture)
    {
        m_pictures.append({QStringLiteral("clip-%1-%2.png").arg(m_name).arg(++m_count), picture});
    }

private:
    Pictures& m_pictures;
    QString m_name;
    int m_count = 0;
};

/// The Keymap over the demo's windows, the held preview of its first window's key, and that
/// window brought forward by a tap of the key.
void keymap(Pictures& pictures)
{
    Clip clip(pictures, QStringLiteral("keymap"));
    KeymapScene scene;
    const QImage desktop = desktopPicture(scene.demo.desktop);
    const QRectF area = scene.boardArea();
    clip.add(framed(over(desktop, scene.window()), area, margin));
    const std::optional<quint16> key = scene.firstWindowKey();
    if (!key)
        return;
    scene.press(*key);
    scene.settle();
    clip.add(framed(over(desktop, scene.window()), area, margin));
    // Let go, then a tap of the same key: the Keymap jumps to the window and hides.
    scene.release(*key);
    scene.press(*key);
    scene.release(*key);
    clip.add(framed(desktopPicture(scene.demo.desktop), area, margin));
}

/// The window switcher's rail on the demo's windows as Tab moves its selection, the window it
/// switches to, then the tab switcher on the demo browsers' tabs.
void windows(Pictures& pictures)
{
    Clip clip(pictures, QStringLiteral("windows"));
    {
        SwitcherScene scene;
        const QImage desktop = desktopPicture(scene.demo.desktop);
        quillora::WindowSwitcherOverlayManager& manager = scene.manager();
        manager.show(quillora::WindowSwitcherDirection::forward);
        scene.settle();
        const QRectF area = scene.railArea();
        for (int step = 0; step < 3; ++step) {
            if (step > 0) {
                manager.cycle(quillora::WindowSwitcherDirection::forward);
                scene.settle();
            }
            clip.add(framed(over(desktop, scene.root()), area, margin));
        }
        // Letting go of the keys switches to the selected window.
        manager.commit();
        scene.settle();
        clip.add(framed(desktopPicture(scene.demo.desktop), area, margin));
    }
    TabSwitcherScene tabs;
    const QImage grid = over(desktopPicture(tabs.demo.desktop), tabs.grid());
    // From the search field down, as far as the frame reaches.
    clip.add(framed(grid, QRectF(0, 0, grid.width(), 1), 0));
}

/// The launcher's first and second page over the demo's windows (blurred, as its material stands
/// for), and the desktop it opens over.
void launcher(Pictures& pictures)
{
    Clip clip(pictures, QStringLiteral("launcher"));
    LauncherScene scene;
    const QImage desktop = desktopPicture(scene.demo.desktop);
    const QImage backdrop = blurred(desktop);
    for (int page = 0; page < 2; ++page) {
        scene.show(page);
        clip.add(framed(over(backdrop, scene.root()), desktop.rect(), 0));
    }
    clip.add(framed(desktop, desktop.rect(), 0));
}

} // namespace

QList<std::pair<QString, QImage>> render()
{
    Pictures pictures;
    keymap(pictures);
    windows(pictures);
    launcher(pictures);
    return pictures;
}

} // namespace tourclips
