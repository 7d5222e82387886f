// Cost of painting the held-key card at two pixels per point: in full, as each refresh of the
// window's image repaints it (every 0.12 s while a key is held), and as a frame of its entrance,
// which repaints it at every display refresh for 0.14 s.
#include "base/ManualScheduler.h"
#include "catalog/AppIconCache.h"
#include "keymap/AnimatedKeymapHoldHUD.h"
#include "keymap/KeymapHoldHUD.h"
#include "keymap/KeymapPreviewLayer.h"
#include "keymap/KeymapPreviewState.h"
#include "platform/sim/SimDesktop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace quillora;

namespace {

constexpr qreal PixelRatio = 2;

QImage windowCapture(QSize pixels, int seed)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient g(0, 0, pixels.width(), pixels.height());
    g.setColorAt(0, QColor(40 + seed % 50, 120, 220));
    g.setColorAt(1, QColor(240, 240, 246));
    p.fillRect(image.rect(), g);
    return image;
}

KeymapHeldPreview preview(const QImage& image)
{
    KeymapHeldPreview p;
    p.keyCode = 12;
    p.title = QStringLiteral("Quarterly planning notes — Edited");
    p.subtitle = QStringLiteral("Notes");
    p.app.id = QStringLiteral("com.example.notes");
    p.app.name = QStringLiteral("Notes");
    p.windowID = 41;
    p.image = image;
    return p;
}

double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Wall-clock time per frame, and the processor time the whole process spent on it (all
// threads), which other work on a busy machine disturbs less.
void report(const char* label, const std::function<void()>& paint)
{
    for (int i = 0; i < 5; ++i)
        paint(); // warm caches (glyphs, the card's face, the entrance's picture)
    constexpr int rounds = 100;
    std::vector<double> times;
    std::vector<double> processor;
    for (int i = 0; i < rounds; ++i) {
        const double cpu = processSeconds();
        QElapsedTimer timer;
        timer.start();
        paint();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        processor.push_back((processSeconds() - cpu) * 1e3);
    }
    std::sort(times.begin(), times.end());
    std::sort(processor.begin(), processor.end());
    std::printf("%-58s median %6.2f ms (processor %5.2f ms), best %6.2f\n", label, times[rounds / 2],
                processor[rounds / 2], times.front());
}

QImage frameFor(const QWidget& widget)
{
    QImage frame((QSizeF(widget.size()) * PixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(PixelRatio);
    return frame;
}

void measureCard(const char* label, QSize capturePixels, AppIconCache& icons)
{
    KeymapHoldHUD card(preview(windowCapture(capturePixels, 0)), icons);
    card.show();
    QImage frame = frameFor(card);
    report(label, [&] {
        frame.fill(Qt::transparent);
        card.render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
    });

    // A refresh: a new capture laid out and painted.
    std::vector<QImage> captures;
    for (int i = 0; i < 4; ++i)
        captures.push_back(windowCapture(capturePixels, i));
    int next = 0;
    const std::string refresh = std::string(label) + ", with a new image";
    report(refresh.c_str(), [&] {
        card.setPreview(preview(captures[size_t(next++ % 4)]));
        frame.fill(Qt::transparent);
        card.render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
    });
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ManualScheduler scheduler;
    sim::SimDesktop desktop;
    AppIconCache icons(desktop.workspace(), scheduler, WorkQueue::Mode::Manual);

    measureCard("card, 1360x840 capture (680x420 points)", QSize(1360, 840), icons);
    measureCard("card, 680x420 capture (scaled up twice)", QSize(680, 420), icons);

    // An entrance frame: the layer as large as the card, the entrance half way.
    KeymapPreviewState state;
    KeymapPreviewLayer layer(state, icons, scheduler, scheduler);
    state.setPreview(preview(windowCapture(QSize(1360, 840), 0)));
    layer.resize(layer.hud()->size());
    layer.show();
    scheduler.runPending();
    scheduler.advance(0.07);
    std::printf("entrance half way: opacity %.3f, scale %.4f, drawn from a picture: %s\n",
                layer.hud()->presentationOpacity(), layer.hud()->presentationScale(),
                layer.hud()->isRasterized() ? "yes" : "no");
    QImage frame = frameFor(layer);
    report("entrance frame, 1360x840 capture", [&] {
        frame.fill(Qt::transparent);
        layer.render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
    });
    report("(of which clearing the frame)", [&] { frame.fill(Qt::transparent); });
    return 0;
}
