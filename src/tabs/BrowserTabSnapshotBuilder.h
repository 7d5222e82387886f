#pragma once

#include "tabs/BrowserScriptWindow.h"
#include "tabs/BrowserScriptingFamily.h"
#include "tabs/BrowserTabSection.h"

#include <QList>
#include <QString>

namespace quillora {

/// Turns what a browser's scripting reported into the tab switcher's records, and gives each tab
/// the identity every later step keys on. Every path that reads a browser (presenting, closing,
/// switching) builds its records here, so a tab has the same id whichever path read it. Pure;
/// any thread.
namespace BrowserTabSnapshotBuilder {

/// One section per window that has at least one tab, in the browser's window order. A window
/// has as many tabs as the shorter of its title and address lists; a window without tabs still
/// counts in the later windows' `windowPosition`. Tab ids:
/// - "<bundle>|<window>|id:<tab id>" for a Chromium-family tab whose id was read;
/// - otherwise "<bundle>|<window>|url:<address or nothing>|<title>", with "#1", "#2", ... on the
///   second, third, ... identical key of the same window (the window id already tells windows
///   apart).
QList<BrowserTabSection> sections(const QString& bundleIdentifier, BrowserScriptingFamily family,
                                  const QList<BrowserScriptWindow>& windows);

} // namespace BrowserTabSnapshotBuilder

} // namespace quillora
