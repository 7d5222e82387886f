#pragma once

#include "tabs/BrowserTab.h"
#include "tabs/BrowserTabDomainKey.h"
#include "tabs/BrowserTabSection.h"

#include <QList>

namespace quillora {

/// The tabs of one site, as the tab switcher groups them.
struct BrowserTabDomainSection {
    using Key = BrowserTabDomainKey;

    Key id;
    /// In the order the grouping walked them.
    QList<BrowserTab> tabs;

    bool operator==(const BrowserTabDomainSection&) const = default;

    /// The tabs of the windows, walked window by window and within each in tab order, gathered
    /// by their `BrowserTab::domain`. Sites come in the order they first appear and keep their
    /// tabs in walk order: nothing is sorted, so the caller's window order decides.
    static QList<BrowserTabDomainSection> grouping(const QList<BrowserTabSection>& sections);
};

} // namespace quillora
