/*
 * Tests the accessibility elements that BrowserTabGridView exposes for what it paints. tree
 * flattens an element and its children into indented lines, setUpScene builds a named scene in the
 * BrowserTabGridScene fixture, and accessibilityTree compares the lines for each scene.
 * assistiveTechnologyActsAndFindsItsWay presses elements through their action interfaces and
 * checks the fixture's log and the store, including that the search field ignores attempts to edit
 * it. assistiveTechnologyIsToldWhatChanges takes accessibleSummary snapshots before and after a
 * change and checks what BrowserTabGridElements::news reports between them, including nothing for
 * a scroll.
 */
#include "support/BrowserTabGridFixture.h"
#include "tabs/BrowserTabGridElements.h"
#include "tabs/BrowserTabGridView.h"

#include <QAccessible>
#include <QTest>

using namespace quillora;
using namespace quillora::test;
using sim::SimAppleEvents;
using sim::SimBrowser;
using Scene = BrowserTabGridScene;
namespace G = BrowserTabGridGeometry;

namespace {

/// `element` and its parts as assistive technology reads them, one line each, parts indented
/// under their element: the role and the name, then what is there of the description, the
/// value, the numbers of a value, the text of a text and editable text, and the states and
/// actions that say what the element is. Static texts are read-only by nature; that is left out.
QStringList tree(QAccessibleInterface* element, const QString& indent = {})
{
    const QAccessible::Role role = element->role();
    // Roles other than these six print as "other", so an unexpected role shows up in a failed
    // comparison.
    const char* kind = role == QAccessible::EditableText ? "field"
        : role == QAccessible::StaticText                ? "text"
        : role == QAccessible::Button                    ? "button"
        : role == QAccessible::Graphic                   ? "image"
        : role == QAccessible::Grouping                  ? "group"
        : role == QAccessible::ProgressBar               ? "progress"
                                                         : "other";
    // The name is always printed, in quotes, even when it is empty.
    QString line = indent + QStringLiteral("%1 \"%2\"").arg(QLatin1String(kind), element->text(QAccessible::Name));
    if (const QString description = element->text(QAccessible::Description); !description.isEmpty())
        line += QStringLiteral(" (%1)").arg(description);
    if (const QString value = element->text(QAccessible::Value); !value.isEmpty())
        line += QStringLiteral(" = ") + value;
    // Only elements with a value interface, such as the progress bar, print their current, maximum
    // and minimum numbers.
    if (QAccessibleValueInterface* number = element->valueInterface())
        line += QStringLiteral(" %1 of %2 from %3")
                    .arg(number->currentValue().toString(), number->maximumValue().toString(),
                         number->minimumValue().toString());
    // The whole text is read from 0 to characterCount, then the caret position.
    if (QAccessibleTextInterface* text = element->textInterface())
        line += QStringLiteral(" text \"%1\" caret %2")
                    .arg(text->text(0, text->characterCount()))
                    .arg(text->cursorPosition());
    QStringList traits;
    const QAccessible::State state = element->state();
    // Traits print in this fixed order, so an expected line depends only on which ones are set.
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
    // Children follow depth first with two more spaces each level, in the order childCount gives.
    for (int i = 0; i < element->childCount(); ++i)
        out += tree(element->child(i), indent + QStringLiteral("  "));
    return out;
}

} // namespace

/// The grid view as assistive technology meets it: the elements standing in for what it paints,
/// what pressing them does, and the news it is told.
class TestBrowserTabGridElements : public QObject {
    Q_OBJECT
private Q_SLOTS:
    /// The scenes the accessibility tree is read in.
    static void setUpScene(Scene& s, const QString& scene)
    {
        // Three tabs: "Radio" is playing and "Archive" is set up so the store treats it as
        // hibernated, as checked below; "search typed" is the same scene with a search.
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
            // A short panel makes the list taller than the view, so scrolling to the end pushes
            // the header texts off screen.
            s.present(QSize(1440, 300));
            s.search("zzz");
            s.view->scrollTo(1e9);
        } else if (scene == "refused beside tabs, scrolled to the end") {
            SimBrowser& safari = s.safari({window({"Reading"})});
            s.chrome({window({"Inbox", "Mail"})});
            // Automation refused for the first browser's process makes the grid show a prompt
            // group in place of its tabs.
            s.desktop.appleEvents().setAutomation(safari.processID(), SimAppleEvents::Automation::refused);
            s.present(QSize(1440, 250));
            s.view->scrollTo(1e9);
        } else {
            // "no browser" opens no window; every other scene here opens a one-tab window.
            if (scene != "no browser") {
                SimBrowser& safari = s.safari({window({"Reading"})});
                if (scene == "refused")
                    s.desktop.appleEvents().setAutomation(safari.processID(), SimAppleEvents::Automation::refused);
            }
            s.store->prepare();
            // Only the "loading" scene passes false, and its expected tree holds nothing but the
            // busy loading group.
            s.show(QSize(1440, 900), scene != "loading");
            if (scene == "sweeping, done beyond total") {
                // Completed is set above total to check the clamping the row below expects.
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
        // With a search typed, the count reads matches over total, and a Clear Search button
        // follows the field.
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
        // After scrolling, the header, count and empty message are all marked offscreen.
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
        // While loading there is no search field, only the busy group; the empty states below have
        // none either.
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
        // The scope operator reaches the free function, which the local list named tree hides.
        QCOMPARE(::tree(s.accessible()), tree);
    }

    void assistiveTechnologyActsAndFindsItsWay()
    {
        Scene s;
        setUpScene(s, "badges");
        QAccessibleInterface* grid = s.accessible();
        // In the badges tree the children run field, "Chrome", "3", the host text, then "Reading",
        // so index 4 is the Reading card.
        QAccessibleInterface* reading = grid->child(4);
        QCOMPARE(reading->text(QAccessible::Name), QStringLiteral("Reading"));
        QCOMPARE(grid->indexOfChild(reading), 4);
        QCOMPARE(reading->parent(), grid);
        // Help carries the tab's address.
        QCOMPARE(reading->text(QAccessible::Help), QStringLiteral("https://reading.example.com/"));
        // The rect is in global coordinates: the card rect from its cell, aligned to whole pixels,
        // with its top-left mapped through the view.
        QCOMPARE(reading->rect(),
                 QRect(s.view->mapToGlobal(G::cardRect(s.view->cellRect(s.idOf("Reading"))).toAlignedRect().topLeft()),
                       G::cardRect(s.view->cellRect(s.idOf("Reading"))).toAlignedRect().size()));
        // Index 5 is the host text, so 6 is the Radio card.
        QAccessibleInterface* radio = grid->child(6);
        QCOMPARE(radio->child(0)->parent(), radio);
        // childAt at the card's centre gives the card itself, not one of its parts.
        QCOMPARE(grid->childAt(radio->rect().center().x(), radio->rect().center().y()), radio);

        // Pressing a card chooses its tab, its close button closes it (no pointer needed to hover).
        radio->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // Child 0 of Radio is its Playing image, so child 1 is its close button.
        radio->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(s.log, (QStringList{"choose Radio", "close Radio"}));

        // The search field cannot be edited through here: the keys typed at the panel fill it.
        QAccessibleInterface* field = grid->child(0);
        QVERIFY(!field->actionInterface());
        s.search("Reading");
        // Neither setting the value nor moving the caret has any effect: the search stays
        // "Reading" and the caret stays at 7, its length.
        field->setText(QAccessible::Value, QStringLiteral("Radio"));
        field->textInterface()->setCursorPosition(0);
        QCOMPARE(s.store->searchText(), QStringLiteral("Reading"));
        // text takes a start and an end: 1 to 4 gives "ead", and an end past the length stops at
        // the last character, giving "ng".
        QCOMPARE(field->textInterface()->text(1, 4), QStringLiteral("ead"));
        QCOMPARE(field->textInterface()->text(5, 99), QStringLiteral("ng"));
        QCOMPARE(field->textInterface()->cursorPosition(), 7);
        // A card filtered out is gone, the others stay the elements they were.
        QVERIFY(!Scene::find(grid, "Radio"));
        // The same interface pointer comes back, so elements are not rebuilt when the filter
        // changes.
        QCOMPARE(Scene::find(grid, "Reading"), reading);

        // The clear button empties the search and does nothing else; then it is gone (and its
        // interface with it).
        QAccessibleInterface* clear = grid->child(1);
        // Its size matches the clear button in the grid's layout.
        QCOMPARE(clear->rect().size(), s.layout().searchBarParts.clearButton->toAlignedRect().size());
        clear->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        s.settle();
        QCOMPARE(s.store->searchText(), QString());
        // The log is unchanged: clearing neither chose nor closed a tab.
        QCOMPARE(s.log, (QStringList{"choose Radio", "close Radio"}));
        QVERIFY(!Scene::find(grid, "Clear Search"));
        QCOMPARE(field->textInterface()->characterCount(), 0);
    }

    void assistiveTechnologyIsToldWhatChanges()
    {
        using News = BrowserTabGridElements::News;
        Scene s;
        // Forty tabs make the grid taller than the panel, so scrolling has something to move.
        s.safari({window(numbered(40))});
        s.present();
        // Summary keys are "card|" plus a tab ID, "search", "count", and an empty key for the grid
        // as a whole.
        const QString first = "card|" + s.idOf("Page 1");
        const QString second = "card|" + s.idOf("Page 2");
        auto before = s.view->accessibleSummary();
        // The selection goes from Page 1 to Page 2, as the expected news shows: one state change
        // for each card.
        s.store->move(BrowserTabGridDirection::next, s.layout().columns);
        s.settle();
        auto now = s.view->accessibleSummary();
        // The selection moves; the focus stays with the panel.
        QCOMPARE(BrowserTabGridElements::news(before, now),
                 (QList<News>{{first, QAccessible::StateChanged}, {second, QAccessible::StateChanged}}));
        before = now;
        s.search("Page 3");
        now = s.view->accessibleSummary();
        // Narrowing to Page 3 reorders the grid, moves the selection from Page 2 to Page 3,
        // changes the search text and value, and renames the count.
        QCOMPARE(BrowserTabGridElements::news(before, now),
                 (QList<News>{{QString(), QAccessible::ObjectReorder},
                              {second, QAccessible::StateChanged},
                              {"card|" + s.idOf("Page 3"), QAccessible::StateChanged},
                              {"search", QAccessible::TextUpdated},
                              {"search", QAccessible::ValueChanged},
                              {"count", QAccessible::NameChanged}}));
        // Scrolling tells nothing; a card far below is there but out of view.
        before = now;
        // The search is cleared before the snapshot so that only the scroll differs between the
        // two summaries.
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
        // The offscreen states flip, yet news between the two snapshots is empty.
        s.view->scrollTo(1e9);
        QVERIFY(BrowserTabGridElements::news(before, s.view->accessibleSummary()).isEmpty());
        QVERIFY(!last->state().offscreen);
        QVERIFY(top->state().offscreen);
        QVERIFY(title->state().offscreen);
    }
};

QTEST_MAIN(TestBrowserTabGridElements)
#include "tst_browsertabgridelements.moc"
