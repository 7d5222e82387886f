// Cost of painting whole frames of the tab switcher's grid view while it scrolls: a 2560 by 1600
// panel (six columns of 300-point cards, about six rows in view), 240 tabs over 30 sites, every
// card with a window capture, the backdrop, search bar and header included. Each frame moves the
// grid 9 points, as a trackpad's scrolling does at 60 frames a second; whatever the view does to
// have a row's cards ready when they enter happens inside the timed frames. The first frame is
// timed three times: when the view is first shown with nothing made ready ("cold"), when it is
// first shown after it made its memory ready at idle (as the tab switcher has it done a while
// after the program starts; the longest of those idle steps is printed too), and when it is shown
// again after being hidden (as each later use of the tab switcher does).
//
// The last two lines scroll the view shown in a window of its own, each frame painted through the
// window's backing store as the window system asks for it, at one and at two pixels per point (each
// in a process of its own, since the screen's density is the process's). The offscreen platform's
// backing store is opaque, so it clears nothing before a paint: on a translucent window the
// system clears what is painted first.
//
// Usage: bench_browsertabgrid [--cpu] [--only TEXT]
// With --cpu the figures are the process's processor time instead of the time on the wall, so that
// a machine busy with other work does not inflate them. With --only, only the lines whose label
// holds TEXT are measured (one line under a profiler, say).
#include "BenchSupport.h"
#include "base/ManualScheduler.h"
#include "base/UserDefaults.h"
#include "base/WorkQueue.h"
#include "catalog/AppStore.h"
#include "common/AppLocalization.h"
#include "platform/sim/SimDesktop.h"
#include "tabs/BrowserTabGridView.h"
#include "tabs/BrowserTabScripting.h"
#include "tabs/BrowserTabStore.h"

#include <QApplication>
#include <QBackingStore>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace quillora;

namespace {

constexpr int Tabs = 240;
constexpr int Sites = 30;
constexpr double Step = 9;

using bench::processorTime;
using bench::Stopwatch;

QImage capture(int seed)
{
    return bench::gradientPicture(QSize(720, 450), seed);
}

struct Scene {
    /// With a `preparedRatio`, the view makes its memory ready for that density before it shows,
    /// one idle step at a time; each step's time goes to `steps`.
    explicit Scene(double preparedRatio = 0)
    {
        localization.setLanguage(AppLanguage::EnglishUS);
        AppLocalization::setShared(&localization);
        desktop.permissions().setScreenRecording(true);
        sim::SimBrowser& safari = desktop.launchBrowser(QStringLiteral("com.apple.Safari"),
                                                        sim::SimBrowser::Family::safari, QStringLiteral("Safari"));
        for (int w = 0; w < Tabs / 40; ++w) {
            sim::SimBrowser::Window window;
            window.bounds = QRect(80, 60, 1200, 760);
            for (int i = 0; i < 40; ++i) {
                const int n = w * 40 + i;
                sim::SimBrowser::Tab tab;
                tab.name = QStringLiteral("Tab number %1 with a title that takes two lines of the card").arg(n);
                tab.url = QStringLiteral("https://site%1.example.com/page%2").arg(n / (Tabs / Sites)).arg(n);
                window.tabs.append(tab);
            }
            desktop.openBrowserWindow(safari, window);
        }
        store = std::make_unique<BrowserTabStore>(
            appStore, [] { return false; }, [] { return false; }, [] { return false; },
            BrowserTabStore::Services{desktop.platform(), scheduler, scheduler, scripting, WorkQueue::Mode::Manual});
        store->prepare();
        settle();
        QHash<QString, BrowserTabPreview> previews;
        int seed = 0;
        for (const BrowserTab& tab : store->tabs())
            previews.insert(tab.id, BrowserTabPreview::capture(capture(seed++)));
        store->setPreviews(previews);
        view = std::make_unique<BrowserTabGridView>(*store, localization, QString(), BrowserTabGridView::Callbacks{},
                                                    scheduler, scheduler);
        view->resize(2560, 1600);
        if (preparedRatio > 0) {
            view->prepareMemory(QSizeF(view->size()), preparedRatio);
            while (view->isPreparingMemory()) {
                const Stopwatch step;
                scheduler.advance(BrowserTabGridView::MemoryStepInterval);
                steps.push_back(step.milliseconds());
            }
        }
        view->show();
        settle();
    }
    ~Scene()
    {
        view.reset();
        AppLocalization::setShared(nullptr);
    }
    void settle()
    {
        while (scripting.runAll() + scheduler.runPending() > 0) { }
    }

    UserDefaults defaults;
    AppLocalization localization{defaults};
    sim::SimDesktop desktop;
    ManualScheduler scheduler;
    WorkQueue scripting{QString::fromLatin1(BrowserTabScripting::queueLabel), 1, scheduler, WorkQueue::Mode::Manual};
    WorkQueue catalogQueue{QStringLiteral("Quillora.AppStore"), 1, scheduler, WorkQueue::Mode::Manual};
    AppStore appStore{defaults, desktop.platform(), catalogQueue};
    std::unique_ptr<BrowserTabStore> store;
    std::unique_ptr<BrowserTabGridView> view;
    std::vector<double> steps;
};

/// The first frame of a panel shown with nothing made ready.
double coldFirstFrame(qreal ratio)
{
    Scene scene;
    QImage frame((QSizeF(scene.view->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);
    frame.fill(Qt::transparent);
    const Stopwatch first;
    scene.view->render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
    return first.milliseconds();
}

/// With `onlyViewport`, each frame clears and repaints the whole scrolled area, as the screen had
/// it done before a scroll moved the pixels that only moved (and still has where it cannot move
/// them: a step of a fraction of a point at 2x, say); without, the whole panel over the last
/// frame.
void measure(const char* label, qreal ratio, bool onlyViewport = false)
{
    const double cold = coldFirstFrame(ratio);
    Scene scene(ratio);
    QImage frame((QSizeF(scene.view->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);
    frame.fill(Qt::transparent);
    const QRect viewport = scene.view->layout().viewport.toAlignedRect();
    const auto paint = [&] {
        if (!onlyViewport) {
            scene.view->render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
            return;
        }
        QPainter clear(&frame);
        clear.setCompositionMode(QPainter::CompositionMode_Source);
        clear.fillRect(viewport, Qt::transparent);
        clear.end();
        scene.view->render(&frame, viewport.topLeft(), QRegion(viewport), QWidget::DrawChildren);
    };

    const Stopwatch first;
    paint();
    const double firstFrame = first.milliseconds();

    // Down through the whole grid, then back up past the rows made again.
    std::vector<double> times;
    std::vector<double> entering;
    const double bottom = 1e9;
    scene.view->scrollTo(bottom);
    const double maximum = scene.view->scrollOffset();
    scene.view->scrollTo(0);
    for (double offset = 0; offset <= maximum; offset += Step) {
        const QStringList before = scene.view->builtTabIDs();
        const Stopwatch timer;
        scene.view->scrollTo(offset);
        paint();
        const double ms = timer.milliseconds();
        times.push_back(ms);
        if (scene.view->builtTabIDs() != before)
            entering.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    std::sort(entering.begin(), entering.end());

    scene.view->hide();
    scene.settle();
    scene.view->show();
    scene.settle();
    const Stopwatch again;
    paint();
    const double againFrame = again.milliseconds();

    // The floor under every frame: laying the translucent backdrop over the whole panel.
    std::vector<double> backdrops;
    for (int i = 0; i < 30; ++i) {
        const Stopwatch timer;
        QPainter p(&frame);
        p.fillRect(QRectF(QPointF(), QSizeF(scene.view->size())), QColor::fromRgbF(0, 0, 0, 0.72f));
        p.end();
        backdrops.push_back(timer.milliseconds());
    }
    std::sort(backdrops.begin(), backdrops.end());
    const auto at = [](const std::vector<double>& v, double q) {
        return v.empty() ? 0.0 : v[size_t(q * (v.size() - 1))];
    };
    std::printf("%-34s %zu frames: median %5.2f ms, 90%% %5.2f, worst %5.2f; frames where a row enters: median "
                "%5.2f, worst %5.2f; first frame %6.2f ms (cold %6.2f; %zu idle steps before, the longest %5.2f ms), "
                "shown again %6.2f ms; the backdrop alone %5.2f ms\n",
                label, times.size(), at(times, 0.5), at(times, 0.9), times.back(), at(entering, 0.5),
                entering.empty() ? 0.0 : entering.back(), firstFrame, cold, scene.steps.size(),
                scene.steps.empty() ? 0.0 : *std::max_element(scene.steps.begin(), scene.steps.end()), againFrame,
                at(backdrops, 0.5));
}

/// Scrolls the view shown in a window of its own: each frame is what the window system paints of
/// it after a scroll, through the window's backing store, at the screen's density.
void measureOnScreen(const char* label)
{
    Scene scene;
    const auto frame = [&] { QCoreApplication::processEvents(); };
    frame();
    scene.view->scrollTo(1e9);
    const double maximum = scene.view->scrollOffset();
    scene.view->scrollTo(0);
    frame();
    std::vector<double> times;
    for (double offset = 0; offset <= maximum; offset += Step) {
        const Stopwatch timer;
        scene.view->scrollTo(offset);
        frame();
        times.push_back(timer.milliseconds());
    }
    std::sort(times.begin(), times.end());
    // The floor: the backdrop laid over the whole backing store.
    auto* store = static_cast<QImage*>(scene.view->backingStore()->paintDevice());
    std::vector<double> backdrops;
    for (int i = 0; i < 30 && store; ++i) {
        const Stopwatch timer;
        QPainter p(store);
        p.fillRect(QRectF(QPointF(), QSizeF(scene.view->size())), QColor::fromRgbF(0, 0, 0, 0.72f));
        p.end();
        backdrops.push_back(timer.milliseconds());
    }
    std::sort(backdrops.begin(), backdrops.end());
    std::printf("%-34s %zu frames: median %5.2f ms, 90%% %5.2f, worst %5.2f; the backdrop alone %5.2f ms\n", label,
                times.size(), times[times.size() / 2], times[size_t(0.9 * (times.size() - 1))], times.back(),
                backdrops.empty() ? 0.0 : backdrops[backdrops.size() / 2]);
}

} // namespace

int main(int argc, char** argv)
{
    // A process of its own for each density of the screen.
    const QByteArray screen = argc > 2 && QByteArrayView(argv[1]) == "--screen" ? QByteArray(argv[2]) : QByteArray();
    if (!screen.isEmpty())
        qputenv("QT_SCALE_FACTOR", screen);
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    processorTime = arguments.contains(QStringLiteral("--cpu"));
    const qsizetype only = arguments.indexOf(QStringLiteral("--only"));
    const QString wanted = only > 0 && only + 1 < arguments.size() ? arguments[only + 1] : QString();
    const auto wants = [&](const QString& label) { return label.contains(wanted); };
    if (!screen.isEmpty()) {
        const QString label = QStringLiteral("scrolled on screen, %1x").arg(QString::fromLatin1(screen));
        if (wants(label))
            measureOnScreen(label.toUtf8().constData());
        return 0;
    }
    std::printf("tab grid 2560x1600, %d tabs with captures, %d sites, scrolling %g points a frame; %s\n", Tabs, Sites,
                Step, processorTime ? "processor time" : "time on the wall");
    const auto run = [&](const char* label, qreal ratio, bool onlyViewport) {
        if (wants(QString::fromUtf8(label)))
            measure(label, ratio, onlyViewport);
    };
    run("grid frames at 1 pixel per point", 1, false);
    run("grid frames at 2 pixels per point", 2, false);
    run("scrolled area only, all of it, 1x", 1, true);
    run("scrolled area only, all of it, 2x", 2, true);
    std::fflush(stdout);
    for (const char* ratio : {"1", "2"}) {
        QStringList forwarded{QStringLiteral("--screen"), QString::fromLatin1(ratio)};
        forwarded += arguments.mid(1);
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QCoreApplication::applicationFilePath(), forwarded);
        if (!process.waitForFinished(-1) || process.exitCode() != 0)
            return 1;
    }
    return 0;
}
