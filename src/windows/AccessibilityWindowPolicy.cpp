/*
 * Decides which windows of an application are offered for switching. One test works from
 * Accessibility attributes; the other works from the title alone, for windows known only to the
 * window server. Both compare titles through one folded, lower-cased key, and both drop the music
 * client's error window.
 */
#include "windows/AccessibilityWindowPolicy.h"

#include "windows/WindowTitleMatcher.h"

#include <QUrl>

namespace quillora::AccessibilityWindowPolicy {

namespace {

// Trimmed, folded and lower-cased, for the title words of the music client's error window.
QString titleKey(const QString& title)
{
    // Lower-casing after folding lets titles that differ only in case contain the same error
    // words.
    return WindowTitleMatcher::foldedKey(title).toLower();
}

bool isMusicClient(const std::optional<QString>& bundleIdentifier)
{
    return bundleIdentifier && *bundleIdentifier == MusicClientBundleIdentifier;
}

} // namespace

const QSet<QString>& userInvokableSubroles()
{
    static const QSet<QString> subroles{QStringLiteral("AXStandardWindow"), QStringLiteral("AXDialog"),
                                        QStringLiteral("AXSystemDialog")};
    return subroles;
}

bool isAcceptedWindow(const std::optional<QString>& role, const std::optional<QString>& subrole, const QString& title,
                      const std::optional<QString>& document, std::optional<bool> isMain, std::optional<bool> isHidden,
                      const std::optional<QString>& bundleIdentifier)
{
    // A failed read counts as not hidden here and, below, as not main, so a window whose flags
    // cannot be read is still judged by role and subrole.
    if (isHidden.value_or(false))
        return false;
    if (!role || *role != QLatin1String("AXWindow"))
        return false;
    if (!subrole || !userInvokableSubroles().contains(*subrole))
        return false;
    if (isMusicClient(bundleIdentifier) && !isMain.value_or(false)) {
        const QUrl url(document.value_or(QString()), QUrl::StrictMode);
        // An empty or unparsable document gives no host, so the title test is skipped and the
        // window is kept.
        if (url.isValid() && !url.host().isEmpty() && url.host() == MusicClientWebPlayerHost) {
            const QString key = titleKey(title);
            if (key.contains(QLatin1String("network error")) && key.contains(QLatin1String("chromium")))
                return false;
        }
    }
    return true;
}

bool isLikelyUserInvokableWindowServerCandidate(const std::optional<QString>& bundleIdentifier, const QString& title)
{
    const QString key = titleKey(title);
    if (key.isEmpty())
        return false;
    // Only the music client's titles are checked for the error words; its network-error title
    // without "chromium" is still kept.
    if (isMusicClient(bundleIdentifier) && key.contains(QLatin1String("network error")))
        return !key.contains(QLatin1String("chromium"));
    return true;
}

} // namespace quillora::AccessibilityWindowPolicy
