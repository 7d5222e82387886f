/*
 * Tracks the tour's current step and whether a tour is running. Each move writes the step's raw
 * text to the defaults and finish removes it, so a relaunch resumes from the stored text.
 */
#include "common/OnboardingProgress.h"

#include "base/UserDefaults.h"

namespace quillora {

QString OnboardingProgress::resumeStepKey()
{
    return QStringLiteral("onboardingResumeStep");
}

OnboardingProgress::OnboardingProgress(UserDefaults& defaults, QObject* parent)
    : QObject(parent),
      m_defaults(defaults)
{
    // A missing key or an unknown text leaves the welcome step with no tour.
    if (const auto text = m_defaults.stringValue(resumeStepKey())) {
        if (const auto step = onboardingStepFromString(*text)) {
            m_step = *step;
            m_isInProgress = true;
        }
    }
}

void OnboardingProgress::move(OnboardingStep step)
{
    // The tour view redraws its dots and page on every move, so repeat announcements are wanted.
    m_step = step;
    Q_EMIT stepChanged(m_step);
    m_isInProgress = true;
    Q_EMIT isInProgressChanged(m_isInProgress);
    // Written after both signals, so a slot reading the key while they are emitted still sees the
    // earlier step.
    m_defaults.setString(resumeStepKey(), toString(step));
}

void OnboardingProgress::finish()
{
    m_isInProgress = false;
    Q_EMIT isInProgressChanged(m_isInProgress);
    m_defaults.remove(resumeStepKey());
}

} // namespace quillora
