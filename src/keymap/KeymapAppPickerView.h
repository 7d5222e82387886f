#pragma once

#include "catalog/ApplicationItem.h"
#include "catalog/FuzzyMatcher.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QScrollArea;

namespace quillora {

class AppIconCache;
class AppStore;
class IMETextField;
class KeymapModel;
class Scheduler;

namespace platform {
class Application;
}

/// The popover content that chooses a key's favourite application: an "Open" row for the
/// application bound now, the search field, then the current favourite under "Current" with a
/// button that removes it, and every installed application ranked against the search text.
/// Choosing an application binds it to the key and closes the popover.
///
/// The current favourite is looked up in the model anew on every refresh and in every action,
/// so a change made elsewhere is never acted on stale. The list is drawn by one view that only
/// places icon views on the rows in sight, so that a keystroke costs the ranking and not a
/// thousand widgets. Main thread only.
class KeymapAppPickerView : public QWidget {
    Q_OBJECT
public:
    static constexpr int Width = 320;
    static constexpr int Height = 410;
    static constexpr double IconSize = 24;

    /// Where the fixed parts go, in the picker's coordinates.
    struct Layout {
        QRectF openRow;
        QRectF divider;
        QRectF searchField;
        QRectF list;
        bool operator==(const Layout&) const = default;
    };
    static Layout layout();

    /// The list's rows in the list's content coordinates (`width` wide).
    struct ListLayout {
        std::optional<QRectF> currentHeader;
        std::optional<QRectF> currentRow;
        std::optional<QRectF> removeButton;
        double appRowsTop = 0;
        double rowHeight = 0;
        int appRowCount = 0;
        double width = 0;
        double contentHeight = 0;

        QRectF appRow(int index) const;
        /// The application row under `point`; none between and outside rows.
        std::optional<int> appRowAt(const QPointF& point) const;
        /// The application rows that meet the band from `top` to `bottom`, as [first, last);
        /// empty when none does.
        std::pair<int, int> appRowsBetween(double top, double bottom) const;
        bool operator==(const ListLayout&) const = default;
    };
    static ListLayout listLayout(bool hasCurrent, int appRowCount, double width);
    /// Where the icon and the name go in a row.
    static QRectF iconFrame(const QRectF& row);
    static QRectF nameFrame(const QRectF& row, double trailing = 0);

    struct Services {
        KeymapModel& model;
        AppStore& appStore;
        AppIconCache& icons;
        platform::Application& application;
        Scheduler& scheduler;
    };

    /// `onDismissOverlay` hides the whole panel; `onClose` closes this popover (it runs inside
    /// the picker's own event handling, so it deletes the picker later, not at once).
    KeymapAppPickerView(quint16 keyCode, const Services& services, std::function<void()> onDismissOverlay,
                        std::function<void()> onClose, QWidget* parent = nullptr);
    ~KeymapAppPickerView() override;

    quint16 keyCode() const { return m_keyCode; }
    const QString& searchText() const { return m_searchText; }
    /// The binding's writer: the field reports every edit here; the list ranks again.
    void setSearchText(const QString& text);

    /// The key's favourite in the catalog now; none without one or when it is no longer
    /// installed.
    std::optional<ApplicationItem> currentFavorite() const;
    /// The applications listed below the current one, as last refreshed.
    const QList<ApplicationItem>& rows() const { return m_rows; }
    /// Whether the "Current" section shows, as last refreshed.
    bool showsCurrentSection() const { return m_shownCurrent.has_value(); }
    const ListLayout& currentListLayout() const;

    IMETextField* searchField() const { return m_field; }
    QAbstractButton* openButton() const { return m_openButton; }
    QAbstractButton* removeButton() const { return m_removeButton; }
    /// The drawn list (rows in `currentListLayout` coordinates).
    QWidget* listView() const;
    QScrollArea* scrollArea() const { return m_scroll; }

    /// Reads the favourite and the catalog again and rebuilds what shows.
    void refresh();

    // The actions, each with the favourite looked up anew.

    /// Opens the current favourite and hides the panel; nothing without one.
    void openCurrent();
    void removeCurrent();
    void choose(const ApplicationItem& app);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class List;

    void retranslate();
    void prepareCatalog();

    quint16 m_keyCode;
    Services m_services;
    std::function<void()> m_onDismissOverlay;
    std::function<void()> m_onClose;
    QString m_searchText;
    QUuid m_searchFocusToken = QUuid::createUuid();
    FuzzyMatcher::PreparedApps m_prepared;
    std::optional<ApplicationItem> m_shownCurrent;
    QList<ApplicationItem> m_rows;
    QAbstractButton* m_openButton = nullptr;
    QAbstractButton* m_removeButton = nullptr;
    IMETextField* m_field = nullptr;
    QScrollArea* m_scroll = nullptr;
    List* m_list = nullptr;
};

} // namespace quillora
