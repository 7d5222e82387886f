#pragma once

#include "platform/AccessibilityElement.h"
#include "platform/Types.h"
#include "tabs/BrowserTabSection.h"

#include <QHash>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillora {

namespace platform {
class Accessibility;
class Permissions;
class Processes;
} // namespace platform

/// Tells which browser tabs are resident (their page is live), hibernated (unloaded by the
/// browser) and playing sound, without scripting the browsers: Chromium-family browsers through
/// the text of the tab buttons in each window's tab strip (Accessibility), Safari-family browsers
/// through whether each tab's web-content process is alive. Tabs about which nothing can be said
/// are in no set.
///
/// Holds no state of its own: every call reads the browsers afresh, and the strips read for one
/// browser are reused only within the same call. Any thread (the preview planner calls it off the
/// main thread); an Accessibility request to a busy browser blocks for at most half a second.
class BrowserTabResidency {
public:
    struct Classification {
        QSet<QString> resident;
        QSet<QString> hibernated;
        /// Never holds a Safari tab.
        QSet<QString> playing;
        bool operator==(const Classification&) const = default;
    };

    /// One browser window's tab strip as Accessibility shows it.
    struct TabStripWindow {
        /// Top-left screen coordinates, from the window's "AXPosition" and "AXSize".
        QRectF frame;
        /// One per tab button, in the order of the tree.
        QStringList tabLabels;
        bool operator==(const TabStripWindow&) const = default;
    };

    /// How far a window's tree is searched for its tab strip (depths 0 to 14).
    static constexpr int maximumDepth = 14;
    /// The most elements one window's walk examines. A browser's answers are outside input: a
    /// tree whose children loop back on themselves stays within the depth limit, but would
    /// otherwise take time exponential in it.
    static constexpr int maximumElementsPerWindow = 5000;
    /// Seconds each Accessibility request to a browser waits for its answer.
    static constexpr float messagingTimeout = 0.5f;
    /// Points a strip's frame may differ from a window's bounds on each edge and size.
    static constexpr double stripTolerance = 6.0;

    BrowserTabResidency(platform::Accessibility& accessibility, const platform::Permissions& permissions,
                        platform::Processes& processes);

    /// Classifies the tabs of `sections`; `processIDs` maps a browser's bundle identifier to its
    /// process. Sections of browsers outside `SupportedBrowser::all()`, and Chromium sections of a
    /// browser without a process, contribute nothing.
    Classification classify(const QList<BrowserTabSection>& sections,
                            const QHash<QString, platform::ProcessID>& processIDs) const;

    /// The tab strips of a Chromium-family browser's windows, in window order; a window without
    /// position, size or tab buttons has none. Nothing without Accessibility trust, when the
    /// window list cannot be read, or from the first request the browser does not answer in time
    /// on (a busy browser would otherwise hold the caller half a second per element).
    QList<TabStripWindow> chromiumTabStrips(platform::ProcessID processID) const;

    /// The Safari rule: when at least one tab of the section has a live content process, every
    /// tab that is not the active one of its window and has none; otherwise nothing.
    QSet<QString> hibernatedTabIDs(const BrowserTabSection& section) const;
    /// The same, for the tabs already known to be live.
    static QSet<QString> hibernatedTabIDs(const BrowserTabSection& section, const QSet<QString>& liveTabIDs);

    /// The tabs whose content process is live: an identifier above 0 that exists, as this user's
    /// process or another user's.
    QSet<QString> liveTabIDs(const BrowserTabSection& section) const;

    /// The labels of the strip that belongs to `section`: among the strips whose frame lies
    /// within `tolerance` of the section's bounds (and, with `requiringCount`, that have one label
    /// per tab), the one whose labels equal the most titles at the same positions; the first on
    /// a tie; a strip matching no title still counts. None without a candidate.
    static std::optional<QStringList> tabLabels(const BrowserTabSection& section, const QList<TabStripWindow>& strips,
                                                bool requiringCount, double tolerance);

    /// With one label per tab: the tabs whose button shows exactly their (non-empty) title.
    static QSet<QString> residentTabIDs(const BrowserTabSection& section, const QStringList& tabLabels);
    /// With one label per tab, position by position; otherwise each label marks the one tab it fits,
    /// and nothing when it fits none or several.
    static QSet<QString> hibernatedTabIDs(const BrowserTabSection& section, const QStringList& tabLabels);
    static QSet<QString> playingTabIDs(const BrowserTabSection& section, const QStringList& tabLabels);

    /// The button adds a note to the title that is not about sound: "Report - page paused".
    static bool isHibernated(const QString& tabLabel, const QString& title);
    /// The button adds a note about sound to the title, with or without a separator: "Report🔊".
    static bool isPlaying(const QString& tabLabel, const QString& title);
    /// Whether a button's note speaks of sound: "play", "audio" or "播放" in any case and with any
    /// accents, or a speaker symbol.
    static bool isPlaybackStatus(const QString& text);

    /// Titles and labels are compared in this form: every line feed removed, then white space
    /// trimmed from both ends (and canonically composed, so that equal texts compare equal).
    static QString normalized(const QString& text);

private:
    struct TreeWalk;

    /// Collects the labels of the first group of sibling tab buttons met depth first below
    /// `element`; never enters web content. Whether labels were found.
    bool collectTabLabels(const platform::AccessibilityElement& element, int depth, QStringList& labels,
                          TreeWalk& walk) const;
    /// "AXTitle", "AXDescription" and "AXHelp", normalized, without empty and repeated parts,
    /// joined by single spaces.
    QString tabButtonLabel(const platform::AccessibilityElement& button, TreeWalk& walk) const;
    std::optional<QVariant> read(const platform::AccessibilityElement& element, const QString& attribute,
                                 TreeWalk& walk) const;

    platform::Accessibility& m_accessibility;
    const platform::Permissions& m_permissions;
    platform::Processes& m_processes;
};

} // namespace quillora
