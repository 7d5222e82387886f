/*
 * Tracks each presented browser's answer and turns the set of answers into what the panel shows as
 * a whole. setStatus drops an answer from an ended or older presentation and records the status on
 * the matching target. It then, in order, refreshes the lists of refused and failed browser names,
 * republishes the merged sections, recomputes the load state and lets the preview planner act. All
 * three collaborators work on the store state given at construction.
 */
#include "tabs/BrowserTabLoadStatus.h"

#include "tabs/BrowserTabPreviewPlanner.h"
#include "tabs/BrowserTabPublisher.h"
#include "tabs/BrowserTabStoreState.h"

#include <algorithm>

namespace quillora {

using TargetStatus = BrowserTabTargetStatus;
using PresentationTarget = BrowserTabStoreState::PresentationTarget;
using LoadState = BrowserTabStore::LoadState;

BrowserTabLoadStatus::BrowserTabLoadStatus(BrowserTabStoreState& state, BrowserTabPublisher& publisher,
                                           BrowserTabPreviewPlanner& previews)
    : m_state(state), m_publisher(publisher), m_previews(previews)
{ }

void BrowserTabLoadStatus::setStatus(TargetStatus status, const SupportedBrowser& browser, quint64 generation)
{
    // An answer from an earlier presentation, or one arriving after it ended, changes nothing, so
    // a slow browser cannot touch the statuses of the presentation now shown.
    if (!m_state.isPresenting || generation != m_state.presentationGeneration)
        return;
    const auto target = std::find_if(m_state.targets.begin(), m_state.targets.end(),
                                     [&](const PresentationTarget& t) { return t.browser == browser; });
    if (target == m_state.targets.end())
        return;
    target->status = status;
    updateTargetSummaries();
    m_publisher.publishMergedSections(!m_state.userMovedSelection);
    updateLoadState();
    m_previews.planPreviewsIfReady();
}

QStringList BrowserTabLoadStatus::targetNames(TargetStatus status) const
{
    QStringList names;
    for (const PresentationTarget& target : m_state.targets) {
        if (target.status != status)
            continue;
        // A browser with no recorded info is named by its bundle identifier.
        const auto info = m_state.browsers.constFind(target.browser.bundleIdentifier);
        names.append(info != m_state.browsers.cend() ? info->name : target.browser.bundleIdentifier);
    }
    return names;
}

void BrowserTabLoadStatus::updateTargetSummaries()
{
    m_state.setDeniedBrowserNames(targetNames(TargetStatus::denied));
    m_state.setFailedBrowserNames(targetNames(TargetStatus::failed));
}

void BrowserTabLoadStatus::updateLoadState()
{
    const QList<PresentationTarget>& targets = m_state.targets;
    const auto any = [&targets](TargetStatus status) {
        return std::any_of(targets.cbegin(), targets.cend(),
                           [status](const PresentationTarget& t) { return t.status == status; });
    };
    const bool allGone = std::all_of(targets.cbegin(), targets.cend(),
                                     [](const PresentationTarget& t) { return t.status == TargetStatus::notRunning; });
    // Any shown section outranks every status: one browser loaded with tabs and another still
    // loading gives ready, not loading. all_of is true for an empty list, so no targets and no
    // sections gives noBrowser.
    if (!m_state.sections.isEmpty())
        m_state.setLoadState(LoadState::ready);
    else if (allGone)
        m_state.setLoadState(LoadState::noBrowser);
    else if (any(TargetStatus::loading))
        m_state.setLoadState(LoadState::loading);
    else if (any(TargetStatus::denied))
        m_state.setLoadState(LoadState::automationDenied);
    else if (any(TargetStatus::failed))
        m_state.setLoadState(LoadState::failed);
    else
        m_state.setLoadState(LoadState::empty);
}

} // namespace quillora
