#pragma once

#include "keymap/KeymapModel.h"

namespace quillora {

class KeymapHoldAndTap;

/// The active application's windows on pages of keys: the page shown, turning pages, the
/// thumbnails of the page, and the windows the user hid from the Keymap. Main thread only.
class KeymapWindowPages {
public:
    using Page = KeymapModel::Page;

    KeymapWindowPages(KeymapModelState& state, KeymapHoldAndTap& holdAndTap);

    int windowCount() const;
    bool moveWindowPage(int step);
    void refreshWindowPreviewsIfPresented();
    /// The visible windows of the last listing (hidden ones left out) on pages of keys.
    void assignVisibleWindows(const ApplicationItem& application, std::optional<quint32> activeWindowID);
    /// Installs `pages`, keeping the page index when that page still exists, else the last page.
    void setWindowPages(const QList<Page>& pages);
    void hideFromKeymap(const KeymapWindow& window);
    void restoreHiddenWindowsForActiveApplication();

private:
    KeymapModelState& m_state;
    KeymapHoldAndTap& m_holdAndTap;
};

} // namespace quillora
