// Development aid: renders each panel the program has on the simulated desktop to PNG files.
// Usage: quillora-snapshot [output folder]. Files named @2x are drawn at two pixels per point.
// quillora-snapshot --tour-clips FOLDER writes only the pictures of the tour's clips.
// quillora-snapshot --help-diagrams FOLDER writes the settings form's help diagrams as WebP files.
#include "app/SimWebTransport.h"
#include "base/ManualScheduler.h"
#include "base/NotificationCenter.h"
#include "base/UserDefaults.h"
#include "base/WorkQueue.h"
#include "catalog/AppIconCache.h"
#include "catalog/AppIconView.h"
#include "catalog/AppStore.h"
#include "catalog/ApplicationActivation.h"
#include "common/AppLocalization.h"
#include "common/KeyboardLayout.h"
#include "common/MenuBarIcon.h"
#include "common/OnboardingProgress.h"
#include "common/PerformanceLogWriter.h"
#include "common/PerformanceProfile.h"
#include "common/QuilloraUpdateButton.h"
#include "common/SetupPermissionGuiding.h"
#include "common/SetupPermissionMonitor.h"
#include "common/Squircle.h"
#include "common/SymbolImages.h"
#include "common/UpdateController.h"
#include "common/VisualEffectView.h"
#include "controls/KeyboardControlsHintView.h"
#include "controls/KeyboardControlsHints.h"
#include "input/HotKeyCapView.h"
#include "input/HotKeyShortcutView.h"
#include "input/KeyEventCodes.h"
#include "input/SettingsStore.h"
#include "keymap/IMETextField.h"
#include "keymap/KeyPressState.h"
#include "keymap/KeyboardBoardView.h"
#include "keymap/KeyboardChassisView.h"
#include "keymap/KeyboardKeyAssignedContent.h"
#include "keymap/KeyboardKeyBase.h"
#include "keymap/KeyboardKeyDefaultContent.h"
#include "keymap/KeyboardKeyShadowCache.h"
#include "keymap/KeyboardKeyView.h"
#include "keymap/KeymapAppPickerView.h"
#include "keymap/KeymapHeaderView.h"
#include "keymap/KeymapHoldHUD.h"
#include "keymap/KeymapKeyActionMenu.h"
#include "keymap/KeymapKeyPopover.h"
#include "keymap/KeymapModel.h"
#include "keymap/KeymapOverlayManager.h"
#include "keymap/KeymapPreviewState.h"
#include "keymap/KeymapRootView.h"
#include "keymap/KeymapWindowController.h"
#include "keymap/KeymapWindowHideConfirmation.h"
#include "keymap/KeymapWindowMiniPreviewLayer.h"
#include "keymap/KeymapWindowPreviewState.h"
#include "launcher/LaunchpadGridView.h"
#include "launcher/LaunchpadPageState.h"
#include "launcher/OverlayRootView.h"
#include "launcher/OverlayWindow.h"
#include "launcher/SearchBarView.h"
#include "platform/native/NativeVideoPlayback.h"
#include "platform/sim/SimDesktop.h"
#include "setup/OnboardingVideoView.h"
#include "setup/PermissionGuidePanel.h"
#include "setup/OnboardingView.h"
#include "setup/OnboardingWindowController.h"
#include "setup/SetupPermissionGuideController.h"
#include "setup/SetupPermissionGuideView.h"
#include "setup/SetupPermissionRow.h"
#include "switcher/WindowSwitcherCard.h"
#include "switcher/WindowSwitcherOverlayManager.h"
#include "switcher/WindowSwitcherRailView.h"
#include "switcher/WindowSwitcherRootView.h"
#include "tabs/BrowserTabCard.h"
#include "tabs/BrowserTabGridView.h"
#include "tabs/BrowserTabPreviewCache.h"
#include "tabs/BrowserTabStore.h"
#include "tabs/BrowserTabSwitcherOverlayManager.h"
#include "tabs/BrowserTabWebPreviewFetcher.h"
#include "windows/KeymapWindowProvider.h"

#include "DemoScenes.h"
#include "HelpDiagrams.h"
#include "SettingsPanels.h"
#include "TourClips.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <cstdio>
#include <optional>

namespace {

// Draws a diagonal gradient with a white ring over the middle half of the width and the middle 60
// % of the height. It serves wherever a panel needs a picture of a given shape: the wide 1200 by
// 500 and tall 600 by 900 page images of the tab cards, and the square sources of the site,
// browser and squircled icons.
QImage sampleArtwork(int width, int height)
{
    // The gradient covers the whole rectangle, so the new image needs no fill first. Its pixels
    // are premultiplied, like every other image this tool builds.
    QImage art(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&art);
    QLinearGradient g(0, 0, width, height);
    g.setColorAt(0, QColor(64, 140, 255));
    g.setColorAt(1, QColor(120, 40, 200));
    p.fillRect(art.rect(), g);
    // The ring's stroke follows the width, one fortieth of it: a 128-wide source gets a 3.2-pixel
    // ring and a 1024-wide one a 25.6-pixel ring, so it looks the same once scaled.
    p.setPen(QPen(Qt::white, width / 40.0));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(width * 0.25, height * 0.2, width * 0.5, height * 0.6));
    return art;
}

// Writes `image` into `dir` and prints one line per file, whether the write worked or not. It
// returns the result so main can AND it into its overall status. A failed write never stops the
// run; it only turns the exit code to 1.
bool save(const QImage& image, const QDir& dir, const QString& name)
{
    // The name is taken relative to the output folder that main set on `dir`. QImage picks the
    // file format from the suffix, which is ".png" for every name main passes.
    const QString path = dir.filePath(name);
    const bool ok = image.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

/// `widget` drawn at `ratio` device pixels per point (2 on the Retina displays the demo has), for
/// judging blur and hairlines.
QImage rendered(QWidget& widget, qreal ratio)
{
    // The backing store is measured in device pixels: a 420 by 120 widget at ratio 2 gives an 840
    // by 240 image. Setting the device pixel ratio afterwards lets the widget paint in points, so
    // its drawing is scaled up rather than filling only the top-left quarter.
    QImage image((QSizeF(widget.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage holds uninitialised memory. Clearing it keeps every spot the widget does not
    // paint transparent in the PNG.
    image.fill(Qt::transparent);
    // This is the default render, with the window background. A panel set up by applyAppearance
    // therefore gets its opaque ground here, while an unfilled one stays see-through.
    widget.render(&image);
    return image;
}

/// `widget` drawn at `ratio` device pixels per point over a desktop picture (or a desktop of one
/// `plain` colour), as the overlays are seen.
QImage overWallpaper(QWidget& widget, qreal ratio, std::optional<QColor> plain = std::nullopt)
{
    // A panel may write its bottom layer rather than blend it, as a window's pixels are before
    // the window server lays them over the desktop: it is drawn apart and then laid over.
    QImage panel((QSizeF(widget.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    // The panel buffer carries the same ratio as the final image, so it can later be drawn at (0,
    // 0) in points without any scaling.
    panel.setDevicePixelRatio(ratio);
    panel.fill(Qt::transparent);
    // The flags give only DrawChildren and leave out DrawWindowBackground. The widget's palette
    // ground is skipped, so what is painted is the panel's own content, including any layer it
    // writes rather than blends.
    widget.render(&panel, QPoint(), QRegion(), QWidget::DrawChildren);
    // This image is not cleared. The desktop or the plain colour painted next covers the whole
    // area, because `area` is in points and the painter scales it by the ratio.
    QImage image(panel.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    QPainter p(&image);
    const QRectF area(QPointF(), QSizeF(widget.size()));
    // With `plain` set, the desktop is that one colour. The rail snapshots use white and black
    // this way to check that their text reads over both.
    if (plain)
        p.fillRect(area, *plain);
    else
        demoscenes::paintWallpaper(p, area);
    // The panel is composited source-over onto the desktop. This is the blending step that a
    // window's pixels get from the window server in real use.
    p.drawImage(QPointF(0, 0), panel);
    // The painter must end before the image is returned, so that all drawing is flushed and the
    // image is no longer held by an active painter.
    p.end();
    return image;
}

/// The shared menu-bar icon as a tray in `palette` shows it: on a strip of the tray's colour.
QImage menuBarIconPanel(const QPalette& palette)
{
    // The application palette is saved and replaced while the icon is drawn, then put back.
    // Without the restore, every later panel would see the tray's colours.
    const QPalette before = QGuiApplication::palette();
    QGuiApplication::setPalette(palette);
    // The strip is 96 by 48 pixels, filled with the tray's Window colour. The icon sits in its
    // middle 48-pixel square, from x 24 to 72.
    QImage image(96, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(palette.color(QPalette::Window));
    QPainter p(&image);
    // The icon is drawn while the tray's palette is the application's, which is why the swap above
    // comes first.
    quillora::MenuBarIcon::image().paint(&p, QRect(24, 0, 48, 48));
    p.end();
    QGuiApplication::setPalette(before);
    return image;
}

/// A panel in the light or dark appearance.
void applyAppearance(QWidget& panel, bool dark)
{
    // Only three roles change: the window ground, the text and the highlight. Every other role
    // keeps the widget's current palette. Dark gives a ground of (40, 40, 44) with near-white
    // text; light gives (246, 246, 246) with near-black text.
    QPalette palette = panel.palette();
    palette.setColor(QPalette::Window, dark ? QColor(40, 40, 44) : QColor(246, 246, 246));
    palette.setColor(QPalette::WindowText, dark ? QColor(235, 235, 240) : QColor(20, 20, 22));
    palette.setColor(QPalette::Highlight, dark ? QColor(10, 132, 255) : QColor(0, 122, 255));
    panel.setPalette(palette);
    // With auto-fill on, a default render paints the Window colour under the panel, so the PNG
    // gets an opaque ground instead of transparency.
    panel.setAutoFillBackground(true);
}

/// The keycap rows of a few shortcuts (the settings form's and the tour's view of them).
QImage keycapsPanel(bool dark, qreal ratio = 1)
{
    using namespace quillora;
    // Each entry holds a key code, its modifiers and the cap label. The second entry is
    // modifier-only: it uses HotKeyShortcut::modifierOnlyKeyCode and an empty label, so only
    // modifier caps are drawn. The rest cover hyper, option, shift and three-modifier
    // combinations.
    const HotKeyShortcut shortcuts[] = {
        {40, ModifierFlag::hyper, QStringLiteral("K")},
        {HotKeyShortcut::modifierOnlyKeyCode, ModifierFlag::control | ModifierFlag::command, QString()},
        {48, ModifierFlag::option, QStringLiteral("Tab")},
        {48, ModifierFlag::control | ModifierFlag::option, QStringLiteral("Tab")},
        {96, ModifierFlag::shift, QStringLiteral("F5")},
        {49, ModifierFlag::control | ModifierFlag::option | ModifierFlag::shift, QStringLiteral("Space")},
        {123, ModifierFlag::command | ModifierFlag::option, QStringLiteral("←")},
    };
    // The panel lives on the stack. Every layout and view below is handed to it, directly or
    // through a layout, so all of them are destroyed with it when the function returns.
    QWidget panel;
    applyAppearance(panel, dark);
    auto* column = new QVBoxLayout(&panel);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    // Each row puts the shortcut's accessibility description on the left and its keycap view
    // beside it. The trailing stretch keeps both pushed to the left instead of spreading them
    // across the panel.
    for (const auto& shortcut : shortcuts) {
        auto* row = new QHBoxLayout;
        auto* name = new QLabel(shortcut.accessibilityDescription());
        // A 220-point minimum width for every name label puts all the keycap views in one column,
        // so their widths can be compared row by row.
        name->setMinimumWidth(220);
        row->addWidget(name);
        row->addWidget(new HotKeyShortcutView(shortcut));
        row->addStretch();
        column->addLayout(row);
    }
    auto* caps = new QHBoxLayout;
    // The large caps start from the shortcut view's own cap style and only enlarge the font,
    // minimum size, corner and padding. Anything else that style sets stays shared with the rows
    // above.
    HotKeyCapView::Style big = HotKeyShortcutView::capStyle();
    big.font.setPointSizeF(16);
    big.minWidth = 40;
    big.minHeight = 36;
    big.cornerRadius = 8;
    big.horizontalPadding = 10;
    // Three single caps show how the enlarged style copes with a symbol, a modifier glyph and a
    // multi-word label such as "Page Down".
    for (const QString& text : {QStringLiteral("✦"), QStringLiteral("⌘"), QStringLiteral("Page Down")})
        caps->addWidget(new HotKeyCapView(text, big));
    caps->addStretch();
    column->addLayout(caps);
    // adjustSize gives the panel its layout's size hint before rendering. Without it the panel
    // would keep a default size and the rows could be cut off or padded.
    panel.adjustSize();
    return rendered(panel, ratio);
}

/// The update button while an update waits and while it installs.
QImage updateButtonPanel(bool dark)
{
    using namespace quillora;
    // The simulated desktop supplies the updater that the controller watches. The controller is
    // given a feed address, so it has somewhere to look for updates.
    sim::SimDesktop desktop;
    UpdateController waiting(
        desktop.updater(), false,
        {{QString::fromLatin1(platform::Updater::feedAddressKey), QStringLiteral("https://example.invalid/feed")}});
    // Delivering an update before the panel is built puts the button in its waiting state for the
    // first grab.
    desktop.updater().deliverUpdate({QStringLiteral("2.4.1"), QStringLiteral("241")});
    QWidget panel;
    applyAppearance(panel, dark);
    auto* row = new QHBoxLayout(&panel);
    row->setContentsMargins(16, 12, 16, 12);
    row->addWidget(new QLabel(QStringLiteral("Keymap")));
    row->addWidget(new QuilloraUpdateButton(waiting));
    row->addStretch();
    panel.adjustSize();
    // Taken before installNow, this grab shows the button while the update waits.
    const QImage before = panel.grab().toImage();
    // installNow moves the same controller into its installing state. The panel is sized again
    // because the button's text, and so its width, may change.
    waiting.installNow();
    panel.adjustSize();
    const QImage after = panel.grab().toImage();
    // The two grabs are stacked: waiting on top, installing below. The width is the wider of the
    // two, so a 200 by 40 grab over a 220 by 40 grab gives a 220 by 80 image; the narrower row
    // leaves transparent space on its right.
    QImage out(std::max(before.width(), after.width()), before.height() + after.height(),
               QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.drawImage(0, 0, before);
    p.drawImage(0, before.height(), after);
    return out;
}

using demoscenes::DemoDesktop;

/// A Keymap model on the demo desktop, with the services it needs.
struct DemoKeymap {
    // Members are built in declaration order, so `services` exists before `model`'s initialiser
    // takes references to its provider, activation and profile. Both scheduler roles get the
    // demo's single manual scheduler, and the model's queue is Manual, so nothing runs until a
    // caller drains it.
    explicit DemoKeymap(DemoDesktop& demo)
        : services(demo),
          model(demo.store, demo.defaults, [] { return false; }, {},
                {demo.desktop.platform(), services.provider, services.activation, services.profile, demo.notifications,
                 demo.scheduler, demo.scheduler, quillora::WorkQueue::Mode::Manual})
    { }

    // Must stay declared above `model`: the model's constructor reads these services, and moving
    // this line down would hand it unconstructed members.
    demoscenes::DemoWindowServices services;
    // Built on the demo desktop's store, defaults and notifications. The first callback always
    // answers false.
    quillora::KeymapModel model;
};

/// The launcher grid with the demo applications over the launcher's backdrop, at the size the
/// launcher gives it on the built-in display.
QImage launcherGridPanel()
{
    using namespace quillora;
    // The DemoDesktop has to outlive the grid, because the grid keeps references to its icons,
    // workspace and scheduler. Declaring it first makes it the last to be destroyed.
    DemoDesktop demo;
    VisualEffectView backdrop(VisualEffectView::Material::HudWindow);
    // 1656 by 916 points is the area the launcher gives its grid on the built-in display.
    backdrop.resize(1656, 916);
    QPalette dark = backdrop.palette();
    dark.setColor(QPalette::WindowText, Qt::white); // the launcher is always drawn dark
    backdrop.setPalette(dark);
    LaunchpadPageState state;
    // The grid is parented to the backdrop, so it fills it, is drawn by the backdrop's grab, and
    // is deleted with it.
    auto* grid = new LaunchpadGridView(state, demo.icons, *demo.desktop.platform().workspace, demo.scheduler,
                                       demo.scheduler, &backdrop);
    grid->resize(backdrop.size());
    grid->setApps(demo.store.apps());
    // Delete mode is on for the whole grid, so every cell shows its delete control.
    grid->setDeleteMode(true);
    // The backdrop is shown and filled before the icons are loaded, so that grab, which renders
    // the current state, draws the cells with their icons rather than empty placeholders.
    backdrop.show();
    demo.loadIcons();
    return backdrop.grab().toImage();
}

/// Launcher icon cells of the demo applications, 96 points, in 8 columns: the first two rows as
/// usual (the second with the pointer over its first cell), the rest in delete mode.
QImage appIconCellsPanel()
{
    using namespace quillora;
    DemoDesktop demo;
    // A separate icon cache, in Manual mode, serves the hand-placed cells below. Its work runs
    // only when its queue is drained.
    AppIconCache icons(*demo.desktop.platform().workspace, demo.scheduler, WorkQueue::Mode::Manual);
    const QList<ApplicationItem> apps = demo.store.apps();
    for (const ApplicationItem& app : apps)
        icons.loadIcon(app);
    // Draining the cache's queue does the icon loads, then runPending delivers the results that
    // were posted to the scheduler. Both steps are needed, or the cells would show no icons.
    icons.queue().runAll();
    demo.scheduler.runPending();

    const double iconSize = 96;
    // The cell size comes from AppIconView's own layout at 96 points, so the grid spacing follows
    // any change to that layout.
    const QSizeF cell = AppIconView::layout(iconSize).size;
    constexpr int columns = 8;
    // The row count is a ceiling division: 20 applications in 8 columns gives (20 + 7) / 8 = 3
    // rows.
    const int rows = int((apps.size() + columns - 1) / columns);
    QWidget panel;
    applyAppearance(panel, true);
    // Each cell takes its width plus 16 and its height plus 12, and the panel adds a 16-point
    // margin on every side (32 in all).
    panel.resize(int(columns * (cell.width() + 16) + 32), int(rows * (cell.height() + 12) + 32));
    for (qsizetype i = 0; i < apps.size(); ++i) {
        auto* view = new AppIconView(icons, *demo.desktop.platform().workspace, demo.scheduler, demo.scheduler, &panel);
        view->setIconSize(iconSize);
        view->setApp(apps[i]);
        // Cells 0 to 15, the first two rows, draw normally. Every cell from index 16 on is in
        // delete mode.
        view->setDeleteMode(i >= 2 * columns);
        view->move(int(16 + (i % columns) * (cell.width() + 16)), int(16 + (i / columns) * (cell.height() + 12)));
        view->resize(view->sizeHint());
        // Index `columns` is the first cell of the second row. It alone gets a synthetic enter
        // event at (1, 1), which starts its hover state.
        if (i == columns) {
            QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
            QCoreApplication::sendEvent(view, &enter);
        }
    }
    demo.scheduler.advance(0.5); // the hover animation runs to its end
    return panel.grab().toImage();
}

/// The whole launcher as it covers the built-in display, over a desktop picture: on `page`, or
/// filtered by `search`.
QImage launcherPanel(int page, const QString& search = {}, qreal ratio = 1)
{
    // The launcher scene builds the launcher's whole root view. show selects the page and applies
    // the search filter before the root is drawn over the wallpaper.
    demoscenes::LauncherScene scene;
    scene.show(page, search);
    return overWallpaper(scene.root(), ratio);
}

/// The search bar, empty with its placeholder and with a search typed.
QImage searchBarPanel(qreal ratio = 1)
{
    using namespace quillora;
    // Both search bars sit on one 420 by 120 HUD-material backdrop, so the empty and the typed
    // state can be compared on the same ground.
    VisualEffectView backdrop(VisualEffectView::Material::HudWindow);
    backdrop.resize(420, 120);
    auto* empty = new SearchBarView(&backdrop);
    // Each bar is 372 points wide at x 24. The empty one sits at y 16 and the typed one at y 68,
    // and each takes its height from its own size hint.
    empty->setGeometry(24, 16, 372, empty->sizeHint().height());
    auto* typed = new SearchBarView(&backdrop);
    typed->setGeometry(24, 68, 372, typed->sizeHint().height());
    // "no" is the same query the launcher's search snapshots use, so the bar and the filtered grid
    // can be checked against each other.
    typed->setText(QStringLiteral("no"));
    return rendered(backdrop, ratio);
}

/// One key cap as the Keymap draws it, with room around it for its rims, shadow and press.
class KeyCapSample : public QWidget {
public:
    // An 8-point border on every side, so the cap's rims, shadow and press offset are not clipped.
    // The widget is therefore 16 points larger than the cap in each direction.
    static constexpr int Room = 8;

    // The key is copied, but the shadow cache is held by reference. The cache must outlive every
    // sample; keyboardFinishesPanel declares it before its panel for exactly this reason.
    KeyCapSample(const quillora::KeyboardKeyBase& key, QSizeF size, quillora::KeyboardKeyShadowCache& shadows,
                 QWidget* parent)
        : QWidget(parent),
          m_key(key),
          m_size(size),
          m_shadows(shadows)
    {
        resize((size + QSizeF(2 * Room, 2 * Room)).toSize());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The cap is painted at its own size, inset by Room, and shares the cache, so samples of
        // the same size and finish can reuse one computed shadow.
        m_key.paint(p, QRectF(QPointF(Room, Room), m_size), &m_shadows);
    }

private:
    // A copy of the key's state: plain, hovered, assigned, pressed or ISO return, together with
    // its finish.
    quillora::KeyboardKeyBase m_key;
    // The cap's own size in points, without the Room border.
    QSizeF m_size;
    quillora::KeyboardKeyShadowCache& m_shadows;
};

/// The keyboard's case in every finish, each with a row of keys (plain, hovered, assigned,
/// pressed) and the ISO return, over a desktop picture; automatic on a Mac guessed as starlight.
QImage keyboardFinishesPanel(qreal ratio = 1)
{
    using namespace quillora;
    // The hardware description is passed to every chassis view, so that the automatic finish,
    // whose appearance depends on the machine, resolves the same way in every cell.
    sim::SimHardwareInfo hardware;
    hardware.setModelIdentifier(QStringLiteral("Mac15,13"));
    hardware.setModelNumber(platform::RegistryProperty::fromData(QByteArrayLiteral("MXCU3LL/A STARLIGHT\n")));

    constexpr double scale = 0.35; // of the 3635-unit board: a 1272-point keyboard
    // A key is 219 board units square, so 76.65 points at this scale. The ISO return is 243.5 by
    // 461 units, about 85.2 by 161.4 points.
    const QSizeF key(219 * scale, 219 * scale);
    const QSizeF isoReturn(243.5 * scale, 461 * scale);
    constexpr int gap = 14;
    constexpr int padding = 18;
    // Four keys with their gaps, the ISO return and the padding on both sides: 36 + 4 × (76 + 14)
    // + 85 = 481 points wide and 36 + 161 = 197 points tall. Sizes are truncated to whole points
    // first.
    const QSize outline(padding * 2 + 4 * (int(key.width()) + gap) + int(isoReturn.width()),
                        padding * 2 + int(isoReturn.height()));
    const QMargins overhang = KeyboardChassisView::overhang();
    // Each cell adds the chassis overhang on the left, right and bottom, plus 28 points above for
    // the finish's name.
    const QSize cell(outline.width() + overhang.left() + overhang.right(), outline.height() + 28 + overhang.bottom());

    KeyboardKeyShadowCache shadows;
    QWidget panel;
    const QList<KeyboardFinish>& finishes = allKeyboardFinishes();
    // Finishes fill two columns, with the row count rounded up: five finishes need three rows. The
    // 48 adds a 24-point margin around the grid.
    panel.resize(2 * cell.width() + 48, int((finishes.size() + 1) / 2) * cell.height() + 48);
    for (qsizetype i = 0; i < finishes.size(); ++i) {
        const KeyboardFinish finish = finishes[i];
        // Finish i goes to column i % 2 and row i / 2. The chassis starts after the left overhang
        // and 28 points down, leaving room for the label placed 24 points above it.
        const QPoint origin(int(24 + (i % 2) * cell.width() + overhang.left()), int(24 + (i / 2) * cell.height() + 28));
        auto* name = new QLabel(displayName(finish), &panel);
        QPalette white = name->palette();
        white.setColor(QPalette::WindowText, Qt::white);
        name->setPalette(white);
        name->move(origin + QPoint(0, -24));
        auto* chassis = new KeyboardChassisView(hardware, &panel);
        chassis->setFinish(finish);
        // The chassis corner radius is taken for a whole board of 3635 units at this scale, so the
        // short sample case has the same corners as a full keyboard.
        chassis->setCornerRadius(KeyboardChassisView::cornerRadius(3635 * scale));
        chassis->setOutlineGeometry(QRect(origin, outline));
        const KeyboardKeyBase states[] = {
            {false, false, false, false, finish}, // plain
            {false, true, false, false, finish}, // hovered
            {false, false, true, false, finish}, // assigned
            {false, false, false, true, finish}, // pressed
        };
        // Keys go left to right from inside the padding. Each step is the truncated key width plus
        // the gap: 76 + 14 = 90 points.
        QPoint at = origin + QPoint(padding, padding);
        for (const KeyboardKeyBase& state : states) {
            auto* sample = new KeyCapSample(state, key, shadows, &panel);
            // Moving the sample up and left by Room puts the cap's face, not the sample widget's
            // corner, at `at`.
            sample->move(at - QPoint(KeyCapSample::Room, KeyCapSample::Room));
            at.rx() += int(key.width()) + gap;
        }
        // The ISO return follows the four keys in the same row, at the `at` left after the loop.
        // The leading true in its state is the flag that marks the ISO return.
        auto* iso = new KeyCapSample({true, false, false, false, finish}, isoReturn, shadows, &panel);
        iso->move(at - QPoint(KeyCapSample::Room, KeyCapSample::Room));
    }

    // The whole grid is composited over the desktop picture, so the finishes are judged against
    // the background they are seen on.
    return overWallpaper(panel, ratio);
}

/// The keys of a whole keyboard as the Keymap draws them with nothing bound, on the dark case;
/// the keys named in `bound` carry the given binding (letter, icon and title) instead.
class KeyboardSample : public QWidget {
public:
    // Only the keys named in `bound` get a child content widget. All the other keys are painted
    // directly in paintEvent from the layout's specs.
    KeyboardSample(const quillora::KeyboardLayout& layout, double scale, quillora::KeyboardFinish finish,
                   bool capsLockOn, quillora::AppIconCache& icons,
                   const QHash<QString, quillora::KeyAssignment>& bound = {}, QWidget* parent = nullptr)
        : QWidget(parent),
          m_layout(layout),
          m_scale(scale),
          m_finish(finish),
          m_capsLockOn(capsLockOn),
          m_bound(bound)
    {
        using namespace quillora;
        // The board is 3635 by 1562 units, scaled, with Room on every side. At 0.3 that is 1090 +
        // 24 by 468 + 24 points.
        resize(int(3635 * scale) + 2 * Room, int(1562 * scale) + 2 * Room);
        // Bound keys only. Each KeyboardKeyAssignedContent is parented to this sample, so the
        // sample owns and deletes it; m_contents holds just a pointer to it.
        for (const KeyboardKeySpec& spec : m_layout.keys) {
            if (!m_bound.contains(spec.id))
                continue;
            const QRectF face = faceOf(spec);
            auto* content = new KeyboardKeyAssignedContent(icons, this);
            // The content repaints the whole sample when its icon arrives, because its pixels are
            // drawn from this widget's paintEvent and not by itself.
            content->setOnIconChange([this] { update(); });
            // Its face's coordinates start at the whole point the face starts on.
            const QPointF corner = face.toAlignedRect().topLeft();
            // The content area is worked out in face-local coordinates: a face at (12.6, 40.2) has
            // its corner at (12, 40), so its local top-left is (0.6, 0.2). The sub-point placement
            // matches how the full board draws it.
            const QRectF inner = KeyboardKeyDefaultContent::contentArea(QRectF(face.topLeft() - corner, face.size()));
            content->setContent(m_bound.value(spec.id), spec.legend, face.size(), inner, finish);
            // Stores the content together with the corner that paintEvent translates to.
            m_contents.insert(spec.id, {content, corner});
        }
    }

    // A 12-point border round the board, used by both the widget size and faceOf, so that outer
    // keys' rims and shadows are not cut.
    static constexpr int Room = 12;

protected:
    // Maps a key's frame in board units to points in this widget: at scale 0.3, a frame at x 400
    // lands at 12 + 120 = 132.
    QRectF faceOf(const quillora::KeyboardKeySpec& spec) const
    {
        const QRectF f = spec.frame;
        return QRectF(Room + f.x() * m_scale, Room + f.y() * m_scale, f.width() * m_scale, f.height() * m_scale);
    }

    void paintEvent(QPaintEvent*) override
    {
        using namespace quillora;
        QPainter p(this);
        // Glass gets a blue-grey case, so its translucent caps have something to show through.
        // Every other finish sits on the dark case.
        p.fillRect(rect(), m_finish == KeyboardFinish::glass ? QColor(70, 96, 128) : QColor(38, 38, 42));
        const QColor foreground =
            m_finish == KeyboardFinish::glass ? QColor::fromRgbF(1, 1, 1, 0.64f) : QColor(216, 216, 216);
        for (const KeyboardKeySpec& spec : m_layout.keys) {
            const QRectF face = faceOf(spec);
            const bool bound = m_bound.contains(spec.id);
            KeyboardKeyBase base;
            // The ISO return is recognised by its shape, taller than 1.5 times its width: 461 /
            // 243.5 ≈ 1.89 passes, while a square key's 1.0 does not.
            base.isISOReversedReturn = face.height() > face.width() * 1.5;
            base.hasAssignment = bound;
            base.finish = m_finish;
            base.paint(p, face, &m_shadows);
            // A bound key gets its cap with the assignment look, but no default legend. Its
            // content is drawn in the second pass.
            if (bound)
                continue;
            // Unbound keys get the default legend, laid out from the spec within the cap's content
            // area and following the caps lock state.
            KeyboardKeyDefaultContent::paint(
                p,
                KeyboardKeyDefaultContent::layout(spec, face.size(), KeyboardKeyDefaultContent::contentArea(face),
                                                  m_capsLockOn),
                foreground);
        }
        // What is bound is drawn over all the caps.
        for (const auto& [content, corner] : std::as_const(m_contents)) {
            p.save();
            // The painter is moved to the stored corner, because each content's coordinates start
            // at its face's aligned corner.
            p.translate(corner);
            content->paint(p);
            p.restore();
        }
    }

private:
    quillora::KeyboardLayout m_layout;
    double m_scale;
    quillora::KeyboardFinish m_finish;
    bool m_capsLockOn;
    // The bindings are copied, so the caller's table can go out of scope once the sample is built.
    QHash<QString, quillora::KeyAssignment> m_bound;
    // Maps each key id to its content widget and that content's whole-point corner, which
    // paintEvent translates to.
    QHash<QString, std::pair<quillora::KeyboardKeyAssignedContent*, QPointF>> m_contents;
    // Each sample owns its own shadow cache, reused by every cap it paints.
    quillora::KeyboardKeyShadowCache m_shadows;
};

/// A whole keyboard's unbound keys in one physical layout and legend style.
QImage keyboardLegendsPanel(quillora::KeyboardPhysicalLayout physical, quillora::KeyboardLegendStyle style,
                            bool capsLockOn, double scale, qreal ratio = 1)
{
    using namespace quillora;
    // The demo desktop supplies the input sources that the layout reads its legend text from. No
    // bindings are given, so every key shows its default legend on the space black finish.
    DemoDesktop demo;
    KeyboardSample sample(KeyboardLayout(physical, style, demo.desktop.inputSources()), scale,
                          KeyboardFinish::spaceBlack, capsLockOn, demo.icons);
    return rendered(sample, ratio);
}

/// Keys with bindings: a favourite that runs (the dot), one that does not, a long window title,
/// a modifier without a legend, on the glass finish or another, with full-size or compact keys.
QImage boundKeysPanel(quillora::KeyboardFinish finish, double scale, qreal ratio = 1)
{
    using namespace quillora;
    DemoDesktop demo;
    // Looks up the demo desktop's application by name for each binding.
    auto app = [&](const QString& name) { return demo.app(name); };
    // Key ids map to a title, the application and the flag that, per the doc comment, shows the
    // running dot. The long title tests truncation, and "command" and "space" test a modifier and
    // the space bar carrying a binding.
    const QHash<QString, KeyAssignment> bound{
        {QStringLiteral("q-row-letter-0"), {QStringLiteral("Mail"), app(QStringLiteral("Mail")), true}},
        {QStringLiteral("q-row-letter-1"), {QStringLiteral("Notes"), app(QStringLiteral("Notes")), false}},
        {QStringLiteral("home-row-letter-0"),
         {QStringLiteral("Quarterly report — final draft for the board meeting"), app(QStringLiteral("Notes")), false}},
        {QStringLiteral("home-row-letter-1"), {QStringLiteral("Calendar"), app(QStringLiteral("Calendar")), true}},
        {QStringLiteral("number-1"), {QStringLiteral("Safari"), app(QStringLiteral("Safari")), false}},
        {QStringLiteral("command"), {QStringLiteral("Safari"), app(QStringLiteral("Safari")), true}},
        {QStringLiteral("space"), {QStringLiteral("Inbox — 3 unread"), app(QStringLiteral("Mail")), false}},
    };
    KeyboardSample sample(
        KeyboardLayout(KeyboardPhysicalLayout::ansi, KeyboardLegendStyle::modern, demo.desktop.inputSources()), scale,
        finish, false, demo.icons, bound);
    // The sample is shown before the icons are loaded, so the content's icon callbacks repaint it
    // before the render.
    sample.show();
    demo.loadIcons();
    return rendered(sample, ratio);
}

/// A window as a capture shows it: a title bar, a sidebar and lines of content.
QImage sampleWindowCapture(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(250, 250, 252));
    QPainter p(&image);
    // Every measurement is in units of width / 680: a 1360-wide capture has unit 2, a 56-pixel
    // title bar and a 320-pixel sidebar. The height is not scaled, so tall captures show empty
    // space under the content.
    const double unit = width / 680.0;
    p.fillRect(QRectF(0, 0, width, 28 * unit), QColor(232, 232, 236));
    p.fillRect(QRectF(0, 28 * unit, 160 * unit, height), QColor(240, 240, 244));
    p.setPen(Qt::NoPen);
    // Nine sidebar rows. The third, index 2, is drawn in the accent blue so it reads as the
    // selected item.
    for (int i = 0; i < 9; ++i) {
        p.setBrush(i == 2 ? QColor(0, 122, 255) : QColor(210, 210, 218));
        p.drawRoundedRect(QRectF(16 * unit, (48 + i * 26) * unit, 128 * unit, 14 * unit), 4 * unit, 4 * unit);
    }
    p.setBrush(QColor(200, 200, 208));
    // Twelve content lines whose widths cycle through 440, 350 and 260 units, so the page reads as
    // ragged text.
    for (int i = 0; i < 12; ++i)
        p.drawRoundedRect(QRectF(184 * unit, (52 + i * 28) * unit, (440 - (i % 3) * 90) * unit, 10 * unit), 3 * unit,
                          3 * unit);
    return image;
}

/// Interactive keys in every state, one row per finish over the dark case (glass over blue):
/// plain, hovered (the lift), pressed on the keyboard, bound to a window, bound and hovered,
/// and on a transparent frame unbound (nothing drawn) and bound.
QImage keyStatesPanel(qreal ratio = 1)
{
    using namespace quillora;
    // A Mail window titled like its inbox. It is bound to the columns that show a key bound to a
    // window.
    DemoDesktop demo;
    const ApplicationItem mail = demo.app(QStringLiteral("Mail"));
    KeymapWindow inbox;
    inbox.id = QStringLiteral("inbox");
    inbox.title = QStringLiteral("Inbox — 3 unread");
    inbox.app = mail;
    // One letter key, reused for every cell. Only the finish, binding, frame and hover or press
    // change between them.
    const KeyboardKeySpec letter{QStringLiteral("a"), 0, QRectF(400, 700, 220, 219),
                                 KeyboardKeySpec::Kind::plain(KeyboardKeySpec::Kind::Case::printable),
                                 KeyboardLegend{QStringLiteral("a"), std::nullopt}};

    constexpr int side = 80; // a key at a scale of about 0.36
    constexpr int gap = 22;
    constexpr int columns = 7;
    QWidget panel;
    // Seven columns of 80-point keys with 22-point gaps: 22 + 7 × 102 = 736 points wide. Each row
    // takes 80 + 44 points, so the panel is 22 + 248 = 270 points tall.
    panel.resize(gap + columns * (side + gap), gap + 2 * (side + 2 * gap));
    QPalette back = panel.palette();
    panel.setAutoFillBackground(true);
    back.setColor(QPalette::Window, QColor(38, 38, 42));
    panel.setPalette(back);
    auto* glassBand = new QWidget(&panel);
    // The glass row sits on this blue band, which starts where the second row's strip begins, at
    // 124 points.
    glassBand->setGeometry(0, side + 2 * gap, panel.width(), side + 2 * gap);
    QPalette blue = glassBand->palette();
    blue.setColor(QPalette::Window, QColor(70, 96, 128));
    glassBand->setAutoFillBackground(true);
    glassBand->setPalette(blue);

    // Every key gets its own press state. The unique_ptrs keep each address stable as the vector
    // grows, and the vector outlives the render, because the key views hold raw pointers to them.
    std::vector<std::unique_ptr<KeyPressState>> presses;
    const KeyboardFinish finishes[] = {KeyboardFinish::spaceBlack, KeyboardFinish::glass};
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < columns; ++column) {
            KeyboardKeyView::Inputs inputs;
            inputs.spec = letter;
            inputs.keyboardFinish = finishes[row];
            inputs.mode = KeymapMode::windows;
            // Columns 3, 4 and 6 carry the inbox window, giving bound, bound and hovered, and
            // transparent bound.
            if (column == 3 || column == 4 || column == 6)
                inputs.window = inbox;
            // Columns 5 and 6 sit on the transparent keyboard frame.
            inputs.transparentKeyboardFrame = column >= 5;
            presses.push_back(std::make_unique<KeyPressState>());
            auto* key = new KeyboardKeyView(demo.icons, demo.scheduler, demo.scheduler, presses.back().get(), &panel);
            key->setInputs(inputs);
            key->setGeometry(gap + column * (side + gap), gap + row * (side + 2 * gap), side, side);
            // Column 1 and the bound column 4 get a synthetic enter event, which starts their
            // hover lift.
            if (column == 1 || column == 4) {
                QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
                QCoreApplication::sendEvent(key, &enter);
            }
            // Only column 2 is marked as held on the keyboard.
            if (column == 2)
                presses.back()->setPressed(true);
        }
    }
    panel.show();
    demo.loadIcons();
    // The manual clock moves on one second, so transitions started by hover or press finish before
    // the render instead of being caught part-way.
    demo.scheduler.advance(1);
    return rendered(panel, ratio);
}

/// The window thumbnails of windows mode over the left part of a bound board, as they come
/// from the thumbnail state: one window without a title, one whose capture failed (no
/// thumbnail, only its bound key).
QImage thumbnailLayerPanel(double scale, qreal ratio = 1)
{
    using namespace quillora;
    DemoDesktop demo;
    auto app = [&](const QString& name) { return demo.app(name); };
    // Each window's id is "window-N" and its windowID is N. The captures table is looked up by
    // that N.
    auto window = [&](const QString& title, const QString& appName, quint32 number) {
        KeymapWindow w;
        w.id = QStringLiteral("window-%1").arg(number);
        w.title = title;
        w.app = app(appName);
        w.windowID = number;
        return w;
    };
    // ANSI key codes: A, T, 1, N and W.
    const QHash<quint16, KeymapWindow> windows{
        {0, window(QStringLiteral("Inbox — 3 unread"), QStringLiteral("Mail"), 11)},
        {17,
         window(QStringLiteral("Quarterly report — final draft for the board meeting"), QStringLiteral("Notes"), 12)},
        {18, window(QStringLiteral("Start page"), QStringLiteral("Safari"), 13)},
        {45, window(QString(), QStringLiteral("Calendar"), 14)},
        {13, window(QStringLiteral("Cannot be captured"), QStringLiteral("Notes"), 15)},
    };
    // Captures exist for windows 11 to 14. Window 15 has none, so its capture fails and it shows
    // only its bound key.
    const QHash<quint32, QImage> captures{{11, sampleWindowCapture(1360, 840)},
                                          {12, sampleWindowCapture(900, 1100)},
                                          {13, sampleWindowCapture(1600, 900)},
                                          {14, sampleWindowCapture(1200, 760)}};
    KeymapWindowPreviewState state(
        2.0,
        [&](quint32 id, const QSizeF&) -> std::optional<QImage> {
            // An id with no capture answers nullopt, the failed-capture path.
            if (!captures.contains(id))
                return std::nullopt;
            return captures.value(id);
        },
        demo.scheduler, demo.scheduler, WorkQueue::Mode::Manual);
    const KeyboardLayout layout(KeyboardPhysicalLayout::ansi, KeyboardLegendStyle::modern, demo.desktop.inputSources());
    // The state starts on every window and the ANSI layout, and queues its layout and capture
    // work.
    state.start(windows, layout, 0);
    // Drains until a whole round runs nothing. Layout may schedule captures and captures may post
    // results, so a single pass over each queue would stop too early.
    for (;;) {
        int ran = demo.scheduler.runPending();
        ran += state.layoutQueue().runAll();
        ran += state.captureQueue().runAll();
        if (ran == 0)
            break;
    }

    QHash<QString, KeyAssignment> bound;
    for (const KeyboardKeySpec& spec : layout.keys)
        if (spec.keyCode && windows.contains(*spec.keyCode)) {
            const KeymapWindow& w = windows[*spec.keyCode];
            // A window with an empty title is bound under its application's name, as with the
            // Calendar window.
            bound.insert(spec.id, {w.title.isEmpty() ? w.app.name : w.title, w.app, false});
        }
    KeyboardSample board(layout, scale, KeyboardFinish::spaceBlack, false, demo.icons, bound);
    // The thumbnail layer is a child of the board, inset by Room, so its origin matches the board
    // origin that faceOf adds Room to.
    auto* layer = new KeymapWindowMiniPreviewLayer(state, demo.icons, &board);
    layer->setGeometry(KeyboardSample::Room, KeyboardSample::Room, board.width() - 2 * KeyboardSample::Room,
                       board.height() - 2 * KeyboardSample::Room);
    layer->setWindows(windows);
    layer->setScale(scale);
    board.show();
    demo.loadIcons();
    // The left part of the board, where the thumbnails are.
    const QImage whole = rendered(board, ratio);
    // Keeps the left 62 % of the board, where the five bound keys and their thumbnails sit.
    return whole.copy(QRect(QPoint(0, 0), QSize(int(whole.width() * 0.62), whole.height())));
}

/// What the board snapshot opens on a key.
enum class BoardPopover { none, picker, menu };

/// The whole Keymap board in a 1440 by 760 panel over a desktop picture, on the demo desktop
/// with Mail's windows in front: `physical` keyboard, `mode`, `finish`, the transparent frame,
/// and perhaps a key's popover drawn where it opens (the favourite picker on the first letter
/// key in favourites mode, the action menu of the first window's key in windows mode).
QImage boardPanel(quillora::KeyboardPhysicalLayout physical, quillora::KeymapMode mode, quillora::KeyboardFinish finish,
                  bool transparent, BoardPopover popover = BoardPopover::none)
{
    using namespace quillora;
    DemoDesktop demo;
    // The simulated keyboard type is set to match `physical` before the model is built, so the
    // model's layout follows it.
    const quint32 type = physical == KeyboardPhysicalLayout::iso ? sim::SimInputSources::isoKeyboardType
        : physical == KeyboardPhysicalLayout::jis                ? sim::SimInputSources::jisKeyboardType
                                                                 : sim::SimInputSources::ansiKeyboardType;
    demo.desktop.inputSources().setKeyboardType(type);
    DemoKeymap keymap(demo);
    KeymapModel& model = keymap.model;
    const std::optional<platform::RunningApplication> front = demo.desktop.platform().workspace->frontmostApplication();
    model.prepareForPresentation(KeyboardLegendStyle::modern, front);
    for (const QString& name : {QStringLiteral("Mail"), QStringLiteral("Safari"), QStringLiteral("Notes")})
        model.assignFavorite(demo.app(name), quint16(name == QStringLiteral("Mail") ? 46 : name.size()));
    model.selectMode(mode);
    // Presented is set after the mode is selected.
    model.setPresented(true);

    QWidget panel;
    panel.resize(1440, 760);
    // The board view reads the model, catalog, icons and the platform's application, hardware and
    // event taps, and is parented to the panel.
    KeyboardBoardView board({model, demo.store, demo.icons, *demo.desktop.platform().application,
                             *demo.desktop.platform().hardwareInfo, *demo.desktop.platform().eventTaps, demo.scheduler,
                             demo.scheduler},
                            &panel);
    board.setGeometry(panel.rect());
    // The board is 1320 points wide at (60, 110), and its height keeps the board's own aspect,
    // BoardHeight / BoardWidth.
    const double width = 1320;
    board.setBoardGeometry(
        QRectF(60, 110, width, width * KeyboardBoardView::BoardHeight / KeyboardBoardView::BoardWidth));
    board.setOverlaySize(panel.size());
    board.setKeyboardFinish(finish);
    board.setTransparentKeyboardFrame(transparent);
    panel.show();
    // Processing events lets the board lay out its keys before the thumbnails are requested.
    QCoreApplication::processEvents();

    // The thumbnails as the simulated window server captures them.
    for (int round = 0; round < 20; ++round)
        if (demo.scheduler.runPending() + model.windowPreviews().layoutQueue().runAll()
                + model.windowPreviews().captureQueue().runAll()
            == 0)
            break;

    KeymapKeyPopover* open = nullptr;
    // Takes the first key with a code that fits: any printable key opens the picker with a click,
    // and a key whose code has a window opens the menu with a right click. Once `open` is set, the
    // remaining keys are skipped. If no key fits, the picture shows no popover.
    for (const KeyboardKeySpec& spec : model.layout().keys) {
        if (open || !spec.keyCode)
            continue;
        KeyboardKeyView* key = board.keyView(spec.id);
        if (popover == BoardPopover::picker && spec.kind.kindCase() == KeyboardKeySpec::Kind::Case::printable) {
            board.handleClick(spec);
            open = key->popover();
        } else if (popover == BoardPopover::menu && model.windowsByKeyCode().contains(*spec.keyCode)) {
            board.handleRightClick(spec);
            open = key->popover();
        }
    }
    demo.loadIcons();
    QCoreApplication::processEvents();
    QImage image = overWallpaper(panel, 1);
    if (open) {
        QPainter p(&image);
        // The popover is drawn by hand because the panel's render does not include it. Its global
        // position is mapped into panel coordinates so it lands where it opens.
        open->render(&p, panel.mapFromGlobal(open->pos()), QRegion(), QWidget::DrawChildren);
    }
    return image;
}

/// The held-key card as it shows over the Keymap's darkened panel, for the demo application
/// `appName`.
QImage holdCardPanel(const QString& appName, const QString& title, const std::optional<QString>& subtitle,
                     const std::optional<QImage>& image, qreal ratio = 1)
{
    using namespace quillora;
    DemoDesktop demo;
    KeymapHeldPreview preview;
    preview.keyCode = 12;
    preview.title = title;
    preview.subtitle = subtitle;
    // Every application with a matching name is assigned, so the last match wins.
    for (const ApplicationItem& app : demo.store.apps())
        if (app.name == appName)
            preview.app = app;
    preview.image = image;
    // A window id is set only when an image is given. Without one, the card shows the application
    // form, as with Safari and Calendar.
    preview.windowID = image ? std::optional<quint32>(41) : std::nullopt;
    KeymapHoldHUD card(preview, demo.icons);
    card.show();
    demo.loadIcons();

    // A 40-point margin round the card shows some of the dimmed backdrop.
    const QSize margin(40, 40);
    QImage out((QSizeF(card.size() + 2 * margin) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(ratio);
    QPainter p(&out);
    // The gradient runs in points, dividing the pixel size by the ratio, because the painter
    // already scales by the image's ratio.
    QLinearGradient wallpaper(0, 0, out.width() / ratio, out.height() / ratio);
    wallpaper.setColorAt(0, QColor(38, 84, 124));
    wallpaper.setColorAt(1, QColor(232, 168, 96));
    p.fillRect(QRectF(0, 0, out.width() / ratio, out.height() / ratio), wallpaper);
    p.fillRect(QRectF(0, 0, out.width() / ratio, out.height() / ratio), QColor(0, 0, 0, 184)); // the panel's backdrop
    p.end();
    // The card is rendered after the painter has ended, at the margin offset.
    card.render(&out, QPoint(margin.width(), margin.height()), QRegion(), QWidget::DrawChildren);
    return out;
}

/// The Keymap's model on the demo desktop (its front application in front), for the views that
/// read it.
struct KeymapDemo {
    // Declared first, so the demo desktop exists before the Keymap that is built on it and is
    // destroyed after it.
    DemoDesktop demo;
    DemoKeymap keymap{demo};
    // A short name for the model inside `keymap`, used by every caller.
    quillora::KeymapModel& model = keymap.model;

    /// Prepares the model for the frontmost application, as showing the Keymap does.
    void prepare() { model.prepareForPresentation(quillora::KeyboardLegendStyle::modern, std::nullopt); }

    /// Opens `count` more windows of the frontmost application.
    void openWindows(int count)
    {
        // Needs a frontmost application, which is dereferenced without a check. Every window is
        // 900 by 600, offset by one point per index so each is distinct.
        const auto front = demo.desktop.platform().workspace->frontmostApplication();
        for (int i = 1; i <= count; ++i) {
            quillora::sim::SimAccessibility::WindowSpec spec;
            spec.title = QStringLiteral("Tab group %1").arg(i);
            spec.frame = QRectF(100 + i, 100 + i, 900, 600);
            demo.desktop.accessibility().openWindow(front->processID, spec);
        }
    }
};

/// The whole content of the Keymap's panel at `size` over a desktop picture, on the demo desktop
/// (its front application with ten more windows, three favourites): `mode`, the update link when
/// `update`, in Arabic when `arabic`, and the held-key card of the first window when `held`.
QImage keymapRootPanel(QSize size, quillora::KeymapMode mode, bool update = false, bool arabic = false,
                       bool held = false, qreal ratio = 1)
{
    using namespace quillora;
    KeymapDemo k;
    // The localization is shared for as long as the panel builds and is cleared before return, so
    // later panels start without it.
    AppLocalization localization(k.demo.defaults);
    localization.setLanguage(arabic ? AppLanguage::Arabic : AppLanguage::EnglishUS);
    AppLocalization::setShared(&localization);
    // The windows are opened before prepare, so the model discovers them.
    k.openWindows(10);
    k.prepare();
    for (const QString& name : {QStringLiteral("Mail"), QStringLiteral("Notes"), QStringLiteral("Calendar")})
        k.model.assignFavorite(k.demo.app(name), quint16(name.size() + 10));
    UpdateController updates(
        k.demo.desktop.updater(), false,
        {{QString::fromLatin1(platform::Updater::feedAddressKey), QStringLiteral("https://example.invalid/feed")}});
    if (update)
        k.demo.desktop.updater().deliverUpdate({QStringLiteral("2.4.1"), QStringLiteral("241")});
    k.model.setPresented(true);
    k.model.selectMode(mode);
    {
        // The root view is scoped so it is destroyed before `updates` and the other locals it
        // references.
        KeymapRootView root(k.model, k.demo.store, k.demo.settings, updates, localization, [] {},
                            {k.demo.icons, k.demo.desktop.platform(), k.demo.scheduler, k.demo.scheduler});
        root.resize(size);
        root.show();
        QCoreApplication::processEvents();
        // Each round moves the clock 0.3 seconds and then drains the scheduler and both preview
        // queues. The loop ends when a round runs nothing, after at most 20 rounds (6 seconds).
        for (int round = 0; round < 20; ++round) {
            k.demo.scheduler.advance(0.3);
            if (k.demo.scheduler.runPending() + k.model.windowPreviews().layoutQueue().runAll()
                    + k.model.windowPreviews().captureQueue().runAll()
                == 0)
                break;
        }
        // The held card is the first discovered window with a fixed window id and a sample
        // capture. The clock moves one more second so the card's appearance finishes.
        if (held && !k.model.discoveredWindows().isEmpty()) {
            const KeymapWindow& window = k.model.discoveredWindows().first();
            KeymapHeldPreview preview;
            preview.keyCode = 1;
            preview.title = window.title;
            preview.subtitle = window.app.name;
            preview.app = window.app;
            preview.windowID = 41;
            preview.image = sampleWindowCapture(1360, 840);
            k.model.previewState().setPreview(preview);
            k.demo.scheduler.advance(1);
        }
        k.demo.loadIcons();
        QCoreApplication::processEvents();
        QImage image = overWallpaper(root, ratio);
        AppLocalization::setShared(nullptr);
        return image;
    }
}

/// The Keymap's favourite picker on the key Q over the demo catalog: with `favorite` bound to
/// the key (none when empty) and `query` typed, in the light or dark appearance.
QImage favoritePickerPanel(const QString& favorite, const QString& query, bool dark, qreal ratio = 1)
{
    using namespace quillora;
    KeymapDemo k;
    DemoDesktop& demo = k.demo;
    KeymapModel& model = k.model;
    // The picker is opened for the key with code 12. A favourite named in `favorite` is bound to
    // that same key.
    constexpr quint16 key = 12;
    for (const ApplicationItem& app : demo.store.apps())
        if (app.name == favorite)
            model.assignFavorite(app, key);
    KeymapAppPickerView picker(
        key, {model, demo.store, demo.icons, *demo.desktop.platform().application, demo.scheduler}, [] {}, [] {});
    applyAppearance(picker, dark);
    picker.show();
    demo.scheduler.runPending();
    // Each character of the query is sent as a key press to the search field, so the picker
    // filters as it would while typing.
    for (const QChar c : query) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(picker.searchField(), &press);
    }
    demo.loadIcons();
    QCoreApplication::processEvents();
    return rendered(picker, ratio);
}

/// The Keymap panel's backdrop: a desktop picture under black at 72 %.
void paintKeymapBackdrop(QPainter& p, const QRectF& all)
{
    // These are the same two colours and the same dimming as holdCardPanel. Pictures made by
    // either function share one backdrop.
    QLinearGradient wallpaper(0, 0, all.width(), all.height());
    wallpaper.setColorAt(0, QColor(38, 84, 124));
    wallpaper.setColorAt(1, QColor(232, 168, 96));
    p.fillRect(all, wallpaper);
    p.fillRect(all, QColor(0, 0, 0, 184));
}

/// `panel` drawn over the Keymap panel's backdrop.
QImage onKeymapBackdrop(QWidget& panel, qreal ratio)
{
    QImage image((QSizeF(panel.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    QPainter p(&image);
    // The backdrop is painted and its painter ended before render, which opens its own painter on
    // the same image.
    paintKeymapBackdrop(p, QRectF(QPointF(), QSizeF(panel.size())));
    p.end();
    panel.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

/// The Keymap's header in each state, one row each: windows mode with previews on and off,
/// running applications, favourites with the full keyboard shown, zen, without Accessibility, and
/// on the second of two pages of windows.
QImage keymapHeaderPanel(qreal ratio)
{
    using namespace quillora;
    // The transparent keyboard frame is switched on in the settings before the header is built.
    KeymapDemo k;
    k.prepare();
    k.demo.settings.setTransparentKeyboardFrame(true);
    QWidget panel;
    const int rowHeight = 60;
    // The panel is sized for eight rows, but each state is rendered into its own row image, so
    // only the rows actually taken end up in the picture.
    panel.resize(560, rowHeight * 8);
    QList<QImage> rows;
    KeymapHeaderView header(
        k.model, k.demo.settings, k.demo.icons, *k.demo.desktop.platform().urlOpener, [] {}, &panel);
    header.move(20, 0);
    panel.show();
    k.demo.loadIcons();
    // Centres the header vertically in a 60-point row and renders it at that position into a fresh
    // transparent row image. Each call captures the header's current state.
    const auto snap = [&] {
        QImage image((QSizeF(panel.width(), rowHeight) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        header.move(20, (rowHeight - header.height()) / 2);
        header.render(&image, header.pos(), QRegion(), QWidget::DrawChildren);
        rows.append(image);
    };
    snap();
    k.demo.settings.setShowKeymapWindowPreviews(false);
    snap();
    // Apps mode uses the first application in appsByKeyCode. That application is made a favourite
    // on the first free key, so favourites mode has something to show.
    k.model.selectMode(KeymapMode::apps);
    snap();
    const ApplicationItem mail = k.model.appsByKeyCode().begin().value();
    k.model.assignFavorite(mail, k.model.availableShortcutKeyCodes().first());
    k.model.selectMode(KeymapMode::favorites);
    k.model.setShowsFullFavoriteKeyboard(true);
    snap();
    k.model.selectMode(KeymapMode::zen);
    snap();
    // Accessibility is turned off and the model prepared again, so the header shows its
    // missing-permission state.
    k.demo.desktop.permissions().setAccessibility(false);
    k.prepare();
    snap();
    k.demo.desktop.permissions().setAccessibility(true);
    // With Accessibility back on, 60 more windows make the model page them. Moving one page
    // forward shows the second page.
    k.openWindows(60);
    k.prepare();
    k.model.moveWindowPage(1);
    k.demo.loadIcons();
    snap();

    // Seven row images are stacked, 420 points in all, over the Keymap backdrop. Each row carries
    // the ratio, so it is drawn in points.
    QImage image((QSizeF(panel.width(), rowHeight * rows.size()) * ratio).toSize(),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    QPainter p(&image);
    paintKeymapBackdrop(p, QRectF(0, 0, panel.width(), rowHeight * rows.size()));
    for (int i = 0; i < rows.size(); ++i)
        p.drawImage(QPointF(0, i * rowHeight), rows[i]);
    return image;
}

/// The Keymap's header with the mode menu open below its mode button, in windows mode with a
/// window hidden from the Keymap (so the menu offers "Show Hidden Windows").
QImage keymapHeaderMenuPanel(qreal ratio)
{
    using namespace quillora;
    KeymapDemo k;
    // One window is opened first, so discoveredWindows is not empty when its first entry is
    // hidden.
    k.openWindows(1);
    k.prepare();
    k.model.hideFromKeymap(k.model.discoveredWindows().first());
    QWidget panel;
    panel.resize(520, 260);
    KeymapHeaderView header(
        k.model, k.demo.settings, k.demo.icons, *k.demo.desktop.platform().urlOpener, [] {}, &panel);
    header.move(20, 20);
    panel.show();
    k.demo.loadIcons();
    // The mode menu is presented only after the header is shown and its icons loaded, so the menu
    // opens with its icons in place.
    header.setModeMenuPresented(true);
    QCoreApplication::processEvents();
    return onKeymapBackdrop(panel, ratio);
}

/// Every symbol drawing by name: at 13 points in the four weights, then at 11, 17 and 32 points
/// regular, in the appearance's text colour. The program's own coloured icon is no symbol.
QImage symbolsPanel(bool dark, qreal ratio)
{
    using Weight = quillora::SymbolImages::Weight;
    QStringList names;
    // The symbol names are every SVG in the ":/icons" resource folder except AppIcon.
    for (const QFileInfo& file : QDir(QStringLiteral(":/icons")).entryInfoList({QStringLiteral("*.svg")}))
        if (file.completeBaseName() != QStringLiteral("AppIcon"))
            names.append(file.completeBaseName());
    const QColor ground = dark ? QColor(40, 40, 44) : QColor(246, 246, 246);
    const QColor text = dark ? QColor(235, 235, 240) : QColor(20, 20, 22);
    const int row = 40;
    const int nameWidth = 170;
    // Seven columns: 13 points in four weights, then 11, 17 and 32 points in regular.
    const std::pair<qreal, Weight> columns[] = {{13, Weight::Regular}, {13, Weight::Medium},  {13, Weight::Semibold},
                                                {13, Weight::Bold},    {11, Weight::Regular}, {17, Weight::Regular},
                                                {32, Weight::Regular}};
    const int column = 40;
    // The width is 170 + 7 × 40 + 16 = 466 points, and each name adds a 40-point row to a 16-point
    // margin.
    const QSize size(nameWidth + int(std::size(columns)) * column + 16, 16 + row * int(names.size()));
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(ground);
    QPainter p(&image);
    p.setPen(text);
    QFont font = p.font();
    font.setPixelSize(12);
    p.setFont(font);
    for (int i = 0; i < names.size(); ++i) {
        const qreal top = 8 + i * row;
        p.drawText(QRectF(10, top, nameWidth, row), Qt::AlignVCenter, names[i]);
        for (int c = 0; c < int(std::size(columns)); ++c) {
            const auto [points, weight] = columns[c];
            const QRectF cell(nameWidth + c * column, top, column, row);
            // Each symbol is a square of its own point size, centred in its 40-point cell, so the
            // sizes can be compared on one baseline.
            quillora::SymbolImages::paint(
                p, names[i], QRectF(cell.center() - QPointF(points / 2, points / 2), QSizeF(points, points)), weight,
                text);
        }
    }
    return image;
}

/// Browser tab cards over the switcher's dark panel: selected, unselected and hovered, with each
/// kind of picture, with badges, and without any picture; in Arabic when `arabic`.
QImage tabCardsPanel(bool arabic, qreal ratio = 1)
{
    using namespace quillora;
    UserDefaults defaults;
    AppLocalization localization(defaults);
    localization.setLanguage(arabic ? AppLanguage::Arabic : AppLanguage::EnglishUS);
    AppLocalization::setShared(&localization);
    ManualScheduler scheduler;

    // A tab's id is its title, so the titles below must differ from one another.
    auto tab = [](const QString& title, const std::optional<QString>& url) {
        BrowserTab t;
        t.id = title;
        t.title = title;
        t.url = url;
        return t;
    };
    const QImage capture = sampleWindowCapture(1360, 850);
    const QImage wide = sampleArtwork(1200, 500);
    const QImage tall = sampleArtwork(600, 900);
    const QImage siteIcon = squircled(sampleArtwork(128, 128), QSize(96, 96));
    const QImage browserIcon = squircled(sampleArtwork(256, 256), QSize(88, 88));
    // Taken through the shared localization set just above, so the notice appears in the chosen
    // language.
    const QString permission = AppLocalization::localizedString(QStringLiteral("Preview permission required"));
    const QString arabicTitle = QStringLiteral("الأخبار العاجلة من حول العالم اليوم وكل يوم");

    struct Sample {
        BrowserTabCard::Content content;
        bool hovered = false;
    };
    QList<Sample> samples;
    // Collects a card's content and whether it is hovered. The parameters after `hovered` are
    // optional, so most calls name only what their case needs.
    auto add = [&](BrowserTab t, std::optional<BrowserTabPreview> preview, bool selected, bool hovered,
                   bool playing = false, bool hibernated = false, std::optional<QString> unavailable = std::nullopt,
                   std::optional<QImage> icon = std::nullopt) {
        BrowserTabCard::Content c;
        c.tab = std::move(t);
        c.preview = std::move(preview);
        c.isSelected = selected;
        c.isPlaying = playing;
        c.isHibernated = hibernated;
        c.previewUnavailableText = std::move(unavailable);
        c.browserIcon = std::move(icon);
        samples.append({c, hovered});
    };
    // The first card is selected and playing; in Arabic it carries a right-to-left title instead.
    add(tab(arabic ? arabicTitle : QStringLiteral("Inbox — 3 unread messages from the team about the launch"),
            QStringLiteral("https://mail.example.com/inbox")),
        BrowserTabPreview::capture(capture), true, false, true, false);
    add(tab(QStringLiteral("Release notes"), QStringLiteral("https://www.example.org/notes")),
        BrowserTabPreview::capture(capture), false, false);
    add(tab(QStringLiteral("A wide page image, cut at both sides"), QStringLiteral("https://news.example.net/a")),
        BrowserTabPreview::pageImage(wide), false, true, true, true);
    add(tab(QStringLiteral("A tall page image keeps its top"), QStringLiteral("https://blog.example.com/post")),
        BrowserTabPreview::pageImage(tall), true, true);
    add(tab(QStringLiteral("Site icon only"),
            QStringLiteral("https://a-very-long-subdomain.of-some-site.example.co.uk/path")),
        BrowserTabPreview::icon(siteIcon), false, false, false, true);
    // A title of only spaces, with no preview, tests the card's fallback to the browser icon.
    add(tab(QStringLiteral("   "), QStringLiteral("https://docs.example.com/")), std::nullopt, false, false, false,
        false, std::nullopt, browserIcon);
    // A title with markup and no URL tests that the text is shown literally. This card also shows
    // the permission notice.
    add(tab(QStringLiteral("<b>Not bold</b>"), std::nullopt), std::nullopt, false, false, false, false, permission);
    add(tab(QStringLiteral("Permission missing"), QStringLiteral("https://example.com/")), std::nullopt, false, true,
        false, false, permission, browserIcon);

    constexpr double width = 216;
    constexpr int columns = 4;
    constexpr double gap = 28;
    const QSizeF card = BrowserTabCard::size(width);
    // Four 216-point cards with 28-point gaps give 4 × 216 + 5 × 28 = 1004 points across. The
    // eight samples make two rows.
    const QSizeF panel(columns * width + (columns + 1) * gap,
                       ((samples.size() + columns - 1) / columns) * (card.height() + gap) + gap);
    QImage out((panel * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(ratio);
    out.fill(QColor(30, 30, 34));
    QPainter p(&out);
    for (qsizetype i = 0; i < samples.size(); ++i) {
        // Each card is built on the stack and painted straight through the translated painter, not
        // rendered as a widget.
        BrowserTabCard view(samples[i].content, scheduler, scheduler);
        view.setHovered(samples[i].hovered);
        // In Arabic the columns are mirrored, so index 0 goes to column 3, as right-to-left
        // reading expects.
        const qsizetype column = arabic ? columns - 1 - i % columns : i % columns;
        p.save();
        p.translate(gap + column * (width + gap), gap + (i / columns) * (card.height() + gap));
        view.paint(p);
        p.restore();
    }
    p.end();
    AppLocalization::setShared(nullptr);
    return out;
}

/// The tab switcher's grid view over a 1440 by 900 panel, fed by browsers on the simulated
/// desktop: `scene` names what the browsers answer ("loading", "empty", "no-browser", "denied",
/// "failed", "ready", "denied-notice", "search", "no-match", "sweep").
QImage tabGridPanel(const QString& scene, bool arabic = false, qreal ratio = 1)
{
    using namespace quillora;
    UserDefaults defaults;
    AppLocalization localization(defaults);
    localization.setLanguage(arabic ? AppLanguage::Arabic : AppLanguage::EnglishUS);
    AppLocalization::setShared(&localization);
    sim::SimDesktop desktop;
    // Screen Recording is missing only in the "denied-notice" scene.
    desktop.permissions().setScreenRecording(scene != "denied-notice");
    ManualScheduler scheduler;
    // A one-thread scripting queue in Manual mode, so the browsers answer only when settle drains
    // it.
    WorkQueue scripting(QString::fromLatin1(BrowserTabScripting::queueLabel), 1, scheduler, WorkQueue::Mode::Manual);
    WorkQueue catalogQueue(QStringLiteral("Quillora.AppStore"), 1, scheduler, WorkQueue::Mode::Manual);
    AppStore appStore(defaults, desktop.platform(), catalogQueue);
    // The demo applications' bundle folder, taken from the source tree.
    const QString applications = QStringLiteral(QUILLORA_SOURCE_DIR "/resources/demo/Applications/");

    std::vector<std::shared_ptr<sim::SimBrowser>> browsers;
    // Launches a browser on the simulated workspace and registers it as an Apple Events target
    // under its process id. It then opens its windows and returns that id.
    auto launch = [&](const QString& bundleIdentifier, const QString& name, sim::SimBrowser::Family family,
                      const QList<QStringList>& windows) {
        platform::RunningApplication app;
        app.bundleIdentifier = bundleIdentifier;
        app.localizedName = name;
        // Chrome's bundle is "Google Chrome.app"; every other name is used as is.
        app.bundlePath = applications + (name == "Chrome" ? QStringLiteral("Google Chrome.app") : name + ".app");
        app.activationPolicy = platform::ActivationPolicy::Regular;
        const auto pid = desktop.workspace().launch(app);
        auto browser = std::make_shared<sim::SimBrowser>(family, pid);
        desktop.appleEvents().addTarget(pid, browser);
        for (const QStringList& pairs : windows) {
            sim::SimBrowser::Window w;
            w.bounds = QRect(80, 60, 1200, 760);
            // Each list alternates tab title and URL. An empty URL leaves the tab without one, and
            // a trailing odd entry is ignored.
            for (qsizetype i = 0; i + 1 < pairs.size(); i += 2) {
                sim::SimBrowser::Tab tab;
                tab.name = pairs[i];
                if (!pairs[i + 1].isEmpty())
                    tab.url = pairs[i + 1];
                w.tabs.append(tab);
            }
            desktop.openBrowserWindow(*browser, w);
        }
        browsers.push_back(browser);
        return pid;
    };
    // Safari gets two windows of seven and five tabs, and Chrome one window of four. "git" matches
    // several titles, which the search scene relies on.
    const QList<QStringList> safariWindows{
        {"Pull requests · quillora", "https://github.com/quillora/pulls", "git rebase --onto explained",
         "https://github.com/docs/rebase", "Issues · quillora", "https://github.com/quillora/issues",
         "Inbox — 3 unread", "https://mail.example.com/inbox", "Weather for the week", "https://weather.example.org/",
         "Release notes", "https://www.example.org/notes", "Untitled page", ""},
        {"Learning git branching", "https://learn.example.net/git", "The git book", "https://book.example.net/git",
         "Recipes: autumn soups", "https://food.example.com/soup", "Maps", "https://maps.example.com/",
         "Long site name", "https://a-very-long-subdomain.of-some-site.example.co.uk/path"}};
    const QList<QStringList> chromeWindows{
        {"Dashboard", "https://grafana.example.io/d/1", "Team calendar", "https://calendar.example.com/week",
         "Design review notes", "https://docs.example.com/d/7", "Flights to Lisbon", "https://travel.example.com/lis"}};
    // Process id 0 means that browser was not launched.
    platform::ProcessID safari = 0;
    platform::ProcessID chrome = 0;
    if (scene != "no-browser") {
        safari = launch(QStringLiteral("com.apple.Safari"), QStringLiteral("Safari"), sim::SimBrowser::Family::safari,
                        scene == "empty" ? QList<QStringList>{} : safariWindows);
        if (scene != "empty")
            chrome = launch(QStringLiteral("com.google.Chrome"), QStringLiteral("Chrome"),
                            sim::SimBrowser::Family::chromium, chromeWindows);
    }
    // In "denied-notice" only Safari refuses automation; in "denied" both browsers do.
    if (scene == "denied" || scene == "denied-notice")
        desktop.appleEvents().setAutomation(safari, sim::SimAppleEvents::Automation::refused);
    if (scene == "denied")
        desktop.appleEvents().setAutomation(chrome, sim::SimAppleEvents::Automation::refused);
    // "failed" always launches both browsers, so browsers[0] and browsers[1] exist here.
    if (scene == "failed") {
        browsers[0]->setReadError(platform::fourCharCode("pnam"), -1712);
        browsers[1]->setReadError(platform::fourCharCode("pnam"), -1712);
    }

    BrowserTabStore store(
        appStore, [] { return false; }, [] { return false; }, [] { return false; },
        BrowserTabStore::Services{desktop.platform(), scheduler, scheduler, scripting, WorkQueue::Mode::Manual});
    // While loading, the browsers never get to answer.
    const auto settle = [&] {
        // Loops until nothing more runs. In the loading scene the scripting queue is never run, so
        // the browsers never answer.
        while ((scene == "loading" ? 0 : scripting.runAll()) + scheduler.runPending() > 0) { }
    };
    store.prepare();
    settle();
    // Every other tab, the even indices, gets a window capture. The grid thus shows both tabs with
    // pictures and tabs without.
    if (scene == "ready" || scene == "sweep") {
        // Window captures for some tabs, as the previews would give them.
        QHash<QString, BrowserTabPreview> previews;
        const QList<BrowserTab> tabs = store.tabs();
        for (qsizetype i = 0; i < tabs.size(); i += 2)
            previews.insert(tabs[i].id, BrowserTabPreview::capture(sampleWindowCapture(1360, 850)));
        store.setPreviews(previews);
    }
    if (scene == "search")
        store.setSearchText(QStringLiteral("git"));
    if (scene == "no-match")
        store.setSearchText(QStringLiteral("nothing like it"));
    if (scene == "sweep")
        store.setSweepProgress(BrowserTabPreviewSweep::Progress{3, 12});

    BrowserTabGridView view(store, localization, QString(), {}, scheduler, scheduler);
    view.resize(1440, 900);
    view.show();
    settle();
    // The backdrop and the sweep capsule ease in; the caret is back at full after one blink.
    scheduler.advance(1.0);
    // Drawn over the wallpaper before the shared localization is cleared, while the view still
    // reads it.
    const QImage image = overWallpaper(view, ratio);
    AppLocalization::setShared(nullptr);
    return image;
}

using demoscenes::settleTabPreviews;

/// The tab switcher over the demo desktop's browsers, every preview setting on and Mail in front,
/// its pictures from the desktop's own windows and web: `sweeping` stops while the capture sweep
/// runs (its capsule shows), else once every picture has come.
QImage tabGridDemoPanel(bool sweeping)
{
    using namespace quillora;
    DemoDesktop demo;
    // Mail is made frontmost before the store is prepared, so it is the application in front when
    // the switcher shows.
    for (const platform::RunningApplication& app : demo.desktop.workspace().runningApplications()) {
        if (app.bundleIdentifier == QLatin1String("com.apple.mail"))
            demo.desktop.workspace().setFrontmost(app.processID);
    }
    AppLocalization localization(demo.defaults);
    AppLocalization::setShared(&localization);
    demoscenes::DemoWindowServices services(demo);
    WorkQueue scripting(QString::fromLatin1(BrowserTabScripting::queueLabel), 1, demo.scheduler,
                        WorkQueue::Mode::Manual);
    // Web previews come from the simulated web server, with their timing on the demo scheduler.
    SimWebTransport web(demo.desktop.webServer(), demo.scheduler);
    // The tab store is built on the demo catalog and services. Two of its three callbacks answer
    // true, which per the doc comment turns on the preview settings.
    BrowserTabStore store(
        demo.store, [] { return false; }, [] { return true; }, [] { return true; },
        BrowserTabStore::Services{demo.desktop.platform(), demo.scheduler, demo.scheduler, scripting,
                                  WorkQueue::Mode::Manual, &services.provider, &services.activation, QString(), &web});
    store.prepare();
    // The sweep waits between its steps: stop a few steps in, or once it is done.
    settleTabPreviews(demo, scripting, store, sweeping ? 1.2 : 30);
    BrowserTabGridView view(store, localization, QString(), {}, demo.scheduler, demo.scheduler);
    view.resize(1440, 900);
    view.show();
    demo.scheduler.runPending();
    // The backdrop and the sweep capsule ease in; the sweep itself stays where it was.
    demo.scheduler.advance(1.0);
    // After the one-second advance, pending work runs again, so anything the clock released is
    // delivered before the grab.
    demo.scheduler.runPending();
    const QImage image = overWallpaper(view, 1);
    AppLocalization::setShared(nullptr);
    return image;
}

/// The three permission rows in each state (to set up, requested, allowed), one group per state,
/// in the interface language `language` and its writing direction.
QImage permissionRowsPanel(bool dark, quillora::AppLanguage language, qreal ratio = 1)
{
    using namespace quillora;
    // A guide that does nothing, since no row here opens the real guide.
    struct NoGuide final : SetupPermissionGuiding {
        void show(SetupPermissionKind) override { }
        void close() override { }
    };
    UserDefaults defaults;
    AppLocalization localization(defaults);
    localization.setLanguage(language);
    AppLocalization::setShared(&localization);

    QWidget panel;
    applyAppearance(panel, dark);
    // In dark mode the buttons get a dark ground and light text, so they match the panel.
    if (dark) {
        QPalette buttons = panel.palette();
        buttons.setColor(QPalette::Button, QColor(72, 72, 76));
        buttons.setColor(QPalette::ButtonText, QColor(235, 235, 240));
        panel.setPalette(buttons);
    }
    // The direction follows the language, so the Arabic rows are laid out right to left.
    panel.setLayoutDirection(localization.layoutDirection());
    auto* column = new QVBoxLayout(&panel);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(10);
    enum class State { setUp, requested, allowed };
    // One desktop, scheduler and monitor per state. The vectors keep them alive until the render,
    // because the rows hold references to their monitor.
    std::vector<std::unique_ptr<ManualScheduler>> schedulers;
    std::vector<std::unique_ptr<sim::SimDesktop>> desktops;
    std::vector<std::unique_ptr<SetupPermissionMonitor>> monitors;
    NoGuide guide;
    for (const State state : {State::setUp, State::requested, State::allowed}) {
        auto& desktop = *desktops.emplace_back(std::make_unique<sim::SimDesktop>());
        const bool granted = state == State::allowed;
        // All three permissions are granted only in the allowed group.
        desktop.permissions().setScreenRecording(granted);
        desktop.permissions().setInputMonitoring(granted);
        desktop.permissions().setAccessibility(granted);
        auto& scheduler = *schedulers.emplace_back(std::make_unique<ManualScheduler>());
        SetupPermissionMonitorOptions options;
        options.probeQueueMode = WorkQueue::Mode::Manual;
        // Requests are recorded but do nothing, so the requested group stays pending.
        options.performRequest = [](SetupPermissionKind) {};
        auto& monitor = *monitors.emplace_back(
            std::make_unique<SetupPermissionMonitor>(desktop.platform(), scheduler, guide, options));
        // In the requested group every kind is requested once.
        if (state == State::requested)
            for (const SetupPermissionKind kind : allSetupPermissionKinds())
                monitor.request(kind);
        // An extra 8 points separate the groups; the first needs none.
        if (state != State::setUp)
            column->addSpacing(8);
        for (const SetupPermissionKind kind : allSetupPermissionKinds())
            column->addWidget(new SetupPermissionRow(kind, monitor));
    }
    const int width = 560;
    // The height comes from the layout's height for 560 points, so wrapped text gets its full
    // room.
    panel.resize(width, column->heightForWidth(width));
    panel.show();
    QCoreApplication::processEvents();
    const QImage image = rendered(panel, ratio);
    AppLocalization::setShared(nullptr);
    return image;
}

/// The keyboard controls' card for `mode` on a 1440 by 900 screen, over a desktop picture, cut
/// to the card and a margin; in media with `track` playing (none: nothing plays).
QImage keyboardControlsCardPanel(quillora::KeyboardControlsMode mode, const QString& track = {},
                                 const QString& artist = {}, qreal ratio = 2)
{
    using namespace quillora;
    sim::SimDesktop desktop;
    platform::Screen screen;
    // One 1440 by 900 screen whose visible frame starts below a 25-point menu bar. The pointer is
    // at its centre.
    screen.frame = QRectF(0, 0, 1440, 900);
    screen.visibleFrame = QRectF(0, 25, 1440, 875);
    desktop.displays().addScreen(screen);
    desktop.displays().movePointer(QPointF(720, 450));
    UserDefaults defaults;
    SettingsStore settings(defaults);
    KeyboardControlsHints hints(settings, desktop.platform());
    hints.nowPlaying().setEnabled(true);
    // A track plays only when its title is given. Music is launched and a player-info notification
    // posted with the track and the artist.
    if (!track.isEmpty()) {
        platform::RunningApplication music;
        music.bundleIdentifier = QStringLiteral("com.apple.Music");
        music.localizedName = QStringLiteral("Music");
        desktop.workspace().launch(music);
        desktop.distributedNotifications().post(QStringLiteral("com.apple.Music.playerInfo"),
                                                {{QStringLiteral("Player State"), QStringLiteral("Playing")},
                                                 {QStringLiteral("Name"), track},
                                                 {QStringLiteral("Artist"), artist}});
    }
    // The card is shown in `mode`, and its panel is then drawn whole over the wallpaper.
    hints.show(mode);
    OverlayWindow& panel = *hints.panel();
    const QImage full = overWallpaper(panel, ratio);
    // The card's region, grown by 40 points each way and scaled into pixels for the cut. For
    // example, (600, 300, 240, 120) becomes (560, 260, 320, 200), which at ratio 2 is (1120, 520,
    // 640, 400).
    const QRect card = hints.view()->cardRegion().boundingRect().adjusted(-40, -40, 40, 40);
    QImage cut = full.copy(QRectF(QPointF(card.topLeft()) * ratio, QSizeF(card.size()) * ratio).toRect());
    // The cut is given the ratio again, so it is still treated as drawn at 2 pixels per point.
    cut.setDevicePixelRatio(ratio);
    return cut;
}

/// The popovers of a right-clicked key side by side, top-aligned: an application's menu, a
/// window's menu with a title too long for two lines, and the hide confirmation.
QImage keyMenusPanel(bool dark, qreal ratio)
{
    using namespace quillora;
    const QString title = QStringLiteral("Quarterly planning notes for the product review — draft 3 with comments");
    // The application's menu passes `{}` as its second action, while the window's menu passes a
    // handler there.
    KeymapKeyActionMenu appMenu(
        QStringLiteral("Mail"), [] {}, {}, [] {});
    KeymapKeyActionMenu windowMenu(
        title, [] {}, [] {}, [] {});
    KeymapWindowHideConfirmation confirmation(
        title, [] {}, [] {});
    QWidget* views[] = {&appMenu, &windowMenu, &confirmation};
    const int gap = 16;
    // Widths add up, each view plus a gap. The height is the tallest view plus a gap above and
    // below.
    QSize size(gap, 0);
    for (QWidget* view : views) {
        applyAppearance(*view, dark);
        size = QSize(size.width() + view->width() + gap, std::max(size.height(), view->height() + 2 * gap));
    }
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(dark ? QColor(20, 20, 22) : QColor(200, 200, 204));
    int x = gap;
    for (QWidget* view : views) {
        // Each view is drawn at the same top, y = gap, so the three are top-aligned.
        view->render(&image, QPoint(x, gap), QRegion(), QWidget::DrawChildren);
        x += view->width() + gap;
    }
    return image;
}

/// The permission guide's panel for `kind`, with the shadow it casts, on a plain backdrop, in the
/// interface language `language` and its writing direction.
QImage permissionGuidePanel(quillora::SetupPermissionKind kind, bool dark, quillora::AppLanguage language,
                            qreal ratio = 1)
{
    using namespace quillora;
    UserDefaults defaults;
    AppLocalization localization(defaults);
    localization.setLanguage(language);
    AppLocalization::setShared(&localization);

    // The guide points at the program's bundle path and uses the icon the guide controller
    // supplies.
    auto* view = new SetupPermissionGuideView(kind, QUrl::fromLocalFile(QStringLiteral("/Applications/Quillora.app")),
                                              SetupPermissionGuideController::appIcon(nullptr), [] {});
    PermissionGuidePanel panel(view);
    applyAppearance(panel, dark);
    panel.setAutoFillBackground(false); // a translucent window: only the card and its shadow
    // The frame is placed at (100, 100) at the guide view's default size.
    panel.setFrame(QRect(QPoint(100, 100), SetupPermissionGuideView::defaultSize));
    panel.show();
    QCoreApplication::processEvents();
    QImage image((QSizeF(panel.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A plain backdrop fills the image first. Only the card and its shadow are drawn over it,
    // since the panel's own fill is off.
    image.fill(dark ? QColor(24, 24, 26) : QColor(222, 222, 226));
    panel.render(&image);
    AppLocalization::setShared(nullptr);
    return image;
}

} // namespace

/// The tour window on `step`, in the interface language `language`; every permission granted on
/// the ready page, Screen Recording missing on the permission page.
QImage tourWindowPanel(quillora::OnboardingStep step, quillora::AppLanguage language = quillora::AppLanguage::EnglishUS)
{
    using namespace quillora;
    sim::SimDesktop desktop;
    // A standard screen is added for the tour window to open on.
    sim::SimDesktop::addStandardScreen(desktop.displays());
    const bool ready = step == OnboardingStep::ready;
    // Screen Recording is granted only on the ready step. Input Monitoring and Accessibility are
    // always granted.
    desktop.permissions().setScreenRecording(ready);
    desktop.permissions().setInputMonitoring(true);
    desktop.permissions().setAccessibility(true);
    ManualScheduler scheduler;
    UserDefaults defaults;
    // The resume step is written to the defaults before the controller is built, so the tour opens
    // on `step`.
    defaults.setValue(OnboardingProgress::resumeStepKey(), toString(step));
    AppLocalization localization(defaults);
    localization.setLanguage(language);
    AppLocalization::setShared(&localization);
    SettingsStore settings{defaults};
    struct TourGuide final : SetupPermissionGuiding {
        void show(SetupPermissionKind) override { }
        void close() override { }
    } guide;
    SetupPermissionMonitorOptions options;
    options.probeQueueMode = WorkQueue::Mode::Manual;
    SetupPermissionMonitor monitor(desktop.platform(), scheduler, guide, options);
    // The clips play on this machine's own media framework: the picture shows a frame of the clip
    // (its still where the clip cannot play here).
    native::NativeVideoPlayback videos;
    // The native player is assigned before the controller is created, so its clip view plays
    // through it.
    desktop.platform().videoPlayback = &videos;
    OnboardingWindowController controller(settings, monitor, *desktop.platform().application, scheduler, scheduler,
                                          [] {});
    controller.show();
    QCoreApplication::processEvents();
    OnboardingVideoView* clip = controller.view().videoView();
    // Waits up to 20 seconds for a first frame or a failure, handling events 50 ms at a time. The
    // cast holds because playback is the native player set above.
    if (platform::VideoPlayer* shown = clip ? clip->player() : nullptr) {
        auto& player = static_cast<native::NativeVideoPlayer&>(*shown);
        QElapsedTimer waited;
        waited.start();
        while (player.framesShown() == 0 && !player.hasFailed() && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // Pausing holds the frame, so the grab is not taken partway through a new one.
        player.pause();
        QCoreApplication::processEvents();
    }
    // The whole tour window is grabbed, not just its content view.
    const QImage image = controller.window().grab().toImage();
    AppLocalization::setShared(nullptr);
    return image;
}

/// The window switcher's rail over the desktop picture (or a `plain` desktop) on a 1728 by 1117
/// panel, in `state`, with `count` windows of the demo applications (every fourth without a
/// picture, every fifth minimized), the third selected, and a swipe from card 2 when `progress`
/// is given.
QImage switcherRailPanel(quillora::WindowSwitcherRailState state, int count,
                         std::optional<quillora::WindowSwitcherGestureProgress> progress = std::nullopt,
                         bool arabic = false, qreal ratio = 1, std::optional<QColor> plain = std::nullopt)
{
    using namespace quillora;
    DemoDesktop demo;
    AppLocalization localization(demo.defaults);
    localization.setLanguage(arabic ? AppLanguage::Arabic : AppLanguage::EnglishUS);
    AppLocalization::setShared(&localization);
    const QList<ApplicationItem> apps = demo.store.apps();
    QList<RecentWindow> windows;
    QHash<quint32, QImage> pictures;
    const QStringList titles{QStringLiteral("Inbox — 3 unread"), QStringLiteral("Quarterly planning notes"),
                             QStringLiteral("Release checklist"), QStringLiteral("Downloads"),
                             QStringLiteral("Team call")};
    for (int i = 0; i < count; ++i) {
        RecentWindow window;
        // Window ids start at 1, so id 3 is the third window, the one selected below.
        window.id = quint32(i + 1);
        window.title = titles[i % titles.size()];
        // The application cycles through the catalog; the max with 1 keeps the modulus from being
        // zero when the catalog is empty.
        window.app = apps.value(i % std::max<qsizetype>(apps.size(), 1));
        // Every third window, i % 3 == 1, is portrait at 900 by 1200; the rest are 1440 by 900.
        window.frame = QRectF(0, 0, i % 3 == 1 ? 900 : 1440, i % 3 == 1 ? 1200 : 900);
        // Windows 5, 10 and so on, i % 5 == 4, are off screen and so drawn as minimized.
        window.isOnscreen = i % 5 != 4;
        windows << window;
        // Windows 4, 8 and so on, i % 4 == 3, get no picture. The others get a capture at half
        // their frame size, 720 by 450.
        if (i % 4 != 3)
            pictures.insert(window.id,
                            sampleWindowCapture(int(window.frame.width()) / 2, int(window.frame.height()) / 2));
    }
    WindowSwitcherRailView rail(demo.icons, demo.scheduler, demo.scheduler);
    // Turns each window into the card's data, carrying its on-screen flag.
    rail.cardData = [](const RecentWindow& w) {
        return WindowSwitcherCardData{w.id, w.title, w.app, w.frame, w.isOnscreen};
    };
    // Looks up the window's picture by id; a window without one gets nullopt.
    rail.previewImage = [&pictures](const RecentWindow& w) {
        return pictures.contains(w.id) ? std::optional<QImage>(pictures.value(w.id)) : std::nullopt;
    };
    // 1728 by 1117 points is the full panel the rail is laid out on.
    rail.resize(1728, 1117);
    rail.setLoadingTitle(WindowSwitcherRootView::loadingTitle());
    rail.setPermissionStatus(WindowSwitcherRootView::permissionStatus());
    rail.setEmptyStatus(WindowSwitcherRootView::emptyStatus());
    rail.setPreviewUnavailableText(WindowSwitcherRootView::previewUnavailableText(false));
    rail.setItems(windows);
    rail.setState(state);
    // Id 3 selects the third window.
    rail.setSelectedID(3);
    rail.setGestureProgress(progress);
    rail.show();
    demo.loadIcons();
    rail.setItems(windows);
    const QImage image = overWallpaper(rail, ratio, plain);
    AppLocalization::setShared(nullptr);
    return image;
}

/// The window switcher as its manager shows it on the demo desktop (the previews are the
/// simulated window server's captures): "loading" before the list is read, "ready" with it,
/// "permission" without Accessibility.
QImage switcherManagerPanel(const QString& mode)
{
    // Accessibility is on unless the mode is "permission".
    demoscenes::SwitcherScene scene(mode != QLatin1String("permission"));
    scene.manager().show(quillora::WindowSwitcherDirection::forward);
    // Only "ready" settles, so "loading" is drawn before the window list has been read.
    if (mode == QLatin1String("ready"))
        scene.settle();
    scene.root().resize(1728, 1117);
    QCoreApplication::processEvents();
    return overWallpaper(scene.root(), 1);
}

/// The tab switcher as its manager shows it on the demo desktop, with the pictures of its tabs
/// (captures, the sweep's and the web's) once they have arrived.
QImage tabSwitcherManagerPanel()
{
    demoscenes::TabSwitcherScene scene;
    return overWallpaper(scene.grid(), 1);
}

/// The Keymap's panel as its manager shows it from the menu on the demo desktop (its front
/// application and its dozen windows, their thumbnails captured), over a desktop picture.
QImage keymapManagerPanel()
{
    demoscenes::KeymapScene scene;
    return overWallpaper(scene.window(), 1);
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Help diagrams take the same folder argument and exit straight away, writing nothing else.
    if (argc > 2 && QByteArrayView(argv[1]) == "--help-diagrams")
        return helpdiagrams::writeAll(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    const bool clipsOnly = argc > 2 && QByteArrayView(argv[1]) == "--tour-clips";
    // The folder is argv[2] with --tour-clips, otherwise argv[1], and "snapshots" in the working
    // folder when no argument is given.
    const QString out = clipsOnly ? QString::fromLocal8Bit(argv[2])
        : argc > 1                ? QString::fromLocal8Bit(argv[1])
                                  : QStringLiteral("snapshots");
    QDir dir;
    // mkpath creates the folder and any parents. setPath then makes `dir` resolve the names that
    // save joins.
    dir.mkpath(out);
    dir.setPath(out);

    // Every failure turns `ok` false, but the run continues, so one broken panel does not hide the
    // others.
    bool ok = true;
    // The tour clips' pictures are written first in both modes.
    for (const auto& [name, image] : tourclips::render())
        ok &= save(image, dir, name);
    if (clipsOnly)
        return ok ? 0 : 1;
    // Two tray palettes, light and dark, for the two menu-bar icon pictures.
    QPalette lightTray = app.palette();
    lightTray.setColor(QPalette::Window, QColor(236, 236, 236));
    lightTray.setColor(QPalette::WindowText, QColor(20, 20, 22));
    QPalette darkTray = app.palette();
    darkTray.setColor(QPalette::Window, QColor(30, 30, 32));
    darkTray.setColor(QPalette::WindowText, QColor(235, 235, 240));
    ok &= save(menuBarIconPanel(lightTray), dir, QStringLiteral("menubar-icon.png"));
    ok &= save(menuBarIconPanel(darkTray), dir, QStringLiteral("menubar-icon-dark.png"));
    ok &=
        save(quillora::squircled(sampleArtwork(1024, 512), QSize(256, 256)), dir, QStringLiteral("squircled-icon.png"));
    {
        using namespace quillora;
        ok &= save(keyboardLegendsPanel(KeyboardPhysicalLayout::ansi, KeyboardLegendStyle::modern, false, 0.3), dir,
                   QStringLiteral("keymap-legends-ansi-modern.png"));
        ok &= save(keyboardLegendsPanel(KeyboardPhysicalLayout::ansi, KeyboardLegendStyle::classic, true, 0.3, 2), dir,
                   QStringLiteral("keymap-legends-ansi-classic-capslock@2x.png"));
        ok &= save(keyboardLegendsPanel(KeyboardPhysicalLayout::iso, KeyboardLegendStyle::modern, true, 0.3), dir,
                   QStringLiteral("keymap-legends-iso-modern-capslock.png"));
        ok &= save(keyboardLegendsPanel(KeyboardPhysicalLayout::jis, KeyboardLegendStyle::classic, false, 0.3), dir,
                   QStringLiteral("keymap-legends-jis-classic.png"));
        ok &= save(keyboardLegendsPanel(KeyboardPhysicalLayout::ansi, KeyboardLegendStyle::modern, false, 0.08), dir,
                   QStringLiteral("keymap-legends-tiny.png"));
        ok &= save(boundKeysPanel(KeyboardFinish::spaceBlack, 0.3), dir, QStringLiteral("keymap-bound-keys.png"));
        ok &=
            save(boundKeysPanel(KeyboardFinish::glass, 0.3, 2), dir, QStringLiteral("keymap-bound-keys-glass@2x.png"));
        ok &= save(boundKeysPanel(KeyboardFinish::spaceBlack, 0.18), dir,
                   QStringLiteral("keymap-bound-keys-compact.png"));
        ok &= save(boundKeysPanel(KeyboardFinish::glass, 0.18), dir,
                   QStringLiteral("keymap-bound-keys-glass-compact.png"));
    }
    ok &= save(keyStatesPanel(), dir, QStringLiteral("keymap-key-states.png"));
    ok &= save(keyStatesPanel(2), dir, QStringLiteral("keymap-key-states@2x.png"));
    ok &= save(thumbnailLayerPanel(0.5), dir, QStringLiteral("keymap-thumbnails.png"));
    ok &= save(thumbnailLayerPanel(0.3, 2), dir, QStringLiteral("keymap-thumbnails-small@2x.png"));
    {
        using namespace quillora;
        using Physical = KeyboardPhysicalLayout;
        const KeyboardFinish black = KeyboardFinish::spaceBlack;
        ok &= save(boardPanel(Physical::ansi, KeymapMode::windows, black, false), dir,
                   QStringLiteral("keymap-board-ansi-windows.png"));
        ok &= save(boardPanel(Physical::iso, KeymapMode::apps, black, false), dir,
                   QStringLiteral("keymap-board-iso-apps.png"));
        ok &= save(boardPanel(Physical::jis, KeymapMode::favorites, black, false), dir,
                   QStringLiteral("keymap-board-jis-favorites.png"));
        ok &= save(boardPanel(Physical::ansi, KeymapMode::zen, black, false), dir,
                   QStringLiteral("keymap-board-ansi-zen.png"));
        ok &= save(boardPanel(Physical::ansi, KeymapMode::apps, KeyboardFinish::glass, false), dir,
                   QStringLiteral("keymap-board-glass.png"));
        ok &= save(boardPanel(Physical::iso, KeymapMode::windows, black, true), dir,
                   QStringLiteral("keymap-board-transparent.png"));
        ok &= save(boardPanel(Physical::ansi, KeymapMode::favorites, black, false, BoardPopover::picker), dir,
                   QStringLiteral("keymap-board-picker.png"));
        ok &= save(boardPanel(Physical::ansi, KeymapMode::windows, black, false, BoardPopover::menu), dir,
                   QStringLiteral("keymap-board-menu.png"));
    }
    ok &= save(symbolsPanel(false, 1), dir, QStringLiteral("symbols-light.png"));
    ok &= save(symbolsPanel(false, 2), dir, QStringLiteral("symbols-light@2x.png"));
    ok &= save(symbolsPanel(true, 2), dir, QStringLiteral("symbols-dark@2x.png"));
    ok &= save(keycapsPanel(false), dir, QStringLiteral("keycaps-light.png"));
    ok &= save(keycapsPanel(false, 2), dir, QStringLiteral("keycaps-light@2x.png"));
    ok &= save(launcherGridPanel(), dir, QStringLiteral("launcher-grid.png"));
    ok &= save(searchBarPanel(), dir, QStringLiteral("launcher-search-bar.png"));
    ok &= save(searchBarPanel(2), dir, QStringLiteral("launcher-search-bar@2x.png"));
    ok &= save(launcherPanel(0), dir, QStringLiteral("launcher-page-1.png"));
    ok &= save(launcherPanel(0, {}, 2), dir, QStringLiteral("launcher-page-1@2x.png"));
    ok &= save(launcherPanel(1), dir, QStringLiteral("launcher-page-2.png"));
    ok &= save(launcherPanel(1, {}, 2), dir, QStringLiteral("launcher-page-2@2x.png"));
    ok &= save(launcherPanel(0, QStringLiteral("no")), dir, QStringLiteral("launcher-search.png"));
    ok &= save(launcherPanel(0, QStringLiteral("no"), 2), dir, QStringLiteral("launcher-search@2x.png"));
    ok &= save(appIconCellsPanel(), dir, QStringLiteral("app-icon-cells.png"));
    ok &= save(keycapsPanel(true), dir, QStringLiteral("keycaps-dark.png"));
    ok &= save(keycapsPanel(true, 2), dir, QStringLiteral("keycaps-dark@2x.png"));
    ok &= save(updateButtonPanel(false), dir, QStringLiteral("update-button-light.png"));
    ok &= save(updateButtonPanel(true), dir, QStringLiteral("update-button-dark.png"));
    ok &= save(keyboardFinishesPanel(), dir, QStringLiteral("keyboard-finishes.png"));
    // One tour picture per onboarding step, each named from the step's string.
    for (const quillora::OnboardingStep step : quillora::allOnboardingSteps())
        ok &= save(tourWindowPanel(step), dir, QStringLiteral("tour-%1.png").arg(quillora::toString(step)));
    ok &= save(tourWindowPanel(quillora::OnboardingStep::permissions, quillora::AppLanguage::Arabic), dir,
               QStringLiteral("tour-permissions-arabic.png"));
    ok &= save(keyboardFinishesPanel(2), dir, QStringLiteral("keyboard-finishes@2x.png"));
    const QImage capture = sampleWindowCapture(1360, 840);
    ok &=
        save(holdCardPanel(QStringLiteral("Mail"), QStringLiteral("Inbox — 3 unread"), QStringLiteral("Mail"), capture),
             dir, QStringLiteral("keymap-hold-card-image.png"));
    ok &= save(
        holdCardPanel(QStringLiteral("Mail"), QStringLiteral("Inbox — 3 unread"), QStringLiteral("Mail"), capture, 2),
        dir, QStringLiteral("keymap-hold-card-image@2x.png"));
    ok &=
        save(holdCardPanel(QStringLiteral("Safari"), QStringLiteral("Safari"), QStringLiteral("Running"), std::nullopt),
             dir, QStringLiteral("keymap-hold-card-app.png"));
    ok &= save(
        holdCardPanel(QStringLiteral("Safari"), QStringLiteral("Safari"), QStringLiteral("Running"), std::nullopt, 2),
        dir, QStringLiteral("keymap-hold-card-app@2x.png"));
    const QString longTitle = QStringLiteral("Quarterly planning notes for the product review, with every comment from "
                                             "the team and the follow-up list that nobody has read yet");
    ok &= save(holdCardPanel(QStringLiteral("Notes"), longTitle, QStringLiteral("Notes"), std::nullopt), dir,
               QStringLiteral("keymap-hold-card-long-title.png"));
    ok &= save(
        holdCardPanel(QStringLiteral("Notes"), longTitle, QStringLiteral("Notes"), sampleWindowCapture(1000, 1200)),
        dir, QStringLiteral("keymap-hold-card-long-title-image.png"));
    ok &= save(holdCardPanel(QStringLiteral("Calendar"), QStringLiteral("Calendar"), std::nullopt, std::nullopt), dir,
               QStringLiteral("keymap-hold-card-no-subtitle.png"));
    ok &= save(favoritePickerPanel({}, {}, false), dir, QStringLiteral("keymap-favorite-picker.png"));
    ok &= save(favoritePickerPanel(QStringLiteral("Mail"), {}, false, 2), dir,
               QStringLiteral("keymap-favorite-picker-current@2x.png"));
    ok &= save(favoritePickerPanel(QStringLiteral("Mail"), QStringLiteral("no"), false), dir,
               QStringLiteral("keymap-favorite-picker-query.png"));
    ok &= save(favoritePickerPanel(QStringLiteral("Mail"), QStringLiteral("no"), true), dir,
               QStringLiteral("keymap-favorite-picker-query-dark.png"));
    ok &= save(tabCardsPanel(false), dir, QStringLiteral("tab-cards.png"));
    ok &= save(tabCardsPanel(false, 2), dir, QStringLiteral("tab-cards@2x.png"));
    ok &= save(tabCardsPanel(true), dir, QStringLiteral("tab-cards-arabic.png"));
    // One tab-grid picture per scene name, so a new scene must be added to both this list and
    // tabGridPanel.
    for (const char* scene : {"loading", "empty", "no-browser", "denied", "failed", "ready", "denied-notice", "search",
                              "no-match", "sweep"})
        ok &= save(tabGridPanel(QString::fromLatin1(scene)), dir, QStringLiteral("tab-grid-%1.png").arg(scene));
    ok &= save(tabGridPanel(QStringLiteral("ready"), false, 2), dir, QStringLiteral("tab-grid-ready@2x.png"));
    ok &= save(tabGridPanel(QStringLiteral("ready"), true), dir, QStringLiteral("tab-grid-arabic.png"));
    ok &= save(tabGridPanel(QStringLiteral("denied"), true), dir, QStringLiteral("tab-grid-denied-arabic.png"));
    ok &= save(tabGridDemoPanel(false), dir, QStringLiteral("tab-grid-demo.png"));
    ok &= save(tabGridDemoPanel(true), dir, QStringLiteral("tab-grid-demo-sweep.png"));
    ok &= save(permissionRowsPanel(false, quillora::AppLanguage::EnglishUS), dir,
               QStringLiteral("permission-rows-light.png"));
    ok &= save(permissionRowsPanel(false, quillora::AppLanguage::EnglishUS, 2), dir,
               QStringLiteral("permission-rows-light@2x.png"));
    ok &= save(permissionRowsPanel(true, quillora::AppLanguage::EnglishUS), dir,
               QStringLiteral("permission-rows-dark.png"));
    ok &= save(permissionRowsPanel(false, quillora::AppLanguage::Arabic), dir,
               QStringLiteral("permission-rows-arabic.png"));
    using quillora::KeyboardControlsMode;
    ok &= save(keyboardControlsCardPanel(KeyboardControlsMode::move), dir, QStringLiteral("controls-card-move@2x.png"));
    ok &= save(keyboardControlsCardPanel(KeyboardControlsMode::displays), dir,
               QStringLiteral("controls-card-displays@2x.png"));
    ok &= save(keyboardControlsCardPanel(KeyboardControlsMode::resize), dir,
               QStringLiteral("controls-card-resize@2x.png"));
    ok &= save(keyboardControlsCardPanel(KeyboardControlsMode::media), dir,
               QStringLiteral("controls-card-media-silent@2x.png"));
    ok &= save(keyboardControlsCardPanel(KeyboardControlsMode::media, QStringLiteral("Night Drive"),
                                         QStringLiteral("The Midnight Orchestra")),
               dir, QStringLiteral("controls-card-media-playing@2x.png"));
    ok &= save(keyboardControlsCardPanel(KeyboardControlsMode::media,
                                         QStringLiteral("An extraordinarily long track title that goes on and on "
                                                        "past the width of the badge"),
                                         QStringLiteral("Somebody")),
               dir, QStringLiteral("controls-card-media-long-title@2x.png"));
    ok &= save(keyboardControlsCardPanel(KeyboardControlsMode::media, QStringLiteral("Night Drive"), {}, 1), dir,
               QStringLiteral("controls-card-media-playing.png"));
    {
        // keyboardControlsCardPanel sets no localization of its own, so these two calls use the
        // shared Arabic one, which is cleared afterwards.
        quillora::UserDefaults defaults;
        quillora::AppLocalization arabic(defaults);
        arabic.setLanguage(quillora::AppLanguage::Arabic);
        quillora::AppLocalization::setShared(&arabic);
        ok &= save(keyboardControlsCardPanel(KeyboardControlsMode::displays), dir,
                   QStringLiteral("controls-card-displays-arabic@2x.png"));
        ok &= save(keyboardControlsCardPanel(KeyboardControlsMode::media, QStringLiteral("Night Drive"),
                                             QStringLiteral("The Band")),
                   dir, QStringLiteral("controls-card-media-arabic@2x.png"));
        quillora::AppLocalization::setShared(nullptr);
    }
    {
        using quillora::KeymapMode;
        // Four modes at two sizes give eight panels, each named from the mode's string and its
        // size.
        for (const KeymapMode mode : {KeymapMode::windows, KeymapMode::apps, KeymapMode::favorites, KeymapMode::zen})
            for (const QSize size : {QSize(1920, 1080), QSize(1280, 800)})
                ok &= save(keymapRootPanel(size, mode), dir,
                           QStringLiteral("keymap-panel-%1-%2x%3.png")
                               .arg(quillora::toString(mode))
                               .arg(size.width())
                               .arg(size.height()));
        ok &= save(keymapRootPanel(QSize(1920, 1080), KeymapMode::windows, true), dir,
                   QStringLiteral("keymap-panel-update.png"));
        ok &= save(keymapRootPanel(QSize(1920, 1080), KeymapMode::windows, true, true), dir,
                   QStringLiteral("keymap-panel-arabic.png"));
        ok &= save(keymapRootPanel(QSize(1280, 800), KeymapMode::windows, false, false, true, 2), dir,
                   QStringLiteral("keymap-panel-held@2x.png"));
        ok &= save(tabSwitcherManagerPanel(), dir, QStringLiteral("tab-switcher-manager.png"));
        ok &= save(keymapManagerPanel(), dir, QStringLiteral("keymap-manager.png"));
    }
    ok &= save(keymapHeaderPanel(1), dir, QStringLiteral("keymap-header.png"));
    ok &= save(keymapHeaderPanel(2), dir, QStringLiteral("keymap-header@2x.png"));
    ok &= save(keymapHeaderMenuPanel(2), dir, QStringLiteral("keymap-header-menu@2x.png"));
    ok &= save(keyMenusPanel(false, 2), dir, QStringLiteral("keymap-key-menus@2x.png"));
    ok &= save(keyMenusPanel(true, 2), dir, QStringLiteral("keymap-key-menus-dark@2x.png"));
    for (const auto kind : quillora::allSetupPermissionKinds())
        ok &= save(permissionGuidePanel(kind, false, quillora::AppLanguage::EnglishUS, 2), dir,
                   QStringLiteral("permission-guide-%1@2x.png").arg(quillora::toString(kind)));
    ok &=
        save(permissionGuidePanel(quillora::SetupPermissionKind::accessibility, true, quillora::AppLanguage::EnglishUS),
             dir, QStringLiteral("permission-guide-dark.png"));
    ok &=
        save(permissionGuidePanel(quillora::SetupPermissionKind::screenRecording, false, quillora::AppLanguage::Arabic),
             dir, QStringLiteral("permission-guide-arabic.png"));
    // Writes every picture that settingspanels::render returns, under the name it gives.
    for (const auto& [name, image] : settingspanels::render())
        ok &= save(image, dir, name);
    {
        using quillora::WindowSwitcherDirection;
        using quillora::WindowSwitcherRailState;
        ok &= save(switcherRailPanel(WindowSwitcherRailState::ready, 3), dir, QStringLiteral("switcher-rail-3.png"));
        ok &= save(switcherRailPanel(WindowSwitcherRailState::ready, 3, std::nullopt, false, 2), dir,
                   QStringLiteral("switcher-rail-3@2x.png"));
        // The material lets what is behind show: its texts must read over a light desktop and a
        // black one alike.
        ok &= save(switcherRailPanel(WindowSwitcherRailState::ready, 5, std::nullopt, false, 1, QColor(Qt::white)),
                   dir, QStringLiteral("switcher-rail-over-white.png"));
        ok &= save(switcherRailPanel(WindowSwitcherRailState::ready, 5, std::nullopt, false, 1, QColor(Qt::black)),
                   dir, QStringLiteral("switcher-rail-over-black.png"));
        ok &= save(switcherRailPanel(WindowSwitcherRailState::ready, 12), dir, QStringLiteral("switcher-rail-12.png"));
        ok &= save(switcherRailPanel(WindowSwitcherRailState::ready, 5,
                                     quillora::WindowSwitcherGestureProgress{2, 0.5, WindowSwitcherDirection::forward},
                                     false, 2),
                   dir, QStringLiteral("switcher-rail-swipe@2x.png"));
        ok &= save(switcherRailPanel(WindowSwitcherRailState::ready, 5, std::nullopt, true), dir,
                   QStringLiteral("switcher-rail-arabic.png"));
        // One picture per manager mode: loading, ready and permission.
        for (const QString& mode : {QStringLiteral("loading"), QStringLiteral("ready"), QStringLiteral("permission")})
            ok &= save(switcherManagerPanel(mode), dir, QStringLiteral("switcher-manager-%1.png").arg(mode));
        // The loading, permission and empty states are drawn with no windows, so only the state's
        // own text shows.
        ok &= save(switcherRailPanel(WindowSwitcherRailState::loading, 0), dir,
                   QStringLiteral("switcher-rail-loading.png"));
        ok &= save(switcherRailPanel(WindowSwitcherRailState::permission, 0), dir,
                   QStringLiteral("switcher-rail-permission.png"));
        ok &=
            save(switcherRailPanel(WindowSwitcherRailState::empty, 0), dir, QStringLiteral("switcher-rail-empty.png"));
    }
    return ok ? 0 : 1;
}
