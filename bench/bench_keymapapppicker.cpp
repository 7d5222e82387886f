// Cost of one keystroke in the Keymap's favourite picker: a six-letter query typed one key at a
// time over a catalog of 1,000 applications whose icons are cached, timed from the key press to
// the rebuilt list (ranking, the list's layout and the icon views on the rows in sight).
#include "BenchSupport.h"
#include "catalog/AppIconCache.h"
#include "keymap/IMETextField.h"
#include "keymap/KeymapAppPickerView.h"
#include "support/BundleFixture.h"
#include "support/KeymapModelFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quillora;

// Builds a picker over a catalog of exactly 1,000 distinct names, then in each of 40 rounds types
// the query key by key into a fresh view and times each keystroke until QTest::keyClick returns;
// it exits with 1 if the corpus falls short.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QStringList names = bench::nonEmptyLines(bench::corpusFolder(argc, argv) + QStringLiteral("/names-10k.txt"));
    // Duplicates go before the first 1,000 are taken, so every application name differs; fewer
    // than 1,000 may then remain, which the check below rejects.
    names.removeDuplicates();
    names = names.mid(0, 1000);
    if (names.size() < 1000) {
        std::printf("the corpus has fewer than 1000 names\n");
        return 1;
    }

    test::KeymapModelFixture x;
    test::BundleFixture bundles;
    x.f.desktop.fileManager().setApplicationDirectories({bundles.path(QStringLiteral("Apps"))});
    for (int i = 0; i < names.size(); ++i) {
        QString file = names[i];
        // A slash would split the bundle path into folders, so it becomes a hyphen; the index
        // keeps file names unique, e.g. "A/B" at index 7 gives "Apps/A-B 7.app".
        file.replace(QLatin1Char('/'), QLatin1Char('-'));
        bundles.addApp(QStringLiteral("Apps/%1 %2.app").arg(file).arg(i), QStringLiteral("com.example.app%1").arg(i),
                       names[i]);
    }
    // The manual catalog queue and the scheduler are drained so apps() holds every bundle before
    // the model and icon cache read it.
    x.appStore.refresh();
    x.catalogQueue.runAll();
    x.f.scheduler.runPending();
    KeymapModel& model = x.makeModel();
    std::printf("catalog: %lld applications\n", static_cast<long long>(x.appStore.apps().size()));

    AppIconCache icons(x.f.desktop.workspace(), x.f.scheduler, WorkQueue::Mode::Manual);
    QImage icon(64, 64, QImage::Format_ARGB32_Premultiplied);
    icon.fill(QColor(40, 120, 220));
    // Every application shares one cached icon, so no keystroke waits on loading icons.
    for (const ApplicationItem& app : x.appStore.apps())
        icons.cache().insert(app.id, icon);
    model.assignFavorite(x.appStore.apps().at(3), 12);

    const QString query = QStringLiteral("termin");
    constexpr int rounds = 40;
    std::vector<std::vector<double>> perKey(size_t(query.size()));
    std::vector<double> all;
    for (int round = 0; round < rounds; ++round) {
        // A new view each round, so every round starts from an empty query.
        KeymapAppPickerView view(
            12, {model, x.appStore, icons, *x.f.platform().application, x.f.scheduler}, [] {}, [] {});
        view.show();
        // Pending work and events run before timing, so showing the view is not counted in the
        // first keystroke.
        x.f.scheduler.runPending();
        QCoreApplication::processEvents();
        for (qsizetype k = 0; k < query.size(); ++k) {
            QElapsedTimer timer;
            timer.start();
            QTest::keyClick(view.searchField(), query.at(k).toLatin1());
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            // perKey[k] gathers the k-th keystroke over all rounds, e.g. index 2 holds the times
            // for "ter".
            perKey[size_t(k)].push_back(ms);
            all.push_back(ms);
        }
        if (round == 0)
            std::printf("rows after \"%s\": %lld\n", qPrintable(query), static_cast<long long>(view.rows().size()));
    }
    for (qsizetype k = 0; k < query.size(); ++k)
        std::printf("keystroke %lld (\"%s\"): median %.3f ms\n", static_cast<long long>(k + 1),
                    qPrintable(query.left(k + 1)), bench::median(perKey[size_t(k)]));
    // Sorted so back() is the slowest keystroke.
    std::sort(all.begin(), all.end());
    std::printf("all keystrokes: median %.3f ms, worst %.3f ms (target under 4 ms)\n", bench::median(all), all.back());
    return 0;
}
