/*
 * Reads the web-app bundles that Chromium-family browsers install under the user and local
 * Applications folders, and picks the one a tab belongs to. loadInstalled walks each root and each
 * name of folderNames in order. It keeps every ".app" whose property list holds a string shortcut
 * address that parse accepts. matching parses the tab's address and tests it against each app's
 * site with matches, preferring the longest site path; titleFallback compares names with the title
 * instead. Nothing is kept between calls, so each load reads the disk again.
 */
#include "tabs/BrowserWebApp.h"

#include "base/PropertyList.h"
#include "base/TextServices.h"
#include "platform/FileManager.h"

#include <QDir>
#include <QFileInfo>
#include <QVariantMap>

namespace quillora {

namespace {

/// The path without a trailing "/" ("/" itself becomes empty): the site "/mail/" is "/mail".
QString normalizedPath(const QUrl& url)
{
    // The loop strips every trailing slash, not just one: "/mail//" gives "/mail".
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

std::optional<BrowserWebApp::App> titleFallback(const QString& title, const QList<BrowserWebApp::App>& installed)
{
    // Counts grapheme clusters, so a letter built from several code points counts once towards the
    // minimum of 3.
    const auto longEnough = [](const QString& text) { return TextServices::graphemeClusters(text).size() >= 3; };
    const QString trimmedTitle = title.trimmed();
    if (!longEnough(trimmedTitle))
        return std::nullopt;
    for (const BrowserWebApp::App& app : installed) {
        const QString name = app.name.trimmed();
        // An app name that is too short is skipped, but the search goes on to the next app rather
        // than failing.
        if (!longEnough(name))
            continue;
        // Containment is tried both ways: the title "Gmail" finds an app named "Gmail Inbox", and
        // the title "Inbox – Mail" finds one named "Mail".
        if (TextServices::localizedCaseInsensitiveContains(trimmedTitle, name)
            || TextServices::localizedCaseInsensitiveContains(name, trimmedTitle))
            return app;
    }
    return std::nullopt;
}

} // namespace

const QStringList& BrowserWebApp::folderNames()
{
    // Built once on first use; loadInstalled scans these in this order, which sets the order of
    // its result.
    static const QStringList names{QStringLiteral("Chrome Apps.localized"), QStringLiteral("Chrome Apps"),
                                   QStringLiteral("Edge Apps.localized"),
                                   QStringLiteral("Microsoft Edge Apps.localized")};
    return names;
}

std::optional<QUrl> BrowserWebApp::parse(const QString& text)
{
    // Text that is only white space is refused before parsing; StrictMode then rejects text the
    // tolerant mode would have repaired.
    if (text.trimmed().isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QList<BrowserWebApp::App> BrowserWebApp::loadInstalled(const platform::FileManager& fileManager)
{
    QList<App> apps;
    for (const QString& root : {fileManager.userApplicationsDirectory(), fileManager.localApplicationsDirectory()}) {
        // An Applications folder the file manager cannot name is passed over, and the other root
        // is still read.
        if (root.isEmpty())
            continue;
        for (const QString& folder : folderNames()) {
            const QDir dir(root + QLatin1Char('/') + folder);
            // A missing or unreadable folder lists nothing.
            const QFileInfoList items =
                dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
            for (const QFileInfo& item : items) {
                // The suffix comparison is case-sensitive, so only the exact suffix "app" counts.
                if (item.suffix() != QLatin1String("app"))
                    continue;
                const auto info = PropertyList::bundleInfo(item.filePath());
                if (!info)
                    continue;
                const QVariant address = info->value(QStringLiteral("CrAppModeShortcutURL"));
                // A shortcut address stored as anything but a string is skipped rather than
                // converted.
                if (address.typeId() != QMetaType::QString)
                    continue;
                const auto url = parse(address.toString());
                if (!url)
                    continue;
                const QVariant name = info->value(QStringLiteral("CrAppModeShortcutName"));
                // Without a string name the bundle's file name minus its suffix is used:
                // "Mail.app" gives "Mail".
                apps.append({item.filePath(), *url,
                             name.typeId() == QMetaType::QString ? name.toString() : item.completeBaseName()});
            }
        }
    }
    return apps;
}

bool BrowserWebApp::matches(const QUrl& tabURL, const QUrl& shortcutURL)
{
    if (tabURL.scheme().toLower() != shortcutURL.scheme().toLower())
        return false;
    if (tabURL.host().toLower() != shortcutURL.host().toLower())
        return false;
    // QUrl::port() is -1 when no port is given, so an explicit 443 never equals an absent port.
    if (tabURL.port() != shortcutURL.port())
        return false;
    const QString site = normalizedPath(shortcutURL);
    if (site.isEmpty())
        return true;
    const QString page = normalizedPath(tabURL);
    // The added "/" keeps "/mailbox" out of the site "/mail", while "/mail" and "/mail/inbox"
    // belong to it.
    return page == site || page.startsWith(site + QLatin1Char('/'));
}

std::optional<BrowserWebApp::App> BrowserWebApp::matching(const std::optional<QString>& url, const QString& title,
                                                          const QList<App>& installed, bool allowsTitleFallback)
{
    // With an absent or unparsable address the title decides even when allowsTitleFallback is
    // false.
    const auto tabURL = url ? parse(*url) : std::nullopt;
    if (!tabURL)
        return titleFallback(title, installed);
    std::optional<App> best;
    // Starting at -1 lets a site with an empty path (length 0) still win.
    qsizetype bestLength = -1;
    for (const App& app : installed) {
        if (!matches(*tabURL, app.shortcutURL))
            continue;
        const qsizetype length = normalizedPath(app.shortcutURL).size();
        // Strictly greater, so on equal path lengths the earlier app in `installed` stays chosen.
        if (length > bestLength) {
            best = app;
            bestLength = length;
        }
    }
    if (best)
        return best;
    return allowsTitleFallback ? titleFallback(title, installed) : std::nullopt;
}

} // namespace quillora
