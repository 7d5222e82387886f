#pragma once

#include "base/UserDefaults.h"
#include "catalog/AppStore.h"
#include "common/AppLocalization.h"
#include "support/BrowserScriptingFixture.h"
#include "support/BundleFixture.h"
#include "support/IconApps.h"
#include "tabs/BrowserTabGridView.h"

#include <QTest>

#include <cmath>
#include <memory>
#include <vector>

namespace quillora::test {

inline const QString SafariID = QStringLiteral("com.apple.Safari");
inline const QString ChromeID = QStringLiteral("com.google.Chrome");

/// A window of tabs titled after `titles`, each on its own site.
inline sim::SimBrowser::Window window(const QStringList& titles, int activeTab = 1)
{
    sim::SimBrowser::Window w;
    w.bounds = QRect(100, 80, 900, 700);
    w.activeTab = activeTab;
    for (const QString& title : titles) {
        sim::SimBrowser::Tab tab;
        tab.name = title;
        tab.url = QStringLiteral("https://%1.example.com/").arg(QString(title).remove(QLatin1Char(' ')).toLower());
        w.tabs.append(tab);
    }
    return w;
}

inline QStringList numbered(int count, const QString& stem = QStringLiteral("Page"))
{
    QStringList titles;
    for (int i = 1; i <= count; ++i)
        titles.append(QStringLiteral("%1 %2").arg(stem).arg(i));
    return titles;
}

/// Browsers on the simulated desktop, the store presenting them and the grid view over it, in a
/// language; every callback of the view is written down in `log`.
struct BrowserTabGridScene : BrowserScriptingFixture {
    explicit BrowserTabGridScene(AppLanguage language = AppLanguage::EnglishUS)
    {
        localization.setLanguage(language);
        AppLocalization::setShared(&localization);
        platform::RunningApplication finder;
        finder.bundleIdentifier = QStringLiteral("com.apple.finder");
        finder.localizedName = QStringLiteral("Finder");
        desktop.workspace().setFrontmost(desktop.workspace().launch(finder));
        store = std::make_unique<BrowserTabStore>(
            appStore, [] { return false; }, [] { return false; }, [] { return false; },
            BrowserTabStore::Services{desktop.platform(), scheduler, scheduler, queue, WorkQueue::Mode::Manual});
    }
    ~BrowserTabGridScene()
    {
        view.reset();
        AppLocalization::setShared(nullptr);
    }

    /// A browser whose application has an icon of `color`.
    sim::SimBrowser& open(const QString& bundleIdentifier, const QString& name,
                          const QList<sim::SimBrowser::Window>& windows, QColor color = Qt::blue)
    {
        const QString path = addAppWithIcon(bundles, name, filledImage(64, color)).url.toLocalFile();
        platform::RunningApplication app;
        app.bundleIdentifier = bundleIdentifier;
        app.localizedName = name;
        app.bundlePath = path;
        app.activationPolicy = platform::ActivationPolicy::Regular;
        const platform::ProcessID pid = desktop.workspace().launch(app);
        auto browser = std::make_shared<sim::SimBrowser>(
            bundleIdentifier == ChromeID ? sim::SimBrowser::Family::chromium : sim::SimBrowser::Family::safari, pid);
        desktop.appleEvents().addTarget(pid, browser);
        for (const sim::SimBrowser::Window& w : windows)
            desktop.openBrowserWindow(*browser, w);
        browsers.push_back(browser);
        return *browser;
    }
    sim::SimBrowser& safari(const QList<sim::SimBrowser::Window>& windows) { return open(SafariID, "Safari", windows); }
    sim::SimBrowser& chrome(const QList<sim::SimBrowser::Window>& windows)
    {
        return open(ChromeID, "Chrome", windows, Qt::red);
    }

    void settle()
    {
        while (queue.runAll() + scheduler.runPending() > 0) { }
    }

    /// Presents the browsers and shows the view over a panel of `size`; with a `preparedRatio`,
    /// the view first makes its memory ready for that density, as it does at idle.
    void present(QSize size = QSize(1440, 900), double preparedRatio = 0)
    {
        store->prepare();
        settle();
        show(size, true, preparedRatio);
    }
    /// Shows the view; without `answer`, the browsers are never asked (the store stays loading).
    void show(QSize size, bool answer = true, double preparedRatio = 0)
    {
        BrowserTabGridView::Callbacks callbacks;
        callbacks.onChoose = [this](const QString& id) { log.append("choose " + titleOf(id)); };
        callbacks.onClose = [this](const QString& id) { log.append("close " + titleOf(id)); };
        callbacks.onCancel = [this] { log.append("cancel"); };
        callbacks.onOpenAutomationSettings = [this] { log.append("automation settings"); };
        callbacks.onColumnsChange = [this](int columns) { reportedColumns.append(columns); };
        view = std::make_unique<BrowserTabGridView>(*store, localization, QString(), callbacks, scheduler, scheduler);
        view->resize(size);
        if (preparedRatio > 0) {
            view->prepareMemory(QSizeF(size), preparedRatio);
            while (view->isPreparingMemory())
                scheduler.advance(BrowserTabGridView::MemoryStepInterval);
        }
        view->show();
        if (answer)
            settle();
        else
            scheduler.runPending();
    }

    /// The view as assistive technology meets it.
    QAccessibleInterface* accessible() const { return QAccessible::queryAccessibleInterface(view.get()); }
    /// The element of the view's own whose name is `name`, searched in reading order.
    static QAccessibleInterface* find(QAccessibleInterface* in, const QString& name)
    {
        for (int i = 0; in && i < in->childCount(); ++i) {
            QAccessibleInterface* child = in->child(i);
            if (!child)
                continue;
            if (child->text(QAccessible::Name) == name)
                return child;
            if (QAccessibleInterface* inside = find(child, name))
                return inside;
        }
        return nullptr;
    }

    QString titleOf(const QString& id) const
    {
        for (const BrowserTab& tab : store->tabs())
            if (tab.id == id)
                return tab.title;
        return id;
    }
    QString idOf(const QString& title) const
    {
        for (const BrowserTab& tab : store->tabs())
            if (tab.title == title)
                return tab.id;
        return {};
    }
    /// A window capture of its own for each tab, as the previews give them.
    void giveCaptures()
    {
        QHash<QString, BrowserTabPreview> previews;
        int seed = 0;
        for (const BrowserTab& tab : store->tabs()) {
            QImage capture(360, 225, QImage::Format_ARGB32_Premultiplied);
            capture.fill(QColor::fromHsv(seed * 47 % 360, 160, 220));
            QPainter p(&capture);
            p.fillRect(QRect(20, 20 + seed % 40, 200, 30), QColor::fromHsv(seed * 13 % 360, 200, 90));
            p.end();
            previews.insert(tab.id, BrowserTabPreview::capture(capture));
            ++seed;
        }
        store->setPreviews(previews);
        settle();
    }
    void search(const QString& text)
    {
        store->setSearchText(text);
        settle();
    }
    const BrowserTabGridPlacement& layout() const { return view->layout(); }
    /// The row holding the selected tab, where it shows in the panel.
    QRectF selectedCell() const { return view->cellRect(*store->selectedTabID()); }

    void click(QPointF point)
    {
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, point.toPoint());
        settle();
    }

    UserDefaults defaults;
    AppLocalization localization{defaults};
    WorkQueue catalogQueue{QStringLiteral("Quillora.AppStore"), 1, scheduler, WorkQueue::Mode::Manual};
    AppStore appStore{defaults, desktop.platform(), catalogQueue};
    BundleFixture bundles;
    std::vector<std::shared_ptr<sim::SimBrowser>> browsers;
    std::unique_ptr<BrowserTabStore> store;
    std::unique_ptr<BrowserTabGridView> view;
    QStringList log;
    QList<int> reportedColumns;
};

/// 37 tabs in one window; four of them, near the end, mention git.
inline QStringList thirtySevenTitles()
{
    QStringList titles = numbered(33);
    titles << "git rebase"
           << "Learning git"
           << "git hooks"
           << "The git book";
    return titles;
}

inline bool near(double a, double b, double tolerance = 0.5)
{
    return std::abs(a - b) <= tolerance;
}

} // namespace quillora::test
