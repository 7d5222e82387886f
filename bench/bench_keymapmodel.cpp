// Prepares the Keymap for a front application with 40 windows among 30 running applications on
// the simulated desktop: the keyboard with its legends, the window listing, the window keys and
// the running applications' keys. This runs between the shortcut's press and its release, so it
// should stay well under 4 ms. Prints the median and the slowest of the runs, and the parts;
// then the preparation with the settings kept in a file, as the program keeps them (each
// preparation saves the window and running-application keys), written at every change on this
// thread and, as the program does, coalesced on a queue of their own; and the saving of the
// remembered keys of 100,000 windows and the hidden windows of 100,000 applications.
#include "base/UserDefaults.h"
#include "common/KeyboardLayout.h"
#include "common/KeyboardPhysicalLayout.h"
#include "keymap/HiddenKeymapWindowStore.h"
#include "keymap/WindowShortcutBindingStore.h"
#include "support/KeymapModelFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quillora;

namespace {

constexpr int Applications = 30;
constexpr int FrontWindows = 40;
constexpr int Runs = 200;

/// `work` timed `runs` times (after one untimed run); `between` runs untimed after each.
template <typename Work, typename Between>
std::vector<double> millisecondsPerRun(Work work, Between between, int runs = Runs)
{
    work(); // warm the text services and the stores
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        between();
    }
    std::sort(times.begin(), times.end());
    return times;
}

template <typename Work>
std::vector<double> millisecondsPerRun(Work work)
{
    return millisecondsPerRun(work, [] {});
}

void report(const char* what, const std::vector<double>& times)
{
    std::printf("%-34s median %.3f ms, slowest %.3f ms\n", what, times[times.size() / 2], times.back());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    test::KeymapModelFixture x;
    test::ScenarioApp front;
    for (int a = 0; a < Applications; ++a) {
        const QString name = QStringLiteral("Application %1").arg(a);
        const int windows = a == 0 ? FrontWindows : 2;
        const auto launched = x.launchWithWindows(name, windows);
        if (a == 0)
            front = launched;
    }
    x.scenario.activate(front);
    KeymapModel& model = x.makeModel();

    int pages = 0;
    const auto prepare = millisecondsPerRun([&] {
        model.prepareForPresentation(KeyboardLegendStyle::modern, front.running);
        pages = int(model.windowPages().size());
    });
    std::printf("prepareForPresentation: %d windows on %d page(s), %d running applications with keys\n",
                model.windowCount(), pages, int(model.appsByKeyCode().size()));
    report("whole preparation", prepare);

    // The parts, for where the time goes.
    platform::InputSources& sources = *x.f.platform().inputSources;
    report("keyboard layout with legends", millisecondsPerRun([&] {
               KeyboardLayout layout(currentKeyboardPhysicalLayout(sources), KeyboardLegendStyle::modern, sources);
           }));
    report("window listing", millisecondsPerRun([&] { x.provider.windows(front.running, front.item); }));
    report("front window", millisecondsPerRun([&] { x.provider.frontmostWindowID(front.item); }));
    report("window keys", millisecondsPerRun([&] {
               model.assignVisibleWindows(front.item, x.provider.frontmostWindowID(front.item));
           }));
    report("running applications' keys", millisecondsPerRun([&] { model.refreshRunningAppsBindings(); }));

    // The settings in a file. Between preparations the time a write waits passes, so that the
    // coalesced writes run on their queue while the next preparation does.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("defaults.cbor"));
    const auto prepareWith = [&](UserDefaults& defaults) {
        KeymapModel& fileModel = x.makeModel(&defaults);
        return millisecondsPerRun([&] { fileModel.prepareForPresentation(KeyboardLegendStyle::modern, front.running); },
                                  [&] { x.f.scheduler.advance(UserDefaults::writeDelay); });
    };
    {
        UserDefaults defaults(path);
        report("prepared, file written at once", prepareWith(defaults));
        x.model.reset();
    }
    {
        WorkQueue writer(QStringLiteral("Quillora.Defaults"), 1, x.f.scheduler);
        UserDefaults defaults(path, x.f.scheduler, writer);
        report("prepared, file written coalesced", prepareWith(defaults));
        x.model.reset();
    }

    // Saving the remembered keys of very many windows, which a showing does whole.
    constexpr int Many = 100000;
    UserDefaults memory;
    WindowShortcutBindingStore::Bindings windowKeys;
    HiddenKeymapWindowStore::HiddenWindows hidden;
    for (int i = 0; i < Many; ++i) {
        windowKeys[QStringLiteral("com.example.front")].insert(QStringLiteral("window-%1").arg(i), quint16(i % 128));
        hidden.insert(QStringLiteral("com.example.app%1").arg(i), {QStringLiteral("window-%1").arg(i)});
    }
    WindowShortcutBindingStore windowStore(memory);
    HiddenKeymapWindowStore hiddenStore(memory);
    report("saving keys of 100,000 windows", millisecondsPerRun([&] { windowStore.save(windowKeys); }, [] {}, 3));
    report("saving hidden windows, 100,000 apps", millisecondsPerRun([&] { hiddenStore.save(hidden); }, [] {}, 3));
    return 0;
}
