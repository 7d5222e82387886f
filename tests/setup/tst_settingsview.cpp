/*
 * Drives a SettingsView through a simulated desktop and checks it against the SettingsStore, the
 * persisted defaults, the permission monitor and the update controller. FormFixture builds the
 * pieces in a fixed order: shared localization, then a started permission monitor, then the store
 * wired to retranslate, then the update controller, then the view. Each test then acts as a user
 * would, through clicks, keys, wheel input or picker activations, or changes the store or the
 * simulated desktop directly. It then reads back which sections and rows are shown, what the
 * controls show, what was saved and where the focus and scroll position ended up. The scroll
 * helpers and rowFaults check, respectively, that controls pass the wheel on to the form and that
 * every card's rows fit the form's width.
 */
#include "common/AppLanguage.h"
#include "common/AppLocalization.h"
#include "common/SetupPermissionMonitor.h"
#include "common/UpdateController.h"
#include "input/HotKeyRecorderNSView.h"
#include "input/HotKeyRecorderView.h"
#include "input/SettingsStore.h"
#include "platform/Updater.h"
#include "setup/HotKeySettingsRow.h"
#include "setup/SettingsView.h"
#include "setup/ToggleSwitch.h"
#include "support/InputTestSupport.h"
#include "support/NoPermissionGuide.h"
#include "support/SimFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpontaneKeyEvent>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QWheelEvent>

#include <memory>

using namespace quillora;
using namespace quillora::test;
using Section = SettingsView::Section;

// QFETCH and QTest::addColumn can only carry types registered here, so each enum or struct used as
// a column needs its own declaration.
Q_DECLARE_METATYPE(quillora::SettingsView::Section)
Q_DECLARE_METATYPE(quillora::AppLanguage)
Q_DECLARE_METATYPE(quillora::HotKeyShortcut)

namespace {

/// A settings form on the simulated desktop: a Mac whose enclosure is midnight, all permissions
/// granted unless asked otherwise, a running updater, English interface.
struct FormFixture : SimFixture {
    // The default bundle map carries only a version, so the header reads "Version 1.4" unless a
    // test passes its own map. `defaults` is the SimFixture store that the localization and the
    // settings store both read and write.
    explicit FormFixture(QVariantMap bundleInfo = {{QStringLiteral("CFBundleShortVersionString"),
                                                    QStringLiteral("1.4")}})
        : localization(defaults,
                       AppLocalization::Options{QString(), QStringList{QStringLiteral("en")}, QStringLiteral("en")})
    {
        // The fixture sets the shared localization before anything that may read it is built. The
        // destructor clears it only after the view is gone.
        AppLocalization::setShared(&localization);
        // With every permission granted, the form starts with only the everyday sections;
        // setPermission takes one away.
        desktop.permissions().setAll(true);
        // On this model the automatic keyboard appearance is named "Automatic (Midnight)", which
        // pickersWriteTheirSetting expects. automaticFollowsTheMachine swaps the model.
        desktop.hardwareInfo().setModelIdentifier(QStringLiteral("MacBookAir10,1"));
        SetupPermissionMonitorOptions options;
        // With a manual probe queue and a request hook that does nothing, the monitor only moves
        // when the test's scheduler advances.
        options.probeQueueMode = WorkQueue::Mode::Manual;
        options.performRequest = [](SetupPermissionKind) {};
        monitor = std::make_unique<SetupPermissionMonitor>(platform(), scheduler, guide, options);
        // The monitor is started before the view is built, so the view sees its current state from
        // the start.
        monitor->start();
        settings = std::make_unique<SettingsStore>(defaults);
        // Store language changes reach the localization here, which is how a test's setLanguage
        // retranslates the whole view.
        settings->onLanguageChange = [this](AppLanguage language) { localization.setLanguage(language); };
        // Both the update controller and the view get this map with a feed address added.
        // checkingWithoutAnUpdaterDoesNothing builds a second controller and view from an empty
        // map instead.
        bundleInfo.insert(QString::fromLatin1(platform::Updater::feedAddressKey),
                          QStringLiteral("https://example.invalid/feed"));
        updates = std::make_unique<UpdateController>(desktop.updater(), false, bundleInfo);
        // The Get Started callback only counts its calls, for sectionsFollowThePermissions.
        view = std::make_unique<SettingsView>(
            *settings, *updates, localization, *monitor, [this] { ++getStartedCalls; },
            SettingsView::Services{platform(), scheduler, bundleInfo});
    }
    // The view is reset explicitly, before the shared localization is cleared, so it is destroyed
    // while the localization it was built with is still shared.
    ~FormFixture()
    {
        view.reset();
        AppLocalization::setShared(nullptr);
    }

    // Any kind other than screen recording and input monitoring sets accessibility.
    void setPermission(SetupPermissionKind kind, bool granted)
    {
        if (kind == SetupPermissionKind::screenRecording)
            desktop.permissions().setScreenRecording(granted);
        else if (kind == SetupPermissionKind::inputMonitoring)
            desktop.permissions().setInputMonitoring(granted);
        else
            desktop.permissions().setAccessibility(granted);
        // Advancing one poll interval lets the monitor notice the changed permission, so the view
        // has updated by the time this returns.
        scheduler.advance(SetupPermissionMonitor::pollInterval);
    }

    AppLocalization localization;
    NoPermissionGuide guide;
    std::unique_ptr<SetupPermissionMonitor> monitor;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<UpdateController> updates;
    std::unique_ptr<SettingsView> view;
    // Incremented by the view's Get Started callback.
    int getStartedCalls = 0;
};

// The sections, in order, when every permission is granted. With any permission missing,
// getStarted and finishSetup come before them.
const QList<Section> everyDaySections{Section::header,         Section::keymap,      Section::keyboardControls,
                                      Section::windowSwitcher, Section::browserTabs, Section::launchpad,
                                      Section::general,        Section::updates};

// Builds a shortcut from a key code, a modifier mask and the label shown for it.
HotKeyShortcut key(quint32 code, quint64 modifiers, const QString& label)
{
    return {code, modifiers, label};
}

/// One scroll input as the window system delivers it to the widget under the pointer: marked
/// spontaneous, so that it climbs to the parents for as long as a widget leaves it and gives focus
/// to a widget that takes focus from the wheel. It goes through notify(), as QTest's own mouse and
/// key events do: sendEvent() would clear the mark.
void scroll(QWidget* over, QPoint angle, QPoint pixels = {}, Qt::ScrollPhase phase = Qt::NoScrollPhase)
{
    // The event is aimed at the widget's centre; the global position is derived from it so both
    // agree.
    const QPointF at = QRectF(over->rect()).center();
    // Pixel delta comes before angle delta in this constructor. An angle of 120 on an axis is one
    // standard wheel notch, and inverted is false.
    QWheelEvent event(at, over->mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier, phase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(over, &event);
}

/// A notch of the wheel down, one up, a sideways notch each way, and a two-finger swipe down.
void scrollEveryWay(QWidget* over)
{
    // A negative vertical angle is a notch downwards, which raises the scroll bar's value, as
    // theWheelScrollsTheFormOverEveryKindOfControl checks.
    scroll(over, {0, -120});
    scroll(over, {0, 120});
    scroll(over, {-120, 0});
    scroll(over, {120, 0});
    // The swipe is a begin, an update and an end phase, each with pixel deltas as a trackpad sends
    // them; the end carries no delta.
    scroll(over, {0, -30}, {0, -10}, Qt::ScrollBegin);
    scroll(over, {0, -60}, {0, -20}, Qt::ScrollUpdate);
    scroll(over, {}, {}, Qt::ScrollEnd);
}

/// A change the user makes, or that comes from elsewhere, while the form is scrolled down.
enum class Change {
    recordedByClick, // click the row, a shortcut, Return
    recordedByKeyboard, // Space on the focused row, a shortcut, Return
    recordingCancelled, // click the row, a shortcut, Escape
    toggled, // Space on the focused switch
    picked, // Down on the focused picker
    slid, // Right on the focused slider
    languageChosen, // Down on the focused language picker: French to German
    languageChangedElsewhere, // French to Chinese: every text above changes
    permissionRevoked, // two sections come in above
    permissionsComplete, // those two go
    keymapTurnedOffElsewhere, // the Keymap's rows above go
};

/// Where `widget` stands in `within`'s coordinates.
QRect frameIn(const QWidget* widget, const QWidget* within)
{
    // `within` must be an ancestor of `widget`, since mapTo walks the parent chain. The rectangle
    // keeps the widget's own size.
    return QRect(widget->mapTo(within, QPoint(0, 0)), widget->size());
}

/// What is wrong with how the rows of `card` are laid out: a widget that reaches out of the
/// card's inside (its margins are no row's place), two widgets side by side that overlap, a
/// control narrower than it must be or a text cut at its end or bottom. Empty when nothing is.
QStringList rowFaults(QWidget* card)
{
    // Faults are collected as readable messages so that one failed check lists every problem in
    // the card at once.
    QStringList faults;
    // Requires the card to have a layout. Anything in the margin band counts as outside, for
    // example a card 400 wide with 16-point margins leaves x from 16 to 383.
    const QRect inside = card->rect().marginsRemoved(card->layout()->contentsMargins());
    // Names a widget by its class plus the text a reader would recognise. A button without text,
    // such as a drawn switch, uses its accessible name, and so does a picker.
    const auto name = [](const QWidget* widget) {
        QString text = QString::fromLatin1(widget->metaObject()->className());
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            text += QStringLiteral(" \"%1\"").arg(label->text());
        else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            text += QStringLiteral(" \"%1\"").arg(button->text().isEmpty() ? button->accessibleName() : button->text());
        else if (const auto* box = qobject_cast<const QComboBox*>(widget))
            text += QStringLiteral(" \"%1\"").arg(box->accessibleName());
        return text;
    };
    const auto rect = [](const QRect& r) {
        return QStringLiteral("(%1, %2) %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    // findChildren searches recursively, so nested widgets inside rows are checked as well as the
    // rows themselves.
    const QList<QWidget*> widgets = card->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        // Popups and other top-level children, and anything hidden within the card, are not part
        // of the laid-out card.
        if (widget->isWindow() || !widget->isVisibleTo(card))
            continue;
        const QRect frame = frameIn(widget, card);
        if (!inside.contains(frame))
            faults
                << QStringLiteral("%1 at %2 is not inside the card's %3").arg(name(widget), rect(frame), rect(inside));
        // Widgets that give no minimum size hint return an invalid size and are not checked for
        // width.
        const QSize least = widget->minimumSizeHint();
        if (least.isValid() && widget->width() < least.width())
            faults << QStringLiteral("%1 is %2 wide, it needs %3")
                          .arg(name(widget))
                          .arg(widget->width())
                          .arg(least.width());
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            // A wrapping label needs the height its text takes at its current width; other labels
            // need their minimum hint height. For example, a wrapping label 200 wide whose text
            // breaks into two lines fails if it was given one line's height.
            const int tall = label->wordWrap() ? label->heightForWidth(label->width()) : least.height();
            if (label->height() < tall)
                faults << QStringLiteral("%1 is %2 tall, its text needs %3")
                              .arg(name(widget))
                              .arg(label->height())
                              .arg(tall);
        }
        if (const auto* box = qobject_cast<const QComboBox*>(widget)) {
            // Its choice whole, or cut short only where the text beside it is as narrow as it
            // can be read.
            QStyleOptionComboBox option;
            // initFrom fills the option from the box's state, so the edit field rectangle matches
            // what the style would draw.
            option.initFrom(box);
            // The style draws the choice a point in from either side of its field.
            const int room =
                box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box).width()
                - 2;
            // The width the current choice needs in the box's own font.
            const int needs = box->fontMetrics().horizontalAdvance(box->currentText());
            // The labels beside the box are its parent's direct label children. A cut choice is a
            // fault only when such a label is wider than its minimum and could give up room. For
            // example, room 80 and needs 95 with a label 150 wide whose minimum is 120 is a fault;
            // the same label already at 120 is not.
            for (const QLabel* beside : box->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
                if (room < needs && beside->width() > beside->minimumSizeHint().width())
                    faults << QStringLiteral("%1 has %2 for its choice, which needs %3, and %4 has room to give")
                                  .arg(name(box))
                                  .arg(room)
                                  .arg(needs)
                                  .arg(name(beside));
        }
        // Overlap is only tested among direct visible children of one widget, whose geometries
        // share their parent's coordinates. Widgets that merely touch do not intersect.
        QList<QWidget*> children;
        for (QObject* child : widget->children())
            if (auto* shown = qobject_cast<QWidget*>(child); shown && !shown->isWindow() && shown->isVisibleTo(card))
                children << shown;
        // Every pair is compared once, so n children give n(n-1)/2 checks.
        for (qsizetype i = 0; i < children.size(); ++i)
            for (qsizetype j = i + 1; j < children.size(); ++j)
                if (children[i]->geometry().intersects(children[j]->geometry()))
                    faults << QStringLiteral("%1 and %2 overlap").arg(name(children[i]), name(children[j]));
    }
    return faults;
}

} // namespace

// Registered at global scope so Change can be a data column in aChangeLeavesTheFormWhereItWas.
Q_DECLARE_METATYPE(Change)

class TestSettingsView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One row for each permission, to show that losing any single one brings in the setup
    // sections.
    void sectionsFollowThePermissions_data()
    {
        QTest::addColumn<SetupPermissionKind>("revoked");
        QTest::newRow("screen recording") << SetupPermissionKind::screenRecording;
        QTest::newRow("input monitoring") << SetupPermissionKind::inputMonitoring;
        QTest::newRow("accessibility") << SetupPermissionKind::accessibility;
    }

    void sectionsFollowThePermissions()
    {
        QFETCH(SetupPermissionKind, revoked);
        FormFixture f;
        QCOMPARE(f.view->shownSections(), everyDaySections);

        f.setPermission(revoked, false);
        // Revoking one permission puts getStarted and finishSetup ahead of the everyday sections.
        QCOMPARE(f.view->shownSections(),
                 QList<Section>({Section::getStarted, Section::finishSetup}) + everyDaySections);
        // The Get Started button only calls the view's callback, here counted once per click.
        QTest::mouseClick(f.view->getStartedButton(), Qt::LeftButton);
        QCOMPARE(f.getStartedCalls, 1);

        f.setPermission(revoked, true);
        // Granting the permission back removes both setup sections again.
        QCOMPARE(f.view->shownSections(), everyDaySections);
    }

    // Each row pairs a switch's English label with the store property it drives, which the test
    // reads and writes by name.
    void togglesWriteTheirSettingAndSaveEverything_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("property");
        const QList<std::pair<const char*, const char*>> toggles{
            {"Enable Keymap", "keymapEnabled"},
            {"Two-finger swipe down from top edge", "enableKeymapSwipe"},
            {"Transparent keyboard frame", "transparentKeyboardFrame"},
            {"Move cursor to window center", "centerPointerOnSwitch"},
            {"Show window previews", "showKeymapWindowPreviews"},
            {"Enable Window Management", "windowManagementEnabled"},
            {"Enable Volume & Brightness", "volumeBrightnessEnabled"},
            {"Show keyboard control hints", "showKeyboardControlHints"},
            {"2-Finger Edge Swipe", "enableWindowSwitcherSwipe"},
            {"Capture Background Tabs", "browserTabBackgroundCapture"},
            {"Download Page Thumbnails", "browserTabWebPreviews"},
            {"4-Finger Pinch", "enableFourFinger"},
            {"5-Finger Pinch", "enableFiveFinger"},
            {"Start at Login", "runAtLogin"},
            {"Show Menu Bar Icon", "showMenuBarIcon"},
        };
        // The English label also serves as the row's name.
        for (const auto& [label, property] : toggles)
            QTest::newRow(label) << QString::fromUtf8(label) << QString::fromLatin1(property);
    }

    void togglesWriteTheirSettingAndSaveEverything()
    {
        QFETCH(QString, label);
        QFETCH(QString, property);
        FormFixture f;
        QAbstractButton* box = f.view->toggle(label);
        QVERIFY(qobject_cast<ToggleSwitch*>(box)); // a switch, as the form draws its toggles
        // The store is read through the Qt property system, so one test body covers every switch.
        const bool before = f.settings->property(qPrintable(property)).toBool();
        QCOMPARE(box->isChecked(), before);
        // Every persisted key is removed first, so the checks after the click show that one click
        // wrote every key and not only its own.
        for (const QString& stored : SettingsStore::persistedKeys())
            f.defaults.remove(stored);

        box->click();
        QCOMPARE(f.settings->property(qPrintable(property)).toBool(), !before);
        // boolValue returns an empty optional for a missing key, so this also checks the key was
        // written.
        QCOMPARE(f.defaults.boolValue(property), std::optional<bool>(!before));
        for (const QString& stored : SettingsStore::persistedKeys())
            QVERIFY2(f.defaults.contains(stored), qPrintable(stored));

        // And the other way: a change elsewhere shows at once.
        f.settings->setProperty(qPrintable(property), before);
        QCOMPARE(box->isChecked(), before);
    }

    void pickersWriteTheirSetting()
    {
        FormFixture f;
        QComboBox* finish = f.view->picker(QStringLiteral("Keyboard Appearance"));
        // Seven appearance choices; on the fixture's model the first is the automatic one named
        // after midnight, and the last is Glass.
        QCOMPARE(finish->count(), 7);
        QCOMPARE(finish->itemText(0), QStringLiteral("Automatic (Midnight)"));
        QCOMPARE(finish->itemText(6), QStringLiteral("Glass"));
        // Emitting activated stands in for a user's pick; setCurrentIndex would not emit it. Index
        // 4 is midnight in this list and is stored under its name.
        Q_EMIT finish->activated(4);
        QVERIFY(f.settings->keyboardFinish() == KeyboardFinish::midnight);
        QCOMPARE(f.defaults.stringValue(QStringLiteral("keyboardFinish")), QStringLiteral("midnight"));

        QComboBox* legend = f.view->picker(QStringLiteral("Legend Style"));
        QCOMPARE(legend->currentText(), QStringLiteral("Modern"));
        // Index 1 of Legend Style is classic; Modern is shown at first.
        Q_EMIT legend->activated(1);
        QVERIFY(f.settings->keyboardLegendStyle() == KeyboardLegendStyle::classic);

        QComboBox* language = f.view->picker(QStringLiteral("Language"));
        // Seventeen entries: System Default first, with German at index 5, which
        // languageChangesEveryTextAtOnce also picks.
        QCOMPARE(language->count(), 17);
        QCOMPARE(language->itemText(0), QStringLiteral("System Default"));
        QCOMPARE(language->itemText(5), QStringLiteral("German"));
        // A change made in the store moves the picker to Glass at index 6.
        f.settings->setKeyboardFinish(KeyboardFinish::glass);
        QCOMPARE(finish->currentIndex(), 6);
    }

    void automaticFollowsTheMachine()
    {
        FormFixture f;
        // refresh() re-reads the hardware, so the automatic entry names another finish. Only its
        // prefix and the fact that it differs from the midnight name are checked.
        f.desktop.hardwareInfo().setModelIdentifier(QStringLiteral("MacBookPro18,3"));
        f.view->refresh();
        QVERIFY(f.view->picker(QStringLiteral("Keyboard Appearance"))->itemText(0) != "Automatic (Midnight)");
        QVERIFY(f.view->picker(QStringLiteral("Keyboard Appearance"))->itemText(0).startsWith("Automatic ("));
    }

    void keymapOffHidesItsOptionsAndKeepsTheirValues()
    {
        FormFixture f;
        const QStringList options{"Keymap keyboard shortcut",
                                  "Two-finger swipe down from top edge",
                                  "Keyboard Appearance",
                                  "Transparent keyboard frame",
                                  "Legend Style",
                                  "Move cursor to window center",
                                  "Show window previews"};
        // Non-default values are set first, so the fact that turning the Keymap off keeps them is
        // observable.
        f.settings->setTransparentKeyboardFrame(true);
        f.settings->setKeyboardFinish(KeyboardFinish::silver);
        for (const QString& option : options)
            QVERIFY2(f.view->isRowShown(option), qPrintable(option));

        f.view->toggle(QStringLiteral("Enable Keymap"))->click();
        for (const QString& option : options)
            QVERIFY2(!f.view->isRowShown(option), qPrintable(option));
        // The master switch itself stays visible, so the Keymap can be turned back on.
        QVERIFY(f.view->isRowShown(QStringLiteral("Enable Keymap")));
        QVERIFY(f.settings->transparentKeyboardFrame());
        QVERIFY(f.settings->keyboardFinish() == KeyboardFinish::silver);
        // The hidden shortcut row is also disabled and is enabled again when the Keymap comes back
        // on.
        QVERIFY(!f.view->shortcutRow(QStringLiteral("Keymap keyboard shortcut"))->isEnabled());

        f.view->toggle(QStringLiteral("Enable Keymap"))->click();
        for (const QString& option : options)
            QVERIFY2(f.view->isRowShown(option), qPrintable(option));
        QVERIFY(f.view->shortcutRow(QStringLiteral("Keymap keyboard shortcut"))->isEnabled());
    }

    // Maps a swipe step width to the speed the slider shows. Every row fits speed = 0.23 - width
    // with width held to 0.03 through 0.2. For example, 0.095 gives 0.135, 0.01 is held to 0.03
    // and gives 0.2, and 0.35 is held to 0.2 and gives 0.03.
    void speedMapping_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("mapped");
        QTest::newRow("at the smallest width") << 0.03 << 0.2;
        QTest::newRow("below it") << 0.01 << 0.2;
        QTest::newRow("above the largest") << 0.35 << 0.03;
        QTest::newRow("the default width") << 0.095 << 0.135;
        QTest::newRow("the slider's right end") << 0.2 << 0.03;
        QTest::newRow("0.1") << 0.1 << 0.13;
    }

    void speedMapping()
    {
        QFETCH(double, x);
        QFETCH(double, mapped);
        // Floating-point results are compared within a tolerance rather than exactly.
        QVERIFY(qAbs(SettingsView::windowSwitcherSpeed(x) - mapped) < 1e-9);
    }

    void speedSlider_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("shown");
        // A stored width outside the range shows the speed at the near end: 0.02 shows the left
        // end 0.2, and 0.3 shows the right end 0.03.
        QTest::newRow("0.03 or less shows 0.2") << 0.02 << 0.2;
        QTest::newRow("above 0.2 shows 0.03") << 0.3 << 0.03;
        QTest::newRow("the default shows 0.135") << 0.095 << 0.135;
    }

    void speedSlider()
    {
        QFETCH(double, stored);
        QFETCH(double, shown);
        FormFixture f;
        f.settings->setWindowSwitcherSwipeStepWidth(stored);
        QVERIFY(qAbs(f.view->sliderSpeed() - shown) < 1e-9);
        QVERIFY(f.view->speedSlider()->isEnabled());

        // Off, the slider is disabled and still shows the stored speed.
        f.view->toggle(QStringLiteral("2-Finger Edge Swipe"))->click();
        QVERIFY(!f.view->speedSlider()->isEnabled());
        QVERIFY(qAbs(f.view->sliderSpeed() - shown) < 1e-9);
    }

    // The inverse mapping: a slider speed stores 0.23 minus itself, for example 0.1 stores 0.13.
    void movingTheSliderStoresTheWidth_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<double>("stored");
        QTest::newRow("right end") << 0.2 << 0.03;
        QTest::newRow("left end") << 0.03 << 0.2;
        QTest::newRow("0.1") << 0.1 << 0.13;
    }

    void movingTheSliderStoresTheWidth()
    {
        QFETCH(double, speed);
        QFETCH(double, stored);
        FormFixture f;
        // Setting the slider both updates the store and persists the width under
        // windowSwitcherSwipeStepWidth.
        f.view->setSliderSpeed(speed);
        QCOMPARE(f.settings->windowSwitcherSwipeStepWidth(), stored);
        QCOMPARE(f.defaults.doubleValue(QStringLiteral("windowSwitcherSwipeStepWidth")), std::optional<double>(stored));
    }

    void shortcutRules_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<HotKeyShortcut>("shortcut");
        QTest::addColumn<bool>("accepted");
        // A modifier-only shortcut has the special modifier-only key code, Control and Option, and
        // no label. The other two are a bare key labelled F5 and Space with Option.
        const auto modifierOnly = key(HotKeyShortcut::modifierOnlyKeyCode, Control | Option, {});
        const auto f5 = key(96, 0, QStringLiteral("F5"));
        const auto optionSpace = key(49, Option, QStringLiteral("Space"));
        const QString switcher = QStringLiteral("Window switcher keyboard shortcut");
        const QString tabs = QStringLiteral("Browser tab switcher keyboard shortcut");
        // The window switcher refuses both a modifier-only shortcut and a bare F5. The tab
        // switcher takes a bare F5 but not a modifier-only one, and the Keymap and Launchpad rows
        // take both.
        QTest::newRow("switcher: modifier-only") << switcher << modifierOnly << false;
        QTest::newRow("switcher: F5 alone") << switcher << f5 << false;
        QTest::newRow("switcher: Option-Space") << switcher << optionSpace << true;
        QTest::newRow("tabs: F5 alone") << tabs << f5 << true;
        QTest::newRow("tabs: modifier-only") << tabs << modifierOnly << false;
        QTest::newRow("tabs: Option-Space") << tabs << optionSpace << true;
        QTest::newRow("Keymap: modifier-only") << "Keymap keyboard shortcut" << modifierOnly << true;
        QTest::newRow("Launchpad: modifier-only") << "Launchpad keyboard shortcut" << modifierOnly << true;
        QTest::newRow("Launchpad: F5 alone") << "Launchpad keyboard shortcut" << f5 << true;
    }

    void shortcutRules()
    {
        QFETCH(QString, row);
        QFETCH(HotKeyShortcut, shortcut);
        QFETCH(bool, accepted);
        FormFixture f;
        HotKeySettingsRow* shortcutRow = f.view->shortcutRow(row);
        QVERIFY(shortcutRow);
        // Starting a recording on the row's model raises the store's recording flag, which
        // confirm() lowers again.
        shortcutRow->model().beginRecording();
        QVERIFY(f.settings->isRecordingHotkey());
        shortcutRow->model().handleRecordedShortcut(shortcut);
        // A refused shortcut leaves the displayed shortcut unchanged and shows the message asking
        // for a modifier.
        QCOMPARE(shortcutRow->model().displayedShortcut() == shortcut, accepted);
        if (!accepted)
            QCOMPARE(shortcutRow->model().validationMessage(), SettingsView::includeModifierMessage());
        // Confirming ends the recording whether or not the shortcut was accepted.
        shortcutRow->model().confirm();
        QVERIFY(!f.settings->isRecordingHotkey());
    }

    void programHeaderAndVersion_data()
    {
        // A missing version, or one that is not a string, shows as a dash.
        QTest::addColumn<QVariantMap>("bundleInfo");
        QTest::addColumn<QString>("version");
        QTest::newRow("a version") << QVariantMap{{"CFBundleShortVersionString", "2.0.1"}} << "2.0.1";
        QTest::newRow("no version") << QVariantMap{} << "—";
        QTest::newRow("a version that is not text") << QVariantMap{{"CFBundleShortVersionString", 3}} << "—";
    }

    void programHeaderAndVersion()
    {
        QFETCH(QVariantMap, bundleInfo);
        QFETCH(QString, version);
        // The fixture adds a feed address to its own copy of this map, so only the version entry
        // varies between rows.
        FormFixture f(bundleInfo);
        QCOMPARE(f.view->productLabel()->text(), QStringLiteral("Quillora"));
        QCOMPARE(f.view->versionLabel()->text(), QStringLiteral("Version ") + version);
        // The version also appears as a text of its own among the visible texts, not only inside
        // "Version ...".
        QVERIFY(f.view->visibleTexts().contains(version));
    }

    void updates()
    {
        FormFixture f;
        // isVisibleTo(form) is used because the view is never shown in this test.
        QVERIFY(f.view->checkButton()->isVisibleTo(f.view->form()));
        QVERIFY(!f.view->installButton()->isVisibleTo(f.view->form()));
        // take() drains earlier recordings, so the next take returns only what the click caused.
        f.desktop.recorder().take();
        f.view->checkButton()->click();
        QCOMPARE(f.desktop.recorder().take(), QStringList{"updater-check-user"});

        // Delivering an update swaps the Check button for the Install button.
        f.desktop.updater().deliverUpdate({QStringLiteral("2.4.1"), QStringLiteral("241")});
        QVERIFY(f.view->installButton()->isVisibleTo(f.view->form()));
        QVERIFY(!f.view->checkButton()->isVisibleTo(f.view->form()));
        QCOMPARE(f.view->installButton()->text(), QStringLiteral("Install Update and Relaunch"));
        QVERIFY(f.view->installButton()->isEnabled());
        // Once installing starts, the Install button is disabled so it cannot be pressed twice.
        f.view->installButton()->click();
        QVERIFY(f.updates->isInstalling());
        QVERIFY(!f.view->installButton()->isEnabled());
    }

    void checkingWithoutAnUpdaterDoesNothing()
    {
        FormFixture f;
        // A controller and a view built from an empty bundle map, with no Get Started callback. A
        // click on Check records nothing on the simulated updater.
        UpdateController none(f.desktop.updater(), true, {});
        SettingsView view(*f.settings, none, f.localization, *f.monitor, {},
                          SettingsView::Services{f.platform(), f.scheduler, {}});
        f.desktop.recorder().take();
        view.checkButton()->click();
        QCOMPARE(f.desktop.recorder().take(), QStringList());
    }

    void languageChangesEveryTextAtOnce()
    {
        FormFixture f;
        const QStringList english = f.view->visibleTexts();
        QVERIFY(english.contains(QStringLiteral("Start at Login")));
        QVERIFY(english.contains(QStringLiteral("⌥⌘ + I / J / K / L")));

        // Index 5 is German, and the choice is written to the store and retranslates every text in
        // one step.
        Q_EMIT f.view->picker(QStringLiteral("Language"))->activated(5); // German
        QVERIFY(f.settings->language() == AppLanguage::German);
        const QStringList german = f.view->visibleTexts();
        QVERIFY(!german.contains(QStringLiteral("Start at Login")));
        QVERIFY(german.contains(QStringLiteral("Bei der Anmeldung starten")));
        QVERIFY(german.contains(QStringLiteral("Quillora")));
        QVERIFY(german.contains(QStringLiteral("⌥⌘ + I / J / K / L")));
        QCOMPARE(f.view->layoutDirection(), Qt::LeftToRight);

        // Arabic, set from the store, turns the view and the form right to left, while the product
        // name stays untranslated.
        f.settings->setLanguage(AppLanguage::Arabic);
        QCOMPARE(f.view->layoutDirection(), Qt::RightToLeft);
        QCOMPARE(f.view->form()->layoutDirection(), Qt::RightToLeft);
        QCOMPARE(f.view->productLabel()->text(), QStringLiteral("Quillora"));
    }

    void theWheelScrollsTheFormOverEveryKindOfControl_data()
    {
        // Which of the controls below: a slider, a picker, a toggle and a shortcut row.
        QTest::addColumn<int>("control");
        // Each control is tested both with and without the keyboard focus, giving eight rows.
        QTest::addColumn<bool>("focused");
        for (const bool focused : {true, false}) {
            const char* focus = focused ? "focused" : "not focused";
            QTest::addRow("slider, %s", focus) << 0 << focused;
            QTest::addRow("picker, %s", focus) << 1 << focused;
            QTest::addRow("toggle, %s", focus) << 2 << focused;
            QTest::addRow("shortcut row, %s", focus) << 3 << focused;
        }
    }

    void theWheelScrollsTheFormOverEveryKindOfControl()
    {
        QFETCH(int, control);
        QFETCH(bool, focused);
        FormFixture f;
        QSlider* slider = f.view->speedSlider();
        QComboBox* picker = f.view->picker("Keyboard Appearance");
        QAbstractButton* toggle = f.view->toggle("Show window previews");
        HotKeySettingsRow* shortcut = f.view->shortcutRow("Window switcher keyboard shortcut");
        // The row's index picks the slider, picker, switch or shortcut row, in that order.
        QWidget* const under = QList<QWidget*>{slider, picker, toggle, shortcut}.at(control);
        // At 420 points tall the form is longer than the view, so the scroll bar has room to move.
        f.view->resize(SettingsView::formWidth, 420);
        f.view->show();
        // The window must be active before setFocus takes effect and keyboard focus can be
        // compared.
        QVERIFY(QTest::qWaitForWindowActive(f.view.get()));
        if (focused)
            under->setFocus(Qt::OtherFocusReason);
        QCOMPARE(under->hasFocus(), focused);
        // Whatever holds the focus now must still hold it after the scrolling.
        QWidget* const focus = QApplication::focusWidget();

        QScrollBar* bar = f.view->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        // Starting at the middle leaves room to scroll both up and down.
        const int middle = bar->maximum() / 2;
        // Where the same input takes the form over its background.
        bar->setValue(middle);
        scroll(f.view->form(), {0, -120});
        const int afterNotch = bar->value();
        scrollEveryWay(f.view->form());
        const int afterAll = bar->value();
        // One notch down must raise the value, so the reference is a real scroll and not a stop at
        // the top.
        QVERIFY(afterNotch > middle);

        const auto state = [&] {
            return QVariantList{slider->value(), picker->currentIndex(), toggle->isChecked(),
                                shortcut->model().isRecording()};
        };
        // The control state is taken, and every persisted key removed, before any input reaches
        // the control, so any write it causes would show.
        const QVariantList before = state();
        for (const QString& stored : SettingsStore::persistedKeys())
            f.defaults.remove(stored);

        bar->setValue(middle);
        // Equal bar values prove the control passed the wheel on to the form and consumed none of
        // it.
        scroll(under, {0, -120});
        QCOMPARE(bar->value(), afterNotch);
        scrollEveryWay(under);
        QCOMPARE(bar->value(), afterAll);

        // Nothing was written (every write saves all settings), every control shows what it
        // showed, and the focus stayed where it was (a picker holding it would take the next
        // arrow key).
        for (const QString& stored : SettingsStore::persistedKeys())
            QVERIFY2(!f.defaults.contains(stored), qPrintable(stored));
        QCOMPARE(state(), before);
        QCOMPARE(QApplication::focusWidget(), focus);
    }

    void aChangeLeavesTheFormWhereItWas_data()
    {
        QTest::addColumn<Change>("change");
        // The row looked at and the control with the keyboard focus before the change (English
        // label or shortcut row name; none: no focus in the form).
        QTest::addColumn<QString>("watched");
        QTest::addColumn<QString>("focused");
        // The Launchpad shortcut row and the 4-finger switch sit in the same part of the form, so
        // one can be watched while the other has focus.
        const QString launchpad = QStringLiteral("Launchpad keyboard shortcut");
        const QString pinch = QStringLiteral("4-Finger Pinch");
        QTest::newRow("a shortcut recorded in the Launchpad section") << Change::recordedByClick << launchpad << pinch;
        QTest::newRow("a shortcut recorded from the keyboard") << Change::recordedByKeyboard << launchpad << launchpad;
        QTest::newRow("a recording cancelled") << Change::recordingCancelled << launchpad << pinch;
        QTest::newRow("a switch") << Change::toggled << pinch << pinch;
        QTest::newRow("a picker") << Change::picked << QStringLiteral("Legend Style") << QStringLiteral("Legend Style");
        QTest::newRow("the slider") << Change::slid << QStringLiteral("Speed") << QStringLiteral("Speed");
        QTest::newRow("the language: every text changes")
            << Change::languageChosen << QStringLiteral("Language") << QStringLiteral("Language");
        QTest::newRow("the language changed elsewhere") << Change::languageChangedElsewhere << pinch << pinch;
        QTest::newRow("a permission revoked, the focus in sight") << Change::permissionRevoked << pinch << pinch;
        // An empty focused column means no widget in the form holds the focus.
        QTest::newRow("a permission revoked, no focus") << Change::permissionRevoked << pinch << QString();
        QTest::newRow("the last permission granted") << Change::permissionsComplete << pinch << pinch;
        QTest::newRow("the Keymap turned off elsewhere") << Change::keymapTurnedOffElsewhere << launchpad << pinch;
    }

    // Whatever changes, the row the user looks at stays where it is on the screen (so the form
    // keeps its scroll position where nothing above it changed), and the keyboard focus stays on
    // the control that had it: nothing scrolls the form back to its top.
    void aChangeLeavesTheFormWhereItWas()
    {
        QFETCH(Change, change);
        QFETCH(QString, watched);
        QFETCH(QString, focused);
        FormFixture f;
        // The form starts with accessibility revoked, so granting it is the change that completes
        // the permissions.
        if (change == Change::permissionsComplete)
            f.setPermission(SetupPermissionKind::accessibility, false);
        // The language starts as French, so Down on the language picker lands on German and the
        // change elsewhere goes to Chinese.
        if (change == Change::languageChosen || change == Change::languageChangedElsewhere)
            f.settings->setLanguage(AppLanguage::French);
        f.view->resize(SettingsView::formWidth, 420);
        f.view->show();
        QVERIFY(QTest::qWaitForWindowActive(f.view.get()));

        // Looks a name up first as a shortcut row, then as the speed slider, a switch and finally
        // a picker.
        const auto control = [&](const QString& name) -> QWidget* {
            if (HotKeySettingsRow* row = f.view->shortcutRow(name))
                return row;
            if (name == QStringLiteral("Speed"))
                return f.view->speedSlider();
            if (QAbstractButton* toggle = f.view->toggle(name))
                return toggle;
            return f.view->picker(name);
        };
        QWidget* const row = control(watched);
        QWidget* const focus = focused.isEmpty() ? nullptr : control(focused);
        QWidget* const viewport = f.view->viewport();
        QScrollBar* bar = f.view->verticalScrollBar();
        // Scrolled so that the row stands 100 points down the window.
        bar->setValue(row->mapTo(f.view->form(), QPoint(0, 0)).y() - 100);
        // A value above zero shows the scroll really took place and was not held at the top.
        QVERIFY(bar->value() > 0);
        if (focus)
            focus->setFocus(Qt::TabFocusReason);
        else if (QApplication::focusWidget())
            QApplication::focusWidget()->clearFocus();
        // The row's place in the viewport, which every change must leave unchanged.
        const int place = row->mapTo(viewport, QPoint(0, 0)).y();
        const int scrolled = bar->value();
        // Values are read before the change, so the cases below can check that it went in the
        // expected direction.
        const double stepWidth = f.settings->windowSwitcherSwipeStepWidth();
        const bool fourFingers = f.settings->enableFourFinger();

        HotKeySettingsRow* shortcut = qobject_cast<HotKeySettingsRow*>(row);
        const auto key = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
            // Keys go to the window and from there to whatever widget has the focus.
            QTest::keyClick(f.view->windowHandle(), key, modifiers);
        };
        const auto record = [&](bool byKeyboard) {
            if (byKeyboard)
                key(Qt::Key_Space);
            else
                QTest::mouseClick(shortcut, Qt::LeftButton, {}, shortcut->rect().center());
            f.scheduler.runPending();
            QVERIFY(shortcut->recorderView() && shortcut->recorderView()->recorder()->hasFocus());
            key(Qt::Key_Space, Qt::AltModifier | Qt::MetaModifier);
        };
        switch (change) {
        case Change::recordedByClick:
        case Change::recordedByKeyboard:
            record(change == Change::recordedByKeyboard);
            key(Qt::Key_Return);
            QCOMPARE(f.settings->launchpadShortcut(), (HotKeyShortcut{49, Option | Command, QStringLiteral("Space")}));
            break;
        case Change::recordingCancelled:
            record(false);
            key(Qt::Key_Escape);
            break;
        case Change::toggled:
            // Space flips the focused 4-finger switch.
            key(Qt::Key_Space);
            QCOMPARE(f.settings->enableFourFinger(), !fourFingers);
            break;
        case Change::picked:
            // Down on the focused Legend Style picker moves from Modern to classic.
            key(Qt::Key_Down);
            QVERIFY(f.settings->keyboardLegendStyle() == KeyboardLegendStyle::classic);
            break;
        case Change::slid:
            // Right on the slider raises the speed, which stores a smaller step width.
            key(Qt::Key_Right);
            QVERIFY(f.settings->windowSwitcherSwipeStepWidth() < stepWidth);
            break;
        case Change::languageChosen:
            key(Qt::Key_Down);
            QVERIFY(f.settings->language() == AppLanguage::German);
            QVERIFY(f.view->visibleTexts().contains(QStringLiteral("Bei der Anmeldung starten")));
            break;
        case Change::languageChangedElsewhere:
            f.settings->setLanguage(AppLanguage::ChineseSimplified);
            break;
        case Change::permissionRevoked:
            // Revoking screen recording brings the setup sections in above the watched row.
            f.setPermission(SetupPermissionKind::screenRecording, false);
            QVERIFY(f.view->isSectionShown(Section::finishSetup));
            break;
        case Change::permissionsComplete:
            f.setPermission(SetupPermissionKind::accessibility, true);
            QVERIFY(!f.view->isSectionShown(Section::finishSetup));
            break;
        case Change::keymapTurnedOffElsewhere:
            // Turning the Keymap off in the store removes its option rows, which sit above the
            // watched Launchpad row.
            f.settings->setKeymapEnabled(false);
            QVERIFY(!f.view->isRowShown(QStringLiteral("Legend Style")));
            break;
        }
        // No case leaves a recording open, whether it was confirmed, cancelled or never started.
        QVERIFY(!shortcut || !shortcut->model().isRecording());
        // Whatever was still to come has come: a layout settles over a few turns of the event
        // loop, one level of nesting a turn.
        f.scheduler.runPending();
        for (int turn = 0; turn < 12; ++turn)
            QCoreApplication::processEvents();

        // Whatever changed, the watched row is at the same height in the viewport as before.
        QCOMPARE(row->mapTo(viewport, QPoint(0, 0)).y(), place);
        // The scroll value itself must stay only when nothing above the row changed height.
        // Retranslation, setup sections coming or going and hidden Keymap rows change the content
        // above, so the bar must move to keep the row in place.
        const bool sameAbove = change != Change::languageChosen && change != Change::languageChangedElsewhere
            && change != Change::permissionRevoked && change != Change::permissionsComplete
            && change != Change::keymapTurnedOffElsewhere;
        if (sameAbove)
            QCOMPARE(bar->value(), scrolled);
        // A click on the form gives the focus to the form as a whole (a row takes it only from
        // Tab), and there it stays.
        const bool clicked = change == Change::recordedByClick || change == Change::recordingCancelled;
        QCOMPARE(QApplication::focusWidget(), clicked ? f.view.get() : focus);
    }

    void theFormKeepsItsWidthInEveryLanguage_data()
    {
        QTest::addColumn<AppLanguage>("language");
        // One row for each language the app offers.
        for (const AppLanguage language : allAppLanguages())
            QTest::newRow(qPrintable(toString(language))) << language;
    }

    // Long texts wrap, pickers give up width and values stay whole: the form never grows wider
    // than the room beside the scroll bar, so no card runs under it or is cut at either edge.
    void theFormKeepsItsWidthInEveryLanguage()
    {
        QFETCH(AppLanguage, language);
        FormFixture f;
        // Every row at once: the permission rows and an update ready to install.
        f.setPermission(SetupPermissionKind::screenRecording, false);
        f.desktop.updater().deliverUpdate({QStringLiteral("2.4.1"), QStringLiteral("241")});
        f.view->resize(SettingsView::formWidth, 420);
        f.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
        // Chosen in the open form, as the user does: laid out in English first.
        f.settings->setLanguage(language);
        for (int turn = 0; turn < 12; ++turn)
            QCoreApplication::processEvents();

        QScrollBar* bar = f.view->verticalScrollBar();
        // The scroll bar must be visible, since the width checks assume the viewport is narrowed
        // by it.
        QVERIFY(bar->isVisible());
        const int room = f.view->viewport()->width();
        // The room for the form is the view's width less the scroll bar's.
        QCOMPARE(room, SettingsView::formWidth - bar->width());
        QWidget* form = f.view->form();
        QStringList faults;
        // A form whose minimum width exceeds the room would have to run under the scroll bar.
        if (const int needs = form->minimumSizeHint().width(); needs > room)
            faults << QStringLiteral("the form needs %1 of %2").arg(needs).arg(room);
        if (form->width() != room)
            faults << QStringLiteral("the form is %1 wide in %2").arg(form->width()).arg(room);
        const QMargins margins = form->layout()->contentsMargins();
        for (const Section section : f.view->shownSections()) {
            QWidget* card = f.view->card(section);
            const QRect frame = frameIn(card, form);
            // Each card must span from the form's left margin to its right margin. QRect::right()
            // is left plus width minus one, so a room of 400 with a 16-point right margin needs
            // right() at 383.
            if (frame.left() != margins.left() || frame.right() != room - 1 - margins.right())
                faults << QStringLiteral("section %1 runs from %2 to %3")
                              .arg(int(section))
                              .arg(frame.left())
                              .arg(frame.right());
            // Any layout fault inside the card is added to the same list.
            faults << rowFaults(card);
        }
        // All faults in every card are reported together in one failure message.
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
    }

    // The view takes formWidth without being shown, and the form's minimum height is at least
    // SettingsView::minimumHeight.
    void formSize()
    {
        FormFixture f;
        QCOMPARE(f.view->width(), SettingsView::formWidth);
        QVERIFY(f.view->form()->minimumHeight() >= SettingsView::minimumHeight);
    }
};

// QTEST_MAIN creates the application and runs each private slot in turn. The moc include is needed
// because a Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestSettingsView)
#include "tst_settingsview.moc"
