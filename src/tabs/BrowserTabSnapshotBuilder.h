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
/// - otherwise "<bundle>|<window>|url:<address or nothing>|<title>";
/// each part as `identityPart` writes it, and "#1", "#2", ... on the second, third, ...
/// identical key of the same window (the window id already tells windows apart). No title,
/// address or id a browser reports can spell another tab's identity.
QList<BrowserTabSection> sections(const QString& bundleIdentifier, BrowserScriptingFamily family,
                                  const QList<BrowserScriptWindow>& windows);

/// `text` as a part of an identity: "%", "|" and "#" written as "%25", "%7C" and "%23", so that
/// a part never holds the separator or the repeat counter's mark, and two texts never give the
/// same part. Any other text stands as it is.
QString identityPart(const QString& text);

} // namespace BrowserTabSnapshotBuilder

} // namespace quillora
