#pragma once

#include "base/Scheduler.h"
#include "launcher/ValueAnimator.h"
#include "tabs/BlinkingCaret.h"
#include "tabs/BrowserTabCard.h"
#include "tabs/BrowserTabGridElements.h"
#include "tabs/BrowserTabGridLayer.h"
#include "tabs/BrowserTabGridPainter.h"
#include "tabs/BrowserTabGridPlacement.h"
#include "tabs/BrowserTabStore.h"

#include <QList>
#include <QRegion>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quillora {

class AppLocalization;
class Clock;

/// The tab switcher panel's root view: over a dark backdrop, either the search bar and a
/// vertically scrolling grid of tab cards grouped under site headings, with a header naming the
/// browsers and counting the tabs, or a status panel saying why there is nothing to show; and,
/// while a capture sweep runs, a progress capsule at the bottom.
///
/// It owns no model: it draws the store's published state and the interface language, redraws on
/// any change of either, and acts only through its callbacks and the store's `clearSearch`. It
/// handles no keys (the panel turns them into calls on the store) and never takes the focus. The
/// only state it keeps is the search text it last scrolled for, which decides how it scrolls,
/// and its scroll offset. The grid is always laid out left to right, the first tab at the top
/// left, while the inside of each cell follows the language's direction. Cards are made only for
/// the rows in view. Main thread only.
class BrowserTabGridView : public QWidget {
    Q_OBJECT
public:
    /// Where the user's clicks go. Owners capture themselves weakly.
    struct Callbacks {
        /// A card was clicked; its tab's id.
        std::function<void(const QString&)> onChoose;
        /// A card's close button or its menu item; its tab's id.
        std::function<void(const QString&)> onClose;
        /// The backdrop, the header, a site heading or empty grid space was clicked.
        std::function<void()> onCancel;
        /// A button asking to open the Automation settings.
        std::function<void()> onOpenAutomationSettings;
        /// The grid's column count, when the view comes on screen and whenever it changes.
        std::function<void(int)> onColumnsChange;
    };

    /// What lies under a point, front to back; the sweep capsule and every heading let clicks
    /// through.
    enum class Part {
        backdrop,
        searchBar,
        clearButton,
        statusPanel,
        automationButton,
        gridArea,
        card,
        cardCloseButton,
    };
    struct Hit {
        Part part = Part::backdrop;
        /// The card's tab, for the two card parts.
        QString tabID;

        bool operator==(const Hit&) const = default;
    };

    /// One part of the panel as assistive technology meets it (see `BrowserTabGridElements`).
    using AccessibleElement = BrowserTabGridElements::Element;

    BrowserTabGridView(BrowserTabStore& store, AppLocalization& localization, QString lastSearchText,
                       Callbacks callbacks, Scheduler& scheduler, const Clock& clock, QWidget* parent = nullptr);
    ~BrowserTabGridView() override;

    // --- Decisions, pure.

    /// The id of the first tab of the row holding `tabID` in `visibleTabs` laid out in `columns`
    /// (below 1: one); `tabID` itself when it is not there.
    static QString rowID(const QString& tabID, const QList<BrowserTab>& visibleTabs, int columns);
    /// Black at 0.88 while a sweep runs, else 0.72.
    static double backdropOpacity(bool sweeping);

    // --- What shows now.

    /// Everything placed for the latest state (made afresh when something changed) and the
    /// current size, in the panel's points; the scrolled parts in the content's own coordinates
    /// (see `contentToPanel`).
    const BrowserTabGridPlacement& layout() const;
    /// A rectangle of the scrolled content where it shows in the panel now.
    QRectF contentToPanel(const QRectF& rect) const;
    /// The cell of a visible tab in the panel (null when the tab is not visible).
    QRectF cellRect(const QString& tabID) const;
    Hit hitTest(const QPointF& point) const;

    double scrollOffset() const { return m_scroll.value(); }
    /// Where the running scroll animation ends; the offset itself when none runs.
    double scrollTarget() const { return m_scroll.target(); }
    bool isScrollAnimating() const { return m_scroll.isRunning(); }
    /// The backdrop's opacity now (it eases between the two values).
    double currentBackdropOpacity() const { return m_backdrop.value(); }
    /// The sweep capsule's opacity now; it fades in and out with the backdrop.
    double sweepOpacity() const { return m_sweepOpacity.value(); }
    const BlinkingCaret& caret() const { return m_caret; }
    const QString& lastSearchText() const { return m_lastSearchText; }
    /// The card made for a tab in view, or nullptr.
    BrowserTabCard* card(const QString& tabID) const;
    /// The tabs whose cards show now (those of the rows in view), in grid order; the rows next
    /// to the view have theirs made too, getting ready to scroll in.
    QStringList builtTabIDs() const;

    /// Scrolls to `offset` (clamped) at once, as the user's scrolling does.
    void scrollTo(double offset);

    /// Gets ready, a step at a time while the program has nothing else to do, the memory that a
    /// first frame on a panel of `panel` points at `pixelRatio` pixels per point paints into:
    /// the kept panel and the pictures of a screenful of cards. Writing memory the program has
    /// never used costs more than painting into it, and the first frame would pay it all at once.
    void prepareMemory(const QSizeF& panel, double pixelRatio);
    /// Steps of `prepareMemory` are still to come.
    bool isPreparingMemory() const { return m_memoryStep.isValid(); }
    /// Seconds between two steps of `prepareMemory`, and the most memory one writes.
    static constexpr double MemoryStepInterval = 0.02;
    static constexpr qsizetype MemoryStepBytes = qsizetype(2) << 20;

    // --- What assistive technology meets.

    /// Every element in reading order, each before its parts.
    const QList<AccessibleElement>& accessibleElements() const;
    /// The element with `key`, or nullptr when the view shows none now.
    const AccessibleElement* accessibleElement(const QString& key) const;
    /// The keys of the parts of the element `parentKey` (empty: of the view itself), in order.
    QStringList accessibleChildren(const QString& parentKey) const;
    /// Counts up whenever the set of elements changes.
    quint64 accessibleGeneration() const;
    /// What assistive technology hears about when it changes.
    BrowserTabGridElements::Summary accessibleSummary() const;
    /// Does what a click on the element does: a card chooses its tab, a close button closes it, an
    /// Automation button opens the settings, the clear button empties the search. False for any
    /// other element and one that is gone.
    bool pressAccessibleElement(const QString& key);

    static constexpr double BackdropDuration = 0.25;
    static constexpr double ScrollDuration = 0.12;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private Q_SLOTS:
    /// The store publishes a change in several signals; the view follows once, when it is done.
    void scheduleRefresh();

private:
    struct ScrollState {
        QString searchText;
        std::optional<QString> selectedTabID;
        bool operator==(const ScrollState&) const = default;
    };

    void refresh();
    void relayout();
    /// Has `region` (points) painted again on the next frame.
    void askRepaint(const QRegion& region);
    /// The part of the panel at `rect` (points) changed: painted again on the next frame.
    void repaintPanel(const QRectF& rect);
    /// The part of the scrolled content at `rect` (its own points) changed.
    void repaintContent(const QRectF& rect);
    /// The content shows scrolled to the offset now: moves what the screen shows of it, or has
    /// it painted again.
    void scrollShownContent();
    void followScrollState();
    void scrollToSelection(bool centred);
    void scrollToTopIfStill(const ScrollState& state);
    double maximumOffset() const;
    double gridTop() const;
    /// The most cards the view builds at once on a panel of `panel` points: the rows that can
    /// show together, a partly shown one, and the row next to the view each way.
    static size_t cardsPerScreen(const QSizeF& panel);
    /// How many cards of rows that scrolled out are kept for the rows that scroll in.
    size_t spareCardLimit() const;
    void prepareMemoryStep();
    /// Makes the cards of the rows in view and drops the others; with `refreshContents` the
    /// kept ones take the store's state afresh.
    void syncCards(bool refreshContents);
    BrowserTabCard::Content cardContent(const BrowserTab& tab) const;
    std::unique_ptr<BrowserTabCard> makeCard(const BrowserTab& tab);
    /// Renders the kept picture of one card of the rows next to the view at `pixelRatio`, if
    /// one still needs it.
    void prepareCardAhead(double pixelRatio);
    void updateHover(const std::optional<QPointF>& point);
    void updateAnimations();
    /// What a frame paints beyond the layout.
    BrowserTabGridPainter::Frame frame() const;

    BrowserTabStore& m_store;
    AppLocalization& m_localization;
    QString m_lastSearchText;
    Callbacks m_callbacks;
    Scheduler& m_scheduler;
    const Clock& m_clock;

    BrowserTabGridPlacement m_layout;
    bool m_needsLayout = true;
    bool m_refreshPosted = false;
    /// A paint runs the refresh (see `askRepaint`), and what it asked to repaint meanwhile.
    bool m_refreshingInPaint = false;
    QRegion m_askedInPaint;
    /// The ready layout is on screen (the scroll decisions start over when it comes back).
    bool m_readyShown = false;
    std::optional<ScrollState> m_scrollState;
    std::optional<int> m_reportedColumns;

    ValueAnimator m_scroll;
    ValueAnimator m_backdrop;
    ValueAnimator m_sweepOpacity;
    BlinkingCaret m_caret;
    ScheduledHandle m_spinnerTimer;
    int m_spinnerPhase = 0;

    /// The cards of the rows in view. Each keeps its picture, border and shade rendered at the
    /// panel's density and its texts laid out, and renders them again only when it changes;
    /// the panel itself keeps what they look like (`m_layer`).
    std::map<QString, std::unique_ptr<BrowserTabCard>> m_cards;
    /// Cards of rows that scrolled out, kept with their memory for the rows that scroll in.
    std::vector<std::unique_ptr<BrowserTabCard>> m_spareCards;
    /// What `prepareMemory` works towards, and its next step.
    QSizeF m_memoryPanel;
    double m_memoryRatio = 0;
    ScheduledHandle m_memoryStep;
    /// The panel as last painted at the screen's density (when it paints whole pixels), and the
    /// backdrop's opacity it was painted with.
    BrowserTabGridLayer m_layer;
    double m_layerBackdrop = -1;
    /// The offset the screen shows the content at (once what was asked for is painted), rounded
    /// to the screen's pixels at the density it was rounded at.
    double m_shownOffset = 0;
    double m_shownRatio = 1;
    QString m_hoveredTabID;
    std::optional<QPointF> m_pointer;
    std::optional<Hit> m_pressed;
    BrowserTabGridPainter m_painter;
    /// The elements for assistive technology, made when first asked after a change.
    BrowserTabGridElements m_elements;
};

} // namespace quillora
