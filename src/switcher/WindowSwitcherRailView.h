#pragma once

#include "base/Scheduler.h"
#include "switcher/RecentWindow.h"
#include "switcher/WindowSwitcherCardData.h"
#include "switcher/WindowSwitcherGestureProgress.h"
#include "switcher/WindowSwitcherRailState.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPainterPath;
class QPushButton;
class QScrollArea;

namespace quillora {

class AppIconCache;
class ValueAnimator;
class WindowSwitcherCard;

/// The window switcher's content: a dark backdrop over the whole panel and, centred on it, a
/// rounded translucent container with a turning spinner, the permission message and its settings
/// button, the empty message, or the rail of window cards. The rail always runs left to right;
/// between neighbouring cards a short line follows a running swipe. Every new selection is
/// scrolled to the middle, also one made while the rail is hidden, which shows there at once.
/// Clicks on a card choose its window, clicks on the backdrop (outside the rounded container)
/// cancel. The view keeps no model of its own: its owner sets every input, as often as it likes:
/// an input set to what it was changes nothing.
///
/// Drawing: the container is one layer made once at the density it is shown at; the backdrop
/// around it is a single fill. A change repaints only what it touches: a card whose selection
/// or picture changed, the gaps a swipe's lines are in, the spinner.
class WindowSwitcherRailView : public QWidget {
    Q_OBJECT
public:
    WindowSwitcherRailView(AppIconCache& icons, Scheduler& scheduler, const Clock& clock, QWidget* parent = nullptr);
    ~WindowSwitcherRailView() override;

    /// What a card shows of a window, and its picture.
    std::function<WindowSwitcherCardData(const RecentWindow&)> cardData;
    std::function<std::optional<QImage>(const RecentWindow&)> previewImage;
    std::function<void(quint32)> onChoose;
    std::function<void()> onCancel;
    std::function<void()> onOpenSettings;

    void setItems(const QList<RecentWindow>& items);
    /// A change to a window scrolls its card to the middle (at once while the rail is hidden);
    /// none scrolls nothing.
    void setSelectedID(std::optional<quint32> selectedID);
    void setGestureProgress(const std::optional<WindowSwitcherGestureProgress>& progress);
    void setState(WindowSwitcherRailState state);
    void setLoadingTitle(const QString& title);
    void setPermissionStatus(const WindowSwitcherRailStatusCopy& status);
    void setEmptyStatus(const WindowSwitcherRailStatusCopy& status);
    void setPreviewUnavailableText(const std::optional<QString>& text);

    // What is shown and laid out, for the owner's tests and diagnosis.
    WindowSwitcherRailState state() const { return m_state; }
    const QString& loadingTitle() const { return m_loadingTitle; }
    const WindowSwitcherRailStatusCopy& permissionStatus() const { return m_permission; }
    const WindowSwitcherRailStatusCopy& emptyStatus() const { return m_empty; }
    const std::optional<QString>& previewUnavailableText() const { return m_previewUnavailableText; }
    const QList<RecentWindow>& items() const { return m_items; }
    std::optional<quint32> selectedID() const { return m_selectedID; }
    const std::optional<WindowSwitcherGestureProgress>& gestureProgress() const { return m_progress; }
    /// The container, in the view's coordinates, and its rounded outline: clicks inside the
    /// outline never reach the backdrop.
    QRectF containerRect() const;
    QPainterPath containerShape() const;
    /// The spinner's square while loading, and which twelfth of a turn it has reached.
    QRectF spinnerRect() const;
    int spinnerStep() const { return m_spinnerStep; }
    /// The preview height of the current width.
    double previewHeight() const;
    /// The card of a window when it has been built (only cards near the visible part are).
    WindowSwitcherCard* card(quint32 id) const;
    /// The rail's horizontal scroll position.
    int scrollPosition() const;
    QPushButton* settingsButton() const { return m_settingsButton; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class GapLines;
    class Strip;
    struct Slot {
        quint32 id = 0;
        double x = 0;
        double width = 0;
    };

    /// The interface language's locale, layout direction and button title.
    void followInterfaceLanguage();
    void relayout();
    /// Builds the cards near the visible part of the rail; with `refresh`, also brings the built
    /// ones up to date (a scroll only adds cards). Cards far from it give up their layers.
    void buildVisibleCards(bool refresh = false);
    void updateCard(WindowSwitcherCard& card, const RecentWindow& item) const;
    void scrollToCentre(quint32 id, bool animated);
    double contentHeight() const;
    /// The status message's area inside the container.
    QRectF statusRect() const;
    /// Repaints the status message, when one shows.
    void updateStatus();
    /// The spinner turns while the loading message shows.
    void updateSpinner();
    /// Repaints the container's corners where they reach into the strip.
    void updateStripCorners();
    /// The part of the strip a swipe's line in the gap right of card `index` may cover.
    QRect gapLineArea(int index) const;
    void paintContainer(QPainter& painter, const QRectF& container);
    void paintStatus(QPainter& painter, const QRectF& area, const QString& symbol, const QString& title,
                     const std::optional<QString>& detail, bool spinner) const;

    AppIconCache& m_icons;
    Scheduler& m_scheduler;
    const Clock& m_clock;
    QList<RecentWindow> m_items;
    std::optional<quint32> m_selectedID;
    std::optional<WindowSwitcherGestureProgress> m_progress;
    WindowSwitcherRailState m_state = WindowSwitcherRailState::loading;
    QString m_loadingTitle;
    WindowSwitcherRailStatusCopy m_permission;
    WindowSwitcherRailStatusCopy m_empty;
    std::optional<QString> m_previewUnavailableText;

    QScrollArea* m_scroll;
    Strip* m_strip;
    GapLines* m_gapLines;
    QPushButton* m_settingsButton;
    QList<Slot> m_slots;
    QHash<quint32, WindowSwitcherCard*> m_cards;
    std::unique_ptr<ValueAnimator> m_scrollAnimator;
    bool m_backdropPressed = false;
    /// A selection made while hidden is scrolled to when the rail shows.
    bool m_centresSelectionOnShow = false;
    int m_spinnerStep = 0;
    ScheduledHandle m_spinnerTimer;
    // The container drawn once: its pixels, where they go and what they were drawn for.
    QImage m_containerLayer;
    QRect m_containerLayerPixels;
    QRectF m_containerLayerRect;
    /// Device pixels per point at the last drawing; 0 before the first.
    double m_paintRatio = 0;
    /// The container as last laid out, so that only a change of it repaints the background.
    QRectF m_paintedContainer;
};

} // namespace quillora
