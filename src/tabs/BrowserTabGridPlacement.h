#pragma once

#include "tabs/BrowserTabGridGeometry.h"
#include "tabs/BrowserTabGridLayout.h"
#include "tabs/BrowserTabPreviewSweep.h"
#include "tabs/BrowserTabStore.h"

#include <QImage>
#include <QList>
#include <QLocale>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillora {

/// Everything the tab switcher's grid view places for one state of the tab store and one panel
/// size, in the panel's points; the scrolled parts in the content's own coordinates (0 at the
/// content's top, see `contentToPanel`). A value: the view makes it afresh when anything changed
/// and compares it with the last to know what to paint again. Also the texts it is made of, as
/// pure functions. Main thread only (it measures texts).
struct BrowserTabGridPlacement {
    /// What a status panel says in place of the grid.
    struct Status {
        /// None: a spinner instead of a symbol.
        std::optional<QString> symbol;
        QString title;
        std::optional<QString> detail;
        /// Offers "Open Automation Settings".
        bool offersAutomationSettings = false;

        bool operator==(const Status&) const = default;
    };

    QSizeF panel;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    int columns = 1;
    double cardWidth = 200;
    std::optional<Status> status;

    // The ready layout.
    QRectF searchBar;
    BrowserTabGridGeometry::SearchBarLayout searchBarParts;
    /// The typed text as drawn, its head cut to fit.
    QString shownSearchText;
    QRectF viewport;
    BrowserTabGridGeometry::ContentLayout content;
    BrowserTabGridGeometry::HeaderLayout header;
    QString title;
    QString countText;
    /// The icons of the presented browsers that have one, in the header's order.
    QList<QImage> browserIcons;
    /// The denied notice's symbol, text and button.
    std::optional<BrowserTabGridGeometry::CapsuleLayout> deniedNotice;
    QString deniedText;
    QList<QList<BrowserTabGridLayout::Item>> rows;
    /// The picture of each site heading's icon, in grid order (0 where it has none).
    QList<qint64> headingIcons;

    // The status panel.
    BrowserTabGridGeometry::StatusLayout statusParts;

    // The sweep capsule, while one shows.
    std::optional<BrowserTabPreviewSweep::Progress> sweep;
    BrowserTabGridGeometry::CapsuleLayout sweepParts;

    bool operator==(const BrowserTabGridPlacement&) const = default;

    /// Places what `store` shows now on a panel of `panel` points in the interface language's
    /// `direction` and `locale`: the status panel, or the search bar, the header, the denied
    /// notice and the grid's rows; no sweep capsule (see `placeSweep`).
    static BrowserTabGridPlacement make(const BrowserTabStore& store, const QSizeF& panel,
                                        Qt::LayoutDirection direction, const QLocale& locale);
    /// Places the sweep capsule for `progress`; none takes it away.
    void placeSweep(const std::optional<BrowserTabPreviewSweep::Progress>& progress);
    /// Whether the two paint the panel alike, the sweep capsule aside (it is drawn over the
    /// panel on every frame).
    bool paintsLike(const BrowserTabGridPlacement& other) const;

    /// `rect` of the scrolled content where it shows in the panel with the content scrolled by
    /// `offset` points.
    QRectF contentToPanel(const QRectF& rect, double offset) const;
    /// The cell of a visible tab in the content's own coordinates (null when it is not there).
    QRectF contentCellRect(const QString& tabID) const;
    /// The rows (first, one past the last) that show with the content scrolled by `offset`, in a
    /// viewport `margin` points taller at each end.
    std::pair<int, int> rowsInView(double offset, double margin = 0) const;

    // --- Derived texts and decisions, pure.

    /// The browsers that gave at least one window, in `browserOrder`.
    static QStringList presentedBrowserIDs(const QList<BrowserTabSection>& sections, const QStringList& browserOrder);
    /// The number of all tabs; while the search (spaces and tabs trimmed) is not empty, the
    /// visible ones, "/" and all ("4/37").
    static QString tabCountText(const QList<BrowserTabSection>& sections, qsizetype visibleCount,
                                const QString& searchText);
    /// `names` as a list in `locale`'s language ("Safari and Chrome"); joined with ", " when the
    /// locale makes nothing of them.
    static QString joinedNames(const QStringList& names, const QLocale& locale);
    /// What a status panel says for `state`, in the interface language; none for `ready`.
    static std::optional<Status> statusFor(BrowserTabStore::LoadState state, const QStringList& deniedNames,
                                           const QStringList& failedNames, const QLocale& locale);
    /// The sweep's "3/12": completed (at most total) over total.
    static QString sweepCountText(const BrowserTabPreviewSweep::Progress& progress);
    /// The bar's filled fraction: completed (at most total) over total (at least 1).
    static double sweepFraction(const BrowserTabPreviewSweep::Progress& progress);
};

} // namespace quillora
