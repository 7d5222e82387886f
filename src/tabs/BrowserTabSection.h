#pragma once

#include "tabs/BrowserTab.h"

#include <QList>
#include <QMetaType>
#include <QRectF>
#include <QString>

#include <optional>

namespace quillora {

/// One browser window with its tabs, as a snapshot read it.
struct BrowserTabSection {
    QString bundleIdentifier;
    /// The browser's own id of the window.
    QString windowID;
    /// 0-based place of the window in the browser's window list.
    int windowPosition = 0;
    /// The window as the browser reports it, in top-left-origin screen coordinates (the window
    /// list's coordinates, so it compares directly with window frames).
    QRectF bounds;
    /// In tab order.
    QList<BrowserTab> tabs;
    /// An installed web app's or app-mode window of the Chromium family.
    bool isApp = false;

    /// "<bundle>|<window>".
    QString id() const { return bundleIdentifier + QLatin1Char('|') + windowID; }

    /// The first tab marked active, in tab order; none when the browser marked none.
    std::optional<BrowserTab> activeTab() const;

    /// Every field equal, the bounds exactly (QRectF's own comparison is fuzzy).
    bool operator==(const BrowserTabSection& other) const;
};

} // namespace quillora

Q_DECLARE_METATYPE(quillora::BrowserTabSection)
