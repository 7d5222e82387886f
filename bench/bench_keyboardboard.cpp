// Cost of painting the Keymap board in a 1920 by 1080 panel at two pixels per point: every key
// bound to a window (its letter, icon and title drawn), icons loaded; the whole board, as a mode
// change or a page turn repaints it, and one key, as a hover or a press repaints it.
#include "KeymapBenchSupport.h"
#include "keymap/KeyboardBoardView.h"
#include "keymap/KeyboardKeyView.h"
#include "support/KeymapIconFixture.h"
#include "support/KeymapModelFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace quillora;

namespace {

void measure(const char* label, const std::function<void()>& paint)
{
    for (int i = 0; i < 5; ++i)
        paint(); // warm caches (glyphs, shadows, icon artwork)
    constexpr int rounds = 60;
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        paint();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf("%-44s median %6.2f ms, best %6.2f, worst %6.2f\n", label, times[rounds / 2], times.front(),
                times.back());
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    test::KeymapModelFixture x;
    x.prepareFront(QStringLiteral("Mail"), 1);
    test::KeymapIconFixture iconFixture;

    const int keys = bench::bindWindowToEveryKey(x, iconFixture);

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
    std::printf("%d keys bound, board %.0f points wide (scale %.3f)\n", keys, width, board.currentScale());

    constexpr double ratio = 2;
    QImage frame(panel.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);
    measure("whole board, 1920x1080 at 2x", [&] {
        frame.fill(Qt::transparent);
        board.render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
    });
    board.setKeyboardFinish(KeyboardFinish::glass);
    measure("whole board, glass (no case shadow), at 2x", [&] {
        frame.fill(Qt::transparent);
        board.render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
    });
    board.setKeyboardFinish(KeyboardFinish::automatic);
    measure("clearing the frame only", [&] { frame.fill(Qt::transparent); });
    // On screen a page turn or a mode change repaints the keys and the case under them, never
    // the rest of the panel, and the backing store clears only that part: the figures above
    // count a whole panel cleared and walked over.
    QRect boardArea;
    for (const QWidget* child : board.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisible())
            boardArea |= child->geometry();
    const auto repaintBoardArea = [&] {
        QPainter clear(&frame);
        clear.setCompositionMode(QPainter::CompositionMode_Source);
        clear.fillRect(boardArea, Qt::transparent);
        clear.end();
        board.render(&frame, boardArea.topLeft(), QRegion(boardArea), QWidget::DrawChildren);
    };
    measure("board area only (as on screen), at 2x", repaintBoardArea);
    board.setKeyboardFinish(KeyboardFinish::glass);
    measure("board area only, glass, at 2x", repaintBoardArea);
    board.setKeyboardFinish(KeyboardFinish::automatic);
    KeyboardKeyView* key = nullptr;
    for (const KeyboardKeySpec& spec : x.model->layout().keys)
        if (spec.keyCode == 0)
            key = board.keyView(spec.id);
    const QRect keyArea = key->geometry().adjusted(-4, -4, 4, 4);
    measure("one key (hover), at 2x",
            [&] { board.render(&frame, keyArea.topLeft(), QRegion(keyArea), QWidget::DrawChildren); });
    return 0;
}
