/*
 * Builds demo scenes for snapshots on a simulated desktop. DemoDesktop loads a scenario and drains
 * its work queues. DemoWindowServices wires the window services the overlays share. Each scene
 * constructs one overlay manager with manual queues and then "settles" it: it runs queued work and
 * advances the simulated scheduler by hand until nothing is left to run, so the rendered widgets
 * show a steady state. Free functions paint the desktop behind the panels, composite a panel over
 * it, blur it and crop it to the onboarding video's frame. Each scene installs a shared English
 * localization and clears it in its destructor.
 */
#include "DemoScenes.h"

#include "keymap/KeymapModel.h"
#include "keymap/KeymapOverlayManager.h"
#include "keymap/KeymapRootView.h"
#include "keymap/KeymapWindowController.h"
#include "launcher/LaunchpadPageState.h"
#include "launcher/OverlayRootView.h"
#include "launcher/OverlayWindow.h"
#include "setup/OnboardingVideoView.h"
#include "switcher/WindowSwitcherCard.h"
#include "switcher/WindowSwitcherOverlayManager.h"
#include "switcher/WindowSwitcherRailView.h"
#include "switcher/WindowSwitcherRootView.h"
#include "tabs/BrowserTabGridView.h"
#include "tabs/BrowserTabPreviewCache.h"
#include "tabs/BrowserTabScripting.h"
#include "tabs/BrowserTabStore.h"
#include "tabs/BrowserTabSwitcherOverlayManager.h"
#include "tabs/BrowserTabWebPreviewFetcher.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>

namespace demoscenes {

using namespace quillora;

namespace {

/// The demo's built-in display, where the panels show.
constexpr QSize displaySize{1728, 1117};

/// Makes `localization` the shared one in English, as the program starts on the demo.
void useEnglish(AppLocalization& localization)
{
    // The shared pointer refers to a scene member, so every scene destructor resets it to null
    // once its manager is gone.
    localization.setLanguage(AppLanguage::EnglishUS);
    AppLocalization::setShared(&localization);
}

} // namespace

// The order matters: the scenario must be loaded before the store refreshes. Queued work is then
// run, and only after that are the scheduler's pending callbacks run, so the demo starts with
// every app listed.
DemoDesktop::DemoDesktop()
{
    desktop.loadScenario(QStringLiteral(QUILLORA_SOURCE_DIR "/resources/demo/scenario.json"));
    store.refresh();
    queue.runAll();
    scheduler.runPending();
}

// Icons load in a separate queue. Draining it and then the scheduler lets any callbacks the icon
// work queued also run.
void DemoDesktop::loadIcons()
{
    icons.queue().runAll();
    scheduler.runPending();
}

// Returns the first app with that exact name, or else the first app in the store. QList::value
// gives a default-constructed item when the store is empty.
ApplicationItem DemoDesktop::app(const QString& name) const
{
    for (const ApplicationItem& item : store.apps())
        if (item.name == name)
            return item;
    return store.apps().value(0);
}

// Each service takes the ones built before it: the profile takes the writer, and the provider
// takes the profile and the activation. All of them run on the demo scheduler.
DemoWindowServices::DemoWindowServices(DemoDesktop& demo)
    : writer(std::nullopt, demo.scheduler, WorkQueue::Mode::Manual),
      profile(demo.scheduler, demo.scheduler, writer, PerformanceProfile::BuildInfo{}),
      activation(*demo.desktop.platform().workspace, demo.scheduler, demo.scheduler),
      provider(demo.desktop.platform(), demo.scheduler, demo.scheduler, profile, activation)
{ }

// A diagonal three-stop gradient from the top-left corner to the bottom-right corner.
void paintWallpaper(QPainter& p, const QRectF& area)
{
    QLinearGradient wallpaper(area.topLeft(), area.bottomRight());
    wallpaper.setColorAt(0, QColor(38, 84, 124));
    wallpaper.setColorAt(0.6, QColor(160, 92, 120));
    wallpaper.setColorAt(1, QColor(232, 168, 96));
    p.fillRect(area, wallpaper);
}

// Paints only layer-0 windows that touch the display. A window whose on-screen state is unknown
// counts as on screen. The list is walked from its end to its start, so its first window is
// painted last and lies on top.
QImage desktopPicture(sim::SimDesktop& desktop)
{
    const QRectF display{QPointF(), QSizeF(displaySize)};
    QImage image(displaySize, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    paintWallpaper(p, display);
    sim::SimWindowServer& server = desktop.windowServer();
    const QList<sim::SimWindowServer::Window> windows = server.windows();
    constexpr double corner = 10;
    for (auto window = windows.crbegin(); window != windows.crend(); ++window) {
        if (window->layer != 0 || !window->isOnscreen.value_or(true) || !window->bounds.intersects(display))
            continue;
        const QImage content = server.createImage(
            window->bounds, platform::WindowServer::ListOptionIncludingWindow, window->number,
            platform::WindowServer::ImageBoundsIgnoreFraming | platform::WindowServer::ImageNominalResolution);
        // A window the server cannot picture is skipped whole, with no shadow.
        if (content.isNull())
            continue;
        // A soft shadow under the window, then the window with rounded corners.
        p.setPen(Qt::NoPen);
        // Six translucent rounded rings stacked on one another. Each ring extends more downward
        // than upward, which pushes the shadow below the window. Under all six rings the alpha
        // compounds to about 1−(1−14/255)^6 ≈ 0.29, fading outward.
        for (int ring = 6; ring >= 1; --ring) {
            p.setBrush(QColor(0, 0, 0, 14));
            p.drawRoundedRect(window->bounds.adjusted(-ring * 2, -ring, ring * 2, ring * 3), corner + ring * 2,
                              corner + ring * 2);
        }
        QPainterPath shape;
        shape.addRoundedRect(window->bounds, corner, corner);
        p.save();
        // The clip is restored right after drawing, so later shadows are not clipped to this
        // window's shape.
        p.setClipPath(shape);
        p.drawImage(window->bounds, content);
        p.restore();
    }
    return image;
}

// Renders the panel onto a transparent layer the panel's size, with no background fill, and draws
// that layer at the origin of a copy of the backdrop. The panel must therefore share the
// backdrop's origin.
QImage over(const QImage& backdrop, QWidget& panel)
{
    QImage layer(panel.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    panel.render(&layer, QPoint(), QRegion(), QWidget::DrawChildren);
    QImage image = backdrop.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.drawImage(0, 0, layer);
    return image;
}

// Each step divides by three with rounding. From 1728×1117 the sizes run 576×372, 192×124, 64×41,
// 21×14, then back up 63×42, 189×126, 567×378. The last step goes to the exact original size
// rather than 3×, so rounding cannot leave it off by a few pixels.
QImage blurred(const QImage& picture)
{
    // Down to a few dozen pixels and back, smoothly each way: a wide, even blur.
    constexpr int steps = 4;
    QImage small = picture;
    for (int step = 0; step < steps; ++step)
        small = small.scaled(small.size() / 3, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage image = small;
    for (int step = 0; step < steps; ++step)
        image = image.scaled(step + 1 == steps ? picture.size() : image.size() * 3, Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Crops the picture to the onboarding video's aspect ratio, around focus grown by margin. The crop
// widens or heightens to fit that aspect and shrinks if it exceeds the picture. It is then centred
// on the area and shifted so it stays inside the picture. If the aspect were 1.6, a 400×100 area
// would become 400×250.
QImage framed(const QImage& picture, const QRectF& focus, double margin)
{
    const QSizeF frame(OnboardingVideoView::frameSize);
    const double aspect = frame.width() / frame.height();
    const QRectF area = focus.adjusted(-margin, -margin, margin, margin);
    QSizeF size(std::max(area.width(), area.height() * aspect), 0);
    size.setHeight(size.width() / aspect);
    const QSizeF whole(picture.size());
    if (size.width() > whole.width())
        size = QSizeF(whole.width(), whole.width() / aspect);
    if (size.height() > whole.height())
        size = QSizeF(whole.height() * aspect, whole.height());
    const QPointF origin(std::clamp(area.center().x() - size.width() / 2, 0.0, whole.width() - size.width()),
                         std::clamp(area.center().y() - size.height() / 2, 0.0, whole.height() - size.height()));
    return picture.copy(QRectF(origin, size).toRect());
}

// The settle lambda repeats until one pass over all queues and the scheduler runs nothing. The
// clock then jumps to the next due timer or to the end, whichever is sooner, and settles again. A
// negative nextDueIn means nothing is due, so the clock goes straight to the end.
void settleTabPreviews(DemoDesktop& demo, WorkQueue& scripting, BrowserTabStore& store, double seconds)
{
    const auto settle = [&] {
        while (scripting.runAll() + store.captureQueue().runAll() + store.webFetcher().workQueue().runAll()
                   + store.previewCache().diskQueue().runAll() + demo.scheduler.runPending()
               > 0) { }
    };
    settle();
    const double end = demo.scheduler.uptime() + seconds;
    while (demo.scheduler.uptime() < end) {
        const double next = demo.scheduler.nextDueIn();
        demo.scheduler.advance(next >= 0 && next < end - demo.scheduler.uptime() ? next
                                                                                 : end - demo.scheduler.uptime());
        settle();
    }
}

KeymapScene::KeymapScene()
    : m_updates(demo.desktop.updater(), false, {})
{
    useEnglish(m_localization);
    m_manager = std::make_unique<KeymapOverlayManager>(
        demo.settings, demo.store, m_updates, m_localization,
        KeymapOverlayManager::Services{demo.desktop.platform(), demo.scheduler, demo.scheduler, demo.notifications,
                                       demo.icons, m_services.provider, m_services.activation, m_services.profile,
                                       WorkQueue::Mode::Manual});
    // warm() runs before show(), and settle() then drains what both queued so the first frame is
    // complete.
    m_manager->warm();
    m_manager->show(std::nullopt, std::nullopt, std::nullopt);
    settle();
}

// The panel is hidden before the manager is destroyed, and the shared localization is cleared only
// after both.
KeymapScene::~KeymapScene()
{
    m_manager->hide();
    m_manager.reset();
    AppLocalization::setShared(nullptr);
}

// At most 20 rounds of 0.3 simulated seconds, which caps the wait at 6 seconds. The loop stops at
// the first round in which no queue or timer ran anything. Qt events are processed last so the
// widgets repaint with the results.
void KeymapScene::settle()
{
    KeymapModel& model = m_manager->model();
    for (int round = 0; round < 20; ++round) {
        demo.scheduler.advance(0.3);
        if (demo.scheduler.runPending() + model.windowPreviews().layoutQueue().runAll()
                + model.windowPreviews().captureQueue().runAll() + model.directPreviewPrefetchQueue().runAll()
                + model.previewRefreshQueue().runAll() + demo.icons.queue().runAll()
            == 0)
            break;
    }
    QCoreApplication::processEvents();
}

// Walks the layout's keys in order and returns the first key code that has windows assigned, or
// nothing when no key has any.
std::optional<quint16> KeymapScene::firstWindowKey() const
{
    const KeymapModel& model = m_manager->model();
    for (const KeyboardKeySpec& spec : model.layout().keys)
        if (spec.keyCode && model.windowsByKeyCode().contains(*spec.keyCode))
            return spec.keyCode;
    return std::nullopt;
}

void KeymapScene::press(quint16 keyCode)
{
    m_manager->model().beginHoldOrTap(keyCode, demo.store.apps());
}

// The callback runs only when the model resolves the press into a jump.
void KeymapScene::release(quint16 keyCode)
{
    // As the panel does on a key-up: a jump hides it.
    m_manager->model().resolveHoldOrTap(keyCode, demo.store.apps(), [this] { m_manager->hide(); });
    settle();
}

QWidget& KeymapScene::window() const
{
    return m_manager->windowController().window();
}

// The header and board rectangles are in the root view's coordinates, so they are shifted by the
// root view's offset inside the window.
QRectF KeymapScene::boardArea() const
{
    const KeymapRootView& root = *m_manager->rootView();
    const KeymapRootView::Layout& layout = root.currentLayout();
    const QRectF area = layout.header.united(layout.board);
    return area.translated(root.mapTo(&window(), QPoint()));
}

SwitcherScene::SwitcherScene(bool accessibility)
{
    useEnglish(m_localization);
    // The permission must be set before the manager is built, so the manager sees it when it
    // starts.
    demo.desktop.permissions().setAccessibility(accessibility);
    m_manager = std::make_unique<WindowSwitcherOverlayManager>(demo.settings, demo.store,
                                                               OverlayManager::Services{demo.desktop.platform(),
                                                                                        demo.scheduler, demo.scheduler,
                                                                                        demo.notifications, demo.icons},
                                                               WorkQueue::Mode::Manual, m_services.provider);
}

SwitcherScene::~SwitcherScene()
{
    m_manager.reset();
    AppLocalization::setShared(nullptr);
}

// Drains the scheduler, the store's two queues and the icon queue until a full pass runs nothing.
void SwitcherScene::settle()
{
    for (;;) {
        int ran = demo.scheduler.runPending();
        ran += m_manager->store().discoveryQueue().runAll();
        ran += m_manager->store().previewQueue().runAll();
        ran += demo.icons.queue().runAll();
        if (ran == 0)
            break;
    }
    // The pictures came while the panel shows: they fade in, and the selection scrolls to its place.
    demo.scheduler.advance(std::max(WindowSwitcherCard::pictureFadeDuration, 0.5));
    root().resize(displaySize);
    QCoreApplication::processEvents();
}

QWidget& SwitcherScene::root() const
{
    return *m_manager->rootView();
}

QRectF SwitcherScene::railArea() const
{
    const WindowSwitcherRailView& rail = m_manager->rootView()->rail();
    return rail.containerRect().translated(rail.mapTo(&root(), QPoint()));
}

// Background capture and web previews are switched on before the manager is created, and the 30
// simulated seconds of settling give the previews time to arrive.
TabSwitcherScene::TabSwitcherScene()
    : m_scripting(QString::fromLatin1(BrowserTabScripting::queueLabel), 1, demo.scheduler, WorkQueue::Mode::Manual),
      m_web(demo.desktop.webServer(), demo.scheduler)
{
    useEnglish(m_localization);
    demo.settings.setBrowserTabBackgroundCapture(true);
    demo.settings.setBrowserTabWebPreviews(true);
    m_manager = std::make_unique<BrowserTabSwitcherOverlayManager>(
        demo.settings, demo.store,
        BrowserTabSwitcherOverlayManager::Services{
            demo.desktop.platform(), demo.scheduler, demo.scheduler, demo.notifications, m_localization, m_scripting,
            WorkQueue::Mode::Manual, &m_services.provider, &m_services.activation, QString(), &m_web});
    m_manager->show();
    QCoreApplication::processEvents();
    settleTabPreviews(demo, m_scripting, m_manager->store(), 30);
}

TabSwitcherScene::~TabSwitcherScene()
{
    m_manager.reset();
    AppLocalization::setShared(nullptr);
}

QWidget& TabSwitcherScene::grid() const
{
    return *m_manager->gridView();
}

LauncherScene::LauncherScene()
    : m_root(
        std::make_unique<OverlayRootView>(demo.settings, demo.store, std::function<void()>(),
                                          OverlayRootView::Services{demo.desktop.platform(), demo.scheduler,
                                                                    demo.scheduler, demo.notifications, demo.icons}))
{
    m_root->resize(displaySize);
    m_root->show();
    // A short clock step lets the view's first timed work run. Search focus is then cleared so the
    // field does not appear focused in the picture.
    demo.scheduler.advance(0.05);
    m_root->setSearchFocused(false);
}

LauncherScene::~LauncherScene() = default;

// Search text is set before the page index. Icons then load, and 2 simulated seconds let the page
// strip come to rest.
void LauncherScene::show(int page, const QString& search)
{
    m_root->setSearchText(search);
    m_root->pageState().setPageIndex(page);
    demo.loadIcons();
    demo.scheduler.advance(2); // the strip comes to rest
}

QWidget& LauncherScene::root() const
{
    return *m_root;
}

} // namespace demoscenes
