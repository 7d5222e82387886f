/*
 * Builds the settings surfaces on a simulated desktop and renders each into an image paired with
 * its file name. `shortcutRows` puts four HotKeySettingsRow widgets in one column and drives two
 * of them into recording; `FormScene` sets up the localization, permissions, permission monitor,
 * update controller and SettingsView a form needs, and `form` and `window` grab it either alone or
 * inside its settings window. `render` calls them in a fixed order and returns the list.
 */
#include "SettingsPanels.h"

#include "base/ManualScheduler.h"
#include "base/UserDefaults.h"
#include "common/AppLocalization.h"
#include "common/SetupPermissionGuiding.h"
#include "common/SetupPermissionMonitor.h"
#include "common/UpdateController.h"
#include "input/KeyEventCodes.h"
#include "input/SettingsStore.h"
#include "platform/Updater.h"
#include "platform/sim/SimDesktop.h"
#include "setup/DiagramPreviewController.h"
#include "setup/DiagramPreviewPanel.h"
#include "setup/HotKeySettingsRow.h"
#include "setup/SettingsDiagramThumbnail.h"
#include "setup/SettingsView.h"
#include "setup/SettingsWindowController.h"

#include <QApplication>
#include <QPainter>
#include <QVBoxLayout>

#include <memory>

namespace settingspanels {

namespace {

using namespace quillora;

// A permission guide that ignores every request, so the monitor can run without opening any
// guidance.
struct NoGuide final : SetupPermissionGuiding {
    void show(SetupPermissionKind) override { }
    void close() override { }
};

// Takes the palette by value and returns it with only these roles overridden, so widgets keep
// their other colours.
QPalette lightPalette(QPalette palette)
{
    palette.setColor(QPalette::Window, QColor(236, 236, 236));
    palette.setColor(QPalette::Base, QColor(250, 250, 250));
    palette.setColor(QPalette::WindowText, QColor(20, 20, 22));
    palette.setColor(QPalette::Text, QColor(20, 20, 22));
    palette.setColor(QPalette::Highlight, QColor(0, 122, 255));
    return palette;
}

QImage grabbed(QWidget& widget, qreal ratio)
{
    // The pixel size is the widget size times `ratio`, rounded, with the ratio set so rendering
    // stays in points.
    QImage image((QSizeF(widget.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // Only DrawChildren is passed, so the widget's own background is not drawn; this fill supplies
    // it and keeps transparent pixels out of the picture.
    image.fill(widget.palette().color(QPalette::Window));
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

/// The four states of the shortcut row, one above the other.
QImage shortcutRows()
{
    UserDefaults defaults;
    SettingsStore settings(defaults);
    ManualScheduler scheduler;
    QWidget panel;
    panel.setPalette(lightPalette(panel.palette()));
    panel.setAutoFillBackground(true);
    auto* column = new QVBoxLayout(&panel);
    column->setContentsMargins(20, 12, 20, 12);
    // Each row is parented to `panel` and appended to its layout, so the call order below is the
    // top-to-bottom order. Only rows built with `withRule` get the window switcher's validator and
    // its modifier message.
    auto row = [&](SettingBinding<std::optional<HotKeyShortcut>> shortcut, SettingBinding<bool> flag, bool withRule) {
        HotKeySettingsRow::Options options;
        options.title = QStringLiteral("Keyboard Shortcut");
        options.accessibilityName = QStringLiteral("Keymap keyboard shortcut");
        options.shortcut = std::move(shortcut);
        options.isRecordingFlag = std::move(flag);
        if (withRule) {
            options.validatesShortcut = &SettingsView::windowSwitcherAcceptsShortcut;
            options.invalidShortcutMessage = SettingsView::includeModifierMessage();
        }
        auto* made = new HotKeySettingsRow(scheduler, std::move(options), &panel);
        column->addWidget(made);
        return made;
    };
    // Stored before the first row is built; the row reads it through its binding's getter.
    settings.setKeymapShortcut(HotKeyShortcut{40, ModifierFlag::hyper, QStringLiteral("K")});
    row(SettingBinding<std::optional<HotKeyShortcut>>::of(settings, &SettingsStore::keymapShortcut,
                                                          &SettingsStore::setKeymapShortcut),
        SettingBinding<bool>::of(settings, &SettingsStore::isRecordingKeymapShortcut,
                                 &SettingsStore::setIsRecordingKeymapShortcut),
        false);
    HotKeySettingsRow* drafting =
        row(SettingBinding<std::optional<HotKeyShortcut>>::of(settings, &SettingsStore::windowSwitcherShortcut,
                                                              &SettingsStore::setWindowSwitcherShortcut),
            SettingBinding<bool>::of(settings, &SettingsStore::isRecordingWindowSwitcherShortcut,
                                     &SettingsStore::setIsRecordingWindowSwitcherShortcut),
            true);
    // Recording starts, then Control-Option-Space (key code 49) is fed in as if pressed, leaving
    // the second row with a drafted shortcut.
    drafting->model().beginRecording();
    drafting->model().handleRecordedShortcut(
        HotKeyShortcut{49, ModifierFlag::control | ModifierFlag::option, QStringLiteral("Space")});
    HotKeySettingsRow* rejecting =
        row(SettingBinding<std::optional<HotKeyShortcut>>::of(settings, &SettingsStore::browserTabSwitcherShortcut,
                                                              &SettingsStore::setBrowserTabSwitcherShortcut),
            SettingBinding<bool>::of(settings, &SettingsStore::isRecordingBrowserTabSwitcherShortcut,
                                     &SettingsStore::setIsRecordingBrowserTabSwitcherShortcut),
            true);
    rejecting->model().beginRecording();
    // A modifier-only combination with no key name is fed to the third row, whose validator is
    // `windowSwitcherAcceptsShortcut`, so the row can show `includeModifierMessage` for it.
    rejecting->model().handleRecordedShortcut(
        HotKeyShortcut{HotKeyShortcut::modifierOnlyKeyCode, ModifierFlag::control | ModifierFlag::option, {}});
    // Cleared so the last row shows a row with no shortcut.
    settings.setLaunchpadShortcut(std::nullopt);
    row(SettingBinding<std::optional<HotKeyShortcut>>::of(settings, &SettingsStore::launchpadShortcut,
                                                          &SettingsStore::setLaunchpadShortcut),
        SettingBinding<bool>::of(settings, &SettingsStore::isRecordingLaunchpadShortcut,
                                 &SettingsStore::setIsRecordingLaunchpadShortcut),
        false);
    // The width is fixed at 440 and the height taken after all four rows exist; showing and
    // processing events lets the layout settle before the 2x grab.
    panel.resize(440, panel.sizeHint().height());
    panel.show();
    QCoreApplication::processEvents();
    return grabbed(panel, 2);
}

/// Everything a settings form needs, on a simulated Mac whose enclosure is midnight.
struct FormScene {
    // `localization` is built from `defaults`, which is declared before it, so the member order
    // must keep `defaults` first.
    explicit FormScene(AppLanguage language, bool missingPermission)
        : localization(defaults)
    {
        sim::SimDesktop::addStandardScreen(desktop.displays());
        localization.setLanguage(language);
        // Registered as the shared localization for as long as the scene lives; the destructor
        // clears it so nothing keeps a pointer to this scene's object.
        AppLocalization::setShared(&localization);
        desktop.permissions().setAll(true);
        // Every permission is granted first, then only screen recording is taken away for the
        // missing-permission forms.
        if (missingPermission)
            desktop.permissions().setScreenRecording(false);
        desktop.hardwareInfo().setModelIdentifier(QStringLiteral("MacBookAir10,1"));
        SetupPermissionMonitorOptions options;
        // Manual probes and a no-op request keep the monitor from doing work or asking for
        // anything on its own.
        options.probeQueueMode = WorkQueue::Mode::Manual;
        options.performRequest = [](SetupPermissionKind) {};
        monitor = std::make_unique<SetupPermissionMonitor>(desktop.platform(), scheduler, guide, options);
        monitor->start();
        settings = std::make_unique<SettingsStore>(defaults);
        const QVariantMap info{
            {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.4.2")},
            {QString::fromLatin1(platform::Updater::feedAddressKey), QStringLiteral("https://example.invalid/feed")}};
        updates = std::make_unique<UpdateController>(desktop.updater(), false, info);
        // The view refers to the scene's settings, update controller, localization and monitor, so
        // it must be deleted or handed to a window before the scene is destroyed.
        view = new SettingsView(
            *settings, *updates, localization, *monitor, [] {},
            SettingsView::Services{desktop.platform(), scheduler, info});
        view->setPalette(lightPalette(view->palette()));
    }
    ~FormScene() { AppLocalization::setShared(nullptr); }

    /// The whole form, as tall as its content and as wide as the settings window leaves it beside
    /// its scroll bar.
    QImage wholeForm()
    {
        QWidget* form = view->form();
        // Showing the view at the settings window's content size and processing events lets the
        // viewport take its width beside the scroll bar before it is read.
        view->resize(SettingsWindowController::contentSize());
        view->show();
        QCoreApplication::processEvents();
        const int width = view->viewport()->width();
        // Uses the height the form reports for that width, falling back to its size hint when it
        // reports none (zero or less).
        form->resize(width, form->heightForWidth(width) > 0 ? form->heightForWidth(width) : form->sizeHint().height());
        form->setAutoFillBackground(true);
        return grabbed(*form, 1);
    }

    ManualScheduler scheduler;
    sim::SimDesktop desktop;
    UserDefaults defaults;
    AppLocalization localization;
    NoGuide guide;
    std::unique_ptr<SetupPermissionMonitor> monitor;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<UpdateController> updates;
    SettingsView* view = nullptr; // owned by the window or deleted below
};

QImage form(AppLanguage language, bool missingPermission)
{
    FormScene scene(language, missingPermission);
    const QImage image = scene.wholeForm();
    // Deleted here, while the scene's members it refers to still exist.
    delete scene.view;
    return image;
}

/// The settings window as it first opens, and the same window with a diagram's preview open
/// over it (the screen drawn behind).
std::pair<QImage, QImage> window()
{
    FormScene scene(AppLanguage::EnglishUS, false);
    SettingsWindowController controller(
        scene.view, [] {}, scene.scheduler);
    controller.window().setPalette(lightPalette(controller.window().palette()));
    controller.showWindow();
    QCoreApplication::processEvents();
    const QImage shown = grabbed(controller.window(), 2);

    SettingsDiagramThumbnail* thumbnail = scene.view->diagram(QStringLiteral("keymap"));
    QImage preview;
    // Without a keymap thumbnail that has an image, or without a panel after the click, `preview`
    // stays a null image.
    if (thumbnail && thumbnail->hasImage()) {
        // The window is activated and events processed before the click so the preview opens from
        // an active settings window.
        controller.window().activateWindow();
        QCoreApplication::processEvents();
        thumbnail->click();
        QCoreApplication::processEvents();
        if (DiagramPreviewPanel* panel = thumbnail->preview().panel()) {
            // The screen's visible frame at half size, the window and the panel where they are.
            const QRectF visible = scene.desktop.displays().screens().first().visibleFrame;
            // Half the screen's visible frame, filled with a flat colour standing in for the
            // screen.
            preview = QImage((visible.size() / 2).toSize(), QImage::Format_ARGB32_Premultiplied);
            preview.fill(QColor(90, 100, 120));
            QPainter p(&preview);
            p.scale(0.5, 0.5);
            // After halving, moving the visible frame's corner to the origin lets the window and
            // panel be drawn at their own screen positions.
            p.translate(-visible.topLeft());
            p.drawImage(controller.window().pos(), controller.window().grab().toImage());
            p.drawImage(panel->pos(), panel->grab().toImage());
        }
    }
    return {shown, preview};
}

} // namespace

QList<std::pair<QString, QImage>> render()
{
    QList<std::pair<QString, QImage>> panels;
    // Names ending in @2x mark the pictures grabbed at 2 pixels per point; the others are at 1.
    panels.append({QStringLiteral("settings-shortcut-rows@2x.png"), shortcutRows()});
    panels.append({QStringLiteral("settings-form.png"), form(AppLanguage::EnglishUS, false)});
    panels.append({QStringLiteral("settings-form-missing-permission.png"), form(AppLanguage::EnglishUS, true)});
    // The Arabic form is rendered with the permission missing.
    panels.append({QStringLiteral("settings-form-arabic.png"), form(AppLanguage::Arabic, true)});
    // The languages whose texts run longest.
    for (const auto& [language, name] : {std::pair{AppLanguage::German, "german"},
                                         {AppLanguage::French, "french"},
                                         {AppLanguage::Polish, "polish"},
                                         {AppLanguage::Vietnamese, "vietnamese"}})
        panels.append({QStringLiteral("settings-form-%1.png").arg(QLatin1String(name)), form(language, true)});
    // Qualified so it names the function, not the `window` binding being declared in this
    // statement.
    const auto [window, preview] = settingspanels::window();
    panels.append({QStringLiteral("settings-window@2x.png"), window});
    panels.append({QStringLiteral("settings-diagram-preview.png"), preview});
    return panels;
}

} // namespace settingspanels
