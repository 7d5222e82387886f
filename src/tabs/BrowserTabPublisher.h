#pragma once

#include "tabs/BrowserTab.h"
#include "tabs/BrowserTabFilter.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace quillora {

class BrowserTabPreviewPlanner;
class WorkQueue;
struct BrowserTabSection;
struct BrowserTabStoreState;
struct WindowSwitcherTextInput;
enum class BrowserTabGridDirection;

/// Fills the panel: publishes the presented browsers' sections, orders their tabs by the
/// presentation's recency, filters them by the search and keeps the selection; and the search
/// field's editing and the moves of the selection through the grid. Main thread.
class BrowserTabPublisher {
public:
    BrowserTabPublisher(BrowserTabStoreState& state, BrowserTabPreviewPlanner& previews);
    ~BrowserTabPublisher();

    /// The tabs of the published sections, section by section, each in tab order.
    QList<BrowserTab> tabs() const;
    /// The visible tab that is selected; none when the selection is none or filtered out.
    std::optional<BrowserTab> selectedTab() const;

    /// Publishes the cached sections of the targets still loading or loaded, in target order.
    void publishMergedSections(bool resetSelection);
    /// Publishes `sections` with their previews; selects the first visible tab, or keeps the
    /// selected one unless `resetSelection`.
    void publish(const QList<BrowserTabSection>& sections, bool resetSelection);
    /// Filters the ordered tabs by the search and selects `preferredSelection` when it is visible,
    /// else the first visible tab.
    void applyFilter(const std::optional<QString>& preferredSelection);

    void handleTextInput(const WindowSwitcherTextInput& input);
    void setSearchText(const QString& text);
    bool clearSearch();
    void select(const QString& tabID);
    void move(BrowserTabGridDirection direction, int columns);

private:
    /// Builds the pinyin keys of Chinese titles on a thread of their own before the user types.
    void warmPinyinKeys(const QList<BrowserTab>& tabs);

    BrowserTabStoreState& m_state;
    BrowserTabPreviewPlanner& m_previews;
    std::unique_ptr<WorkQueue> m_pinyinQueue;
    QList<BrowserTab> m_orderedTabs;
    /// `m_orderedTabs` folded for the search; rebuilt only when they change.
    BrowserTabFilter::Prepared m_preparedTabs;
};

} // namespace quillora
