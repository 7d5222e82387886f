// Runs the permission guide's tracking step against a window list of 300 on-screen windows,
// on the full-list path (the followed window no longer qualifies at each step, so each step
// reads the whole list). Prints the time per step; it runs 30 times a second on the main thread.
#include "setup/SetupPermissionGuideController.h"
#include "support/SimFixture.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

using namespace quillora;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    test::SimFixture f;
    sim::SimWindowServer& server = f.desktop.windowServer();
    platform::RunningApplication other;
    other.bundleIdentifier = QStringLiteral("com.example.editor");
    const auto otherPid = f.desktop.workspace().launch(other);
    for (int i = 0; i < 299; ++i) {
        sim::SimWindowServer::Window window;
        window.ownerPID = otherPid;
        window.name = QStringLiteral("Document %1").arg(i);
        window.bounds = QRectF(10 * (i % 50), 40 + 5 * (i % 60), 900, 700);
        server.addWindow(window);
    }
    SetupPermissionGuideController guide(f.platform(), f.scheduler, f.scheduler);
    f.platform().urlOpener->open(QUrl(QStringLiteral("x-apple.systempreferences:com.apple.preference.security")));
    guide.show(SetupPermissionKind::accessibility);
    f.scheduler.advance(1.25);
    if (!guide.panel() || !guide.panel()->isVisible()) {
        std::printf("the guide did not show\n");
        return 1;
    }
    // Two settings windows take turns being on screen, so the followed one never qualifies at
    // the next step and every step falls back to the full list.
    sim::SimWindowServer::Window second;
    second.ownerPID = f.desktop.systemSettings().processID();
    second.bounds = QRectF(300, 200, 800, 600);
    const quint32 windows[] = {f.desktop.systemSettings().windowNumber(), server.addWindow(second)};

    constexpr int Steps = 3000;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < Steps; ++i) {
        server.setOnscreen(windows[i % 2], false);
        server.setOnscreen(windows[(i + 1) % 2], true);
        guide.track();
    }
    const double perStep = double(timer.nsecsElapsed()) / Steps / 1e6;
    std::printf("permission guide tracking step, 300 windows, full-list path: %.3f ms per step (%d steps)\n", perStep,
                Steps);
    // Each step must have moved to the other window, or it did not take the full-list path.
    return guide.panel() && guide.trackedWindowID() == windows[Steps % 2] ? 0 : 1;
}
