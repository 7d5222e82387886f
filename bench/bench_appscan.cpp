// Times AppScanner::scanApplications over a generated tree of 2,000 application bundles (a tenth
// of them in subfolders, half with binary Info.plists, each with a helper bundle inside it that
// the walk must not enter).
#include "catalog/AppScanner.h"
#include "support/BundleFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quillora;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Any change here must match the check at the end, which fails the run unless the scan finds
    // exactly this many bundles, so the helper bundle nested in each one must not be counted.
    constexpr int BundleCount = 2000;
    test::BundleFixture tree;
    QElapsedTimer build;
    build.start();
    for (int i = 0; i < BundleCount; ++i) {
        // Every tenth bundle goes into one of seven group subfolders chosen by i mod 7: i = 0
        // lands in Group 0, i = 10 in Group 3, and i = 70 in Group 0 again.
        const QString folder = i % 10 == 0 ? QStringLiteral("Apps/Group %1/").arg(i % 7) : QStringLiteral("Apps/");
        // Zero-padded to four digits, so i = 7 gives "Application 0007" and every name has the
        // same length.
        const QString name = QStringLiteral("Application %1").arg(i, 4, 10, QLatin1Char('0'));
        QVariantMap info{{"CFBundleIdentifier", QStringLiteral("com.bench.app%1").arg(i)},
                         {"CFBundleName", name},
                         {"CFBundleShortVersionString", "1.0"},
                         {"CFBundlePackageType", "APPL"},
                         {"LSMinimumSystemVersion", "13.0"}};
        // One bundle in three also carries a display name that differs from its bundle name.
        if (i % 3 == 0)
            info.insert(QStringLiteral("CFBundleDisplayName"), QString(name + QStringLiteral(" Pro")));
        const QString bundle = folder + name + QStringLiteral(".app");
        // Odd indexes get a binary property list and even ones XML, which gives the half-and-half
        // split.
        tree.addBundle(bundle, info, i % 2 ? test::PlistFormat::Binary : test::PlistFormat::Xml);
        tree.addApp(bundle + QStringLiteral("/Contents/Library/Helper.app"),
                    QStringLiteral("com.bench.helper%1").arg(i));
    }
    std::printf("built %d bundles in %lld ms\n", BundleCount, static_cast<long long>(build.elapsed()));

    AppScanner scanner;
    // Empty system folders keep the scan to the generated tree alone.
    scanner.systemApplicationFolders = {};
    scanner.finderPath = tree.path("Finder.app");
    const QStringList folders{tree.path("Apps")};

    std::vector<double> times;
    qsizetype found = 0;
    // Seven runs. The first time is read before sorting so it can be reported on its own; after
    // sorting, index 3 is the median and the front is the best.
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer timer;
        timer.start();
        found = scanner.scanApplications(folders, {}).size();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    const double first = times.front();
    std::sort(times.begin(), times.end());
    std::printf("scan of %lld bundles: first %.1f ms, median %.1f ms, best %.1f ms (target < 500 ms)\n",
                static_cast<long long>(found), first, times[times.size() / 2], times.front());
    return found == BundleCount ? 0 : 1;
}
