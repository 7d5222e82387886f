// Cost of the Keymap panel as the user meets it, on the 1728 by 1117 built-in screen at two
// pixels per point with "Mail" in front (a dozen windows, each on a key of its own): one key
// going down and one coming up in the panel, each with its key's repaint, and the "present"
// stage of a show that finds its presentation prepared (as the shortcut's key-down leaves it),
// and warming the hidden panel.
#include "BenchSupport.h"
#include "catalog/AppIconCache.h"
#include "common/UpdateController.h"
#include "input/QtKeyTranslation.h"
#include "input/SettingsStore.h"
#include "keymap/KeyboardBoardView.h"
#include "keymap/KeyboardKeyView.h"
#include "keymap/KeymapModel.h"
#include "keymap/KeymapOverlayManager.h"
#include "keymap/KeymapRootView.h"
#include "keymap/KeymapWindowController.h"
#include "launcher/OverlayWindow.h"
#include "support/KeymapModelFixture.h"
#include "support/ShippedInterface.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>

#include "base/QtScheduler.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace quillora;

namespace {

void report(const char* label, std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    std::printf("%-52s median %6.3f ms, best %6.3f, worst %6.3f (%zu runs)\n", label, bench::median(times),
                times.front(), times.back(), times.size());
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    test::ShippedInterface interface;
    test::KeymapModelFixture x;
    x.f.desktop.permissions().setAll(true);
    x.launchWithWindows(QStringLiteral("Notes"), 3);
    const test::ScenarioApp mail = x.launchWithWindows(QStringLiteral("Mail"), 12);
    x.scenario.activate(mail);

    // The stages are timed by the system's clock; everything queued waits for the manual one.
    QtScheduler systemClock;
    SettingsStore settings(x.f.defaults);
    AppIconCache icons(*x.f.platform().workspace, x.f.scheduler, WorkQueue::Mode::Manual);
    UpdateController updates(x.f.desktop.updater(), false, {});
    KeymapOverlayManager manager(settings, x.appStore, updates, interface.localization(),
                                 KeymapOverlayManager::Services{x.f.platform(), x.f.scheduler, systemClock,
                                                                x.f.notifications, icons, x.provider, x.s.activation,
                                                                x.s.profile, WorkQueue::Mode::Manual});
    manager.warm();
    icons.queue().runAll();
    x.f.scheduler.runPending();
    // Warming again, as the shell does at start-up: preparing for no target and two drawings.
    report("warm (hidden, nothing prepared)", bench::sortedTimes(1, 10, [&] { manager.warm(); }));

    // The "present" stage, as the performance log records it, and the whole show around it.
    constexpr int shows = 40;
    std::vector<double> wholeShows;
    for (int i = 0; i < shows + 3; ++i) {
        manager.prepareForShow(mail.running);
        QElapsedTimer timer;
        timer.start();
        manager.show(std::nullopt, mail.running, std::nullopt);
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        if (i >= 3) // the first showings build what later ones reuse
            wholeShows.push_back(elapsed);
        QCoreApplication::processEvents();
        x.f.scheduler.runPending();
        manager.hide();
        QCoreApplication::processEvents();
    }
    x.s.writer.queue().runAll();
    std::vector<double> presents;
    QFile log(*x.s.writer.logFilePath());
    if (log.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : log.readAll().split('\n')) {
            const QJsonObject record = QJsonDocument::fromJson(line).object();
            if (record.contains(QStringLiteral("show_present_ms")))
                presents.push_back(record.value(QStringLiteral("show_present_ms")).toDouble());
        }
    }
    presents.erase(presents.begin(), presents.begin() + std::min<std::size_t>(3, presents.size()));
    if (presents.empty() || wholeShows.empty()) {
        std::fprintf(stderr, "bench_keymappanel: no show was recorded\n");
        return 1;
    }
    const QSize panelSize = manager.windowController().window().size();
    std::printf("panel %d by %d points, %d windows on keys\n", panelSize.width(), panelSize.height(),
                int(manager.model().windowsByKeyCode().size()));
    report("present stage of a prepared show (as logged)", presents);
    report("whole prepared show (begin to visible)", wholeShows);

    // A key the panel keeps to itself that stands for nothing, so that it neither holds nor
    // jumps: its key view draws it pressed and released again.
    manager.show(std::nullopt, mail.running, std::nullopt);
    QCoreApplication::processEvents();
    KeymapWindowController& panel = manager.windowController();
    quint16 code = 0;
    QString id;
    for (const KeyboardKeySpec& spec : manager.model().layout().keys) {
        if (spec.keyCode && spec.kind.kindCase() == KeyboardKeySpec::Kind::Case::printable
            && !manager.model().windowsByKeyCode().contains(*spec.keyCode)) {
            code = *spec.keyCode;
            id = spec.id;
            break;
        }
    }
    KeyboardKeyView* keyView = manager.rootView()->board().keyView(id);
    QWidget* focus = panel.window().focusWidget() ? panel.window().focusWidget() : panel.hostingView();
    const quint32 scanCode = QtKeyTranslation::nativeScanCode(code).value_or(0);
    const auto press = [&](QEvent::Type type) {
        QKeyEvent event(type, Qt::Key_unknown, Qt::NoModifier, scanCode, 0, 0);
        QApplication::sendEvent(focus, &event);
        keyView->repaint();
    };
    // Each timed press follows an untimed release, and each timed release an untimed press.
    const std::vector<double> downs = bench::sortedTimes(
        5, 200, [&] { press(QEvent::KeyPress); }, [&](int) { press(QEvent::KeyRelease); });
    const std::vector<double> ups = bench::sortedTimes(
        5, 200, [&] { press(QEvent::KeyRelease); }, [&](int) { press(QEvent::KeyPress); });
    std::printf("key %s (code %d), drawn %d by %d points\n", qPrintable(id), code, keyView->width(), keyView->height());
    report("key-down with the key's repaint", downs);
    report("key-up with the key's repaint", ups);
    return 0;
}
