/*
 * Checks the Keymap header in two ways. The pure layout and text helpers are called directly with
 * worked numbers: KeymapHeaderLayout, KeymapHeaderContent, KeymapPopover::placement, the
 * cycle-hint and mode-button layouts, and KeymapAccessibilityLink. Widget behaviour is checked
 * through HeaderFixture, which prepares a KeymapModel on the simulated desktop and shows a
 * KeymapHeaderView in a 900 by 500 window. Most widget tests change the model, the settings or the
 * language after the header is shown, then read the header's widgets straight away. So they rely
 * on the header following each change at once, without waiting on the event loop. Clicks go
 * through QTest, and the fixture counts each dismissal the header reports through its callback.
 */
#include "catalog/AppIconCache.h"
#include "common/AppLanguage.h"
#include "input/SettingsStore.h"
#include "keymap/KeymapAccessibilityLink.h"
#include "keymap/KeymapAppIcon.h"
#include "keymap/KeymapHeaderContent.h"
#include "keymap/KeymapHeaderControl.h"
#include "keymap/KeymapHeaderLayout.h"
#include "keymap/KeymapHeaderView.h"
#include "keymap/KeymapModeMenu.h"
#include "keymap/KeymapPopover.h"
#include "keymap/KeymapPopoverButton.h"

#include "support/KeymapModelFixture.h"
#include "support/ShippedInterface.h"

#include "common/Notifications.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

using namespace quillora;

using Toggle = KeymapHeaderContent::Toggle;
// These declarations let the mode, language and toggle enums serve as QTest data columns read back
// with QFETCH.
Q_DECLARE_METATYPE(KeymapMode)
Q_DECLARE_METATYPE(AppLanguage)
Q_DECLARE_METATYPE(KeymapHeaderContent::Toggle)

namespace {

/// The header in a window of the Keymap's panel, over a model on the simulated desktop, in
/// English. The window leaves room below the header for the mode menu.
struct HeaderFixture {
    /// Launches `name` with `windowCount` windows in front and prepares the model for it.
    KeymapHeaderView& make(const QString& name, int windowCount)
    {
        // The model is prepared before show() builds the header over it, so the header starts from
        // a front application with `windowCount` windows.
        x.prepareFront(name, windowCount);
        return show();
    }

    KeymapHeaderView& show()
    {
        // The popover placement rows and the narrow-panel test assume this 900 pixel width;
        // aNarrowPanelShrinksTheNextModesTitle resizes the window and then restores this size.
        window.resize(900, 500);
        // Each call builds a new header; assigning to the unique_ptr destroys any previous one.
        // The dismissal callback only counts calls, so tests can check how often the header asked
        // to be dismissed.
        header = std::make_unique<KeymapHeaderView>(
            model(), settings, icons, *x.f.platform().urlOpener, [this] { ++dismissals; }, &window);
        // Offsetting the header from the window's origin makes header-local and window coordinates
        // differ, which is why inWindow is needed to compare widgets that have different parents.
        header->move(40, 20);
        window.show();
        // QVERIFY returns from the function it sits in, and show() must return a reference, so the
        // check is wrapped in a lambda. A failure is still recorded, but the header is returned.
        [this] { QVERIFY(QTest::qWaitForWindowExposed(&window)); }();
        return *header;
    }

    KeymapModel& model() { return *x.model; }

    /// Binds the first running application to a key as a favourite.
    void addFavorite()
    {
        // Needs at least one running application and at least one free shortcut key code; the
        // first of each is used.
        const ApplicationItem app = model().appsByKeyCode().begin().value();
        model().assignFavorite(app, model().availableShortcutKeyCodes().first());
    }

    QStringList menuTitles() const
    {
        QStringList titles;
        // modeMenu() is checked for null, so before the menu exists this returns an empty list.
        if (const KeymapModeMenu* menu = header->modeMenu())
            for (const KeymapPopoverButton* button : menu->modeButtons())
                titles << button->text();
        return titles;
    }

    // Members are built in declaration order, so the interface and the model fixture exist before
    // settings and icons read from `x`. They are destroyed in reverse, so `header`, a child of
    // `window`, is deleted before the window that parents it.
    test::ShippedInterface interface;
    test::KeymapModelFixture x;
    SettingsStore settings{x.f.defaults};
    AppIconCache icons{*x.f.platform().workspace, x.f.scheduler, WorkQueue::Mode::Manual};
    QWidget window;
    std::unique_ptr<KeymapHeaderView> header;
    int dismissals = 0;
};

// Maps the widget's origin into its top-level window, so the mode button and the popover can be
// compared in one coordinate space.
QRect inWindow(const QWidget& widget)
{
    return QRect(widget.mapTo(widget.window(), QPoint(0, 0)), widget.size());
}

} // namespace

class TestKeymapHeader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Checks the layout alone, without widgets: the first size is the pill, the second the toggle,
    // and any further sizes are ignored.
    void layoutPutsTheToggleBesideThePillAsTallAsIt()
    {
        const KeymapHeaderLayout layout;
        const QSizeF pill(310, 44);
        // Empty input gives a zero size and no frames at all.
        QCOMPARE(layout.sizeThatFits({}), QSizeF(0, 0));
        QVERIFY(layout.placeSubviews(QRectF(0, 0, 100, 100), {}).isEmpty());

        // Without a toggle (apps or zen mode) the header is exactly the pill.
        QCOMPARE(layout.sizeThatFits({pill}), pill);
        // A lone pill keeps its own size at the proposed origin; the extra room in the 400 by 60
        // rectangle is left unused.
        const auto alone = layout.placeSubviews(QRectF(5, 7, 400, 60), {pill});
        QCOMPARE(alone.value(0), std::optional<QRectF>(QRectF(5, 7, 310, 44)));

        // A toggle adds the spacing and a square of the pill's height, whatever its own ideal size.
        const QList<QSizeF> two{pill, QSizeF(20, 90), QSizeF(30, 30)};
        // Worked: 310 for the pill, 8 spacing, then a 44 by 44 square gives 362 by 44, so the
        // toggle's own 20 by 90 ideal size is ignored.
        QCOMPARE(layout.sizeThatFits(two), QSizeF(310 + 8 + 44, 44));
        const auto frames = layout.placeSubviews(QRectF(5, 7, 400, 60), two);
        QCOMPARE(frames.size(), 3);
        // The toggle starts at 5 + 310 + 8 = 323, at the pill's top of 7, and is 44 by 44.
        QCOMPARE(frames[1], std::optional<QRectF>(QRectF(5 + 310 + 8, 7, 44, 44)));
        // One frame is returned per input size, but a third subview is given no frame.
        QVERIFY(!frames[2].has_value());
    }

    // Each row sets the language, the mode and a 64-bit count, and gives the detail line expected
    // for them.
    void detailCountsInTheInterfaceLanguage_data()
    {
        QTest::addColumn<KeymapMode>("mode");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one running") << KeymapMode::apps << qint64(1) << AppLanguage::EnglishUS
                                     << QStringLiteral("1 app running");
        QTest::newRow("two running") << KeymapMode::apps << qint64(2) << AppLanguage::EnglishUS
                                     << QStringLiteral("2 apps running");
        QTest::newRow("none running") << KeymapMode::apps << qint64(0) << AppLanguage::EnglishUS
                                      << QStringLiteral("0 apps running");
        QTest::newRow("one assigned") << KeymapMode::favorites << qint64(1) << AppLanguage::EnglishUS
                                      << QStringLiteral("1 app assigned");
        QTest::newRow("many assigned") << KeymapMode::favorites << qint64(12) << AppLanguage::EnglishUS
                                       << QStringLiteral("12 apps assigned");
        QTest::newRow("one window") << KeymapMode::windows << qint64(1) << AppLanguage::EnglishUS
                                    << QStringLiteral("1 window");
        QTest::newRow("three windows") << KeymapMode::windows << qint64(3) << AppLanguage::EnglishUS
                                       << QStringLiteral("3 windows");
        // Counts beyond 32 bits are not cut short.
        QTest::newRow("64-bit") << KeymapMode::windows << qint64(5000000000) << AppLanguage::EnglishUS
                                << QStringLiteral("5000000000 windows");
        // In zen mode the count of 4 is ignored and a fixed phrase is shown.
        QTest::newRow("zen") << KeymapMode::zen << qint64(4) << AppLanguage::EnglishUS
                             << QStringLiteral("No assignments");
        QTest::newRow("german") << KeymapMode::apps << qint64(2) << AppLanguage::German
                                << QStringLiteral("2 Apps aktiv");
        QTest::newRow("german zen") << KeymapMode::zen << qint64(0) << AppLanguage::German
                                    << QStringLiteral("Keine Zuweisungen");
    }

    void detailCountsInTheInterfaceLanguage()
    {
        QFETCH(KeymapMode, mode);
        QFETCH(qint64, count);
        QFETCH(AppLanguage, language);
        QFETCH(QString, expected);
        // Each row builds its own interface and sets that row's language on it before detailText
        // reads it.
        test::ShippedInterface interface;
        interface.localization().setLanguage(language);
        QCOMPARE(KeymapHeaderContent::detailText(mode, count), expected);
    }

    void pageIndicatorAndToggleFollowTheMode()
    {
        // The page index is zero-based and shown one-based; a single page, or any mode other than
        // windows, gives no indicator.
        QCOMPARE(KeymapHeaderContent::pageIndicatorText(KeymapMode::windows, 0, 1), QString());
        QCOMPARE(KeymapHeaderContent::pageIndicatorText(KeymapMode::windows, 0, 2), QStringLiteral("1 / 2"));
        QCOMPARE(KeymapHeaderContent::pageIndicatorText(KeymapMode::windows, 1, 2), QStringLiteral("2 / 2"));
        QCOMPARE(KeymapHeaderContent::pageIndicatorText(KeymapMode::apps, 0, 3), QString());

        // The arguments after the mode are the transparent keyboard frame and whether any
        // favourite is bound. Windows mode offers the preview toggle even when both are false.
        QCOMPARE(KeymapHeaderContent::toggleFor(KeymapMode::windows, false, false), Toggle::windowPreviews);
        QCOMPARE(KeymapHeaderContent::toggleFor(KeymapMode::favorites, true, true), Toggle::fullFavoriteKeyboard);
        // Without the transparent frame there is no full-keyboard toggle, whatever the bindings.
        QCOMPARE(KeymapHeaderContent::toggleFor(KeymapMode::favorites, false, true), Toggle::none);
        // The full-keyboard toggle needs favourites mode, the transparent frame and at least one
        // binding, all three together.
        QCOMPARE(KeymapHeaderContent::toggleFor(KeymapMode::favorites, true, false), Toggle::none);
        QCOMPARE(KeymapHeaderContent::toggleFor(KeymapMode::apps, true, true), Toggle::none);
        QCOMPARE(KeymapHeaderContent::toggleFor(KeymapMode::zen, true, true), Toggle::none);
    }

    void contentFollowsTheModel()
    {
        test::ShippedInterface interface;
        test::KeymapModelFixture x;
        // A front application with two windows puts the model in windows mode, as the next check
        // confirms.
        x.prepareFront(QStringLiteral("Notes"), 2);
        KeymapModel& model = *x.model;
        QVERIFY(model.mode() == KeymapMode::windows);

        KeymapHeaderContent windows = KeymapHeaderContent::of(model, false);
        QCOMPARE(windows.iconSymbol, QString()); // the application's icon
        QCOMPARE(windows.title, QStringLiteral("Notes"));
        QCOMPARE(windows.detail, QStringLiteral("2 windows"));
        QCOMPARE(windows.pageIndicator, QString());
        QCOMPARE(windows.toggle, Toggle::windowPreviews);
        // From windows mode, the cycle hint names apps as the next mode.
        QCOMPARE(windows.nextModeTitle, title(KeymapMode::apps));

        model.selectMode(KeymapMode::zen);
        // Zen uses a symbol in place of the application's icon and offers no toggle.
        const KeymapHeaderContent zen = KeymapHeaderContent::of(model, true);
        QCOMPARE(zen.iconSymbol, QStringLiteral("leaf"));
        QCOMPARE(zen.title, title(KeymapMode::zen));
        QCOMPARE(zen.detail, QStringLiteral("No assignments"));
        QCOMPARE(zen.toggle, Toggle::none);
    }
    // The rows cover each case of toggleFor, this time through the real header widgets.
    void headerIsThePillWithTheModesToggleBesideIt_data()
    {
        QTest::addColumn<KeymapMode>("mode");
        QTest::addColumn<bool>("transparentFrame");
        QTest::addColumn<bool>("favorite");
        QTest::addColumn<Toggle>("toggle");
        QTest::newRow("windows") << KeymapMode::windows << false << false << Toggle::windowPreviews;
        QTest::newRow("apps") << KeymapMode::apps << true << true << Toggle::none;
        QTest::newRow("zen") << KeymapMode::zen << true << true << Toggle::none;
        QTest::newRow("favourites, opaque frame") << KeymapMode::favorites << false << true << Toggle::none;
        QTest::newRow("favourites, nothing bound") << KeymapMode::favorites << true << false << Toggle::none;
        QTest::newRow("favourites") << KeymapMode::favorites << true << true << Toggle::fullFavoriteKeyboard;
    }

    void headerIsThePillWithTheModesToggleBesideIt()
    {
        QFETCH(KeymapMode, mode);
        QFETCH(bool, transparentFrame);
        QFETCH(bool, favorite);
        QFETCH(Toggle, toggle);
        HeaderFixture h;
        // The frame setting is made before the header is built; the favourite and the mode change
        // below come after it, so the header must follow both.
        h.settings.setTransparentKeyboardFrame(transparentFrame);
        KeymapHeaderView& header = h.make(QStringLiteral("Notes"), 2);
        if (favorite)
            h.addFavorite();
        h.model().selectMode(mode);

        const QRectF pill = header.pillRect();
        // In a left-to-right layout the pill starts at the header's origin.
        QCOMPARE(pill.topLeft(), QPointF(0, 0));
        QCOMPARE(header.windowPreviewToggle()->isVisible(), toggle == Toggle::windowPreviews);
        QCOMPARE(header.fullKeyboardToggle()->isVisible(), toggle == Toggle::fullFavoriteKeyboard);
        if (toggle == Toggle::none) {
            // Without a toggle the header is exactly the pill.
            QCOMPARE(QSizeF(header.size()), pill.size());
            return;
        }
        // The toggle is a square as tall as the pill, 8 points after it.
        const QWidget* shown =
            toggle == Toggle::windowPreviews ? header.windowPreviewToggle() : header.fullKeyboardToggle();
        // With a 362-wide pill of height 44, for example, the toggle would sit at x 370 and be 44
        // by 44, making the header 414 by 44.
        QCOMPARE(QRectF(shown->geometry()), QRectF(pill.width() + 8, 0, pill.height(), pill.height()));
        QCOMPARE(QSizeF(header.size()), QSizeF(pill.width() + 8 + pill.height(), pill.height()));
    }

    void pillPartsSitInOrderAndFollowTheMode()
    {
        HeaderFixture h;
        // Sixty windows fill two pages (the indicator reads "1 / 2" in pageArrowsTurnThePages), so
        // the page arrows are shown.
        KeymapHeaderView& header = h.make(QStringLiteral("Editor"), 60);
        // The hint's position is saved now so the test can check that it moves when the arrows go.
        const QRectF cycleHint = h.header->cycleHint()->geometry();
        QVERIFY(header.previousPageButton()->isVisible());
        QVERIFY(header.pill().pageArrows.has_value());

        // Every part sits inside the pill, in order, none over another.
        const QList<QWidget*> parts{header.modeButton(), header.previousPageButton(), header.nextPageButton(),
                                    header.cycleHint()};
        // Each part must fit inside the pill, and each must end strictly before the next begins.
        // That enforces the order mode button, previous, next, cycle hint.
        for (qsizetype i = 0; i < parts.size(); ++i) {
            QVERIFY(header.pillRect().contains(QRectF(parts[i]->geometry())));
            if (i > 0)
                QVERIFY(parts[i - 1]->geometry().right() < parts[i]->geometry().left());
        }

        // Leaving windows mode takes the arrows out and the pill shrinks at once.
        const double withPages = header.pillRect().width();
        h.model().selectMode(KeymapMode::apps);
        QVERIFY(!header.previousPageButton()->isVisible());
        QVERIFY(header.pillRect().width() < withPages);
        QVERIFY(QRectF(h.header->cycleHint()->geometry()) != cycleHint);
    }

    void pageArrowsTurnThePages()
    {
        HeaderFixture h;
        // Three windows fit on one page, so the arrows stay hidden and the indicator is empty.
        KeymapHeaderView& one = h.make(QStringLiteral("Notes"), 3);
        QVERIFY(!one.previousPageButton()->isVisible());
        QVERIFY(!one.nextPageButton()->isVisible());
        QCOMPARE(one.content().pageIndicator, QString());

        HeaderFixture many;
        KeymapHeaderView& header = many.make(QStringLiteral("Editor"), 60);
        KeymapHeaderControl* previous = header.previousPageButton();
        KeymapHeaderControl* next = header.nextPageButton();
        QCOMPARE(header.content().pageIndicator, QStringLiteral("1 / 2"));
        // On the first page the previous arrow is shown but disabled.
        QVERIFY(previous->isVisible() && !previous->isEnabled());
        QVERIFY(next->isVisible() && next->isEnabled());
        QCOMPARE(previous->toolTip(), QStringLiteral("Previous"));
        QCOMPARE(next->accessibleName(), QStringLiteral("Next"));

        // The previous arrow's geometry is saved so the test can check that the indicator's width
        // does not change when the page text changes.
        const QRect arrowsBefore = previous->geometry();
        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(many.model().windowPageIndex(), 1);
        QCOMPARE(header.content().pageIndicator, QStringLiteral("2 / 2"));
        QVERIFY(previous->isEnabled());
        QVERIFY(!next->isEnabled());
        // The indicator keeps its width from page to page.
        QCOMPARE(previous->geometry(), arrowsBefore);

        QTest::mouseClick(next, Qt::LeftButton); // disabled: nothing happens
        QCOMPARE(many.model().windowPageIndex(), 1);
        // Going back restores the first page's indicator.
        QTest::mouseClick(previous, Qt::LeftButton);
        QCOMPARE(header.content().pageIndicator, QStringLiteral("1 / 2"));
    }

    void modeButtonShowsTheModesIconTitleAndDetail_data()
    {
        QTest::addColumn<KeymapMode>("mode");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        // In windows mode the title is the application's name and no mode symbol is given.
        QTest::newRow("windows") << KeymapMode::windows << QString() << QStringLiteral("Notes")
                                 << QStringLiteral("2 windows");
        // The fixture has one running application, so apps mode reads "1 app running".
        QTest::newRow("apps") << KeymapMode::apps << QStringLiteral("app.badge.checkmark")
                              << QStringLiteral("Running Apps") << QStringLiteral("1 app running");
        // No favourite is bound in this test, so the count is zero.
        QTest::newRow("favourites") << KeymapMode::favorites << QStringLiteral("square.grid.3x3.fill")
                                    << QStringLiteral("Favorite Apps") << QStringLiteral("0 apps assigned");
        QTest::newRow("zen") << KeymapMode::zen << QStringLiteral("leaf") << QStringLiteral("Zen")
                             << QStringLiteral("No assignments");
    }

    void modeButtonShowsTheModesIconTitleAndDetail()
    {
        QFETCH(KeymapMode, mode);
        QFETCH(QString, symbol);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        HeaderFixture h;
        KeymapHeaderView& header = h.make(QStringLiteral("Notes"), 2);
        h.model().selectMode(mode);
        QCOMPARE(header.content().iconSymbol, symbol);
        QCOMPARE(header.content().title, title);
        QCOMPARE(header.content().detail, detail);
        // The application's own icon stands in for the symbol in windows mode.
        QCOMPARE(header.appIcon()->isVisible(), symbol.isEmpty());
        if (symbol.isEmpty())
            QCOMPARE(header.appIcon()->app().name, QStringLiteral("Notes"));
        QCOMPARE(header.modeButton()->toolTip(), QStringLiteral("Choose Keymap mode"));
        // The button is as wide as its longer line needs.
        const auto layout = KeymapHeaderView::modeButtonLayout(title, detail);
        QCOMPARE(QSizeF(header.modeButton()->size()), layout.size);
    }

    void accessibilityWarningOnlyWithoutTrustAndItOpensTheSettings()
    {
        // The fixture's default desktop grants accessibility trust, so no warning is shown.
        HeaderFixture trusted;
        QVERIFY(!trusted.make(QStringLiteral("Notes"), 2).accessibilityWarning()->isVisible());

        HeaderFixture h;
        // Trust is withdrawn and a new model is made and prepared by hand. show() is used instead
        // of make(), so prepareFront does not run over this model.
        h.x.f.desktop.permissions().setAccessibility(false);
        h.x.makeModel().prepareForPresentation(KeyboardLegendStyle::modern, std::nullopt);
        KeymapHeaderView& header = h.show();
        KeymapHeaderControl* warning = header.accessibilityWarning();
        QVERIFY(warning->isVisible());
        QVERIFY(header.pillRect().contains(QRectF(warning->geometry())));
        QCOMPARE(warning->text(), QStringLiteral("Accessibility permission required"));
        QCOMPARE(warning->toolTip(), QStringLiteral("Open System Settings → Privacy & Security → Accessibility"));

        // The observation is kept in a named variable so it keeps counting requests to the end of
        // the test.
        int requests = 0;
        const auto observation = h.x.f.notifications.observe(Notifications::openPermissionSetupRequested(), nullptr,
                                                             [&requests](const Notification&) { ++requests; });
        QTest::mouseClick(warning, Qt::LeftButton);
        QCOMPARE(requests, 1);
        // One click posts one permission-setup request, opens the settings address once and
        // dismisses the header once.
        QCOMPARE(h.x.f.desktop.recorder().actionsWithPrefix(QStringLiteral("open-url")),
                 QStringList{QStringLiteral(
                     "open-url x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility")});
        QCOMPARE(h.dismissals, 1);

        // Trust given meanwhile: the request read it again and the warning goes.
        h.x.f.desktop.permissions().setAccessibility(true);
        // Clicking again reads the permission afresh; now that trust is given, the warning hides.
        QTest::mouseClick(warning, Qt::LeftButton);
        QVERIFY(!warning->isVisible());
    }

    void cycleHintSwitchesToTheNextMode()
    {
        HeaderFixture h;
        KeymapHeaderView& header = h.make(QStringLiteral("Notes"), 2);
        // The hint shows the key that cycles the mode, and its tooltip names both the action and
        // the key.
        QCOMPARE(header.cycleHint()->text(), QStringLiteral("Space"));
        QCOMPARE(header.cycleHint()->toolTip(), QStringLiteral("Cycle mode (Space)"));
        QCOMPARE(header.content().nextModeTitle, QStringLiteral("Running Apps"));
        QTest::mouseClick(header.cycleHint(), Qt::LeftButton);
        // The modes are compared through toString, so a mismatch prints readable mode names.
        QCOMPARE(toString(h.model().mode()), toString(KeymapMode::apps));
        QCOMPARE(header.content().nextModeTitle, QStringLiteral("Favorite Apps"));
    }

    void popoverOpensBelowItsAnchorInsideTheWindow_data()
    {
        QTest::addColumn<QRectF>("anchor");
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<double>("arrowX");
        // The frame's height is the 200 by 100 content plus the arrow's height; the content's
        // width is kept.
        const double arrow = KeymapPopover::ArrowHeight;
        // A 200 by 100 content in a 900 by 500 window.
        QTest::newRow("centred") << QRectF(300, 20, 100, 40) << QRectF(250, 60, 200, 100 + arrow) << 100.0;
        // The anchor's middle at 30 would put the frame at -70, so it is held 8 from the left
        // edge; the arrow sits at 30 - 8 = 22.
        QTest::newRow("held off the left side") << QRectF(0, 20, 60, 40) << QRectF(8, 60, 200, 100 + arrow) << 22.0;
        // Worked: 870 - 100 = 770 would overrun the window, so x is held at 900 - 8 - 200 = 692,
        // and the arrow at 870 - 692 = 178.
        QTest::newRow("held off the right side")
            << QRectF(840, 20, 60, 40) << QRectF(692, 60, 200, 100 + arrow) << 178.0;
        // The arrow stays clear of the rounded corner (radius 10, half the arrow 9).
        QTest::newRow("arrow clear of the corner")
            << QRectF(880, 20, 20, 40) << QRectF(692, 60, 200, 100 + arrow) << 181.0;
    }

    void popoverOpensBelowItsAnchorInsideTheWindow()
    {
        QFETCH(QRectF, anchor);
        QFETCH(QRectF, frame);
        QFETCH(double, arrowX);
        const KeymapPopover::Placement placement = KeymapPopover::placement(anchor, QSizeF(200, 100), QSizeF(900, 500));
        QCOMPARE(placement.frame, frame);
        // The arrow points at the anchor's middle unless that would put it on a rounded corner.
        QCOMPARE(placement.arrowX, arrowX);
    }

    void modeMenuListsTheOfferedModesAndChoosingClosesIt()
    {
        HeaderFixture h;
        // One window: windows mode is not offered.
        KeymapHeaderView& header = h.make(QStringLiteral("Notes"), 1);
        // The spy records each change of the menu's presented state, with the new value as the
        // signal's first argument.
        QSignalSpy presented(&header, &KeymapHeaderView::modeMenuPresentedChanged);
        QTest::mouseClick(header.modeButton(), Qt::LeftButton);
        QVERIFY(header.isModeMenuPresented());
        QCOMPARE(presented.value(0).value(0).toBool(), true);
        // With one window, windows mode is not offered, so only three rows remain.
        QCOMPARE(h.menuTitles(),
                 (QStringList{QStringLiteral("Running Apps"), QStringLiteral("Favorite Apps"), QStringLiteral("Zen")}));
        const KeymapModeMenu::Layout& layout = header.modeMenu()->currentLayout();
        for (const KeymapPopoverButton* row : header.modeMenu()->modeButtons())
            QCOMPARE(row->currentLabel().weight, QFont::Medium); // menu rows are medium
        // Only the first row is checked, matching the current mode.
        QVERIFY(layout.rows[0].checkmark.has_value());
        QVERIFY(!layout.rows[1].checkmark && !layout.rows[2].checkmark);
        // No window is hidden, so there is neither a divider nor a hidden-windows entry.
        QVERIFY(!layout.divider && !header.modeMenu()->hiddenWindowsButton());
        QVERIFY(layout.size.width() >= KeymapModeMenu::MinimumWidth);

        // The menu opens below the button, its arrow at the button's middle.
        const QRect button = inWindow(*header.modeButton());
        const QRect popover = inWindow(*header.modeMenuPopover());
        // QRect::bottom() is top + height - 1, so "+ 1" means the popover starts on the row just
        // below the button.
        QCOMPARE(popover.top(), button.bottom() + 1);
        // Centres of integer rectangles can differ by one pixel of rounding, so a difference of
        // one is allowed.
        QVERIFY(std::abs(popover.center().x() - button.center().x()) <= 1);

        // The current mode closes the menu and changes nothing.
        QSignalSpy modeChanges(&h.model(), &KeymapModel::modeChanged);
        // Choosing the current mode closes the menu without emitting modeChanged.
        QTest::mouseClick(header.modeMenu()->modeButtons()[0], Qt::LeftButton);
        QVERIFY(!header.isModeMenuPresented());
        QVERIFY(modeChanges.isEmpty());

        QTest::mouseClick(header.modeButton(), Qt::LeftButton);
        // The menu is opened again, and the third row, Zen, switches the mode and closes it.
        QTest::mouseClick(header.modeMenu()->modeButtons()[2], Qt::LeftButton);
        QCOMPARE(toString(h.model().mode()), toString(KeymapMode::zen));
        QVERIFY(!header.isModeMenuPresented());
        QCOMPARE(presented.last().value(0).toBool(), false);
    }

    void modeMenuClosesOnASecondClickAndOnAClickOutside()
    {
        HeaderFixture h;
        // A second button in the header's own window, used to tell a click that only closes the
        // menu from one that is delivered.
        auto* elsewhere = new QPushButton(QStringLiteral("Elsewhere"), &h.window);
        elsewhere->setGeometry(700, 400, 120, 40);
        KeymapHeaderView& header = h.make(QStringLiteral("Notes"), 2);
        QSignalSpy elsewhereClicks(elsewhere, &QPushButton::clicked);

        QTest::mouseClick(header.modeButton(), Qt::LeftButton);
        QVERIFY(header.isModeMenuPresented());
        // A second click on the mode button closes the menu instead of reopening it.
        QTest::mouseClick(header.modeButton(), Qt::LeftButton);
        QVERIFY(!header.isModeMenuPresented());

        // A click outside only closes the menu: it reaches nothing else.
        QTest::mouseClick(header.modeButton(), Qt::LeftButton);
        QTest::mouseClick(elsewhere, Qt::LeftButton);
        QVERIFY(!header.isModeMenuPresented());
        QVERIFY(elsewhereClicks.isEmpty());
        // Once the menu is closed, the same button gets its click as usual.
        QTest::mouseClick(elsewhere, Qt::LeftButton);
        QCOMPARE(elsewhereClicks.size(), 1);

        // In another window the click closes the menu and still does its work there.
        QWidget other;
        auto* there = new QPushButton(QStringLiteral("There"), &other);
        there->resize(120, 40);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QSignalSpy thereClicks(there, &QPushButton::clicked);
        QTest::mouseClick(header.modeButton(), Qt::LeftButton);
        QTest::mouseClick(there, Qt::LeftButton);
        QVERIFY(!header.isModeMenuPresented());
        QCOMPARE(thereClicks.size(), 1);

        // The menu goes with the header.
        QTest::mouseClick(header.modeButton(), Qt::LeftButton);
        // Hiding the header also dismisses its menu.
        header.hide();
        QVERIFY(!header.isModeMenuPresented());
    }

    void hiddenWindowsEntryRestoresThemInAnyMode_data()
    {
        QTest::addColumn<KeymapMode>("mode");
        QTest::newRow("windows") << KeymapMode::windows;
        QTest::newRow("apps") << KeymapMode::apps;
        QTest::newRow("zen") << KeymapMode::zen;
    }

    void hiddenWindowsEntryRestoresThemInAnyMode()
    {
        QFETCH(KeymapMode, mode);
        HeaderFixture h;
        KeymapHeaderView& header = h.make(QStringLiteral("Notes"), 3);
        // Hiding one of the front application's windows makes the menu offer the hidden-windows
        // entry, whatever the mode is.
        h.model().hideFromKeymap(h.model().discoveredWindows().first());
        h.model().selectMode(mode);
        QTest::mouseClick(header.modeButton(), Qt::LeftButton);
        KeymapPopoverButton* show = header.modeMenu()->hiddenWindowsButton();
        QVERIFY(show);
        QVERIFY(header.modeMenu()->currentLayout().divider.has_value());
        QCOMPARE(show->text(), QStringLiteral("Show Hidden Windows"));
        QCOMPARE(show->symbol(), QStringLiteral("eye"));
        QCOMPARE(show->currentLabel().weight, QFont::Medium);

        QTest::mouseClick(show, Qt::LeftButton);
        QVERIFY(!header.isModeMenuPresented());
        // Restoring closes the menu and brings back all three windows, and the header stops
        // offering the entry.
        QVERIFY(!h.model().hasHiddenWindowsForActiveApplication());
        QCOMPARE(h.model().windowCount(), 3);
        QCOMPARE(header.content().offersHiddenWindows, false);
    }

    void openMenuFollowsTheModel()
    {
        HeaderFixture h;
        KeymapHeaderView& header = h.make(QStringLiteral("Notes"), 3);
        QTest::mouseClick(header.modeButton(), Qt::LeftButton);
        // The menu is open before any window is hidden, so it starts without the entry.
        QVERIFY(!header.modeMenu()->hiddenWindowsButton());
        h.model().hideFromKeymap(h.model().discoveredWindows().first());
        // The open menu gains the entry as soon as the model changes, without being reopened.
        QVERIFY(header.modeMenu()->hiddenWindowsButton());
        h.model().toggleMode();
        // With three windows, windows mode heads the list, so toggling to apps moves the check to
        // the second row while the menu stays open.
        QVERIFY(header.modeMenu()->currentLayout().rows[1].checkmark.has_value());
        QVERIFY(header.isModeMenuPresented());
    }

    void previewToggleFlipsTheSetting()
    {
        HeaderFixture h;
        KeymapHeaderView& header = h.make(QStringLiteral("Notes"), 2);
        KeymapHeaderControl* toggle = header.windowPreviewToggle();
        QCOMPARE(toggle->toolTip(), QStringLiteral("Show window previews"));
        QCOMPARE(toggle->accessibleName(), QStringLiteral("Show window previews"));
        // While previews are on, the eye is drawn at 0.92 opacity.
        QCOMPARE(header.toggleSymbol(), QStringLiteral("eye"));
        QCOMPARE(header.toggleSymbolOpacity(), 0.92);
        QCOMPARE(toggle->cursor().shape(), Qt::PointingHandCursor);

        // Only the circle takes clicks, not the corners of its square.
        QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(1, 1));
        QVERIFY(h.settings.showKeymapWindowPreviews());

        // QTest clicks the widget's centre by default, inside the circle, so this click turns
        // previews off.
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(!h.settings.showKeymapWindowPreviews());
        QCOMPARE(header.toggleSymbol(), QStringLiteral("eye.slash"));
        // When previews are off, the crossed-out eye is drawn dimmer, at 0.55 opacity.
        QCOMPARE(header.toggleSymbolOpacity(), 0.55);
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(h.settings.showKeymapWindowPreviews());
        QCOMPARE(header.toggleSymbol(), QStringLiteral("eye"));
    }

    void fullKeyboardToggleFlipsTheModelsFlag()
    {
        HeaderFixture h;
        // The transparent frame, a bound favourite and favourites mode are all needed before this
        // toggle is offered.
        h.settings.setTransparentKeyboardFrame(true);
        KeymapHeaderView& header = h.make(QStringLiteral("Notes"), 2);
        h.addFavorite();
        h.model().selectMode(KeymapMode::favorites);
        KeymapHeaderControl* toggle = header.fullKeyboardToggle();
        QVERIFY(toggle->isVisible());
        QCOMPARE(toggle->toolTip(), QStringLiteral("Show full keyboard"));
        QCOMPARE(header.toggleSymbol(), QStringLiteral("keyboard"));

        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(h.model().showsFullFavoriteKeyboard());
        // After the click, the tooltip and accessible name describe the action that would undo it.
        QCOMPARE(toggle->toolTip(), QStringLiteral("Show assigned keys"));
        QCOMPARE(toggle->accessibleName(), QStringLiteral("Show assigned keys"));
        QCOMPARE(header.toggleSymbol(), QStringLiteral("keyboard.chevron.compact.down"));
        QCOMPARE(header.toggleSymbolOpacity(), 0.92);
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(!h.model().showsFullFavoriteKeyboard());
    }

    void headerDrawsThePillTheWarningAndTheToggle()
    {
        HeaderFixture h;
        h.x.f.desktop.permissions().setAccessibility(false);
        h.x.makeModel().prepareForPresentation(KeyboardLegendStyle::modern, std::nullopt);
        KeymapHeaderView& header = h.show();
        // The image starts black, so any pixel the header does not paint stays black.
        QImage image(header.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        // DrawChildren paints the warning and the other child widgets into the same image.
        header.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);

        // Orange text on the warning's capsule, never over a white or grey ground.
        const QRect warning = header.accessibilityWarning()->geometry();
        bool orange = false;
        for (int x = warning.left(); x <= warning.right() && !orange; ++x) {
            const QColor c = image.pixelColor(x, warning.center().y());
            // Scans the warning's middle row for a pixel with red above 150, red more than twice
            // blue and green above blue.
            orange = c.red() > 150 && c.red() > 2 * c.blue() && c.green() > c.blue();
        }
        QVERIFY(orange);
        // The capsule leaves the corners of its rectangle to the backdrop; its middle is lighter.
        QCOMPARE(image.pixelColor(0, 0), QColor(Qt::black));
        // Near the pill's top, at its horizontal middle, the paint is lighter than the black
        // backdrop.
        QVERIFY(image.pixelColor(header.pillRect().center().toPoint().x(), 2).lightness() > 0);
    }

    void headerFollowsTheInterfaceLanguage()
    {
        HeaderFixture h;
        KeymapHeaderView& header = h.make(QStringLiteral("Notes"), 2);
        const int englishWidth = header.width();
        // The language is changed after the header is shown; the header relabels itself, and the
        // checks below see the German text at once.
        h.interface.localization().setLanguage(AppLanguage::German);
        QCOMPARE(header.cycleHint()->text(), QStringLiteral("Leertaste"));
        QCOMPARE(header.modeButton()->toolTip(), QStringLiteral("Keymap-Modus wählen"));
        QCOMPARE(header.windowPreviewToggle()->accessibleName(), QStringLiteral("Fenstervorschauen zeigen"));
        QCOMPARE(header.content().detail, QStringLiteral("2 Fenster"));
        // title() follows the interface language itself, so comparing against it avoids spelling
        // out the German mode name.
        QCOMPARE(header.content().nextModeTitle, title(KeymapMode::apps));
        // The German labels change the header's natural width.
        QVERIFY(header.width() != englishWidth);
    }

    void rightToLeftMirrorsTheHeader()
    {
        HeaderFixture h;
        KeymapHeaderView& header = h.make(QStringLiteral("Notes"), 2);
        const QRect toggle = header.windowPreviewToggle()->geometry();
        const QRect mode = header.modeButton()->geometry();
        header.setLayoutDirection(Qt::RightToLeft);
        // QRect::right() is inclusive, so a mirrored left edge is width - 1 - the old right edge.
        QCOMPARE(header.windowPreviewToggle()->geometry().left(), header.width() - 1 - toggle.right());
        QCOMPARE(header.modeButton()->geometry().left(), header.width() - 1 - mode.right());
        // pillRect is a QRectF, whose right() is x + width, so it can equal the header's width
        // exactly.
        QCOMPARE(header.pillRect().right(), double(header.width()));
    }

    // In a right-to-left layout the pages run the other way: the previous page's arrow, now on
    // the right, points right, drawn as the next page's arrow is in a left-to-right one.
    void rightToLeftTurnsThePageArrowsRound()
    {
        HeaderFixture h;
        KeymapHeaderView& header = h.make(QStringLiteral("Editor"), 120); // three pages at least
        // Renders a control by itself onto black, so two controls can be compared pixel for pixel.
        const auto drawn = [](const QWidget* control) {
            QImage image(control->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            const_cast<QWidget*>(control)->render(&image);
            return image;
        };
        h.model().moveWindowPage(1); // a middle page: both arrows enabled
        QVERIFY(header.previousPageButton()->isEnabled() && header.nextPageButton()->isEnabled());
        const QImage previous = drawn(header.previousPageButton());
        const QImage next = drawn(header.nextPageButton());
        // In a left-to-right layout the two arrows are drawn differently.
        QVERIFY(previous != next);

        // After mirroring, the previous arrow sits to the right of the next one, and each is drawn
        // as the other one was.
        header.setLayoutDirection(Qt::RightToLeft);
        QVERIFY(header.previousPageButton()->geometry().left() > header.nextPageButton()->geometry().left());
        QCOMPARE(drawn(header.previousPageButton()), next);
        QCOMPARE(drawn(header.nextPageButton()), previous);
    }

    // Where the panel leaves the header too little room, the next mode's title shrinks, to 85 %
    // of its size at most, before it is cut.
    void nextModeTitleShrinksWhenShortOfRoom_data()
    {
        QTest::addColumn<double>("room"); // as a share of the title's natural width
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("cut");
        QTest::newRow("room enough") << 1.2 << 1.0 << false;
        QTest::newRow("a little short") << 0.9 << 0.9 << false;
        QTest::newRow("at the smallest size") << 0.85 << 0.85 << false;
        QTest::newRow("shorter still: cut") << 0.6 << 0.85 << true;
    }

    void nextModeTitleShrinksWhenShortOfRoom()
    {
        QFETCH(double, room);
        QFETCH(double, scale);
        QFETCH(bool, cut);
        const QString title = QStringLiteral("Favorite Apps and Windows");
        // Without a width limit the layout is natural: the title's scale is 1.
        const KeymapHeaderView::CycleHintLayout natural = KeymapHeaderView::cycleHintLayout("Space", title);
        QCOMPARE(natural.titleScale, 1.0);
        const double width = natural.title.width();
        const KeymapHeaderView::CycleHintLayout l =
            KeymapHeaderView::cycleHintLayout("Space", title, std::floor(room * width));
        QVERIFY(std::abs(l.titleScale - scale) < 0.01);
        // The title never exceeds the room it was given, except that it may be as wide as the
        // keycap when the room is narrower than that.
        QVERIFY(l.title.width() <= std::max(std::floor(room * width), l.keycap.width()));
        QCOMPARE(l.titleText != title, cut);
        // The title's height follows the same scale as its width.
        QVERIFY(std::abs(l.title.height() - natural.title.height() * l.titleScale) < 0.01);
    }

    void aNarrowPanelShrinksTheNextModesTitle()
    {
        HeaderFixture h;
        KeymapHeaderView& header = h.make(QStringLiteral("Notes"), 2);
        const int natural = header.width();
        const int hint = header.cycleHint()->width();
        // The header keeps a SideMargin on each side, so this leaves room 4 pixels short of the
        // header's natural width.
        h.window.resize(natural + 2 * int(KeymapHeaderView::SideMargin) - 4, h.window.height());
        QVERIFY(header.width() < natural);
        QVERIFY(header.width() >= natural - 4);
        // The other parts keep their size; the cycle hint absorbs the whole shortfall.
        QCOMPARE(header.cycleHint()->width(), hint - (natural - header.width()));
        h.window.resize(900, h.window.height()); // room again: the full size
        // With room again, the header returns to its natural width.
        QCOMPARE(header.width(), natural);
    }

    void accessibilityWarningAsksOpensTheSettingsAndHides_data()
    {
        QTest::addColumn<bool>("firstAddressRefused");
        QTest::addColumn<QStringList>("opened");
        const QString older =
            QStringLiteral("open-url x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");
        const QString newer = QStringLiteral(
            "open-url x-apple.systempreferences:com.apple.Settings.PrivacySecurity.extension?Privacy_Accessibility");
        // If the first settings address opens, only it is tried; if it is refused, the second
        // address is opened after it.
        QTest::newRow("first address opens") << false << QStringList{older};
        QTest::newRow("first address refused") << true << QStringList{older, newer};
    }

    void accessibilityWarningAsksOpensTheSettingsAndHides()
    {
        QFETCH(bool, firstAddressRefused);
        QFETCH(QStringList, opened);
        // No header is built: the warning's content flag and the link's activation are tested
        // straight against the model.
        test::KeymapModelFixture x;
        x.f.desktop.permissions().setAccessibility(false);
        KeymapModel& model = x.makeModel();
        QVERIFY(KeymapHeaderContent::of(model, false).showsAccessibilityWarning);
        int requests = 0;
        const auto observation = x.f.notifications.observe(Notifications::openPermissionSetupRequested(), nullptr,
                                                           [&requests](const Notification&) { ++requests; });
        // Refusing this prefix makes the opener reject the first address, so activate falls back
        // to the second one.
        if (firstAddressRefused)
            x.f.desktop.urlOpener().setRefusedPrefixes(
                {QStringLiteral("x-apple.systempreferences:com.apple.preference.security")});
        int dismissals = 0;
        // activate posts the permission-setup request, opens the settings and calls the dismissal
        // callback once.
        KeymapAccessibilityLink::activate(model, *x.f.platform().urlOpener, [&dismissals] { ++dismissals; });
        QCOMPARE(requests, 1);
        QCOMPARE(x.f.desktop.recorder().actionsWithPrefix(QStringLiteral("open-url")), opened);
        QCOMPARE(dismissals, 1);
    }
};

QTEST_MAIN(TestKeymapHeader)
#include "tst_keymapheader.moc"
