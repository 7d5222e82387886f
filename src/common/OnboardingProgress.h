#pragma once

#include "common/OnboardingStep.h"

#include <QObject>

namespace quillora {

class UserDefaults;

/// Which page of the first-run tour the user is on, and whether a tour is unfinished. Kept under
/// "onboardingResumeStep" so that a tour interrupted by closing the window, quitting or a
/// relaunch opens again on the same page. The key holds the step's raw text exactly while a tour
/// is unfinished. Main thread only.
class OnboardingProgress : public QObject {
    Q_OBJECT
    Q_PROPERTY(quillora::OnboardingStep step READ step NOTIFY stepChanged)
    Q_PROPERTY(bool isInProgress READ isInProgress NOTIFY isInProgressChanged)
public:
    /// Resumes the tour recorded in `defaults`; anything there that is not exactly one of the
    /// steps' raw texts means no tour (and stays stored until the next move or finish).
    explicit OnboardingProgress(UserDefaults& defaults, QObject* parent = nullptr);

    UserDefaults& defaults() const { return m_defaults; }
    OnboardingStep step() const { return m_step; }
    bool isInProgress() const { return m_isInProgress; }

    /// Goes to `step` and records it, starting a tour when none is in progress. Announces both
    /// values every time, also when they did not change.
    void move(OnboardingStep step);

    /// Ends the tour: not in progress, the record removed, `step` left as it was.
    void finish();

    static QString resumeStepKey();

Q_SIGNALS:
    void stepChanged(quillora::OnboardingStep step);
    void isInProgressChanged(bool isInProgress);

private:
    UserDefaults& m_defaults;
    OnboardingStep m_step = OnboardingStep::welcome;
    bool m_isInProgress = false;
};

} // namespace quillora
