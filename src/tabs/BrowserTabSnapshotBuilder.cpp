/*
 * Builds the switcher's window sections and tab records from the per-window lists a browser's
 * scripting returned, and gives each tab an id made of escaped parts. sections walks the windows
 * in order and skips those without a complete tab. For each tab it picks a key from the Chromium
 * scripting id or from the address and title, and counts repeats within the window. identityPart
 * does the escaping, so a separator inside the data cannot fake a boundary. No state is kept
 * between calls.
 */
#include "tabs/BrowserTabSnapshotBuilder.h"

#include <QHash>

#include <algorithm>

namespace quillora {

QList<BrowserTabSection> BrowserTabSnapshotBuilder::sections(const QString& bundleIdentifier,
                                                             BrowserScriptingFamily family,
                                                             const QList<BrowserScriptWindow>& windows)
{
    QList<BrowserTabSection> result;
    // position counts every reported window, so a window without tabs still moves the later
    // windows' windowPosition: windows with 2, 0 and 3 tabs give sections at positions 0 and 2.
    for (qsizetype position = 0; position < windows.size(); ++position) {
        const BrowserScriptWindow& window = windows[position];
        // A tab needs both a title entry and an address entry; extras in the longer list are
        // dropped, so 3 titles and 2 addresses give 2 tabs.
        const qsizetype count = std::min(window.titles.size(), window.urls.size());
        if (count == 0)
            continue;

        BrowserTabSection section;
        section.bundleIdentifier = bundleIdentifier;
        section.windowID = window.id;
        section.windowPosition = int(position);
        section.bounds = window.bounds;
        section.isApp = window.isApp;
        section.tabs.reserve(count);

        // Escaped once per window: a window id "w|1" becomes "w%7C1", so the only unescaped '|'
        // characters are the ones added here.
        const QString windowPrefix =
            identityPart(bundleIdentifier) + QLatin1Char('|') + identityPart(window.id) + QLatin1Char('|');
        // Counts keys within this window only; the prefix already keeps the keys of different
        // windows apart.
        QHash<QString, int> seenKeys;
        for (qsizetype i = 0; i < count; ++i) {
            BrowserTab tab;
            // Only a Chromium-family window uses scripting ids, and only while the id list reaches
            // index i; a shorter id list leaves the later tabs keyed by address and title.
            const bool hasScriptingID = family == BrowserScriptingFamily::chromium && i < window.tabIDs.size();
            QString key;
            if (hasScriptingID) {
                tab.scriptingID = window.tabIDs[i];
                key = QStringLiteral("id:") + identityPart(window.tabIDs[i]);
            } else {
                // A tab without an address gives an empty address part, so two blank tabs with one
                // title share a key and are told apart by the repeat counter.
                key = QStringLiteral("url:") + identityPart(window.urls[i].value_or(QString())) + QLatin1Char('|')
                    + identityPart(window.titles[i]);
            }
            // A browser never repeats a tab id, but one that did must not give two tabs one
            // identity either.
            int& earlier = seenKeys[key];
            tab.id = windowPrefix + key;
            // earlier is 0 on a key's first use, so the first tab keeps the bare id; two tabs
            // keyed "url:a|Home" give "...url:a|Home" and "...url:a|Home#1". Escaping removes
            // every '#' from the parts, so the suffix cannot come from the data.
            if (earlier > 0)
                tab.id += QLatin1Char('#') + QString::number(earlier);
            ++earlier;
            tab.bundleIdentifier = bundleIdentifier;
            tab.windowID = window.id;
            tab.windowPosition = int(position);
            // 1-based, the same numbering activeTabIndex uses.
            tab.tabIndex = int(i) + 1;
            tab.title = window.titles[i];
            tab.url = window.urls[i];
            // activeTabIndex is 1-based: 0, or an index past the last tab, marks no tab active,
            // and activeTab() then finds none.
            tab.isActiveInWindow = i == qsizetype(window.activeTabIndex) - 1;
            tab.isPrivate = window.isPrivate;
            // A missing loading entry reads as not loading; a missing process id leaves
            // contentProcessID unset.
            tab.wasLoading = i < window.loadingStates.size() && window.loadingStates[i];
            if (i < window.contentProcessIDs.size())
                tab.contentProcessID = window.contentProcessIDs[i];
            section.tabs.append(tab);
        }
        result.append(section);
    }
    return result;
}

QString BrowserTabSnapshotBuilder::identityPart(const QString& text)
{
    // Text without any of the three marks comes back unchanged, with no copy.
    if (!text.contains(QLatin1Char('%')) && !text.contains(QLatin1Char('|')) && !text.contains(QLatin1Char('#')))
        return text;
    QString part;
    // Room for a few escapes; each one adds two characters.
    part.reserve(text.size() + 8);
    for (const QChar c : text) {
        // '%' is escaped as well, so escaped and raw text never coincide: "a|b" gives "a%7Cb",
        // while a literal "a%7Cb" gives "a%257Cb".
        if (c == QLatin1Char('%'))
            part += QLatin1String("%25");
        else if (c == QLatin1Char('|'))
            part += QLatin1String("%7C");
        else if (c == QLatin1Char('#'))
            part += QLatin1String("%23");
        else
            part += c;
    }
    return part;
}

} // namespace quillora
