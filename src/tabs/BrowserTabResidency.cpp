/*
 * Sorts the tabs of each window section into resident, hibernated and playing. Safari sections are
 * judged by probing each tab's content process. Chromium-family sections are judged from tab-strip
 * labels read through the accessibility tree of the browser's windows, with each strip matched to
 * a section by frame and then by titles. A label that repeats a tab's title and adds a note marks
 * the tab hibernated when the note starts with a separator, and playing when the note reads as a
 * playback status. The reads of one browser share a TreeWalk, so one timeout ends them all, and
 * each window's walk is capped in elements examined.
 */
#include "tabs/BrowserTabResidency.h"

#include "base/TextServices.h"
#include "platform/Accessibility.h"
#include "platform/Permissions.h"
#include "platform/Processes.h"
#include "tabs/SupportedBrowser.h"

#include <QPointF>
#include <QSizeF>
#include <QTextBoundaryFinder>

#include <cmath>

namespace quillora {

using platform::AccessibilityElement;
using platform::AccessibilityError;

/// What one browser's reading has used up: the elements examined in the window being walked, and
/// whether the browser has stopped answering in time.
struct BrowserTabResidency::TreeWalk {
    int examined = 0;
    // Once set, read returns none for everything, so the rest of the walk finishes without asking
    // the browser again.
    bool timedOut = false;
};

namespace {

const QString kRole = QStringLiteral("AXRole");
const QString kSubrole = QStringLiteral("AXSubrole");
const QString kChildren = QStringLiteral("AXChildren");
const QString kWebArea = QStringLiteral("AXWebArea");
const QString kTabButton = QStringLiteral("AXTabButton");

bool isText(const std::optional<QVariant>& value, const QString& text)
{
    // A missing value or a value that is not a string never matches.
    return value && value->typeId() == QMetaType::QString && value->toString() == text;
}

std::optional<AccessibilityElement> elementIn(const QVariant& value)
{
    // Only a non-null accessibility element held in the variant counts; any other entry in a
    // windows or children list is skipped.
    if (value.metaType() != QMetaType::fromType<AccessibilityElement>())
        return std::nullopt;
    auto element = value.value<AccessibilityElement>();
    if (element.isNull())
        return std::nullopt;
    return element;
}

/// What the label adds to the title, when it begins with the whole title (whole characters: a
/// title ending in "e" does not begin a label ending in "é") and adds something. None for an
/// empty title.
std::optional<QString> noteAfterTitle(const QString& tabLabel, const QString& title)
{
    const QString t = BrowserTabResidency::normalized(title);
    if (t.isEmpty())
        return std::nullopt;
    const QString l = BrowserTabResidency::normalized(tabLabel);
    if (l.size() <= t.size() || !l.startsWith(t))
        return std::nullopt;
    // Both texts are normalized first, so precomposed and decomposed forms compare equal. The
    // grapheme test then rejects a prefix that ends inside a character whose combining marks stay
    // separate.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, l);
    characters.setPosition(t.size());
    if (!characters.isAtBoundary())
        return std::nullopt;
    return l.mid(t.size());
}

QString firstCharacter(const QString& text)
{
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = characters.toNextBoundary();
    // toNextBoundary gives -1 when no boundary follows, so an empty text comes back as it is.
    return end > 0 ? text.left(end) : text;
}

bool withinTolerance(const QRectF& a, const QRectF& b, double tolerance)
{
    // Normalizing first makes a negative width or height compare by its actual extent. Left, top,
    // width and height must each lie within the tolerance; for example, 10 and 13.5 pass a
    // tolerance of 4.
    const QRectF x = a.normalized();
    const QRectF y = b.normalized();
    const auto near = [tolerance](double p, double q) { return std::abs(p - q) <= tolerance; };
    return near(x.left(), y.left()) && near(x.top(), y.top()) && near(x.width(), y.width())
        && near(x.height(), y.height());
}

bool sameText(const QString& title, const QString& tabLabel)
{
    const QString t = BrowserTabResidency::normalized(title);
    // Two empty titles never count as the same, so untitled tabs do not match blank labels.
    return !t.isEmpty() && t == BrowserTabResidency::normalized(tabLabel);
}

/// The tabs the labels mark by `fits`: position by position when there is one label per tab;
/// otherwise a label marks a tab only when it fits no other, since the strip may belong to the
/// window only roughly.
template <typename Fits>
QSet<QString> markedTabIDs(const BrowserTabSection& section, const QStringList& tabLabels, Fits fits)
{
    QSet<QString> ids;
    // With equal counts, the i-th label is tested only against the i-th tab.
    if (tabLabels.size() == section.tabs.size()) {
        for (qsizetype i = 0; i < tabLabels.size(); ++i)
            if (fits(tabLabels[i], section.tabs[i].title))
                ids.insert(section.tabs[i].id);
        return ids;
    }
    for (const QString& label : tabLabels) {
        const BrowserTab* only = nullptr;
        int count = 0;
        for (const BrowserTab& tab : section.tabs)
            if (fits(label, tab.title)) {
                only = &tab;
                // Stopping at the second fit is enough to know the label is ambiguous. For
                // example, two tabs with the same title make a label fitting both mark neither.
                if (++count > 1)
                    break;
            }
        if (count == 1)
            ids.insert(only->id);
    }
    return ids;
}

} // namespace

BrowserTabResidency::BrowserTabResidency(platform::Accessibility& accessibility,
                                         const platform::Permissions& permissions, platform::Processes& processes)
    : m_accessibility(accessibility),
      m_permissions(permissions),
      m_processes(processes)
{ }

BrowserTabResidency::Classification
BrowserTabResidency::classify(const QList<BrowserTabSection>& sections,
                              const QHash<QString, platform::ProcessID>& processIDs) const
{
    Classification result;
    QHash<QString, QList<TabStripWindow>> stripsByBrowser;
    for (const BrowserTabSection& section : sections) {
        const auto browser = SupportedBrowser::matching(section.bundleIdentifier);
        if (!browser)
            continue;
        // Safari sections never touch the accessibility tree and need no process id from the map.
        // They get resident and hibernated marks, never playing.
        if (browser->family == BrowserScriptingFamily::safari) {
            const QSet<QString> live = liveTabIDs(section);
            result.resident.unite(live);
            result.hibernated.unite(hibernatedTabIDs(section, live));
            continue;
        }
        // A Chromium-family browser missing from processIDs is skipped entirely.
        const auto processID = processIDs.constFind(section.bundleIdentifier);
        if (processID == processIDs.constEnd())
            continue;
        // Strips are read once per browser and reused for each of its sections, because reading
        // walks every window of the process.
        auto strips = stripsByBrowser.constFind(section.bundleIdentifier);
        if (strips == stripsByBrowser.constEnd())
            strips = stripsByBrowser.insert(section.bundleIdentifier, chromiumTabStrips(*processID));
        // The first pass wants a strip with exactly one label per tab, and only such a strip
        // yields resident tabs. Failing that, a strip with any count still serves for the
        // hibernated and playing marks.
        auto labels = tabLabels(section, *strips, true, stripTolerance);
        if (labels)
            result.resident.unite(residentTabIDs(section, *labels));
        else
            labels = tabLabels(section, *strips, false, stripTolerance);
        if (!labels)
            continue;
        result.hibernated.unite(hibernatedTabIDs(section, *labels));
        result.playing.unite(playingTabIDs(section, *labels));
    }
    return result;
}

std::optional<QVariant> BrowserTabResidency::read(const AccessibilityElement& element, const QString& attribute,
                                                  TreeWalk& walk) const
{
    if (walk.timedOut)
        return std::nullopt;
    QVariant value;
    const AccessibilityError error = m_accessibility.copyAttributeValue(element, attribute, &value);
    // CannotComplete is taken as the browser not answering in time and ends the whole walk. Any
    // other error only makes this one value missing.
    if (error == AccessibilityError::CannotComplete)
        walk.timedOut = true;
    if (error != AccessibilityError::Success)
        return std::nullopt;
    return value;
}

QList<BrowserTabResidency::TabStripWindow> BrowserTabResidency::chromiumTabStrips(platform::ProcessID processID) const
{
    // Without accessibility trust no strip is read, so Chromium-family sections get no marks.
    if (!m_permissions.isAccessibilityTrusted())
        return {};
    const AccessibilityElement application = m_accessibility.createApplication(processID);
    // The messaging timeout is set on the application element before any attribute is read.
    m_accessibility.setMessagingTimeout(application, messagingTimeout);

    TreeWalk walk;
    const auto windows = read(application, QStringLiteral("AXWindows"), walk);
    if (!windows || windows->typeId() != QMetaType::QVariantList)
        return {};
    QList<TabStripWindow> strips;
    for (const QVariant& entry : windows->toList()) {
        const auto window = elementIn(entry);
        if (!window)
            continue;
        const auto position = read(*window, QStringLiteral("AXPosition"), walk);
        const auto size = read(*window, QStringLiteral("AXSize"), walk);
        // A timeout while reading position or size ends the loop; the strips collected so far are
        // still returned.
        if (walk.timedOut)
            break;
        if (!position || position->typeId() != QMetaType::QPointF || !size || size->typeId() != QMetaType::QSizeF)
            continue;
        // The element cap counts per window, so a large first window does not use up the budget of
        // the next.
        walk.examined = 0;
        QStringList labels;
        const bool found = collectTabLabels(*window, 0, labels, walk);
        // A strip read half-way through is not the window's strip.
        if (walk.timedOut)
            break;
        if (found)
            strips.append(TabStripWindow{QRectF(position->toPointF(), size->toSizeF()), labels});
    }
    return strips;
}

bool BrowserTabResidency::collectTabLabels(const AccessibilityElement& element, int depth, QStringList& labels,
                                           TreeWalk& walk) const
{
    // Past maximumDepth a branch reports nothing found.
    if (depth > maximumDepth)
        return false;
    // The page's own content can be huge and may imitate tab buttons; the strip is never in it.
    if (isText(read(element, kRole, walk), kWebArea))
        return false;
    const auto children = read(element, kChildren, walk);
    // An element with no readable children reports only whether labels were gathered already.
    if (!children || children->typeId() != QMetaType::QVariantList)
        return !labels.isEmpty();
    for (const QVariant& entry : children->toList()) {
        if (walk.timedOut || walk.examined >= maximumElementsPerWindow)
            break;
        ++walk.examined;
        const auto child = elementIn(entry);
        if (!child)
            continue;
        // Tab buttons are not descended into; each label is built from the button's own
        // attributes.
        if (isText(read(*child, kSubrole, walk), kTabButton)) {
            labels.append(tabButtonLabel(*child, walk));
            continue;
        }
        // Only the first group of sibling tab buttons is the strip.
        if (!labels.isEmpty())
            continue;
        // The first branch that yields any labels ends the search for this window.
        if (collectTabLabels(*child, depth + 1, labels, walk))
            return true;
    }
    return !labels.isEmpty();
}

QString BrowserTabResidency::tabButtonLabel(const AccessibilityElement& button, TreeWalk& walk) const
{
    QStringList parts;
    // Title, description and help are joined with single spaces, skipping empty parts and repeats.
    // For example, title "Mail" and description "Mail" give just "Mail".
    for (const char* attribute : {"AXTitle", "AXDescription", "AXHelp"}) {
        const auto value = read(button, QLatin1String(attribute), walk);
        if (!value || value->typeId() != QMetaType::QString)
            continue;
        const QString part = normalized(value->toString());
        if (!part.isEmpty() && !parts.contains(part))
            parts.append(part);
    }
    return parts.join(QLatin1Char(' '));
}

QSet<QString> BrowserTabResidency::liveTabIDs(const BrowserTabSection& section) const
{
    QSet<QString> live;
    QHash<platform::ProcessID, bool> known; // tabs may share a content process
    for (const BrowserTab& tab : section.tabs) {
        // Identifiers come from the browser's reply; 0 and below would name process groups.
        if (!tab.contentProcessID || *tab.contentProcessID <= 0)
            continue;
        const platform::ProcessID pid = *tab.contentProcessID;
        auto alive = known.constFind(pid);
        if (alive == known.constEnd()) {
            // Each distinct process id is probed once. Both alive and aliveNotOurs count as live.
            const auto presence = m_processes.probeProcess(pid);
            alive = known.insert(pid,
                                 presence == platform::ProcessPresence::alive
                                     || presence == platform::ProcessPresence::aliveNotOurs);
        }
        if (*alive)
            live.insert(tab.id);
    }
    return live;
}

QSet<QString> BrowserTabResidency::hibernatedTabIDs(const BrowserTabSection& section) const
{
    return hibernatedTabIDs(section, liveTabIDs(section));
}

QSet<QString> BrowserTabResidency::hibernatedTabIDs(const BrowserTabSection& section, const QSet<QString>& liveTabIDs)
{
    // Without a single live process in the window nothing can be judged: the browser may simply
    // not report its processes.
    const bool anyLive = std::any_of(section.tabs.cbegin(), section.tabs.cend(),
                                     [&](const BrowserTab& tab) { return liveTabIDs.contains(tab.id); });
    QSet<QString> ids;
    if (!anyLive)
        return ids;
    // The window's active tab is never marked hibernated, even when it has no live process of its
    // own.
    for (const BrowserTab& tab : section.tabs)
        if (!tab.isActiveInWindow && !liveTabIDs.contains(tab.id))
            ids.insert(tab.id);
    return ids;
}

std::optional<QStringList> BrowserTabResidency::tabLabels(const BrowserTabSection& section,
                                                          const QList<TabStripWindow>& strips, bool requiringCount,
                                                          double tolerance)
{
    const TabStripWindow* best = nullptr;
    int bestScore = -1;
    // Among strips whose frame matches the section's bounds within the tolerance, the one whose
    // labels equal the most titles position by position wins. A tie keeps the earlier strip, and a
    // score of 0 still beats having no strip.
    for (const TabStripWindow& strip : strips) {
        if (!withinTolerance(strip.frame, section.bounds, tolerance))
            continue;
        if (requiringCount && strip.tabLabels.size() != section.tabs.size())
            continue;
        int score = 0;
        const qsizetype pairs = std::min(strip.tabLabels.size(), section.tabs.size());
        for (qsizetype i = 0; i < pairs; ++i)
            if (sameText(section.tabs[i].title, strip.tabLabels[i]))
                ++score;
        if (score > bestScore) {
            best = &strip;
            bestScore = score;
        }
    }
    if (!best)
        return std::nullopt;
    return best->tabLabels;
}

QSet<QString> BrowserTabResidency::residentTabIDs(const BrowserTabSection& section, const QStringList& tabLabels)
{
    QSet<QString> ids;
    // A count mismatch gives no resident tabs, because labels cannot then be paired with tabs by
    // position.
    if (tabLabels.size() != section.tabs.size())
        return ids;
    for (qsizetype i = 0; i < tabLabels.size(); ++i)
        if (sameText(section.tabs[i].title, tabLabels[i]))
            ids.insert(section.tabs[i].id);
    return ids;
}

QSet<QString> BrowserTabResidency::hibernatedTabIDs(const BrowserTabSection& section, const QStringList& tabLabels)
{
    return markedTabIDs(section, tabLabels, &BrowserTabResidency::isHibernated);
}

QSet<QString> BrowserTabResidency::playingTabIDs(const BrowserTabSection& section, const QStringList& tabLabels)
{
    return markedTabIDs(section, tabLabels, &BrowserTabResidency::isPlaying);
}

bool BrowserTabResidency::isHibernated(const QString& tabLabel, const QString& title)
{
    const auto note = noteAfterTitle(tabLabel, title);
    if (!note)
        return false;
    static const QStringList separators{
        QStringLiteral(" "), QStringLiteral("-"),      QStringLiteral("\u2014"), QStringLiteral("\u2013"),
        QStringLiteral(","), QStringLiteral("\uFF0C"), QStringLiteral(";"),      QStringLiteral("\uFF1B"),
    };
    // The note's first whole character must be one of these separators. A note that reads as a
    // playback status is left to isPlaying.
    return separators.contains(firstCharacter(*note)) && !isPlaybackStatus(*note);
}

bool BrowserTabResidency::isPlaying(const QString& tabLabel, const QString& title)
{
    const auto note = noteAfterTitle(tabLabel, title);
    return note && isPlaybackStatus(*note);
}

bool BrowserTabResidency::isPlaybackStatus(const QString& text)
{
    // The words are searched for in the case- and diacritic-folded text. The three symbols below
    // are searched for in the unfolded text.
    const QString folded = TextServices::fold(text, TextServices::CaseInsensitive | TextServices::DiacriticInsensitive);
    for (const QString& word : {QStringLiteral("play"), QStringLiteral("audio"), QStringLiteral("\u64AD\u653E")})
        if (folded.contains(word))
            return true;
    for (const QString& speaker :
         {QStringLiteral("\U0001F50A"), QStringLiteral("\U0001F509"), QStringLiteral("\U0001F508")})
        if (text.contains(speaker))
            return true;
    return false;
}

QString BrowserTabResidency::normalized(const QString& text)
{
    QString result = text;
    // Line breaks are removed before trimming and NFC composition, so a label wrapped over lines
    // compares equal to a one-line title.
    result.remove(QLatin1Char('\n'));
    return TextServices::nfc(result.trimmed());
}

} // namespace quillora
