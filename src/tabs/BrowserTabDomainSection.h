#pragma once

#include "tabs/BrowserTabDomainKey.h"

namespace quillora {

/// The tabs of one site, as the tab switcher's grid groups them. For now only its key is needed
/// (it is what `BrowserTab::domain` returns); the group itself comes with the grouping.
struct BrowserTabDomainSection {
    using Key = BrowserTabDomainKey;
};

} // namespace quillora
