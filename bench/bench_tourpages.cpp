// Paints the tour window through page changes (welcome to the Keymap page and back, 0.18 s each
// on frames at 60 Hz) on a screen of 2 pixels per point, and prints the time per frame, each frame
// once rendered in full and once repainted where it changed, and the time a change takes to start
// (building the page and taking the two pictures the cross-fade shows).
#include "common/OnboardingProgress.h"
#include "common/SetupPermissionMonitor.h"
#include "input/SettingsStore.h"
#include "setup/OnboardingView.h"
#include "setup/OnboardingWindowController.h"
#include "support/NoPermissionGuide.h"
#include "support/SimFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <cstdio>

using namespace quillora;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    test::SimFixture f;
    NoPermissionGuide guide;
    SettingsStore settings(f.defaults);
    SetupPermissionMonitorOptions options;
    options.probeQueueMode = WorkQueue::Mode::Manual;
    SetupPermissionMonitor monitor(f.platform(), f.scheduler, guide, options);
    OnboardingWindowController controller(settings, monitor, *f.platform().application, f.scheduler, f.scheduler,
                                          [] {});
    controller.show();
    OnboardingView& view = controller.view();
    QWidget& window = controller.window();

    const double ratio = window.devicePixelRatioF();
    QImage frame((QSizeF(window.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);
    const double frameInterval = 1.0 / 60;

    constexpr int Changes = 40;
    // One pass paints every frame in full into an image (every pixel, as a screenshot would);
    // the other lets the window repaint what each frame marked dirty, as on screen.
    for (const bool full : {true, false}) {
        int frames = 0;
        qint64 changeNanoseconds = 0;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < Changes; ++i) {
            QElapsedTimer change;
            change.start();
            if (i % 2 == 0)
                view.advance();
            else
                view.goBack();
            changeNanoseconds += change.nsecsElapsed();
            do {
                f.scheduler.advance(frameInterval);
                if (full) {
                    QPainter painter(&frame);
                    window.render(&painter);
                } else {
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
                    QCoreApplication::processEvents();
                }
                ++frames;
            } while (view.isChangingPage());
        }
        const double perFrame = double(timer.nsecsElapsed()) / frames / 1e6;
        std::printf("tour window page change, 720 x 700 at %.0fx, %s: %.3f ms per frame (%d frames over %d "
                    "changes), %.3f ms to start a change\n",
                    ratio, full ? "each frame rendered in full" : "each frame repainted where it changed", perFrame,
                    frames, Changes, double(changeNanoseconds) / Changes / 1e6);
        if (frames <= Changes)
            return 1;
    }

    // For comparison: the same window painted still, with no change running.
    constexpr int Still = 100;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < Still; ++i) {
        QPainter painter(&frame);
        window.render(&painter);
    }
    std::printf("tour window still, rendered in full, for comparison: %.3f ms per frame\n",
                double(timer.nsecsElapsed()) / Still / 1e6);
    return 0;
}
