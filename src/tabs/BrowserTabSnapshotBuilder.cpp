#include "tabs/BrowserTabSnapshotBuilder.h"

#include <QHash>

#include <algorithm>

namespace quillora {

QList<BrowserTabSection> BrowserTabSnapshotBuilder::sections(const QString& bundleIdentifier,
                                                             BrowserScriptingFamily family,
                                                             const QList<BrowserScriptWindow>& windows)
{
    QList<BrowserTabSection> result;
    for (qsizetype position = 0; position < windows.size(); ++position) {
        const BrowserScriptWindow& window = windows[position];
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

        const QString windowPrefix = bundleIdentifier + QLatin1Char('|') + window.id + QLatin1Char('|');
        QHash<QString, int> seenKeys;
        for (qsizetype i = 0; i < count; ++i) {
            BrowserTab tab;
            const bool hasScriptingID = family == BrowserScriptingFamily::chromium && i < window.tabIDs.size();
            if (hasScriptingID) {
                tab.scriptingID = window.tabIDs[i];
                tab.id = windowPrefix + QStringLiteral("id:") + window.tabIDs[i];
            } else {
                const QString key =
                    QStringLiteral("url:") + window.urls[i].value_or(QString()) + QLatin1Char('|') + window.titles[i];
                int& earlier = seenKeys[key];
                tab.id = windowPrefix + key;
                if (earlier > 0)
                    tab.id += QLatin1Char('#') + QString::number(earlier);
                ++earlier;
            }
            tab.bundleIdentifier = bundleIdentifier;
            tab.windowID = window.id;
            tab.windowPosition = int(position);
            tab.tabIndex = int(i) + 1;
            tab.title = window.titles[i];
            tab.url = window.urls[i];
            tab.isActiveInWindow = i == qsizetype(window.activeTabIndex) - 1;
            tab.isPrivate = window.isPrivate;
            tab.wasLoading = i < window.loadingStates.size() && window.loadingStates[i];
            if (i < window.contentProcessIDs.size())
                tab.contentProcessID = window.contentProcessIDs[i];
            section.tabs.append(tab);
        }
        result.append(section);
    }
    return result;
}

} // namespace quillora
