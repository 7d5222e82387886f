#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace quillora {

namespace platform {
class FileManager;
}

/// The web apps a Chromium-family browser installed as small application bundles, and the one
/// that belongs to a tab: switching to a tab in a web-app window opens that app instead of
/// raising a browser window. Nothing is cached; pure apart from reading the folders.
class BrowserWebApp {
public:
    struct App {
        /// The application bundle.
        QString bundlePath;
        /// The site the web app opens.
        QUrl shortcutURL;
        QString name;

        bool operator==(const App&) const = default;
    };

    /// The folders the browsers install web apps in, looked for in each Applications folder.
    static const QStringList& folderNames();

    /// Every installed web app, read afresh: the user's Applications folder first, then the local
    /// one, each folder of `folderNames` in order. A bundle needs a parsable
    /// "CrAppModeShortcutURL"; its name is "CrAppModeShortcutName", else the file name. Whatever
    /// cannot be read is passed over.
    static QList<App> loadInstalled(const platform::FileManager& fileManager);

    /// The web app of a tab. With an address that parses: of the apps whose site holds it, the one
    /// with the longest path (the first on ties); none matching leads to the title fallback only
    /// when `allowsTitleFallback`. Without a usable address the title fallback decides alone: the
    /// first app whose name the title contains, or which contains the title, ignoring case, both
    /// trimmed and at least 3 characters long.
    static std::optional<App> matching(const std::optional<QString>& url, const QString& title,
                                       const QList<App>& installed, bool allowsTitleFallback);

    /// Whether the page `tabURL` belongs to the site `shortcutURL`: the same scheme and host
    /// (ignoring case; absent matches only absent), the same port (an explicit one never equals
    /// none, even the scheme's default) and a path at or below the site's. A trailing "/" is not
    /// part of a path: "/mail/" is "/mail".
    static bool matches(const QUrl& tabURL, const QUrl& shortcutURL);

    /// `text` as an absolute address, or none when it does not parse.
    static std::optional<QUrl> parse(const QString& text);
};

} // namespace quillora
