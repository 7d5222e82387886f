/*
 * Tests the onboarding tour window: its six pages and step dots, how Return, Back, the secondary
 * button and permission grants move the tour, the clip each feature page plays, accessibility,
 * localization and layout. Each test builds a Tour over a simulated desktop, which wires a
 * localization, a settings store, a permission monitor and a window controller, then shows the
 * window. Actions go through act, which ends with one tick of the simulated scheduler so that
 * queued work runs before the checks. The simulated desktop keeps the video players, permissions
 * and recorded actions, and the tests read these back.
 */
#include "common/AppLocalization.h"
#include "common/OnboardingProgress.h"
#include "common/SetupCopy.h"
#include "common/SetupPermissionMonitor.h"
#include "common/SymbolImages.h"
#include "input/KeyEventCodes.h"
#include "input/SettingsStore.h"
#include "setup/OnboardingShortcutRow.h"
#include "setup/OnboardingStepDots.h"
#include "setup/OnboardingVideoView.h"
#include "setup/OnboardingView.h"
#include "setup/OnboardingWindowController.h"
#include "setup/SetupStyle.h"
#include "support/NoPermissionGuide.h"
#include "support/SimFixture.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace quillora;

namespace {

/// A resource bundle holding the three clips (the simulated player only needs them to exist), or
/// none of them.
struct ClipBundle {
    // Writes three small files named after the clips into a temporary directory; only their names
    // and existence matter to the tests.
    explicit ClipBundle(bool withClips)
    {
        if (!withClips)
            return;
        for (const QString& name : {QStringLiteral("OnboardingKeymap"), QStringLiteral("OnboardingWindowSwitcher"),
                                    QStringLiteral("OnboardingLauncher")}) {
            QFile clip(QDir(dir.path()).filePath(name + QStringLiteral(".mp4")));
            clip.open(QIODevice::WriteOnly);
            clip.write("clip");
        }
    }
    // Removed along with the bundle; Tour uses its path as the resource bundle when packaged texts
    // are not asked for.
    QTemporaryDir dir;
};

/// The tour window on a simulated desktop without Screen Recording, its texts from a bundle with or
/// without the clips.
struct Tour {
    /// `packagedTexts`: the program's own bundle (its string tables, none of the clips).
    explicit Tour(bool withClips = true, bool packagedTexts = false)
        : clips(withClips)
    {
        // The bundle is either the program's packaged one, which has string tables but no clips,
        // or the temporary directory, which has the clips; that is why clip tests and
        // translated-text tests use different Tours.
        AppLocalization::Options localizationOptions;
        localizationOptions.resourceBundle =
            packagedTexts ? AppLocalization::packagedResourceBundle() : clips.dir.path();
        localization = std::make_unique<AppLocalization>(sim.defaults, localizationOptions);
        localization->setLanguage(AppLanguage::EnglishUS);
        // Registered as shared for the view and localized() to read. The destructor unsets it
        // before the unique_ptr frees the object.
        AppLocalization::setShared(localization.get());
        settings = std::make_unique<SettingsStore>(sim.defaults);
        // Screen Recording is not granted yet, the usual state on a first start.
        sim.desktop.permissions().setScreenRecording(false);
        SetupPermissionMonitorOptions options;
        // Probes run only when driven, and requests do nothing, so permission state changes only
        // through grant and refresh.
        options.probeQueueMode = WorkQueue::Mode::Manual;
        options.performRequest = [](SetupPermissionKind) {};
        monitor = std::make_unique<SetupPermissionMonitor>(sim.platform(), sim.scheduler, guide, options);
        // The close callback counts closes, and endings checks that the count is exactly 1.
        controller = std::make_unique<OnboardingWindowController>(*settings, *monitor, *sim.platform().application,
                                                                  sim.scheduler, sim.scheduler, [this] { ++closes; });
        controller->show();
    }
    ~Tour() { AppLocalization::setShared(nullptr); }

    OnboardingView& view() const { return controller->view(); }
    OnboardingProgress& progress() const { return controller->progress(); }
    QString page() const { return toString(view().step()); }
    // One tick of the simulated scheduler, so that work queued by an action gets its turn.
    void settle() { sim.scheduler.advance(1); }

    // Sets all three permissions and then refreshes the monitor, because the view sees no change
    // until the monitor takes a new snapshot.
    void grant(bool screenRecording, bool inputMonitoring, bool accessibility)
    {
        sim.desktop.permissions().setScreenRecording(screenRecording);
        sim.desktop.permissions().setInputMonitoring(inputMonitoring);
        sim.desktop.permissions().setAccessibility(accessibility);
        monitor->refresh();
    }

    void act(const QString& action)
    {
        // Unknown actions fail the test instead of being skipped.
        if (action == QLatin1String("return"))
            QTest::keyClick(&view(), Qt::Key_Return);
        else if (action == QLatin1String("back"))
            view().backButton()->click();
        else if (action == QLatin1String("secondary"))
            view().secondaryButton()->click();
        else if (action == QLatin1String("grant"))
            grant(true, true, true);
        else
            QFAIL(qPrintable(QStringLiteral("unknown action ") + action));
        settle();
    }

    sim::SimVideoPlayback& videos() { return sim.desktop.videoPlayback(); }

    test::SimFixture sim;
    ClipBundle clips;
    std::unique_ptr<AppLocalization> localization;
    NoPermissionGuide guide;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<SetupPermissionMonitor> monitor;
    // Members are declared in dependency order, so destruction removes the controller first,
    // before the monitor, settings and localization it was built on.
    std::unique_ptr<OnboardingWindowController> controller;
    int closes = 0;
};

/// The elements under `root` that assistive technology is offered but that have nothing to say
/// (no name, value or children): decoration that should not be there. The clip's player is a
/// matter of its own and left out.
QStringList silentElements(QWidget* root)
{
    QStringList silent;
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* element) {
        // Returning here skips the whole subtree, so nothing inside an invisible element or inside
        // the video view is checked.
        if (element->state().invisible || qobject_cast<OnboardingVideoView*>(element->object()))
            return;
        const int children = element->childCount();
        // Only leaves count: an element with children is treated as a container even when it has
        // no text.
        if (children == 0 && element->text(QAccessible::Name).trimmed().isEmpty()
            && element->text(QAccessible::Value).trimmed().isEmpty())
            silent << QString::fromLatin1(element->object()->metaObject()->className());
        for (int i = 0; i < children; ++i)
            if (QAccessibleInterface* child = element->child(i))
                walk(child);
    };
    walk(QAccessible::queryAccessibleInterface(root));
    return silent;
}

// Control plus Command with no key, which the keymap row shows as "⌃ ⌘".
HotKeyShortcut controlCommand()
{
    HotKeyShortcut shortcut;
    shortcut.modifierRawValue = ModifierFlag::control | ModifierFlag::command;
    return shortcut;
}

} // namespace

class TestOnboardingView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void welcomePageStartsTheTour()
    {
        Tour tour;
        QCOMPARE(tour.page(), QStringLiteral("welcome"));
        QVERIFY(!tour.view().backButton()->isVisible());
        QVERIFY(!tour.view().backButton()->isEnabled());
        QCOMPARE(tour.view().stepDots()->accessibleName(), QStringLiteral("Step 1 of 6"));
        QCOMPARE(tour.view().titleLabel()->text(), QStringLiteral("Welcome to Quillora"));
        QCOMPARE(tour.view().primaryButton()->text(), rawValue(SetupCopy::getStarted));
        QCOMPARE(tour.view().secondaryButton()->text(), QStringLiteral("Skip tour"));
        // Welcome has no blank, since its secondary button is shown.
        QCOMPARE(tour.view().blankHeight(), 0);
        const QList<OnboardingShortcutRow*> rows = tour.view().shortcutRows();
        QCOMPARE(rows.size(), 3);
        // Welcome lists three shortcut rows, the third with a grid symbol.
        QCOMPARE(rows.at(2)->symbolName(), QStringLiteral("square.grid.3x3"));
    }

    void pageFlow_data()
    {
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("dots");

        // The steps in order are welcome, keymap, windows, launcher, permissions and ready, and
        // the dots name each step by its position out of six.
        QTest::newRow("Return on welcome") << QStringList{"return"} << "keymap"
                                           << "Step 2 of 6";
        // Skip tour jumps from welcome straight to permissions, and Back from there goes to
        // launcher, not to welcome.
        QTest::newRow("skip tour") << QStringList{"secondary"} << "permissions"
                                   << "Step 5 of 6";
        QTest::newRow("back from the skipped-to page") << QStringList{"secondary", "back"} << "launcher"
                                                       << "Step 4 of 6";
        QTest::newRow("through the feature pages")
            << QStringList{"return", "return", "return", "return"} << "permissions"
            << "Step 5 of 6";
        // With a permission missing, Return on the permissions page keeps the tour there.
        QTest::newRow("Return held while a permission is missing")
            << QStringList{"secondary", "return", "return"} << "permissions"
            << "Step 5 of 6";
        QTest::newRow("granted leads to ready") << QStringList{"secondary", "grant", "return"} << "ready"
                                                << "Step 6 of 6";
        // On welcome Back is hidden and disabled, so clicking it leaves the page as it is.
        QTest::newRow("back on welcome does nothing") << QStringList{"back"} << "welcome"
                                                      << "Step 1 of 6";
    }

    void pageFlow()
    {
        QFETCH(QStringList, actions);
        QFETCH(QString, page);
        QFETCH(QString, dots);

        Tour tour;
        for (const QString& action : actions)
            tour.act(action);
        QCOMPARE(tour.page(), page);
        QCOMPARE(toString(tour.progress().step()), page);
        // The current step's name is also stored in the defaults under the resume key.
        QCOMPARE(tour.sim.defaults.value(OnboardingProgress::resumeStepKey()), QVariant(page));
        QCOMPARE(tour.view().stepDots()->accessibleName(), dots);
        QVERIFY(tour.view().backButton()->isVisible() == (page != QLatin1String("welcome")));
    }

    void continueNeedsAllThreePermissions_data()
    {
        QTest::addColumn<bool>("screenRecording");
        QTest::addColumn<bool>("inputMonitoring");
        QTest::addColumn<bool>("accessibility");

        QTest::newRow("screen recording missing") << false << true << true;
        QTest::newRow("input monitoring missing") << true << false << true;
        QTest::newRow("accessibility missing") << true << true << false;
        QTest::newRow("all granted") << true << true << true;
    }

    void continueNeedsAllThreePermissions()
    {
        QFETCH(bool, screenRecording);
        QFETCH(bool, inputMonitoring);
        QFETCH(bool, accessibility);
        const bool all = screenRecording && inputMonitoring && accessibility;

        Tour tour;
        tour.act(QStringLiteral("secondary"));
        tour.grant(screenRecording, inputMonitoring, accessibility);
        // Continue is enabled only with all three granted; advance is still called to show that it
        // does nothing otherwise.
        QCOMPARE(tour.view().primaryButton()->isEnabled(), all);
        QCOMPARE(tour.view().permissionRows().size(), 3);
        // The permissions page hides the shared detail label's container and shows its own
        // permissions detail text instead.
        QVERIFY(tour.view().detailLabel()->parentWidget()->isHidden());
        QCOMPARE(tour.view().permissionsDetailLabel()->text(), rawValue(SetupCopy::permissionsDetail));
        tour.view().advance();
        tour.settle();
        QCOMPARE(tour.page(), all ? QStringLiteral("ready") : QStringLiteral("permissions"));
    }

    void endings_data()
    {
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QString>("ending");

        // Set up later on permissions, or Return on ready, ends the tour.
        QTest::newRow("set up later") << QStringList{"secondary"} << "secondary";
        QTest::newRow("done") << QStringList{"grant", "secondary", "return"} << "return";
    }

    void endings()
    {
        QFETCH(QStringList, actions);
        QFETCH(QString, ending);

        Tour tour;
        for (const QString& action : actions)
            tour.act(action);
        tour.act(ending);
        // Ending clears the in-progress state and the resume key, hides the window and calls the
        // close callback once.
        QVERIFY(!tour.progress().isInProgress());
        QVERIFY(!tour.sim.defaults.value(OnboardingProgress::resumeStepKey()).isValid());
        QVERIFY(!tour.controller->window().isVisible());
        QCOMPARE(tour.closes, 1);

        // Showing the window again after the end starts over at welcome.
        tour.controller->show();
        QCOMPARE(tour.page(), QStringLiteral("welcome"));
    }

    void readyReturnsToPermissionsWhenOneIsWithdrawn()
    {
        Tour tour;
        tour.grant(true, true, true);
        tour.act(QStringLiteral("secondary"));
        tour.act(QStringLiteral("return"));
        QCOMPARE(tour.page(), QStringLiteral("ready"));
        QVERIFY(tour.view().startAtLoginSwitch());
        // The ready page adds a start-at-login switch and shows two shortcut rows instead of
        // three.
        QCOMPARE(tour.view().shortcutRows().size(), 2);

        tour.sim.desktop.permissions().setAccessibility(false);
        QCOMPARE(tour.page(), QStringLiteral("ready")); // nothing before the next snapshot
        // After the monitor's refresh and one tick, the tour falls back to permissions and counts
        // as in progress again.
        tour.monitor->refresh();
        tour.settle();
        QCOMPARE(tour.page(), QStringLiteral("permissions"));
        QVERIFY(tour.progress().isInProgress());
    }

    void shortcutRowsFollowTheSettings()
    {
        Tour tour;
        OnboardingShortcutRow* keymap = tour.view().shortcutRows().at(0);
        // The keymap row follows settings changes with no refresh: without a shortcut it shows Set
        // Up, and with one it shows spaced keycaps named by the shortcut's accessibility
        // description.
        QVERIFY(keymap->keysLabel()->isVisibleTo(keymap));

        tour.settings->setKeymapShortcut(std::nullopt);
        QVERIFY(!keymap->keysLabel()->isVisibleTo(keymap));
        QVERIFY(keymap->setUpLabel()->isVisibleTo(keymap));
        QCOMPARE(keymap->setUpLabel()->text(), QStringLiteral("Set Up"));

        tour.settings->setKeymapShortcut(controlCommand());
        QVERIFY(keymap->keysLabel()->isVisibleTo(keymap));
        QVERIFY(!keymap->setUpLabel()->isVisibleTo(keymap));
        QCOMPARE(keymap->keysLabel()->text(), QStringLiteral("⌃ ⌘"));
        QCOMPARE(keymap->keysLabel()->accessibleName(), controlCommand().accessibilityDescription());
        QVERIFY(keymap->keysLabel()->accessibleName().contains(QStringLiteral("Control")));
        QVERIFY(keymap->keysLabel()->accessibleName().contains(QStringLiteral("Command")));
    }

    void videoPagePlaysOneMutedLoopingClip()
    {
        Tour tour;
        // Welcome plays no clip; each feature page keeps exactly one player, and that player is
        // muted, looping and playing.
        QCOMPARE(tour.videos().players().size(), 0);
        tour.act(QStringLiteral("return"));
        QCOMPARE(tour.videos().players().size(), 1);
        sim::SimVideoPlayer* player = tour.videos().currentPlayer();
        // Clip paths end in the clip name plus .mp4, as ClipBundle writes them.
        QVERIFY(player->clip().endsWith(QStringLiteral("/OnboardingKeymap.mp4")));
        QVERIFY(player->isMuted());
        QVERIFY(player->loopsForever());
        QVERIFY(player->isPlaying());

        // Only the current page's clip exists.
        tour.act(QStringLiteral("return"));
        QCOMPARE(tour.videos().players().size(), 1);
        QVERIFY(tour.videos().currentPlayer()->clip().endsWith(QStringLiteral("/OnboardingWindowSwitcher.mp4")));
        tour.act(QStringLiteral("return"));
        QCOMPARE(tour.page(), QStringLiteral("launcher"));
        QCOMPARE(tour.videos().players().size(), 1);
    }

    void returningToALauncherPageStartsItsClipOver()
    {
        Tour tour;
        for (int i = 0; i < 3; ++i)
            tour.act(QStringLiteral("return"));
        sim::SimVideoPlayer* first = tour.videos().currentPlayer();
        // The serial and a seek away from 0 let a new player be told apart from the old one
        // resuming.
        const int firstSerial = first->serial();
        first->setPosition(2.5);
        tour.act(QStringLiteral("return"));
        QCOMPARE(tour.page(), QStringLiteral("permissions"));
        // Leaving for permissions drops the player; coming back makes a new one with a higher
        // serial that starts again at 0.
        QVERIFY(tour.videos().players().isEmpty());
        tour.act(QStringLiteral("back"));
        QCOMPARE(tour.page(), QStringLiteral("launcher"));
        sim::SimVideoPlayer* again = tour.videos().currentPlayer();
        QVERIFY(again->serial() > firstSerial);
        QCOMPARE(again->position(), 0.0);
        QVERIFY(again->isPlaying());
    }

    void pageTitlesAreAnnouncedAsHeadings()
    {
        Tour tour;
        for (const OnboardingStep step : allOnboardingSteps()) {
            // move jumps straight to a step without going through the actions that act sends.
            tour.progress().move(step);
            QAccessibleInterface* title = QAccessible::queryAccessibleInterface(tour.view().titleLabel());
            QVERIFY(title);
            // Every step's title is exposed with the Heading role and its localized title as the
            // name.
            QCOMPARE(title->role(), QAccessible::Heading);
            QCOMPARE(title->text(QAccessible::Name), localized(OnboardingView::title(step)));
        }
    }

    void clipPlaysOnlyWhileOnScreen()
    {
        Tour tour;
        tour.act(QStringLiteral("return"));
        sim::SimVideoPlayer* player = tour.videos().currentPlayer();
        QVERIFY(player->isPlaying());
        // The serial and the seek to 2.5 let the player shown after reopening be told apart from
        // the closed one.
        const int firstSerial = player->serial();
        player->setPosition(2.5);
        // Closed, the window keeps no player; shown again, its clip starts over.
        tour.controller->close();
        QVERIFY(tour.videos().players().isEmpty());
        tour.controller->show();
        player = tour.videos().currentPlayer();
        QVERIFY(player->serial() > firstSerial);
        QCOMPARE(player->position(), 0.0);
        QVERIFY(player->isPlaying());

        // A page the tour moves to behind the closed window waits for the window to show.
        tour.controller->close();
        // The page changes while the window is closed, so no player may exist until show.
        tour.progress().move(OnboardingStep::windows);
        QVERIFY(tour.videos().players().isEmpty());
        tour.controller->show();
        QCOMPARE(tour.videos().players().size(), 1);
        player = tour.videos().currentPlayer();
        QVERIFY(player->clip().endsWith(QStringLiteral("/OnboardingWindowSwitcher.mp4")));
        QVERIFY(player->isPlaying());
    }

    void reducedMotion()
    {
        Tour tour;
        tour.sim.desktop.workspace().setReduceMotion(true);
        // With reduced motion the change completes within the call and the clip is paused;
        // toggling the setting then starts and stops the clip while the page stays shown.
        tour.view().advance();
        QVERIFY(!tour.view().isChangingPage()); // changed at once, without a turn of the scheduler
        QCOMPARE(tour.page(), QStringLiteral("keymap"));
        QCOMPARE(tour.view().stepDots()->progress(), 1.0);
        QVERIFY(!tour.videos().currentPlayer()->isPlaying());

        tour.sim.desktop.workspace().setReduceMotion(false);
        QVERIFY(tour.videos().currentPlayer()->isPlaying());
        tour.sim.desktop.workspace().setReduceMotion(true);
        QVERIFY(!tour.videos().currentPlayer()->isPlaying());

        // With motion allowed, a page change runs its 0.18 s and then settles.
        tour.sim.desktop.workspace().setReduceMotion(false);
        tour.view().advance();
        QVERIFY(tour.view().isChangingPage());
        QVERIFY(tour.view().stepDots()->progress() < 1.0);
        // Half the duration leaves the change running; a further full duration is past its end.
        tour.sim.scheduler.advance(OnboardingView::pageChangeDuration / 2);
        QVERIFY(tour.view().isChangingPage());
        tour.sim.scheduler.advance(OnboardingView::pageChangeDuration);
        QVERIFY(!tour.view().isChangingPage());
        QCOMPARE(tour.view().stepDots()->progress(), 1.0);
    }

    void missingClipLeavesAnEmptyFrame()
    {
        Tour tour(false);
        tour.act(QStringLiteral("return"));
        QCOMPARE(tour.page(), QStringLiteral("keymap"));
        QVERIFY(!tour.view().videoView()->hasClip());
        // Without clip files the player gets an empty path and nothing is recorded under
        // video-open.
        QVERIFY(tour.videos().currentPlayer()->clip().isEmpty());
        QVERIFY(tour.sim.desktop.recorder().actionsWithPrefix(QStringLiteral("video-open")).isEmpty());
    }

    void theThreeClipsShipWithTheProgram()
    {
        // Reads the clips that ship with the program, not any Tour's bundle; steps with no video
        // resource are skipped.
        AppLocalization::setShared(nullptr); // the compiled-in bundle
        for (const OnboardingStep step : allOnboardingSteps()) {
            const std::optional<QString> clip = OnboardingView::videoResource(step);
            if (!clip)
                continue;
            QFile file(OnboardingVideoView::clipPath(*clip));
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
            // An ISO media file: its first box is the file type.
            QCOMPARE(file.read(8).mid(4), QByteArray("ftyp"));
            // Its first frame beside it, for a machine that cannot play it.
            QCOMPARE(QImage(OnboardingVideoView::stillPath(*clip)).size(), OnboardingVideoView::frameSize);
        }
    }

    void launcherPageControls_data()
    {
        QTest::addColumn<bool>("tourFinished");
        QTest::newRow("tour in progress") << false;
        QTest::newRow("tour finished") << true;
    }

    void launcherPageControls()
    {
        QFETCH(bool, tourFinished);

        Tour tour;
        for (int i = 0; i < 3; ++i)
            tour.act(QStringLiteral("return"));
        // finish ends the tour while the launcher page stays shown, so the two rows check that the
        // controls work either way.
        if (tourFinished)
            tour.progress().finish();
        // The five-finger setting starts off, and clicking the switch turns it on in the settings
        // store.
        QVERIFY(!tour.settings->enableFiveFinger());
        tour.view().fiveFingerSwitch()->click();
        QVERIFY(tour.settings->enableFiveFinger());
        QCOMPARE(tour.view().fiveFingerSwitch()->text(), rawValue(SetupCopy::fiveFingerPinch));

        // The switch follows the setting changed elsewhere.
        tour.settings->setEnableFourFinger(!tour.settings->enableFourFinger());
        QCOMPARE(tour.view().fourFingerSwitch()->isChecked(), tour.settings->enableFourFinger());

        // take empties the recorder first, so only the action from this click is compared.
        tour.sim.desktop.recorder().take();
        tour.view().trackpadSettingsButton()->click();
        QCOMPARE(
            tour.sim.desktop.recorder().actionsWithPrefix(QStringLiteral("open-url ")),
            QStringList{QStringLiteral("open-url x-apple.systempreferences:com.apple.Trackpad-Settings.extension")});
    }

    void languageChangeReRendersEverything()
    {
        // Uses the packaged texts, so there is a translation to differ from the raw copy.
        Tour tour(false, true);
        tour.act(QStringLiteral("secondary"));
        QCOMPARE(tour.view().layoutDirection(), Qt::LeftToRight);
        tour.localization->setLanguage(AppLanguage::Arabic);
        // After the switch to Arabic and one tick, the direction flips and every checked text is
        // read again from the new language.
        tour.settle();

        QCOMPARE(tour.view().layoutDirection(), Qt::RightToLeft);
        QCOMPARE(tour.view().titleLabel()->text(), localized(SetupCopy::permissionsTitle));
        QVERIFY(tour.view().titleLabel()->text() != rawValue(SetupCopy::permissionsTitle));
        QCOMPARE(tour.view().secondaryButton()->text(), localized(SetupCopy::setUpLater));
        QCOMPARE(tour.view().stepDots()->accessibleName(),
                 formatted(SetupCopy::stepOfTotal, {qlonglong(5), qlonglong(6)}));
        QCOMPARE(tour.controller->window().windowTitle(), localized(SetupCopy::welcomeTitle));
        QVERIFY(tour.controller->window().windowTitle() != rawValue(SetupCopy::welcomeTitle));
    }

    void decorationIsHiddenFromAssistiveTechnology_data()
    {
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<bool>("blank");
        // Pages where decoration appears; blank tells whether a spacer takes the secondary
        // button's place.
        QTest::newRow("the Keymap page's blank") << QStringList{"return"} << true;
        QTest::newRow("the ready page's check mark and blank") << QStringList{"secondary", "grant", "return"} << true;
        QTest::newRow("the permission page's secondary button") << QStringList{"secondary"} << false;
    }

    void decorationIsHiddenFromAssistiveTechnology()
    {
        QFETCH(QStringList, actions);
        QFETCH(bool, blank);
        Tour tour;
        for (const QString& action : actions)
            tour.act(action);
        // Any element found with nothing to say fails the test, listing the class names.
        const QStringList silent = silentElements(&tour.view());
        QVERIFY2(silent.isEmpty(), qPrintable(silent.join(u' ')));
        // The blank keeps a line of text's room in the secondary button's place.
        QCOMPARE(tour.view().blankHeight(), blank ? tour.view().fontMetrics().height() : 0);
        QCOMPARE(tour.view().secondaryButton()->isVisible(), !blank);
    }

    void readyPageDrawsItsCheckMarkLight()
    {
        Tour tour;
        for (const QString& action : QStringList{"secondary", "grant", "return"})
            tour.act(action);
        QCOMPARE(tour.page(), QStringLiteral("ready"));
        // Waits for exposure so that grab paints real pixels.
        QVERIFY(QTest::qWaitForWindowExposed(&tour.controller->window()));
        const std::optional<QRectF> mark = tour.view().checkmarkRect();
        QVERIFY(mark);
        QCOMPARE(mark->size(), QSizeF(OnboardingView::checkmarkSize, OnboardingView::checkmarkSize));
        // Centred horizontally to within one pixel.
        QVERIFY(qAbs(mark->center().x() - tour.view().width() / 2.0) <= 1);

        // The light drawing, pixel for pixel: its check, cut out of the disk, is thinner than the
        // regular weight's.
        const QColor green = SetupStyle::green(tour.view().palette());
        const QColor background = tour.view().palette().color(QPalette::Window);
        const QPoint origin(qRound(mark->left()), qRound(mark->top()));
        const QImage drawn =
            tour.view().grab(QRect(origin, mark->size().toSize())).toImage().convertToFormat(QImage::Format_ARGB32);
        // Paints the symbol at the given weight over the window colour, then sums the per-channel
        // RGB differences from the grabbed image; alpha is not compared.
        const auto differenceFrom = [&](SymbolImages::Weight weight) {
            QImage expected(drawn.size(), QImage::Format_ARGB32);
            expected.fill(background);
            QPainter p(&expected);
            p.drawImage(0, 0,
                        SymbolImages::image(QStringLiteral("checkmark.circle.fill"), OnboardingView::checkmarkSize,
                                            weight, green, 1));
            p.end();
            qint64 difference = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x) {
                    const QColor a = drawn.pixelColor(x, y);
                    const QColor b = expected.pixelColor(x, y);
                    difference +=
                        std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
                }
            return difference;
        };
        const qint64 light = differenceFrom(SymbolImages::Weight::Light);
        const qint64 regular = differenceFrom(SymbolImages::Weight::Regular);
        // The light weight must be at least four times closer than the regular one, which
        // tolerates small rendering drift but not the wrong weight.
        QVERIFY2(light * 4 < regular,
                 qPrintable(QStringLiteral("%1 from light, %2 from regular").arg(light).arg(regular)));
    }

    void detailIsLaidOutAtItsWidthBeforeThePageShows_data()
    {
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QString>("page");
        QTest::newRow("Keymap, from welcome") << QStringList{"return"} << "keymap";
        QTest::newRow("the window switcher") << QStringList{"return", "return"} << "windows";
        QTest::newRow("launcher, back from the permission page") << QStringList{"secondary", "back"} << "launcher";
        QTest::newRow("ready, after the page without a detail")
            << QStringList{"secondary", "grant", "return"} << "ready";
    }

    void detailIsLaidOutAtItsWidthBeforeThePageShows()
    {
        QFETCH(QStringList, actions);
        QFETCH(QString, page);
        Tour tour(true, true);
        QVERIFY(QTest::qWaitForWindowExposed(&tour.controller->window()));
        // No turn of the event loop between the change and the check: what the page shows (and
        // what its fade-in pictures) is what the layout holds at once.
        for (const QString& action : actions)
            tour.act(action);
        QCOMPARE(tour.page(), page);
        QLabel* detail = tour.view().detailLabel();
        QVERIFY(detail->isVisible());
        QVERIFY(detail->width() <= OnboardingView::detailMaxWidth);
        // The detail fills the maximum width to within a pixel, and its height equals
        // heightForWidth at that width.
        QVERIFY(detail->width() >= OnboardingView::detailMaxWidth - 1); // the long texts take all of it
        QCOMPARE(detail->height(), detail->heightForWidth(detail->width()));
        const QRect before = detail->geometry();
        // Processing events afterwards must not move or resize it, so the layout was already final
        // when the page changed.
        QCoreApplication::processEvents();
        QCOMPARE(detail->geometry(), before);
    }

    void stepDotsGeometry_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<double>("progress");
        QTest::addColumn<QList<qreal>>("widths");

        // A current dot is 20 wide and the others 6; during a change the width moves between the
        // two, giving 13 each at 0.5. Every row sums to 50: 20 + 5·6, or 13 + 13 + 4·6.
        QTest::newRow("settled on the first") << 0 << 0 << 1.0 << QList<qreal>{20, 6, 6, 6, 6, 6};
        QTest::newRow("start of a change") << 0 << 1 << 0.0 << QList<qreal>{20, 6, 6, 6, 6, 6};
        QTest::newRow("half way") << 0 << 1 << 0.5 << QList<qreal>{13, 13, 6, 6, 6, 6};
        QTest::newRow("settled on the last") << 4 << 5 << 1.0 << QList<qreal>{6, 6, 6, 6, 6, 20};
    }

    void stepDotsGeometry()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(double, progress);
        QFETCH(QList<qreal>, widths);

        // Arguments are the dot count, the step being left, the step being reached and the
        // progress between them.
        const QList<QRectF> rects = OnboardingStepDots::dotRects(6, from, to, progress);
        QList<qreal> actual;
        for (int i = 0; i < rects.size(); ++i) {
            actual.append(rects[i].width());
            // Each dot is 6 high and 7 from the previous one, so the dots span 50 + 5·7 = 85 from
            // the first left edge to the last right edge, and that last edge must equal
            // totalWidth(6).
            QCOMPARE(rects[i].height(), 6.0);
            if (i > 0)
                QCOMPARE(rects[i].left() - rects[i - 1].right(), 7.0);
        }
        QCOMPARE(actual, widths);
        QCOMPARE(rects.last().right(), OnboardingStepDots::totalWidth(6));
    }
};

// Creates the application object for these widget tests; the moc include supplies the Q_OBJECT
// code for the class defined in this .cpp.
QTEST_MAIN(TestOnboardingView)
#include "tst_onboardingview.moc"
