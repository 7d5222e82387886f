/*
 * Maps each SetupCopy case to its English text through one table indexed by the enum's integer
 * value, and maps texts back to cases by a linear search of the same table. localized and
 * formatted pass that English text as the key to AppLocalization. A new case therefore needs its
 * text at the matching position in the table and a larger table size.
 */
#include "common/SetupCopy.h"

#include "common/AppLocalization.h"

#include <array>

namespace quillora {

namespace {

// Indexed by the case's value, so the order here is the declaration order. The characters that
// are easy to mistype are written as escapes: the ellipsis (U+2026), the en dash (U+2013) and
// the é (U+00E9).
constexpr std::array<const char16_t*, 37> kTexts{
    u"Get Started",
    u"Get Started\u2026",
    u"Open Settings",
    u"Allowed",
    u"Set up later",
    u"Skip tour",
    u"Setup complete",
    u"Use these shortcuts anytime. You can change them in Settings.",
    u"Set up %@",
    u"Drag %@ into the list to allow %@.",
    u"Welcome to Quillora",
    u"Set up shortcuts, window previews, and permissions.",
    u"Meet Keymap",
    u"Press your Keymap shortcut to see every destination. Hold the shortcut and press a key to peek, or tap a key "
    u"to jump there instantly.",
    u"Switch Windows Instantly",
    u"Press Option\u2013Tab to open the window switcher. Keep holding Option, tap Tab to move through your windows, "
    u"then release to switch.",
    u"Pinch to Open Launchpad",
    u"Enable a four- or five-finger pinch, then pinch on your trackpad to open the launcher. The matching macOS "
    u"Launchpad or App Expos\u00e9 gesture must be disabled.",
    u"Finish Setup",
    u"Grant the permissions above, then return to Quillora. It will relaunch automatically after Screen Recording is "
    u"granted.",
    u"Back",
    u"Done",
    u"Continue",
    u"Step %lld of %lld",
    u"Show Keymap",
    u"Show Window Switcher",
    u"Show Launchpad",
    u"4-Finger Pinch",
    u"5-Finger Pinch",
    u"Start at Login",
    u"Set Up",
    u"Screen Recording",
    u"Creates window previews locally on this Mac.",
    u"Input Monitoring",
    u"Detects your keyboard shortcuts without recording typed keys.",
    u"Accessibility",
    u"Finds and switches between open windows.",
};
// Checks only the count: a case added without a text, or a text without a case, fails the build,
// while texts in the wrong order still compile.
static_assert(kTexts.size() == size_t(SetupCopy::accessibilityDetail) + 1, "one text per case");

} // namespace

const QList<SetupCopy>& allSetupCopies()
{
    // Built once, on the first call, from the table's indices, so it stays in step with kTexts
    // without listing the cases again.
    static const QList<SetupCopy> copies = [] {
        QList<SetupCopy> all;
        for (size_t i = 0; i < kTexts.size(); ++i)
            all.append(static_cast<SetupCopy>(i));
        return all;
    }();
    return copies;
}

QString rawValue(SetupCopy copy)
{
    const auto index = size_t(copy);
    // A value outside the table, such as a cast from 37, gives an empty string instead of reading
    // past the end.
    return index < kTexts.size() ? QString::fromUtf16(kTexts[index]) : QString();
}

std::optional<SetupCopy> setupCopyFromRawValue(QStringView text)
{
    // Whole texts are compared case-sensitively, so "get started", or "Get Started..." with three
    // dots instead of the ellipsis, finds no case; the first match wins.
    for (size_t i = 0; i < kTexts.size(); ++i)
        if (text == QStringView(kTexts[i]))
            return static_cast<SetupCopy>(i);
    return std::nullopt;
}

QString localized(SetupCopy copy)
{
    return AppLocalization::localizedString(rawValue(copy));
}

QString formatted(SetupCopy copy, const QVariantList& arguments)
{
    // The English text is the format key: stepOfTotal with {2, 5} looks up "Step %lld of %lld" and
    // fills in both numbers.
    return AppLocalization::format(rawValue(copy), arguments);
}

} // namespace quillora
