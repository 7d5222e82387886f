#pragma once

#include "catalog/ApplicationItem.h"
#include "platform/Types.h"
#include "windows/KeymapWindow.h"

#include <QMetaType>
#include <QRectF>
#include <QString>

namespace quillora {

/// One switchable window of a regular application, as the window switcher shows it: the window
/// service's record joined with the window server's frame and on-screen flag. Identified by its
/// window-server number, unique within a list.
struct RecentWindow {
    quint32 id = 0;
    /// As the window service lists it.
    QString title;
    ApplicationItem app;
    /// The window server's frame; the zero rectangle when the window server does not list it.
    QRectF frame;
    /// False also when the window server does not list it.
    bool isOnscreen = false;
    /// What activating the window hands to the window service.
    KeymapWindow keymapWindow;
    /// The application as it ran when the window was listed; whether it still runs is asked of
    /// the workspace.
    platform::RunningApplication runningApplication;

    /// "<process id>:<window service id>:<number>", e.g. "812:window-server-4711:4711": two
    /// records with the same key are the same window of the same process and may share a preview.
    QString previewCacheKey() const;

    bool operator==(const RecentWindow&) const = default;
};

} // namespace quillora

Q_DECLARE_METATYPE(quillora::RecentWindow)
