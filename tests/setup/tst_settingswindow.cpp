/*
 * Qt Test cases for the settings window controller and for the diagram thumbnails and their
 * enlarged preview panels. WindowFixture sets up a controller over a placeholder form, with the
 * shared localization installed for the controller's whole life. DiagramFixture puts one thumbnail
 * in a shown, active window on the simulated desktop. Each test drives the code with key presses,
 * mouse clicks or direct calls. When the code under test defers work to a ManualScheduler, the
 * test runs that pending work before it checks the result.
 */
#include "base/ManualScheduler.h"
#include "base/UserDefaults.h"
#include "common/AppLocalization.h"
#include "input/SettingsStore.h"
#include "platform/sim/SimDisplays.h"
#include "setup/DiagramPreviewController.h"
#include "setup/DiagramPreviewPanel.h"
#include "setup/FocusRing.h"
#include "setup/HotKeySettingsRow.h"
#include "setup/SettingsDiagramThumbnail.h"
#include "setup/SettingsWindowController.h"
#include "setup/ToggleSwitch.h"
#include "support/SimFixture.h"
#include "support/TranslatedInterface.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>

using namespace quillora;
using namespace quillora::test;

namespace {

/// The settings window on the packaged string tables, English at first.
struct WindowFixture {
    // The localization is built from `defaults`, so `defaults` must be declared before it: members
    // are initialised in declaration order, not in the order of this initialiser list.
    WindowFixture()
        : localization(defaults,
                       AppLocalization::Options{QString(), QStringList{QStringLiteral("en")}, QStringLiteral("en")})
    {
        // The shared localization is installed before the controller is made and cleared only
        // after the controller is destroyed, so the controller exists only while the shared slot
        // is set.
        AppLocalization::setShared(&localization);
        // The close callback only counts its calls, so tests can check that closing reports
        // exactly once and that a key a recorder takes reports nothing.
        controller = std::make_unique<SettingsWindowController>(
            new QLabel(QStringLiteral("form")), [this] { ++closes; }, scheduler);
    }
    ~WindowFixture()
    {
        // The reset has to come first. The destructor body runs before any member is destroyed, so
        // without it `setShared(nullptr)` would run while the controller still exists.
        controller.reset();
        AppLocalization::setShared(nullptr);
    }

    UserDefaults defaults;
    AppLocalization localization;
    ManualScheduler scheduler;
    std::unique_ptr<SettingsWindowController> controller;
    // Counts calls of the close callback given to the controller.
    int closes = 0;
};

// Asks for activation both on the widget and on its native window, then processes events so the
// activation lands before the caller goes on.
void activate(QWidget& window)
{
    window.activateWindow();
    window.windowHandle()->requestActivate();
    QCoreApplication::processEvents();
}

/// A settings-like key window on the simulated desktop and one diagram thumbnail in it.
struct DiagramFixture : SimFixture {
    // Defaults to "keymap", one of the packaged diagram names, so the thumbnail has an image
    // unless a test passes another name.
    explicit DiagramFixture(const QString& name = QStringLiteral("keymap"))
    {
        auto* layout = new QVBoxLayout(&window);
        thumbnail = new SettingsDiagramThumbnail(name, QStringLiteral("Keymap"), desktop.displays(), &window);
        layout->addWidget(thumbnail);
        window.resize(480, 300);
        window.show();
        activate(window);
    }

    // Clicks the thumbnail and flushes events, then returns the preview's panel. The result is
    // null when no panel opened, for example when no screen is present.
    DiagramPreviewPanel* open()
    {
        thumbnail->click();
        QCoreApplication::processEvents();
        return thumbnail->preview().panel();
    }

    QWidget window;
    SettingsDiagramThumbnail* thumbnail = nullptr;
};

} // namespace

class TestSettingsWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void windowShapeAndTitle()
    {
        WindowFixture f;
        TitledWindow& window = f.controller->window();
        // The form's 480 by 660 under the window's own title bar: no frame of the window system,
        // which a desktop without a window manager would not draw (and one with would double).
        const QSize size(480, 660 + WindowTitleBar::height);
        // With the form at 480 by 660, the window is 480 wide and 660 plus the title bar's height
        // tall.
        QCOMPARE(window.size(), size);
        // The form sits directly below the title bar, starting at y = the title bar's height.
        QCOMPARE(f.controller->rootView().geometry(), QRect(0, WindowTitleBar::height, 480, 660));
        QCOMPARE(window.titleBar().geometry(), QRect(0, 0, 480, WindowTitleBar::height));
        QCOMPARE(window.titleBar().background(), WindowTitleBar::Background::opaque);
        // Without a resize control the window keeps its size: the form scrolls within it.
        QCOMPARE(window.minimumSize(), size);
        QCOMPARE(window.maximumSize(), size);
        const Qt::WindowFlags flags = window.windowFlags();
        QVERIFY(flags & Qt::FramelessWindowHint);
        QVERIFY(flags & Qt::WindowTitleHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QCOMPARE(window.windowTitle(), QStringLiteral("Settings"));
        QCOMPARE(window.titleBar().title(), QStringLiteral("Settings"));
        QVERIFY(!window.isVisible()); // made hidden; shown by its owner
    }

    // Each row is one way of closing the window; both must hide it and report exactly one close.
    void closesByItsButtonAndCommandW_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("the title bar's close button") << "button";
        QTest::newRow("Command-W") << "command-w";
    }

    void closesByItsButtonAndCommandW()
    {
        QFETCH(QString, how);
        WindowFixture f;
        TitledWindow& window = f.controller->window();
        f.controller->showWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QAbstractButton* close = window.titleBar().closeButton();
        QCOMPARE(close->accessibleName(), QStringLiteral("Close"));
        // Button slot 0 of the title bar must fall inside the close button's geometry.
        QVERIFY(QRectF(close->geometry()).contains(window.titleBar().buttonRect(0).center()));
        // Control-W and Escape are not the window's close command.
        QTest::keyClick(window.windowHandle(), Qt::Key_W, Qt::ControlModifier);
        QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
        // Neither key above may have closed the window.
        QVERIFY(window.isVisible());
        if (how == QLatin1String("button"))
            QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
        else
            QTest::keyClick(window.windowHandle(), Qt::Key_W, Qt::MetaModifier);
        QVERIFY(!window.isVisible());
        // Exactly one close is reported, whichever way the window was closed.
        QCOMPARE(f.closes, 1);
    }

    // While a shortcut recorder is active, Command-W is recorded as the shortcut rather than
    // closing the window.
    void aRecorderKeepsCommandWForItself()
    {
        UserDefaults defaults;
        SettingsStore settings(defaults);
        ManualScheduler scheduler;
        auto* form = new QWidget;
        auto* layout = new QVBoxLayout(form);
        HotKeySettingsRow::Options options;
        options.title = QStringLiteral("Keyboard Shortcut");
        options.accessibilityName = QStringLiteral("Keymap keyboard shortcut");
        options.shortcut = SettingBinding<HotKeySettingsRowModel::Shortcut>::of(
            settings, &SettingsStore::keymapShortcut, &SettingsStore::setKeymapShortcut);
        options.isRecordingFlag = SettingBinding<bool>::of(settings, &SettingsStore::isRecordingKeymapShortcut,
                                                           &SettingsStore::setIsRecordingKeymapShortcut);
        auto* row = new HotKeySettingsRow(scheduler, std::move(options), form);
        layout->addWidget(row);
        layout->addStretch();
        int closes = 0;
        SettingsWindowController controller(
            form, [&closes] { ++closes; }, scheduler);
        controller.showWindow();
        QVERIFY(QTest::qWaitForWindowActive(&controller.window()));

        // A click on the row starts recording, and the recorder view is checked only after the
        // scheduler's pending work has run.
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        scheduler.runPending();
        QVERIFY(row->recorderView());
        QTest::keyClick(controller.window().windowHandle(), Qt::Key_W, Qt::MetaModifier);
        QVERIFY(controller.window().isVisible());
        QCOMPARE(closes, 0);
        // The recorded shortcut's display parts, joined, must read as Command-W.
        QCOMPARE(row->model().displayedShortcut()->displayComponents().join(QString()), QStringLiteral("⌘W"));
    }

    void theFocusRingFollowsTheControlThroughTheScrollingForm()
    {
        ManualScheduler scheduler;
        auto* area = new QScrollArea;
        // Click-only focus takes the scroll area out of the Tab chain, so each Tab press moves
        // between toggles alone.
        area->setFocusPolicy(Qt::ClickFocus);
        auto* form = new QWidget;
        auto* column = new QVBoxLayout(form);
        QList<ToggleSwitch*> toggles;
        // Thirty toggles make the form taller than the window, so reaching a late one forces a
        // scroll.
        for (int i = 0; i < 30; ++i) {
            toggles << new ToggleSwitch(QStringLiteral("Option %1").arg(i), form);
            column->addWidget(toggles.last());
        }
        area->setWidgetResizable(true);
        area->setWidget(form);
        SettingsWindowController controller(
            area, [] {}, scheduler);
        TitledWindow& window = controller.window();
        controller.showWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The first toggle takes focus on show, but the ring has no control until keyboard
        // navigation starts.
        QCOMPARE(QApplication::focusWidget(), toggles.first());
        QVERIFY(!window.focusRing().control());

        // Starting from toggle 0, 25 Tab presses land on toggle 25.
        for (int i = 0; i < 25; ++i)
            QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
        ToggleSwitch* focused = toggles.at(25);
        QCOMPARE(window.focusRing().control(), focused);
        QScrollBar* scroll = area->verticalScrollBar();
        QVERIFY(scroll->value() > 0); // the form scrolled to the control

        // In the viewport, clipped by it, hugging the switch's track rather than its text, and
        // staying on the track as the form scrolls.
        QWidget* band = window.focusRing().band();
        // The band lives in the viewport, so the viewport clips it and it moves with the scrolled
        // content.
        QCOMPARE(band->parentWidget(), area->viewport());
        const auto hugsTheTrack = [&] {
            // The switch's track rectangle, mapped into viewport coordinates.
            const QRectF track = focused->trackRect().translated(focused->mapTo(area->viewport(), QPoint(0, 0)));
            // The expected ring is the track grown by the ring width on every side.
            const QRectF ring = track.adjusted(-FocusRing::ringWidth, -FocusRing::ringWidth, FocusRing::ringWidth,
                                               FocusRing::ringWidth);
            // The band must contain that ring, be less than 4 px wider than it (so it does not
            // stretch over the label text), and be visible.
            return QRectF(band->geometry()).contains(ring) && band->width() < ring.width() + 4 && band->isVisible();
        };
        QVERIFY(hugsTheTrack());
        // After scrolling 40 px back, the band must still follow the track.
        scroll->setValue(scroll->value() - 40);
        QVERIFY(hugsTheTrack());

        // Another window in front: no ring in this one.
        QWidget other;
        other.show();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        // Once another window is active, this window's ring drops its control.
        QVERIFY(!window.focusRing().control());
    }

    void languageChangeRetitles_data()
    {
        QTest::addColumn<bool>("open");
        QTest::newRow("while open") << true;
        QTest::newRow("while closed") << false;
    }

    void languageChangeRetitles()
    {
        QFETCH(bool, open);
        WindowFixture f;
        f.controller->showWindow();
        // In the "while closed" row the window is hidden before the language changes, so the
        // retitle must reach a hidden window too.
        if (!open)
            f.controller->window().close();
        f.localization.setLanguage(AppLanguage::German);
        // The retitle is deferred to the scheduler, so the title is read only after pending work
        // runs.
        f.scheduler.runPending();
        QCOMPARE(f.controller->window().windowTitle(), QStringLiteral("Einstellungen"));
        f.controller->showWindow();
        // Showing the window again must keep the new title.
        QCOMPARE(f.controller->window().windowTitle(), QStringLiteral("Einstellungen"));
    }

    void aLanguageWithoutTheTitleShowsItInEnglish()
    {
        // This table translates only "Cancel", so the title has no entry and falls back to
        // English.
        TranslatedInterface german("\"Cancel\" = \"Abbrechen\";\n");
        ManualScheduler scheduler;
        SettingsWindowController controller(
            new QLabel, [] {}, scheduler);
        QCOMPARE(controller.window().windowTitle(), QStringLiteral("Settings"));
    }

    void closingKeepsTheWindowWhereItWas()
    {
        WindowFixture f;
        QWidget* window = &f.controller->window();
        f.controller->showWindow();
        window->move(123, 77);
        // The position is read back after the move rather than assumed, because the window system
        // may place the window differently from the request.
        const QPoint where = window->pos();
        window->close();
        QCOMPARE(f.closes, 1);
        QVERIFY(!window->isVisible());
        f.controller->showWindow();
        // Reopening shows the same window object and does not create a new one.
        QCOMPARE(&f.controller->window(), window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->pos(), where);
    }

    void theSubscriptionDoesNotKeepTheControllerAlive()
    {
        WindowFixture f;
        // A QPointer becomes null when its QObject is destroyed, which shows the controller is
        // gone after the reset.
        QPointer<SettingsWindowController> weak(f.controller.get());
        f.localization.setLanguage(AppLanguage::French); // a retitle is now pending
        f.controller.reset();
        QVERIFY(!weak);
        f.scheduler.runPending(); // does nothing, and does not crash
        // Later language changes with no controller left must also run without error.
        f.localization.setLanguage(AppLanguage::German);
        f.scheduler.runPending();
    }

    // The help diagrams.

    void previewSize_data()
    {
        QTest::addColumn<QSizeF>("image");
        QTest::addColumn<QRectF>("visibleFrame");
        QTest::addColumn<QSizeF>("expected");
        const QRectF laptop(0, 25, 1440, 875);
        // In these rows the width limit is 90% of the visible width (1440 × 0.9 = 1296), and the
        // aspect ratio is kept (1600:800 is 2:1, so the height is 648).
        QTest::newRow("a large image is scaled down") << QSizeF(1600, 800) << laptop << QSizeF(1296, 648);
        QTest::newRow("a small image is enlarged") << QSizeF(400, 200) << laptop << QSizeF(1296, 648);
        // In this row the height limit binds first: 875 × 0.85 = 743.75, and half of that gives a
        // width of 371.875.
        QTest::newRow("a tall image is height-limited") << QSizeF(400, 800) << laptop << QSizeF(371.875, 743.75);
        // On a 5120-wide screen, 90% would be 4608, but the width stops at 1400; the 5:1 image is
        // then 280 tall.
        QTest::newRow("a very wide screen stops at 1400")
            << QSizeF(2000, 400) << QRectF(0, 0, 5120, 1440) << QSizeF(1400, 280);
    }

    void previewSize()
    {
        QFETCH(QSizeF, image);
        QFETCH(QRectF, visibleFrame);
        QFETCH(QSizeF, expected);
        const QSizeF size = DiagramPreviewController::previewSize(image, visibleFrame);
        // The comparison allows for floating-point error, and the failure message prints the size
        // actually returned.
        QVERIFY2(qAbs(size.width() - expected.width()) < 1e-6 && qAbs(size.height() - expected.height()) < 1e-6,
                 qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
    }

    void thumbnailShowsTheDiagram()
    {
        DiagramFixture f;
        QVERIFY(f.thumbnail->hasImage());
        QCOMPARE(f.thumbnail->size(), QSize(220, 110));
        QCOMPARE(f.thumbnail->accessibleName(), QStringLiteral("Keymap"));
        QCOMPARE(f.thumbnail->toolTip(),
                 QStringLiteral("Click to enlarge. Click the image again or press Escape to close."));
        // Fitted: the 2:1 diagram fills the 2:1 frame.
        QCOMPARE(f.thumbnail->imageRect(), QRectF(0, 0, 220, 110));
    }

    void previewOpensCentredAsAChildOfTheKeyWindow()
    {
        DiagramFixture f;
        DiagramPreviewPanel* panel = f.open();
        QVERIFY(panel);
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->parentWindow(), &f.window);
        QCOMPARE(panel->windowTitle(), QStringLiteral("Image Preview"));
        QVERIFY(panel->windowFlags() & Qt::FramelessWindowHint);
        const QRectF visible = f.desktop.displays().screens().first().visibleFrame;
        // The expected size comes from the same sizing function, applied to the thumbnail's image
        // and the first screen's visible frame.
        const QSizeF size = DiagramPreviewController::previewSize(f.thumbnail->image().size(), visible);
        QCOMPARE(panel->size(), size.toSize());
        // The centre may be off by up to 1 px because the size is rounded to whole pixels.
        QVERIFY(qAbs(QRectF(panel->geometry()).center().x() - visible.center().x()) <= 1);
        QVERIFY(qAbs(QRectF(panel->geometry()).center().y() - visible.center().y()) <= 1);
    }

    void closingThePreview_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("kept"); // the closed panel stays in `panel`
        QTest::newRow("Escape") << "escape" << true << true;
        QTest::newRow("the cancel command") << "cancel" << true << true;
        // Only a click on the image also drops the preview's reference to the panel.
        QTest::newRow("a click on the image") << "click" << true << false;
        // Any key other than Escape leaves the preview open.
        QTest::newRow("another key") << "key" << false << true;
    }

    void closingThePreview()
    {
        QFETCH(QString, how);
        QFETCH(bool, closes);
        QFETCH(bool, kept);
        DiagramFixture f;
        DiagramPreviewPanel* panel = f.open();
        QVERIFY(panel);
        // The panel is activated so that the key events go to it.
        activate(*panel);
        if (how == QLatin1String("escape"))
            QTest::keyClick(panel, Qt::Key_Escape);
        else if (how == QLatin1String("cancel"))
            panel->cancelOperation();
        else if (how == QLatin1String("click")) {
            auto* image = panel->findChild<QAbstractButton*>();
            QVERIFY(image);
            QCOMPARE(image->accessibleName(), QStringLiteral("Close image"));
            // The close-image button covers the whole panel, so a click anywhere on the image
            // closes it.
            QCOMPARE(image->size(), panel->size());
            QTest::mouseClick(image, Qt::LeftButton);
        } else
            QTest::keyClick(panel, Qt::Key_A);
        QCoreApplication::processEvents();
        QCOMPARE(panel->isVisible(), !closes);
        QCOMPARE(f.thumbnail->preview().panel() != nullptr, kept);
        if (closes)
            QCOMPARE(QApplication::activeWindow(), &f.window);
    }

    void showingAgainReplacesThePreview()
    {
        DiagramFixture f;
        QPointer<DiagramPreviewPanel> first = f.open();
        QPointer<DiagramPreviewPanel> second = f.open();
        // Flushing deferred deletions makes `first` null if the replaced panel was removed with
        // deleteLater.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
        QVERIFY(second && second->isVisible());
        // The thumbnail going away closes its preview.
        f.thumbnail->hide();
        // The panel may already be deleted or only hidden; either way it must not be visible.
        QVERIFY(!second || !second->isVisible());
        QVERIFY(!f.thumbnail->preview().panel());
    }

    void noScreenNoPreview()
    {
        DiagramFixture f;
        // With no screens there is nowhere to size or centre a preview, so opening yields no
        // panel.
        f.desktop.displays().setScreens({});
        QVERIFY(!f.open());
    }

    void aMissingDiagramTakesNoSpace()
    {
        DiagramFixture f(QStringLiteral("no-such-diagram"));
        QVERIFY(!f.thumbnail->hasImage());
        // A thumbnail whose diagram cannot be loaded hides itself.
        QVERIFY(f.thumbnail->isHidden());
        QWidget column;
        auto* layout = new QVBoxLayout(&column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        auto* above = new QLabel(QStringLiteral("above"), &column);
        layout->addWidget(above);
        auto* missing = new SettingsDiagramThumbnail(QStringLiteral("no-such-diagram"), QStringLiteral("None"),
                                                     f.desktop.displays(), &column);
        layout->addWidget(missing);
        // A layout skips hidden widgets, so neither the thumbnail nor the 10 px spacing before it
        // adds height: the column is exactly as tall as the label.
        QCOMPARE(column.sizeHint().height(), above->sizeHint().height());
    }

    void everyDiagramOfTheFormIsPackaged()
    {
        for (const QString& name :
             QStringList{"keymap", "window-management", "brightness-volume", "window-switcher", "browser-tabs"}) {
            const QImage image = SettingsDiagramThumbnail::load(name);
            // The failure message names the diagram that did not load.
            QVERIFY2(!image.isNull(), qPrintable(name));
        }
    }
};

// Creates the application object that the widgets need and runs each private slot as a test.
QTEST_MAIN(TestSettingsWindow)
#include "tst_settingswindow.moc"
