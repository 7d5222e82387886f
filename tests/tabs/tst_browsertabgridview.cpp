#include "base/UserDefaults.h"
#include "catalog/AppStore.h"
#include "common/AppLocalization.h"
#include "common/SymbolImages.h"
#include "support/BrowserScriptingFixture.h"
#include "support/BundleFixture.h"
#include "support/IconApps.h"
#include "support/Rendering.h"
#include "tabs/BrowserTabCard.h"
#include "tabs/BrowserTabGridView.h"

#include <QAccessible>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <memory>

using namespace quillora;
using sim::SimAppleEvents;
using sim::SimBrowser;
using LoadState = BrowserTabStore::LoadState;
using Part = BrowserTabGridView::Part;
namespace G = BrowserTabGridGeometry;

Q_DECLARE_METATYPE(quillora::BrowserTabStore::LoadState)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

const QString SafariID = QStringLiteral("com.apple.Safari");
const QString ChromeID = QStringLiteral("com.google.Chrome");

/// A window of tabs titled after `titles`, each on its own site.
SimBrowser::Window window(const QStringList& titles, int activeTab = 1)
{
    SimBrowser::Window w;
    w.bounds = QRect(100, 80, 900, 700);
    w.activeTab = activeTab;
    for (const QString& title : titles) {
        SimBrowser::Tab tab;
        tab.name = title;
        tab.url = QStringLiteral("https://%1.example.com/").arg(QString(title).remove(QLatin1Char(' ')).toLower());
        w.tabs.append(tab);
    }
    return w;
}

QStringList numbered(int count, const QString& stem = QStringLiteral("Page"))
{
    QStringList titles;
    for (int i = 1; i <= count; ++i)
        titles.append(QStringLiteral("%1 %2").arg(stem).arg(i));
    return titles;
}

/// Browsers on the simulated desktop, the store presenting them and the grid view over it, in a
/// language; every callback of the view is written down in `log`.
struct Scene : test::BrowserScriptingFixture {
    explicit Scene(AppLanguage language = AppLanguage::EnglishUS)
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
    ~Scene()
    {
        view.reset();
        AppLocalization::setShared(nullptr);
    }

    /// A browser whose application has an icon of `color`.
    SimBrowser& open(const QString& bundleIdentifier, const QString& name, const QList<SimBrowser::Window>& windows,
                     QColor color = Qt::blue)
    {
        const QString path = test::addAppWithIcon(bundles, name, test::filledImage(64, color)).url.toLocalFile();
        platform::RunningApplication app;
        app.bundleIdentifier = bundleIdentifier;
        app.localizedName = name;
        app.bundlePath = path;
        app.activationPolicy = platform::ActivationPolicy::Regular;
        const platform::ProcessID pid = desktop.workspace().launch(app);
        auto browser = std::make_shared<SimBrowser>(
            bundleIdentifier == ChromeID ? SimBrowser::Family::chromium : SimBrowser::Family::safari, pid);
        desktop.appleEvents().addTarget(pid, browser);
        for (const SimBrowser::Window& w : windows)
            desktop.openBrowserWindow(*browser, w);
        browsers.push_back(browser);
        return *browser;
    }
    SimBrowser& safari(const QList<SimBrowser::Window>& windows) { return open(SafariID, "Safari", windows); }
    SimBrowser& chrome(const QList<SimBrowser::Window>& windows) { return open(ChromeID, "Chrome", windows, Qt::red); }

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
    const BrowserTabGridView::Layout& layout() const { return view->layout(); }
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
    test::BundleFixture bundles;
    std::vector<std::shared_ptr<SimBrowser>> browsers;
    std::unique_ptr<BrowserTabStore> store;
    std::unique_ptr<BrowserTabGridView> view;
    QStringList log;
    QList<int> reportedColumns;
};

/// 37 tabs in one window; four of them, near the end, mention git.
QStringList thirtySevenTitles()
{
    QStringList titles = numbered(33);
    titles << "git rebase"
           << "Learning git"
           << "git hooks"
           << "The git book";
    return titles;
}

bool near(double a, double b, double tolerance = 0.5)
{
    return std::abs(a - b) <= tolerance;
}

/// `element` and its parts as assistive technology reads them, one line each, parts indented
/// under their element: the role and the name, then what is there of the description, the
/// value, the numbers of a value, the text of a text and editable text, and the states and
/// actions that say what the element is. Static texts are read-only by nature; that is left out.
QStringList tree(QAccessibleInterface* element, const QString& indent = {})
{
    const QAccessible::Role role = element->role();
    const char* kind = role == QAccessible::EditableText ? "field"
        : role == QAccessible::StaticText                ? "text"
        : role == QAccessible::Button                    ? "button"
        : role == QAccessible::Graphic                   ? "image"
        : role == QAccessible::Grouping                  ? "group"
        : role == QAccessible::ProgressBar               ? "progress"
                                                         : "other";
    QString line = indent + QStringLiteral("%1 \"%2\"").arg(QLatin1String(kind), element->text(QAccessible::Name));
    if (const QString description = element->text(QAccessible::Description); !description.isEmpty())
        line += QStringLiteral(" (%1)").arg(description);
    if (const QString value = element->text(QAccessible::Value); !value.isEmpty())
        line += QStringLiteral(" = ") + value;
    if (QAccessibleValueInterface* number = element->valueInterface())
        line += QStringLiteral(" %1 of %2 from %3")
                    .arg(number->currentValue().toString(), number->maximumValue().toString(),
                         number->minimumValue().toString());
    if (QAccessibleTextInterface* text = element->textInterface())
        line += QStringLiteral(" text \"%1\" caret %2")
                    .arg(text->text(0, text->characterCount()))
                    .arg(text->cursorPosition());
    QStringList traits;
    const QAccessible::State state = element->state();
    const std::pair<bool, const char*> flags[] = {
        {state.selected, "selected"},
        {state.selectable, "selectable"},
        {state.focused, "focused"},
        {state.offscreen, "offscreen"},
        {state.invisible, "invisible"},
        {state.busy, "busy"},
        {state.readOnly && role != QAccessible::StaticText, "read-only"},
        {state.editable, "editable"},
        {state.searchEdit, "search"},
        {element->editableTextInterface() != nullptr, "edits"},
        {element->actionInterface()
             && element->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()),
         "press"},
    };
    for (const auto& [set, name] : flags)
        if (set)
            traits.append(QLatin1String(name));
    if (!traits.isEmpty())
        line += QStringLiteral(" [%1]").arg(traits.join(QStringLiteral(", ")));
    QStringList out{line};
    for (int i = 0; i < element->childCount(); ++i)
        out += tree(element->child(i), indent + QStringLiteral("  "));
    return out;
}

/// Everything a widget painted on screen since the last `clear`, from its paint events.
struct PaintRecorder : QObject {
    explicit PaintRecorder(QWidget& widget) { widget.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
    QRegion painted;
};

} // namespace

class TestBrowserTabGridView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pureTexts()
    {
        const QList<BrowserTabSection> sections{{SafariID, "1", 0, {}, {BrowserTab{}, BrowserTab{}}, false},
                                                {ChromeID, "2", 0, {}, {BrowserTab{}}, false}};
        QCOMPARE(BrowserTabGridView::tabCountText(sections, 1, QString()), QString("3"));
        QCOMPARE(BrowserTabGridView::tabCountText(sections, 1, " \t "), QString("3"));
        QCOMPARE(BrowserTabGridView::tabCountText(sections, 1, " git"), QString("1/3"));
        QCOMPARE(BrowserTabGridView::tabCountText(sections, 0, "\n"), QString("0/3"));

        // Only browsers that gave a window, in the presentation's order.
        QCOMPARE(BrowserTabGridView::presentedBrowserIDs(sections, {"com.other", ChromeID, SafariID}),
                 QStringList({ChromeID, SafariID}));

        const QLocale english(QLocale::English, QLocale::UnitedStates);
        const QLocale german(QLocale::German);
        QCOMPARE(BrowserTabGridView::joinedNames({"Safari", "Chrome"}, english), QString("Safari and Chrome"));
        QCOMPARE(BrowserTabGridView::joinedNames({"Safari", "Chrome"}, german), QString("Safari und Chrome"));
        QCOMPARE(BrowserTabGridView::joinedNames({"Safari"}, english), QString("Safari"));
        QCOMPARE(BrowserTabGridView::joinedNames({}, english), QString());

        BrowserTabPreviewSweep::Progress sweep{3, 12};
        QCOMPARE(BrowserTabGridView::sweepCountText(sweep), QString("3/12"));
        QCOMPARE(BrowserTabGridView::sweepFraction(sweep), 0.25);
        sweep = {14, 12};
        QCOMPARE(BrowserTabGridView::sweepCountText(sweep), QString("12/12"));
        QCOMPARE(BrowserTabGridView::sweepFraction(sweep), 1.0);
        sweep = {0, 0};
        QCOMPARE(BrowserTabGridView::sweepFraction(sweep), 0.0);
    }

    void rowID_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("row");
        QTest::newRow("first of its row") << "e" << 5 << "a";
        QTest::newRow("second row") << "g" << 5 << "f";
        QTest::newRow("short last row") << "k" << 5 << "k";
        QTest::newRow("one column") << "c" << 1 << "c";
        QTest::newRow("no columns counts as one") << "c" << 0 << "c";
        QTest::newRow("not visible: itself") << "z" << 5 << "z";
    }

    void rowID()
    {
        QFETCH(QString, tab);
        QFETCH(int, columns);
        QFETCH(QString, row);
        QList<BrowserTab> tabs;
        for (const char* id : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}) {
            BrowserTab t;
            t.id = id;
            tabs.append(t);
        }
        QCOMPARE(BrowserTabGridView::rowID(tab, tabs, columns), row);
    }

    void scrollTargets()
    {
        // Card 216: rows 229 high, 251 apart; a viewport of 500 under a grid starting at 100.
        const double max = 2000;
        QCOMPARE(G::centredOffset(0, 100, 216, 500, max), 0.0);
        QCOMPARE(G::centredOffset(4, 100, 216, 500, max), 100 + 4 * 251 + 229 / 2.0 - 250);
        QCOMPARE(G::centredOffset(20, 100, 216, 500, 300), 300.0);
        // A row below: just far enough that its bottom meets the viewport's.
        QCOMPARE(G::revealingOffset(3, 100, 216, 500, 0, max), 100 + 3 * 251 + 229 - 500.0);
        // A row above: its top meets the viewport's.
        QCOMPARE(G::revealingOffset(1, 100, 216, 500, 900, max), 100 + 251.0);
        // A row in view: no movement.
        QCOMPARE(G::revealingOffset(1, 100, 216, 500, 300, max), 300.0);
        // Taller than the viewport: its top.
        QCOMPARE(G::revealingOffset(2, 100, 216, 200, 0, max), 100 + 2 * 251.0);
        QCOMPARE(G::maximumOffset(300, 500), 0.0);
    }

    void wideScreenWithTwelveTabs()
    {
        Scene s;
        s.safari({window(numbered(12))});
        s.present(QSize(1440, 900));
        const auto& l = s.layout();
        QCOMPARE(l.columns, 5);
        QCOMPARE(l.cardWidth, 216.0);
        QCOMPARE(BrowserTabCard::pictureHeight(l.cardWidth), 135.0);
        QCOMPARE(l.content.grid.size(), QSizeF(1168, 731));
        QCOMPARE(l.countText, QString("12"));
        QCOMPARE(s.reportedColumns, QList<int>{5});
        // Centred under the search bar, which keeps 44 points above and 22 below.
        QCOMPARE(l.searchBar, QRectF((1440 - 372) / 2.0, 44, 372, G::searchBarHeight));
        QCOMPARE(l.viewport.top(), l.searchBar.bottom() + 22);
        QCOMPARE(l.content.grid.center().x(), 720.0);
        QCOMPARE(l.content.header.top(), 24.0);
        QCOMPARE(l.content.grid.top(), l.content.header.bottom() + 26);
        QVERIFY(l.content.height >= 900 - 100);
        QCOMPARE(l.content.height, l.content.grid.bottom() + 48);
        // Each cell: the heading slot, 12 points, then the card, which fills the rest.
        const QRectF cell = s.view->cellRect(s.idOf("Page 7"));
        QCOMPARE(cell.left(), l.content.grid.left() + 216 + 22);
        QCOMPARE(G::cardRect(cell).height(), BrowserTabCard::size(216).height());

        // A narrower panel: fewer columns, reported again.
        s.view->resize(1000, 900);
        s.settle();
        QCOMPARE(s.reportedColumns, (QList<int>{5, 3}));
    }

    void searching()
    {
        Scene s;
        s.safari({window(thirtySevenTitles())});
        s.present(QSize(1440, 900));
        const int columns = s.layout().columns;
        QCOMPARE(s.layout().countText, QString("37"));
        // Scrolled away from the top first.
        s.view->scrollTo(400);

        s.search("git");
        QCOMPARE(s.store->visibleTabs().size(), 4);
        QCOMPARE(s.layout().countText, QString("4/37"));
        QCOMPARE(s.layout().columns, columns);
        QCOMPARE(s.layout().cardWidth, 216.0);
        QCOMPARE(s.reportedColumns, QList<int>{columns});
        QCOMPARE(s.view->scrollOffset(), 0.0);
        QVERIFY(!s.view->isScrollAnimating());

        // Back to empty: every tab, and an eased scroll to the selected one's row, far below.
        const QString selected = *s.store->selectedTabID();
        s.search(QString());
        QCOMPARE(s.layout().countText, QString("37"));
        QCOMPARE(*s.store->selectedTabID(), selected);
        QVERIFY(s.view->isScrollAnimating());
        s.scheduler.advance(BrowserTabGridView::ScrollDuration);
        QVERIFY(!s.view->isScrollAnimating());
        QVERIFY(s.view->scrollOffset() > 0);
        QVERIFY(s.layout().viewport.contains(s.selectedCell()));

        s.search("   ");
        QCOMPARE(s.layout().countText, QString("37"));
    }

    void searchScrollsToTopOnlyIfStillShown()
    {
        Scene s;
        s.safari({window(thirtySevenTitles())});
        s.present(QSize(1440, 900));
        s.view->scrollTo(400);
        s.search("Page");
        QCOMPARE(s.view->scrollOffset(), 0.0);

        // The selection moves after the view saw the new text but before its deferred jump to
        // the top: the jump is dropped, and the selection's own scroll follows instead.
        s.view->scrollTo(400);
        s.store->setSearchText("Page ");
        const QString last = s.store->visibleTabs().last().id;
        s.scheduler.post([&] { s.store->select(last); });
        s.settle();
        s.scheduler.advance(BrowserTabGridView::ScrollDuration);
        QVERIFY(s.view->scrollOffset() > 400);
        QVERIFY(s.layout().viewport.contains(s.selectedCell()));
    }

    void keepsSelectionInView()
    {
        Scene s;
        s.safari({window(numbered(60))});
        s.present(QSize(1440, 900));
        QCOMPARE(s.view->scrollOffset(), 0.0);

        // Below the visible area: just far enough, eased over 0.12 s.
        s.store->select(s.idOf("Page 22"));
        s.settle();
        QVERIFY(s.view->isScrollAnimating());
        s.scheduler.advance(BrowserTabGridView::ScrollDuration / 2);
        QVERIFY(s.view->isScrollAnimating());
        s.scheduler.advance(BrowserTabGridView::ScrollDuration / 2);
        QVERIFY(!s.view->isScrollAnimating());
        QVERIFY(near(s.selectedCell().bottom(), s.layout().viewport.bottom()));

        // Within view: no movement.
        const double offset = s.view->scrollOffset();
        s.store->select(s.idOf("Page 17"));
        s.settle();
        QVERIFY(!s.view->isScrollAnimating());
        QCOMPARE(s.view->scrollOffset(), offset);

        // Above: its top meets the viewport's.
        s.store->select(s.idOf("Page 1"));
        s.settle();
        s.scheduler.advance(BrowserTabGridView::ScrollDuration);
        QVERIFY(near(s.selectedCell().top(), s.layout().viewport.top()));

        // Coming on screen again centres the selected row at once.
        s.store->select(s.idOf("Page 33"));
        s.settle();
        s.view->hide();
        s.settle();
        s.view->show();
        s.settle();
        QVERIFY(!s.view->isScrollAnimating());
        QVERIFY(near(s.selectedCell().center().y(), s.layout().viewport.center().y()));
    }

    void withoutSelectionNeverScrolls()
    {
        Scene s;
        s.safari({window(numbered(60))});
        s.present(QSize(1440, 900));
        s.view->scrollTo(700);
        s.store->finishPresentation();
        s.settle();
        QCOMPARE(s.store->selectedTabID(), std::nullopt);
        QCOMPARE(s.view->scrollOffset(), 700.0);
        QVERIFY(!s.view->isScrollAnimating());
        // A new search text still starts at the top.
        s.search("zzz");
        QCOMPARE(s.view->scrollOffset(), 0.0);
    }

    void searchWithoutMatches()
    {
        Scene s;
        s.safari({window(numbered(12))});
        s.present(QSize(1440, 900));
        s.search("nothing like it");
        const auto& l = s.layout();
        QVERIFY(!l.status);
        QVERIFY(l.content.noMatching);
        QCOMPARE(l.countText, QString("0/12"));
        QCOMPARE(l.content.grid.height(), G::rowHeight(216));
        QVERIFY(l.content.grid.top() > l.content.noMatching->bottom());
        QVERIFY(s.view->builtTabIDs().isEmpty());
        s.click(s.view->contentToPanel(l.content.grid).center());
        QCOMPARE(s.log, QStringList{"cancel"});
    }

    void header_data()
    {
        QTest::addColumn<bool>("twoBrowsers");
        QTest::addColumn<QString>("title");
        QTest::newRow("two browsers") << true << "Browser Tabs";
        QTest::newRow("one browser") << false << "Chrome";
    }

    void header()
    {
        QFETCH(bool, twoBrowsers);
        QFETCH(QString, title);
        Scene s;
        if (twoBrowsers)
            s.safari({window({"Reading"})});
        s.chrome({window({"Inbox"})});
        s.present();
        const auto& l = s.layout();
        QCOMPARE(l.title, title);
        QCOMPARE(l.header.icons.size(), twoBrowsers ? 2 : 1);
        for (const QRectF& icon : l.header.icons)
            QCOMPARE(icon.size(), QSizeF(28, 28));
        if (twoBrowsers)
            QCOMPARE(l.header.icons[1].left() - l.header.icons[0].right(), -6.0);
        // Icons, title, count, 10 apart.
        QCOMPARE(l.header.title.left(), l.header.icons.last().right() + 10);
        QCOMPARE(l.header.count.left(), l.header.title.right() + 10);
        QCOMPARE(l.header.rect.center().x(), 720.0);

        // What is drawn: the first icon's colour where only it lies.
        const QImage image = test::rendered(*s.view);
        const QRectF first = s.view->contentToPanel(l.header.icons.first());
        const QColor colour = image.pixelColor(first.center().toPoint() - QPoint(6, 0));
        QCOMPARE(colour, twoBrowsers ? QColor(Qt::blue) : QColor(Qt::red));
    }

    void statusTable_data()
    {
        QTest::addColumn<LoadState>("state");
        QTest::addColumn<std::optional<QString>>("symbol");
        QTest::addColumn<QString>("title");
        QTest::addColumn<std::optional<QString>>("detail");
        QTest::addColumn<bool>("button");
        const std::optional<QString> none;
        QTest::newRow("idle") << LoadState::idle << none << "Loading tabs…" << none << false;
        QTest::newRow("loading") << LoadState::loading << none << "Loading tabs…" << none << false;
        QTest::newRow("empty") << LoadState::empty << std::optional<QString>("rectangle.on.rectangle.slash")
                               << "No open tabs" << none << false;
        QTest::newRow("no browser") << LoadState::noBrowser << std::optional<QString>("safari")
                                    << "No supported browser is running"
                                    << std::optional<QString>(
                                           "Open Safari, Chrome, Edge, Brave, or Vivaldi, then try again.")
                                    << false;
        QTest::newRow("automation denied")
            << LoadState::automationDenied << std::optional<QString>("lock.shield")
            << "Allow Quillora to control Safari and Chrome"
            << std::optional<QString>(
                   "Turn on Safari and Chrome under Quillora in System Settings › Privacy & Security › Automation.")
            << true;
        QTest::newRow("failed") << LoadState::failed << std::optional<QString>("exclamationmark.triangle")
                                << "Couldn’t read tabs from Edge" << none << false;
    }

    void statusTable()
    {
        QFETCH(LoadState, state);
        QFETCH(std::optional<QString>, symbol);
        QFETCH(QString, title);
        QFETCH(std::optional<QString>, detail);
        QFETCH(bool, button);
        UserDefaults defaults;
        AppLocalization localization(defaults);
        localization.setLanguage(AppLanguage::EnglishUS);
        AppLocalization::setShared(&localization);
        const auto status = BrowserTabGridView::status(state, {"Safari", "Chrome"}, {"Edge"}, localization.locale());
        AppLocalization::setShared(nullptr);
        QVERIFY(status);
        QCOMPARE(status->symbol, symbol);
        QCOMPARE(status->title, title);
        QCOMPARE(status->detail, detail);
        QCOMPARE(status->offersAutomationSettings, button);
        // Every symbol named has a drawing.
        if (symbol)
            QVERIFY(SymbolImages::contains(*symbol));
        QVERIFY(!BrowserTabGridView::status(LoadState::ready, {}, {}, localization.locale()));
    }

    void automationDenied()
    {
        Scene s;
        SimBrowser& safari = s.safari({window({"Reading"})});
        SimBrowser& chrome = s.chrome({window({"Inbox"})});
        s.desktop.appleEvents().setAutomation(safari.processID(), SimAppleEvents::Automation::refused);
        s.desktop.appleEvents().setAutomation(chrome.processID(), SimAppleEvents::Automation::refused);
        s.present();
        const auto& l = s.layout();
        QVERIFY(l.status);
        QCOMPARE(l.status->title, QString("Allow Quillora to control Safari and Chrome"));
        QCOMPARE(l.statusParts.panel.width(), 420.0);
        QVERIFY(l.statusParts.panel.height() >= 220);
        QCOMPARE(l.statusParts.panel.center(), QPointF(720, 450));
        QVERIFY(l.statusParts.button);
        s.click(l.statusParts.button->center());
        QCOMPARE(s.log, QStringList{"automation settings"});
    }

    void deniedNoticeBesideTabs()
    {
        Scene s;
        SimBrowser& safari = s.safari({window({"Reading"})});
        s.chrome({window({"Inbox"})});
        s.desktop.appleEvents().setAutomation(safari.processID(), SimAppleEvents::Automation::refused);
        s.present();
        const auto& l = s.layout();
        QVERIFY(!l.status);
        QCOMPARE(l.title, QString("Chrome"));
        QVERIFY(l.deniedNotice);
        QCOMPARE(l.deniedText, QString("Allow Quillora to control Safari"));
        QVERIFY(l.content.deniedNotice->top() > l.content.header.bottom());
        QVERIFY(l.content.grid.top() > l.content.deniedNotice->bottom());
        s.click(s.view->contentToPanel(l.deniedNotice->items[2]).center());
        QCOMPARE(s.log, QStringList{"automation settings"});
    }

    void clicks_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("search bar") << "search bar" << QStringList{};
        QTest::newRow("status panel") << "status panel" << QStringList{};
        QTest::newRow("backdrop") << "backdrop" << QStringList{"cancel"};
        QTest::newRow("backdrop beside a status panel") << "status backdrop" << QStringList{"cancel"};
        QTest::newRow("header") << "header" << QStringList{"cancel"};
        QTest::newRow("site heading") << "heading" << QStringList{"cancel"};
        QTest::newRow("empty grid space") << "empty grid" << QStringList{"cancel"};
        QTest::newRow("between cards") << "gap" << QStringList{"cancel"};
        QTest::newRow("card") << "card" << QStringList{"choose Page 2"};
        QTest::newRow("card's close button") << "close" << QStringList{"close Page 2"};
        QTest::newRow("sweep capsule lets clicks through") << "sweep" << QStringList{"cancel"};
    }

    void clicks()
    {
        QFETCH(QString, target);
        QFETCH(QStringList, log);
        Scene s;
        s.safari({window(numbered(7))});
        if (target.startsWith("status"))
            s.show(QSize(1440, 900)); // nothing presented yet: loading
        else
            s.present();
        const auto& l = s.layout();
        const QRectF page2 = s.view->cellRect(s.idOf("Page 2"));
        QPointF point;
        if (target == "search bar")
            point = l.searchBar.center();
        else if (target == "status panel")
            point = l.statusParts.panel.topLeft() + QPointF(40, 40);
        else if (target == "status backdrop")
            point = l.statusParts.panel.topLeft() - QPointF(20, 20);
        else if (target == "backdrop")
            point = QPointF(10, 10);
        else if (target == "header")
            point = s.view->contentToPanel(l.header.title).center();
        else if (target == "heading")
            point = G::headingSlot(page2).topLeft() + QPointF(12, 12);
        else if (target == "empty grid")
            point = s.view->cellRect(s.idOf("Page 7")).center() + QPointF(2 * (216 + 22), 0);
        else if (target == "gap")
            point = QPointF(page2.right() + 11, page2.center().y());
        else if (target == "card" || target == "close")
            point = G::cardRect(page2).center();
        else if (target == "sweep") {
            s.store->setSweepProgress(BrowserTabPreviewSweep::Progress{3, 12});
            s.settle();
            s.scheduler.advance(BrowserTabGridView::BackdropDuration);
            point = l.sweepParts.capsule.center();
        }
        if (target == "close") {
            QTest::mouseMove(s.view.get(), point.toPoint());
            QVERIFY(s.view->card(s.idOf("Page 2"))->isHovered());
            point = G::cardRect(page2).topLeft() + BrowserTabCard::closeButtonRect(216, Qt::LeftToRight).center();
        }
        s.click(point);
        QCOMPARE(s.log, log);
    }

    /// The scenes the accessibility tree is read in.
    static void setUpScene(Scene& s, const QString& scene)
    {
        if (scene == "badges" || scene == "search typed") {
            s.desktop.permissions().setAll(true);
            SimBrowser::Window w = window({"Reading", "Radio", "Archive"});
            w.tabs[1].playing = true;
            w.tabs[2].loadsWhenSelected = 0.5;
            SimBrowser& chrome = s.chrome({});
            s.desktop.showTabStrip(chrome, s.desktop.openBrowserWindow(chrome, w));
            s.present();
            // The badges come with the residency, which the store works out on its capture queue.
            while (s.store->captureQueue().runAll() + s.queue.runAll() + s.scheduler.runPending() > 0) { }
            QVERIFY(s.store->playingTabIDs().contains(s.idOf("Radio")));
            QVERIFY(s.store->hibernatedTabIDs().contains(s.idOf("Archive")));
            if (scene == "search typed")
                s.search("Reading");
        } else if (scene == "no match, scrolled to the end") {
            s.safari({window({"Reading"})});
            s.present(QSize(1440, 300));
            s.search("zzz");
            s.view->scrollTo(1e9);
        } else if (scene == "refused beside tabs, scrolled to the end") {
            SimBrowser& safari = s.safari({window({"Reading"})});
            s.chrome({window({"Inbox", "Mail"})});
            s.desktop.appleEvents().setAutomation(safari.processID(), SimAppleEvents::Automation::refused);
            s.present(QSize(1440, 250));
            s.view->scrollTo(1e9);
        } else {
            if (scene != "no browser") {
                SimBrowser& safari = s.safari({window({"Reading"})});
                if (scene == "refused")
                    s.desktop.appleEvents().setAutomation(safari.processID(), SimAppleEvents::Automation::refused);
            }
            s.store->prepare();
            s.show(QSize(1440, 900), scene != "loading");
            if (scene == "sweeping, done beyond total") {
                s.store->setSweepProgress(BrowserTabPreviewSweep::Progress{14, 12});
                s.settle();
            }
        }
    }

    void accessibilityTree_data()
    {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<QStringList>("tree");
        // The search field is read only: what it holds comes from the keys the panel takes. The
        // caret is no part of the tree; a card carries no trait but selected.
        QTest::newRow("badges") << "badges"
                                << QStringList{
                                       R"(group "Browser Tabs")",
                                       R"(  field "Search" text "" caret 0 [read-only, search])",
                                       R"(  text "Chrome")",
                                       R"(  text "3")",
                                       R"(  text "reading.example.com")",
                                       R"(  button "Reading" [selected, press])",
                                       R"(    button "Close Tab" [press])",
                                       R"(  text "radio.example.com")",
                                       R"(  button "Radio" (Playing) [press])",
                                       R"(    image "Playing")",
                                       R"(    button "Close Tab" [press])",
                                       R"(  text "archive.example.com")",
                                       R"(  button "Archive" (Hibernated) [press])",
                                       R"(    image "Hibernated")",
                                       R"(    button "Close Tab" [press])",
                                   };
        QTest::newRow("search typed") << "search typed"
                                      << QStringList{
                                             R"(group "Browser Tabs")",
                                             R"(  field "Search" = Reading text "Reading" caret 7 [read-only, search])",
                                             R"(  button "Clear Search" [press])",
                                             R"(  text "Chrome")",
                                             R"(  text "1/3")",
                                             R"(  text "reading.example.com")",
                                             R"(  button "Reading" [selected, press])",
                                             R"(    button "Close Tab" [press])",
                                         };
        QTest::newRow("no match, scrolled to the end")
            << "no match, scrolled to the end"
            << QStringList{
                   R"(group "Browser Tabs")",
                   R"(  field "Search" = zzz text "zzz" caret 3 [read-only, search])",
                   R"(  button "Clear Search" [press])",
                   R"(  text "Safari" [offscreen])",
                   R"(  text "0/1" [offscreen])",
                   R"(  text "No matching tabs" [offscreen])",
               };
        QTest::newRow("refused beside tabs, scrolled to the end")
            << "refused beside tabs, scrolled to the end"
            << QStringList{
                   R"(group "Browser Tabs")",
                   R"(  field "Search" text "" caret 0 [read-only, search])",
                   R"(  text "Chrome" [offscreen])",
                   R"(  text "2" [offscreen])",
                   R"(  group "Allow Quillora to control Safari" [offscreen])",
                   R"(    button "Open Automation Settings" [offscreen, press])",
                   R"(  text "inbox.example.com")",
                   R"(  button "Inbox" [selected, press])",
                   R"(    button "Close Tab" [press])",
                   R"(  text "mail.example.com")",
                   R"(  button "Mail" [press])",
                   R"(    button "Close Tab" [press])",
               };
        QTest::newRow("loading") << "loading"
                                 << QStringList{
                                        R"(group "Browser Tabs")",
                                        R"(  group "Loading tabs…" [busy])",
                                    };
        QTest::newRow("no browser")
            << "no browser"
            << QStringList{
                   R"(group "Browser Tabs")",
                   R"(  group "No supported browser is running" (Open Safari, Chrome, Edge, Brave, or Vivaldi, then try again.))",
               };
        QTest::newRow("refused")
            << "refused"
            << QStringList{
                   R"(group "Browser Tabs")",
                   R"(  group "Allow Quillora to control Safari" (Turn on Safari under Quillora in System Settings › Privacy & Security › Automation.))",
                   R"(    button "Open Automation Settings" [press])",
               };
        // Completed beyond total counts as total, in the numbers as in the text.
        QTest::newRow("sweeping, done beyond total")
            << "sweeping, done beyond total"
            << QStringList{
                   R"(group "Browser Tabs")",
                   R"(  field "Search" text "" caret 0 [read-only, search])",
                   R"(  text "Safari")",
                   R"(  text "1")",
                   R"(  text "reading.example.com")",
                   R"(  button "Reading" [selected, press])",
                   R"(    button "Close Tab" [press])",
                   R"(  progress "Capturing previews" = 12/12 12 of 12 from 0)",
               };
    }
    void accessibilityTree()
    {
        QFETCH(QString, scene);
        QFETCH(QStringList, tree);
        Scene s;
        setUpScene(s, scene);
        QCOMPARE(::tree(s.accessible()), tree);
    }

    void assistiveTechnologyActsAndFindsItsWay()
    {
        Scene s;
        setUpScene(s, "badges");
        QAccessibleInterface* grid = s.accessible();
        QAccessibleInterface* reading = grid->child(4);
        QCOMPARE(reading->text(QAccessible::Name), QStringLiteral("Reading"));
        QCOMPARE(grid->indexOfChild(reading), 4);
        QCOMPARE(reading->parent(), grid);
        QCOMPARE(reading->text(QAccessible::Help), QStringLiteral("https://reading.example.com/"));
        QCOMPARE(reading->rect(),
                 QRect(s.view->mapToGlobal(G::cardRect(s.view->cellRect(s.idOf("Reading"))).toAlignedRect().topLeft()),
                       G::cardRect(s.view->cellRect(s.idOf("Reading"))).toAlignedRect().size()));
        QAccessibleInterface* radio = grid->child(6);
        QCOMPARE(radio->child(0)->parent(), radio);
        QCOMPARE(grid->childAt(radio->rect().center().x(), radio->rect().center().y()), radio);

        // Pressing a card chooses its tab, its close button closes it (no pointer needed to hover).
        radio->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        radio->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(s.log, (QStringList{"choose Radio", "close Radio"}));

        // The search field cannot be edited through here: the keys typed at the panel fill it.
        QAccessibleInterface* field = grid->child(0);
        QVERIFY(!field->actionInterface());
        s.search("Reading");
        field->setText(QAccessible::Value, QStringLiteral("Radio"));
        field->textInterface()->setCursorPosition(0);
        QCOMPARE(s.store->searchText(), QStringLiteral("Reading"));
        QCOMPARE(field->textInterface()->text(1, 4), QStringLiteral("ead"));
        QCOMPARE(field->textInterface()->text(5, 99), QStringLiteral("ng"));
        QCOMPARE(field->textInterface()->cursorPosition(), 7);
        // A card filtered out is gone, the others stay the elements they were.
        QVERIFY(!Scene::find(grid, "Radio"));
        QCOMPARE(Scene::find(grid, "Reading"), reading);

        // The clear button empties the search and does nothing else; then it is gone (and its
        // interface with it).
        QAccessibleInterface* clear = grid->child(1);
        QCOMPARE(clear->rect().size(), s.layout().searchBarParts.clearButton->toAlignedRect().size());
        clear->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        s.settle();
        QCOMPARE(s.store->searchText(), QString());
        QCOMPARE(s.log, (QStringList{"choose Radio", "close Radio"}));
        QVERIFY(!Scene::find(grid, "Clear Search"));
        QCOMPARE(field->textInterface()->characterCount(), 0);
    }

    void assistiveTechnologyIsToldWhatChanges()
    {
        using News = BrowserTabGridView::AccessibleNews;
        Scene s;
        s.safari({window(numbered(40))});
        s.present();
        const QString first = "card|" + s.idOf("Page 1");
        const QString second = "card|" + s.idOf("Page 2");
        auto before = s.view->accessibleSummary();
        s.store->move(BrowserTabGridDirection::next, s.layout().columns);
        s.settle();
        auto now = s.view->accessibleSummary();
        // The selection moves; the focus stays with the panel.
        QCOMPARE(BrowserTabGridView::accessibleNews(before, now),
                 (QList<News>{{first, QAccessible::StateChanged}, {second, QAccessible::StateChanged}}));
        before = now;
        s.search("Page 3");
        now = s.view->accessibleSummary();
        QCOMPARE(BrowserTabGridView::accessibleNews(before, now),
                 (QList<News>{{QString(), QAccessible::ObjectReorder},
                              {second, QAccessible::StateChanged},
                              {"card|" + s.idOf("Page 3"), QAccessible::StateChanged},
                              {"search", QAccessible::TextUpdated},
                              {"search", QAccessible::ValueChanged},
                              {"count", QAccessible::NameChanged}}));
        // Scrolling tells nothing; a card far below is there but out of view.
        before = now;
        s.search("");
        s.view->scrollTo(0);
        QAccessibleInterface* last = Scene::find(s.accessible(), "Page 40");
        QAccessibleInterface* top = Scene::find(s.accessible(), "Page 1");
        QAccessibleInterface* title = Scene::find(s.accessible(), "Safari");
        QVERIFY(last && top && title);
        QVERIFY(last->state().offscreen);
        QVERIFY(!top->state().offscreen);
        QVERIFY(!title->state().offscreen);
        before = s.view->accessibleSummary();
        s.view->scrollTo(1e9);
        QVERIFY(BrowserTabGridView::accessibleNews(before, s.view->accessibleSummary()).isEmpty());
        QVERIFY(!last->state().offscreen);
        QVERIFY(top->state().offscreen);
        QVERIFY(title->state().offscreen);
    }

    void clearButtonClearsTheSearch()
    {
        Scene s;
        s.safari({window(numbered(7))});
        s.present();
        QVERIFY(!s.layout().searchBarParts.clearButton);
        s.search("Page");
        QVERIFY(s.layout().searchBarParts.clearButton);
        s.click(s.layout().searchBarParts.clearButton->center());
        QCOMPARE(s.store->searchText(), QString());
        QVERIFY(s.log.isEmpty());
    }

    void sweep_data()
    {
        QTest::addColumn<int>("completed");
        QTest::addColumn<QString>("count");
        QTest::newRow("under way") << 3 << "3/12";
        QTest::newRow("beyond the total") << 14 << "12/12";
    }

    void sweep()
    {
        QFETCH(int, completed);
        QFETCH(QString, count);
        Scene s;
        s.safari({window(numbered(12))});
        s.present();
        QCOMPARE(s.view->currentBackdropOpacity(), 0.72);
        s.store->setSweepProgress(BrowserTabPreviewSweep::Progress{completed, 12});
        s.settle();
        s.scheduler.advance(BrowserTabGridView::BackdropDuration);
        QCOMPARE(s.view->currentBackdropOpacity(), 0.88);
        const auto& l = s.layout();
        QVERIFY(l.sweep);
        QCOMPARE(BrowserTabGridView::sweepCountText(*l.sweep), count);
        QCOMPARE(l.sweepParts.capsule.bottom(), 900.0 - 28);
        QCOMPARE(l.sweepParts.capsule.center().x(), 720.0);
        QCOMPARE(l.sweepParts.items.first().width(), 90.0);

        const QImage image = test::rendered(*s.view);
        QCOMPARE(image.pixelColor(5, 5).alpha(), qRound(0.88 * 255));

        // The sweep ends: the backdrop lightens and the capsule fades.
        s.store->setSweepProgress(std::nullopt);
        s.settle();
        s.scheduler.advance(BrowserTabGridView::BackdropDuration);
        QCOMPARE(s.view->currentBackdropOpacity(), 0.72);
        QCOMPARE(s.view->sweepOpacity(), 0.0);
    }

    void arabic()
    {
        Scene s(AppLanguage::Arabic);
        s.safari({window(numbered(12))});
        s.chrome({window({"Inbox"})});
        s.present();
        const auto& l = s.layout();
        QCOMPARE(l.direction, Qt::RightToLeft);
        QCOMPARE(l.title, QString("علامات تبويب المتصفح"));
        // Header mirrored: the icons first at the right, then the title, then the count.
        QVERIFY(l.header.icons.first().left() > l.header.icons.last().left());
        QVERIFY(l.header.icons.last().left() > l.header.title.right());
        QVERIFY(l.header.count.right() < l.header.title.left());
        // Search bar mirrored: the glass at the right, the placeholder to its left.
        QVERIFY(l.searchBarParts.glass.center().x() > l.searchBar.center().x());
        QVERIFY(l.searchBarParts.placeholder.right() < l.searchBarParts.glass.left());
        // The grid keeps its order: the first tab at the top left; the cards' insides follow the
        // language.
        const QString first = s.store->visibleTabs().first().id;
        const QString second = s.store->visibleTabs()[1].id;
        QCOMPARE(s.view->cellRect(first).left(), l.content.grid.left());
        QCOMPARE(s.view->cellRect(second).left(), l.content.grid.left() + l.cardWidth + 22);
        QCOMPARE(s.view->card(first)->layoutDirection(), Qt::RightToLeft);

        s.store->setSweepProgress(BrowserTabPreviewSweep::Progress{3, 13});
        s.search("zzz");
        QCOMPARE(s.layout().countText, QString("0/13"));
        // The sweep's bar stands first, at the right.
        QVERIFY(s.layout().sweepParts.items[0].left() > s.layout().sweepParts.items[1].right());
    }

    void languageChangeRedraws()
    {
        Scene s;
        s.safari({window({"Reading"})});
        s.chrome({window({"Inbox"})});
        s.present();
        QCOMPARE(s.layout().title, QString("Browser Tabs"));
        s.localization.setLanguage(AppLanguage::German);
        s.settle();
        QCOMPARE(s.layout().title, QString("Browser-Tabs"));
        QCOMPARE(s.layout().direction, Qt::LeftToRight);
        s.localization.setLanguage(AppLanguage::Arabic);
        s.settle();
        QCOMPARE(s.layout().direction, Qt::RightToLeft);
    }

    void buildsOnlyRowsInView()
    {
        Scene s;
        s.safari({window(numbered(300))});
        s.present(QSize(1440, 900));
        const QList<BrowserTab>& tabs = s.store->visibleTabs();
        QStringList built = s.view->builtTabIDs();
        QVERIFY(built.contains(tabs.first().id));
        QVERIFY(!built.contains(tabs.last().id));
        QVERIFY(built.size() < 5 * 6);
        s.view->scrollTo(1e9);
        built = s.view->builtTabIDs();
        QVERIFY(built.contains(tabs.last().id));
        QVERIFY(!built.contains(tabs.first().id));
        // What shows is exactly what is built: every built cell meets the viewport.
        for (const QString& id : built)
            QVERIFY(s.view->cellRect(id).intersects(s.layout().viewport));
        // Hidden, the view keeps no cards.
        s.view->hide();
        s.settle();
        QVERIFY(s.view->builtTabIDs().isEmpty());
    }

    void scrolledFramesMatchAFreshPaint_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<double>("preparedRatio");
        QTest::newRow("1 pixel per point") << 1.0 << 0.0;
        QTest::newRow("2 pixels per point") << 2.0 << 0.0;
        // Painted into memory made ready at idle, at the density it shows at and at another.
        QTest::newRow("2 pixels per point, memory ready") << 2.0 << 2.0;
        QTest::newRow("1 pixel per point, memory ready for 2") << 1.0 << 2.0;
    }

    void scrolledFramesMatchAFreshPaint()
    {
        // Two alike scenes: one scrolls there frame by frame, the other is painted there at once.
        QFETCH(double, ratio);
        QFETCH(double, preparedRatio);
        Scene moving;
        Scene still;
        for (Scene* s : {&moving, &still}) {
            s->safari({window(numbered(70))});
            s->present(QSize(1200, 800), s == &moving ? preparedRatio : 0);
            s->giveCaptures();
        }
        const auto compareAt = [&](double offset) {
            still.view->scrollTo(offset);
            const QImage expected = test::rendered(*still.view, ratio);
            QCOMPARE(test::rendered(*moving.view, ratio), expected);
        };
        // The first frame, and a scroll right after it.
        compareAt(moving.view->scrollOffset());
        moving.view->scrollTo(moving.view->scrollOffset() + 37);
        compareAt(moving.view->scrollOffset());
        for (double offset = 0; offset < 900; offset += 9.3) {
            moving.view->scrollTo(offset);
            test::rendered(*moving.view, ratio);
        }
        compareAt(moving.view->scrollOffset());
        // Back up past the rows made again, and a hover and a selection on the way.
        for (double offset = moving.view->scrollOffset(); offset > 300; offset -= 23.7) {
            moving.view->scrollTo(offset);
            test::rendered(*moving.view, ratio);
        }
        for (Scene* s : {&moving, &still}) {
            s->store->select(s->idOf("Page 29"));
            s->settle();
            QTest::mouseMove(s->view.get(), s->view->cellRect(s->idOf("Page 30")).center().toPoint());
            s->scheduler.advance(1);
        }
        moving.view->scrollTo(moving.view->scrollOffset());
        compareAt(moving.view->scrollOffset());
    }

    void aChangedCardRepaintsAlone()
    {
        Scene s;
        s.safari({window(numbered(30))});
        s.present(QSize(1200, 800));
        QVERIFY(QTest::qWaitForWindowExposed(s.view.get()));
        PaintRecorder recorder(*s.view);
        QCoreApplication::processEvents();
        // A picture arriving for one tab, as the previews deliver them one at a time.
        const QString id = s.idOf("Page 8");
        QHash<QString, BrowserTabPreview> previews = s.store->previews();
        previews.insert(id, BrowserTabPreview::capture(test::filledImage(64, Qt::darkCyan)));
        recorder.painted = QRegion();
        s.store->setPreviews(previews);
        s.settle();
        QCoreApplication::processEvents();
        const QRect card = s.view->cellRect(id).toAlignedRect();
        QVERIFY(!recorder.painted.isEmpty());
        QVERIFY2(card.adjusted(-40, -40, 40, 40).contains(recorder.painted.boundingRect()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(recorder.painted.boundingRect().x())
                                .arg(recorder.painted.boundingRect().y())
                                .arg(recorder.painted.boundingRect().width())
                                .arg(recorder.painted.boundingRect().height())));
        // A picture for a tab far below the view repaints nothing that shows.
        previews.insert(s.idOf("Page 29"), BrowserTabPreview::capture(test::filledImage(64, Qt::darkRed)));
        recorder.painted = QRegion();
        s.store->setPreviews(previews);
        s.settle();
        QCoreApplication::processEvents();
        QVERIFY(recorder.painted.isEmpty());
    }

    void blinkingCaret()
    {
        Scene s;
        s.safari({window({"Reading"})});
        s.present();
        const BlinkingCaret& caret = s.view->caret();
        QVERIFY(caret.isBlinking());
        QCOMPARE(caret.opacity(), 1.0);
        QCOMPARE(s.layout().searchBarParts.caret.size(), QSizeF(2, 17));
        s.scheduler.advance(0.25);
        QVERIFY(caret.opacity() > 0.2 && caret.opacity() < 0.8);
        s.scheduler.advance(0.25);
        QCOMPARE(caret.opacity(), 0.0);
        s.scheduler.advance(0.5);
        QCOMPARE(caret.opacity(), 1.0);
        s.scheduler.advance(0.5);
        QCOMPARE(caret.opacity(), 0.0);
        // It stands after the typed text, or before the placeholder.
        QVERIFY(s.layout().searchBarParts.caret.right() < s.layout().searchBarParts.placeholder.left());
        s.search("Read");
        QCOMPARE(s.layout().searchBarParts.caret.left(), s.layout().searchBarParts.text.right() + 1);
        s.view->hide();
        QVERIFY(!caret.isBlinking());
    }

    void longSearchTextKeepsItsEnd()
    {
        Scene s;
        s.safari({window({"Reading"})});
        s.present();
        const QString typed = QString(200, QLatin1Char('a')) + "<b>end</b>";
        s.search(typed);
        const auto& l = s.layout();
        QVERIFY(l.shownSearchText.endsWith("<b>end</b>"));
        QVERIFY(l.shownSearchText.size() < typed.size());
        QVERIFY(l.searchBarParts.text.width() <= l.searchBarParts.textRoom);
        QVERIFY(l.searchBarParts.clearButton->left() > l.searchBarParts.caret.right());
    }

    void drawsWhatItShows()
    {
        Scene s;
        s.safari({window(numbered(12))});
        s.present();
        const QImage image = test::rendered(*s.view);
        const auto& l = s.layout();
        // The backdrop at 0.72 black; the search bar's lighter fill; the selected card's white border.
        QCOMPARE(image.pixelColor(5, 5).alpha(), qRound(0.72 * 255));
        const QColor bar = image.pixelColor((l.searchBar.center() + QPointF(60, 0)).toPoint());
        QVERIFY(bar.alpha() > 200 && bar.lightness() > 20);
        const QRectF selected = G::cardRect(s.selectedCell());
        const QColor border = image.pixelColor((selected.topLeft() + QPointF(selected.width() / 2, 0.2)).toPoint());
        QVERIFY2(border.lightness() > 200, qPrintable(border.name()));
    }
};

QTEST_MAIN(TestBrowserTabGridView)
#include "tst_browsertabgridview.moc"
