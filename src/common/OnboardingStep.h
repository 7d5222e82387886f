#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace quillora {

/// The pages of the first-run tour, in page order (the order gives next and previous, the step
/// dots and the page count). Saved as its raw text (the case name).
enum class OnboardingStep { welcome, keymap, windows, launcher, permissions, ready };

/// The six steps in page order.
const QList<OnboardingStep>& allOnboardingSteps();

/// The raw text, e.g. "permissions".
QString toString(OnboardingStep step);

/// The step whose raw text is exactly `text` (case-sensitive); none for any other text.
std::optional<OnboardingStep> onboardingStepFromString(QStringView text);

} // namespace quillora
