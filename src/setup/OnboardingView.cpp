/*
 * Runs the first-launch tour in one widget. The constructor builds the fixed frame: title, detail,
 * a slot for the page's stage, the primary and secondary buttons, and a bar with Back and the step
 * dots. buildPage replaces only the stage and the texts for each step. advance, goBack and the
 * secondary button all call move, which pictures the leaving page and tells OnboardingProgress.
 * Its stepChanged signal reaches stepDidChange, which rebuilds the page and, when move asked for
 * animation, fades the old picture over the new one while m_transition drives the fade and the
 * dots. Signals for settings, permissions, reduced motion and language keep the built controls
 * current.
 */
#include "setup/OnboardingView.h"

#include "common/AppLocalization.h"
#include "common/ApplicationIcon.h"
#include "common/OnboardingProgress.h"
#include "common/SetupPermissionMonitor.h"
#include "common/SetupPermissions.h"
#include "common/Squircle.h"
#include "common/SymbolImages.h"
#include "input/SettingsStore.h"
#include "platform/Application.h"
#include "platform/Platform.h"
#include "platform/VideoPlayback.h"
#include "platform/Workspace.h"
#include "setup/HeadingLabel.h"
#include "setup/OnboardingCard.h"
#include "setup/OnboardingShortcutRow.h"
#include "setup/OnboardingStepDots.h"
#include "setup/OnboardingVideoView.h"
#include "setup/SetupPermissionRow.h"
#include "setup/SetupStyle.h"
#include "setup/ToggleSwitch.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace quillora {

namespace {

// Drop shadows that paintEvent paints under the welcome icon and under the clip's frame. The two
// differ only in their offset.
const DropShadow iconShadow{QColor(0, 0, 0, 31), 16, QPointF(0, 8)};
const DropShadow videoShadow{QColor(0, 0, 0, 31), 16, QPointF(0, 7)};

/// The program's icon at the tour's size; decoration only.
class IconImage final : public QWidget {
public:
    IconImage(QImage image, QWidget* parent)
        : QWidget(parent),
          m_image(std::move(image))
    {
        // Fixed at an iconSize square. The image, whatever its own size, is scaled into it.
        setFixedSize(OnboardingView::iconSize, OnboardingView::iconSize);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // A null image leaves the area blank. buildWelcome passes one when neither the application
        // nor the packaged artwork supplies an icon.
        if (m_image.isNull())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(rect()), m_image);
    }

private:
    QImage m_image;
};

/// The ready page's column, with the check mark over its items. The column paints the mark in
/// the room it keeps for it: the mark is decoration, and assistive technology reads every widget,
/// so it is none.
class CheckmarkColumn final : public QWidget {
public:
    CheckmarkColumn()
    {
        m_items = new QVBoxLayout(this);
        m_items->setContentsMargins(0, 0, 0, 0);
        m_items->setSpacing(OnboardingView::narrowPageSpacing);
        const int side = int(OnboardingView::checkmarkSize);
        // Reserves a band checkmarkSize high at the top of the column for paintEvent to draw into.
        // The band can widen across the column.
        m_mark = new QSpacerItem(side, side, QSizePolicy::Minimum, QSizePolicy::Fixed);
        m_items->addSpacerItem(m_mark);
    }

    QVBoxLayout* items() const { return m_items; }

    /// Where the mark is drawn: centred across the top of the column.
    QRectF markRect() const
    {
        const qreal side = OnboardingView::checkmarkSize;
        const QRectF room = m_mark->geometry();
        // A checkmarkSize square, centred horizontally in the reserved band and aligned to its
        // top.
        return QRectF(room.center().x() - side / 2, room.top(), side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        SymbolImages::paint(p, QStringLiteral("checkmark.circle.fill"), markRect(), SymbolImages::Weight::Light,
                            SetupStyle::green(palette()));
    }

private:
    QVBoxLayout* m_items = nullptr;
    QSpacerItem* m_mark = nullptr;
};

/// Where two pictures of one size and format differ, as rectangles in device pixels: bands of
/// rows that differ (gaps of a few equal rows are bridged), each as wide as its differences reach.
QList<QRect> differingBands(const QImage& a, const QImage& b)
{
    QList<QRect> bands;
    // Pictures that cannot be compared word by word count as different everywhere, so the whole
    // picture gets blended.
    if (a.size() != b.size() || a.format() != b.format() || a.depth() != 32)
        return {a.rect()};
    // A differing row this close to the previous band joins it. A band ending at row 10 absorbs a
    // differing row 15 (gap 5), but row 20 (gap 10) opens a new band.
    constexpr int bridge = 8;
    const int width = a.width();
    for (int y = 0; y < a.height(); ++y) {
        const auto* rowA = reinterpret_cast<const quint32*>(a.constScanLine(y));
        const auto* rowB = reinterpret_cast<const quint32*>(b.constScanLine(y));
        // An identical row costs one comparison and adds nothing.
        if (std::memcmp(rowA, rowB, size_t(width) * 4) == 0)
            continue;
        int left = 0;
        // Both scans stop within the row, because memcmp has just found a differing pixel in it.
        while (rowA[left] == rowB[left])
            ++left;
        int right = width - 1;
        while (rowA[right] == rowB[right])
            --right;
        const QRect row(left, y, right - left + 1, 1);
        // united also covers the rows in between, and widens the band to the larger left and right
        // extent of the two.
        if (!bands.isEmpty() && y - bands.last().bottom() <= bridge)
            bands.last() = bands.last().united(row);
        else
            bands.append(row);
    }
    return bands;
}

/// The page change: the page being left fading out over the page that comes, both as pictures
/// taken once. A frame copies the new picture and blends the old one only where the two differ,
/// rather than painting both pages' controls.
class FadeOverlay final : public QWidget {
public:
    explicit FadeOverlay(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Every frame covers its area fully with the arriving picture, so Qt need not clear the
        // background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        hide();
    }

    void start(const QPixmap& leaving, const QPixmap& arriving)
    {
        // Both pictures are put in the same 32-bit format so that differingBands can compare them
        // pixel word by pixel word.
        m_leaving = leaving.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        m_arriving = arriving.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        m_bands = differingBands(m_leaving, m_arriving);
        const double ratio = m_arriving.devicePixelRatio();
        m_changed = QRegion();
        // The bands are in device pixels and the repaint region is in logical ones, rounded
        // outward. At ratio 2, a band at (3,5) sized 7×1 becomes (1,2) sized 4×1.
        for (const QRect& band : std::as_const(m_bands))
            m_changed += QRectF(QPointF(band.topLeft()) / ratio, QSizeF(band.size()) / ratio).toAlignedRect();
        // Starts fully on the leaving picture. raise puts the overlay above the freshly built
        // page.
        m_opacity = 1;
        raise();
        show();
        update();
    }

    void end()
    {
        hide();
        // Drops both pictures so they are not held between page changes.
        m_leaving = QImage();
        m_arriving = QImage();
        m_bands.clear();
    }

    void setOpacity(double opacity)
    {
        m_opacity = opacity;
        // Each frame repaints only the region that differs. Elsewhere the arriving picture already
        // drawn still stands.
        update(m_changed);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        // Copies the arriving picture for the dirty rectangle, scaling the source side from
        // logical to device pixels.
        p.drawImage(event->rect(), m_arriving,
                    QRectF(QPointF(event->rect().topLeft()) * m_arriving.devicePixelRatio(),
                           QSizeF(event->rect().size()) * m_arriving.devicePixelRatio()));
        // Stops here at opacity 0, or when the pictures differ in size so the bands cannot match
        // both.
        if (m_opacity <= 0 || m_leaving.size() != m_arriving.size())
            return;
        p.setOpacity(m_opacity);
        const double ratio = m_leaving.devicePixelRatio();
        for (const QRect& band : std::as_const(m_bands))
            p.drawImage(QRectF(QPointF(band.topLeft()) / ratio, QSizeF(band.size()) / ratio), m_leaving, band);
    }

private:
    QImage m_leaving;
    QImage m_arriving;
    QList<QRect> m_bands;
    QRegion m_changed;
    double m_opacity = 1;
};

/// The secondary style: a plain text button in the secondary colour.
void makePlain(QPushButton& button)
{
    // Flat, and not auto-default, so focusing it never makes it the default button.
    button.setFlat(true);
    button.setCursor(Qt::PointingHandCursor);
    button.setAutoDefault(false);
}

QWidget* centred(QWidget* content, int maxWidth, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    if (maxWidth > 0)
        content->setMaximumWidth(maxWidth);
    // With a maximum width the content gets stretch 100 against the sides' 1, so it fills the row
    // up to maxWidth and the sides split the rest. In 800 with maxWidth 500, each side gets 150.
    row->addWidget(content, maxWidth > 0 ? 100 : 0);
    row->addStretch(1);
    return box;
}

} // namespace

OnboardingView::OnboardingView(SettingsStore& settings, SetupPermissionMonitor& permissions,
                               OnboardingProgress& progress, Scheduler& scheduler, const Clock& clock,
                               std::function<void()> onFinish, QWidget* parent)
    : QWidget(parent),
      m_settings(settings),
      m_permissions(permissions),
      m_progress(progress),
      m_onFinish(std::move(onFinish)),
      m_scheduler(scheduler),
      m_transition(scheduler, clock)
{
    // Starts at contentSize, which the root layout below divides up.
    resize(contentSize);
    // Tab goes from control to control; the page as a whole is no stop of its own.
    setFocusPolicy(Qt::ClickFocus);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // The page region: header and stage, centred in what the actions and the bar leave.
    m_pageRegion = new QWidget(this);
    auto* page = new QVBoxLayout(m_pageRegion);
    page->setContentsMargins(sideMargin, topMargin, sideMargin, 0);
    page->setSpacing(0);
    // The stretches above and below centre the header and the stage vertically in the page region.
    page->addStretch(1);
    m_title = new HeadingLabel(m_pageRegion);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    page->addWidget(m_title);
    m_detail = new QLabel(m_pageRegion);
    m_detail->setTextFormat(Qt::RichText);
    m_detail->setWordWrap(true);
    m_detail->setAlignment(Qt::AlignCenter);
    // The space above the detail goes with it on the page that has none.
    QWidget* detailBox = centred(m_detail, detailMaxWidth, m_pageRegion);
    detailBox->layout()->setContentsMargins(0, titleDetailSpacing, 0, 0);
    page->addWidget(detailBox);
    page->addSpacing(headerStageSpacing);
    m_stageSlot = new QVBoxLayout;
    m_stageSlot->setContentsMargins(0, 0, 0, 0);
    page->addLayout(m_stageSlot);
    page->addStretch(1);
    root->addWidget(m_pageRegion, 1);

    // The actions.
    root->addSpacing(actionSpacing);
    m_primary = new QPushButton(this);
    m_primary->setDefault(true);
    m_primary->setAutoDefault(false);
    m_primary->setCursor(Qt::PointingHandCursor);
    connect(m_primary, &QPushButton::clicked, this, &OnboardingView::advance);
    root->addWidget(m_primary, 0, Qt::AlignHCenter);
    root->addSpacing(secondarySpacing);
    m_secondary = new QPushButton(this);
    makePlain(*m_secondary);
    connect(m_secondary, &QPushButton::clicked, this, [this] {
        // Only welcome and permissions show this button. Welcome skips ahead to permissions, and
        // permissions finishes the tour.
        if (m_shown == OnboardingStep::welcome)
            move(OnboardingStep::permissions, true);
        else if (m_shown == OnboardingStep::permissions)
            finish();
    });
    root->addWidget(m_secondary, 0, Qt::AlignHCenter);
    // Where a page has no secondary button, a line of blank text stands in its place. It is room
    // rather than a label, which assistive technology would read.
    m_blank = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    root->addSpacerItem(m_blank);

    // The bar: Back in its box, the dots centred, a box as wide as Back's to balance it.
    auto* bar = new QWidget(this);
    bar->setFixedHeight(barHeight);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(barMargin, 0, barMargin, 0);
    barRow->setSpacing(0);
    auto* backBox = new QWidget(bar);
    backBox->setFixedWidth(backBoxWidth);
    auto* backRow = new QHBoxLayout(backBox);
    backRow->setContentsMargins(0, 0, 0, 0);
    m_back = new QPushButton(backBox);
    makePlain(*m_back);
    QSizePolicy keepsPlace = m_back->sizePolicy();
    // Back keeps its room while it is hidden on the first step.
    keepsPlace.setRetainSizeWhenHidden(true);
    m_back->setSizePolicy(keepsPlace);
    connect(m_back, &QPushButton::clicked, this, &OnboardingView::goBack);
    backRow->addWidget(m_back, 0, Qt::AlignLeading | Qt::AlignVCenter);
    backRow->addStretch(1);
    barRow->addWidget(backBox);
    barRow->addStretch(1);
    // One dot per tour step.
    m_dots = new OnboardingStepDots(int(allOnboardingSteps().size()), bar);
    barRow->addWidget(m_dots, 0, Qt::AlignVCenter);
    barRow->addStretch(1);
    // Matches backBoxWidth on the trailing side, so the two stretches centre the dots in the bar.
    barRow->addSpacing(backBoxWidth);
    root->addWidget(bar);

    // Hidden until start shows it and raises it above the page.
    m_fade = new FadeOverlay(this);
    // Each value of the animation drives the fade and the dots through transitionFrame.
    m_transition.setOnValue([this](double value) { transitionFrame(value); });

    platform::Platform& desktop = m_permissions.platform();
    // Read once here. reduceMotionDidChange keeps it current afterwards.
    m_reduceMotion = desktop.workspace->accessibilityDisplayShouldReduceMotion();
    connect(desktop.workspace, &platform::Workspace::accessibilityDisplayOptionsDidChange, this,
            &OnboardingView::reduceMotionDidChange);
    connect(&m_progress, &OnboardingProgress::stepChanged, this, &OnboardingView::stepDidChange);
    connect(&m_permissions, &SetupPermissionMonitor::snapshotChanged, this, &OnboardingView::permissionsDidChange);
    // Every shortcut row of the current page reads its setting again. shortcutRows skips rows
    // whose page is already gone.
    const auto refreshRows = [this] {
        for (OnboardingShortcutRow* row : shortcutRows())
            row->refresh();
    };
    connect(&m_settings, &SettingsStore::keymapShortcutChanged, this, refreshRows);
    connect(&m_settings, &SettingsStore::windowSwitcherShortcutChanged, this, refreshRows);
    connect(&m_settings, &SettingsStore::launchpadShortcutChanged, this, refreshRows);
    // Each toggle exists only on the page that built it. These handlers keep it checked to match
    // settings changed elsewhere.
    connect(&m_settings, &SettingsStore::enableFourFingerChanged, this, [this](bool on) {
        if (m_fourFinger)
            m_fourFinger->setChecked(on);
    });
    connect(&m_settings, &SettingsStore::enableFiveFingerChanged, this, [this](bool on) {
        if (m_fiveFinger)
            m_fiveFinger->setChecked(on);
    });
    connect(&m_settings, &SettingsStore::runAtLoginChanged, this, [this](bool on) {
        if (m_startAtLogin)
            m_startAtLogin->setChecked(on);
    });
    if (AppLocalization* localization = AppLocalization::shared())
        connect(localization, &AppLocalization::languageChanged, this, &OnboardingView::retranslate);

    applyStyle();
    // Builds the page for the step the progress already holds, without animation.
    buildPage(m_progress.step());
}

OnboardingView::~OnboardingView() = default;

SetupCopy OnboardingView::title(OnboardingStep step)
{
    // Each step maps to its copy. The return after the switch only serves a value outside the
    // enumeration.
    switch (step) {
    case OnboardingStep::welcome:
        return SetupCopy::welcomeTitle;
    case OnboardingStep::keymap:
        return SetupCopy::keymapTitle;
    case OnboardingStep::windows:
        return SetupCopy::windowsTitle;
    case OnboardingStep::launcher:
        return SetupCopy::launcherTitle;
    case OnboardingStep::permissions:
        return SetupCopy::permissionsTitle;
    case OnboardingStep::ready:
        return SetupCopy::readyTitle;
    }
    return SetupCopy::welcomeTitle;
}

std::optional<SetupCopy> OnboardingView::detail(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::welcome:
        return SetupCopy::welcomeDetail;
    case OnboardingStep::keymap:
        return SetupCopy::keymapDetail;
    case OnboardingStep::windows:
        return SetupCopy::windowsDetail;
    case OnboardingStep::launcher:
        return SetupCopy::launcherDetail;
    case OnboardingStep::permissions:
        // The permissions page has no detail, and retranslate hides the detail box for it.
        return std::nullopt;
    case OnboardingStep::ready:
        return SetupCopy::readyDetail;
    }
    return std::nullopt;
}

SetupCopy OnboardingView::primaryTitle(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::welcome:
        return SetupCopy::getStarted;
    case OnboardingStep::ready:
        return SetupCopy::done;
    default:
        // Every step between welcome and ready continues.
        return SetupCopy::continueTour;
    }
}

std::optional<SetupCopy> OnboardingView::secondaryTitle(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::welcome:
        return SetupCopy::skipTour;
    case OnboardingStep::permissions:
        return SetupCopy::setUpLater;
    default:
        // Pages without a secondary button get the blank line instead (see sizeBlank).
        return std::nullopt;
    }
}

std::optional<QString> OnboardingView::videoResource(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::keymap:
        return QStringLiteral("OnboardingKeymap");
    case OnboardingStep::windows:
        return QStringLiteral("OnboardingWindowSwitcher");
    case OnboardingStep::launcher:
        return QStringLiteral("OnboardingLauncher");
    default:
        // Only the three video steps have a clip. buildVideoPage is called only for them and
        // dereferences the result.
        return std::nullopt;
    }
}

QList<OnboardingShortcutRow*> OnboardingView::shortcutRows() const
{
    QList<OnboardingShortcutRow*> rows;
    // These pointers go null once the stage holding their rows is deleted, and null ones are
    // skipped.
    for (const QPointer<OnboardingShortcutRow>& row : m_rows)
        if (row)
            rows.append(row);
    return rows;
}

std::optional<QRectF> OnboardingView::checkmarkRect() const
{
    if (!m_checkmarkColumn)
        return std::nullopt;
    // Only buildReady sets this pointer, always to a CheckmarkColumn. It goes null when that stage
    // is deleted.
    const QRectF mark = static_cast<const CheckmarkColumn*>(m_checkmarkColumn.data())->markRect();
    // Moves the rect from the column's coordinates into the view's.
    return mark.translated(m_checkmarkColumn->mapTo(this, QPoint(0, 0)));
}

QList<SetupPermissionRow*> OnboardingView::permissionRows() const
{
    QList<SetupPermissionRow*> rows;
    for (const QPointer<SetupPermissionRow>& row : m_permissionRows)
        if (row)
            rows.append(row);
    return rows;
}

bool OnboardingView::allPermissionsGranted() const
{
    return m_permissions.snapshot().isComplete();
}

void OnboardingView::advance()
{
    switch (m_shown) {
    case OnboardingStep::permissions:
        // The permissions page cannot be left forward until every permission is granted.
        // refreshPrimary disables the button to match.
        if (!allPermissionsGranted())
            return;
        move(OnboardingStep::ready, true);
        return;
    case OnboardingStep::ready:
        finish();
        return;
    default: {
        const QList<OnboardingStep>& steps = allOnboardingSteps();
        // Any other step moves to the next one in allOnboardingSteps.
        move(steps.at(steps.indexOf(m_shown) + 1), true);
        return;
    }
    }
}

void OnboardingView::goBack()
{
    const QList<OnboardingStep>& steps = allOnboardingSteps();
    const qsizetype index = steps.indexOf(m_shown);
    // The first step has nothing before it, and Back is hidden there.
    if (index > 0)
        move(steps.at(index - 1), true);
}

void OnboardingView::finish()
{
    // The progress is marked finished before the owner's callback runs.
    m_progress.finish();
    if (m_onFinish)
        m_onFinish();
}

void OnboardingView::move(OnboardingStep step, bool animated)
{
    // Animates only a real change, and only while reduced motion is off.
    m_animateNextChange = animated && !m_reduceMotion && step != m_shown;
    // The picture leaves out the bar at the bottom, whose dots animate on their own.
    if (m_animateNextChange) {
        // The page being left, as it shows now, fades out over the new one.
        m_leaving = grab(QRect(0, 0, width(), height() - barHeight));
    }
    // If the progress announces the change during this call, stepDidChange sees the flag raised
    // and animates. Once the call returns, the flag is down again.
    m_progress.move(step);
    m_animateNextChange = false;
}

void OnboardingView::stepDidChange(OnboardingStep step)
{
    // Ignores a repeated announcement of the page already built. buildPage sets m_built, starting
    // with the constructor's call.
    if (m_built && step == m_shown)
        return;
    const bool animated = m_animateNextChange;
    FadeOverlay* fade = static_cast<FadeOverlay*>(m_fade);
    // Cuts short any fade still running before the page is replaced.
    fade->end();
    buildPage(step);
    if (animated) {
        // The new page must be laid out before it is pictured.
        layout()->activate();
        const QRect region(0, 0, width(), height() - barHeight);
        QPixmap arriving = grab(region);
        fade->setGeometry(region);
        fade->start(m_leaving, arriving);
        m_leaving = QPixmap();
        // Set to 0 at once, with a first frame drawn, so the old picture fully covers the new page
        // before easing toward 1. The overlay hides when the animation ends.
        m_transition.jump(0);
        transitionFrame(0);
        m_transition.animateEased(1, pageChangeDuration, [fade] { fade->end(); });
    } else {
        // Without animation, any running transition stops and the dots show settled.
        m_transition.stop();
        m_dots->setProgress(1);
    }
}

void OnboardingView::transitionFrame(double progress)
{
    // One eased value drives both: the old picture's opacity falls from 1 to 0 as the dots'
    // progress rises from 0 to 1.
    const double eased = easeInEaseOut(progress);
    static_cast<FadeOverlay*>(m_fade)->setOpacity(1 - eased);
    m_dots->setProgress(eased);
}

void OnboardingView::buildPage(OnboardingStep step)
{
    m_shown = step;
    m_built = true;
    if (m_stage) {
        // Gone at once, with its video player: only the current page's clip exists.
        m_stageSlot->removeWidget(m_stage);
        delete m_stage.data();
    }
    // The builders below fill these lists again for the new page.
    m_rows.clear();
    m_permissionRows.clear();

    QWidget* stage = nullptr;
    // Welcome and ready both carry a shortcut card, and the three video steps share
    // buildVideoPage.
    switch (step) {
    case OnboardingStep::welcome:
        stage = buildWelcome();
        break;
    case OnboardingStep::keymap:
    case OnboardingStep::windows:
    case OnboardingStep::launcher:
        stage = buildVideoPage(step);
        break;
    case OnboardingStep::permissions:
        stage = buildPermissions();
        break;
    case OnboardingStep::ready:
        stage = buildReady();
        break;
    }
    m_stage = stage;
    m_stageSlot->addWidget(stage);
    // At once rather than on the next turn of the event loop, so a page's clip starts with it.
    stage->show();

    const qsizetype index = allOnboardingSteps().indexOf(step);
    // During an animated move the dots start at 0 and transitionFrame brings them to 1. Otherwise
    // they show settled.
    m_dots->setCurrent(int(index), m_animateNextChange ? 0 : 1);
    // Hidden and disabled on the first step, where goBack would do nothing.
    m_back->setVisible(index > 0);
    m_back->setEnabled(index > 0);
    retranslate();
    refreshPrimary();
    orderTabStops();
    update();
}

void OnboardingView::orderTabStops()
{
    // Top to bottom as the page reads: the page's controls (made after the buttons below them),
    // then the actions, then Back.
    QWidget* previous = nullptr;
    // Controls that take Tab focus are chained in the order findChildren returns them.
    const QList<QWidget*> stops = m_stage->findChildren<QWidget*>();
    for (QWidget* stop : stops) {
        if (!(stop->focusPolicy() & Qt::TabFocus))
            continue;
        if (previous)
            setTabOrder(previous, stop);
        previous = stop;
    }
    if (previous)
        setTabOrder(previous, m_primary);
    // The actions and Back end the chain even when the stage has no stops.
    setTabOrder(m_primary, m_secondary);
    setTabOrder(m_secondary, m_back);
}

QWidget* OnboardingView::shortcutCard(bool outlined, bool withLauncher)
{
    // The card has no parent until the caller's layout takes it.
    auto* card = new OnboardingCard(outlined, shortcutDividerInset);
    const auto add = [&](SetupCopy label, const QString& symbol,
                         SettingsStore::Shortcut (SettingsStore::*read)() const) {
        auto* row = new OnboardingShortcutRow(
            label, symbol, [this, read] { return (m_settings.*read)(); }, card);
        card->addRow(row);
        // Kept so that settings and language changes can refresh the row.
        m_rows.append(row);
    };
    add(SetupCopy::showKeymap, QStringLiteral("keyboard"), &SettingsStore::keymapShortcut);
    add(SetupCopy::showWindowSwitcher, QStringLiteral("rectangle.on.rectangle"),
        &SettingsStore::windowSwitcherShortcut);
    if (withLauncher)
        add(SetupCopy::showLaunchpad, QStringLiteral("square.grid.3x3"), &SettingsStore::launchpadShortcut);
    return card;
}

QWidget* OnboardingView::buildWelcome()
{
    auto* column = new QWidget;
    auto* items = new QVBoxLayout(column);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(narrowPageSpacing);
    const platform::Platform& desktop = m_permissions.platform();
    // Tries the application's own icon first, which is empty when there is none.
    QImage icon = desktop.application->applicationIconImage().value_or(QImage());
    if (icon.isNull()) {
        // The artwork as the program applies it at start-up: in its rounded square.
        const QImage artwork = ApplicationIcon::packagedArtwork();
        if (!artwork.isNull())
            icon = squircled(artwork, QSize(iconSize, iconSize) * 2);
    }
    m_icon = new IconImage(icon, column);
    items->addWidget(m_icon, 0, Qt::AlignHCenter);
    items->addWidget(shortcutCard(true, true));
    // The column is held to narrowPageWidth and centred.
    return centred(column, narrowPageWidth, nullptr);
}

QWidget* OnboardingView::buildVideoPage(OnboardingStep step)
{
    auto* column = new QWidget;
    auto* items = new QVBoxLayout(column);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(videoPageSpacing);
    m_video =
        new OnboardingVideoView(*m_permissions.platform().videoPlayback, *videoResource(step), m_reduceMotion, column);
    items->addWidget(m_video, 0, Qt::AlignHCenter);
    if (step == OnboardingStep::launcher) {
        auto* controls = new QHBoxLayout;
        controls->setSpacing(launcherControlsSpacing);
        controls->addStretch(1);
        const auto pinchSwitch = [&](bool on, void (SettingsStore::*set)(bool)) {
            auto* toggle = new ToggleSwitch(column);
            toggle->setControlSize(ToggleSwitch::ControlSize::small);
            toggle->setScheduler(&m_scheduler);
            toggle->setChecked(on);
            // A flip writes the setting. The settings signals connected in the constructor set the
            // toggle again when the setting changes elsewhere.
            connect(toggle, &ToggleSwitch::toggled, &m_settings, set);
            controls->addWidget(toggle);
            return toggle;
        };
        m_fourFinger = pinchSwitch(m_settings.enableFourFinger(), &SettingsStore::setEnableFourFinger);
        m_fiveFinger = pinchSwitch(m_settings.enableFiveFinger(), &SettingsStore::setEnableFiveFinger);
        m_trackpadSettings = new QPushButton(column);
        m_trackpadSettings->setAutoDefault(false);
        // Opens the trackpad settings through the platform's URL opener.
        connect(m_trackpadSettings, &QPushButton::clicked, this,
                [this] { SetupPermissions(*m_permissions.platform().urlOpener).openTrackpadSettings(); });
        controls->addWidget(m_trackpadSettings);
        controls->addStretch(1);
        items->addLayout(controls);
    }
    return column;
}

QWidget* OnboardingView::buildPermissions()
{
    auto* column = new QWidget;
    auto* items = new QVBoxLayout(column);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(permissionPageSpacing);
    auto* card = new OnboardingCard(true, permissionDividerInset, column);
    for (const SetupPermissionKind kind : allSetupPermissionKinds()) {
        auto* holder = new QWidget(card);
        auto* margins = new QVBoxLayout(holder);
        // Each permission row sits in a holder that gives it margins inside the card. The card
        // draws its dividers between the holders.
        margins->setContentsMargins(permissionRowMargin, permissionRowMargin, permissionRowMargin, permissionRowMargin);
        auto* row = new SetupPermissionRow(kind, m_permissions, holder);
        margins->addWidget(row);
        card->addRow(holder);
        m_permissionRows.append(row);
    }
    items->addWidget(card);
    m_permissionsDetail = new QLabel(column);
    m_permissionsDetail->setTextFormat(Qt::PlainText);
    m_permissionsDetail->setWordWrap(true);
    m_permissionsDetail->setAlignment(Qt::AlignCenter);
    // Font and palette are set when the label is built. applyStyle later updates only its palette.
    m_permissionsDetail->setFont(SetupStyle::sized(font(), SetupStyle::calloutSize, QFont::Normal));
    m_permissionsDetail->setPalette(SetupStyle::secondary(palette()));
    items->addWidget(centred(m_permissionsDetail, permissionsDetailMaxWidth, column));
    return column;
}

QWidget* OnboardingView::buildReady()
{
    auto* column = new CheckmarkColumn;
    QVBoxLayout* items = column->items();
    // Remembered for checkmarkRect.
    m_checkmarkColumn = column;
    items->addWidget(shortcutCard(false, false));
    m_startAtLogin = new ToggleSwitch(column);
    m_startAtLogin->setScheduler(&m_scheduler);
    // Shows the stored setting, and flips write back through setRunAtLogin.
    m_startAtLogin->setChecked(m_settings.runAtLogin());
    connect(m_startAtLogin, &ToggleSwitch::toggled, &m_settings, &SettingsStore::setRunAtLogin);
    items->addWidget(m_startAtLogin, 0, Qt::AlignHCenter);
    return centred(column, narrowPageWidth, nullptr);
}

void OnboardingView::retranslate()
{
    if (AppLocalization* localization = AppLocalization::shared()) {
        // Direction and locale follow the interface language before any text is set.
        setLayoutDirection(localization->layoutDirection());
        setLocale(localization->locale());
    }
    m_title->setText(localized(title(m_shown)));
    m_title->setAccessibleName(m_title->text());
    // The line height is bodySize + 4 + detailLineSpacing pixels. The copy is HTML-escaped so it
    // shows literally, while the accessible name gets the unescaped copy.
    if (const std::optional<SetupCopy> text = detail(m_shown)) {
        // Extra line spacing needs the rich text engine; the text itself stays plain.
        m_detail->setText(QStringLiteral("<div style=\"line-height: %1px;\">%2</div>")
                              .arg(SetupStyle::bodySize + 4 + detailLineSpacing)
                              .arg(localized(*text).toHtmlEscaped()));
        m_detail->setAccessibleName(localized(*text));
        // The parent is the centred box that also holds the spacing above the detail.
        m_detail->parentWidget()->show();
    } else {
        m_detail->setText(QString());
        m_detail->parentWidget()->hide();
    }
    m_primary->setText(localized(primaryTitle(m_shown)));
    const std::optional<SetupCopy> secondary = secondaryTitle(m_shown);
    if (secondary)
        m_secondary->setText(localized(*secondary));
    m_secondary->setVisible(secondary.has_value());
    // The blank line takes the hidden secondary button's place.
    sizeBlank();
    m_back->setText(localized(SetupCopy::back));
    const qsizetype total = allOnboardingSteps().size();
    // Named with the 1-based position of the shown step and the number of steps.
    m_dots->setAccessibleName(
        formatted(SetupCopy::stepOfTotal, {qlonglong(allOnboardingSteps().indexOf(m_shown) + 1), qlonglong(total)}));
    // Controls that exist only on some pages are relabelled when present.
    if (m_fourFinger)
        m_fourFinger->setText(localized(SetupCopy::fourFingerPinch));
    if (m_fiveFinger)
        m_fiveFinger->setText(localized(SetupCopy::fiveFingerPinch));
    if (m_trackpadSettings)
        m_trackpadSettings->setText(localized(SetupCopy::openSettings));
    if (m_startAtLogin)
        m_startAtLogin->setText(localized(SetupCopy::startAtLogin));
    if (m_permissionsDetail)
        m_permissionsDetail->setText(localized(SetupCopy::permissionsDetail));
    for (OnboardingShortcutRow* row : shortcutRows())
        row->refresh();
    // Texts may now wrap differently, so the layout is redone at once.
    layOutNow();
}

void OnboardingView::layOutNow()
{
    // Left to itself a change climbs one box per turn of the event loop, and a box sized before
    // its content was measured again keeps the last page's height for a while: a detail text
    // that now wraps into two lines shows one. So every size is asked again from the inside out,
    // then every box laid out from the outside in, before the page is drawn (or pictured for
    // its fade).
    const auto inside = [](const QWidget& widget) {
        // Collects visible child widgets that are not windows of their own, since hidden ones take
        // no room.
        QList<QWidget*> children;
        for (QObject* child : widget.children())
            if (auto* inner = qobject_cast<QWidget*>(child); inner && !inner->isWindow() && !inner->isHidden())
                children.append(inner);
        return children;
    };
    const std::function<void(QWidget&)> measureAgain = [&](QWidget& widget) {
        // Children first, so each box is invalidated after everything it holds.
        for (QWidget* child : inside(widget))
            measureAgain(*child);
        if (QLayout* box = widget.layout())
            box->invalidate();
        widget.updateGeometry();
    };
    const std::function<void(QWidget&)> layOut = [&](QWidget& widget) {
        // Parents first, so each box gives its children their geometry before they lay out their
        // own.
        if (QLayout* box = widget.layout())
            box->activate();
        for (QWidget* child : inside(widget))
            layOut(*child);
    };
    measureAgain(*this);
    layOut(*this);
}

void OnboardingView::sizeBlank()
{
    // Null until the constructor has made it.
    if (!m_blank)
        return;
    const bool blank = !secondaryTitle(m_shown);
    // One line of the current font's height when the page has no secondary button, and nothing
    // otherwise.
    m_blank->changeSize(0, blank ? fontMetrics().height() : 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // The size changed without the layout knowing, so the layout must measure again.
    layout()->invalidate();
}

int OnboardingView::blankHeight() const
{
    return m_blank->sizeHint().height();
}

void OnboardingView::refreshPrimary()
{
    // Disabled only on the permissions page, and only while a permission is missing.
    m_primary->setEnabled(m_shown != OnboardingStep::permissions || allPermissionsGranted());
}

void OnboardingView::permissionsDidChange()
{
    refreshPrimary();
    // A permission revoked while the ready page shows sends the tour back to the permissions page.
    if (m_shown == OnboardingStep::ready && !allPermissionsGranted())
        move(OnboardingStep::permissions, true);
}

void OnboardingView::reduceMotionDidChange()
{
    m_reduceMotion = m_permissions.platform().workspace->accessibilityDisplayShouldReduceMotion();
    // Only the current page's video exists. Videos on pages built later take m_reduceMotion when
    // they are made.
    if (m_video)
        m_video->setReduceMotion(m_reduceMotion);
}

void OnboardingView::applyStyle()
{
    // Fonts are derived from the view's font, so changeEvent can derive them again.
    m_title->setFont(SetupStyle::sized(font(), titleSize, QFont::Bold));
    // The blank line depends on the font's height.
    sizeBlank();
    m_detail->setFont(SetupStyle::sized(font(), SetupStyle::bodySize, QFont::Normal));
    const QPalette secondary = SetupStyle::secondary(palette());
    m_detail->setPalette(secondary);
    m_secondary->setPalette(secondary);
    m_back->setPalette(secondary);
    if (m_permissionsDetail)
        m_permissionsDetail->setPalette(secondary);
    QFont primaryFont = SetupStyle::sized(font(), SetupStyle::bodySize, QFont::Medium);
    m_primary->setFont(primaryFont);
    const QColor accent = SetupStyle::accent(palette());
    QColor faded = accent;
    faded.setAlphaF(0.4f);
    // The primary button uses an accent fill, darkened when pressed and accent at 40 % alpha when
    // disabled, and is at least primaryMinLabelWidth wide.
    m_primary->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px; outline: none;"
                       " padding: 7px 18px; min-width: %2px; }"
                       " QPushButton:pressed { background: %3; }"
                       " QPushButton:disabled { background: %4; color: rgba(255,255,255,180); }")
            .arg(accent.name(), QString::number(primaryMinLabelWidth), accent.darker(115).name(),
                 faded.name(QColor::HexArgb)));
}

void OnboardingView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        applyStyle();
    QWidget::changeEvent(event);
}

void OnboardingView::keyPressEvent(QKeyEvent* event)
{
    // Return presses the primary button wherever the focus is, as a window's default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The key is accepted even when the button is disabled, so it goes no further.
        if (m_primary->isEnabled())
            m_primary->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OnboardingView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The view paints its own window background, then the shadows under the icon and the video.
    // The children draw over both.
    p.fillRect(rect(), palette().color(QPalette::Window));
    const double ratio = devicePixelRatioF();
    const auto shadowUnder = [&](std::optional<RoundedRectShadow>& cache, const DropShadow& shadow, QWidget* widget,
                                 double radius) {
        // Paints nothing for a widget that is absent on this page or hidden.
        if (!widget || !widget->isVisible())
            return;
        // The cached shadow is rebuilt only when the shadow, the radius or the device pixel ratio
        // differ.
        if (!cache || !cache->isFor(shadow, radius, ratio))
            cache.emplace(shadow, radius, ratio);
        // Placed at the widget's position in the view's coordinates.
        cache->paint(p, QRectF(widget->mapTo(this, QPoint(0, 0)), widget->size()));
    };
    shadowUnder(m_iconShadow, iconShadow, m_icon, squircleCornerRadius(QSizeF(iconSize, iconSize)));
    shadowUnder(m_videoShadow, videoShadow, m_video, OnboardingVideoView::cornerRadius);
}

} // namespace quillora
