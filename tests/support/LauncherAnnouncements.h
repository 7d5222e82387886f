#pragma once

#include "base/NotificationCenter.h"
#include "common/Notifications.h"

#include <QStringList>

#include <vector>

namespace quillora::test {

/// Appends `willShow` or `willHide` to `log` each time the launcher announces that it shows or
/// hides ("Quillora.overlayWillShow", "Quillora.overlayWillHide"), for as long as the returned
/// observations are kept.
inline std::vector<NotificationCenter::Observation> logLauncherAnnouncements(NotificationCenter& notifications,
                                                                             QStringList& log, const QString& willShow,
                                                                             const QString& willHide)
{
    std::vector<NotificationCenter::Observation> observations;
    for (const QString& name : {Notifications::overlayWillShow(), Notifications::overlayWillHide()}) {
        const QString entry = name == Notifications::overlayWillShow() ? willShow : willHide;
        observations.push_back(
            notifications.observe(name, nullptr, [&log, entry](const Notification&) { log << entry; }));
    }
    return observations;
}

} // namespace quillora::test
