/*
 * Exercises how KeymapModel handles a key pressed while the Keymap is shown. Released quickly, the
 * key is a tap that jumps to its binding. Held past holdThreshold, it shows a peek: a preview
 * whose window image is prefetched at key-down and recaptured on a timer while the key stays down.
 * The Hold fixture leaves every capture waiting on the model's manual queues, so each test decides
 * when captures finish (runAll on a queue) and when their results reach the model (the scheduler's
 * runPending or advance). down and up wrap beginHoldOrTap and resolveHoldOrTap, and time moves
 * only through the scheduler, which lets the tests land events one millisecond before and exactly
 * at each delay constant.
 */
#include "keymap/KeymapModel.h"
#include "platform/sim/SimPermissions.h"
#include "support/KeymapModelFixture.h"
#include "support/TranslatedInterface.h"
#include "windows/KeymapWindowProvider.h"

#include <QSignalSpy>
#include <QTest>

using namespace quillora;

// Registers KeymapMode with Qt's meta-type system so the tests can carry it in Qt's typed
// containers.
Q_DECLARE_METATYPE(quillora::KeymapMode)

namespace {

// Looks up the key code the keyboard layout assigns to the character c, for keys that are not
// bound to a window title.
quint16 keyOf(char c)
{
    return KeyboardLayout::alphanumericKeyCodesByCharacter().value(QLatin1Char(c));
}

// Builds a solid image of one colour, 800 by 600 unless a size is given, so that the pixel at (0,
// 0) of a preview shows which capture it came from.
QImage filled(QColor color, QSize size = QSize(800, 600))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

/// A Keymap panel shown for "Mail" (two windows) with "Notes" (one window) and "Calc" (no
/// window) running, every capture left waiting on the model's manual queues, and a dismiss
/// action that counts.
struct Hold : test::KeymapModelFixture {
    // Notes and Calc are launched before Mail, so Mail is prepared last as the front application
    // with two windows and its keys fill the panel. After the panel is presented, the current
    // application's process is made frontmost. The recorder is then emptied so that later counts
    // of captures, access requests and raises start from zero.
    Hold()
    {
        notes = launchWithWindows(QStringLiteral("Notes"), 1);
        calc = scenario.launch(QStringLiteral("Calc"));
        mail = prepareFront(QStringLiteral("Mail"), 2);
        model->setPresented(true);
        self = f.desktop.workspace().currentApplication().processID;
        f.desktop.workspace().setFrontmost(self);
        f.desktop.recorder().clear();
    }

    KeymapModel& m() { return *model; }
    // The model's record of the current press: the pending and revealed key codes, the prefetch
    // state and the scheduled reveal.
    const KeymapModel::HoldTracking& hold() const { return model->holdTracking(); }
    // The preview the model publishes; it is empty whenever no peek is on screen.
    const std::optional<KeymapHeldPreview>& shown() const { return model->previewState().preview(); }

    // Returns the window-server number of the window whose key is bound to title, or 0 when that
    // binding carries no number.
    quint32 windowNumber(const QString& title) const
    {
        return model->windowsByKeyCode().value(keyOfWindow(title)).windowID.value_or(0);
    }

    /// Finishes the prefetch captures waiting and delivers their results.
    void finishPrefetch()
    {
        model->directPreviewPrefetchQueue().runAll();
        f.scheduler.runPending();
    }
    /// Finishes the refresh captures waiting and delivers their results.
    void finishRefresh()
    {
        model->previewRefreshQueue().runAll();
        f.scheduler.runPending();
    }

    // Returns whether the model took the press; it refuses keys it does not track.
    bool down(quint16 key) { return model->beginHoldOrTap(key, catalog); }
    bool up(quint16 key)
    {
        // The lambda stands for the dismiss action and only counts its calls. A tap that jumps
        // calls it once, and a released peek never calls it.
        return model->resolveHoldOrTap(key, catalog, [this] { ++dismissals; });
    }

    QStringList actions(const QString& prefix) const { return f.desktop.recorder().actionsWithPrefix(prefix); }
    // Counts the window captures recorded since the recorder was last emptied; the refresh tests
    // compare these counts before and after each timer step.
    int captures() const { return int(actions(QStringLiteral("capture-window")).size()); }
    int accessRequests() const { return int(actions(QStringLiteral("request-screen-capture-access")).size()); }
    /// Window raises since the recorder was last emptied.
    QStringList jumps() const { return actions(QStringLiteral("ax-action")); }

    /// The prompt's callback hides the panel as the overlay manager does: the hold is dropped.
    void hideOnPrompt()
    {
        // Runs in place of the system's prompt. It first notes how many access requests were
        // already recorded, so a test can prove the prompt comes before the request. It then drops
        // the key state and the hold before hiding the panel, which matches what hiding does to a
        // press in progress.
        model->onScreenCaptureSystemPrompt = [this] {
            ++prompts;
            requestsBeforePrompt = accessRequests();
            model->keyPressStates().reset();
            model->cancelHoldTracking();
            model->setPresented(false);
        };
    }

    test::ScenarioApp mail, notes, calc;
    platform::ProcessID self = 0;
    QList<ApplicationItem> catalog;
    int dismissals = 0;
    int prompts = 0;
    // Stays at -1 unless the prompt callback ran.
    int requestsBeforePrompt = -1;
};

/// The scenes of a held key, one per kind of binding.
enum class Binding {
    window, ///< windows mode, a window the window server lists
    accessibilityOnlyWindow, ///< windows mode, a window without a window-server number
    runningApp, ///< apps mode, an application with a window
    appWithoutWindow, ///< apps mode, an application without windows
    runningFavorite, ///< favourites mode, a running favourite with a window
    favoriteWithoutWindow, ///< favourites mode, a running favourite without windows
    favoriteNotRunning, ///< favourites mode, an installed application that does not run
};

/// Binds a key as `binding` describes and returns it.
quint16 bind(Hold& x, Binding binding)
{
    // Every case returns a key code. The fall-through 0 after the switch is what callers reject
    // with QVERIFY(key != 0).
    switch (binding) {
    case Binding::window:
        return x.keyOfWindow(QStringLiteral("Mail 2"));
    // Opens an unlisted window in Mail and reactivates Mail, then prepares the panel again so the
    // new window gets a key. The panel is then presented and the recorder emptied, so this setup
    // adds nothing to later counts.
    case Binding::accessibilityOnlyWindow: {
        sim::SimAccessibility::WindowSpec spec;
        spec.title = QStringLiteral("Inspector");
        spec.listed = false;
        x.scenario.open(x.mail, spec);
        x.scenario.activate(x.mail);
        x.m().prepareForPresentation(KeyboardLegendStyle::modern, std::nullopt);
        x.m().setPresented(true);
        x.f.desktop.recorder().clear();
        return x.keyOfWindow(QStringLiteral("Inspector"));
    }
    case Binding::runningApp:
        x.m().selectMode(KeymapMode::apps);
        return x.keyOfApp(QStringLiteral("Notes"));
    case Binding::appWithoutWindow:
        x.m().selectMode(KeymapMode::apps);
        return x.keyOfApp(QStringLiteral("Calc"));
    case Binding::runningFavorite:
    // Only the chosen application goes into the catalog, and it is assigned to 'z' before
    // favourites mode is selected.
    case Binding::favoriteWithoutWindow: {
        const ApplicationItem& app = binding == Binding::runningFavorite ? x.notes.item : x.calc.item;
        x.catalog = {app};
        x.m().assignFavorite(app, keyOf('z'));
        x.m().selectMode(KeymapMode::favorites);
        return keyOf('z');
    }
    // Paint is assigned as a favourite but never launched, so the favourite has no running process
    // and no window.
    case Binding::favoriteNotRunning: {
        ApplicationItem paint;
        paint.id = QStringLiteral("com.example.paint");
        paint.bundleIdentifier = paint.id;
        paint.name = QStringLiteral("Paint");
        paint.url = QUrl::fromLocalFile(QStringLiteral("/Applications/Paint.app"));
        x.catalog = {paint};
        x.m().assignFavorite(paint, keyOf('z'));
        x.m().selectMode(KeymapMode::favorites);
        return keyOf('z');
    }
    }
    return 0;
}

} // namespace

class TestKeymapHoldAndTap : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Presses a window key, releases it 0.3 s later without a peek, and checks that the release is
    // resolved as a tap.
    void quickReleaseJumpsWithoutAPreview()
    {
        Hold x;
        const quint16 key = x.keyOfWindow(QStringLiteral("Mail 2"));
        // Counts every time the published preview changes, so a preview that appears even briefly
        // is caught.
        QSignalSpy previews(&x.m().previewState(), &KeymapPreviewState::previewChanged);

        QVERIFY(x.down(key));
        QCOMPARE(x.hold().pendingHoldKeyCode, key);
        QVERIFY(x.hold().directPreviewPrefetchIsRunning);
        // Time moves without delivering the prefetch, so the release still finds the key pending
        // and not revealed.
        x.f.scheduler.advance(0.3);
        QVERIFY(x.up(key));
        QCOMPARE(x.dismissals, 1);
        // The resolved tap clears the pending key and cancels the scheduled reveal.
        QVERIFY(!x.hold().pendingHoldKeyCode);
        QVERIFY(!x.hold().holdPreviewWorkItem.isValid());

        // The raise comes after the jump's delay, the reveal never.
        x.f.scheduler.advance(KeymapModel::jumpDelay - 0.001);
        QCOMPARE(x.jumps(), QStringList());
        x.f.scheduler.advance(0.001);
        QCOMPARE(x.jumps(), QStringList{QStringLiteral("ax-action window %1 AXRaise").arg(x.windowNumber("Mail 2"))});

        // The capture taken at key-down arrives late and is dropped.
        x.finishPrefetch();
        x.f.scheduler.advance(1.0);
        // The prefetch result is not stored for a press that has already ended.
        QVERIFY(!x.hold().prefetchedDirectPreview);
        QCOMPARE(previews.count(), 0);
        QVERIFY(!x.shown());
    }

    // Holds a window key past the threshold and checks what the peek shows, how it refreshes and
    // how the release ends it.
    void heldKeyPeeksWithALiveImage()
    {
        Hold x;
        const quint16 key = x.keyOfWindow(QStringLiteral("Mail 2"));
        const quint32 number = x.windowNumber(QStringLiteral("Mail 2"));
        x.scenario.windowServer().setImage(number, filled(Qt::red));
        // Starts a profiling session so that preview publishes are counted and can be read back at
        // the end.
        x.s.profile.beginKeymapShow(true);

        QVERIFY(x.down(key));
        x.finishPrefetch();
        // The prefetch result is kept from before the reveal, tagged with the window it was taken
        // from.
        QCOMPARE(x.hold().prefetchedDirectPreview->windowID, number);
        QCOMPARE(x.hold().prefetchedDirectPreview->image->pixelColor(0, 0), QColor(Qt::red));
        x.f.scheduler.advance(KeymapModel::holdThreshold - 0.001);
        QVERIFY(!x.shown());

        x.f.scheduler.advance(0.001);
        QCOMPARE(x.hold().revealedHoldKeyCode, key);
        QVERIFY(x.shown());
        QCOMPARE(x.shown()->keyCode, key);
        QCOMPARE(x.shown()->title, QStringLiteral("Mail 2"));
        QCOMPARE(x.shown()->subtitle, std::optional<QString>(QStringLiteral("Mail")));
        QCOMPARE(x.shown()->app.name, QStringLiteral("Mail"));
        QCOMPARE(x.shown()->windowID, number);
        // Both sides share the same cacheKey, so the reveal reuses the prefetched image instead of
        // capturing again.
        QCOMPARE(x.shown()->image->cacheKey(), x.hold().prefetchedDirectPreview->image->cacheKey());

        // Recaptures from 0.48 s on, every 0.12 s; a capture that fails keeps the image shown.
        const int capturesAtReveal = x.captures();
        x.scenario.windowServer().setImage(number, filled(Qt::green, QSize(2000, 1000)));
        x.f.scheduler.advance(KeymapModel::previewRefreshDelay - 0.001);
        x.finishRefresh();
        // One millisecond before the refresh delay, no capture has run yet.
        QCOMPARE(x.captures(), capturesAtReveal);
        x.f.scheduler.advance(0.001);
        x.finishRefresh();
        QCOMPARE(x.captures(), capturesAtReveal + 1);
        QCOMPARE(x.shown()->image->pixelColor(0, 0), QColor(Qt::green));
        // Shrunk to fit 1360 by 840.
        QCOMPARE(x.shown()->image->size(), QSize(1360, 680));
        QCOMPARE(x.shown()->title, QStringLiteral("Mail 2"));

        x.scenario.windowServer().setImage(number, filled(Qt::blue));
        x.f.scheduler.advance(KeymapModel::previewRefreshInterval);
        x.finishRefresh();
        QCOMPARE(x.shown()->image->pixelColor(0, 0), QColor(Qt::blue));

        const qint64 lastImage = x.shown()->image->cacheKey();
        // From here the window cannot be captured, so the next refresh fails.
        x.scenario.windowServer().setCapturable(number, false);
        QSignalSpy previews(&x.m().previewState(), &KeymapPreviewState::previewChanged);
        x.f.scheduler.advance(KeymapModel::previewRefreshInterval);
        x.finishRefresh();
        // Three refreshes ran since the reveal: green, blue and this failed one. The failed
        // refresh neither emits previewChanged nor replaces the image.
        QCOMPARE(x.captures(), capturesAtReveal + 3);
        QCOMPARE(previews.count(), 0);
        QCOMPARE(x.shown()->image->cacheKey(), lastImage);

        // The release ends the peek: no jump, no more captures.
        QVERIFY(x.up(key));
        QCOMPARE(x.dismissals, 0);
        QVERIFY(!x.shown());
        QVERIFY(!x.hold().pendingHoldKeyCode && !x.hold().revealedHoldKeyCode);
        x.f.scheduler.advance(1.0);
        x.finishRefresh();
        QCOMPARE(x.captures(), capturesAtReveal + 3);
        QCOMPARE(x.jumps(), QStringList());
        // The count matches the two refreshes that changed the image.
        QCOMPARE(x.s.endProfileSession().value(QStringLiteral("preview_publish_count")).toInt(), 2);
    }

    void slowCaptureDelaysThePeek_data()
    {
        QTest::addColumn<bool>("releasedFirst");
        QTest::newRow("the capture arrives while the key is held") << false;
        QTest::newRow("the key is released before the capture arrives") << true;
    }

    // Lets the hold threshold pass while the prefetch is still unfinished.
    void slowCaptureDelaysThePeek()
    {
        QFETCH(bool, releasedFirst);
        Hold x;
        const quint16 key = x.keyOfWindow(QStringLiteral("Mail 1"));
        QSignalSpy previews(&x.m().previewState(), &KeymapPreviewState::previewChanged);

        QVERIFY(x.down(key));
        x.f.scheduler.advance(0.5);
        QCOMPARE(previews.count(), 0);
        // The key counts as revealed although nothing is published yet;
        // awaitingDirectPreviewKeyCode marks the peek as waiting for the prefetch.
        QCOMPARE(x.hold().revealedHoldKeyCode, key);
        QCOMPARE(x.hold().awaitingDirectPreviewKeyCode, key);
        // The peek waits for the capture under way rather than starting another.
        QCOMPARE(x.m().directPreviewPrefetchQueue().pendingCount(), 1);

        if (releasedFirst) {
            // A release after the reveal is a peek ending, not a tap, so nothing is dismissed.
            QVERIFY(x.up(key));
            QCOMPARE(x.dismissals, 0);
        }
        x.finishPrefetch();
        if (releasedFirst) {
            QVERIFY(!x.shown());
            QVERIFY(!x.hold().prefetchedDirectPreview);
            x.f.scheduler.advance(1.0);
            QCOMPARE(x.jumps(), QStringList());
            // A peek that never showed starts no refresh.
            QCOMPARE(x.m().previewRefreshQueue().pendingCount(), 0);
            return;
        }
        QVERIFY(x.shown());
        QCOMPARE(x.shown()->title, QStringLiteral("Mail 1"));
        QVERIFY(x.shown()->image);
        // Delivering the awaited prefetch publishes the preview and clears the waiting key.
        QVERIFY(!x.hold().awaitingDirectPreviewKeyCode);
        // The refresh counts from the moment the preview showed.
        x.f.scheduler.advance(KeymapModel::previewRefreshDelay - 0.001);
        QCOMPARE(x.m().previewRefreshQueue().pendingCount(), 0);
        x.f.scheduler.advance(0.001);
        QCOMPARE(x.m().previewRefreshQueue().pendingCount(), 1);
    }

    void peekShowsWhatTheKeyStandsFor_data()
    {
        QTest::addColumn<Binding>("binding");
        QTest::addColumn<QString>("title");
        // The subtitle is the owning application's name for a window, and the translated "Running"
        // for an application.
        QTest::addColumn<QString>("subtitle"); // empty: none
        QTest::addColumn<bool>("hasWindow");

        QTest::newRow("window") << Binding::window << "Mail 2"
                                << "Mail" << true;
        QTest::newRow("window known only to Accessibility") << Binding::accessibilityOnlyWindow << "Inspector"
                                                            << "Mail" << false;
        QTest::newRow("running application") << Binding::runningApp << "Notes"
                                             << "Running" << true;
        QTest::newRow("application without a window") << Binding::appWithoutWindow << "Calc"
                                                      << "Running" << false;
        QTest::newRow("running favourite") << Binding::runningFavorite << "Notes"
                                           << "Running" << true;
        QTest::newRow("running favourite without a window") << Binding::favoriteWithoutWindow << "Calc"
                                                            << "Running" << false;
        QTest::newRow("favourite not running") << Binding::favoriteNotRunning << "Paint"
                                               << "" << false;
    }

    // Checks the title, subtitle, application and image that a peek shows for each kind of
    // binding.
    void peekShowsWhatTheKeyStandsFor()
    {
        QFETCH(Binding, binding);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(bool, hasWindow);
        Hold x;
        const quint16 key = bind(x, binding);
        QVERIFY(key != 0);

        QVERIFY(x.down(key));
        // A prefetch starts at key-down only when the binding has a listed window to capture.
        QCOMPARE(x.hold().directPreviewPrefetchIsRunning, hasWindow);
        x.finishPrefetch();
        x.f.scheduler.advance(KeymapModel::holdThreshold);
        QVERIFY(x.shown());
        QCOMPARE(x.shown()->title, title);
        QCOMPARE(x.shown()->subtitle, subtitle.isEmpty() ? std::nullopt : std::optional<QString>(subtitle));
        // The two window bindings belong to Mail; for the others, the application name equals the
        // title.
        QCOMPARE(x.shown()->app.name, title == "Inspector" || title == "Mail 2" ? QStringLiteral("Mail") : title);
        QCOMPARE(x.shown()->windowID.has_value(), hasWindow);
        QCOMPARE(x.shown()->image.has_value(), hasWindow);

        // Only a window is recaptured.
        x.f.scheduler.advance(KeymapModel::previewRefreshDelay);
        QCOMPARE(x.m().previewRefreshQueue().pendingCount(), hasWindow ? 1 : 0);
        QVERIFY(x.up(key));
        QCOMPARE(x.dismissals, 0);
        // No peek in this test asks for screen capture access.
        QCOMPARE(x.accessRequests(), 0);
    }

    void runningIsShownInTheInterfaceLanguage()
    {
        // The translation is installed before the fixture and model are built.
        test::TranslatedInterface german("\"Running\" = \"Läuft\";");
        Hold x;
        const quint16 key = bind(x, Binding::appWithoutWindow);
        QVERIFY(x.down(key));
        x.f.scheduler.advance(KeymapModel::holdThreshold);
        QCOMPARE(x.shown()->subtitle, std::optional<QString>(QStringLiteral("Läuft")));
    }

    // Checks that zen mode takes no press at all, not even on the key holding a favourite.
    void zenTracksNoKey()
    {
        Hold x;
        x.m().assignFavorite(x.notes.item, keyOf('z'));
        x.catalog = {x.notes.item};
        x.m().selectMode(KeymapMode::zen);
        QCOMPARE(toString(x.m().mode()), toString(KeymapMode::zen));
        // Every key the model offers is refused, and none of them leaves a pending hold.
        for (const quint16 key : x.m().availableShortcutKeyCodes()) {
            QVERIFY(!x.down(key));
            QVERIFY(!x.hold().pendingHoldKeyCode);
        }
        x.f.scheduler.advance(1.0);
        QVERIFY(!x.shown());
        QCOMPARE(x.captures(), 0);
        // The release of 'z' is not taken either, so no tap jumps.
        QVERIFY(!x.up(keyOf('z')));
        QCOMPARE(x.dismissals, 0);
    }

    // Pressing a second key during the first key's peek replaces the first hold completely.
    void secondKeyReplacesTheFirst()
    {
        Hold x;
        const quint16 first = x.keyOfWindow(QStringLiteral("Mail 1"));
        const quint16 second = x.keyOfWindow(QStringLiteral("Mail 2"));
        QVERIFY(x.down(first));
        x.finishPrefetch();
        x.f.scheduler.advance(0.4);
        QCOMPARE(x.shown()->keyCode, first);

        QVERIFY(x.down(second));
        // The second press hides the first peek and drops its prefetched image before its own hold
        // starts.
        QVERIFY(!x.shown());
        QCOMPARE(x.hold().pendingHoldKeyCode, second);
        QVERIFY(!x.hold().revealedHoldKeyCode);
        QVERIFY(!x.hold().prefetchedDirectPreview);
        // The first key's refresh is gone with its peek.
        x.f.scheduler.advance(0.2);
        QCOMPARE(x.m().previewRefreshQueue().pendingCount(), 0);

        // Releasing the first key does nothing; the second is a fresh press: a tap now.
        QVERIFY(!x.up(first));
        QCOMPARE(x.hold().pendingHoldKeyCode, second);
        // The second key was pressed only just before, so its release resolves as a tap and jumps
        // to Mail 2.
        QVERIFY(x.up(second));
        QCOMPARE(x.dismissals, 1);
        x.f.scheduler.advance(KeymapModel::jumpDelay);
        QCOMPARE(x.jumps(), QStringList{QStringLiteral("ax-action window %1 AXRaise").arg(x.windowNumber("Mail 2"))});
    }

    void nextPeekRefreshesWithoutWaitingForTheLastCapture_data()
    {
        QTest::addColumn<bool>("releasedFirst");
        QTest::addColumn<QString>("nextWindow");
        QTest::newRow("released, then another key held") << true << "Mail 1";
        QTest::newRow("another key pressed while the first is held") << false << "Mail 1";
        QTest::newRow("released, then the same key held again") << true << "Mail 2";
    }

    void nextPeekRefreshesWithoutWaitingForTheLastCapture()
    {
        QFETCH(bool, releasedFirst);
        QFETCH(QString, nextWindow);
        Hold x;
        const quint16 first = x.keyOfWindow(QStringLiteral("Mail 2"));
        const quint16 next = x.keyOfWindow(nextWindow);
        const quint32 nextNumber = x.windowNumber(nextWindow);
        QVERIFY(x.down(first));
        x.finishPrefetch();
        // Lands exactly on the first peek's first refresh, which queues one capture.
        x.f.scheduler.advance(KeymapModel::holdThreshold + KeymapModel::previewRefreshDelay);
        // The first peek's capture is still under way when its peek ends.
        QCOMPARE(x.m().previewRefreshQueue().pendingCount(), 1);
        if (releasedFirst)
            QVERIFY(x.up(first));
        // With releasedFirst false, this press arrives while the first key still peeks.
        QVERIFY(x.down(next));
        x.finishPrefetch();
        x.f.scheduler.advance(KeymapModel::holdThreshold);
        QCOMPARE(x.shown()->keyCode, next);

        // The new peek's first refresh comes at 0.16 s, whatever the old capture is doing.
        x.f.scheduler.advance(KeymapModel::previewRefreshDelay);
        // The old peek's capture and the new peek's first refresh are both waiting.
        QCOMPARE(x.m().previewRefreshQueue().pendingCount(), 2);
        x.scenario.windowServer().setImage(nextNumber, filled(Qt::green));
        QSignalSpy previews(&x.m().previewState(), &KeymapPreviewState::previewChanged);
        x.finishRefresh();
        // Only the new peek's capture shows; the old one's, even of the same window, is dropped.
        QCOMPARE(previews.count(), 1);
        QCOMPARE(x.shown()->image->pixelColor(0, 0), QColor(Qt::green));
        // And its refresh goes on at the usual pace.
        x.f.scheduler.advance(KeymapModel::previewRefreshInterval);
        // After both captures finish, the new peek's next interval queues exactly one capture.
        QCOMPARE(x.m().previewRefreshQueue().pendingCount(), 1);
    }

    // Publishes a preview directly, with no hold behind it, and checks which releases clear it.
    void releaseOfAnUntrackedKeyClearsOnlyItsOwnPreview()
    {
        Hold x;
        const quint16 key = x.keyOfWindow(QStringLiteral("Mail 1"));
        KeymapHeldPreview stray;
        stray.keyCode = key;
        stray.title = QStringLiteral("Mail 1");
        x.m().previewState().setPreview(stray);
        // The release of a different key leaves the preview in place and is not taken.
        QVERIFY(!x.up(x.keyOfWindow(QStringLiteral("Mail 2"))));
        QVERIFY(x.shown());
        // Its own key's release clears the preview, yet it returns false and dismisses nothing,
        // since no press was tracked.
        QVERIFY(!x.up(key));
        QVERIFY(!x.shown());
        QCOMPARE(x.dismissals, 0);
    }

    void interruptionsDropThePeek_data()
    {
        QTest::addColumn<QString>("interruption");
        QTest::newRow("a key without an assignment") << "unbound key";
        QTest::newRow("Space changes the mode") << "mode";
        QTest::newRow("an arrow turns the page") << "page";
    }

    // Checks that a key without a binding, a mode change and a page turn each drop a peek in
    // progress.
    void interruptionsDropThePeek()
    {
        QFETCH(QString, interruption);
        Hold x;
        // Enough windows for a second page.
        const auto many = x.launchWithWindows(QStringLiteral("Mail Archive"), 50);
        x.scenario.activate(many);
        x.m().prepareForPresentation(KeyboardLegendStyle::modern, std::nullopt);
        // With 50 more windows the window list needs two pages, so moving to the next page is
        // possible.
        QCOMPARE(x.m().windowPages().size(), 2);
        const quint16 key = x.keyOfWindow(QStringLiteral("Mail Archive 2"));
        QVERIFY(key != 0);
        QVERIFY(x.down(key));
        x.f.scheduler.advance(KeymapModel::holdThreshold);
        QCOMPARE(x.hold().revealedHoldKeyCode, key);

        if (interruption == "unbound key") {
            // Uses a key code that the current page leaves unbound, as the next check confirms.
            const quint16 f1 = 122;
            QVERIFY(!x.m().windowsByKeyCode().contains(f1));
            QVERIFY(!x.down(f1));
        } else if (interruption == "mode") {
            x.m().toggleMode();
        } else {
            QVERIFY(x.m().moveWindowPage(+1));
        }
        // Every interruption clears the pending key, the revealed key and the awaited prefetch.
        QVERIFY(!x.hold().pendingHoldKeyCode && !x.hold().revealedHoldKeyCode);
        QVERIFY(!x.hold().awaitingDirectPreviewKeyCode);
        // The capture the peek waited for arrives and is dropped.
        x.finishPrefetch();
        x.f.scheduler.advance(1.0);
        QVERIFY(!x.shown());
        // After the interruption the release is not taken, so nothing is dismissed.
        QVERIFY(!x.up(key));
        QCOMPARE(x.dismissals, 0);
    }

    void refreshKeepsToThePreviewItWasStartedFor_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("another key's preview") << "key";
        QTest::newRow("another window of the key") << "window";
        QTest::newRow("the preview cleared") << "cleared";
    }

    // Checks that a refresh publishes only when the shown preview still matches the preview it was
    // started for.
    void refreshKeepsToThePreviewItWasStartedFor()
    {
        QFETCH(QString, meanwhile);
        Hold x;
        const quint16 key = x.keyOfWindow(QStringLiteral("Mail 2"));
        x.s.profile.beginKeymapShow(true);
        QVERIFY(x.down(key));
        x.finishPrefetch();
        // Lands on the first refresh; its capture stays unfinished through the later intervals.
        x.f.scheduler.advance(KeymapModel::holdThreshold + KeymapModel::previewRefreshDelay);
        QCOMPARE(x.m().previewRefreshQueue().pendingCount(), 1);
        // Fires while a capture is still under way are skipped: captures never pile up.
        x.f.scheduler.advance(3 * KeymapModel::previewRefreshInterval);
        QCOMPARE(x.m().previewRefreshQueue().pendingCount(), 1);

        // A copy of the shown preview differs in just the key or the window, or is cleared. The
        // refresh result then matches nothing shown and is dropped unpublished.
        std::optional<KeymapHeldPreview> other = *x.shown();
        if (meanwhile == "key")
            other->keyCode = x.keyOfWindow(QStringLiteral("Mail 1"));
        else if (meanwhile == "window")
            other->windowID = x.windowNumber(QStringLiteral("Mail 1"));
        else
            other.reset();
        x.m().previewState().setPreview(other);
        QSignalSpy previews(&x.m().previewState(), &KeymapPreviewState::previewChanged);
        x.finishRefresh();
        QCOMPARE(previews.count(), 0);
        QCOMPARE(x.s.endProfileSession().value(QStringLiteral("preview_publish_count")).toInt(), 0);
    }

    void screenCaptureAccessIsAskedForOnce_data()
    {
        QTest::addColumn<Binding>("binding");
        // key-down means the prefetch asks for access; peek means the reveal asks; never means no
        // capture is tried.
        QTest::addColumn<QString>("promptAt"); // "key-down", "peek" or "never"

        QTest::newRow("windows, prefetch") << Binding::window << "key-down";
        QTest::newRow("windows, window without a number") << Binding::accessibilityOnlyWindow << "peek";
        QTest::newRow("apps, prefetch") << Binding::runningApp << "key-down";
        QTest::newRow("apps, application without a window") << Binding::appWithoutWindow << "peek";
        QTest::newRow("favourites, prefetch") << Binding::runningFavorite << "key-down";
        QTest::newRow("favourites, running without a window") << Binding::favoriteWithoutWindow << "never";
        QTest::newRow("favourites, not running") << Binding::favoriteNotRunning << "never";
    }

    void screenCaptureAccessIsAskedForOnce()
    {
        QFETCH(Binding, binding);
        QFETCH(QString, promptAt);
        Hold x;
        // Screen recording is off, so the first capture attempt has to ask for access.
        x.f.desktop.permissions().setScreenRecording(false);
        const quint16 key = bind(x, binding);
        // Installed after bind, because bind can present the panel again.
        x.hideOnPrompt();
        // The bindings with a listed window; only their peeks can carry an image once access is
        // granted.
        const bool hasWindow =
            binding == Binding::window || binding == Binding::runningApp || binding == Binding::runningFavorite;

        // The first press: the panel hides for the prompt, which drops the hold.
        QVERIFY(x.down(key));
        // Only a binding with a listed window prefetches, so only that case prompts during the
        // press itself.
        QCOMPARE(x.prompts, promptAt == "key-down" ? 1 : 0);
        x.finishPrefetch();
        x.f.scheduler.advance(KeymapModel::holdThreshold);
        const bool prompted = promptAt != "never";
        QCOMPARE(x.prompts, prompted ? 1 : 0);
        QCOMPARE(x.accessRequests(), prompted ? 1 : 0);
        if (prompted) {
            // No access request had been recorded when the prompt ran, so the prompt comes first.
            QCOMPARE(x.requestsBeforePrompt, 0);
            QVERIFY(!x.shown());
            QVERIFY(!x.hold().pendingHoldKeyCode && !x.hold().revealedHoldKeyCode);
            QVERIFY(!x.hold().holdPreviewWorkItem.isValid());
            QVERIFY(!x.hold().directPreviewPrefetchIsRunning && !x.hold().awaitingDirectPreviewKeyCode);
            // The prompt's hide dropped the hold, so the release is not taken and nothing jumps.
            QVERIFY(!x.up(key));
            x.f.scheduler.advance(1.0);
            QCOMPARE(x.jumps(), QStringList());
            QCOMPARE(x.dismissals, 0);
        } else {
            QVERIFY(x.shown());
            QVERIFY(x.up(key));
        }
        QVERIFY(x.provider.didRequestScreenCaptureAccess() == prompted);

        // Later presses in this process ask no more and peek without an image.
        x.m().setPresented(true);
        for (int press = 0; press < 2; ++press) {
            QVERIFY(x.down(key));
            x.finishPrefetch();
            x.f.scheduler.advance(KeymapModel::holdThreshold);
            QVERIFY(x.shown());
            QVERIFY(!x.shown()->image);
            // Without access a peek still shows the window's identity, with no image.
            QCOMPARE(x.shown()->windowID.has_value(), hasWindow);
            // Recaptures publish nothing while access is missing.
            x.f.scheduler.advance(KeymapModel::previewRefreshDelay);
            x.finishRefresh();
            QVERIFY(!x.shown()->image);
            QVERIFY(x.up(key));
        }
        QCOMPARE(x.prompts, prompted ? 1 : 0);
        QCOMPARE(x.accessRequests(), prompted ? 1 : 0);

        // Access granted later: the next peek has its image, still without asking.
        x.f.desktop.permissions().setScreenRecording(true);
        // This press comes after access was granted, with the same binding as before.
        QVERIFY(x.down(key));
        x.finishPrefetch();
        x.f.scheduler.advance(KeymapModel::holdThreshold);
        QCOMPARE(x.shown()->image.has_value(), hasWindow);
        QCOMPARE(x.prompts, prompted ? 1 : 0);
    }

    // Checks that capture results delivered after the model is destroyed are dropped.
    void lateWorkAfterTheModelIsGoneIsDropped()
    {
        Hold x;
        QVERIFY(x.down(x.keyOfWindow(QStringLiteral("Mail 2"))));
        x.finishPrefetch();
        x.f.scheduler.advance(KeymapModel::holdThreshold + KeymapModel::previewRefreshDelay);
        // A refresh and a prefetch finish their captures; their results wait for the main thread.
        x.m().previewRefreshQueue().runAll();
        QVERIFY(x.down(x.keyOfWindow(QStringLiteral("Mail 1"))));
        // The second key's prefetch finishes too, adding a second result to deliver.
        x.m().directPreviewPrefetchQueue().runAll();
        QVERIFY(x.f.scheduler.pendingCount() >= 2);
        x.model.reset();
        // Advancing after the reset empties the scheduler, and nothing is left waiting.
        x.f.scheduler.advance(1.0);
        QCOMPARE(x.f.scheduler.pendingCount(), 0);
    }
};

// Creates the Qt application and runs every private slot of the class as a test, with its data
// rows.
QTEST_MAIN(TestKeymapHoldAndTap)
#include "tst_keymapholdandtap.moc"
