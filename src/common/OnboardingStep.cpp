/*
 * Lists the six tour steps in page order and converts each one to and from the raw text that
 * OnboardingProgress stores to resume a tour.
 */
#include "common/OnboardingStep.h"

#include "base/EnumText.h"

namespace quillora {

const QList<OnboardingStep>& allOnboardingSteps()
{
    // Page order: a step's place in this list gives its previous and next page and its dot.
    static const QList<OnboardingStep> steps{OnboardingStep::welcome,     OnboardingStep::keymap,
                                             OnboardingStep::windows,     OnboardingStep::launcher,
                                             OnboardingStep::permissions, OnboardingStep::ready};
    return steps;
}

QString toString(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::welcome:
        return QStringLiteral("welcome");
    case OnboardingStep::keymap:
        return QStringLiteral("keymap");
    case OnboardingStep::windows:
        return QStringLiteral("windows");
    case OnboardingStep::launcher:
        return QStringLiteral("launcher");
    case OnboardingStep::permissions:
        return QStringLiteral("permissions");
    case OnboardingStep::ready:
        return QStringLiteral("ready");
    }
    // Only a value outside the six cases reaches here; it gives an empty text.
    return {};
}

std::optional<OnboardingStep> onboardingStepFromString(QStringView text)
{
    return enumFromText(text, allOnboardingSteps());
}

} // namespace quillora
