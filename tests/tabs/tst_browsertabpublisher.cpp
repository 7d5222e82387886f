/*
 * Tests how the store fills the panel: search text edited through WindowSwitcherTextInput, which
 * tab is selected as the search changes and as browsers answer at different times, moving the
 * selection across the grid of visible tabs, and that an unchanged answer emits no signal. Each
 * test builds a Scene over simulated browsers, calls prepare, lets the browsers answer with
 * settle, then reads the visible titles and the selection.
 */
#include "support/BrowserTabStoreFixture.h"
#include "switcher/WindowSwitcherTextInput.h"
#include "tabs/BrowserTabGridDirection.h"
#include "tabs/BrowserTabStore.h"

#include <QSignalSpy>
#include <QTest>

using namespace quillora;
using sim::SimBrowser;
using Input = WindowSwitcherTextInput;

// Registered so that QTest data columns can hold these types.
Q_DECLARE_METATYPE(quillora::WindowSwitcherTextInput)
Q_DECLARE_METATYPE(quillora::BrowserTabGridDirection)

namespace {

SimBrowser::Window window(const QStringList& titles, int activeTab = 1, const QStringList& ids = {})
{
    // Forwards to the fixture's static helper so that tests can call window() unqualified;
    // activeTab is 1-based.
    return test::BrowserTabStoreFixture::window(titles, activeTab, ids);
}

/// A desktop with browsers to present and a store over it; the scripting queue is manual, so a
/// test decides when the browsers answer (`settle`).
using Scene = test::BrowserTabStoreFixture;
using Signals = test::StoreSignals;

} // namespace

/// Filling the panel: the published tabs, the search over them and the selection.
class TestBrowserTabPublisher : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void textInput_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<Input>("input");
        QTest::addColumn<QString>("after");
        // Whitespace alone is not taken into an empty search, but it is kept after text.
        QTest::newRow("space into empty") << "" << Input::insert(" ") << "";
        QTest::newRow("tab and newline into empty") << "" << Input::insert("\t\n") << "";
        QTest::newRow("nothing into empty") << "" << Input::insert("") << "";
        QTest::newRow("space after text") << "a" << Input::insert(" ") << "a ";
        QTest::newRow("letters") << "a" << Input::insert("bc") << "abc";
        QTest::newRow("delete") << "ab" << Input::deleteBackward() << "a";
        QTest::newRow("delete on empty") << "" << Input::deleteBackward() << "";
        // Deleting backward removes one whole grapheme: an emoji with its skin-tone modifier, a
        // flag's two regional indicators, or an e with its combining accent.
        QTest::newRow("delete an emoji") << QString("hi\U0001F44D\U0001F3FD") << Input::deleteBackward() << "hi";
        QTest::newRow("delete a flag") << QString("x\U0001F1EB\U0001F1F7") << Input::deleteBackward() << "x";
        QTest::newRow("delete an accented letter") << QString("cafe\u0301") << Input::deleteBackward() << "caf";
        QTest::newRow("clear") << "abc" << Input::clear() << "";
    }

    void textInput()
    {
        QFETCH(QString, before);
        QFETCH(Input, input);
        QFETCH(QString, after);
        Scene s;
        s.store->setSearchText(before);
        QSignalSpy changes(s.store.get(), &BrowserTabStore::searchTextChanged);
        s.store->handleTextInput(input);
        QCOMPARE(s.store->searchText(), after);
        // searchTextChanged is emitted only when the text really changes.
        QCOMPARE(changes.count(), before == after ? 0 : 1);
    }

    // A non-blank change always selects the best match, even over the user's own choice.
    void typingSelectsTheBestMatch()
    {
        Scene s;
        s.chrome({window({"Notes", "Atlas", "Blog"})});
        s.store->prepare();
        s.settle();
        s.store->handleTextInput(Input::insert("a"));
        QCOMPARE(s.selectedTitle(), s.visibleTitles().first());
        const QString best = s.selectedTitle();
        s.selectTitle(s.visibleTitles().last());
        QVERIFY(s.selectedTitle() != best);
        // A space after "a" is still a non-blank change, so the user's choice gives way to the
        // best match again.
        s.store->handleTextInput(Input::insert(" "));
        QCOMPARE(s.store->searchText(), QString("a "));
        QCOMPARE(s.selectedTitle(), best);
    }

    void laterAnswersAndTheSelection_data()
    {
        QTest::addColumn<bool>("userMoved");
        QTest::addColumn<QString>("expected");
        QTest::newRow("selection not moved: first tab") << false << "Reading";
        QTest::newRow("moved to a tab: it stays") << true << "Recipes";
    }

    // Chrome is read while Safari's answer is shown and the user acts.
    void laterAnswersAndTheSelection()
    {
        QFETCH(bool, userMoved);
        QFETCH(QString, expected);
        Scene s;
        s.safari({window({"Reading", "Recipes"})});
        SimBrowser& chrome = s.chrome({window({"Inbox"})});
        bool acted = false;
        // Runs once, during Chrome's first event. It drains the scheduler so that Safari's answer
        // is published while Chrome is still being read, then optionally acts as the user.
        chrome.setOnEventHandled([&](const platform::AppleEvents::Event&) {
            if (acted)
                return;
            acted = true;
            s.scheduler.runPending();
            QCOMPARE(s.visibleTitles(), (QStringList{"Reading", "Recipes"}));
            if (userMoved)
                s.selectTitle("Recipes");
        });
        s.store->prepare();
        s.settle();
        QVERIFY(acted);
        QCOMPARE(s.visibleTitles(), (QStringList{"Reading", "Recipes", "Inbox"}));
        // Unless the user moved it, the selection follows the first tab when Chrome's tabs are
        // added.
        QCOMPARE(s.selectedTitle(), expected);
    }

    void clearingTheSearchAndTheSelection()
    {
        Scene s;
        s.chrome({window({"Alpha", "Beta", "Gamma"})});
        s.store->prepare();
        s.settle();

        s.store->setSearchText("a");
        s.selectTitle("Gamma");
        // Clearing the search keeps the user's selection (Gamma).
        s.store->handleTextInput(Input::clear());
        QCOMPARE(s.visibleTitles(), (QStringList{"Alpha", "Beta", "Gamma"}));
        QCOMPARE(s.selectedTitle(), QString("Gamma"));

        s.store->setSearchText("zzzz");
        QVERIFY(s.store->visibleTabs().isEmpty());
        QCOMPARE(s.store->selectedTabID(), std::nullopt);
        Signals spies(*s.store);
        for (auto direction : {BrowserTabGridDirection::previous, BrowserTabGridDirection::next,
                               BrowserTabGridDirection::up, BrowserTabGridDirection::down})
            s.store->move(direction, 3);
        // With nothing visible, no move in any direction emits a signal.
        QCOMPARE(spies.total(), 0);

        s.store->handleTextInput(Input::clear());
        // Clearing a search that had no selection selects the first tab.
        QCOMPARE(s.selectedTitle(), QString("Alpha"));
    }

    void move_data()
    {
        QTest::addColumn<int>("from"); // -1: no selection
        QTest::addColumn<BrowserTabGridDirection>("direction");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("to");
        using D = BrowserTabGridDirection;
        // Seven tabs in three columns form rows t0–t2, t3–t5, t6. Down from t4 would be index 7,
        // past the end, so it lands on t6. Next and previous wrap at the ends. With 0 or 1 column,
        // up and down move by one.
        QTest::newRow("down into the short last row") << 1 << D::down << 3 << 4;
        QTest::newRow("down to the last tab") << 4 << D::down << 3 << 6;
        QTest::newRow("down in the last row") << 6 << D::down << 3 << 6;
        QTest::newRow("up") << 5 << D::up << 3 << 2;
        QTest::newRow("up in the first row") << 2 << D::up << 3 << 2;
        QTest::newRow("next wraps") << 6 << D::next << 3 << 0;
        QTest::newRow("previous wraps") << 0 << D::previous << 3 << 6;
        QTest::newRow("no columns: down one") << 2 << D::down << 0 << 3;
        QTest::newRow("one column: up one") << 2 << D::up << 1 << 1;
        // With no selection, next gives t1 and previous gives t6.
        QTest::newRow("no selection: next") << -1 << D::next << 3 << 1;
        QTest::newRow("no selection: previous") << -1 << D::previous << 3 << 6;
    }

    void move()
    {
        QFETCH(int, from);
        QFETCH(BrowserTabGridDirection, direction);
        QFETCH(int, columns);
        QFETCH(int, to);
        Scene s;
        s.chrome({window({"t0", "t1", "t2", "t3", "t4", "t5", "t6"})});
        s.store->prepare();
        s.settle();
        QCOMPARE(s.store->visibleTabs().size(), 7);
        if (from >= 0)
            s.store->select(s.store->visibleTabs()[from].id);
        else
            s.store->finishPresentation();
        s.store->move(direction, columns);
        QCOMPARE(s.selectedTitle(), QString("t%1").arg(to));
    }

    void identicalAnswersPublishNothing()
    {
        Scene s;
        // Each presentation captures the visible tabs afresh, and a new capture is a new picture.
        s.desktop.permissions().setScreenRecording(false);
        s.safari({window({"Reading"})});
        s.chrome({window({"Inbox", "News"}), window({"Docs"})});
        s.store->prepare();
        s.settle();
        QCOMPARE(s.store->tabs().size(), 4);
        Signals spies(*s.store);
        // A second presentation with identical answers must emit none of the store's signals.
        s.store->prepare();
        s.settle();
        for (const auto& spy : spies.spies)
            QVERIFY2(spy->isEmpty(), spy->signal().constData());
    }
};

QTEST_GUILESS_MAIN(TestBrowserTabPublisher)
#include "tst_browsertabpublisher.moc"
