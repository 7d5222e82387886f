// Cost of a change of mode on the keyboard controls' card, which follows the modifier keys: the
// card's content is replaced and the screen-sized transparent panel repaints. Measured on a
// 2560 by 1600 screen as the window system would see it: the change, then the event loop's
// repaint into the panel's backing store. For comparison, a repaint of the whole panel.
// Set QT_SCALE_FACTOR=2 to paint at two pixels per point, as on a Retina display.
#include "base/UserDefaults.h"
#include "controls/KeyboardControlsHintView.h"
#include "controls/KeyboardControlsHints.h"
#include "input/SettingsStore.h"
#include "launcher/OverlayWindow.h"
#include "platform/sim/SimDesktop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace quillora;

namespace {

// Counts the points the card's views are asked to paint.
class PaintedArea : public QObject {
public:
    qint64 points = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            for (const QRect& rect : static_cast<QPaintEvent*>(event)->region())
                points += qint64(rect.width()) * rect.height();
        return QObject::eventFilter(watched, event);
    }
};

void report(const char* label, const std::function<void()>& step)
{
    for (int i = 0; i < 8; ++i)
        step(); // warm caches: glyphs, symbols, the keys' shadows
    constexpr int rounds = 200;
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        step();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf("%-52s median %6.2f ms, 90th %6.2f ms, best %6.2f ms\n", label, times[rounds / 2],
                times[rounds * 9 / 10], times.front());
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    sim::SimDesktop desktop;
    platform::Screen screen;
    screen.frame = QRectF(0, 0, 2560, 1600);
    screen.visibleFrame = QRectF(0, 25, 2560, 1575);
    desktop.displays().addScreen(screen);
    desktop.displays().movePointer(QPointF(1280, 800));
    platform::RunningApplication music;
    music.bundleIdentifier = QStringLiteral("com.apple.Music");
    desktop.workspace().launch(music);

    UserDefaults defaults;
    SettingsStore settings(defaults);
    KeyboardControlsHints hints(settings, desktop.platform());
    hints.nowPlaying().setEnabled(true);
    desktop.distributedNotifications().post(QStringLiteral("com.apple.Music.playerInfo"),
                                            {{QStringLiteral("Player State"), QStringLiteral("Playing")},
                                             {QStringLiteral("Name"), QStringLiteral("Night Drive")},
                                             {QStringLiteral("Artist"), QStringLiteral("The Band")}});

    const KeyboardControlsMode modes[] = {KeyboardControlsMode::move, KeyboardControlsMode::displays,
                                          KeyboardControlsMode::resize, KeyboardControlsMode::media};
    hints.show(modes[0]);
    QApplication::processEvents();
    std::printf("panel %dx%d points at %.0f pixels per point\n", hints.panel()->width(), hints.panel()->height(),
                hints.panel()->devicePixelRatioF());

    PaintedArea painted;
    int next = 1;
    int changes = 0;
    report("change of mode, content replaced and repainted", [&] {
        hints.show(modes[next++ % 4]);
        hints.view()->installEventFilter(&painted);
        QApplication::processEvents();
        ++changes;
    });
    std::printf("painted per change: %.0f points of %d (%.1f%% of the panel)\n", double(painted.points) / changes,
                hints.panel()->width() * hints.panel()->height(),
                100.0 * double(painted.points) / changes / (hints.panel()->width() * hints.panel()->height()));

    report("(the card painted into an image)", [&] {
        QImage image(hints.view()->cardRegion().boundingRect().size() * hints.panel()->devicePixelRatioF(),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(hints.panel()->devicePixelRatioF());
        image.fill(Qt::transparent);
        hints.view()->render(&image);
    });
    report("(whole panel repainted, for comparison)", [&] { hints.panel()->repaint(); });
    return 0;
}
