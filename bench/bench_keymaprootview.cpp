// Cost of the Keymap panel's mode cross-fade in a 1920 by 1080 panel, at one and at two pixels
// per point: from the key press to the first frame that shows the fade under way, each further frame of
// its 0.15 s as the panel repaints it, and one whole panel in the middle of the fade; then each
// frame of a key's 0.1 s hover under the pointer, on a key with a binding and on one without.
// Every key is bound to a window with its icon, as on a busy desktop.
//
// Without arguments it runs itself once per pixel ratio (the ratio of a panel's screen is set
// when the program starts).
//
// Usage: bench_keymaprootview [--cpu]
// With --cpu the figures are processor time instead of time on the wall.
#include "BenchSupport.h"
#include "KeymapBenchSupport.h"
#include "common/UpdateController.h"
#include "input/SettingsStore.h"
#include "keymap/KeyboardBoardView.h"
#include "keymap/KeyboardKeyView.h"
#include "keymap/KeymapRootView.h"
#include "support/KeymapIconFixture.h"
#include "support/KeymapModelFixture.h"
#include "support/ShippedInterface.h"

#include <QApplication>
#include <QEnterEvent>
#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

using namespace quillora;

namespace {

// The benchmarks' shared switch, set by --cpu.
bool& processorTime = bench::processorTime;

void report(const char* label, std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    std::printf("%-50s median %6.2f ms, best %6.2f, worst %6.2f\n", label, times[times.size() / 2], times.front(),
                times.back());
}

// Adds up what the panel's views repaint.
class RepaintCounter : public QObject {
public:
    double area = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            for (const QRect& r : static_cast<QPaintEvent*>(event)->region())
                area += double(r.width()) * r.height();
        return false;
    }
};

int runAt(const char* ratioText, int argc, char** argv)
{
    processorTime = std::find_if(argv + 1, argv + argc, [](const char* a) { return std::strcmp(a, "--cpu") == 0; })
        != argv + argc;
    // The panel on a screen of that many pixels per point.
    qputenv("QT_SCALE_FACTOR", ratioText);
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
    QCoreApplication::processEvents();
    x.model->setAllowsModeAnimation(true);
    const qreal ratio = root.devicePixelRatioF();
    std::printf("%d keys bound, board %.1f points wide, %.0f pixels per point\n", keys,
                root.currentLayout().board.width(), ratio);

    // Between windows (every key bound, thumbnails off) and running applications: nearly every
    // key changes, the heaviest fade there is.
    settings.setShowKeymapWindowPreviews(false);
    RepaintCounter counter;
    root.installEventFilter(&counter);
    const auto toggle = [&] {
        x.model->selectMode(x.model->mode() == KeymapMode::apps ? KeymapMode::windows : KeymapMode::apps);
    };
    constexpr double frameInterval = 1.0 / 120;
    const auto settle = [&] {
        for (int i = 0; i < 40; ++i)
            x.f.scheduler.advance(frameInterval);
        QCoreApplication::processEvents();
    };
    std::vector<double> firstFrames;
    std::vector<double> frames;
    double repainted = 0;
    int frameCount = 0;
    double cold = 0;
    for (int round = 0; round < 24; ++round) {
        settle();
        const bool warm = round >= 4; // glyphs, shadows and icon artwork drawn once
        bench::Stopwatch timer;
        toggle(); // what the key press does
        QCoreApplication::processEvents(); // the panel repaints what changed
        // On to the first frame that shows the fade under way.
        double t = 0;
        for (counter.area = 0; counter.area == 0 && t < 0.15; t += frameInterval) {
            x.f.scheduler.advance(frameInterval);
            QCoreApplication::processEvents();
        }
        const double first = timer.milliseconds();
        if (warm)
            firstFrames.push_back(first);
        if (round == 0)
            cold = first;
        for (; t < 0.15 + frameInterval; t += frameInterval) {
            x.f.scheduler.advance(frameInterval);
            counter.area = 0;
            timer.restart();
            QCoreApplication::processEvents();
            if (!warm || counter.area == 0)
                continue; // no frame of the animation fell in this step
            frames.push_back(timer.milliseconds());
            repainted += counter.area;
            ++frameCount;
        }
    }
    std::printf("%-50s %6.2f ms\n", "the first mode change, nothing drawn before", cold);
    report("key press to the first frame of the fade under way", firstFrames);
    report("each further frame of the fade, as it repaints", frames);
    std::printf("each frame repaints %.0f %% of the panel on average\n",
                100 * repainted / frameCount / (1920.0 * 1080.0));

    settle();
    toggle();
    x.f.scheduler.advance(0.075);
    QImage frame(QSize(1920, 1080) * ratio, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);
    std::vector<double> whole;
    for (int i = 0; i < 40; ++i) {
        const bench::Stopwatch timer;
        frame.fill(Qt::transparent);
        root.render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
        whole.push_back(timer.milliseconds());
    }
    report("the whole panel in the middle of the fade", whole);

    // The pointer on a key and off it again, each frame of the hover as the panel repaints it:
    // in windows mode a key with a binding, in apps mode (a few running applications) one
    // without.
    auto* board = root.findChild<KeyboardBoardView*>();
    board->installEventFilter(&counter);
    const auto hover = [&](KeymapMode mode, bool bound, const char* label) {
        x.model->setAllowsModeAnimation(false);
        x.model->selectMode(mode);
        settle();
        KeyboardKeyView* key = nullptr;
        for (const KeyboardKeySpec& spec : x.model->layout().keys) {
            KeyboardKeyView* view = board->keyView(spec.id);
            if (spec.kind.kindCase() == KeyboardKeySpec::Kind::Case::printable && view
                && view->currentAssignment().has_value() == bound) {
                key = view;
                break;
            }
        }
        if (!key) {
            std::printf("%-50s no such key\n", label);
            return;
        }
        std::vector<double> hoverFrames;
        for (int round = 0; round < 24; ++round) {
            const bool warm = round >= 4;
            const bool entering = round % 2 == 0;
            bench::Stopwatch timer;
            if (entering) {
                QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
                QCoreApplication::sendEvent(key, &enter);
            } else {
                QEvent leave(QEvent::Leave);
                QCoreApplication::sendEvent(key, &leave);
            }
            for (double t = 0; t < 0.1 + 3 * frameInterval; t += frameInterval) {
                x.f.scheduler.advance(frameInterval);
                counter.area = 0;
                timer.restart();
                QCoreApplication::processEvents();
                if (warm && counter.area > 0)
                    hoverFrames.push_back(timer.milliseconds());
            }
        }
        report(label, hoverFrames);
    };
    hover(KeymapMode::windows, true, "each frame of a hover, a key with a binding");
    hover(KeymapMode::apps, false, "each frame of a hover, a key without a binding");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strncmp(argv[1], "--ratio=", 8) == 0)
        return runAt(argv[1] + 8, argc, argv);
    const bool cpu = argc > 1 && std::strcmp(argv[1], "--cpu") == 0;
    std::printf("Figures are %s.\n", cpu ? "processor time" : "time on the wall");
    int status = 0;
    for (const char* ratio : {"1", "2"}) {
        std::printf("-- %s pixel(s) per point\n", ratio);
        std::fflush(stdout);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        QStringList arguments{QStringLiteral("--ratio=%1").arg(QLatin1String(ratio))};
        if (cpu)
            arguments << QStringLiteral("--cpu");
        child.start(QString::fromLocal8Bit(argv[0]), arguments);
        child.waitForFinished(-1);
        status |= child.exitCode();
    }
    return status;
}
