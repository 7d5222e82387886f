#pragma once

#include "platform/Types.h"
#include "tabs/BrowserWindowBounds.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillora {

/// One browser window as a scripting snapshot read it. The per-tab lists run parallel by tab
/// position, but any of them may be shorter than the window's tabs (a browser that would not
/// tell, or a tab that opened while the lists were read): index them with bounds checks.
struct BrowserScriptWindow {
    /// The browser's window id, as text.
    QString id;
    /// Top-left screen coordinates: left, top, right - left, bottom - top.
    QRectF bounds;
    /// 1-based index of the active tab, as the browser reports it (it may be out of range).
    int activeTabIndex = 0;
    /// The Chromium tab ids in tab order; always empty for Safari.
    QStringList tabIDs;
    /// One per tab; a title without a text value is the empty text.
    QStringList titles;
    /// One per tab; absent for no value, the empty text and "missing value".
    QList<std::optional<QString>> urls;
    /// A Chromium window in "incognito" mode.
    bool isPrivate = false;
    /// A Chromium window in "app" mode.
    bool isApp = false;
    /// The Chromium per-tab loading flags; empty for Safari or when the browser would not tell.
    QList<bool> loadingStates;
    /// The Safari per-tab web-content processes; empty for Chromium or when the browser would not
    /// tell.
    QList<platform::ProcessID> contentProcessIDs;

    /// Every field equal, the bounds exactly (QRectF's own comparison is fuzzy).
    bool operator==(const BrowserScriptWindow& other) const
    {
        return id == other.id && sameBrowserWindowBounds(bounds, other.bounds) && activeTabIndex == other.activeTabIndex
            && tabIDs == other.tabIDs && titles == other.titles && urls == other.urls && isPrivate == other.isPrivate
            && isApp == other.isApp && loadingStates == other.loadingStates
            && contentProcessIDs == other.contentProcessIDs;
    }
};

} // namespace quillora
