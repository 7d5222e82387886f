// Cost of the Keymap panel's mode cross-fade in a 1920 by 1080 panel at two pixels per point:
// one frame of the fade (the backdrop and the two pictures, as each frame of the 0.15 s
// repaints it), and the pictures taken once when the mode changes. Every key is bound to a
// window with its icon, as on a busy desktop.
#include "KeymapBenchSupport.h"
#include "common/UpdateController.h"
#include "input/SettingsStore.h"
#include "keymap/KeymapModeTransition.h"
#include "keymap/KeymapRootView.h"
#include "support/KeymapIconFixture.h"
#include "support/KeymapModelFixture.h"
#include "support/ShippedInterface.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace quillora;

namespace {

void measure(const char* label, int rounds, const std::function<void()>& before, const std::function<void()>& work)
{
    for (int i = 0; i < 3; ++i) {
        before();
        work(); // warm caches (glyphs, shadows, icon artwork)
    }
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        before();
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf("%-46s median %6.2f ms, best %6.2f, worst %6.2f\n", label, times[times.size() / 2], times.front(),
                times.back());
}

} // namespace

int main(int argc, char** argv)
{
    // The panel on a screen of two pixels per point, so the fade's pictures are taken at that.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    test::ShippedInterface interface;
    test::KeymapModelFixture x;
    x.prepareFront(QStringLiteral("Mail"), 2); // two windows: windows mode is offered
    test::KeymapIconFixture iconFixture;

    const int keys = bench::bindWindowToEveryKey(x, iconFixture);
    x.model->setPresented(true);

    SettingsStore settings(x.f.defaults);
    UpdateController updates(x.f.desktop.updater(), false, {});
    KeymapRootView root(*x.model, x.appStore, settings, updates, interface.localization(), [] {},
                        {iconFixture.icons, x.f.platform(), x.f.scheduler, x.f.scheduler});
    root.resize(1920, 1080);
    root.show();
    QCoreApplication::processEvents();
    iconFixture.finishLoads();
    x.model->setAllowsModeAnimation(true);
    const qreal ratio = root.devicePixelRatioF();
    std::printf("%d keys bound, board %.1f points wide, %.0f pixels per point\n", keys,
                root.currentLayout().board.width(), ratio);

    KeymapModeTransition& fade = root.modeTransition();
    // Between windows (every key bound, thumbnails off) and running applications: nearly every
    // key changes, the heaviest fade there is.
    settings.setShowKeymapWindowPreviews(false);
    const auto toggle = [&] {
        fade.finish();
        x.model->selectMode(x.model->mode() == KeymapMode::apps ? KeymapMode::windows : KeymapMode::apps);
    };
    measure(
        "mode change: both pictures taken", 20, [] {}, toggle);

    toggle();
    x.f.scheduler.advance(0.075);
    std::printf("fade at %.2f, pictures over %d by %d points\n", fade.progress(), fade.width(), fade.height());
    QImage frame(QSize(1920, 1080) * ratio, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);
    measure(
        "one frame of the fade, 1920x1080 at 2x", 60, [] {},
        [&] {
            frame.fill(Qt::transparent);
            root.render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
        });
    measure(
        "the fade's whole area, at 2x", 60, [] {},
        [&] { root.render(&frame, fade.pos(), QRegion(fade.geometry()), QWidget::DrawChildren); });
    // What a frame of the running fade repaints: where the two pictures differ.
    const QRegion changed = fade.changed().translated(fade.pos());
    double changedArea = 0;
    for (const QRect& r : changed)
        changedArea += double(r.width()) * r.height();
    std::printf("pictures differ in %.0f %% of the fade's area\n",
                100 * changedArea / (double(fade.width()) * fade.height()));
    measure(
        "one frame of the fade as it repaints, at 2x", 60, [] {},
        [&] { root.render(&frame, changed.boundingRect().topLeft(), changed, QWidget::DrawChildren); });
    return 0;
}
