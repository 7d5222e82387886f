/*
 * Builds the launcher's contents and keeps them in step. Grid callbacks go to the catalog, the URL
 * opener or the hide request, while signals tie the search bar, page state and dot row together.
 * Notifications from the panel drive focus, typing and paging. Every search change goes through
 * setSearchText, which returns to page 0 and refills the grid from filteredApps; filteredApps
 * scores names prepared in appsChanged. Page-count reports from the grid clamp the index and lay
 * the view out again, and one window-modal confirmation at a time is tracked through m_alert.
 */
#include "launcher/OverlayRootView.h"

#include "base/Scheduler.h"
#include "base/TextServices.h"
#include "catalog/AppStore.h"
#include "common/AppLocalization.h"
#include "common/Notifications.h"
#include "common/VisualEffectView.h"
#include "input/KeyEventCodes.h"
#include "input/SettingsStore.h"
#include "launcher/LaunchpadGridView.h"
#include "launcher/OverlayPageIndicator.h"
#include "launcher/OverlayRootLayout.h"
#include "launcher/OverlayWindow.h"
#include "launcher/SearchBarView.h"
#include "launcher/TypedText.h"
#include "platform/Platform.h"
#include "platform/SystemSound.h"
#include "platform/UrlOpener.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>

namespace quillora {

OverlayRootView::OverlayRootView(SettingsStore& settings, AppStore& appStore, std::function<void()> onHideRequest,
                                 const Services& services, QWidget* parent)
    : QWidget(parent),
      m_settings(settings),
      m_appStore(appStore),
      m_onHideRequest(std::move(onHideRequest)),
      m_services(services),
      m_paging(m_pageState, services.scheduler)
{
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    // The launcher is always drawn dark.
    QPalette dark = palette();
    dark.setColor(QPalette::Window, QColor(28, 28, 32));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Text, Qt::white);
    setPalette(dark);

    m_backdrop =
        new VisualEffectView(VisualEffectView::Material::HudWindow, VisualEffectView::BlendingMode::BehindWindow, this);
    m_searchBar = new SearchBarView(this);
    m_indicator = new OverlayPageIndicator(this);
    m_grid = new LaunchpadGridView(m_pageState, services.icons, *services.platform.workspace, services.scheduler,
                                   services.clock, this);

    // A reorder goes straight to the store; the grid shows it only if the store then emits
    // appsChanged.
    m_grid->onMove = [this](const QString& from, const QString& to) { m_appStore.move(from, to); };
    m_grid->onLaunch = [this](const ApplicationItem& app) { launch(app); };
    m_grid->onDelete = [this](const ApplicationItem& app) { requestDelete(app); };
    m_grid->onPageCountChange = [this](int count) { pageCountChanged(count); };
    // Dismissing from the grid's empty space uses the same hide request as a click on the
    // backdrop.
    m_grid->onDismiss = [this] {
        if (m_onHideRequest)
            m_onHideRequest();
    };

    connect(m_searchBar, &SearchBarView::textChanged, this, &OverlayRootView::setSearchText);
    connect(m_searchBar, &SearchBarView::isFocusedChanged, this, &OverlayRootView::setSearchFocused);
    connect(&m_deleteMode, &DeleteModeController::isDeleteModeChanged, m_grid, &LaunchpadGridView::setDeleteMode);
    // Every page change, whatever caused it, moves the bright dot.
    connect(&m_pageState, &LaunchpadPageState::pageIndexChanged, m_indicator, &OverlayPageIndicator::setCurrent);
    m_indicator->onSelect = [this](int index) {
        // A clicked dot eases to its page over the user's animation duration.
        m_pageState.setPageIndex(index, StripTransition::easeInOut(m_settings.animationDuration()));
    };
    connect(&m_appStore, &AppStore::appsChanged, this, &OverlayRootView::appsChanged);

    if (AppLocalization* localization = AppLocalization::shared()) {
        setLayoutDirection(localization->layoutDirection());
        setLocale(localization->locale());
        // Direction and locale are applied again, and a LanguageChange event is sent to this view
        // so that changeEvent lays it out again with the search bar's new size hint.
        connect(localization, &AppLocalization::languageChanged, this, [this, localization] {
            setLayoutDirection(localization->layoutDirection());
            setLocale(localization->locale());
            QEvent change(QEvent::LanguageChange);
            QCoreApplication::sendEvent(this, &change);
        });
    }

    // The order matters. Notifications are observed first, then appsChanged builds the candidates
    // and fills the grid. The explicit pageCountChanged then sets the dot row and the layout at
    // least once, even if the grid's count never changed.
    observeNotifications();
    appsChanged();
    pageCountChanged(m_grid->pageCount());
}

OverlayRootView::~OverlayRootView()
{
    // The delayed focus and the observations both reach into this view, so they are dropped before
    // any member is destroyed.
    m_appearFocus.cancel();
    m_observations.clear();
}

void OverlayRootView::observeNotifications()
{
    NotificationCenter& center = m_services.notifications;
    m_observations.push_back(center.observe(Notifications::overlayWillShow(), this, [this](const Notification&) {
        // Focus is posted so that it happens after this notification's delivery. The QPointer
        // drops the call if the view is gone by then.
        QPointer<OverlayRootView> self(this);
        m_services.scheduler.post([self] {
            if (self)
                self->setSearchFocused(true);
        });
    }));
    m_observations.push_back(center.observe(Notifications::overlayDidHide(), this, [this](const Notification&) {
        // Hiding clears the search, and setSearchText refills the grid with every application; the
        // field is unfocused and the view returns to the first page.
        setSearchText(QString());
        setSearchFocused(false);
        m_pageState.setPageIndex(0);
    }));
    m_observations.push_back(center.observe(Notifications::overlayKeyDown(), this, [this](const Notification& note) {
        typed(OverlayKeyDownPayload::read(note.userInfo));
    }));
    m_observations.push_back(
        center.observe(Notifications::overlayNavigatePage(), this, [this](const Notification& note) {
            m_paging.navigate(OverlayNavigatePagePayload::read(note.userInfo).delta);
        }));
    m_observations.push_back(
        center.observe(Notifications::overlayScrollWheel(), this, [this](const Notification& note) {
            m_paging.scroll(OverlayScrollWheelPayload::read(note.userInfo));
        }));
}

void OverlayRootView::typed(const OverlayKeyDownPayload& payload)
{
    // The focused field takes its keys itself.
    if (m_searchFocused)
        return;
    // Delete removes the last grapheme cluster, so a letter with a combining accent loses both
    // code points at once.
    if (payload.keyCode == KeyCode::deleteKey) {
        if (!m_searchText.isEmpty()) {
            // One user-perceived character: an accented letter or an emoji goes as a whole.
            QStringList clusters = TextServices::graphemeClusters(m_searchText);
            // The text is not empty here, so there is at least one cluster to remove.
            clusters.removeLast();
            setSearchText(clusters.join(QString()));
        }
    } else {
        const QString text = TypedText::trimmedOfNewlines(payload.characters);
        // Input that is empty after trimming, or that holds any control character, is dropped
        // whole and does not focus the field.
        if (text.isEmpty() || TypedText::hasControlCharacter(text))
            return;
        setSearchText(m_searchText + text);
    }
    // Every key that gets this far focuses the field, including Delete on an empty search, so
    // later keys go to the field directly.
    setSearchFocused(true);
}

void OverlayRootView::setSearchText(const QString& text)
{
    // If m_searchBar->setText echoes back through textChanged, this check ends the round trip
    // before the page reset and refilter run again.
    if (m_searchText == text)
        return;
    m_searchText = text;
    m_searchBar->setText(text);
    // Whatever changed the search, the results start on their first page.
    m_pageState.setPageIndex(0);
    refreshGrid();
    Q_EMIT searchTextChanged(text);
}

void OverlayRootView::setSearchFocused(bool focused)
{
    if (m_searchFocused == focused)
        return;
    m_searchFocused = focused;
    m_searchBar->setFocused(focused);
    // Keys typed while the field is unfocused must reach the panel's monitor as the panel's own.
    if (!focused)
        setFocus(Qt::OtherFocusReason);
    Q_EMIT searchFocusedChanged(focused);
}

bool OverlayRootView::allowsReorder() const
{
    // A search of only spaces counts as empty, so reordering stays allowed.
    return m_searchText.trimmed().isEmpty();
}

QList<ApplicationItem> OverlayRootView::filter(const QList<ApplicationItem>& apps, const QString& searchText)
{
    const QString query = searchText.trimmed();
    if (query.isEmpty())
        return apps;
    QList<ApplicationItem> kept;
    for (const ApplicationItem& app : apps)
        if (SearchTextMatcher::matchScore(query, {app.name}) > 0)
            kept.append(app);
    return kept;
}

QList<ApplicationItem> OverlayRootView::filteredApps() const
{
    const QList<ApplicationItem>& apps = m_appStore.apps();
    const QString query = m_searchText.trimmed();
    if (query.isEmpty())
        return apps;
    // A size mismatch means the prepared names no longer line up with the apps index by index, so
    // the slower path scores the names directly.
    if (m_candidates.size() != apps.size())
        return filter(apps, query);
    // The names were prepared when the catalog changed; a keystroke only scores them.
    const SearchTextMatcher::Query prepared(query);
    QList<ApplicationItem> kept;
    // Candidate i belongs to apps[i], so the kept items stay in the user's order.
    for (qsizetype i = 0; i < apps.size(); ++i)
        if (prepared.score(m_candidates[i]) > 0)
            kept.append(apps[i]);
    return kept;
}

void OverlayRootView::appsChanged()
{
    const QList<ApplicationItem>& apps = m_appStore.apps();
    // The candidates are rebuilt before the grid refreshes, so filteredApps finds them aligned
    // with the new list.
    m_candidates.clear();
    m_candidates.reserve(apps.size());
    for (const ApplicationItem& app : apps)
        m_candidates.append(SearchTextMatcher::Candidate::make(app.name));
    refreshGrid();
}

void OverlayRootView::refreshGrid()
{
    m_grid->setAllowReorder(allowsReorder());
    m_grid->setApps(filteredApps());
}

void OverlayRootView::pageCountChanged(int count)
{
    m_pageCount = count;
    m_paging.setPageCount(count);
    // The current index is kept within the new count, since a narrower search can leave it beyond
    // the last page.
    m_pageState.setPageIndex(clampedPageIndex(m_pageState.pageIndex(), count));
    m_indicator->setCount(count);
    // The index is read back after clamping, so the dot row is correct even if setPageIndex
    // emitted nothing.
    m_indicator->setCurrent(m_pageState.pageIndex());
    relayout();
}

void OverlayRootView::relayout()
{
    // The layout takes the search bar's height from its size hint and the page count recorded by
    // pageCountChanged.
    const OverlayRootLayout layout = OverlayRootLayout::make(size(), m_searchBar->sizeHint().height(), m_pageCount);
    m_backdrop->setGeometry(rect());
    m_searchBar->setGeometry(layout.searchBar.toAlignedRect());
    // The indicator is shown only when it has a non-null rect, which is from two pages up.
    m_indicator->setVisible(m_pageCount >= 2);
    m_indicator->setGeometry(layout.indicator.toAlignedRect());
    m_grid->setGeometry(layout.gridArea.toAlignedRect());
    // Paging receives the same width as the grid's frame.
    m_paging.setGridWidth(layout.gridArea.width());
}

void OverlayRootView::launch(const ApplicationItem& app)
{
    // Whether the application opened is not examined: the launcher goes either way.
    m_services.platform.urlOpener->open(app.url);
    if (m_onHideRequest)
        m_onHideRequest();
}

void OverlayRootView::requestDelete(const ApplicationItem& app)
{
    // Only one confirmation is open at a time: any earlier one is closed and its pending item
    // cleared first.
    closeDeleteConfirmation();
    m_pendingDelete = app;

    auto* alert = new QMessageBox(this);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->setIcon(QMessageBox::Warning);
    // The name is the user's data: shown as it is, never read as markup or as a format.
    alert->setTextFormat(Qt::PlainText);
    alert->setText(AppLocalization::format(QStringLiteral("Move “%@” to Trash?"), {app.name}));
    alert->setInformativeText(
        AppLocalization::localizedString(QStringLiteral("This will remove the app from your Mac.")));
    QPushButton* trash = alert->addButton(AppLocalization::localizedString(QStringLiteral("Move to Trash")),
                                          QMessageBox::DestructiveRole);
    QPushButton* cancel =
        alert->addButton(AppLocalization::localizedString(QStringLiteral("Cancel")), QMessageBox::RejectRole);
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    // m_alert marks the current confirmation. Both handlers below compare against it, so an alert
    // that has been replaced or closed early changes nothing.
    m_alert = alert;

    connect(alert, &QMessageBox::buttonClicked, this, [this, alert, trash, app](QAbstractButton* button) {
        if (m_alert != alert)
            return;
        // The pending item is cleared and the alert forgotten before the store is asked, whichever
        // button was pressed.
        m_pendingDelete.reset();
        m_alert = nullptr;
        if (button == trash && m_appStore.deleteApp(app))
            m_services.platform.systemSound->beep(); // the only word of a failure
    });
    // finished also fires when the box closes without a button click, for example through
    // closeDeleteConfirmation, and then clears the same state.
    connect(alert, &QDialog::finished, this, [this, alert] {
        if (m_alert != alert)
            return;
        m_pendingDelete.reset();
        m_alert = nullptr;
    });
    alert->open();
}

void OverlayRootView::closeDeleteConfirmation()
{
    if (QMessageBox* alert = m_alert) {
        // m_alert is cleared before close(), so the finished handler that close() triggers sees a
        // mismatch and returns.
        m_alert = nullptr;
        alert->close();
    }
    m_pendingDelete.reset();
}

void OverlayRootView::resizeEvent(QResizeEvent*)
{
    relayout();
}

void OverlayRootView::showEvent(QShowEvent*)
{
    followWindowFrameRate();
    // Delete mode runs only while the view is shown; hideEvent stops it.
    m_deleteMode.start();
    // An earlier delayed focus is cancelled, so repeated shows leave only one pending.
    m_appearFocus.cancel();
    QPointer<OverlayRootView> self(this);
    // 0.05 seconds after showing, the field takes focus. The overlayWillShow focus may already
    // have done it, in which case setSearchFocused returns early.
    m_appearFocus = m_services.scheduler.postAfter(0.05, [self] {
        if (self)
            self->setSearchFocused(true);
    });
}

void OverlayRootView::hideEvent(QHideEvent*)
{
    m_deleteMode.stop();
}

void OverlayRootView::followWindowFrameRate()
{
    auto* panel = qobject_cast<OverlayWindow*>(window());
    // window() is the top-level widget. Frame-rate following starts only when that is an
    // OverlayWindow, and only once per panel, so connections do not stack.
    if (!panel || m_frameRateSource == panel)
        return;
    m_frameRateSource = panel;
    m_grid->setFramesPerSecond(panel->framesPerSecond());
    connect(panel, &OverlayWindow::framesPerSecondChanged, m_grid, &LaunchpadGridView::setFramesPerSecond);
}

void OverlayRootView::mousePressEvent(QMouseEvent* event)
{
    // Whatever no part in front takes lands on the backdrop.
    m_pressedOnBackdrop = event->button() == Qt::LeftButton;
    event->accept();
}

void OverlayRootView::mouseReleaseEvent(QMouseEvent* event)
{
    // A click counts only if a left press on the backdrop is released inside the view with the
    // left button; releasing outside cancels it.
    const bool click =
        m_pressedOnBackdrop && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressedOnBackdrop = false;
    event->accept();
    if (click && m_onHideRequest)
        m_onHideRequest();
}

void OverlayRootView::changeEvent(QEvent* event)
{
    // The layout is redone before the base class handles the event.
    if (event->type() == QEvent::LanguageChange)
        relayout();
    QWidget::changeEvent(event);
}

} // namespace quillora
