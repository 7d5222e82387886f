// Loads a demo scenario of one browser window whose tabs all show the same page, as the demo
// does with `--scenario FILE`, and presents it in the tab switcher. Prints, for a growing number
// of tabs, the time the desktop takes to load the scenario and the time until the switcher has
// read the browser and filled the cards it can fill without waiting (captures, web pictures).
//
// Usage: bench_demoscenario
#include "support/BrowserTabStoreFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace quillora;

namespace {

QByteArray scenario(int tabs, const QString& family)
{
    QJsonArray tabList;
    for (int i = 0; i < tabs; ++i)
        tabList.append(QJsonObject{{"title", "Same page"}, {"url", "https://example.com/same"}, {"color", "#3070c0"}});
    const QJsonObject window{{"frame", QJsonArray{40, 60, 1200, 800}}, {"active", 1}, {"tabs", tabList}};
    const QJsonObject browser{{"name", "Browser"},
                              {"bundleIdentifier", family == "chromium" ? "com.google.Chrome" : "com.apple.Safari"},
                              {"browser", family},
                              {"windows", QJsonArray{window}}};
    return QJsonDocument(QJsonObject{{"running", QJsonArray{browser}}}).toJson(QJsonDocument::Compact);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir folder;
    std::printf("%-9s %6s %12s %14s\n", "browser", "tabs", "load (ms)", "present (ms)");
    for (const QString family : {QStringLiteral("chromium"), QStringLiteral("safari")}) {
        for (const int tabs : {10, 40, 160, 1000}) {
            const QString path = folder.filePath(QStringLiteral("%1-%2.json").arg(family).arg(tabs));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                return 1;
            file.write(scenario(tabs, family));
            file.close();

            test::BrowserTabStoreFixture f;
            f.backgroundCapture = true;
            f.webPreviews = true;
            QElapsedTimer timer;
            timer.start();
            if (!f.desktop.loadScenario(path))
                return 1;
            const double load = timer.nsecsElapsed() / 1e6;
            timer.restart();
            f.store->prepare();
            f.settle();
            const double present = timer.nsecsElapsed() / 1e6;
            std::printf("%-9s %6d %12.1f %14.1f\n", qPrintable(family), tabs, load, present);
            std::fflush(stdout);
        }
    }
    return 0;
}
