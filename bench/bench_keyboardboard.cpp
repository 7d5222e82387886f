// Cost of painting the Keymap board in a 1920 by 1080 panel at one and two pixels per point:
// every key bound to a window (its letter, icon and title drawn), icons loaded; the whole board,
// as a mode change or a page turn repaints it, and one key, as a hover or a press repaints it;
// then one key without a binding at rest and in each frame of its hover (its cap's two looks
// mixed).
//
// Usage: bench_keyboardboard [--cpu]
// With --cpu the figures are processor time instead of time on the wall.
#include "BenchSupport.h"
#include "KeymapBenchSupport.h"
#include "keymap/KeyboardBoardView.h"
#include "keymap/KeyboardChassisView.h"
#include "keymap/KeyboardKeyView.h"
#include "support/KeymapIconFixture.h"
#include "support/KeymapModelFixture.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace quillora;

namespace {

// The benchmarks' shared switch, set by --cpu.
bool& processorTime = bench::processorTime;

void report(const QString& label, std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    std::printf("%-48s median %6.2f ms, best %6.2f, worst %6.2f\n", qPrintable(label), times[times.size() / 2],
                times.front(), times.back());
}

void measure(const QString& label, const std::function<void()>& paint)
{
    for (int i = 0; i < 5; ++i)
        paint(); // warm caches (glyphs, shadows, icon artwork)
    constexpr int rounds = 60;
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const bench::Stopwatch timer;
        paint();
        times.push_back(timer.milliseconds());
    }
    report(label, std::move(times));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    processorTime = app.arguments().contains(QStringLiteral("--cpu"));
    test::KeymapModelFixture x;
    x.prepareFront(QStringLiteral("Mail"), 2); // two windows: windows mode is offered
    test::KeymapIconFixture iconFixture;

    const int keys = bench::bindWindowToEveryKey(x, iconFixture);
    x.model->selectMode(KeymapMode::windows);
    // The thumbnails would cover the keys they belong to.
    x.model->setWindowPreviewsEnabled(false);

    QWidget panel;
    panel.resize(1920, 1080);
    KeyboardBoardView board({*x.model, x.appStore, iconFixture.icons, *x.f.platform().application,
                             *x.f.platform().hardwareInfo, *x.f.platform().eventTaps, x.f.scheduler, x.f.scheduler},
                            &panel);
    board.setGeometry(panel.rect());
    const double width = 1800;
    board.setBoardGeometry(
        QRectF(60, 160, width, width * KeyboardBoardView::BoardHeight / KeyboardBoardView::BoardWidth));
    board.setOverlaySize(panel.size());
    panel.show();
    iconFixture.finishLoads();
    // The keyboard's case with its shadow: what a page turn or a mode change repaints on screen.
    const QRect boardArea = board.boardGeometry().toAlignedRect().marginsAdded(KeyboardChassisView::overhang());
    std::printf("Figures are %s.\n", processorTime ? "processor time" : "time on the wall");
    std::printf("%d keys bound in %s mode, board %.0f points wide (scale %.3f), board area %d by %d points\n", keys,
                qPrintable(toString(x.model->mode())), width, board.currentScale(), boardArea.width(),
                boardArea.height());

    KeyboardKeyView* key = nullptr;
    for (const KeyboardKeySpec& spec : x.model->layout().keys)
        if (spec.keyCode == 0)
            key = board.keyView(spec.id);
    const QRect keyArea = key->geometry().adjusted(-4, -4, 4, 4);
    // A key to leave without a binding.
    KeyboardKeyView* unbound = nullptr;
    for (const KeyboardKeySpec& spec : x.model->layout().keys)
        if (spec.keyCode == 1)
            unbound = board.keyView(spec.id);
    const QRect unboundArea = unbound->geometry().adjusted(-4, -4, 4, 4);
    const KeymapModel::Page everyKey = x.model->windowsByKeyCode();

    for (const double ratio : {1.0, 2.0}) {
        const QString at = QStringLiteral(", at %1x").arg(ratio);
        QImage frame(panel.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        frame.setDevicePixelRatio(ratio);
        const auto wholeBoard = [&] {
            frame.fill(Qt::transparent);
            board.render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
        };
        // On screen the backing store clears only the part repainted, and the panel's other
        // views are not walked over.
        const auto boardAreaOnly = [&] {
            QPainter clear(&frame);
            clear.setCompositionMode(QPainter::CompositionMode_Source);
            clear.fillRect(boardArea, Qt::transparent);
            clear.end();
            board.render(&frame, boardArea.topLeft(), QRegion(boardArea), QWidget::DrawChildren);
        };
        measure(QStringLiteral("whole board, 1920x1080") + at, wholeBoard);
        board.setKeyboardFinish(KeyboardFinish::glass);
        measure(QStringLiteral("whole board, glass") + at, wholeBoard);
        board.setKeyboardFinish(KeyboardFinish::automatic);
        measure(QStringLiteral("clearing the frame only") + at, [&] { frame.fill(Qt::transparent); });
        measure(QStringLiteral("board area only (as on screen)") + at, boardAreaOnly);
        board.setKeyboardFinish(KeyboardFinish::glass);
        measure(QStringLiteral("board area only, glass") + at, boardAreaOnly);
        board.setKeyboardFinish(KeyboardFinish::automatic);
        measure(QStringLiteral("one key (hover)") + at,
                [&] { board.render(&frame, keyArea.topLeft(), QRegion(keyArea), QWidget::DrawChildren); });
        KeymapModel::Page page = everyKey;
        page.remove(1);
        x.model->setWindowPages({page});
        const auto unboundKey = [&] {
            board.render(&frame, unboundArea.topLeft(), QRegion(unboundArea), QWidget::DrawChildren);
        };
        measure(QStringLiteral("one key without a binding, at rest") + at, unboundKey);
        // Frames 1/120 s apart: the pointer comes onto the key and, when its 0.1 s are over,
        // leaves it again; only the key's repaint is timed.
        std::vector<double> hoverFrames;
        for (int step = 0; step < 24 * 8; ++step) {
            if (step % 12 == 0) {
                QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
                QEvent leave(QEvent::Leave);
                QCoreApplication::sendEvent(unbound, step % 24 == 0 ? static_cast<QEvent*>(&enter) : &leave);
            }
            x.f.scheduler.advance(1.0 / 120);
            const bench::Stopwatch timer;
            unboundKey();
            if (step >= 24)
                hoverFrames.push_back(timer.milliseconds());
        }
        report(QStringLiteral("the same, each frame of its hover") + at, std::move(hoverFrames));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(unbound, &leave);
        x.f.scheduler.advance(1);
        x.model->setWindowPages({everyKey});
    }
    return 0;
}
